#include "workerc.h"
#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "core/memoryregionrequest.h"
#include "device/kelcomms.h"
#include "device/logbookv2.h"
#include "device/rbdata.h"
#include "device/rtcregisters.h"
#include "device/serialportlister.h"
#include "device/uploaddata.h"
#include "device/v1logpartition.h"

#include <QDebug>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QSerialPort>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int PingIntervalMs = 1000;
// While waiting for an answer the worker looks this often whether anybody is still there to
// give one.
constexpr int AnswerPollMs = 100;

struct TimingSetting
{
    const char *key;
    double defaultSeconds;
    double WorkerC::*member;
};

const char *statusName(int status)
{
    switch (status) {
    case WorkerC::StatusDisconnected:
        return "Disconnected";
    case WorkerC::StatusConnecting:
        return "Connecting";
    case WorkerC::StatusVerifying:
        return "Verifying";
    case WorkerC::StatusConnected:
        return "Connected";
    case WorkerC::StatusConnectedSerialInvalid:
        return "Connected Serial Number Invalid";
    case WorkerC::StatusConnectedNoDisplay:
        return "Connected No Display";
    case WorkerC::StatusDisconnecting:
        return "Disconnecting";
    case WorkerC::StatusSearching:
        return "Searching";
    case WorkerC::StatusAborting:
        return "Aborting";
    default:
        return "Unknown";
    }
}

} // namespace

WorkerC::WorkerC(QObject *parent) : QObject(parent) { }

// The worker is deleted when its thread finishes, at the end of the program; it closes the port
// and frees what its initialiser made, so that nothing (an open port, a timer) outlives it.
WorkerC::~WorkerC()
{
    // The GUI's last calls (requestShutdown, GetDeviceDetails) took the mutex; taking it once here
    // orders them before the teardown in a way ThreadSanitizer sees (the real order comes from
    // the thread's end, inside Qt).
    m_mutex.lock();
    m_mutex.unlock();
    m_pingTimer.reset();
    if (m_comms)
        m_comms->CloseComPort();
    // The transport uses the port: it goes first.
    m_comms.reset();
    m_serialPort.reset();
}

void WorkerC::InitialiseWorker()
{
    m_serialPort = std::make_unique<QSerialPort>();
    m_comms = std::make_unique<KelComms>(m_serialPort.get());
    m_rbData = std::make_unique<RBData>();
    m_logBook = std::make_unique<LogBookV2>();
    m_logBook->SetMessageLevel(m_messageLevel);
    connect(m_logBook.get(), &LogBookV2::askYesNoQuestion, this,
            &WorkerC::AskYesNoQuestionLogBookV2);
    connect(m_logBook.get(), &LogBookV2::askYesYesToAllNoNoToAllQuestion, this,
            &WorkerC::AskYesYesToAllNoNoToAllQuestionLogBookV2);
    connect(this, &WorkerC::ResponseYesNoQuestionLogBookV2, m_logBook.get(),
            &LogBookV2::responseYesNoQuestion);
    connect(this, &WorkerC::ResponseYesYesToAllNoNoToAllQuestionLogBookV2, m_logBook.get(),
            &LogBookV2::responseYesYesToAllNoNoToAllQuestion);
    m_uploadData = std::make_unique<UploadData>();
    m_uploadData->Reset();

    m_serialPortCount = -1;

    QSettings settings;
    static const TimingSetting timings[] = {
        {"Settings/Download Short Read Time", 0.06, &WorkerC::m_readTimeSingle},
        {"Settings/Download BT Read Time", 0.285, &WorkerC::m_readTimeBlock},
        {"Settings/Upload Short Write Time", 0.13, &WorkerC::m_uploadShortWriteTime},
        {"Settings/Upload BT Write Time", 0.13, &WorkerC::m_uploadBTWriteTime},
    };
    for (const TimingSetting &t : timings)
        this->*t.member = settings.value(QLatin1String(t.key), t.defaultSeconds).toDouble();

    m_pingTimer = std::make_unique<QTimer>();
    connect(m_pingTimer.get(), &QTimer::timeout, this, &WorkerC::on_ping_timer);
    m_pingTimer->start(PingIntervalMs);

    SetWorkInProgress(false);
}

void WorkerC::SetWorkInProgress(bool busy)
{
    QMutexLocker lock(&m_mutex);
    m_workInProgress = busy;
}

WorkerC::BusyScope::BusyScope(WorkerC *worker, Traces traces)
    : m_worker(worker), m_outermost(worker->m_job == nullptr)
{
    if (!m_outermost)
        return;
    m_worker->m_job = this;
    m_worker->SetWorkInProgress(true);
    if (traces == MuteTransport && m_worker->m_comms) {
        m_worker->m_comms->SetLoggingEnabled(false);
        m_muted = true;
    }
}

WorkerC::BusyScope::~BusyScope()
{
    if (!m_outermost)
        return;
    if (m_muted)
        m_worker->m_comms->SetLoggingEnabled(true);
    // The transport closes a port whose device vanished; what was learnt of the unit on it must
    // not reach the next connection.
    if (m_worker->m_comms && m_worker->m_comms->takePortLost())
        m_worker->endLostConnection("Request");
    const std::vector<std::function<void()>> results = std::move(m_results);
    m_worker->m_job = nullptr;
    m_worker->SetWorkInProgress(false);
    for (const std::function<void()> &send : results)
        send();
}

void WorkerC::deliverResult(std::function<void()> send)
{
    // m_job belongs to the worker's thread; a call from elsewhere (an abort) sends at once.
    if (QThread::currentThread() == thread() && m_job)
        m_job->m_results.push_back(std::move(send));
    else
        send();
}

void WorkerC::endLostConnection(const char *operation)
{
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("WorkerC::%1() - emit ConnectionStatusResult - %2")
                   .arg(QLatin1String(operation), QLatin1String(statusName(StatusDisconnecting)));
    emitResult(&WorkerC::ConnectionStatusResult, int(StatusDisconnecting), QString());
    ClearRbData();
    m_comms->CloseComPort();
    emitResult(&WorkerC::CloseComPortResult, true);
    emitConnectionStatus(operation, StatusDisconnected);
}

void WorkerC::answerQuestion(int response)
{
    QMutexLocker lock(&m_mutex);
    this->*m_pendingAnswer = response;
    m_responseReady = true;
    m_waitCondition.notify_one();
}

void WorkerC::requestShutdown()
{
    QMutexLocker lock(&m_mutex);
    m_shuttingDown = true;
    m_comPortSearchAbort = true;
    m_downloadAbort = true;
    m_waitCondition.notify_all();
}

// The states a request ends in (disconnected, connected) are its result and wait for its end;
// the steps on the way (connecting, verifying, disconnecting, searching, aborting) go at once.
void WorkerC::emitConnectionStatus(const char *operation, int status, const QString &serialno)
{
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("WorkerC::%1() - emit ConnectionStatusResult - %2")
                   .arg(QLatin1String(operation), QLatin1String(statusName(status)));
    switch (status) {
    case StatusDisconnected:
    case StatusConnected:
    case StatusConnectedSerialInvalid:
    case StatusConnectedNoDisplay:
        emitResult(&WorkerC::ConnectionStatusResult, status, serialno);
        break;
    default:
        emit ConnectionStatusResult(status, serialno);
        break;
    }
}

// The question hand-shake. Before it waits the worker makes sure that a window is there to
// answer; when none is (the dialog has gone, the program is shutting down) it takes the answer
// that Escape would give, so a question can never hang the worker thread.
int WorkerC::WaitForResponse(Question question, const QString &text)
{
    struct QuestionEntry
    {
        QMetaMethod signal;
        int WorkerC::*answer;
        int escapeAnswer;
    };
    const QuestionEntry entries[] = {
        {QMetaMethod::fromSignal(&WorkerC::AskCancelNextConnectQuestion),
         &WorkerC::m_responseToCancelNextConnect, AnswerCancel},
        {QMetaMethod::fromSignal(&WorkerC::AskYesNoQuestion), &WorkerC::m_responseToYesNo,
         AnswerNo},
        {QMetaMethod::fromSignal(&WorkerC::AskYesYesToAllNoNoToAllQuestion),
         &WorkerC::m_responseToYesYesToAllNoNoToAll, AnswerNo},
        {QMetaMethod::fromSignal(&WorkerC::AskYesConfirmation),
         &WorkerC::m_responseToYesConfirmation, AnswerNo},
    };
    const QuestionEntry &entry = entries[question];

    {
        QMutexLocker lock(&m_mutex);
        m_responseReady = false;
        m_pendingAnswer = entry.answer;
        if (m_shuttingDown || !isSignalConnected(entry.signal))
            return entry.escapeAnswer;
    }

    switch (question) {
    case QuestionCancelNextConnect:
        emit AskCancelNextConnectQuestion(text);
        break;
    case QuestionYesNo:
        emit AskYesNoQuestion(text);
        break;
    case QuestionYesYesToAllNoNoToAll:
        emit AskYesYesToAllNoNoToAllQuestion(text);
        break;
    case QuestionYesConfirmation:
        emit AskYesConfirmation();
        break;
    }

    QMutexLocker lock(&m_mutex);
    while (!m_responseReady) {
        if (m_shuttingDown || !isSignalConnected(entry.signal)) {
            qDebug().noquote() << "WorkerC::WaitForResponse() - nobody to answer, taking"
                               << entry.escapeAnswer;
            return entry.escapeAnswer;
        }
        m_waitCondition.wait_for(m_mutex, std::chrono::milliseconds(AnswerPollMs));
    }
    m_responseReady = false;
    return this->*entry.answer;
}

void WorkerC::AskYesNoQuestionLogBookV2(QString question)
{
    emit ResponseYesNoQuestionLogBookV2(WaitForResponse(QuestionYesNo, question));
}

void WorkerC::AskYesYesToAllNoNoToAllQuestionLogBookV2(QString question)
{
    emit ResponseYesYesToAllNoNoToAllQuestionLogBookV2(
        WaitForResponse(QuestionYesYesToAllNoNoToAll, question));
}

void WorkerC::OpenComPort(QString comPort, QString comPortName, bool identifyBridge)
{
    if (traced())
        qCDebug(detailLogging).noquote() << "WorkerC::OpenComPort(" << comPort << comPortName
                                         << (identifyBridge ? "true" : "false") << ")";
    BusyScope busy(this);
    LocalOpenComPort(comPort, comPortName, identifyBridge);
}

void WorkerC::LocalOpenComPort(const QString &comPort, const QString &comPortName,
                               bool identifyBridge)
{
    if (traced())
        qCDebug(detailLogging).noquote() << "WorkerC::LocalOpenComPort()" << comPort << comPortName;
    emitConnectionStatus("LocalOpenComPort", StatusConnecting);
    // Whatever was known belongs to the port opened before, perhaps another unit's.
    ClearRbData();
    if (m_comms->OpenComPort(comPort, identifyBridge)) {
        LocalCheckForDevices();
        emitResult(&WorkerC::OpenComPortResult, true);
    } else {
        emitConnectionStatus("LocalOpenComPort", StatusDisconnected);
        emitResult(&WorkerC::OpenComPortResult, false);
    }
    if (traced())
        qCDebug(detailLogging).noquote() << "WorkerC::LocalOpenComPort Finished";
}

void WorkerC::CloseComPort()
{
    if (traced())
        qCDebug(detailLogging).noquote() << "WorkerC::CloseComPort()";
    emitConnectionStatus("CloseComPort", StatusDisconnecting);
    {
        BusyScope busy(this);
        ClearRbData();
        m_comms->CloseComPort();
        emitConnectionStatus("CloseComPort", StatusDisconnected);
        emitResult(&WorkerC::CloseComPortResult, true);
    }
    if (traced())
        qCDebug(detailLogging).noquote() << "WorkerC::CloseComPort Finished";
}

// Forgets everything learnt of the unit: the record, the status table, the log book, the memory
// read and what the plans took from it. The GUI thread copies the record's texts and the table
// under m_mutex (GetDeviceDetails), so the reset takes it too.
void WorkerC::ClearRbData()
{
    {
        QMutexLocker lock(&m_mutex);
        m_rbData->SetValid(false);
        // The record's reset keeps these for identification to set again, which it does only
        // for the units that answer: another unit on the next connection must not inherit them.
        m_rbData->SetPresent(RtcRegisters::DeviceId, false);
        for (const unsigned char id :
             {DeviceIds::MonoDisplay, DeviceIds::Controller1, DeviceIds::Controller2})
            m_rbData->SetBootloaderDetailsValid(id, false);
        std::fill(std::begin(m_deviceStatus), std::end(m_deviceStatus), 0);
        m_overallDeviceStatus = 0;
    }
    m_logBook->Clear();
    m_memoryRequests.clear();
    m_v1FixedMemoryAssigned = false;
    m_v2FixedMemoryAssigned = false;
    m_fixedRequestCount = 0;
    m_loggingPointer = m_logBookPointer = 0;
    m_downloadRangeStart = m_downloadRangeFinish = m_historyFinish = 0;
    m_logDataStart = m_logDataSize = 0;
    m_totalPieces = m_totalBlockReads = m_totalSingleReads = m_blocksDone = 0;
    m_estimateSeconds = 0;
    std::fill(std::begin(m_codeVersionBytes), std::end(m_codeVersionBytes), 0xFF);
    if (m_comms)
        m_comms->takePortLost(); // already forgotten
}

void WorkerC::CheckForDevices()
{
    BusyScope busy(this);
    LocalCheckForDevices();
}

void WorkerC::SetMessageLevel(int msgLevel)
{
    m_messageLevel = msgLevel;
    if (m_comms)
        m_comms->SetMessageLevel(msgLevel);
    if (m_logBook)
        m_logBook->SetMessageLevel(msgLevel);
}

void WorkerC::DebugRBData()
{
    if (m_rbData)
        m_rbData->Dump();
}

void WorkerC::ComPortSearchAbort()
{
    if (m_messageLevel >= 1)
        qDebug().noquote() << "WorkerC::ComPortSearchAbort()";
    emitConnectionStatus("ComPortSearchAbort", StatusAborting);
    QMutexLocker lock(&m_mutex);
    m_comPortSearchAbort = true;
}

void WorkerC::DownloadAbort()
{
    if (traced())
        qCDebug(detailLogging).noquote() << "WorkerC::DownloadAbort()";
    QMutexLocker lock(&m_mutex);
    m_downloadAbort = true;
}

bool WorkerC::GetDeviceDetails(bool &bridgePresent, bool &displayPresent, bool &c1Present,
                               bool &c2Present, QString &displaySerialNumber,
                               QString &c1SerialNumber, QString &c2SerialNumber,
                               bool &displaySerialValid, bool &c1SerialValid, bool &c2SerialValid,
                               QString &displayCodeVersion, QString &c1CodeVersion,
                               QString &c2CodeVersion, QString &displayCodeDate,
                               QString &c1CodeDate, QString &c2CodeDate, bool &displayCodeValidity,
                               bool &c1CodeValidity, bool &c2CodeValidity,
                               int deviceStatus[DeviceStatusEntries])
{
    using namespace DeviceIds;
    constexpr unsigned char Display = MonoDisplay, C1 = Controller1, C2 = Controller2;
    QMutexLocker lock(&m_mutex);
    if (!m_rbData)
        return true;
    bridgePresent = m_rbData->GetPresent(Bridge);
    displayPresent = m_rbData->GetPresent(Display);
    c1Present = m_rbData->GetPresent(C1);
    c2Present = m_rbData->GetPresent(C2);
    displaySerialNumber = m_rbData->GetSerialNumber(Display);
    c1SerialNumber = m_rbData->GetSerialNumber(C1);
    c2SerialNumber = m_rbData->GetSerialNumber(C2);
    displaySerialValid = m_rbData->IsDisplaySerialValid();
    c1SerialValid = m_rbData->IsC1SerialValid();
    c2SerialValid = m_rbData->IsC2SerialValid();
    displayCodeVersion = m_rbData->GetCodeVersionText(Display);
    c1CodeVersion = m_rbData->GetCodeVersionText(C1);
    c2CodeVersion = m_rbData->GetCodeVersionText(C2);
    displayCodeDate = m_rbData->GetCodeDateText(Display);
    c1CodeDate = m_rbData->GetCodeDateText(C1);
    c2CodeDate = m_rbData->GetCodeDateText(C2);
    displayCodeValidity = m_rbData->GetCodeValidityFlag(Display);
    c1CodeValidity = m_rbData->GetCodeValidityFlag(C1);
    c2CodeValidity = m_rbData->GetCodeValidityFlag(C2);
    for (int i = 0; i < DeviceStatusEntries; ++i)
        deviceStatus[i] = m_deviceStatus[i];
    return true;
}

void WorkerC::on_ping_timer()
{
    if (m_workInProgress) {
        qDebug().noquote() << "WorkerC::on_timer() - Ping blocked due to work in progress";
        return;
    }
    if (traced())
        qCDebug(detailLogging).noquote() << "WorkerC::Ping() - Started";
    if (m_comms->IsPortOpen()) {
        BusyScope busy(this);
        LocalCheckForDevices();
    }
    const int count = int(SerialPortLister::availablePorts().size());
    if (m_serialPortCount == -1) {
        m_serialPortCount = count;
    } else if (count != m_serialPortCount) {
        m_serialPortCount = count;
        emit NumberOfComPortsChanged();
    }
}
