#include "logmodel/workerlv.h"

#include "logmodel/neighbourplan.h"
#include "logmodel/uddfverifier.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vylog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// While it waits for an answer the worker looks this often whether anybody is still there to
// answer (the dialog may close, or the window's connection may go, without an answer).
constexpr int AnswerPollMs = 100;
constexpr double FullProgress = 100.0;

qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

WorkerLV::WorkerLV(QObject *parent)
    : QObject(parent),
      m_load([](VyLog &log, const QString &path) { return log.loadFile(path); }),
      m_export([](VyLog &log) { return log.exportUddf(false); }),
      m_clock(steadyMilliseconds)
{
}

WorkerLV::~WorkerLV()
{
    // Only the cache's share goes; a log a window still holds stays valid.
    QMutexLocker lock(&m_mutex);
    m_cache.clear();
}

QString WorkerLV::normalisedPath(const QString &fileName)
{
    if (fileName.isEmpty())
        return QString();
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

QSharedPointer<VyLog> WorkerLV::findCachedLog(const QString &fileName)
{
    const QString key = normalisedPath(fileName);
    QMutexLocker lock(&m_mutex);
    const int index = findCachedLogIndex(key);
    return index < 0 ? QSharedPointer<VyLog>() : m_cache.at(index).log;
}

void WorkerLV::uddfConversionAbort()
{
    if (fullTrace())
        qDebug().noquote() << "WorkerLV::uddfConversionAbort()";
    QMutexLocker lock(&m_mutex);
    m_conversionAbort = true;
}

void WorkerLV::uddfVerificationAbort()
{
    if (fullTrace())
        qDebug().noquote() << "WorkerLV::uddfVerificationAbort()";
    QMutexLocker lock(&m_mutex);
    m_verificationAbort = true;
}

void WorkerLV::answerQuestion(int response)
{
    QMutexLocker lock(&m_mutex);
    m_answer = response;
    m_answerPresent = true;
    m_waitCondition.notify_one();
}

void WorkerLV::shutdown()
{
    QMutexLocker lock(&m_mutex);
    m_shuttingDown = true;
    m_conversionAbort = true;
    m_verificationAbort = true;
    m_waitCondition.notify_all();
}

void WorkerLV::setLoadFunction(LoadFunction load)
{
    m_load = std::move(load);
}

void WorkerLV::setExportFunction(ExportFunction exportUddf)
{
    m_export = std::move(exportUddf);
}

void WorkerLV::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

bool WorkerLV::hasPendingLoads() const
{
    return !m_foregroundRequest.isEmpty() || !m_nextRequest.isEmpty()
        || !m_previousRequest.isEmpty();
}

int WorkerLV::cachedLogCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_cache.size());
}

void WorkerLV::onInitDialog()
{
    // Made here so that the timers belong to the worker's thread; as the worker's children they
    // go with it.
    if (m_foregroundTimer)
        return;
    m_foregroundTimer = new QTimer(this);
    m_foregroundTimer->setInterval(ForegroundIntervalMs);
    connect(m_foregroundTimer, &QTimer::timeout, this, &WorkerLV::on_task_timer_foreground);
    m_backgroundTimer = new QTimer(this);
    m_backgroundTimer->setInterval(BackgroundIntervalMs);
    connect(m_backgroundTimer, &QTimer::timeout, this, &WorkerLV::on_task_timer_background);
    m_foregroundTimer->start();
    m_backgroundTimer->start();
}

void WorkerLV::selectedVyLogFile(QString fileName)
{
    qDebug().noquote() << "WorkerLV::selectedVyLogFile() File selected" << fileName;
    m_currentFile = normalisedPath(fileName);
    emit selectFileResult(true);
}

void WorkerLV::on_task_timer_background()
{
    if (m_busy)
        return;
    {
        QMutexLocker lock(&m_mutex);
        if (m_cache.isEmpty())
            return;
    }
    touchNeighbours();
    const qint64 now = m_clock();

    QStringList expired;
    {
        QMutexLocker lock(&m_mutex);
        for (const CachedLog &entry : std::as_const(m_cache)) {
            // Whole seconds, so a log used 10.9 s ago stays and one used 11 s ago goes.
            const qint64 idleSeconds = (now - entry.lastUsedMs) / 1000;
            if (idleSeconds > ExpirySeconds && !entry.log->isModified())
                expired.append(entry.fileName);
        }
    }
    for (const QString &fileName : std::as_const(expired)) {
        if (m_messageLevel >= 1)
            qDebug().noquote() << fileName << "Removed";
        removeFromCache(fileName);
    }
}

void WorkerLV::on_task_timer_foreground()
{
    if (m_busy || !hasPendingLoads())
        return;
    {
        QMutexLocker lock(&m_mutex);
        if (m_shuttingDown)
            return;
    }
    m_busy = true;

    enum class Kind { Foreground, Next, Previous };
    Kind kind;
    if (!m_foregroundRequest.isEmpty()) {
        kind = Kind::Foreground;
        m_loadingName = std::exchange(m_foregroundRequest, QString());
    } else if (!m_nextRequest.isEmpty()) {
        kind = Kind::Next;
        m_loadingName = std::exchange(m_nextRequest, QString());
    } else {
        kind = Kind::Previous;
        m_loadingName = std::exchange(m_previousRequest, QString());
    }
    const QString key = normalisedPath(m_loadingName);

    bool cached;
    {
        QMutexLocker lock(&m_mutex);
        cached = findCachedLogIndex(key) >= 0;
    }

    if (kind == Kind::Foreground) {
        if (fullTrace())
            qDebug().noquote() << "WorkerLV::on_task_timer_foreground() Foreground Load"
                               << m_loadingName;
        int result = 0;
        // A preload may have brought the file in since the request; one log per file.
        if (!cached)
            appendToCache(loadLog(key, result));
        touchCachedLog(key);
        if (fullTrace())
            qDebug().noquote() << "WorkerLV::on_task_timer_foreground() Sending load result"
                               << m_loadingName;
        m_currentFile = key;
        emit loadFileResult(result, m_loadingName, cached);
        planNeighbourLoads();
    } else if (!cached) {
        if (fullTrace())
            qDebug().noquote() << (kind == Kind::Next
                                       ? "WorkerLV::on_task_timer_foreground() Next Load"
                                       : "WorkerLV::on_task_timer_foreground() Previous Load")
                               << m_loadingName;
        int result = 0;
        appendToCache(loadLog(key, result));
        touchCachedLog(key);
    }

    m_loadingName.clear();
    m_busy = false;
}

void WorkerLV::loadVyLogFile(QString fileName)
{
    const QString key = normalisedPath(fileName);
    bool cached;
    {
        QMutexLocker lock(&m_mutex);
        cached = findCachedLogIndex(key) >= 0;
    }
    if (cached) {
        // Logs enter the cache only once their load has returned, so there is nothing to wait
        // for here. This request is newer than one still waiting for its load: that one is
        // dropped, as it would be by any newer request.
        m_foregroundRequest.clear();
        touchCachedLog(key);
        m_currentFile = key;
        emit loadFileResult(0, fileName, true);
        planNeighbourLoads();
        return;
    }
    if (fullTrace())
        qDebug().noquote()
            << "WorkerLV::loadVyLogFile() File not in memory foreground load requested" << fileName;
    // A newer request replaces one that has not started; the replaced file gets no result.
    m_foregroundRequest = fileName;
    // Rather than wait up to a whole timer interval, tick once the requests already queued have
    // been seen, so that only the newest of them is loaded.
    if (m_foregroundTimer && !m_promptTickPending) {
        m_promptTickPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_promptTickPending = false;
                on_task_timer_foreground();
            },
            Qt::QueuedConnection);
    }
}

void WorkerLV::closeVyLogFile(QString fileName)
{
    m_busy = true;
    removeFromCache(normalisedPath(fileName));
    m_busy = false;
}

void WorkerLV::batchProcessUddf(QStringList fileNames)
{
    const int n = int(fileNames.size());
    emit batchProcessUddfMessage(n == 1 ? tr("Processing 1 file")
                                        : tr("Processing %1 files").arg(n));
    emit batchProcessUddfProgress(0);

    double progress = 0;
    bool yesToAll = false;
    bool noToAll = false;
    int saved = 0;
    for (const QString &fileName : std::as_const(fileNames)) {
        if (takeAbort(m_conversionAbort)) {
            emit batchProcessUddfMessage(tr("Aborted"));
            break;
        }
        const QString target = UddfWriter::fileNameFor(fileName);
        // "No to all" has answered for every later log whose document exists: it is skipped
        // without being read, whatever it holds.
        if (!noToAll || !QFileInfo::exists(target))
            saved += convertForBatch(fileName, target, yesToAll, noToAll);

        progress = std::min(FullProgress, progress + FullProgress / n);
        emit batchProcessUddfProgress(progress);
    }

    if (saved > 1)
        emit batchProcessUddfMessage(tr("Processed %1 files").arg(saved));
    else if (saved == 1)
        emit batchProcessUddfMessage(tr("Processed 1 file"));
    else
        emit batchProcessUddfMessage(QStringLiteral("Processed no files"));
    // An abort that came after the last file must not stop the next batch at its start.
    takeAbort(m_conversionAbort);
    emit batchProcessUddfCompleted();
}

int WorkerLV::convertForBatch(const QString &fileName, const QString &target, bool &yesToAll,
                              bool &noToAll)
{
    // The log is read before anything is asked: one that cannot be read, or holds only power-ons
    // at the surface, is reported at once, and its older document is neither asked about nor
    // touched.
    VyLog log;
    log.setMessageLevel(m_messageLevel);
    const bool loaded = m_load(log, normalisedPath(fileName)) == 0 && log.warnings().isEmpty();
    // The name from the list: a log whose load failed early has none of its own.
    const auto failed = [&] { emit batchProcessUddfMessage(tr("Failed\t%1").arg(fileName)); };
    // There is no dive to describe, and nothing is written.
    const auto noDive = [&] {
        emit batchProcessUddfMessage(tr("Not converted\t%1\tThe log holds no dive").arg(fileName));
    };
    if (!loaded) {
        failed();
    } else if (!log.uddfSession()) {
        noDive();
    } else if (!QFileInfo::exists(target) || mayOverwrite(target, yesToAll, noToAll)) {
        const int exported = m_export(log);
        if (exported == VyLog::UddfWritten) {
            emit batchProcessUddfMessage(tr("Saved\t%1").arg(target));
            return 1;
        }
        if (exported == VyLog::UddfNoDive)
            noDive();
        else
            failed();
    }
    return 0;
}

void WorkerLV::verifyUddf(QStringList fileNames)
{
    const int n = int(fileNames.size());
    emit verifyUddfMessage(n == 1 ? tr("Verifying 1 file") : tr("Verifying %1 files").arg(n));
    emit verifyUddfProgress(0);

    double progress = 0;
    for (const QString &fileName : std::as_const(fileNames)) {
        if (takeAbort(m_verificationAbort)) {
            emit verifyUddfMessage(tr("Aborted"));
            break;
        }
        if (fullTrace())
            qDebug().noquote() << QStringLiteral("WorkerLV::verifyUddf Opening %1").arg(fileName);
        UddfVerifier verifier;
        const bool parsed = verifier.verify(fileName);
        const QString name = QFileInfo(fileName).fileName();
        QString line;
        if (!parsed)
            line = QStringLiteral("%1, V%2, Cannot be parsed - %3")
                       .arg(name, verifier.version(), verifier.errorText());
        else if (verifier.verified())
            line = QStringLiteral("%1, V%2, Verified OK.").arg(name, verifier.version());
        else
            line = QStringLiteral("%1, V%2, Is INVALID.").arg(name, verifier.version());
        emit verifyUddfMessage(line);
        progress = std::min(FullProgress, progress + FullProgress / n);
        if (fullTrace())
            qDebug().noquote() << "WorkerLV::verifyUddf progress =" << progress;
        emit verifyUddfProgress(progress);
    }

    emit verifyUddfMessage(QStringLiteral(" "));
    takeAbort(m_verificationAbort);
    emit verifyUddfCompleted();
}

namespace {

// Level changes on their way to the GUI thread. The posted call carries nothing: what it applies
// waits here, under a mutex, so the hand-over is plain to ThreadSanitizer too. The logs are held
// weakly (a change never keeps an evicted log alive), and the list is never destroyed, since a
// call posted as the program ends may still come.
struct LevelChange
{
    QList<QWeakPointer<VyLog>> logs;
    int level;
};
struct LevelChanges
{
    QMutex mutex;
    QList<LevelChange> pending;
};

LevelChanges &levelChanges()
{
    static LevelChanges *const changes = new LevelChanges;
    return *changes;
}

void applyLevelChanges()
{
    QList<LevelChange> changes;
    {
        QMutexLocker lock(&levelChanges().mutex);
        changes.swap(levelChanges().pending);
    }
    for (const LevelChange &change : std::as_const(changes)) {
        for (const QWeakPointer<VyLog> &weak : change.logs) {
            if (const QSharedPointer<VyLog> log = weak.toStrongRef())
                log->setMessageLevel(change.level);
        }
    }
}

} // namespace

void WorkerLV::setMessageLevel(int msgLevel)
{
    m_messageLevel = msgLevel;
    QList<QWeakPointer<VyLog>> logs;
    {
        QMutexLocker lock(&m_mutex);
        for (const CachedLog &entry : std::as_const(m_cache))
            logs.append(entry.log);
    }
    // A cached log is loaded: from now on only the GUI thread reads its level (while saving,
    // say). The level is therefore written there too, never from this thread under its feet.
    {
        QMutexLocker lock(&levelChanges().mutex);
        levelChanges().pending.append({std::move(logs), msgLevel});
    }
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || application->thread() == QThread::currentThread())
        applyLevelChanges();
    else
        QMetaObject::invokeMethod(application, &applyLevelChanges, Qt::QueuedConnection);
}

void WorkerLV::downloadRefreshRequired(QString filename)
{
    qDebug().noquote() << "Refresh required for" << filename;
    const QString key = normalisedPath(filename);
    {
        QMutexLocker lock(&m_mutex);
        if (findCachedLogIndex(key) < 0)
            return;
    }
    // The window may be drawing the cached log: load a fresh one and swap it in, so the shown
    // log is never rewritten under the window's feet. The window takes the new one from the cache
    // on reloadFileResult.
    m_busy = true;
    int result = 0;
    const QSharedPointer<VyLog> fresh = loadLog(key, result);
    {
        QMutexLocker lock(&m_mutex);
        const int index = findCachedLogIndex(key);
        if (index >= 0) {
            if (fresh->fileName().isEmpty()) {
                // The file can no longer be opened: the stale log goes, as it would on a request.
                m_cache.removeAt(index);
            } else {
                CachedLog &entry = m_cache[index];
                entry.log = fresh;
                touchLocked(entry, m_clock());
            }
        }
    }
    m_busy = false;
    emit reloadFileResult(result, filename);
}

int WorkerLV::findCachedLogIndex(const QString &fileName) const
{
    if (fileName.isEmpty())
        return -1;
    for (int i = 0; i < m_cache.size(); ++i) {
        if (m_cache.at(i).fileName == fileName)
            return i;
    }
    return -1;
}

void WorkerLV::planNeighbourLoads()
{
    const NeighbourPlan plan(m_currentFile);
    m_nextRequest.clear();
    m_previousRequest.clear();

    QMutexLocker lock(&m_mutex);
    const qint64 now = m_clock();
    // Only the files the window can step to are worth preloading.
    const QString next = plan.nextStep();
    if (!next.isEmpty()) {
        const int index = findCachedLogIndex(next);
        if (index >= 0)
            touchLocked(m_cache[index], now);
        else
            m_nextRequest = next;
    }
    const QString previous = plan.previousStep();
    if (!previous.isEmpty()) {
        const int index = findCachedLogIndex(previous);
        if (index >= 0)
            touchLocked(m_cache[index], now);
        else
            m_previousRequest = previous;
    }
}

void WorkerLV::touchNeighbours()
{
    const NeighbourPlan plan(m_currentFile);
    touchCachedLog(m_currentFile);
    touchCachedLog(plan.nextStep());
    touchCachedLog(plan.previousStep());
}

void WorkerLV::touchCachedLog(const QString &fileName)
{
    QMutexLocker lock(&m_mutex);
    const int index = findCachedLogIndex(fileName);
    if (index >= 0)
        touchLocked(m_cache[index], m_clock());
}

void WorkerLV::touchLocked(CachedLog &entry, qint64 now)
{
    // The time of last use stays in the worker's own entry: the log itself may be on show.
    entry.lastUsedMs = now;
}

QSharedPointer<VyLog> WorkerLV::loadLog(const QString &fileName, int &result)
{
    QSharedPointer<VyLog> log = QSharedPointer<VyLog>::create(nullptr);
    log->setMessageLevel(m_messageLevel);
    result = m_load(*log, fileName);
    if (result != 0)
        qDebug().noquote() << "VyLog LoadFile load failed -" << log->errorText();
    if (!log->warnings().isEmpty())
        qDebug().noquote() << "VyLog LoadFile has warnings -" << log->warnings();
    return log;
}

void WorkerLV::appendToCache(const QSharedPointer<VyLog> &log)
{
    // A log whose load failed before it took the file's name could never be found again; the
    // next request loads the file anew, so such a log is not kept.
    const QString fileName = log->fileName();
    if (fileName.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    CachedLog entry;
    entry.fileName = fileName;
    entry.log = log;
    entry.lastUsedMs = m_clock();
    m_cache.append(entry);
}

void WorkerLV::removeFromCache(const QString &fileName)
{
    QSharedPointer<VyLog> dropped;
    {
        QMutexLocker lock(&m_mutex);
        const int index = findCachedLogIndex(fileName);
        if (index < 0)
            return;
        dropped = m_cache.takeAt(index).log;
    }
    // The log itself goes, when this was the last share, outside the mutex.
}

bool WorkerLV::takeAbort(bool &flag)
{
    QMutexLocker lock(&m_mutex);
    const bool wasSet = flag || m_shuttingDown;
    flag = false;
    return wasSet;
}

bool WorkerLV::mayOverwrite(const QString &target, bool &yesToAll, bool &noToAll)
{
    if (yesToAll || noToAll)
        return yesToAll;
    const int answer
        = askOverwrite(tr("File %1 exists, Do you wish to overwrite it?").arg(target));
    switch (answer) {
    case AnswerYes:
        return true;
    case AnswerYesToAll:
        yesToAll = true;
        return true;
    case AnswerNo:
        return false;
    case AnswerNoToAll:
        noToAll = true;
        return false;
    default:
        qDebug().noquote() << "WorkerLV::batchProcessUddf Response Unknown" << answer;
        return false;
    }
}

int WorkerLV::askOverwrite(const QString &question)
{
    const QMetaMethod signal = QMetaMethod::fromSignal(&WorkerLV::askYesYesToAllNoNoToAllQuestion);
    {
        QMutexLocker lock(&m_mutex);
        m_answerPresent = false;
        // Nobody to answer: take what Escape would give rather than wait for ever.
        if (m_shuttingDown || !isSignalConnected(signal))
            return EscapeAnswer;
    }
    // Emitted outside the mutex so that a receiver on this thread could answer at once; the
    // flag set under the mutex keeps an early answer from being lost.
    emit askYesYesToAllNoNoToAllQuestion(question);

    QMutexLocker lock(&m_mutex);
    while (!m_answerPresent) {
        if (m_shuttingDown || !isSignalConnected(signal)) {
            qDebug().noquote() << "WorkerLV::batchProcessUddf - nobody to answer, taking"
                               << EscapeAnswer;
            return EscapeAnswer;
        }
        m_waitCondition.wait_for(m_mutex, std::chrono::milliseconds(AnswerPollMs));
    }
    m_answerPresent = false;
    return m_answer;
}
