// The theme designer's serial-port row: the port list, opening and closing the port through the
// device worker, the port search, the link state on the status button, the device status dialog,
// and the answers to the questions the worker asks while the designer is open.

#include "themes/themedesigner.h"

#include "widgets/cancelnextconnect.h"
#include "widgets/yesconfirmation.h"
#include "widgets/yesno.h"
#include "widgets/yesnocancel.h"
#include "widgets/yesyestoallnonotoall.h"
#include "core/deviceids.h"
#include "device/workerc.h"
#include "session/connectdialog.h"
#include "session/devicestatus.h"
#include "session/portcombo.h"
#include "themes/workerfence.h"
#include "ui_themedesigner.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QIcon>
#include <QThread>

namespace {

const QString DialogIcon = QStringLiteral(":/Vy-LV.ico");

// The destructor gives the worker this long to close the port, looking this often.
constexpr int CloseWaitMs = 3000;
constexpr int CloseWaitStepMs = 50;

// Link states in which the port row and the upload may be used.
bool isConnectedState(int status)
{
    return status == 3 || status == 5 || status == 6 || status == 7;
}

// Runs one of the worker's question dialogs, parentless and modal, and gives its answer.
template<typename Question>
int runQuestion(Question &dialog)
{
    dialog.setWindowIcon(QIcon(DialogIcon));
    dialog.setModal(true);
    dialog.exec();
    return dialog.m_response;
}

} // namespace

void ThemeDesigner::connectWorker()
{
    if (!m_worker)
        return;
    WorkerC *w = m_worker;
    connect(this, &ThemeDesigner::workerCOpenComPort, w, &WorkerC::OpenComPort);
    connect(this, &ThemeDesigner::workerCCloseComPort, w, &WorkerC::CloseComPort);
    connect(this, &ThemeDesigner::workerCSetMessageLevel, w, &WorkerC::SetMessageLevel);
    connect(this, &ThemeDesigner::comPortSearchStart, w, &WorkerC::ComPortSearchStart);
    connect(this, &ThemeDesigner::getCustomColors, w, &WorkerC::GetCustomColors);
    connect(this, &ThemeDesigner::setCustomColours, w, &WorkerC::SetCustomColors);

    connect(w, &WorkerC::OpenComPortResult, this, &ThemeDesigner::openComPortResult);
    connect(w, &WorkerC::CloseComPortResult, this, &ThemeDesigner::closeComPortResult);
    connect(w, &WorkerC::ConnectionStatusResult, this, &ThemeDesigner::connectionStatusResult);
    connect(w, &WorkerC::AskCancelNextConnectQuestion, this,
            &ThemeDesigner::askCancelNextConnectQuestion);
    connect(w, &WorkerC::AskYesNoQuestion, this, &ThemeDesigner::askYesNoQuestion);
    connect(w, &WorkerC::AskYesNoCancelQuestion, this, &ThemeDesigner::askYesNoCancelQuestion);
    connect(w, &WorkerC::AskYesYesToAllNoNoToAllQuestion, this,
            &ThemeDesigner::askYesYesToAllNoNoToAllQuestion);
    connect(w, &WorkerC::AskYesConfirmation, this, &ThemeDesigner::askYesConfirmation);
    connect(w, &WorkerC::NumberOfComPortsChanged, this, &ThemeDesigner::numberOfComPortsChanged);
    connect(w, &WorkerC::ComPortSearchReselect, this, &ThemeDesigner::comPortSearchReselect);
    connect(w, &WorkerC::ComPortSearchAccepted, this, &ThemeDesigner::comPortSearchAccepted);
    connect(w, &WorkerC::ComPortSearchCancelled, this, &ThemeDesigner::comPortSearchCancelled);
    connect(w, &WorkerC::ComPortSearchAborted, this, &ThemeDesigner::comPortSearchAborted);
    connect(w, &WorkerC::ComPortSearchFinished, this, &ThemeDesigner::comPortSearchFinished);
    connect(w, &WorkerC::GetCustomColorsResult, this, &ThemeDesigner::getCustomColorsResult);
    connect(w, &WorkerC::SetCustomColorsResult, this, &ThemeDesigner::setCustomColorsResult);

    m_fence = new WorkerFence;
    m_fence->moveToThread(w->thread());
    connect(this, &ThemeDesigner::workerFencePing, m_fence, &WorkerFence::ping,
            Qt::QueuedConnection);
    connect(m_fence, &WorkerFence::pong, this, &ThemeDesigner::readSettled, Qt::QueuedConnection);
}

// The designer is going away: nobody is left to answer the worker. Once the question signals
// have no receiver, a question pending now or asked later takes its Escape answer, and a search
// still running is told to stop, so the worker never waits on a window that is gone.
void ThemeDesigner::stopWorkerTraffic()
{
    if (!m_worker)
        return;
    disconnect(m_worker, nullptr, this, nullptr);
    if (m_fence) {
        // Both ways: the fence is deleted on the worker's thread and must find no link to us.
        disconnect(m_fence, nullptr, this, nullptr);
        disconnect(this, nullptr, m_fence, nullptr);
        m_fence->deleteLater();
        m_fence = nullptr;
    }
    if (m_searching) {
        m_searching = false;
        m_worker->ComPortSearchAbort();
    }
    if (!m_worker->isPortOpen())
        return;
    if (m_messageLevel >= 1)
        qDebug().noquote() << "ThemeDesigner::~ThemeDesigner() Port was open requesting close";
    closeComPort();
    if (m_messageLevel >= 1)
        qDebug().noquote() << "ThemeDesigner::~ThemeDesigner() Starting wait for closed status";
    QElapsedTimer waited;
    waited.start();
    while (m_worker->isPortOpen() && waited.elapsed() < CloseWaitMs) {
        if (m_messageLevel >= 1)
            qDebug().noquote() << "ThemeDesigner::~ThemeDesigner() In wait loop";
        QThread::msleep(CloseWaitStepMs);
    }
    if (m_worker->isPortOpen())
        qInfo().noquote() << "ThemeDesigner::~ThemeDesigner() The port did not close within"
                          << CloseWaitMs << "ms";
    if (m_messageLevel >= 1)
        qDebug().noquote() << "ThemeDesigner::~ThemeDesigner() Finished wait for closed status";
}

bool ThemeDesigner::portOpen() const
{
    return m_worker && m_worker->isPortOpen();
}

bool ThemeDesigner::colourDisplayPresent() const
{
    return m_worker && m_worker->isDeviceRecordValid()
        && m_worker->isDevicePresent(DeviceIds::ColourDisplay);
}

bool ThemeDesigner::linkUp() const
{
    return isConnectedState(m_connectionStatus);
}

// ---- The port list ----

void ThemeDesigner::fillComPortList()
{
    PortCombo::fill(ui->comPortCombo, m_comPort);
}

void ThemeDesigner::numberOfComPortsChanged()
{
    fillComPortList();
}

bool ThemeDesigner::selectComPort(const QString &port, bool remember)
{
    PortCombo::select(ui->comPortCombo, port, remember, m_comPort, m_comPortName);
    return true;
}

void ThemeDesigner::on_comPortCombo_currentIndexChanged(int)
{
    const QString port = ui->comPortCombo->currentData().toString();
    if (port == m_comPort)
        return;
    m_comPort = port;
    m_comPortName = PortCombo::currentName(ui->comPortCombo);
    // The worker reports a close whether or not the port was open; its result opens the new one.
    m_reopenPort = true;
    closeComPort();
}

// ---- Opening and closing ----

bool ThemeDesigner::OpenComPort()
{
    if (m_messageLevel >= 1)
        qDebug().noquote() << "ThemeDesigner::OpenComPort()";
    if (!m_worker || m_worker->isPortOpen())
        return false;
    setCursor(Qt::WaitCursor);
    if (m_messageLevel >= 1)
        qDebug().noquote() << "emit workerCOpenComPort";
    m_readColoursAfterOpen = true;
    emit workerCOpenComPort(m_comPort, m_comPortName, true);
    return true;
}

bool ThemeDesigner::closeComPort()
{
    if (m_messageLevel >= 1) {
        qDebug().noquote() << "ThemeDesigner::closeComPort()";
        qDebug().noquote()
            << "ThemeDesigner::closeComPort() Requesting worker to close the com port";
    }
    emit workerCCloseComPort();
    if (m_messageLevel >= 1)
        qDebug().noquote() << "ThemeDesigner::closeComPort() Finished";
    return true;
}

void ThemeDesigner::openComPortResult(bool result)
{
    // The custom colours live in the colour display only: asked of a line without one, the
    // worker would send nothing back and the wait cursor would stay.
    if (result && m_readColoursAfterOpen && portOpen() && colourDisplayPresent()) {
        requestDeviceSlots();
        return;
    }
    fillCustomCombos();
    setCursor(Qt::ArrowCursor);
}

void ThemeDesigner::closeComPortResult(bool result)
{
    m_connectionStatus = 0;
    m_custom1.forget(m_themes);
    m_custom2.forget(m_themes);
    fillCustomCombos();
    // A read cut short by the close never replies; the close ends the wait for it.
    setCursor(Qt::ArrowCursor);
    updateButtons();
    if (result && m_reopenPort) {
        m_reopenPort = false;
        OpenComPort();
    }
}

void ThemeDesigner::connectionStatusResult(int status, QString serialno)
{
    if (status == WorkerC::StatusDisconnecting && m_connectionStatus != status)
        emit commsDisconnected();
    m_connectionStatus = status;
    updateStatusStr(status, serialno);
    updateButtons();
}

void ThemeDesigner::updateStatusStr(int status, const QString &serialNo)
{
    Q_UNUSED(serialNo)
    // A close result (0) leaves the last text standing.
    if (status == 0)
        return;
    ui->statusBtn->setText(ConnectDialog::statusText(status));
}

// ---- The status button ----

void ThemeDesigner::on_statusBtn_clicked()
{
    if (!m_worker)
        return;
    if (m_worker->isDeviceRecordValid()) {
        const bool unitThere = m_worker->isDevicePresent(DeviceIds::MonoDisplay)
            || m_worker->isDevicePresent(DeviceIds::ColourDisplay)
            || m_worker->isDevicePresent(DeviceIds::Controller1)
            || m_worker->isDevicePresent(DeviceIds::Controller2);
        if (unitThere) {
            showDeviceStatus();
            activateWindow();
        }
        return;
    }
    if (!m_worker->isPortOpen()) {
        OpenComPort();
        return;
    }
    m_reopenPort = true;
    closeComPort();
}

void ThemeDesigner::showDeviceStatus()
{
    DeviceStatus dialog;
    bool bridge = false;
    bool serialValid[3] = {false, false, false};
    m_worker->GetDeviceDetails(bridge, dialog.m_displayPresent, dialog.m_c1Present,
                               dialog.m_c2Present, dialog.m_displaySerial, dialog.m_c1Serial,
                               dialog.m_c2Serial, serialValid[0], serialValid[1], serialValid[2],
                               dialog.m_displayCodeVersion, dialog.m_c1CodeVersion,
                               dialog.m_c2CodeVersion, dialog.m_displayCodeDate,
                               dialog.m_c1CodeDate, dialog.m_c2CodeDate, dialog.m_displayCodeValid,
                               dialog.m_c1CodeValid, dialog.m_c2CodeValid, dialog.m_deviceStatus);
    QString *serials[3] = {&dialog.m_displaySerial, &dialog.m_c1Serial, &dialog.m_c2Serial};
    for (int unit = 0; unit < 3; ++unit) {
        if (!serialValid[unit])
            *serials[unit] += tr(" - Invalid");
    }
    dialog.setWindowIcon(QIcon(DialogIcon));
    dialog.setModal(true);
    dialog.updateFields();
    dialog.exec();
}

// ---- The port search ----

void ThemeDesigner::on_searchBtn_clicked()
{
    if (!m_worker)
        return;
    if (m_searching) {
        // Reports the aborting state at once, on this thread.
        m_worker->ComPortSearchAbort();
        return;
    }
    setCursor(Qt::WaitCursor);
    // The button stays usable: it aborts the search.
    ui->searchBtn->setCursor(Qt::ArrowCursor);
    m_searching = true;
    emit comPortSearchStart();
}

void ThemeDesigner::searchEnded()
{
    setCursor(Qt::ArrowCursor);
    m_searching = false;
}

void ThemeDesigner::comPortSearchAccepted(QString portLocation, QString str)
{
    Q_UNUSED(str)
    selectComPort(portLocation, true);
    searchEnded();
    updateButtons();
}

void ThemeDesigner::comPortSearchCancelled()
{
    searchEnded();
}

void ThemeDesigner::comPortSearchAborted()
{
    searchEnded();
}

void ThemeDesigner::comPortSearchFinished()
{
    searchEnded();
    updateButtons();
}

void ThemeDesigner::comPortSearchReselect(QString str)
{
    ui->comPortCombo->setCurrentIndex(ui->comPortCombo->findData(str));
}

// ---- The worker's questions ----

void ThemeDesigner::answerWorker(int response)
{
    if (m_worker)
        m_worker->answerQuestion(response);
}

void ThemeDesigner::askCancelNextConnectQuestion(QString deviceDetail)
{
    CancelNextConnect dialog;
    dialog.setDeviceDetails(deviceDetail);
    answerWorker(runQuestion(dialog));
}

void ThemeDesigner::askYesNoQuestion(QString question)
{
    YesNo dialog;
    dialog.setQuestion(question);
    const bool traced = m_messageLevel >= 2;
    if (traced)
        qDebug().noquote() << "AskYesNoQuestion - workerC->m_responseToYesNo" << dialog.m_response;
    const int response = runQuestion(dialog);
    answerWorker(response);
    if (traced)
        qDebug().noquote() << "AskYesNoQuestion - workerC->m_responseToYesNo" << response;
}

void ThemeDesigner::askYesNoCancelQuestion(QString question)
{
    YesNoCancel dialog;
    dialog.setQuestion(question);
    const bool traced = m_messageLevel >= 2;
    if (traced)
        qDebug().noquote() << "AskYesNoCancelQuestion - workerC->m_responseToYesNoCancel"
                           << dialog.m_response;
    const int response = runQuestion(dialog);
    answerWorker(response);
    if (traced)
        qDebug().noquote() << "AskYesNoCancelQuestion - workerC->m_responseToYesNoCancel"
                           << response;
}

void ThemeDesigner::askYesYesToAllNoNoToAllQuestion(QString question)
{
    YesYesToAllNoNoToAll dialog;
    dialog.setQuestion(question);
    answerWorker(runQuestion(dialog));
}

void ThemeDesigner::askYesConfirmation()
{
    YesConfirmation dialog;
    const bool traced = m_messageLevel >= 2;
    if (traced)
        qDebug().noquote() << "AskYesConfirmation - workerC->m_responseToYesConfirmation"
                           << dialog.m_response;
    const int response = runQuestion(dialog);
    answerWorker(response);
    if (traced)
        qDebug().noquote() << "AskYesConfirmation - workerC->m_responseToYesConfirmation"
                           << response;
}
