// The log-book tab (the handset's list of dives from the shown log's memory image) and the
// one-line session information shown in the tool bar and in report headings.

#include "app/mainwindow.h"

#include "app/logbooktreewidgetitem.h"
#include "app/logdocument.h"
#include "core/depthunits.h"
#include "core/deviceids.h"
#include "core/displayoptions.h"
#include "core/helpers.h"
#include "diveview/traceitem.h"
#include "logmodel/logdatetime.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "ui_mainwindow.h"
#include "widgets/numberdelegate.h"

#include <QHeaderView>
#include <QLabel>

#include <algorithm>
#include <utility>

namespace {

constexpr double UnknownValue = -1.0;
constexpr double UnknownTolerance = 0.001;
constexpr int ColumnPadding = 10;
constexpr int DepthUnitType = 2;
constexpr int OwnerDeviceId = DeviceIds::MonoDisplay;
constexpr int LogBookColumns = 4;
const QString FieldGap = QStringLiteral("     ");

// Columns `first` up to `last` (not with it) as wide as their contents plus a little air.
int sizeLogBookColumns(QTreeWidget *tree, int first = 0, int last = LogBookColumns)
{
    last = std::min(last, LogBookColumns);
    for (int column = first; column < last; ++column) {
        tree->resizeColumnToContents(column);
        tree->setColumnWidth(column, tree->columnWidth(column) + ColumnPadding);
    }
    return last;
}

double shownDepth(double metres)
{
    return DisplayOptions::instance().unitsSI() ? metres
                                                : metres * DepthUnits::SeaWaterFeetPerMetre;
}

} // namespace

void MainWindow::setupLogBookHeader()
{
    setLogBookHeaderLabels();
    sizeLogBookColumns(ui->logBook);
}

void MainWindow::setLogBookHeaderLabels()
{
    QTreeWidget *tree = ui->logBook;
    tree->setColumnCount(LogBookColumns);
    tree->setHeaderLabels(
        {tr("Dive Number"), tr("Date - Time"), tr("Duration (hh:mm:ss)"),
         tr("Max Depth (%1)")
             .arg(unitSymbol(DepthUnitType, DisplayOptions::instance().unitsSI(), false))});
    tree->header()->setDefaultAlignment(Qt::AlignCenter);
    if (!qobject_cast<NumberDelegate *>(tree->itemDelegateForColumn(3)))
        tree->setItemDelegateForColumn(3, new NumberDelegate(tree));
}

void MainWindow::addLogBookItem(int diveNumber, const QDateTime &start, int durationSeconds,
                                double maxDepth)
{
    ui->logBook->addTopLevelItem(new LogBookTreeWidgetItem(LogBookRow::fromEntry(
        diveNumber, start, durationSeconds, maxDepth, DisplayOptions::instance().unitsSI())));
}

void MainWindow::fillLogBook(const QVector<LogBookRow> &rows)
{
    QTreeWidget *tree = ui->logBook;
    tree->clear();
    setLogBookHeaderLabels();
    // Made apart from the tree and put in at once, then sorted once: an item already in a view
    // tells the view of each cell it sets, and sorting each inserted row would make a full log
    // book quadratic.
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const LogBookRow &row : rows)
        items.append(new LogBookTreeWidgetItem(row));
    const bool sorting = tree->isSortingEnabled();
    tree->setSortingEnabled(false);
    tree->addTopLevelItems(items);
    tree->setSortingEnabled(sorting);
}

int MainWindow::sizeLogBook(int first, int last)
{
    return sizeLogBookColumns(ui->logBook, first, last);
}

void MainWindow::updateLogBook()
{
    const LogBookAhead ahead = std::exchange(m_logBookAhead, LogBookAhead());
    const QSharedPointer<VyLog> &log = m_document->log();
    const bool metric = DisplayOptions::instance().unitsSI();
    if (log && m_document->isValid() && ahead.show != 0 && ahead.show == m_takenShow
        && ahead.metric == metric)
        return; // listed already, as the log came to the screen
    if (!log || !m_document->isValid()) {
        QTreeWidget *tree = ui->logBook;
        tree->clear();
        // The header as set up, its columns sized once.
        setLogBookHeaderLabels();
        sizeLogBookColumns(tree);
        return;
    }
    fillLogBook(LogBookRow::readAll(log->memoryImage(), metric));
    sizeLogBookColumns(ui->logBook);
}

QString MainWindow::sessionInfoText(bool shortText) const
{
    if (!m_document->log() || !m_document->isValid())
        return QString();
    const VyLogInformation &info = m_document->log()->information();
    QString text;
    if (!m_anonymise) {
        text += m_document->log()->memoryImage().ownerName(OwnerDeviceId);
        text += FieldGap + tr("Dive No. %1").arg(m_document->log()->diveNumber());
    }
    if (!m_anonymise || m_anonymiseShowDateTime)
        text += FieldGap + info.m_diveDateTime.toText();
    if (!shortText) {
        const QString unit = unitSymbol(DepthUnitType, DisplayOptions::instance().unitsSI(), false);
        if (ApproxEqual(info.m_maxDepth, UnknownValue, UnknownTolerance))
            text += FieldGap + tr("Max Depth - (%1)").arg(unit);
        else
            text += FieldGap
                + tr("Max Depth %1 (%2)").arg(shownDepth(info.m_maxDepth), 0, 'f', 1).arg(unit);
        // The dive time as text: the End of Dive durations are written by the oldest logging
        // format only and read "Invalid" in every newer log.
        text += FieldGap + tr("Duration") + QLatin1Char(' ') + info.m_diveTimeText;
    }
    return text;
}

void MainWindow::updateSessionInfo()
{
    if (m_sessionLabel)
        m_sessionLabel->setText(m_document->isValid() ? sessionInfoText(false) : QString());
}
