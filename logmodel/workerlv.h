#pragma once

#include "core/questionanswer.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>

class QTimer;
class VyLog;

// The log loader and cache. Lives on a thread of its own: the main window asks it for a file
// and gets the answer at once from the cache or after the next foreground tick has loaded the
// file; the tick then preloads the file's neighbours in its folder so that next and previous
// answer from memory, and a background tick drops logs nobody has used for more than 10 s.
// The same thread runs the batch UDDF conversion and the UDDF verification.
//
// Logs are shared: the cache hands out QSharedPointer<VyLog>, so dropping a log from the cache
// never invalidates the log a window still holds. A log enters the cache only once its load has
// returned, and a reload loads a fresh log and swaps it into the cache entry, so nobody ever sees
// a log that is half loaded. A modified log is never dropped by the expiry.
//
// Cache keys are absolute, clean paths, compared exactly (names that differ only in case are
// different files). Signals carry the file name as the caller wrote it.
//
// Only findCachedLog, the two aborts, answerQuestion and shutdown may be called from other
// threads; everything else runs on the worker's thread.
class WorkerLV : public QObject
{
    Q_OBJECT

public:
    // Answer codes of the yes / yes to all / no / no to all question.
    enum Answer {
        AnswerYes = QuestionAnswer::Yes,
        AnswerNo = QuestionAnswer::No,
        AnswerYesToAll = QuestionAnswer::YesToAll,
        AnswerNoToAll = QuestionAnswer::NoToAll,
    };
    // The answer that Escape gives, taken when nobody is there to answer.
    static constexpr int EscapeAnswer = AnswerNo;

    static constexpr int ForegroundIntervalMs = 10;
    static constexpr int BackgroundIntervalMs = 1000;
    // A log whose whole seconds since its last use exceed this leaves the cache.
    static constexpr qint64 ExpirySeconds = 10;

    // What the worker does with files; production uses VyLog, tests may replace either (before
    // the thread starts).
    using LoadFunction = std::function<int(VyLog &log, const QString &path)>;
    using ExportFunction = std::function<int(VyLog &log)>;
    // Milliseconds of a clock that never runs backwards; drives the expiry.
    using Clock = std::function<qint64()>;

    explicit WorkerLV(QObject *parent = nullptr);
    ~WorkerLV() override;

    // The absolute, clean form of a path, the form used as cache key. Empty stays empty.
    static QString normalisedPath(const QString &fileName);

    // Direct calls from the GUI thread.
    QSharedPointer<VyLog> findCachedLog(const QString &fileName);
    void uddfConversionAbort();
    void uddfVerificationAbort();
    // The answer to the overwrite question. The worker asks only while something is connected
    // to askYesYesToAllNoNoToAllQuestion (the window connects it while its batch dialog runs);
    // with nothing connected, or when the connection goes while it waits, it takes EscapeAnswer.
    void answerQuestion(int response);
    // Ends every wait of the worker so that its thread can quit: sets both abort flags, gives a
    // pending question its Escape answer and refuses later questions and loads. Any thread.
    void shutdown();

    // Set before the thread starts.
    void setLoadFunction(LoadFunction load);
    void setExportFunction(ExportFunction exportUddf);
    void setClock(Clock clock);

    // Worker thread only: whether a foreground, next or previous load is still waiting.
    bool hasPendingLoads() const;
    // Worker thread only: the number of cached logs.
    int cachedLogCount() const;

public slots:
    void onInitDialog();
    void selectedVyLogFile(QString fileName);
    void on_task_timer_background();
    void on_task_timer_foreground();
    void loadVyLogFile(QString fileName);
    void closeVyLogFile(QString fileName);
    void batchProcessUddf(QStringList fileNames);
    void verifyUddf(QStringList fileNames);
    void setMessageLevel(int msgLevel);
    void downloadRefreshRequired(QString filename);

signals:
    void selectFileResult(bool result);
    void loadFileResult(int result, QString fileName, bool inMemory);
    void reloadFileResult(int result, QString filename);
    void batchProcessUddfMessage(QString msg);
    void batchProcessUddfProgress(double progress);
    void batchProcessUddfCompleted();
    void verifyUddfMessage(QString msg);
    void verifyUddfProgress(double progress);
    void verifyUddfCompleted();
    void askYesNoQuestion(QString question);
    void askYesYesToAllNoNoToAllQuestion(QString question);

private:
    struct CachedLog
    {
        QString fileName; // the log's own file name (normalised); empty after an early failure
        QSharedPointer<VyLog> log;
        qint64 lastUsedMs = 0;
    };

    int findCachedLogIndex(const QString &fileName) const; // under m_mutex
    void planNeighbourLoads();
    void touchNeighbours();
    void touchCachedLog(const QString &fileName);
    void touchLocked(CachedLog &entry, qint64 now);
    // Loads a new log outside the cache; logs its failure and warnings.
    QSharedPointer<VyLog> loadLog(const QString &fileName, int &result);
    void appendToCache(const QSharedPointer<VyLog> &log);
    void removeFromCache(const QString &fileName);
    bool takeAbort(bool &flag);
    int askOverwrite(const QString &question);
    // Whether the batch may replace an existing document: asks, unless an earlier answer of
    // yes or no to all has decided it, and keeps such an answer for the files after.
    bool mayOverwrite(const QString &target, bool &yesToAll, bool &noToAll);
    // One log of the batch: reads it, asks before replacing its document `target`, writes the
    // document and tells the outcome. 1 when the document was written, else 0.
    int convertForBatch(const QString &fileName, const QString &target, bool &yesToAll,
                        bool &noToAll);
    bool fullTrace() const { return m_messageLevel >= 2; }

    // Waits on m_mutex; a standard condition unlocks and relocks it through QMutex's own inline
    // calls, which ThreadSanitizer sees (QWaitCondition does that inside Qt, unseen).
    std::condition_variable_any m_waitCondition;
    int m_answer = 0;
    bool m_answerPresent = false;
    std::atomic<int> m_messageLevel {0}; // read by the aborts on the GUI thread
    bool m_busy = false;
    bool m_conversionAbort = false;
    bool m_verificationAbort = false;
    bool m_shuttingDown = false;
    bool m_promptTickPending = false;
    mutable QMutex m_mutex;
    QList<CachedLog> m_cache;
    QString m_foregroundRequest;
    QString m_nextRequest;
    QString m_previousRequest;
    // Children of the worker, made on its thread by onInitDialog.
    QTimer *m_backgroundTimer = nullptr;
    QTimer *m_foregroundTimer = nullptr;
    QString m_loadingName;
    QString m_currentFile;

    LoadFunction m_load;
    ExportFunction m_export;
    Clock m_clock;
};
