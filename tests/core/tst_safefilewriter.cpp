#include "core/plainfilename.h"
#include "core/safefilewriter.h"
#include "core/staletemporaries.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/forkedchild.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the writer's syncs of the target's folder saw: this test's executable defines fsync(),
// which its own code calls before the C library's, and passes every call on. While a folder is
// watched, a sync of it counts as after the rename when the target holds the new bytes then, and
// can be made to fail.
namespace FolderSyncs {
std::atomic<bool> watching {false};
dev_t folderDevice = 0;
ino_t folderInode = 0;
QString target;
QByteArray newBytes;
std::atomic<int> afterRename {0};
std::atomic<int> beforeRename {0};
std::atomic<int> failure {0};

bool watch(const QString &folder, const QString &file, const QByteArray &bytes, int error)
{
    struct stat status;
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return false;
    folderDevice = status.st_dev;
    folderInode = status.st_ino;
    target = file;
    newBytes = bytes;
    afterRename = 0;
    beforeRename = 0;
    failure = error;
    watching = true;
    return true;
}
} // namespace FolderSyncs

// Called (once) from the next sync of a file that is no folder: the writer syncs its temporary
// between its first look at the target and the rename.
std::function<void()> duringFileSync;

} // namespace

extern "C" int fsync(int fd)
{
    using SyncFunction = int (*)(int);
    static const auto realSync = reinterpret_cast<SyncFunction>(dlsym(RTLD_NEXT, "fsync"));
    struct stat status;
    if (duringFileSync && ::fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode))
        std::exchange(duringFileSync, nullptr)();
    if (FolderSyncs::watching && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_dev == FolderSyncs::folderDevice
        && status.st_ino == FolderSyncs::folderInode) {
        QFile file(FolderSyncs::target);
        const bool renamed
            = file.open(QIODevice::ReadOnly) && file.readAll() == FolderSyncs::newBytes;
        ++(renamed ? FolderSyncs::afterRename : FolderSyncs::beforeRename);
        if (FolderSyncs::failure != 0) {
            errno = FolderSyncs::failure;
            return -1;
        }
    }
    return realSync(fd);
}

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

// A folder in memory where the machine has one: many writes there cost no disk syncs.
QString quickFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

mode_t permissions(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777
                                                                      : mode_t(0);
}

ino_t inodeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t(0);
}

bool setPermissions(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Our temporaries in a folder, of any file.
QStringList temporariesIn(const QString &folder)
{
    QStringList found;
    for (const QString &name : entries(folder)) {
        if (StaleTemporaries::isTemporaryWithSuffix(name, QString()))
            found.append(name);
    }
    return found;
}

// A writer in a process of its own that holds its temporary of `path`, the bytes written, until
// it is told to commit ("committed" or "failed" follows), or killed.
int holdingWriter(ForkedChild &child, const QString &path, const QByteArray &bytes)
{
    SafeFileWriter writer(path);
    if (!writer.open() || !writer.write(bytes))
        return 1;
    child.say("holding");
    if (child.listen() != "commit")
        return 2;
    const bool committed = writer.commit();
    child.say(committed ? "committed" : "failed " + writer.errorString().toUtf8());
    return committed ? 0 : 3;
}

// A settings writer in a process of its own with its private folder down beside the store at
// `store`, as it has while it reads or commits: a folder of the writer's name holding a copy of
// the store, held (flock) until the writer is told to go on, or killed.
int privateFolderWriter(ForkedChild &child, const QString &store)
{
    const QString folder = QFileInfo(store).dir().filePath(
        StaleTemporaries::newTemporaryName(QFileInfo(store).fileName()));
    if (!QDir().mkdir(folder) || !setPermissions(folder, 0700)
        || !putFile(QDir(folder).filePath(QStringLiteral("store.conf")), "[Settings]\nA=1\n"))
        return 1;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return 2;
    child.say("holding " + QFile::encodeName(QFileInfo(folder).fileName()));
    child.listen();
    return 0;
}

} // namespace

class TestSafeFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void writesNewAndReplacesRegularFiles();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void streamWriterFailureIsSeenAtCommit();
    void permissionsAreKept();
    void permissionsDecide_data();
    void permissionsDecide();
    void protectedBeforeTheRenameIsRefused_data();
    void protectedBeforeTheRenameIsRefused();
    void vanishedTargetIsWrittenAnew();
    void otherUsers_data();
    void otherUsers();
    void folderIsSyncedAfterTheRename_data();
    void folderIsSyncedAfterTheRename();
    void killedWritesAreClearedByTheNextWrite();
    void runningWriteOfAnotherProcessIsKept();
    void writersAndCleanUpsSideBySide();
    void linkSwappedInIsNeverFollowed();
    void plainFileNames_data();
    void plainFileNames();
    void plainFileNameIsCutAtTheByteLimit();
    void plainFileNameKeepsItsTail_data();
    void plainFileNameKeepsItsTail();
};

void TestSafeFileWriter::writesNewAndReplacesRegularFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dive.ccl"));
    QString error;
    QVERIFY(SafeFileWriter::writeFile(path, "first", &error));
    QCOMPARE(contents(path), QByteArray("first"));
    QVERIFY(SafeFileWriter::writeFile(path, "second, longer", &error));
    QCOMPARE(contents(path), QByteArray("second, longer"));
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("dive.ccl")});
}

void TestSafeFileWriter::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file outside") << QStringLiteral("link");
    QTest::newRow("dangling link") << QStringLiteral("dangling");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("named pipe") << QStringLiteral("fifo");
}

void TestSafeFileWriter::refusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString target = dir.filePath(QStringLiteral("dive.ccl"));
    const QString outside = elsewhere.filePath(QStringLiteral("victim"));
    if (kind == QLatin1String("link")) {
        QVERIFY(putFile(outside, "keep me"));
        QVERIFY(QFile::link(outside, target));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(outside, target));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dive.ccl")));
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    }

    QCOMPARE(SafeFileWriter::targetKind(target), SafeFileWriter::TargetKind::NotRegular);
    SafeFileWriter writer(target);
    QVERIFY(!writer.open());
    QVERIFY(writer.targetRefused());
    QVERIFY(writer.errorString().contains(QDir::toNativeSeparators(target)));
    QVERIFY(!writer.write("bytes"));
    QVERIFY(!writer.commit());
    QString error;
    QVERIFY(!SafeFileWriter::writeFile(target, "bytes", &error));
    QCOMPARE(error, SafeFileWriter::refusedText(target));

    // Nothing was written through the name, and nothing was left beside it.
    if (kind == QLatin1String("link"))
        QCOMPARE(contents(outside), QByteArray("keep me"));
    if (kind == QLatin1String("dangling"))
        QVERIFY(!QFile::exists(outside));
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("dive.ccl")});
    QCOMPARE(SafeFileWriter::targetKind(target), SafeFileWriter::TargetKind::NotRegular);
}

void TestSafeFileWriter::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("buffered");
    QTest::newRow("unbuffered") << false;
    QTest::newRow("buffered") << true;
}

void TestSafeFileWriter::failedWriteKeepsTheOldFile()
{
    QFETCH(bool, buffered);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("theme.thm"));
    QVERIFY(putFile(path, "old contents"));
    const QByteArray big(64 * 1024, 'x');
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.isActive());
        SafeFileWriter writer(
            path, buffered ? SafeFileWriter::Mode::Buffered : SafeFileWriter::Mode::Unbuffered);
        QVERIFY(writer.open());
        const bool wrote = writer.write(big);
        QVERIFY(buffered || !wrote);
        QVERIFY(!writer.commit());
        QVERIFY(!writer.errorString().isEmpty());
    }
    QCOMPARE(contents(path), QByteArray("old contents"));
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("theme.thm")});
}

void TestSafeFileWriter::streamWriterFailureIsSeenAtCommit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.uddf"));
    QVERIFY(putFile(path, "old export"));
    {
        FileSizeLimit limit(1000);
        QVERIFY(limit.isActive());
        SafeFileWriter writer(path, SafeFileWriter::Mode::Buffered);
        QVERIFY(writer.open());
        // Less than the device's buffer: the failure can only show in the final flush.
        QTextStream out(writer.device());
        out << QByteArray(3000, 'y');
        out.flush();
        QVERIFY(!writer.commit());
    }
    QCOMPARE(contents(path), QByteArray("old export"));
}

void TestSafeFileWriter::permissionsAreKept()
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("shared.thm"));
    QVERIFY(putFile(kept, "old"));
    QCOMPARE(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    QVERIFY(SafeFileWriter::writeFile(kept, "new"));
    QCOMPARE(contents(kept), QByteArray("new"));
    QCOMPARE(permissions(kept), mode_t(0640));

    // A new file gets what the process's mask leaves of read and write for everyone.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const QString fresh = dir.filePath(QStringLiteral("fresh.thm"));
    QVERIFY(SafeFileWriter::writeFile(fresh, "new"));
    QCOMPARE(permissions(fresh), mode_t(0666 & ~mask));
}

// The permissions of what stands under the name decide: a file the user made read-only (no write
// permission for anybody) is refused, also when the process may write anything (as root), and
// stays as it was; a file that may be written is replaced and keeps its permissions, even one
// nobody may read.
void TestSafeFileWriter::permissionsDecide_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("refused");
    QTest::newRow("read-only for all (0444)") << 0444u << true;
    QTest::newRow("read-only for the owner (0400)") << 0400u << true;
    QTest::newRow("read and run (0555)") << 0555u << true;
    QTest::newRow("no permission at all (0000)") << 0000u << true;
    QTest::newRow("writable, unreadable (0200)") << 0200u << false;
    QTest::newRow("writable by the group alone (0060)") << 0060u << (::geteuid() != 0);
    QTest::newRow("ordinary (0644)") << 0644u << false;
}

void TestSafeFileWriter::permissionsDecide()
{
    QFETCH(uint, mode);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dive.ccl"));
    QVERIFY(putFile(path, "the user's dive"));
    QVERIFY(setPermissions(path, mode_t(mode)));
    const ino_t inode = inodeOf(path);
    const QString protectedText
        = SafeFileWriter::refusedText(path, SafeFileWriter::Refusal::WriteProtected);
    QVERIFY(protectedText.contains(QDir::toNativeSeparators(path)));
    QVERIFY(protectedText.contains(QLatin1String("write-protected")));

    SafeFileWriter writer(path);
    QCOMPARE(writer.open(), !refused);
    QCOMPARE(SafeFileWriter::isReplaceable(path), !refused);
    if (refused) {
        QVERIFY(writer.targetRefused());
        QCOMPARE(writer.refusal(), SafeFileWriter::Refusal::WriteProtected);
        QCOMPARE(writer.errorString(), protectedText);
        QCOMPARE(SafeFileWriter::refusalOf(path), SafeFileWriter::Refusal::WriteProtected);
        QCOMPARE(SafeFileWriter::refusedText(path), protectedText);
        QVERIFY(!writer.write("new"));
        QVERIFY(!writer.commit());
        QString error;
        QVERIFY(!SafeFileWriter::writeFile(path, "new", &error));
        QCOMPARE(error, protectedText);
    } else {
        QVERIFY(writer.write("new") && writer.commit());
    }
    QCOMPARE(permissions(path), mode_t(mode));
    QCOMPARE(inodeOf(path) == inode, refused);
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("dive.ccl")});
    QVERIFY(setPermissions(path, 0600)); // readable for the check, whoever runs the test
    QCOMPARE(contents(path), QByteArray(refused ? "the user's dive" : "new"));
}

// A file made read-only while its new bytes are written is not replaced either: made so before
// the commit, or during it, after its first look at the file, while the new bytes are synced to
// the disk (which may take a while) just before the rename.
void TestSafeFileWriter::protectedBeforeTheRenameIsRefused_data()
{
    QTest::addColumn<bool>("duringTheSync");
    QTest::newRow("before the commit") << false;
    QTest::newRow("while the new bytes are synced") << true;
}

void TestSafeFileWriter::protectedBeforeTheRenameIsRefused()
{
    QFETCH(bool, duringTheSync);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dive.ccl"));
    QVERIFY(putFile(path, "the user's dive"));
    SafeFileWriter writer(path);
    QVERIFY(writer.open());
    QVERIFY(writer.write("new"));
    bool protectedNow = false;
    const auto protect = [&path, &protectedNow] { protectedNow = setPermissions(path, 0444); };
    if (duringTheSync)
        duringFileSync = protect;
    else
        protect();
    const bool committed = writer.commit();
    duringFileSync = nullptr;
    QVERIFY(protectedNow);
    QVERIFY(!committed);
    QCOMPARE(writer.refusal(), SafeFileWriter::Refusal::WriteProtected);
    QCOMPARE(writer.errorString(),
             SafeFileWriter::refusedText(path, SafeFileWriter::Refusal::WriteProtected));
    QCOMPARE(contents(path), QByteArray("the user's dive"));
    QCOMPARE(permissions(path), mode_t(0444));
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("dive.ccl")});
}

// A file removed while its replacement is written comes back as the new file, with the
// permissions the old one had.
void TestSafeFileWriter::vanishedTargetIsWrittenAnew()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dive.ccl"));
    QVERIFY(putFile(path, "old"));
    QVERIFY(setPermissions(path, 0640));
    SafeFileWriter writer(path);
    QVERIFY(writer.open());
    QVERIFY(writer.write("new"));
    QVERIFY(QFile::remove(path));
    QVERIFY(writer.commit());
    QCOMPARE(contents(path), QByteArray("new"));
    QCOMPARE(permissions(path), mode_t(0640));
}

// Another user (the test, run as root, forks a process that becomes nobody) in a folder both may
// write: a file it may not write is refused, as QSaveFile refuses it; one it may write is
// replaced and keeps its permissions; a killed save's temporary of a user it cannot open stays,
// and so does a running save's of any user.
void TestSafeFileWriter::otherUsers_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("root's file, 0644") << 0644u << false;
    QTest::newRow("root's file, 0666") << 0666u << true;
}

void TestSafeFileWriter::otherUsers()
{
    QFETCH(uint, mode);
    QFETCH(bool, replaced);
    if (::geteuid() != 0)
        QSKIP("only root can run a process as another user");
    QTemporaryDir dir;
    QVERIFY(setPermissions(dir.path(), 0777));
    const QString path = dir.filePath(QStringLiteral("shared.ccl"));
    QVERIFY(putFile(path, "root's dive"));
    QVERIFY(setPermissions(path, mode_t(mode)));
    // Root's save still running, and root's save killed while it held its temporary (after the
    // other started: a write removes the temporaries that killed saves left in its folder).
    const QString running = dir.filePath(QStringLiteral("running.ccl"));
    ForkedChild root(
        [&running](ForkedChild &child) { return holdingWriter(child, running, "running"); });
    QCOMPARE(root.readLine(), QByteArray("holding"));
    const QStringList runningLeft = temporariesIn(dir.path());
    QCOMPARE(runningLeft.size(), 1);
    // A temporary that replaces a file is private to its owner until it is renamed.
    const QString other = dir.filePath(QStringLiteral("other.ccl"));
    QVERIFY(putFile(other, "root's other dive"));
    {
        ForkedChild killed(
            [&other](ForkedChild &child) { return holdingWriter(child, other, "killed"); });
        QCOMPARE(killed.readLine(), QByteArray("holding"));
        QCOMPARE(killed.kill(), SIGKILL);
    }
    const QStringList rootLeft = temporariesIn(dir.path());
    QCOMPARE(rootLeft.size(), 2);

    ForkedChild nobody(
        [&path](ForkedChild &child) {
            QString error;
            const bool written = SafeFileWriter::writeFile(path, "nobody's dive", &error);
            child.say(written ? QByteArray("written") : error.toUtf8());
            return 0;
        },
        ForkedChild::Nobody);
    const QByteArray said = nobody.readLine();
    QCOMPARE(nobody.wait(), 0);
    if (replaced) {
        QCOMPARE(said, QByteArray("written"));
        QCOMPARE(contents(path), QByteArray("nobody's dive"));
    } else {
        QCOMPARE(QString::fromUtf8(said),
                 SafeFileWriter::refusedText(path, SafeFileWriter::Refusal::WriteProtected));
        QCOMPARE(contents(path), QByteArray("root's dive"));
    }
    QCOMPARE(permissions(path), mode_t(mode));
    QCOMPARE(temporariesIn(dir.path()), rootLeft);

    // Root's next save clears what the killed save left, but not the running one's.
    QVERIFY(SafeFileWriter::writeFile(path, "root again"));
    QCOMPARE(temporariesIn(dir.path()), runningLeft);
    root.tell("commit");
    QCOMPARE(root.readLine(), QByteArray("committed"));
    QCOMPARE(root.wait(), 0);
    QCOMPARE(contents(running), QByteArray("running"));
    QCOMPARE(temporariesIn(dir.path()), QStringList());
}

// The rename is on the disk only once the folder is: the folder is synced after it. A file system
// that offers no such sync is no failure; a sync that fails is, so that nothing is reported saved
// that may not last (the new file is in place all the same).
void TestSafeFileWriter::folderIsSyncedAfterTheRename_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("reported");
    QTest::newRow("synced") << 0 << true;
    QTest::newRow("no folder syncs here") << EINVAL << true;
    QTest::newRow("the sync fails") << EIO << false;
}

void TestSafeFileWriter::folderIsSyncedAfterTheRename()
{
    QFETCH(int, error);
    QFETCH(bool, reported);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dive.ccl"));
    QVERIFY(putFile(path, "old"));
    QVERIFY(FolderSyncs::watch(dir.path(), path, "new", error));
    QString message;
    const bool written = SafeFileWriter::writeFile(path, "new", &message);
    FolderSyncs::watching = false;
    QCOMPARE(FolderSyncs::beforeRename.load(), 0);
    QCOMPARE(FolderSyncs::afterRename.load(), 1);
    QCOMPARE(written, reported);
    QCOMPARE(message, reported ? QString() : qt_error_string(error));
    QCOMPARE(contents(path), QByteArray("new"));
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("dive.ccl")});
}

// Saves killed while they held their temporaries (of this file and of another in the folder), and
// a settings writer killed while it had its private folder down, leave them; the next write in
// the folder removes them, and nothing else: a running writer's private folder, a user's files of
// similar names, and a link, a pipe or a folder holding a folder under one of our names, stay.
void TestSafeFileWriter::killedWritesAreClearedByTheNextWrite()
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QDir folder(dir.path());
    const QString path = folder.filePath(QStringLiteral("dive.ccl"));
    QVERIFY(putFile(path, "old"));
    // All hold theirs before any is killed: a write removes what killed writers left.
    const QString chart = folder.filePath(QStringLiteral("chart.png"));
    const QString store = folder.filePath(QStringLiteral("VyLumiVane.conf"));
    ForkedChild dive([&path](ForkedChild &child) {
        return holdingWriter(child, path, QByteArray(100000, 'd'));
    });
    QCOMPARE(dive.readLine(), QByteArray("holding"));
    ForkedChild picture([&chart](ForkedChild &child) {
        return holdingWriter(child, chart, QByteArray(100000, 'p'));
    });
    QCOMPARE(picture.readLine(), QByteArray("holding"));
    ForkedChild settings(
        [&store](ForkedChild &child) { return privateFolderWriter(child, store); });
    QVERIFY(settings.readLine().startsWith("holding "));
    ForkedChild liveSettings(
        [&store](ForkedChild &child) { return privateFolderWriter(child, store); });
    const QByteArray live = liveSettings.readLine();
    QVERIFY(live.startsWith("holding "));
    const QString liveFolder = QFile::decodeName(live.mid(8));
    QCOMPARE(dive.kill(), SIGKILL);
    QCOMPARE(picture.kill(), SIGKILL);
    QCOMPARE(settings.kill(), SIGKILL);
    QCOMPARE(temporariesIn(dir.path()).size(), 4);

    const QStringList usersFiles {QStringLiteral(".dive.ccl.vywrite-ABCDEF012345"),
                                  QStringLiteral("dive.ccl.vywrite-abcdef012345"),
                                  QStringLiteral(".dive.ccl.vywrite-abcdef01234"),
                                  QStringLiteral("dive.ccl.backup")};
    for (const QString &name : usersFiles)
        QVERIFY(putFile(folder.filePath(name), "the user's"));
    const QString victim = QDir(elsewhere.path()).filePath(QStringLiteral("victim"));
    QVERIFY(putFile(victim, "keep me"));
    const QString linkName = StaleTemporaries::newTemporaryName(QStringLiteral("dive.ccl"));
    QVERIFY(QFile::link(victim, folder.filePath(linkName)));
    // A writer's private folder holds its own files only: one holding a folder, or a file of
    // another name, is the user's.
    const QString folderName = StaleTemporaries::newTemporaryName(QStringLiteral("dive.ccl"));
    QVERIFY(folder.mkpath(folderName + QStringLiteral("/photos")));
    QVERIFY(putFile(folder.filePath(folderName + QStringLiteral("/notes.txt")), "the user's"));
    const QString filesFolderName
        = StaleTemporaries::newTemporaryName(QStringLiteral("VyLumiVane.conf"));
    QVERIFY(folder.mkdir(filesFolderName));
    QVERIFY(putFile(folder.filePath(filesFolderName + QStringLiteral("/notes.txt")), "the user's"));
    const QString pipeName = StaleTemporaries::newTemporaryName(QStringLiteral("dive.ccl"));
    QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath(pipeName)).constData(), 0600), 0);

    QVERIFY(SafeFileWriter::writeFile(path, "new"));
    QStringList expected
        = usersFiles
        + QStringList {linkName, folderName, filesFolderName, pipeName, liveFolder, "dive.ccl"};
    expected.sort();
    QStringList left = entries(dir.path());
    left.sort();
    QCOMPARE(left, expected);
    QCOMPARE(contents(path), QByteArray("new"));
    QCOMPARE(contents(victim), QByteArray("keep me"));
    QCOMPARE(entries(folder.filePath(folderName)),
             QStringList({QStringLiteral("notes.txt"), QStringLiteral("photos")}));
    QCOMPARE(entries(folder.filePath(liveFolder)), QStringList {QStringLiteral("store.conf")});
    QCOMPARE(entries(folder.filePath(filesFolderName)), QStringList {QStringLiteral("notes.txt")});
}

// A save running in another process keeps its temporary through this process's writes of the
// same file and a clean-up that takes every temporary as old, and then puts its file in place.
void TestSafeFileWriter::runningWriteOfAnotherProcessIsKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dive.ccl"));
    QVERIFY(putFile(path, "old"));
    ForkedChild other(
        [&path](ForkedChild &child) { return holdingWriter(child, path, "the other's"); });
    QCOMPARE(other.readLine(), QByteArray("holding"));
    const QStringList held = temporariesIn(dir.path());
    QCOMPARE(held.size(), 1);

    for (int i = 0; i < 5; ++i)
        QVERIFY(SafeFileWriter::writeFile(path, "ours " + QByteArray::number(i)));
    QCOMPARE(StaleTemporaries::removeInFolder(dir.path(), QStringLiteral(".ccl"),
                                              QDateTime::currentDateTime().addDays(1)),
             0);
    QCOMPARE(temporariesIn(dir.path()), held);
    QCOMPARE(contents(path), QByteArray("ours 4"));

    other.tell("commit");
    QCOMPARE(other.readLine(), QByteArray("committed"));
    QCOMPARE(other.wait(), 0);
    QCOMPARE(contents(path), QByteArray("the other's"));
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("dive.ccl")});
}

// Two processes write the same file over and over while a third writes it too and cleans the
// folder as a start does: between a temporary's creation and its hold a clean-up may take it, and
// the writer then makes another, so no write fails.
void TestSafeFileWriter::writersAndCleanUpsSideBySide()
{
    constexpr int Writes = 1500;
    QTemporaryDir dir(quickFolder() + QStringLiteral("/vy-side-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dive.ccl"));
    const auto writeMany = [&path](ForkedChild &child) {
        child.say("started");
        int failed = 0;
        QString error;
        for (int i = 0; i < Writes; ++i) {
            if (!SafeFileWriter::writeFile(path, QByteArray(512, char('a' + i % 26)), &error)
                && ++failed == 1) {
                child.say("failed: " + error.toUtf8());
            }
        }
        child.say("done " + QByteArray::number(failed));
        return 0;
    };
    ForkedChild first(writeMany);
    ForkedChild second(writeMany);
    QCOMPARE(first.readLine(), QByteArray("started"));
    QCOMPARE(second.readLine(), QByteArray("started"));
    int ownFailures = 0;
    int rounds = 0;
    QStringList said;
    const QDateTime future = QDateTime::currentDateTime().addDays(1);
    for (int done = 0; done < 2;) {
        StaleTemporaries::removeInFolder(dir.path(), QStringLiteral(".ccl"), future);
        ownFailures += SafeFileWriter::writeFile(path, "cleaner") ? 0 : 1;
        ++rounds;
        for (ForkedChild *child : {&first, &second}) {
            for (QByteArray line = child->readLine(0); !line.isEmpty(); line = child->readLine(0)) {
                said.append(QString::fromUtf8(line));
                done += line.startsWith("done ") ? 1 : 0;
            }
        }
    }
    QCOMPARE(first.wait(), 0);
    QCOMPARE(second.wait(), 0);
    QCOMPARE(said, QStringList({QStringLiteral("done 0"), QStringLiteral("done 0")}));
    QCOMPARE(ownFailures, 0);
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("dive.ccl")});
    qInfo("%d rounds of clean-up and write beside 2 x %d writes", rounds, Writes);
}

void TestSafeFileWriter::linkSwappedInIsNeverFollowed()
{
    // Another thread puts a link to a file outside the folder under the target's name and takes
    // it away again, over and over, while the file is written many times: whenever the link
    // appears, between the writer's check and its rename, nothing is written through it.
    constexpr int Writes = 20000;
    QTemporaryDir dir(quickFolder() + QStringLiteral("/vy-race-XXXXXX"));
    QTemporaryDir elsewhere(quickFolder() + QStringLiteral("/vy-outside-XXXXXX"));
    QVERIFY(dir.isValid() && elsewhere.isValid());
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    QVERIFY(putFile(victim, "keep me"));
    const QString target = dir.filePath(QStringLiteral("dive.ccl"));
    const QByteArray victimName = QFile::encodeName(victim);
    const QByteArray targetName = QFile::encodeName(target);

    std::atomic<bool> stop {false};
    std::atomic<int> linksMade {0};
    std::thread swapper([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            if (::symlink(victimName.constData(), targetName.constData()) == 0)
                linksMade.fetch_add(1, std::memory_order_relaxed);
            ::unlink(targetName.constData());
        }
    });
    int written = 0;
    for (int i = 0; i < Writes; ++i)
        written += SafeFileWriter::writeFile(target, "dive " + QByteArray::number(i)) ? 1 : 0;
    stop = true;
    swapper.join();

    QCOMPARE(contents(victim), QByteArray("keep me"));
    QCOMPARE(entries(elsewhere.path()), QStringList {QStringLiteral("victim")});
    QVERIFY(written > 0);
    QVERIFY(linksMade.load() > 0);
    // The refused and the interrupted writes left no temporary behind.
    const QStringList left = entries(dir.path());
    QVERIFY2(left.isEmpty() || left == QStringList {QStringLiteral("dive.ccl")},
             qPrintable(left.join(QStringLiteral(", "))));
    qInfo("%d of %d writes went through; the link was put in %d times", written, Writes,
          linksMade.load());
}

void TestSafeFileWriter::plainFileNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("ordinary serial") << QStringLiteral("10234") << QStringLiteral("10234");
    QTest::newRow("letters, space, dash")
        << QStringLiteral("VY-2 Serial 07") << QStringLiteral("VY-2 Serial 07");
    QTest::newRow("climbing out") << QStringLiteral("../../../../x")
                                  << QStringLiteral("_._.._.._.._x");
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QStringLiteral("_etc_passwd");
    QTest::newRow("back slashes") << QStringLiteral("..\\..\\x") << QStringLiteral("_._.._x");
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("_");
    QTest::newRow("hidden") << QStringLiteral(".profile") << QStringLiteral("_profile");
    QTest::newRow("empty") << QString() << QStringLiteral("_");
    QTest::newRow("control and NUL") << QStringLiteral("ab\ncd") + QChar(0) + QStringLiteral("\x7f")
                                     << QStringLiteral("ab_cd__");
    QTest::newRow("windows reserved")
        << QStringLiteral("a<b>c:d\"e|f?g*h") << QStringLiteral("a_b_c_d_e_f_g_h");
    QTest::newRow("other scripts kept")
        << QStringLiteral("Blå tema Ω") << QStringLiteral("Blå tema Ω");
    QTest::newRow("theme punctuation kept") << QStringLiteral("Night (red) & green, v2.1")
                                            << QStringLiteral("Night (red) & green, v2.1");
    QTest::newRow("device name") << QStringLiteral("CON") << QStringLiteral("_CON");
    QTest::newRow("device name, any case and extension")
        << QStringLiteral("nul .ccl") << QStringLiteral("_nul .ccl");
    QTest::newRow("numbered device") << QStringLiteral("com7") << QStringLiteral("_com7");
    QTest::newRow("device name within a name")
        << QStringLiteral("CONSOLE") << QStringLiteral("CONSOLE");
    QTest::newRow("lone surrogate")
        << QString(QChar(0xD800)) + QStringLiteral("x") << QStringLiteral("_x");
}

void TestSafeFileWriter::plainFileNames()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(PlainFileName::fromText(text), name);
}

void TestSafeFileWriter::plainFileNameIsCutAtTheByteLimit()
{
    const QString name = PlainFileName::fromText(QString(300, QChar(0x00E9))); // two bytes each
    QCOMPARE(name.toUtf8().size(), PlainFileName::MaxBytes);
    QCOMPARE(PlainFileName::fromText(QString(500, QLatin1Char('a'))).size(),
             PlainFileName::MaxBytes);
}

void TestSafeFileWriter::plainFileNameKeepsItsTail_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("name");
    const QString date = QStringLiteral("_240317_094502");
    const int room = PlainFileName::MaxBytes - int(date.size());
    QTest::newRow("short text") << QStringLiteral("12C345678901") << date
                                << QStringLiteral("12C345678901_240317_094502");
    QTest::newRow("long text is cut, the tail not")
        << QString(300, QLatin1Char('a')) << date << QString(room, QLatin1Char('a')) + date;
    // Two bytes each: the cut leaves whole characters only.
    QTest::newRow("two-byte characters")
        << QString(300, QChar(0x00E9)) << date << QString(room / 2, QChar(0x00E9)) + date;
    // Three bytes each: 186 bytes of room hold 62 characters.
    QTest::newRow("three-byte characters")
        << QString(300, QChar(0x4E2D)) << date << QString(room / 3, QChar(0x4E2D)) + date;
    // Four bytes each (a surrogate pair): 46 characters, never half a pair.
    const QString letter = QStringLiteral("\U00020BB7");
    QTest::newRow("four-byte characters")
        << letter.repeated(300) << date << letter.repeated(room / 4) + date;
    QTest::newRow("unsafe tail made plain")
        << QStringLiteral("SN") << QStringLiteral("_a/../b") << QStringLiteral("SN_a_.._b");
    QTest::newRow("empty text, hidden tail")
        << QString() << QStringLiteral(".ccl") << QStringLiteral("_ccl");
    QTest::newRow("device name across text and tail")
        << QStringLiteral("nul") << QStringLiteral(".ccl") << QStringLiteral("_nul.ccl");
    QTest::newRow("tail beyond the limit is cut with the text")
        << QStringLiteral("SN") << QString(250, QLatin1Char('t'))
        << QStringLiteral("SN") + QString(PlainFileName::MaxBytes - 2, QLatin1Char('t'));
}

void TestSafeFileWriter::plainFileNameKeepsItsTail()
{
    QFETCH(QString, text);
    QFETCH(QString, tail);
    QFETCH(QString, name);
    const QString made = PlainFileName::fromText(text, tail);
    QCOMPARE(made, name);
    QVERIFY(made.toUtf8().size() <= PlainFileName::MaxBytes + 1); // "_" before a device name
    QCOMPARE(QString::fromUtf8(made.toUtf8()), made);
}

QTEST_GUILESS_MAIN(TestSafeFileWriter)
#include "tst_safefilewriter.moc"
