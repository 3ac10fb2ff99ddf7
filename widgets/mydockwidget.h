#ifndef MYDOCKWIDGET_H
#define MYDOCKWIDGET_H

#include <QDockWidget>

class QTimer;

// The dock of the dive directory. Floating, docking, tabbing and showing the main window each
// toggle a dock's visibility several times in a row; this dock reports its visibility only once
// it has settled, 60 ms after the last change.
class MyDockWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit MyDockWidget(QWidget *parent = nullptr);
    ~MyDockWidget() override;

    bool isClosedByUser() const { return m_closedByUser; }

signals:
    void manuallyClosed();
    void effectiveVisibilityChanged(bool visible);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onVisibilityChanged(bool visible);
    void applyDebounceVisibility();

private:
    bool m_closedByUser = false;
    QTimer *m_debounceTimer;
    bool m_pendingVisible = true;
};

#endif // MYDOCKWIDGET_H
