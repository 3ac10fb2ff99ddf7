/*
 * Shows the records of a log's two controller logging areas, one tree per controller, and copies
 * or exports them. refreshRecords reads both areas into record lists with their first starts.
 * fillTrees rebuilds both trees from those lists, so Show Data and Unwrapped only repaint, while
 * the filter checkbox and the filter dialog reread the log. isListed picks which record kinds get
 * a row. Copy and CSV export read the rows back from the trees, so they hold exactly what is
 * shown, and the settings are read in the constructor and written in the destructor.
 */
#include "auxtabs/tabcontrollerlogging.h"

#include "auxtabs/controllerloggingfilterdialog.h"
#include "auxtabs/filteritems.h"
#include "auxtabs/tabstyle.h"
#include "core/safefilewriter.h"
#include "core/settingswriter.h"
#include "logmodel/vylog.h"
#include "widgets/ok.h"
#include "widgets/questionanswer.h"
#include "widgets/yesno.h"

#include "ui_tabcontrollerlogging.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QSettings>

namespace {

// These keys keep the view's choices between runs; the filter list is stored in FilterItems' byte
// form.
const QString showDataKey = QStringLiteral("Settings/Controller Logging Show Data");
const QString unwrapKey = QStringLiteral("Settings/Controller Logging Unwrap");
const QString filterRecordsKey = QStringLiteral("Settings/Controller Logging Filter Records");
const QString filterItemsKey = QStringLiteral("Settings/Controller Logging Filter Items Qt6");

// Empty cells are kept, so every line has as many fields as the tree has columns.
QStringList rowCells(const QTreeWidgetItem *item, int columns)
{
    QStringList cells;
    cells.reserve(columns);
    for (int column = 0; column < columns; ++column)
        cells.append(item->text(column));
    return cells;
}

} // namespace

tabControllerLogging::tabControllerLogging(QWidget *parent)
    : QWidget(parent), ui(new Ui::tabControllerLogging)
{
    ui->setupUi(this);
    for (QWidget *button : {ui->decodeFilter, ui->decodeExportToCSV, ui->decodeCopyToClipboard})
        button->setStyleSheet(QString::fromLatin1(TabStyle::yellowButton));
    for (QCustomTreeWidget *tree : {ui->c1Logging, ui->c2Logging}) {
        tree->setUniformRowHeights(true);
        connect(tree, &QCustomTreeWidget::copyToClipboard, this,
                [](const QString &text) { QGuiApplication::clipboard()->setText(text); });
    }

    const QSettings settings;
    m_showData = settings.value(showDataKey, false).toBool();
    m_unwrap = settings.value(unwrapKey, false).toBool();
    m_filterRecords = settings.value(filterRecordsKey, false).toBool();
    m_filterItems = FilterItems::read(settings, filterItemsKey);
    // Kept for isListed, where a kind outside this list counts as Undefined.
    m_knownRecords = ControllerLogRows::knownKinds();

    ui->checkBoxShowData->setChecked(m_showData);
    ui->checkBoxUnwrap->setChecked(m_unwrap);
    ui->checkBoxEnableFilter->setChecked(m_filterRecords);
    // Besides setting the checkboxes again, this fills the summary line, whose text depends on
    // m_filterRecords.
    updateFilterSummary();
}

tabControllerLogging::~tabControllerLogging()
{
    SettingsWriter writer;
    QSettings &settings = writer.settings();
    settings.setValue(showDataKey, m_showData);
    settings.setValue(unwrapKey, m_unwrap);
    settings.setValue(filterRecordsKey, m_filterRecords);
    FilterItems::write(settings, filterItemsKey, m_filterItems);
    // ui is a raw pointer here, so it is deleted by hand after the settings are written.
    delete ui;
}

void tabControllerLogging::clearRecords()
{
    m_c1Records.clear();
    m_c2Records.clear();
    m_c1FirstStart = -1;
    m_c2FirstStart = -1;
}

void tabControllerLogging::refreshRecords()
{
    // A log whose firmware writes no controller records must not leave the previous log's
    // records on show.
    if (!ControllerLogRows::passesGate(m_log.data())) {
        // Emptying the lists before filling leaves both trees with their headings only.
        clearRecords();
        fillTrees();
        return;
    }
    const LogMemoryImage &image = m_log->memoryImage();
    const int format = m_log->loggingFormat();
    // An area that the image lacks leaves its list empty, yet reconstructDateTimes still runs on
    // it and sets that area's first start.
    clearRecords();
    if (image.hasController1Logging()) {
        // readArea gets the area's size and reads its bytes one at a time through the lambda.
        m_c1Records = ControllerLogRows::readArea(
            image.controller1LogSize(), [&image](int p) { return image.controller1LogByte(p); },
            format);
    }
    m_c1FirstStart = ControllerLogRows::reconstructDateTimes(m_c1Records, format);
    if (image.hasController2Logging()) {
        m_c2Records = ControllerLogRows::readArea(
            image.controller2LogSize(), [&image](int p) { return image.controller2LogByte(p); },
            format);
    }
    m_c2FirstStart = ControllerLogRows::reconstructDateTimes(m_c2Records, format);
    fillTrees();
}

void tabControllerLogging::setHeader()
{
    // The record column is titled Record here and Record ID in the copied and exported heading.
    const QStringList labels
        = ControllerLogRows::columnTitles(m_showData, QStringLiteral("Record"));
    for (QTreeWidget *tree : {ui->c1Logging, ui->c2Logging}) {
        tree->clear();
        tree->setColumnCount(int(labels.size()));
        tree->setHeaderLabels(labels);
        for (int column = 0; column < labels.size(); ++column) {
            tree->headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
            tree->resizeColumnToContents(column);
        }
    }
}

bool tabControllerLogging::isListed(int kind) const
{
    // With the filter off, every kind is listed. With it on, a ticked kind is listed, and so is
    // any kind outside m_knownRecords when Undefined is ticked: with {3, 999}, kind 3 and any
    // unknown kind show, but a known unticked kind does not.
    if (!m_filterRecords || m_filterItems.contains(kind))
        return true;
    return m_filterItems.contains(FilterItems::Undefined) && !m_knownRecords.contains(kind);
}

void tabControllerLogging::makeRow(QList<QTreeWidgetItem *> &rows, const QStringList &texts) const
{
    auto *item = new QTreeWidgetItem(texts);
    for (int column = 0; column < texts.size(); ++column) {
        // The first two columns are right-aligned and the rest left-aligned.
        item->setTextAlignment(column,
                               column < 2 ? Qt::AlignRight | Qt::AlignVCenter
                                          : Qt::AlignLeft | Qt::AlignVCenter);
    }
    rows.append(item);
}

void tabControllerLogging::fillTree(QTreeWidget *tree, const ControllerLogRows::Records &records,
                                    int firstStart)
{
    tree->clear();
    QList<QTreeWidgetItem *> rows;
    const QList<int> order
        = ControllerLogRows::listingOrder(int(records.size()), firstStart, m_unwrap);
    for (int index : order) {
        const ControllerLogRecord &record = *records[size_t(index)];
        if (isListed(record.kind()))
            makeRow(rows, ControllerLogRows::rowTexts(record, m_showData));
    }
    tree->addTopLevelItems(rows);
    for (int column = 0; column < tree->columnCount(); ++column)
        tree->resizeColumnToContents(column);
}

void tabControllerLogging::fillTrees()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    setHeader();
    ui->c1Logging->setUpdatesEnabled(false);
    ui->c2Logging->setUpdatesEnabled(false);
    fillTree(ui->c1Logging, m_c1Records, m_c1FirstStart);
    fillTree(ui->c2Logging, m_c2Records, m_c2FirstStart);
    ui->c1Logging->setUpdatesEnabled(true);
    ui->c2Logging->setUpdatesEnabled(true);
    QGuiApplication::restoreOverrideCursor();
}

void tabControllerLogging::updateFilterSummary()
{
    ui->checkBoxShowData->setChecked(m_showData);
    ui->checkBoxUnwrap->setChecked(m_unwrap);
    ui->checkBoxEnableFilter->setChecked(m_filterRecords);
    if (!m_filterRecords) {
        ui->decodeFilter->setEnabled(false);
        ui->lineEditFilterItems->setText(QStringLiteral("Show All"));
        return;
    }
    ui->decodeFilter->setEnabled(true);
    QStringList texts;
    // Each code is shown as codeText gives it, in stored order: {5, 999} reads 0x05 Undefined.
    for (int code : std::as_const(m_filterItems))
        texts.append(FilterItems::codeText(code));
    ui->lineEditFilterItems->setText(texts.join(QLatin1Char(' ')));
}

// Both trees as text: per controller its title, the heading line and one line per row.
QString tabControllerLogging::treesText(QChar separator, const QString &lineEnd,
                                        bool endWithLineBreak) const
{
    // Each tree gets its title line and the same heading before its rows, with the heading joined
    // by the same separator as the rows.
    const QString heading
        = ControllerLogRows::columnTitles(m_showData, QStringLiteral("Record ID")).join(separator);
    QStringList lines;
    const std::pair<QString, const QTreeWidget *> trees[]
        = {{QStringLiteral("Controller 1"), ui->c1Logging},
           {QStringLiteral("Controller 2"), ui->c2Logging}};
    for (const auto &[title, tree] : trees) {
        lines << title << heading;
        for (int row = 0; row < tree->topLevelItemCount(); ++row)
            lines << rowCells(tree->topLevelItem(row), tree->columnCount()).join(separator);
    }
    // CSV ends with a line break and the clipboard text does not; two empty trees give four lines,
    // two titles and two headings.
    QString text = lines.join(lineEnd);
    if (endWithLineBreak)
        text += lineEnd;
    return text;
}

QString tabControllerLogging::allRowsText() const
{
    return treesText(QLatin1Char('\t'), QStringLiteral("\n"), false);
}

QString tabControllerLogging::csvFileName() const
{
    return m_log ? ControllerLogCsv::fileName(m_log->fileName()) : QString();
}

void tabControllerLogging::on_decodeFilter_clicked()
{
    {
        // The inner scope destroys the dialog, saving its geometry, before the records are reread.
        ControllerLoggingFilterDialog dialog;
        m_filterItems = RecordFilterDialog::choose(dialog, m_filterItems);
    }
    // The list is taken even after a cancel, since choose then returns the old list; the trees are
    // refilled either way.
    refreshRecords();
    updateFilterSummary();
}

void tabControllerLogging::on_checkBoxEnableFilter_stateChanged(int)
{
    m_filterRecords = ui->checkBoxEnableFilter->isChecked();
    // Turning the filter on or off rereads the log, not just the trees.
    refreshRecords();
    updateFilterSummary();
}

void tabControllerLogging::on_checkBoxShowData_stateChanged(int)
{
    m_showData = ui->checkBoxShowData->isChecked();
    // Show Data only redraws from the records already read.
    fillTrees();
    updateFilterSummary();
}

void tabControllerLogging::on_checkBoxUnwrap_stateChanged(int)
{
    m_unwrap = ui->checkBoxUnwrap->isChecked();
    fillTrees();
    updateFilterSummary();
}

void tabControllerLogging::on_decodeCopyToClipboard_clicked()
{
    QGuiApplication::clipboard()->setText(allRowsText());
}

void tabControllerLogging::showMessage(const QString &text)
{
    ok dialog;
    dialog.setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint
                          | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setModal(true);
    dialog.setText(text);
    dialog.exec();
}

void tabControllerLogging::on_decodeExportToCSV_clicked()
{
    // No export and no message for a log whose firmware writes no controller records.
    if (!ControllerLogRows::passesGate(m_log.data()))
        return;
    const QString path = csvFileName();
    const QString name = QFileInfo(path).fileName();
    const auto refused = [this, &name](const QString &reason) {
        showMessage(tr("Unable to open file %1").arg(name) + QStringLiteral("\n\n") + reason);
    };
    // A link or special file under the name is refused before the overwrite question, which
    // would otherwise offer to replace it.
    if (!SafeFileWriter::isReplaceable(path)) {
        refused(SafeFileWriter::refusedText(path));
        return;
    }
    // The question is asked only for an existing file, and any answer other than No goes on.
    if (QFileInfo::exists(path)) {
        YesNo question;
        question.setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        question.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
        question.setModal(true);
        question.setQuestion(
            tr("Controller Logging File %1 exists\n\nDo you wish to overwrite it?").arg(name));
        question.exec();
        if (question.m_response == QuestionAnswer::No)
            return;
    }
    // Written whole or not at all: a failed write keeps the earlier file.
    SafeFileWriter file(path);
    file.setTextMode(true);
    // Each step runs only if the one before succeeded; the rows go out as UTF-8, comma-separated,
    // with a final line break.
    const bool written = file.open()
        && file.write(treesText(QLatin1Char(','), QStringLiteral("\n"), true).toUtf8())
        && file.commit();
    if (!written) {
        // A refused target gets its reason, and any other failure gets the plain open message.
        if (file.targetRefused())
            refused(file.errorString());
        else
            showMessage(tr("Unable to open file %1").arg(name));
        return;
    }
    showMessage(tr("Controller Logging File %1 Saved Ok").arg(name));
}
