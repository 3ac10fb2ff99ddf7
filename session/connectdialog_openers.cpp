// The dialogs the connection dialog opens. Each is made on the stack of the slot that opens it,
// modal, wired to the device worker for as long as it lives, and run with exec(); when it
// returns, the connection dialog takes the focus back.

#include "session/connectdialog.h"

#include "app/widgets/yesno.h"
#include "core/deviceids.h"
#include "core/questionanswer.h"
#include "device/workerc.h"
#include "session/clock.h"
#include "session/devicestatus.h"
#include "session/devicestatussnapshot.h"
#include "session/remotesupportdialog.h"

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
    activateWindow();
}

void ConnectDialog::on_uploadBtn_clicked()
{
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
