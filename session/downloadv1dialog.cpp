#include "session/downloadv1dialog.h"

#include "core/deviceids.h"
#include "core/settingswriter.h"
#include "device/downloadoutcome.h"
#include "device/workerc.h"
#include "session/transferprogress.h"
#include "ui_downloadv1dialog.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace {

const char GeometryKey[] = "Settings/Geometry Download V1";
// Not among the resources: the message box keeps the default icon.
const char WindowIcon[] = ":/Vy.ico";
constexpr int ButtonWidthMargin = 10;
constexpr int MinimumButtonHeight = 40;
const char LabelStyle[] = "QLabel {color: rgb(156, 156, 156)}";
const char BrowseStyle[]
    = "QPushButton {background-image: url(:/Images/browse.png);background-repeat: "
      "no-repeat;background-position: left middle;background-origin: margin}"
      "QLabel {color: rgb(156, 156, 156)}"
      "QPushButton:!enabled {background-image: url(:/Images/browse_disabled.png)}";

} // namespace

DownloadV1Dialog::DownloadV1Dialog(QWidget *parent)
    : QDialog(parent), form(new Ui_DownloadV1Dialog), m_chooseFolder(TransferProgress::chooseFolder)
{
    form->setupUi(this);
    form->label_downloadDir->setStyleSheet(QLatin1String(LabelStyle));
    form->fullDownLoadCheck->setStyleSheet(QStringLiteral("color: rgb(156, 156, 156)"));
    form->dirBtn->setProperty("BtnYellow", true);
    form->downloadBtn->setProperty("BtnYellow", true);
    form->closeBtn->setProperty("BtnWhiteNoIcon", true);
    form->dirBtn->setStyleSheet(QLatin1String(BrowseStyle));
    form->downloadBtn->setStyleSheet(TransferProgress::downloadButtonStyle());

    TransferProgress::attachLabel(form->progressBar, this, SLOT(ProgressLabelUpdate()));
    form->progressBar->setValue(0);
    restoreGeometry(QSettings().value(QLatin1String(GeometryKey)).toByteArray());
    form->dirBtn->setWhatsThis(tr("Choose download directory."));
    form->downloadBtn->setWhatsThis(tr("Download logs from your device."));

    m_downloadDir = TransferProgress::storedDownloadFolder();
    // Runs on_dirEdit_textChanged, which asks for no plan yet. The folder is made only when it is
    // used: a stored folder that is gone comes back at the download, not by opening the dialog.
    form->dirEdit->setText(m_downloadDir);
    QTimer::singleShot(0, this, &DownloadV1Dialog::OnInitDialog);
}

DownloadV1Dialog::~DownloadV1Dialog()
{
    SettingsWriter().settings().setValue(QLatin1String(GeometryKey), saveGeometry());
    delete form;
}

bool DownloadV1Dialog::OnInitDialog()
{
    m_busy = true;
    // FULL DOWNLOAD is offered only by the colour display; the mono display always plans from
    // its download history.
    const bool colour = m_worker && m_worker->displayDeviceId() == DeviceIds::ColourDisplay;
    form->fullDownLoadCheck->setVisible(colour);
    if (!colour)
        form->fullDownLoadCheck->setChecked(false);
    updateButtons();
    setBusyCursor(false);
    emit PrepareDownload(m_downloadDir, form->fullDownLoadCheck->isChecked());
    return true;
}

void DownloadV1Dialog::requestPlan()
{
    emit PrepareDownload(m_downloadDir, form->fullDownLoadCheck->isChecked());
}

void DownloadV1Dialog::PrepareDownloadResult(bool result, QString msg)
{
    if (result) {
        qDebug().noquote() << msg;
    } else {
        form->messagesEdit->appendPlainText(msg);
        m_failed = true;
    }
    m_busy = false;
    updateButtons();
    setBusyCursor(false);
    m_planReceived = true;
}

void DownloadV1Dialog::on_fullDownLoadCheck_clicked()
{
    requestPlan();
}

void DownloadV1Dialog::on_dirEdit_textChanged(QString)
{
    // Each keystroke plans anew, but creates nothing: the texts passed through while typing a
    // path are not folders the user asked for.
    m_downloadDir = form->dirEdit->text();
    if (m_planReceived)
        requestPlan();
    updateButtons();
}

void DownloadV1Dialog::on_dirEdit_editingFinished()
{
    TransferProgress::makeFolder(m_downloadDir);
}

void DownloadV1Dialog::on_dirBtn_clicked()
{
    if (m_buttonState != StateDownload)
        return;
    m_downloadDir = form->dirEdit->text();
    TransferProgress::makeFolder(m_downloadDir);
    const QString chosen = m_chooseFolder(this, m_downloadDir);
    if (!chosen.isEmpty()) {
        m_downloadDir = chosen;
        form->dirEdit->setText(m_downloadDir);
        form->dirEdit->setFocus();
    }
    if (m_planReceived)
        requestPlan();
}

void DownloadV1Dialog::on_downloadBtn_clicked()
{
    if (m_buttonState == StateDownload) {
        // No folder means no download: an empty text would name the file-system root.
        if (m_downloadDir.isEmpty() || m_failed)
            return;
        if (!form->messagesEdit->document()->isEmpty())
            form->messagesEdit->appendPlainText(QString());
        // Every block would be read over the line before a file failed to be saved: a folder the
        // download cannot write into stops it here, and the user can choose another.
        const QString unusable = TransferProgress::unusableFolderText(m_downloadDir);
        if (!unusable.isEmpty()) {
            form->messagesEdit->appendPlainText(unusable);
            return;
        }
        m_aborted = false;
        m_buttonState = StateAbort;
        setBusyCursor(true);
        emit DownloadData(m_downloadDir);
    } else if (m_buttonState == StateAbort) {
        // The state changes first, as in the dive download: a result handed over meanwhile must
        // not be overwritten.
        m_buttonState = StateAborting;
        if (m_worker)
            m_worker->DownloadAbort();
        setBusyCursor(false);
    }
    updateButtons();
}

void DownloadV1Dialog::DownloadResult(bool result, QString msg)
{
    if (!msg.isEmpty())
        form->messagesEdit->appendPlainText(msg);
    m_busy = false;
    m_buttonState = StateDownload;
    m_aborted = DownloadOutcome::isAborted(result, msg);
    // Not complete, however far its bar went.
    if (!result) {
        m_failed = true;
        TransferProgress::label(form->progressBar)->setText(tr("Download Failed"));
    } else {
        ProgressLabelUpdate();
    }
    updateButtons();
    setBusyCursor(false);
}

void DownloadV1Dialog::DownloadProgress(int progress)
{
    form->progressBar->setValue(progress);
}

void DownloadV1Dialog::DownloadMsg(QString msg, bool overwriteLastString)
{
    if (msg.isEmpty())
        return;
    TransferProgress::appendLine(form->messagesEdit, msg, overwriteLastString);
}

void DownloadV1Dialog::DownloadTimeEstimate(int seconds)
{
    m_estimatedSeconds = seconds;
    TransferProgress::showEstimate(form->progressBar, seconds);
}

void DownloadV1Dialog::ProgressLabelUpdate()
{
    // An abort leaves the bar where the reads stood, full or not: the time left of a download
    // that no longer runs means nothing.
    if (!m_failed && m_buttonState == StateDownload && m_aborted) {
        TransferProgress::label(form->progressBar)->setText(tr("Download aborted"));
        return;
    }
    // The bar is full once the memory is read, before its files are saved: only the result tells
    // whether the download completed.
    QString done = tr("Download Completed");
    if (m_failed)
        done = tr("Download Failed");
    else if (m_buttonState != StateDownload)
        done = tr("Saving Files");
    TransferProgress::updateLabel(form->progressBar, m_estimatedSeconds, done);
}

void DownloadV1Dialog::updateButtons()
{
    // No folder means no download: an empty text would name the file-system root.
    TransferProgress::showDownloadButton(form->downloadBtn, m_buttonState,
                                         !m_failed && !m_downloadDir.isEmpty());
    // A change of folder or option while the memory is read would plan anew under the running
    // download: both wait until it has ended.
    const bool idle = m_buttonState == StateDownload;
    form->dirBtn->setEnabled(!m_failed && idle);
    form->dirEdit->setEnabled(idle);
    form->fullDownLoadCheck->setEnabled(idle);
    form->closeBtn->setEnabled(idle && !m_busy);
}

void DownloadV1Dialog::setBusyCursor(bool busy)
{
    TransferProgress::setBusyCursor({this, form->messagesEdit->viewport(), form->dirEdit}, busy,
                                    form->downloadBtn, false);
}

bool DownloadV1Dialog::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        const QSize browse = form->dirBtn->sizeHint();
        const int width
            = std::max(browse.width(), form->downloadBtn->sizeHint().width()) + ButtonWidthMargin;
        const int height = std::max(browse.height(), MinimumButtonHeight);
        for (QWidget *button :
             {static_cast<QWidget *>(form->dirBtn), static_cast<QWidget *>(form->downloadBtn)}) {
            button->setMinimumWidth(width);
            button->setMinimumHeight(height);
        }
    }
    return QDialog::event(event);
}

void DownloadV1Dialog::on_closeBtn_clicked()
{
    TransferProgress::storeDownloadFolder(m_downloadDir);
    setBusyCursor(false);
    accept();
}

void DownloadV1Dialog::accept()
{
    if (m_busy || m_buttonState != StateDownload)
        return;
    setBusyCursor(false);
    QDialog::accept();
}

void DownloadV1Dialog::reject()
{
    if (m_busy || m_buttonState != StateDownload)
        return;
    setBusyCursor(false);
    QDialog::reject();
}

void DownloadV1Dialog::CommsDisconnected()
{
    setBusyCursor(false);
    TransferProgress::showDisconnected(QLatin1String(WindowIcon));
    accept();
}
