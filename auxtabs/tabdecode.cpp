/*
 * Lists the decoded lines of a log in one tree, one row per line whose record type passes the
 * filter, with optional raw data, copying and a text search. refreshRecords rebuilds the rows from
 * the log's lines and keeps each row's comma-joined text in m_rowTexts at the same index, and the
 * search runs over those texts. m_currentRow, m_lastFound and m_findDown carry the search across
 * refreshes, which reselect the last found line when it is still listed. Settings are read in the
 * constructor and written in the destructor.
 */
#include "auxtabs/tabdecode.h"

#include "auxtabs/decodefilterdialog.h"
#include "auxtabs/filteritems.h"
#include "auxtabs/tabstyle.h"
#include "core/recordtypes.h"
#include "core/settingswriter.h"
#include "logmodel/vylog.h"

#include "ui_tabdecode.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>
#include <QStringMatcher>

namespace {

const QString showDataKey = QStringLiteral("Settings/Decode Show Data");
const QString filterRecordsKey = QStringLiteral("Settings/Decode Filter Records");
const QString filterItemsKey = QStringLiteral("Settings/Decode Filter Items Qt6");

// A named set of record types for the summary line; name points to a string literal.
struct FilterGroup
{
    const char *name;
    QList<int> types;
};

// The groups the summary names, in its order; together they are the known record types.
const QList<FilterGroup> &filterGroups()
{
    // Built once on first call; the order here is the order of the names in the summary.
    static const QList<FilterGroup> groups = {
        {"Power", {0, 28, 29, 127}},
        {"Checks", {1, 2, 82, 83}},
        {"Dive", {3, 19, 8}},
        {"Batteries", {65, 66}},
        {"Tissue Pressures", {33, 34, 35, 36, 37, 38}},
        {"DPS", {88, 89}},
        {"Solenoid", {48, 49, 50, 51}},
        {"General", {20, 6, 70, 9, 10, 12, 13}},
    };
    return groups;
}

// The order in which the view keeps its known types.
const QList<int> knownRecordOrder
    = {0, 28, 29, 127, 1,  2,  82, 83, 3,  19, 8,  65, 66, 20, 6,  70,
       9, 10, 12, 13,  48, 49, 50, 51, 33, 34, 35, 36, 37, 38, 88, 89};

// The type is the line's first two characters read as hex, so a line starting 1F is type 31; a
// line that does not start with hex digits counts as type 0.
int lineType(const QString &line)
{
    bool ok = false;
    const int type = QStringView(line).left(2).toInt(&ok, 16);
    return ok ? type : 0;
}

bool isMemoryImageLine(int type)
{
    // isListed drops lines of these two types before it consults the filter.
    return type == RecordType::SysDataAddress || type == RecordType::SysData;
}

} // namespace

tabDecode::tabDecode(QWidget *parent) : QWidget(parent), ui(new Ui::tabDecode)
{
    ui->setupUi(this);
    ui->decode->setUniformRowHeights(true);
    ui->pushButtonFindDown->setEnabled(false);
    ui->pushButtonFindUp->setEnabled(false);
    ui->lineEditFind->setClearButtonEnabled(true);
    ui->lineEditFind->setPlaceholderText(QStringLiteral("Search..."));
    connect(ui->decode, &QCustomTreeWidget::copyToClipboard, this, &tabDecode::copyToClipboard);
    ui->decodeFilter->setStyleSheet(QString::fromLatin1(TabStyle::yellowButton));
    ui->decodeCopyToClipboard->setStyleSheet(QString::fromLatin1(TabStyle::yellowButton));

    const QSettings settings;
    m_showData = settings.value(showDataKey, false).toBool();
    m_filterRecords = settings.value(filterRecordsKey, false).toBool();
    m_filterItems = FilterItems::read(settings, filterItemsKey);
    // The Undefined choice judges types against this fixed list.
    m_knownRecords = knownRecordOrder;

    updateFilterSummary();
}

tabDecode::~tabDecode()
{
    SettingsWriter writer;
    QSettings &settings = writer.settings();
    settings.setValue(showDataKey, m_showData);
    settings.setValue(filterRecordsKey, m_filterRecords);
    FilterItems::write(settings, filterItemsKey, m_filterItems);
    delete ui;
}

void tabDecode::setHeader()
{
    ui->decode->clear();
    QStringList labels = {QStringLiteral("FRC"), QStringLiteral("Record")};
    if (m_showData)
        labels.append(QStringLiteral("Data"));
    labels.append(QStringLiteral("Decode"));
    ui->decode->setColumnCount(int(labels.size()));
    ui->decode->setHeaderLabels(labels);
    for (int column = 0; column < labels.size(); ++column) {
        ui->decode->headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
        ui->decode->resizeColumnToContents(column);
    }
}

bool tabDecode::isListed(int type) const
{
    if (isMemoryImageLine(type))
        return false;
    if (!m_filterRecords || m_filterItems.contains(type))
        return true;
    // Same rule as the filter's Undefined item: with {0, 999} ticked, type 0 and any type outside
    // the known list show, but a known unticked type does not.
    return m_filterItems.contains(FilterItems::Undefined) && !m_knownRecords.contains(type);
}

void tabDecode::refreshRecords()
{
    setHeader();
    if (!m_log)
        return;

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ui->decode->setUpdatesEnabled(false);
    // m_rowTexts is rebuilt in step with the rows, so its index i is the tree's row i.
    m_rowTexts.clear();

    QList<QTreeWidgetItem *> rows;
    const QStringList &lines = m_log->lines();
    for (const QString &line : lines) {
        if (!isListed(lineType(line)))
            continue;
        QStringList cells = {m_log->decodeRecordFrc(line), m_log->decodeRecordType(line)};
        if (m_showData)
            cells.append(line);
        cells.append(m_log->decodeRecord(line));
        // The search text is the cells joined by commas, so with Show Data on the raw line can be
        // searched too.
        m_rowTexts.append(cells.join(QLatin1Char(',')));
        auto *row = new QTreeWidgetItem(cells);
        row->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        for (int column = 1; column < cells.size(); ++column)
            row->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
        rows.append(row);
    }

    ui->decode->clear();
    ui->decode->addTopLevelItems(rows);
    for (int column = 0; column < ui->decode->columnCount(); ++column)
        ui->decode->resizeColumnToContents(column);

    // After a refresh, the previous match is found again by its full text and the first equal row
    // is selected; if that line is no longer listed, the match is forgotten.
    if (!m_lastFound.isEmpty()) {
        m_currentRow = -1;
        const int row = int(m_rowTexts.indexOf(m_lastFound));
        if (row >= 0)
            selectRow(row);
        else
            m_lastFound.clear();
    }

    ui->decode->setUpdatesEnabled(true);
    QGuiApplication::restoreOverrideCursor();
    // Both find buttons are enabled after each refresh that has a log, even with an empty search
    // box.
    ui->pushButtonFindDown->setEnabled(true);
    ui->pushButtonFindUp->setEnabled(true);
}

void tabDecode::updateFilterSummary()
{
    // The find buttons are usable only while the search box has text, and this runs on every edit.
    const bool searchable = !ui->lineEditFind->text().isEmpty();
    ui->pushButtonFindDown->setEnabled(searchable);
    ui->pushButtonFindUp->setEnabled(searchable);
    ui->checkBoxShowData->setChecked(m_showData);
    ui->checkBoxEnableFilter->setChecked(m_filterRecords);
    if (!m_filterRecords) {
        ui->decodeFilter->setEnabled(false);
        ui->lineEditFilterItems->setText(QStringLiteral("Show All"));
        return;
    }
    ui->decodeFilter->setEnabled(true);

    // A group is named when all its types are ticked, and its types are then taken out; the rest
    // follow code by code. {65, 66, 88, 89} reads Batteries, DPS, and {20, 999} reads 0x14
    // Undefined.
    QList<int> left = m_filterItems;
    QString text;
    for (const FilterGroup &group : filterGroups()) {
        const bool whole = std::all_of(group.types.cbegin(), group.types.cend(),
                                       [&left](int type) { return left.contains(type); });
        if (!whole)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QLatin1String(group.name);
        for (int type : group.types)
            left.removeAll(type);
    }
    if (!text.isEmpty() && !left.isEmpty())
        text += QStringLiteral(", ");
    for (int code : std::as_const(left)) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += FilterItems::codeText(code);
    }
    ui->lineEditFilterItems->setText(text);
}

QString tabDecode::allRowsText() const
{
    QStringList lines;
    // Taken from the tree's cells, tab-separated, with no line break after the last row.
    const int rows = ui->decode->topLevelItemCount();
    const int columns = ui->decode->columnCount();
    lines.reserve(rows);
    QStringList cells;
    for (int row = 0; row < rows; ++row) {
        const QTreeWidgetItem *item = ui->decode->topLevelItem(row);
        cells.clear();
        for (int column = 0; column < columns; ++column)
            cells.append(item->text(column));
        lines.append(cells.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n'));
}

void tabDecode::copyToClipboard(QString clipboardStr)
{
    QGuiApplication::clipboard()->setText(clipboardStr);
}

void tabDecode::on_decodeFilter_clicked()
{
    {
        DecodeFilterDialog dialog;
        m_filterItems = RecordFilterDialog::choose(dialog, m_filterItems);
    }
    refreshRecords();
    updateFilterSummary();
}

void tabDecode::on_checkBoxEnableFilter_stateChanged(int)
{
    m_filterRecords = ui->checkBoxEnableFilter->isChecked();
    refreshRecords();
    updateFilterSummary();
}

void tabDecode::on_checkBoxShowData_stateChanged(int)
{
    m_showData = ui->checkBoxShowData->isChecked();
    refreshRecords();
    updateFilterSummary();
}

void tabDecode::on_decodeCopyToClipboard_clicked()
{
    copyToClipboard(allRowsText());
}

void tabDecode::on_lineEditFind_textChanged(const QString &)
{
    updateFilterSummary();
}

void tabDecode::selectRow(int row)
{
    QTreeWidgetItem *item = ui->decode->topLevelItem(row);
    m_currentRow = row;
    // Keeping the row's text lets refreshRecords find the same line after the rows change.
    m_lastFound = m_rowTexts.at(row);
    // Whole-row selection; when the row differs, this also fires on_decode_currentItemChanged,
    // which sets m_currentRow to the same row.
    ui->decode->setCurrentItem(item, 0,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui->decode->scrollToItem(item);
}

// Examines rows from `first` in steps of `step` while they exist; selects the first match.
bool tabDecode::findFrom(int first, int step)
{
    // One matcher for every row: its skip table makes a search through a long log fast.
    const QStringMatcher matcher(ui->lineEditFind->text(), Qt::CaseInsensitive);
    for (int row = first; row >= 0 && row < m_rowTexts.size(); row += step) {
        if (matcher.indexIn(m_rowTexts.at(row)) >= 0) {
            selectRow(row);
            return true;
        }
    }
    return false;
}

void tabDecode::on_pushButtonFindDown_clicked()
{
    m_findDown = true;
    const int rows = int(m_rowTexts.size());
    // Starts below the current row, or at the top when none is current: with 10 rows and row 4
    // current it starts at 5. If nothing matches down to the end, the button is disabled.
    const int first = (m_currentRow < 0 || m_currentRow >= rows) ? 0 : m_currentRow + 1;
    if (!findFrom(first, 1))
        ui->pushButtonFindDown->setEnabled(false);
}

void tabDecode::on_pushButtonFindUp_clicked()
{
    m_findDown = false;
    // Up from row 0 has nothing to search, so the button is disabled at once; with no current row
    // the search starts at the last row.
    if (m_currentRow == 0
        || !findFrom(m_currentRow < 0 ? int(m_rowTexts.size()) - 1 : m_currentRow - 1, -1))
        ui->pushButtonFindUp->setEnabled(false);
}

void tabDecode::on_decode_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    m_currentRow = current ? ui->decode->indexOfTopLevelItem(current) : -1;
    ui->pushButtonFindDown->setEnabled(true);
    ui->pushButtonFindUp->setEnabled(true);
}

void tabDecode::on_lineEditFind_returnPressed()
{
    // Return repeats whichever find button was pressed last.
    if (m_findDown)
        on_pushButtonFindDown_clicked();
    else
        on_pushButtonFindUp_clicked();
}
