#pragma once

#include "core/ownedlist.h"
#include "core/questionanswer.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

class KelComms;
class LogBookRecord;
class LogBookV2;
class MemoryRegionRequest;
class QSerialPort;
class QTimer;
class RBData;
class DownloadFileWriter;
class UploadData;
class V1LogPartition;
class VyLog;

// The device worker: lives on a thread of its own and is the only user of the serial port. Its
// slots are the device requests, its signals the results, progress messages and questions. Each
// request runs to completion before the next starts. A few calls come directly from the GUI
// thread (the aborts, the device details, the log book, the question answers); they take
// m_mutex, which the worker holds only briefly and never across a device transaction.
class WorkerC : public QObject
{
    Q_OBJECT

public:
    // Connection status codes of ConnectionStatusResult (3 is never sent).
    enum ConnectionStatus {
        StatusDisconnected = 1,
        StatusConnecting = 2,
        StatusVerifying = 4,
        StatusConnected = 5,
        StatusConnectedSerialInvalid = 6,
        StatusConnectedNoDisplay = 7,
        StatusDisconnecting = 8,
        StatusSearching = 9,
        StatusAborting = 10,
    };
    // Answer codes of the question dialogs.
    enum Answer {
        AnswerCancel = QuestionAnswer::Cancel,
        AnswerNext = QuestionAnswer::NextDevice,
        AnswerConnect = QuestionAnswer::Connect,
        AnswerYes = QuestionAnswer::Yes,
        AnswerNo = QuestionAnswer::No,
        AnswerYesToAll = QuestionAnswer::YesToAll,
        AnswerNoToAll = QuestionAnswer::NoToAll,
    };
    static constexpr int DeviceStatusEntries = 12;
    static constexpr int MaxDives = 10000;

    explicit WorkerC(QObject *parent = nullptr);
    ~WorkerC() override;

    // Direct calls from other threads.
    void ComPortSearchAbort();
    void DownloadAbort();
    bool GetDeviceDetails(bool &bridgePresent, bool &displayPresent, bool &c1Present,
                          bool &c2Present, QString &displaySerialNumber, QString &c1SerialNumber,
                          QString &c2SerialNumber, bool &displaySerialValid, bool &c1SerialValid,
                          bool &c2SerialValid, QString &displayCodeVersion, QString &c1CodeVersion,
                          QString &c2CodeVersion, QString &displayCodeDate, QString &c1CodeDate,
                          QString &c2CodeDate, bool &displayCodeValidity, bool &c1CodeValidity,
                          bool &c2CodeValidity, int deviceStatus[DeviceStatusEntries]);
    // The log book the worker fills. It lives as long as the worker; other threads read it
    // through its copying accessors (Records, RecordAt), which take its lock.
    LogBookV2 *GetLogBook() const { return m_logBook.get(); }
    void SetWorkInProgress(bool busy);

    // Gives the pending question (or the next one) its answer, one of the Answer codes. Called
    // by the window that shows the question; any thread.
    void answerQuestion(int response);

    // Ends every wait of the worker so its thread can quit: sets both abort flags, gives a
    // pending question its Escape answer and refuses later questions the same way. Any thread.
    void requestShutdown();

    // What the windows read of the worker on the GUI thread, each an atomic read: the port-open
    // flag, the busy flag, and the device record's valid flag and presence flags (by device id).
    // Valid once the worker's initialiser has run.
    bool isPortOpen() const;
    bool isWorkInProgress() const { return m_workInProgress; }
    bool isDeviceRecordValid() const;
    bool isDevicePresent(unsigned char deviceId) const;
    // The identified display's bus id (0 before identification) and its logging format
    // (RBData::LoggingFormat), atomic reads of the device record as well.
    unsigned char displayDeviceId() const;
    int loggingFormat() const;

    // Remote-support sessions (workerc_remote.cpp), called by the thread that sends the session's
    // requests. A session's requests run only while it is live. beginRemoteSession marks the
    // session's start in the request queue and returns its token; remoteSessionStarted(token)
    // comes after every result of the requests queued before that mark, so the session can tell
    // its own results from an earlier one's. endRemoteSession takes effect at once: the session's
    // requests still queued are dropped unanswered, and one in progress finishes its transport
    // operation without sending its result. Requests outside any session (before the first, or
    // queued after a session's end) run while no session is live.
    quint64 beginRemoteSession();
    void endRemoteSession(quint64 session);
    // Why a remote memory request must not reach the line ("Command failed, " and the reason), or
    // an empty text when it may: a length outside the transport's limits (`length` counts bytes,
    // or 64-byte blocks when `blocks`), write data shorter than the length (`dataSize`, -1 for a
    // read), a memory kind other than 1-6, or an address range beyond the 26 address bits a frame
    // carries (higher bits would silently wrap to another address).
    static QString remoteRequestRefusal(uchar memory, uint address, ushort length, bool blocks,
                                        qsizetype dataSize = -1);

signals:
    void ResponseYesNoQuestionLogBookV2(int response);
    void ResponseYesYesToAllNoNoToAllQuestionLogBookV2(int response);
    void OpenComPortResult(bool result);
    void CloseComPortResult(bool result);
    void ConnectionStatusResult(int status, QString serialno);
    void DeviceStatusResult(int status);
    void ComPortSearchMsg(QString msg);
    void GeneralMsg(QString msg);
    void ComPortSearchReselect(QString str);
    void ComPortSearchCancelled();
    void ComPortSearchAborted();
    void ComPortSearchFinished();
    void ComPortSearchAccepted(QString portLocation, QString str);
    void NumberOfComPortsChanged();
    void AskCancelNextConnectQuestion(QString deviceDetail);
    void AskYesNoQuestion(QString question);
    void AskYesYesToAllNoNoToAllQuestion(QString question);
    void AskYesConfirmation();
    void AskYesNoCancelQuestion(QString question);
    void ClockDisplayDateTime(QDateTime rtcDateTime);
    void UploadLoadUploadFileResult(bool result, QString msg);
    void UploadUploadFileProgress(double progress);
    void UploadUploadFileMsg(QString msg);
    void UploadUploadFileResult(bool result, QString msg);
    void UploadUploadTimeEstimate(int seconds);
    void DownloadV1PrepareDownloadResult(bool result, QString msg);
    void DownloadV2ReadLogBookResult(bool result, QString msg);
    void DownloadDownloadProgress(int progress);
    void DownloadDownloadResult(bool result, QString msg);
    void DownloadDownloadMsg(QString msg, bool overwriteLastString = false);
    void DownloadV1DownloadTimeEstimate(int seconds);
    void DownloadDownloadTimeEstimate(int seconds);
    void DownloadRefreshRequired(QString filename);
    void ClockSynchRequired(int diffsecs);
    void RemoteSupportResultCmdCommand(uint msgNumber, bool response, QString reply,
                                       QString status);
    void RemoteSupportResultCmdCommandReturnData(uint msgNumber, bool response, QString reply,
                                                 QString status, QByteArray data);
    void RemoteSupportResultCmdRead(uint msgNumber, bool response, QString reply, QString status,
                                    QByteArray data);
    void RemoteSupportResultCmdReadBlocks(uint msgNumber, bool response, QString reply,
                                          QString status, QByteArray data);
    void RemoteSupportResultCmdWrite(uint msgNumber, bool response, QString reply, QString status);
    void RemoteSupportResultCmdWriteAndVerify(uint msgNumber, bool response, QString reply,
                                              QString status);
    void RemoteSupportResultCmdIsDevicePresent(uint msgNumber, bool response, QString reply,
                                               QString status);
    void RemoteSupportResultCmdGetPortDetails(uint msgNumber, bool portOpen,
                                              bool bridgeDetailsValid, int bridgeType,
                                              int bridgeVersion);
    void remoteSessionStarted(quint64 session);
    void GetCustomColorsResult(QByteArray colors);
    void SetCustomColorsResult(bool result);

public slots:
    void InitialiseWorker();
    void OpenComPort(QString comPort, QString comPortName, bool identifyBridge);
    void CloseComPort();
    void SetMessageLevel(int msgLevel);
    void CheckForDevices();
    void ComPortSearchStart();
    void GetCustomColors();
    void SetCustomColors(bool custom1, bool custom2, QByteArray colors);
    void DebugRBData();
    void ClockReadRTCDateTime();
    void ClockSynchronise();
    void UploadLoadUploadFile(QString filename);
    void UploadUploadFile();
    void DownloadV1PrepareDownload(QString downloadDir, bool fullDownload);
    void DownloadV2ReadLogBook(bool fullDownload);
    void DownloadV1DownloadData(QString downloadDir);
    void DownloadV2DownloadData(QString downloadDir);
    void DownloadV2DownloadSelectionChanged();
    void RemoteSupportProcessCmdCommand(uint msgNumber, uchar deviceid, uchar command);
    void RemoteSupportProcessCmdCommandReturnData(uint msgNumber, uchar deviceid, uchar command);
    void RemoteSupportProcessCmdRead(uint msgNumber, uchar deviceid, uchar memory, uint address,
                                     ushort length);
    void RemoteSupportProcessCmdReadBlocks(uint msgNumber, uchar deviceid, uchar memory,
                                           uint address, ushort length);
    void RemoteSupportProcessCmdWrite(uint msgNumber, uchar deviceid, uchar memory, uint address,
                                      ushort length, QByteArray data);
    void RemoteSupportProcessCmdWriteAndVerify(uint msgNumber, uchar deviceid, uchar memory,
                                               uint address, ushort length, QByteArray data);
    void RemoteSupportProcessCmdIsDevicePresent(uint msgNumber, uchar deviceid);
    void RemoteSupportProcessCmdGetPortDetails(uint msgNumber);
    void RemoteSupportKeepAlive();
    void AskYesNoQuestionLogBookV2(QString question);
    void AskYesYesToAllNoNoToAllQuestionLogBookV2(QString question);

private slots:
    void on_ping_timer();

private:
    // Tests look inside through one seam class (tests/support/workercseam.h).
    friend class WorkerCTestSeam;

    // The kinds of question the hand-shake carries.
    enum Question {
        QuestionCancelNextConnect,
        QuestionYesNo,
        QuestionYesYesToAllNoNoToAll,
        QuestionYesConfirmation
    };

    // The question hand-shake: the worker waits on m_waitCondition under m_mutex until
    // answerQuestion stores the answer of the pending question and sets m_responseReady.
    std::condition_variable_any m_waitCondition; // seen by ThreadSanitizer, unlike QWaitCondition
    int m_responseToCancelNextConnect = -1;
    int m_responseToYesNo = -1;
    int m_responseToYesNoCancel = -1;
    int m_responseToYesYesToAllNoNoToAll = -1;
    int m_responseToYesConfirmation = -1;
    int WorkerC::*m_pendingAnswer = &WorkerC::m_responseToYesNo;
    bool m_responseReady = false;

    // Guards what other threads touch: the abort flags, the question hand-shake, the record
    // and status table GetDeviceDetails copies. Held briefly, never across a transaction.
    mutable QMutex m_mutex;
    QString m_downloadDirectory;
    std::unique_ptr<QSerialPort> m_serialPort;
    std::unique_ptr<KelComms> m_comms;
    std::unique_ptr<RBData> m_rbData;
    std::atomic<bool> m_workInProgress {true};

    // One request at work. It sets the busy flag for its lifetime and holds back the results the
    // request sends (emitResult). At its end it restores the transport's traces (when it muted
    // them), forgets the unit when the line was lost meanwhile, clears the busy flag, and only
    // then sends the results, in the order they were given: a window that answers a result at
    // once with a new request never finds the worker busy. Scopes nest; the outermost acts.
    class BusyScope
    {
    public:
        enum Traces { KeepTraces, MuteTransport };
        explicit BusyScope(WorkerC *worker, Traces traces = KeepTraces);
        ~BusyScope();
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        friend class WorkerC;
        WorkerC *m_worker;
        bool m_outermost;
        bool m_muted = false;
        std::vector<std::function<void()>> m_results;
    };

    // Sends a result signal: at once outside a request, else when the request has ended.
    template<typename... Params, typename... Args>
    void emitResult(void (WorkerC::*signal)(Params...), Args &&...args)
    {
        deliverResult(
            [this, signal,
             values = std::make_tuple(std::decay_t<Params>(std::forward<Args>(args))...)] {
                std::apply([this, signal](const auto &...v) { (this->*signal)(v...); }, values);
            });
    }
    void deliverResult(std::function<void()> send);
    // The line to the unit is gone: forget the unit, close the port, report the disconnection.
    void endLostConnection(const char *operation);

    int WaitForResponse(Question question, const QString &text = QString());
    void LocalOpenComPort(const QString &comPort, const QString &comPortName, bool identifyBridge);
    void LocalCheckForDevices();
    void ClearRbData();

    // Identification and status (workerc_status.cpp).
    void CheckDetails(unsigned char deviceId);
    bool ReadSerialNumber(unsigned char deviceId);
    bool ReadCodeDetails(unsigned char deviceId);
    bool ReadUserInfo(unsigned char deviceId);
    bool IdentifyTargetLoggingFormat();
    void DetectDisplayDevice();
    bool TestRTC();
    bool EvaluateDeviceStatus();
    static bool CompareCodeVersions(const QString &displayText, const QString &c1Text,
                                    const QString &c2Text, int &displayResult, int &c1Result,
                                    int &c2Result);

    // Clocks (workerc_clock.cpp).
    bool CompareClocks();
    bool ReadRtcDateTime();
    void ReadEepromDateTime();
    bool WriteRtcDateTime(const QDateTime &dateTime);
    void WriteEepromDateTime(const QDateTime &dateTime);
    bool displayTimeAddress(unsigned char &displayId, unsigned int &address);

    // Port search (workerc_portsearch.cpp).
    bool takeComPortSearchAbort();
    bool searchPorts(const QString &formerPort, bool wasOpen);

    // Remote-support relay (workerc_remote.cpp).
    QString remoteReply(bool response) const;
    // False (and a trace) when the request's session has ended.
    bool remoteSessionLive(const char *slot, uint msgNumber) const;
    // True once the session of the request at work has ended (any thread may end it).
    bool remoteSessionEnded() const;

    // Display custom colours (workerc_colours.cpp).
    bool customColoursAddress(unsigned int &address) const;
    bool writeCustomColours(bool custom1, bool custom2, const QByteArray &colors);
    void endComPortSearchWithoutPort(bool wasOpen, const QString &formerPort);
    void emitConnectionStatus(const char *operation, int status, const QString &serialno = {});
    bool traced() const { return m_messageLevel >= 2; }

    // Downloads: the transfer-area plan, the log-book read, the reads and the files written
    // (workerc_download.cpp; the first generation's plan and history in workerc_downloadv1.cpp,
    // the log-book read in workerc_logbook.cpp).
    // Measured in microseconds: a fast link answers a read in well under a millisecond.
    struct ReadTimes
    {
        qint64 blockUs = 0;
        int blockCount = 0;
        qint64 singleUs = 0;
        int singleCount = 0;
    };
    enum AreaOutcome { AreaRead, AreaAborted, AreaFailed };
    // The colour first generation's logging break in the log-data area of one download: where
    // the log stopped (the end of its 2048-byte block), where it was found to restart, and how
    // much of the stretch between them was passed over unread.
    struct LogBreak
    {
        bool watch = false; // this area may hold a break
        bool searched = false; // the restart search ran (once per download)
        bool found = false;
        quint32 end = 0;
        quint32 restart = 0;
        quint32 skipped = 0;
    };
    void AssignV1Memory();
    bool GetLoggingPointersColour();
    bool GetLoggingPointersMono();
    bool CheckDownloadHistory(bool fullDownload);
    int AddMemoryBlock(uint start, uint length, uchar deviceId, uchar memoryKind);
    void LogMemoryBlockTotals();
    void EstimateDownloadTime();
    QString DownloadHistoryFileName() const;
    bool AppendDownloadHistory();
    bool StoreCodeVersionBytes();
    bool SaveCcxFile();
    // The first `count` transfer areas as memory blocks of a file.
    void addMemoryBlocks(DownloadFileWriter &writer, int count) const;
    void AssignV2FixedMemory();
    void AnalyseV2Partitions();
    bool CheckV2DiveRanges();
    // Where a dive's pre-dive region lies against the ring from the last log-book read.
    enum DiveRange { DiveInMemory, DiveOverwritten, DivePreStartBeforeLog, DivePreEndBeforeLog };
    DiveRange diveRange(const LogBookRecord &record) const;
    void tellDivesNotHeld();
    void AssignV2VariableMemory();
    // The files a download could not save, and those saved that the program cannot open; the
    // result's text names both counts.
    struct SaveFailures
    {
        int notSaved = 0;
        int unopenable = 0;
        bool any() const { return notSaved > 0 || unopenable > 0; }
        QString text() const;
    };
    // False when an abort request stopped it before its next file.
    bool SaveV2DiveFiles(SaveFailures *failures = nullptr);
    QString unreadableDiveText(const LogBookRecord &record) const;
    void tellSelectedDivesNotRead(const QString &lineError);
    void tellDownload(const QString &message);
    // The UDDF copies a download writes beside its files when the user's setting asks for them,
    // with the time they took, traced when the download ends.
    struct UddfCopies
    {
        bool wanted = false;
        int count = 0;
        qint64 ms = 0;
    };
    static UddfCopies uddfCopies();
    void traceUddfCopies(const UddfCopies &copies) const;
    // Opens a file the download has just written and tells it saved, or why it cannot be opened
    // (false). `onSaved` runs once it is told saved, before its UDDF copy is written.
    bool reopenSavedFile(const QString &path, const QString &name, UddfCopies &copies,
                         const std::function<void()> &onSaved = {});
    bool saveUddfCopy(VyLog &log, const QString &name);
    bool takeDownloadAbort();
    bool useBlockReads() const;
    int readPieceLength(int remaining) const;
    bool readPiece(uchar deviceId, uchar memoryKind, quint32 address, int remaining,
                   unsigned char *destination, int *covered, ReadTimes *times);
    AreaOutcome readArea(int index, ReadTimes *times, LogBreak *logBreak = nullptr);
    void decodeLogArea(int index, int rowSize);
    bool checkLogBreak(uchar deviceId, uchar memoryKind, quint32 address, const unsigned char *data,
                       int written, LogBreak *logBreak);
    QString readFailureText(uchar deviceId, uchar memoryKind) const;
    MemoryRegionRequest *v1LogImage() const;
    bool PartitionV1LogMemory();
    bool SaveV1DiveFiles(SaveFailures *failures = nullptr);
    QString v1DivePath(int dive, const QStringList &earlierPaths) const;
    bool CorrectLogBookPointer();
    bool writeLogBookPointer(quint32 pointer);
    void emitDownloadProgress();
    void adaptReadTimes(const ReadTimes &times);
    void failLogBookRead(const QString &message);
    // The colour display's log-book entries read into m_logBook: for the download (mirrored into
    // its transfer area, with progress) or for the reversion of an upload (workerc_logbook.cpp).
    enum LogBookScanMode { LogBookScanDownload, LogBookScanReversion };
    enum LogBookScanOutcome {
        LogBookScanned,
        LogBookNeverLogged,
        LogBookEepromUnread,
        LogBookPointersUnread,
        LogBookProbeRejected,
        LogBookProbeUnread,
        LogBookBlockUnread
    };
    LogBookScanOutcome scanLogBook(LogBookScanMode mode, bool whole, MemoryRegionRequest *mirror);

    // Update-file loading (workerc_upload.cpp).
    static bool IsTitleLine(const QString &line);
    static bool IsBlockHeaderLine(const QString &line);
    static bool DetectUploadFileType(const QString &titleLine, int &fileType);
    void CountUploadBlocks();
    bool CheckUploadDevices();
    bool uploadDevicePresent(int deviceId) const;
    int m_uploadBlockCount = 0;
    int m_uploadTimeEstimate = 0;

    // Single-page writes of an upload and the marks they keep (workerc_uploadwrites.cpp).
    bool SetCodeValidity(int value, int slot, quint32 pageAddress);
    bool WriteProtectedBlock(int slot, int page, int memoryKind);
    bool WriteSectorBlock(int slot, int page, int memoryKind);
    bool WriteLoggingPointer(int slot);
    bool codeRanges(int slot, quint32 ranges[4]) const;
    // The log-data start that new colour-display code keeps its log from, as its image's services
    // relocation block gives it, judged as the log-book read judges the unit's own: unset (the
    // log memory's start), usable (inside the log memory, on its grid) or unusable. So is one
    // that leaves pictures the same file writes into the display's SPI memory inside the log.
    struct CodeLogDataStart
    {
        enum Kind { NotInImage, Unset, Usable, Unusable } kind = NotInImage;
        quint32 value = 0; // the word as the image holds it
        quint32 start = 0; // where the log then starts: the word, or the default when unset
        bool picturesInLog = false; // the file's SPI data reach into the log from that start
        quint32 picturesFirst = 0;
        quint32 picturesLast = 0;
    };
    CodeLogDataStart codeLogDataStart(int slot) const;
    // The user's and the diagnostic log's text for an unusable one.
    QString unusableLogDataStartText(int slot, const CodeLogDataStart &code) const;
    void tellUpload(const QString &message);
    // False, with the reason sent as an upload message, when colour-display code of the loaded
    // file would move the log to an unusable start: such a file is not written at all.
    bool checkCodeLogDataStarts();
    // Clears the colour display's boot-loader and display-driver marks (for a new block).
    void clearProgrammingMarks();
    // The colour display's log book and system variables across the logging change, and the
    // upgrade history (workerc_migration.cpp).
    enum Conversion { NoConversion, Migration, Reversion };
    Conversion conversionFor(int slot) const;
    QString conversionLine(int slot, const char *needs) const;
    bool readColourItem(int item, int length, QByteArray *bytes);
    bool writeColourItem(int item, const QByteArray &bytes);
    bool ReadLogBookForMigration();
    bool revertLogBook(int &lastDiveNumber, int &logBookPointer);
    bool MigrateLogBook(int slot, bool &migrated, int &lastDiveNumber, int &logBookPointer);
    bool MigrateEeprom(int slot, bool migrated, int lastDiveNumber, int logBookPointer);
    // *unsure: the write went out but whether the unit took it could not be read back.
    bool UpdateUpgradeHistory(int deviceId, int fileType, bool *unsure = nullptr);
    // What an upload did to the units: those not connected, the one whose write failed (not
    // updated), the one cut off while its code was marked valid, and those whose upgrade history
    // was not, or not surely, recorded.
    struct UploadOutcome
    {
        QStringList missing;
        QString failed;
        QString inDoubt;
        QStringList historyNotRecorded;
        QStringList historyUnsure;
    };
    // Writes the loaded update file into the units (workerc_uploadblocks.cpp). False when a write
    // fails.
    bool UploadBlocks(UploadOutcome *outcome = nullptr);
    // A unit cut off while its code was marked valid: its next identification tells which code
    // it holds (workerc_uploadaftermath.cpp). The rebreather is known by its display's serial.
    struct UploadDoubt
    {
        uchar deviceId = 0;
        QString serialNumber;
        QByteArray id; // the code-version area written, empty when the file carries none
        QString version; // that area's version as the units' details show it
    };
    bool backUpLogBookArea(const QByteArray &reverted);
    void restoreLogBookArea();
    // After identification: tells what became of units left in doubt and confirms, or puts
    // back, a log-book area a reversion left.
    void checkUploadAftermath();
    bool WriteEepromBlock(int slot);
    void adaptUploadTimes(qint64 writeMs, int timedWrites, bool bluetooth);
    // The upload request's checks and preparation (workerc_uploadrequest.cpp).
    bool PrepareUpload();
    enum DeviceCheck { DeviceCheckOfLoad, DeviceCheckOfUpload };
    bool probeUploadDevices(DeviceCheck check);
    bool IsCo2SensorInBootloader();
    bool switchCo2SensorToBootloader();
    bool CheckVersionAndDate(int slot);
    bool UploadTestLoggingFormatChange(int slot);
    int m_lastColourValidity = -1;
    bool m_sblMark = false;
    bool m_tftStartMark = false;
    bool m_tftEndMark = false;
    bool m_rangeNoted = false;
    bool m_flashRowStarted = false;
    quint32 m_sectorMark = 0;

    quint32 m_loggingPointer = 0;
    quint32 m_logBookPointer = 0;
    quint32 m_downloadRangeStart = 0;
    quint32 m_downloadRangeFinish = 0;
    quint32 m_historyFinish = 0;
    quint32 m_logDataStart = 0;
    quint32 m_logDataSize = 0;
    int m_fixedRequestCount = 0;
    int m_totalPieces = 0;
    int m_totalBlockReads = 0;
    int m_totalSingleReads = 0;
    int m_blocksDone = 0;
    int m_estimateSeconds = 0;
    QDateTime m_downloadDateTime;
    unsigned char m_codeVersionBytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};

    std::unique_ptr<UploadData> m_uploadData;
    std::unique_ptr<QTimer> m_pingTimer;
    OwnedList<MemoryRegionRequest> m_memoryRequests;
    std::unique_ptr<LogBookV2> m_logBook;
    // The dives the last first-generation download found in its log image; the partition lives
    // only while the download's files are written (it points into the image).
    std::unique_ptr<V1LogPartition> m_v1Partition;
    QVector<quint32> m_diveDataStart;
    QVector<quint32> m_diveSodAddress;
    QVector<QString> m_diveNameText;
    int m_diveCount = 0;
    quint32 m_logEndAddress = 0;
    bool m_incompleteLog = false;
    uchar m_downloadDisplayId = 0;
    double m_readTimeSingle = 0.06;
    double m_readTimeBlock = 0.285;
    double m_uploadShortWriteTime = 0.13;
    double m_uploadBTWriteTime = 0.13;
    int m_overallDeviceStatus = 0;
    int m_serialPortCount = -1;
    int m_deviceStatus[DeviceStatusEntries] = {};
    // Set on the worker thread, read also by the aborts that other threads call.
    std::atomic<int> m_messageLevel {0};
    bool m_comPortSearchAbort = false;
    bool m_downloadAbort = false;
    bool m_v1FixedMemoryAssigned = false;
    bool m_v2FixedMemoryAssigned = false;
    bool m_shuttingDown = false;
    // What an upload that ended badly leaves for the next identification: the units whose code
    // is in doubt; and the colour display's log-book area as a reversion found it, until the
    // upload ends.
    QList<UploadDoubt> m_uploadDoubts;
    QByteArray m_logBookAreaBackup;
    BusyScope *m_job = nullptr; // the request at work, worker thread only
    // Remote-support sessions: the live one's token (0: none), set by the session's thread; the
    // last token handed out; and the session whose requests the queue now delivers (0: none), set
    // on the worker's thread as the marks of a session's start and end are taken. A request runs
    // when the two agree.
    std::atomic<quint64> m_remoteLiveSession {0};
    std::atomic<quint64> m_remoteSessionCount {0};
    quint64 m_remoteQueuedSession = 0;
};
