/*
 * Runs the upload dialog: the user picks an update file, the worker loads it and then uploads it,
 * and the dialog shows the worker's messages, progress and time estimates. Three flags drive the
 * buttons through updateButtons: m_fileLoading from the pick until the load result, m_fileLoaded
 * after a load that succeeded, and m_uploading from the upload request until its result. The
 * dialog only emits requests and takes results in slots, so the order is pick,
 * LoadUploadFileResult, upload, then progress and UploadFileResult. While an upload runs, the
 * dialog refuses to close.
 */
#include "session/uploaddialog.h"

#include "core/settingswriter.h"
#include "session/transferprogress.h"
#include "ui_uploaddialog.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>

namespace {

// The geometry is restored in the constructor and saved in the destructor; the folder is that of
// the last file picked.
const char GeometryKey[] = "Settings/Geometry Upload";
const char FolderKey[] = "Settings/Upload Directory";
// Not among the resources: the message box keeps the default icon.
const char WindowIcon[] = ":/Vy-T.ico";
const char UploadStyle[]
    = "QPushButton {background-image: url(:/Images/uploadsmall.png);background-repeat: "
      "no-repeat;background-position: left middle;background-origin: margin}"
      "QPushButton:!enabled {background-image: url(:/Images/uploadsmall_disabled.png)}";
// The bar counts in thousandths: a progress of 0.4375 becomes the value 437, since the conversion
// to int truncates.
constexpr int ProgressScale = 1000;

// Returns the single existing file picked, or an empty string when the user cancels; an empty
// start folder leaves the chooser's own starting place.
QString chooseFileWithPlatformDialog(const QString &startFolder)
{
    QFileDialog dialog(nullptr);
    dialog.setViewMode(QFileDialog::List);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(UploadDialog::tr("Update Files (*.ccr)"));
    if (!startFolder.isEmpty())
        dialog.setDirectory(startFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace

UploadDialog::UploadDialog(QWidget *parent)
    : QDialog(parent), form(new Ui_UploadDialog), m_chooseFile(chooseFileWithPlatformDialog)
{
    form->setupUi(this);
    form->selectBtn->setProperty("BtnYellow", true);
    form->uploadBtn->setProperty("BtnYellow", true);
    form->closeBtn->setProperty("BtnWhiteNoIcon", true);
    form->selectBtn->setStyleSheet(TransferProgress::browseButtonStyle());
    form->uploadBtn->setStyleSheet(QLatin1String(UploadStyle));

    // The label is attached before the value is set, so that setting goes through the same update
    // path as every later one.
    TransferProgress::attachLabel(form->progressBar, this, SLOT(ProgressLabelUpdate()));
    form->progressBar->setValue(0);
    restoreGeometry(QSettings().value(QLatin1String(GeometryKey)).toByteArray());
    form->selectBtn->setWhatsThis(tr("Choose upgrade file."));
    form->uploadBtn->setWhatsThis(tr("Upload file to device."));
    updateButtons();
}

UploadDialog::~UploadDialog()
{
    // The cursor is reset without handling pending events, because the widgets are being
    // destroyed.
    SettingsWriter().settings().setValue(QLatin1String(GeometryKey), saveGeometry());
    setBusyCursor(false, false);
    delete form;
}

void UploadDialog::updateButtons()
{
    form->selectBtn->setEnabled(!m_fileLoading && !m_uploading);
    form->closeBtn->setEnabled(!m_fileLoading && !m_uploading);
    form->uploadBtn->setEnabled(m_fileLoaded && !m_uploading);
}

void UploadDialog::setBusyCursor(bool busy, bool processEvents)
{
    TransferProgress::setBusyCursor({this, form->messagesEdit->viewport()}, busy, nullptr,
                                    processEvents);
}

void UploadDialog::on_selectBtn_clicked()
{
    form->messagesEdit->clear();
    // The flags are set before the chooser opens, so Select and Close stay disabled while it is
    // shown; a cancel clears only m_fileLoading, which leaves Upload disabled.
    m_fileLoading = true;
    m_fileLoaded = false;
    updateButtons();

    const QString path = m_chooseFile(QSettings().value(QLatin1String(FolderKey)).toString());
    if (path.isEmpty()) {
        m_fileLoading = false;
        updateButtons();
        return;
    }
    const QFileInfo file(path);
    // The folder is stored as soon as a file is picked, before the worker has loaded it, so a file
    // that then fails to load still sets where the next pick starts.
    SettingsWriter().settings().setValue(QLatin1String(FolderKey), file.absolutePath());
    form->messagesEdit->appendPlainText(tr("Opening ") + file.fileName());
    setBusyCursor(true);
    emit LoadUploadFile(path);
}

void UploadDialog::LoadUploadFileResult(bool result, QString msg)
{
    if (!result)
        qDebug().noquote() << msg << result;
    // m_fileLoaded follows the result, so a failed load leaves Upload disabled.
    TransferProgress::appendSplitLines(form->messagesEdit, msg);
    m_fileLoading = false;
    m_fileLoaded = result;
    setBusyCursor(false);
    updateButtons();
}

void UploadDialog::on_uploadBtn_clicked()
{
    // Checked here as well as by the button's enabled state.
    if (!m_fileLoaded || m_uploading)
        return;
    m_uploading = true;
    updateButtons();
    setBusyCursor(true);
    form->messagesEdit->appendPlainText(tr("Uploading file"));
    emit UploadFile();
}

void UploadDialog::UploadFileProgress(double progress)
{
    form->progressBar->setValue(int(progress * ProgressScale));
}

void UploadDialog::UploadFileMsg(QString msg)
{
    qDebug().noquote() << msg;
    TransferProgress::appendSplitLines(form->messagesEdit, msg);
}

void UploadDialog::UploadTimeEstimate(int seconds)
{
    // Kept so that ProgressLabelUpdate can turn it into the time remaining at each change of the
    // value.
    m_estimatedSeconds = seconds;
    TransferProgress::showEstimate(form->progressBar, seconds);
}

void UploadDialog::ProgressLabelUpdate()
{
    // With a 120-second estimate at half the bar the label reads "Remaining Time 1:00"; at exactly
    // 1.0 it reads "Completed".
    TransferProgress::updateLabel(form->progressBar, m_estimatedSeconds,
                                  QStringLiteral("Completed"));
}

void UploadDialog::UploadFileResult(bool, QString msg)
{
    // Success and failure are told by the worker's message lines; the file stays loaded.
    TransferProgress::appendSplitLines(form->messagesEdit, msg);
    // Only m_uploading is cleared, so Upload is enabled again for the same file.
    m_uploading = false;
    setBusyCursor(false);
    updateButtons();
}

void UploadDialog::on_closeBtn_clicked()
{
    setBusyCursor(false);
    accept();
}

void UploadDialog::accept()
{
    // Escape and the window's close button reach reject, so both ways out do nothing while an
    // upload runs.
    if (m_uploading)
        return;
    setBusyCursor(false);
    QDialog::accept();
}

void UploadDialog::reject()
{
    if (m_uploading)
        return;
    setBusyCursor(false);
    QDialog::reject();
}

void UploadDialog::CommsDisconnected()
{
    setBusyCursor(false);
    // The message is modal, so accept runs only after the user dismisses it, and it still does
    // nothing if m_uploading is set.
    TransferProgress::showDisconnected(QLatin1String(WindowIcon));
    accept();
}
