#include "session/remotesupportlogreply.h"

#include "session/oskmessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Fixed bytes a parameter adds to a frame besides its contents: the tag, and for texts and byte
// arrays their count.
constexpr qint64 TaggedCountBytes = 5;
constexpr qint64 TaggedIntBytes = 5;

// The log-file replies carry no request's number.
constexpr uint LogReplyNumber = 0;

// A file is read, and the frame signed, this much at a time, so that a dropped request stops soon.
constexpr qint64 ChunkBytes = 1024 * 1024;

// A log file of the program's own is a regular file with one link: a symbolic link leads
// elsewhere, and a hard link is another name of a file that may live anywhere, not a log this
// program wrote.
#ifdef Q_OS_UNIX
bool isOwnLogFile(const struct stat &status)
{
    return S_ISREG(status.st_mode) && status.st_nlink == 1;
}
#endif

bool isOwnLogFile(const QFileInfo &info)
{
    if (!info.isFile() || info.isSymLink())
        return false;
#ifdef Q_OS_UNIX
    struct stat status;
    return ::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &status) == 0
        && isOwnLogFile(status);
#else
    return true;
#endif
}

// The diagnostic folder's own log files, newest first.
QFileInfoList logFilesNewestFirst()
{
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    QFileInfoList files;
    const QFileInfoList listed = folder.entryInfoList(
        {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time);
    for (const QFileInfo &info : listed) {
        if (isOwnLogFile(info))
            files.append(info);
    }
    return files;
}

// Opens a listed log file only if it is, as opened, still one of the program's own: checked on
// the open file itself, so nothing put in the file's place after the listing gets through.
bool openOwnLogFile(const QString &path, QFile *file)
{
#ifdef Q_OS_UNIX
    // Non-blocking, so that a pipe put in the file's place cannot stall the reading.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !isOwnLogFile(status)) {
        ::close(fd);
        return false;
    }
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    file->setFileName(path);
    return file->open(QIODevice::ReadOnly);
#endif
}

} // namespace

bool RemoteSupportLogReply::dropped(quint64 ticket) const
{
    return ticket != 0 && ticket <= m_cancelledUpTo.load();
}

RemoteSupportLogReply::RemoteSupportLogReply(qint64 maxLength, QObject *parent)
    : QObject(parent), m_maxLength(maxLength)
{
}

RemoteSupportLogReply::~RemoteSupportLogReply()
{
    cancel();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

quint64 RemoteSupportLogReply::request(int selector)
{
    quint64 ticket = 0;
    StageObserver observer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        observer = m_observer;
    }
    if (observer)
        observer(RequestBegins, 0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ticket = ++m_lastTicket;
        m_waiting.push_back(Job {ticket, selector, observer});
        // The thread starts with the first request: most sessions never ask for the logs.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
    if (observer)
        observer(RequestQueued, 0);
    return ticket;
}

void RemoteSupportLogReply::cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelledUpTo = m_lastTicket;
    m_waiting.clear();
    m_done.clear();
}

void RemoteSupportLogReply::setStageObserver(StageObserver observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = std::move(observer);
}

void RemoteSupportLogReply::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping)
            return;
        const Job job = m_waiting.front();
        m_waiting.pop_front();
        lock.unlock();
        Reply reply = build(job);
        lock.lock();
        if (dropped(job.ticket))
            continue;
        m_done.push_back(Done {std::move(reply), job.observer});
        // One notice per finished request; each takes whatever is done by then.
        QMetaObject::invokeMethod(this, &RemoteSupportLogReply::deliver, Qt::QueuedConnection);
    }
}

void RemoteSupportLogReply::deliver()
{
    std::deque<Done> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        done.swap(m_done);
    }
    for (const Done &entry : done) {
        // A request dropped after it was done is not delivered either.
        if (dropped(entry.reply.ticket))
            continue;
        if (entry.observer)
            entry.observer(HandOverBegins, 0);
        emit built(entry.reply);
        if (entry.observer)
            entry.observer(HandedOver, entry.reply.frame.size());
    }
}

RemoteSupportLogReply::Reply RemoteSupportLogReply::build(const Job &job) const
{
    const auto observe = [&job](Stage stage, qint64 bytes) {
        if (job.observer)
            job.observer(stage, bytes);
    };
    Reply result;
    result.ticket = job.ticket;
    const QFileInfoList files = logFilesNewestFirst();
    observe(Listing, 0);
    if (files.isEmpty())
        return result;
    result.anyFile = true;
    QFileInfoList chosen;
    if (job.selector == NewestFile)
        chosen.append(files.first());
    else if (job.selector == AllFiles)
        chosen = files;

    OskMessage reply(OskEndUserClient, VyResultRequestLogs, LogReplyNumber);
    qint64 frameLength = OskMessage::EmptyFrameLength + TaggedIntBytes;
    for (const QFileInfo &info : chosen) {
        if (dropped(job.ticket))
            return result;
        const QByteArray name = info.fileName().toLatin1();
        const qint64 fixed = TaggedCountBytes + name.size() + TaggedIntBytes + TaggedCountBytes;
        const qint64 room = m_maxLength - frameLength - fixed;
        if (room < 0)
            continue;
        // The listing's size settles most files without opening them.
        if (info.size() > room) {
            result.tooLarge.append(info.fileName());
            continue;
        }
        QFile file;
        if (!openOwnLogFile(info.absoluteFilePath(), &file))
            continue;
        // One byte more than fits tells a file that grew meanwhile.
        QByteArray content;
        while (content.size() <= room) {
            if (dropped(job.ticket))
                return result;
            const QByteArray chunk = file.read(qMin(ChunkBytes, room + 1 - content.size()));
            if (chunk.isEmpty())
                break;
            content.append(chunk);
            observe(Reading, chunk.size());
        }
        if (content.size() > room) {
            result.tooLarge.append(info.fileName());
            continue;
        }
        frameLength += fixed + content.size();
        ++result.count;
        if (result.count == 1)
            reply.addParameter(result.count);
        else
            reply.setParameter(0, result.count);
        reply.addParameter(info.fileName());
        reply.addParameter(qint64(content.size()));
        reply.addParameter(content);
    }
    if (dropped(job.ticket))
        return result;
    QByteArray frame;
    reply.toUnsignedByteArray(frame);
    observe(Building, frame.size());
    const bool signedWhole = OskMessage::signFrame(frame, ChunkBytes, [&](qint64 bytes) {
        observe(Signing, bytes);
        return !dropped(job.ticket);
    });
    if (!signedWhole)
        return result;
    result.frame = std::move(frame);
    result.headerHex = reply.headerHex();
    return result;
}
