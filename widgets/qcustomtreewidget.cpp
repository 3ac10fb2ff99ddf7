#include "widgets/qcustomtreewidget.h"

#include <QKeyEvent>

QCustomTreeWidget::QCustomTreeWidget(QWidget *parent) : QTreeWidget(parent) { }

void QCustomTreeWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy))
        emit copyToClipboard(selectionText());
    event->accept();
}

// The selected cells in the order the selection model lists them; a tab between neighbours of
// the same line, a newline where the line changes, nothing after the last. A line is a row under
// one parent: a child and its parent both have row 0, yet they are two lines.
QString QCustomTreeWidget::selectionText() const
{
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    QString text;
    for (int i = 0; i < indexes.size(); ++i) {
        const QModelIndex &cell = indexes.at(i);
        text += cell.data(Qt::DisplayRole).toString();
        if (i + 1 < indexes.size()) {
            const QModelIndex &next = indexes.at(i + 1);
            const bool sameLine = next.row() == cell.row() && next.parent() == cell.parent();
            text += sameLine ? QLatin1Char('\t') : QLatin1Char('\n');
        }
    }
    return text;
}
