// The dialogs the connection dialog opens. Each is made on the stack of the slot that opens it,
// modal, wired to the device worker for as long as it lives, and run with exec(); when it
// returns, the connection dialog takes the focus back.

#include "session/connectdialog.h"

#include "widgets/yesno.h"
#include "core/deviceids.h"
#include "core/displayoptions.h"
#include "core/questionanswer.h"
#include "device/rbdata.h"
#include "device/workerc.h"
#include "session/clock.h"
#include "session/devicestatus.h"
#include "session/devicestatussnapshot.h"
#include "session/downloadv1dialog.h"
#include "session/downloadv2dialog.h"
#include "session/remotesupportdialog.h"
#include "session/transferwiring.h"
#include "session/uploaddialog.h"

#include <QDebug>
#include <QIcon>

namespace {

const char WindowIcon[] = ":/Vy-LV.ico";

} // namespace

void ConnectDialog::openClock()
{
    Clock clock;
    connect(&clock, &Clock::ClockReadRTCDateTime, workerC, &WorkerC::ClockReadRTCDateTime);
    connect(&clock, &Clock::ClockSynchronise, workerC, &WorkerC::ClockSynchronise);
    connect(workerC, &WorkerC::ClockDisplayDateTime, &clock, &Clock::DisplayDateTime);
    // Queued, so that the clock closes from the event loop, after the status update that
    // reported the lost link has finished.
    connect(this, &ConnectDialog::commsDisconnected, &clock, &Clock::CommsDisconnected,
            Qt::QueuedConnection);
    clock.setWorker(workerC);
    clock.setWindowIcon(QIcon(QLatin1String(WindowIcon)));
    clock.setModal(true);
    clock.setMessageLevel(m_messageLevel);
    clock.OnInitDialog();
    clock.exec();
    activateWindow();
}

void ConnectDialog::on_clockBtn_clicked()
{
    openClock();
}

void ConnectDialog::clockSynchRequired(int diffsecs)
{
    YesNo question;
    question.setQuestion(tr("The PC and Rebreather clocks differ\n\nDo you wish to synchronise "
                            "them now?"));
    question.setWindowIcon(QIcon(QLatin1String(WindowIcon)));
    question.setModal(true);
    question.exec();
    if (question.m_response != QuestionAnswer::Yes) {
        qDebug().noquote() << "Compare Clocks - User declined to synchronise clocks differing by"
                           << diffsecs;
        return;
    }
    qDebug().noquote() << "Compare Clocks - User accepted to synchronise clocks differing by"
                       << diffsecs;
    openClock();
}

void ConnectDialog::on_downloadBtn_clicked()
{
    if (!workerC->isDeviceRecordValid() || !displayPresent())
        return;
    if (m_messageLevel >= 1) {
        qDebug().noquote() << "Download selected - Requesting RB Data Dump";
        emit debugRBData();
    }
    const bool siUnits = DisplayOptions::instance().unitsSI();
    if (workerC->loggingFormat() == RBData::LoggingColourV2) {
        DownloadV2Dialog download;
        download.setWorker(workerC);
        download.m_siUnits = siUnits;
        TransferWiring::connectToWorker(&download, workerC);
        // Queued, so that the dialog closes from the event loop, after the status update that
        // reported the lost link has finished.
        connect(this, &ConnectDialog::commsDisconnected, &download,
                &DownloadV2Dialog::CommsDisconnected, Qt::QueuedConnection);
        download.setWindowIcon(QIcon(QLatin1String(WindowIcon)));
        download.setModal(true);
        download.exec();
        qDebug().noquote() << "DownloadV2Dialog() returned";
    } else {
        DownloadV1Dialog download;
        download.setWorker(workerC);
        download.m_siUnits = siUnits;
        download.m_messageLevel = m_messageLevel;
        TransferWiring::connectToWorker(&download, workerC);
        connect(this, &ConnectDialog::commsDisconnected, &download,
                &DownloadV1Dialog::CommsDisconnected, Qt::QueuedConnection);
        download.setWindowIcon(QIcon(QLatin1String(WindowIcon)));
        download.setModal(true);
        download.exec();
    }
    activateWindow();
}

void ConnectDialog::on_uploadBtn_clicked()
{
    UploadDialog upload;
    TransferWiring::connectToWorker(&upload, workerC);
    connect(this, &ConnectDialog::commsDisconnected, &upload, &UploadDialog::CommsDisconnected,
            Qt::QueuedConnection);
    upload.setWindowIcon(QIcon(QLatin1String(WindowIcon)));
    upload.setModal(true);
    upload.m_messageLevel = m_messageLevel;
    upload.exec();
    activateWindow();
}

void ConnectDialog::on_supportBtn_clicked()
{
    RemoteSupportDialog support;
    support.setWindowIcon(QIcon(QLatin1String(WindowIcon)));
    support.setModal(true);
    support.setWorker(workerC);
    // Starts from the link state the connection dialog already knows.
    support.connectionStatusResult(m_status, m_serialNo);
    support.m_messageLevel = m_messageLevel;
    connect(&support, &RemoteSupportDialog::reconnect, this,
            &ConnectDialog::remoteSupportReconnect);
    connect(&support, &RemoteSupportDialog::setMessageLevel, this,
            &ConnectDialog::setMessageLevelSlot);
    support.exec();
    activateWindow();
}

void ConnectDialog::showDeviceStatus()
{
    DeviceStatus status;
    fillDeviceStatus(status, *workerC, tr(" - Invalid"));
    status.setWindowIcon(QIcon(QLatin1String(WindowIcon)));
    status.setModal(true);
    status.updateFields();
    status.exec();
}
