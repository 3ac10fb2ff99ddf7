#include "app/widgets/qcustomtreewidget.h"

#include <QKeyEvent>

QCustomTreeWidget::QCustomTreeWidget(QWidget *parent) : QTreeWidget(parent) { }

void QCustomTreeWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy))
        emit copyToClipboard(selectionText());
    event->accept();
}

// The selected cells in the order the selection model lists them; a tab between neighbours of
// the same row number, a newline where the row number changes, nothing after the last.
QString QCustomTreeWidget::selectionText() const
{
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    QString text;
    for (int i = 0; i < indexes.size(); ++i) {
        text += indexes.at(i).data(Qt::DisplayRole).toString();
        if (i + 1 < indexes.size())
            text += indexes.at(i + 1).row() == indexes.at(i).row() ? QLatin1Char('\t')
                                                                   : QLatin1Char('\n');
    }
    return text;
}
