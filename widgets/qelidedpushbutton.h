#ifndef QELIDEDPUSHBUTTON_H
#define QELIDEDPUSHBUTTON_H

#include <QPushButton>

// A push button that shortens a long text with an ellipsis to fit its width.
class QElidedPushButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool isElided READ isElided)
    Q_PROPERTY(Qt::TextElideMode elideMode READ elideMode WRITE setElideMode)

public:
    explicit QElidedPushButton(QWidget *parent = nullptr);

    bool isElided() const { return m_elided; }
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    QString fullText() const { return m_fullText; }

    // Laid out on its side in a narrow column: as wide as it is high, 100 px tall.
    QSize sizeHint() const override;

public slots:
    void setText(const QString &text);
    void setElideMode(Qt::TextElideMode elideMode);
    QString elideText(const QString &text, int width);

signals:
    void elisionChanged(bool elided);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_elided = false;
    Qt::TextElideMode m_elideMode = Qt::ElideMiddle;
    QString m_shownText;
    QString m_fullText;
};

#endif // QELIDEDPUSHBUTTON_H
