#ifndef QCUSTOMTREEWIDGET_H
#define QCUSTOMTREEWIDGET_H

#include <QTreeWidget>

// A tree that copies its selected cells as text on the copy shortcut: cells of one row separated
// by tabs, rows by newlines. Every other key is swallowed, so the tree has no keyboard
// navigation or type-ahead search.
class QCustomTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit QCustomTreeWidget(QWidget *parent = nullptr);

signals:
    void copyToClipboard(QString clipboardStr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString selectionText() const;
};

#endif // QCUSTOMTREEWIDGET_H
