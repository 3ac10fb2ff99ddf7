#pragma once

#include "logmodel/dandatafields.h"
#include "logmodel/logfileinformation.h"
#include "logmodel/loglinedecoder.h"
#include "logmodel/logmemoryimage.h"
#include "logmodel/vyloginformation.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

class LogDateTime;
class SRMemoryBlock;
class VyLogSession;

// One ".ccl" dive log opened in the program. loadFile reads a text, binary or secured log, checks
// it, splits its record lines into power-on sessions, hands the lines that concern the whole file
// to the embedded dive information, memory image and DAN data, picks the session to show first and
// summarises it into the dive information.
//
// A log is built on the thread that loads it and read by other threads only after the load result
// has been delivered; it takes no lock. The finished and modified flags are atomic, so a worker
// polling for the end of a load and a save prompt on the GUI thread always see the latest value.
//
// Every load starts from an empty session list and an empty line list. A log that a view is
// showing must therefore not be loaded again in place: the owner builds a new VyLog and swaps it
// in (see reload()).
class VyLog : public QObject
{
    Q_OBJECT

public:
    // Results of loadFile.
    enum LoadResult {
        LoadOk = 0,
        LoadOpenFailed = 1, // record file not convertible, or text file not openable
        LoadLineChecksum = 2,
        LoadInvalidData = 3, // read to the end, but no valid current session
        LoadInvalidFormat = 4,
        LoadFileChecksum = 5,
        LoadInvalidExtension = 6,
        LoadOffBoundary = 7, // format 1: Power On off its four-line boundary
    };
    // Result of reload() for a log that has no file name.
    static constexpr int ReloadNoFile = -1;

    explicit VyLog(QObject *parent = nullptr);
    ~VyLog() override;

    // Loads the file; returns a LoadResult and leaves its text in errorText(). Sets the finished
    // flag on every return.
    int loadFile(const QString &path);
    // Loads the same file again into this object (ReloadNoFile when no file was loaded). The
    // previous sessions are deleted: call it only on a log nobody is drawing.
    int reload();
    // Deletes every session and empties the list; the current-session members stay as they are.
    void deleteSessions();
    // Makes the session at `index` (clamped to the list) current; -1 and null without sessions.
    // The summary keeps describing the session that was current at the end of the load.
    void setCurrentSession(int index);
    void setMessageLevel(int level) { m_messageLevel = level; }
    // The dive number of the summary.
    int diveNumber() const;
    // The log is loaded and carries controller-logging memory that its firmware writes.
    bool hasControllerLogging() const;

    // Chooses the session to show first (sets the default session index).
    void selectDefaultSession();
    // Writes the summary of the current session into the dive information.
    void updateSessionSummary();
    // Computes the summary of any session of this log into info (only its summary fields are
    // written); diveSamples receives the number of dive samples it was computed from.
    void summariseSession(const VyLogSession &session, VyLogInformation &info,
                          int &diveSamples) const;
    // Dive samples the summary was computed from. With none, the stored extremes are only their
    // starting values (lowest temperature 999 degrees, lowest PPO2 2.55 bar, GF low 255) and must
    // not be shown as measurements.
    int summaryDiveSampleCount() const { return m_summaryDiveSamples; }

    // Saving and exports write the log (or a copy) beside its file, each whole or not at all
    // (SafeFileWriter): a failure keeps the file that was there, and a link or special file under
    // the target's name is refused, with errorText() saying so.
    bool saveFile(bool anonymous);
    // Results of exportUddf. UddfNoDive: the log holds no dive, only power-ons at the surface,
    // and nothing is written.
    enum UddfExportResult { UddfWritten = 1, UddfNotWritten = 2, UddfNoDive = 3 };
    // Writes the UDDF document of the current session beside the log. A session without a dive
    // is never written as one: when the current session holds no dive, the log's newest dive is
    // written instead, and a log without any dive writes nothing.
    int exportUddf(bool anonymous);
    // The session exportUddf writes; null when the log is not loaded or holds no dive.
    const VyLogSession *uddfSession() const;
    bool exportControllerLogs();
    // Where an anonymous save writes: the folder, the complete base name and "_Anonymous.ccl".
    static QString anonymousFileName(const QString &fileName);
    // The anonymised form of the "Sys Data" line of a system-information block whose user
    // information starts at byte userInfoBase: the owner's name reads "Anonymous", telephone and
    // post code are blanked. The line keeps its length; bytes it does not hold stay absent.
    static QString anonymiseSysDataLine(const QString &line, int userInfoBase = 64);
    // The same for the payload of a memory-block record, in place: every owner byte the block
    // holds is anonymised, also when the block is only a part of the system information.
    static bool anonymiseMemoryBlock(SRMemoryBlock &block);
    // The user-information base of a device's system information: 128 for the colour display,
    // 64 for the mono display and the controllers, -1 for any other device.
    static int userInfoBase(int deviceId);

    // The text form of log lines; the same helpers serve the decoders and the converter.
    static int headerLineKind(const QString &line);
    static void parseLineDateTime(const QString &text, LogDateTime &out);
    static QString recordTypeName(int recordType, int loggingFormat);
    // The raw record view's columns of one line in this log's logging format (LogLineDecoder); the
    // decode column reads the battery fuel gauge's fields in the byte order of the firmware that
    // wrote the log.
    QString decodeRecordFrc(const QString &line) const
    {
        return LogLineDecoder::frcColumn(line, m_loggingFormat);
    }
    QString decodeRecordType(const QString &line) const
    {
        return LogLineDecoder::recordColumn(line, m_loggingFormat);
    }
    QString decodeRecord(const QString &line) const
    {
        return LogLineDecoder::decode(line, m_loggingFormat, m_firmwareVersion);
    }
    QString recordTypeName(int recordType) const
    {
        return LogLineDecoder::recordTypeName(recordType, m_loggingFormat);
    }
    // DAN lines (record type 0xD0).
    static int parseDanSegment(const QString &line);
    static void parseDanLine(DanDataFields &fields, const QString &line);

    // --- Read access ---------------------------------------------------------------------------
    const QList<VyLogSession *> &sessions() const { return m_sessions; }
    int sessionCount() const { return int(m_sessions.size()); }
    VyLogSession *currentSession() const { return m_currentSession; }
    int currentSessionIndex() const { return m_currentSessionIndex; }
    int defaultSessionIndex() const { return m_defaultSessionIndex; }

    bool isModified() const { return m_modified.load(); }
    bool isLoaded() const { return m_loaded; }
    bool isLoadFinished() const { return m_loadFinished.load(); }
    int firmwareVersion() const { return m_firmwareVersion; }
    int loggingFormat() const { return m_loggingFormat; }
    int fileKind() const { return m_fileKind; }
    qint64 loadTime() const { return m_loadTime; }
    int messageLevel() const { return m_messageLevel; }

    const QString &errorText() const { return m_errorText; }
    const QString &fileName() const { return m_fileName; }
    const QStringList &warnings() const { return m_warnings; }
    // Every record line of the last load that passed its check, in file order (built on the
    // first call; the load keeps the file's bytes, not a string per line).
    const QStringList &lines() const;

    VyLogInformation &information() { return *m_information; }
    const VyLogInformation &information() const { return *m_information; }
    const LogMemoryImage &memoryImage() const { return m_memoryImage; }
    const DanDataFields &danData() const { return m_danData; }
    const LogFileInformation &fileInformation() const { return m_fileInformation; }

    // When the log was last used; kept by the log worker.
    QDateTime lastAccess() const { return m_lastAccess; }
    void setLastAccess(const QDateTime &when) { m_lastAccess = when; }

signals:
    void sendModified(bool modified);

public slots:
    // Stores the modified flag at once and passes it on. Sessions and the dive information reach
    // it by direct connection, so the flag is set before the edit's call returns.
    void subModified(bool modified);

private:
    // The lines of the loaded file: a text file's bytes with the span of each line, or the
    // converted lines of a record file.
    struct LineStore
    {
        QByteArray text;
        // Where each line starts in `text`, marked with RowMark for a record row kept as its
        // bytes (which reads as their upper-case hex pairs and check pair), then where the last
        // line ends: a line runs to the next one's start.
        std::vector<quint32> starts;
        static constexpr quint32 RowMark = 0x80000000u;
        static constexpr quint32 OffsetMask = 0x7FFFFFFFu;
        QStringList recordLines;
        // The record type of a row kept as its bytes, -1 for the other lines; empty once the
        // first pass has read it.
        std::vector<qint16> rowTypes;

        bool fromBytes() const { return !starts.empty(); }
        int size() const { return fromBytes() ? int(starts.size()) - 1 : int(recordLines.size()); }
        // Notes a line of text[start, end), a record row kept as bytes when `row`.
        void addSpan(qsizetype start, qsizetype end, bool row);
        // Splits ASCII text at its line feeds, taking over `bytes` (false, and `bytes` left
        // alone, for other text).
        bool splitText(QByteArray &bytes);
        void fill(int index, QString &line) const;
        // A row's line: its bytes as upper-case hex pairs, then the pair of their XOR.
        static void writeRow(const char *bytes, int count, QString &line);
        QString line(int index) const;
        void clear();
    };
    class LineSource;
    class RecordLineSink;
    struct MainPassState;

    void resetLoadState();
    int fail(int result, const QString &text);
    int readFirstPass(LineSource &source, const QString &path);
    void findFirmwareVersion();
    int checkOffBoundary(LineSource &source);
    void readMainPass(LineSource &source);
    bool acceptFrc(int type, const LineSource &source, int index, const QString &line,
                   MainPassState &state) const;
    VyLogSession *openSession();
    void readGasPass(LineSource &source);
    QStringList rebuiltUserLines() const;
    bool saveTextFile(bool anonymous);
    bool saveRecordFile(bool anonymous, bool secured);
    void saveSucceeded();
    void debug(int level, const QString &text) const;

    QList<VyLogSession *> m_sessions;
    VyLogSession *m_currentSession = nullptr;
    std::atomic<bool> m_modified {false};
    bool m_loaded = false;
    std::atomic<bool> m_loadFinished {false};
    int m_firmwareVersion = 0;
    LogMemoryImage m_memoryImage;
    VyLogInformation *m_information = nullptr; // child QObject
    DanDataFields m_danData;
    LogFileInformation m_fileInformation;
    QString m_errorText;
    QString m_fileName;
    QStringList m_warnings;
    LineStore m_lineStore;
    // The lines the first pass accepted: those before m_acceptedEnd that are not blank or header
    // lines (m_skippedLines, rising).
    int m_acceptedEnd = 0;
    std::vector<int> m_skippedLines;
    mutable QMutex m_linesMutex;
    mutable QStringList m_lines;
    mutable bool m_linesBuilt = false;
    int m_messageLevel = 0;
    QDateTime m_lastAccess;
    qint64 m_loadTime = 0;
    int m_fileKind = 0;
    int m_currentSessionIndex = -1;
    int m_defaultSessionIndex = 0;
    int m_loggingFormat = 1;
    int m_summaryDiveSamples = 0;
};
