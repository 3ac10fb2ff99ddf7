#include "session/downloadv2dialog.h"

#include "core/settingswriter.h"
#include "device/downloadoutcome.h"
#include "device/logbookv2.h"
#include "device/workerc.h"
#include "diveview/formatdepthfeetinches.h"
#include "session/transferprogress.h"
#include "ui_downloadv2dialog.h"

#include <QDebug>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QTimer>

namespace {

const char GeometryKey[] = "Settings/Geometry Download V2";
const char WindowIcon[] = ":/Vy-LV.ico";
constexpr int ColumnMargin = 10;
constexpr int ColumnCount = 5;
const char LabelStyle[] = "QLabel {color: rgb(156, 156, 156)}";

} // namespace

DownloadV2Dialog::DownloadV2Dialog(QWidget *parent)
    : QDialog(parent), form(new Ui_DownloadV2Dialog), m_chooseFolder(TransferProgress::chooseFolder)
{
    form->setupUi(this);
    form->label_downloadDir->setStyleSheet(QLatin1String(LabelStyle));
    form->dirBtn->setProperty("BtnYellow", true);
    form->downloadBtn->setProperty("BtnYellow", true);
    form->closeBtn->setProperty("BtnWhiteNoIcon", true);
    for (QWidget *w :
         {static_cast<QWidget *>(form->selectLabel), static_cast<QWidget *>(form->allDivesBtn),
          static_cast<QWidget *>(form->newDivesBtn), static_cast<QWidget *>(form->clearDivesBtn)})
        w->setProperty("BtnMenuNoIcon", true);
    form->dirBtn->setStyleSheet(TransferProgress::browseButtonStyle());
    form->downloadBtn->setStyleSheet(TransferProgress::downloadButtonStyle());

    TransferProgress::attachLabel(form->progressBar, this, SLOT(ProgressLabelUpdate()));
    form->progressBar->setValue(0);
    restoreGeometry(QSettings().value(QLatin1String(GeometryKey)).toByteArray());
    form->dirBtn->setWhatsThis(tr("Choose download directory."));
    form->downloadBtn->setWhatsThis(tr("Download logs from your device."));

    m_downloadDir = TransferProgress::storedDownloadFolder();
    form->dirEdit->setText(m_downloadDir);
    updateButtons();
    QTimer::singleShot(0, this, &DownloadV2Dialog::OnInitDialog);
}

DownloadV2Dialog::~DownloadV2Dialog()
{
    SettingsWriter().settings().setValue(QLatin1String(GeometryKey), saveGeometry());
    setBusyCursor(false, false);
    delete form;
}

QString DownloadV2Dialog::diveNumberText(int diveNumber)
{
    return QStringLiteral("%1").arg(diveNumber, 3, 10, QLatin1Char('0'));
}

QString DownloadV2Dialog::startText(const QDateTime &start)
{
    if (!start.isValid())
        return QStringLiteral("Invalid");
    return start.toString(QStringLiteral("yy/MM/dd hh:mm:ss"));
}

QString DownloadV2Dialog::durationText(int seconds, bool complete)
{
    if (!complete)
        return QStringLiteral("------");
    return TransferProgress::minutesSeconds(seconds);
}

QString DownloadV2Dialog::depthText(double metres, bool complete, bool siUnits)
{
    if (!complete)
        return QStringLiteral("------");
    return siUnits ? QString::number(metres, 'f', 2) : formatDepthFeetInches(metres);
}

bool DownloadV2Dialog::OnInitDialog()
{
    m_logBook = m_worker ? m_worker->GetLogBook() : nullptr;
    QTreeWidget *tree = form->logBook;
    tree->setColumnCount(ColumnCount);
    tree->setHeaderLabels({tr("Dive Number"), tr("Date - Time"), tr("Duration (mm:ss)"),
                           m_siUnits ? tr("Max Depth (m)") : tr("Max Depth (ft)"), tr("Location")});
    tree->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tree->setSortingEnabled(false);
    resizeColumns();

    m_busy = true;
    updateButtons();
    setBusyCursor(true);
    emit ReadLogBook(false);
    return true;
}

void DownloadV2Dialog::resizeColumns()
{
    QTreeWidget *tree = form->logBook;
    for (int column = 0; column < tree->columnCount(); ++column) {
        tree->resizeColumnToContents(column);
        tree->setColumnWidth(column, tree->columnWidth(column) + ColumnMargin);
    }
}

void DownloadV2Dialog::populateLogBook()
{
    m_populating = true;
    // Only regular files count as dives on the PC: a link under a dive's name is not offered
    // for overwriting (the download refuses to write through it and says so).
    const QStringList onPc = m_downloadDir.isEmpty()
        ? QStringList()
        : QDir(m_downloadDir).entryList({QStringLiteral("*.ccl")}, QDir::Files | QDir::NoSymLinks);
    QTreeWidget *tree = form->logBook;
    tree->clear();
    const int count = m_logBook ? m_logBook->Count() : 0;
    for (int index = 0; index < count; ++index) {
        int diveNumber = 0;
        QDateTime start;
        int duration = 0;
        double depth = 0.0;
        QString fileName;
        bool complete = false;
        // The list may have been cleared meanwhile (a lost link): then it simply ends here.
        if (!m_logBook->GetRecordDetails(index, diveNumber, start, duration, depth, fileName,
                                         complete))
            break;
        const bool isOnPc = onPc.contains(fileName, Qt::CaseSensitive);
        m_logBook->SetOnPc(index, isOnPc);
        auto *item = new QTreeWidgetItem(tree);
        item->setText(0, diveNumberText(diveNumber));
        item->setText(1, startText(start));
        item->setText(2, durationText(duration, complete));
        item->setText(3, depthText(depth, complete, m_siUnits));
        item->setText(4, isOnPc ? tr("PC") : tr("Vy Handset"));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    resizeColumns();
    m_populating = false;
    // The rows start unchecked, but the log book may still hold a selection (dives an abort or
    // a failed save left selected, or ones chosen before a folder change): show it, so that
    // DOWNLOAD never fetches a dive no row shows as checked.
    syncCheckStates();
}

void DownloadV2Dialog::syncCheckStates()
{
    if (!m_logBook)
        return;
    QTreeWidget *tree = form->logBook;
    const bool wasBlocked = tree->blockSignals(true);
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = tree->topLevelItem(row);
        const bool selected = m_logBook->IsSelected(item->text(0).toInt());
        const Qt::CheckState state = item->checkState(0);
        if (selected && state == Qt::Unchecked)
            item->setCheckState(0, Qt::Checked);
        else if (!selected && state == Qt::Checked)
            item->setCheckState(0, Qt::Unchecked);
    }
    tree->blockSignals(wasBlocked);
}

bool DownloadV2Dialog::anyRowChecked() const
{
    const QTreeWidget *tree = form->logBook;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        if (tree->topLevelItem(row)->checkState(0) == Qt::Checked)
            return true;
    }
    return false;
}

void DownloadV2Dialog::updateButtons()
{
    // No folder means no download: an empty text would name the file-system root.
    TransferProgress::showDownloadButton(form->downloadBtn, m_buttonState,
                                         !m_failed && !m_confirming && !m_downloadDir.isEmpty()
                                             && anyRowChecked());
    // The worker reads and clears the selection while it downloads, and the overwrite questions
    // change it too: the folder and the selection wait until both have finished.
    const bool choosing = idle();
    form->dirBtn->setEnabled(!m_failed && choosing);
    form->dirEdit->setEnabled(choosing);
    form->selection->setEnabled(choosing);
    form->logBook->setEnabled(choosing);
    form->closeBtn->setEnabled(choosing && !m_busy);
}

void DownloadV2Dialog::setBusyCursor(bool busy, bool processEvents)
{
    TransferProgress::setBusyCursor(
        {this, form->logBook->viewport(), form->messagesEdit->viewport(), form->dirEdit}, busy,
        form->downloadBtn, processEvents);
}

void DownloadV2Dialog::on_logBook_itemChanged(QTreeWidgetItem *item, int)
{
    if (m_populating || !m_logBook)
        return;
    const int diveNumber = item->text(0).toInt();
    if (m_logBook->SetSelected(diveNumber, item->checkState(0) == Qt::Checked)) {
        emit DownloadSelectionChanged();
        updateButtons();
    }
}

void DownloadV2Dialog::selectionButton(const char *debugLine, bool (LogBookV2::*operation)())
{
    qDebug().noquote() << debugLine;
    if (!m_logBook || !idle())
        return;
    if ((m_logBook->*operation)()) {
        syncCheckStates();
        emit DownloadSelectionChanged();
        updateButtons();
    }
}

void DownloadV2Dialog::on_allDivesBtn_clicked()
{
    selectionButton("All dives selected", &LogBookV2::SelectAll);
}

void DownloadV2Dialog::on_newDivesBtn_clicked()
{
    selectionButton("New dives selected", &LogBookV2::SelectNew);
}

void DownloadV2Dialog::on_clearDivesBtn_clicked()
{
    selectionButton("Clear dives selected", &LogBookV2::ClearSelection);
}

void DownloadV2Dialog::on_downloadBtn_clicked()
{
    if (m_buttonState == StateDownload) {
        // A second click or a folder edit while the overwrite questions run is turned away.
        if (m_confirming || !m_logBook || m_downloadDir.isEmpty())
            return;
        // The dives would be read over the line before their files failed to be saved: a folder
        // the download cannot write into stops it here, before the overwrite questions, and the
        // user can choose another.
        const QString unusable = TransferProgress::unusableFolderText(m_downloadDir);
        if (!unusable.isEmpty()) {
            if (!form->messagesEdit->document()->isEmpty())
                form->messagesEdit->appendPlainText(QString());
            form->messagesEdit->appendPlainText(unusable);
            return;
        }
        m_confirming = true;
        updateButtons();
        const bool changed = m_logBook->ConfirmOverwrites();
        m_confirming = false;
        if (changed) {
            syncCheckStates();
            emit DownloadSelectionChanged();
        }
        if (!m_logBook->AnySelected()) {
            updateButtons();
            return;
        }
        m_downloadStarted = true;
        m_aborted = false;
        if (!form->messagesEdit->document()->isEmpty())
            form->messagesEdit->appendPlainText(QString());
        m_buttonState = StateAbort;
        updateButtons();
        setBusyCursor(true);
        emit DownloadData(m_downloadDir);
    } else if (m_buttonState == StateAbort) {
        // The state changes first: the cursor's event processing may hand the download's result
        // over (the abort's own, or one sent just before ABORT was pressed), and the state that
        // result leaves must stand.
        m_buttonState = StateAborting;
        if (m_worker)
            m_worker->DownloadAbort();
        setBusyCursor(false);
    }
    updateButtons();
}

void DownloadV2Dialog::takeFolder(const QString &folder)
{
    m_downloadDir = folder;
    TransferProgress::makeFolder(m_downloadDir);
}

void DownloadV2Dialog::on_dirBtn_clicked()
{
    if (!idle())
        return;
    takeFolder(form->dirEdit->text());
    const QString chosen = m_chooseFolder(this, m_downloadDir);
    if (!chosen.isEmpty()) {
        m_downloadDir = chosen;
        populateLogBook();
        form->dirEdit->setText(m_downloadDir);
        form->dirEdit->setFocus();
    }
    updateButtons();
}

void DownloadV2Dialog::on_dirEdit_editingFinished()
{
    if (!idle())
        return;
    takeFolder(form->dirEdit->text());
    populateLogBook();
    updateButtons();
}

void DownloadV2Dialog::ReadLogBookResult(bool result, QString msg)
{
    form->messagesEdit->appendPlainText(msg);
    m_busy = false;
    if (result)
        populateLogBook();
    updateButtons();
    setBusyCursor(false);
}

void DownloadV2Dialog::DownloadProgress(int progress)
{
    form->progressBar->setValue(progress);
}

void DownloadV2Dialog::DownloadResult(bool result, QString msg)
{
    form->messagesEdit->appendPlainText(msg);
    m_busy = false;
    m_buttonState = StateDownload;
    m_aborted = DownloadOutcome::isAborted(result, msg);
    // The rows show what the download did, whatever its result: the dives it saved are on the
    // PC and no longer ticked, one it could not save stays ticked.
    populateLogBook();
    // A download that failed, or saved fewer dives than were chosen, is not complete, however far
    // its bar went.
    if (!result) {
        m_failed = true;
        TransferProgress::label(form->progressBar)->setText(tr("Download Failed"));
    } else {
        ProgressLabelUpdate();
    }
    updateButtons();
    setBusyCursor(false);
}

void DownloadV2Dialog::DownloadMsg(QString msg, bool overwriteLastString)
{
    if (msg.isEmpty())
        return;
    TransferProgress::appendLine(form->messagesEdit, msg, overwriteLastString);
}

void DownloadV2Dialog::DownloadTimeEstimate(int seconds)
{
    m_estimatedSeconds = seconds;
    TransferProgress::showEstimate(form->progressBar, seconds);
}

void DownloadV2Dialog::ProgressLabelUpdate()
{
    // An abort leaves the bar where the reads stood, full or not: the time left of a download
    // that no longer runs means nothing.
    if (!m_failed && m_buttonState == StateDownload && m_aborted) {
        TransferProgress::label(form->progressBar)->setText(tr("Download aborted"));
        return;
    }
    // The bar is full once every dive is read, before their files are saved: only the result
    // tells whether the download completed.
    QString done = tr("Log Book Read Completed");
    if (m_failed)
        done = tr("Download Failed");
    else if (m_buttonState != StateDownload)
        done = tr("Saving Files");
    else if (m_downloadStarted)
        done = tr("Download Completed");
    TransferProgress::updateLabel(form->progressBar, m_estimatedSeconds, done);
}

void DownloadV2Dialog::on_closeBtn_clicked()
{
    qDebug().noquote() << "DownloadV2Dialog::on_closeBtn_clicked()";
    TransferProgress::storeDownloadFolder(m_downloadDir);
    setBusyCursor(false);
    accept();
}

void DownloadV2Dialog::accept()
{
    if (m_busy || !idle())
        return;
    setBusyCursor(false);
    QDialog::accept();
}

void DownloadV2Dialog::reject()
{
    if (m_busy || !idle())
        return;
    setBusyCursor(false);
    QDialog::reject();
}

void DownloadV2Dialog::CommsDisconnected()
{
    qDebug().noquote() << "DownloadV2Dialog::CommsDisconnected()";
    setBusyCursor(false);
    TransferProgress::showDisconnected(QLatin1String(WindowIcon));
    accept();
}
