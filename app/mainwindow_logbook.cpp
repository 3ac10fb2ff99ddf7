// The log-book tab (the handset's list of dives from the shown log's memory image) and the
// one-line session information shown in the tool bar and in report headings.

#include "app/mainwindow.h"

#include "app/logbooktreewidgetitem.h"
#include "app/logdocument.h"
#include "widgets/numberdelegate.h"
#include "core/deviceids.h"
#include "core/displayoptions.h"
#include "core/helpers.h"
#include "diveview/traceitem.h"
#include "logmodel/logbookentry.h"
#include "logmodel/logdatetime.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "ui_mainwindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QTimeZone>

namespace {

constexpr double FeetPerMetre = 3.2568;
constexpr double UnknownValue = -1.0;
constexpr double UnknownTolerance = 0.001;
constexpr int ColumnPadding = 10;
constexpr int DepthUnitType = 2;
constexpr int OwnerDeviceId = DeviceIds::MonoDisplay;
constexpr int LogBookColumns = 4;
const QString FieldGap = QStringLiteral("     ");

// Every column as wide as its contents plus a little air.
void sizeLogBookColumns(QTreeWidget *tree)
{
    for (int column = 0; column < LogBookColumns; ++column) {
        tree->resizeColumnToContents(column);
        tree->setColumnWidth(column, tree->columnWidth(column) + ColumnPadding);
    }
}

double shownDepth(double metres)
{
    return DisplayOptions::instance().unitsSI() ? metres : metres * FeetPerMetre;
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
    auto *item = new LogBookTreeWidgetItem(ui->logBook);
    item->setText(0, QString::number(uint(diveNumber)));
    item->setData(0, Qt::UserRole, uint(diveNumber));
    item->setText(1, start.toString(QStringLiteral("dd/MM/yyyy - hh:mm:ss")));
    item->setData(1, Qt::UserRole, start.toSecsSinceEpoch());
    if (durationSeconds != -1) {
        // A duration of a day or more wraps, as the handset's own display does.
        item->setText(2,
                      QDateTime::fromSecsSinceEpoch(durationSeconds, QTimeZone::utc())
                          .toString(QStringLiteral("hh:mm:ss")));
    }
    item->setData(2, Qt::UserRole, uint(durationSeconds));
    if (!ApproxEqual(maxDepth, UnknownValue, UnknownTolerance)) {
        item->setText(3, QStringLiteral("%1").arg(shownDepth(maxDepth), 0, 'f', 1));
        item->setData(3, Qt::UserRole, shownDepth(maxDepth));
    }
    for (int column = 0; column < 3; ++column)
        item->setTextAlignment(column, Qt::AlignCenter);
}

void MainWindow::updateLogBook()
{
    QTreeWidget *tree = ui->logBook;
    tree->clear();
    // The header as set up, its columns sized once, to the rows when there are any: sizing the
    // empty tree first would lay it out for nothing.
    setLogBookHeaderLabels();
    if (!m_document->log() || !m_document->isValid()) {
        sizeLogBookColumns(tree);
        return;
    }
    // Sorting every inserted row would make a full log book quadratic: sort once at the end.
    const bool sorting = tree->isSortingEnabled();
    tree->setSortingEnabled(false);
    tree->setUpdatesEnabled(false);
    const LogMemoryImage &image = m_document->log()->memoryImage();
    const int capacity = image.logBookCapacity();
    LogBookEntry entry;
    for (int i = 0; i < capacity; ++i) {
        entry = LogBookEntry();
        if (image.logBookEntry(i, entry))
            addLogBookItem(entry.diveNumber, entry.startDateTime, entry.durationSeconds,
                           entry.maxDepth);
    }
    tree->setSortingEnabled(sorting);
    tree->setUpdatesEnabled(true);
    sizeLogBookColumns(tree);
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
