// Settings changed through SettingsWriter: the changes reach the store, and only they do: what
// other writers stored meanwhile stays, in this process or in others committing at the same moment
// (the test runs itself as those other processes), and each key is as its last writer left it. A
// write that cannot be made whole (a full disk) or a store that cannot be read keeps the earlier
// store as it was, is told once with its cause, and nothing of the store is left outside its folder
// or beside it. The store's lock is waited for as long as the thread may wait, whoever else
// commits, and taken over when it is left over, also on a file system without file locks.

#include "core/settingslock.h"
#include "core/settingswriter.h"
#include "core/staletemporaries.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/forkedchild.h"
#include "tests/support/machineid.h"
#include "tests/support/nofilelocks.h"
#include "tests/support/openwatch.h"
#include "tests/support/settingschild.h"
#include "tests/support/sleepcount.h"
#include "tests/support/stalledremoval.h"
#include "tests/support/standin.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Everything in a folder, hidden or not, folders too.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                               | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// A store of about 100 kB, as a user's grows over the years.
void fillLarge(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    for (int i = 0; i < 1000; ++i)
        settings.setValue(QStringLiteral("Settings/Group %1/Key %2").arg(i % 9).arg(i),
                          QStringLiteral("a stored value of some length, number %1").arg(i));
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A lock as the program `program`, running as process `pid` on this machine, leaves it.
bool putLock(const QString &path, qint64 pid, const QByteArray &program)
{
    return putFile(path,
                   QByteArray::number(pid) + '\n' + program + '\n'
                       + QSysInfo::machineHostName().toUtf8() + '\n');
}

// Sets when a file or folder was last changed, `seconds` ago.
bool makeOld(const QString &path, int seconds)
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch() - qint64(seconds) * 1000;
    const timespec times[2] = {{time_t(ms / 1000), 0}, {time_t(ms / 1000), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW)
        == 0;
}

// A settings writer's private folder holding its copy of the store, as a writer leaves it.
bool putPrivateFolder(const QString &path)
{
    return QDir().mkdir(path)
        && putFile(QDir(path).filePath(QStringLiteral("store.conf")), "[Settings]\nA=1\n");
}

// A folder of the user nobody's own at `path`, too large to look through or shut to its owner:
// "own folder of many files" (20,000 empty files), "own deep folders" (a chain of 200 folders,
// each in the one before) or "own closed folder" (empty, mode 000).
bool putOwnFolder(const QString &kind, const QString &path)
{
    const uid_t nobody = SettingsChild::Nobody;
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0755) != 0 || ::chown(name.constData(), nobody, nobody) != 0)
        return false;
    if (kind == QLatin1String("own closed folder"))
        return ::chmod(name.constData(), 0) == 0;
    int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool made = fd >= 0;
    if (kind == QLatin1String("own folder of many files")) {
        for (int i = 0; made && i < 20000; ++i) {
            const QByteArray file = "empty-" + QByteArray::number(i);
            const int created
                = ::openat(fd, file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            made = created >= 0 && ::fchown(created, nobody, nobody) == 0;
            if (created >= 0)
                ::close(created);
        }
    } else {
        for (int depth = 0; made && depth < 200; ++depth) {
            const int inner = ::mkdirat(fd, "d", 0755) == 0
                ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                : -1;
            made = inner >= 0 && ::fchown(inner, nobody, nobody) == 0;
            ::close(fd);
            fd = inner;
        }
    }
    if (fd >= 0)
        ::close(fd);
    return made;
}

// Runs `command` through the shell as this process's user or as nobody, reading nothing: its
// exit code.
int runCommand(const QByteArray &command, bool asNobody)
{
    ForkedChild shell(
        [&command](ForkedChild &) {
            const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0)
                return 126;
            ::execl("/bin/sh", "sh", "-c", command.constData(), static_cast<char *>(nullptr));
            return 127;
        },
        asNobody ? std::optional<ForkedChild::User>(ForkedChild::Nobody) : std::nullopt);
    return shell.isStarted() ? shell.wait() : -1;
}

// The number of a process that has ended.
qint64 endedProcess()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    if (!process.waitForStarted())
        return -1;
    const qint64 pid = process.processId();
    return process.waitForFinished() ? pid : -1;
}

// The lines of a lock the toolkit writes on another machine, or on this one: the process's number,
// the program, the host name, then the machine's id (an empty line on a machine without one) and
// the id of its boot; an older toolkit writes neither (both empty here).
QByteArray lockLines(qint64 pid, const QString &host, const QByteArray &machineId,
                     const QByteArray &bootId, const QByteArray &program = "VyLumiVane")
{
    QByteArray lines = QByteArray::number(pid) + '\n' + program + '\n' + host.toUtf8() + '\n';
    if (!machineId.isEmpty() || !bootId.isEmpty())
        lines += machineId + '\n' + bootId + '\n';
    return lines;
}

// Another process that holds a lock of the given lines, as a live process on the machine the lines
// name holds it over a file system that shares the locks, until it is told to let go.
ForkedChild::Body holdLockOf(const QString &lockPath, const QByteArray &lines)
{
    return [lockPath, lines](ForkedChild &child) {
        const int fd = ::open(QFile::encodeName(lockPath).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0
            || ::write(fd, lines.constData(), size_t(lines.size())) != lines.size()) {
            return 1;
        }
        child.say("holding");
        child.listen();
        ::unlink(QFile::encodeName(lockPath).constData());
        return 0;
    };
}

// Another process of this program that holds the store's lock until it is told to let go.
ForkedChild::Body holdLock(const QString &lockPath)
{
    return [lockPath](ForkedChild &child) {
        QLockFile lock(lockPath);
        if (!lock.tryLock(0))
            return 1;
        child.say("holding");
        child.listen();
        return 0;
    };
}

QString programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// How long a child that should end at once may take before it counts as hung: far beyond any
// commit's wait, however loaded the machine.
constexpr int HangMs = 60000;

// A taker of a lock left over, for a whole table of trials: this test run again with this argument,
// the store and a file to tally its stalls in. Without file locks and with every change to the
// names of the lock's files slowed, for each line of its input (a prefix) it makes TakerCommits
// changes under that prefix, each by a writer of its own with one commit, as a SettingsChild with
// "wait" does: the first change made, it says "ready" and waits for a line to go. Then it reports
// how many commits failed and why the first did. It ends at the end of its input.
constexpr char TakerArgument[] = "--taker";
constexpr int TakerCommits = 3;

int takeTrials(const QStringList &arguments)
{
    if (arguments.size() < 2
        || !StalledRemoval::tallyInto(QFile::encodeName(arguments.at(1)).constData())) {
        return 2;
    }
    NoFileLocks::active = true;
    StalledRemoval::active = true;
    char line[512];
    while (std::fgets(line, sizeof line, stdin)) {
        const QString prefix = QString::fromUtf8(line).trimmed();
        int failed = 0;
        QString reason;
        int result = 0;
        // On a thread of its own, as a writer off the window's thread.
        std::thread writing([&] {
            result = SettingsChild::commitAll(
                {"set", arguments.at(0), prefix, QString::number(TakerCommits), "wait"}, false,
                &failed, &reason);
        });
        writing.join();
        if (result != 0)
            return result;
        std::printf("failed %d\n%s\n", failed, qPrintable(reason));
        std::fflush(stdout);
    }
    return 0;
}

// The test's side of a taker: started once, then told each trial's prefix.
class Taker
{
public:
    Taker(const QString &store, const QString &tally)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QLatin1String(TakerArgument), store, tally});
    }
    ~Taker()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(HangBound::ms(HangMs))) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Taker(const Taker &) = delete;
    Taker &operator=(const Taker &) = delete;

    // The trial's first change made under `prefix`, it is ready to commit.
    bool ready(const QString &prefix) { return send(prefix.toUtf8()) && readLine() == "ready"; }
    bool go() { return send("go"); }
    // Waits for the trial's end: how many commits failed (-1 when it did not report), and the
    // first failure's reason.
    int failures(QString *reason)
    {
        const QByteArray line = readLine();
        if (!line.startsWith("failed "))
            return -1;
        *reason = QString::fromUtf8(readLine());
        return line.mid(7).toInt();
    }

private:
    bool send(const QByteArray &line)
    {
        // Without an event loop the process's input is written only while it waits.
        return m_process.write(line + '\n') == line.size() + 1
            && m_process.waitForBytesWritten(HangBound::ms(HangMs));
    }
    // Its next line; empty once it ended, or said nothing for a hang's bound.
    QByteArray readLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(HangBound::ms(HangMs)))
                return QByteArray();
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
};

using SettingsChild::Child;
using SettingsChild::keyOf;
using SettingsChild::valueOf;

// A commit that waits sleeps between its looks at the lock, and the count shows it: a commit of
// the window's thread (in a forked copy of the test) waits out its time for a live process that
// holds the lock; one of a worker (a child started afresh) waits for one that lets go once the
// commit has looked at the lock twice (a look, a sleep, a look), and then commits.
void waitedForWithSleeps(const QString &store)
{
    const QString lockPath = SettingsLock::fileName(store);
    const QString key = QStringLiteral("Settings/Geometry Clock");
    {
        ForkedChild holder(holdLock(lockPath));
        QCOMPARE(holder.readLine(HangMs), QByteArray("holding"));
        ForkedChild window([&store, &key](ForkedChild &self) {
            SettingsWriter writer(store);
            writer.settings().setValue(key, QByteArray("window"));
            const SleepCount::Scope counting;
            self.say(writer.commit(SettingsWriter::Notice::Caller) ? QByteArray("committed")
                                                                   : writer.errorString().toUtf8());
            self.say(QByteArray::number(SleepCount::sleeps.load()));
            return 0;
        });
        QVERIFY(window.isStarted());
        QCOMPARE(QString::fromUtf8(window.readLine(HangMs)),
                 QStringLiteral("The settings store is in use by %1 (process %2), which did not "
                                "let go of it within 2 seconds.")
                     .arg(programName())
                     .arg(holder.pid()));
        const QByteArray sleeps = window.readLine(HangMs);
        QVERIFY2(sleeps.toInt() > 0, sleeps.constData());
        QCOMPARE(window.wait(), 0);
        holder.tell("let go");
        QCOMPARE(holder.wait(), 0);
    }
    ForkedChild holder(holdLock(lockPath));
    QCOMPARE(holder.readLine(HangMs), QByteArray("holding"));
    OpenWatch watch(lockPath);
    QVERIFY(watch.isWatching());
    Child worker({"set", store, QStringLiteral("Worker"), "1"});
    QVERIFY2(watch.waitForOpens(2, HangMs), "the commit did not look at the lock twice");
    holder.tell("let go");
    QCOMPARE(holder.wait(), 0);
    QString reason;
    QVERIFY2(worker.failures(&reason) == 0, qPrintable(reason));
    QVERIFY2(worker.sleeps() > 0, qPrintable(QString::number(worker.sleeps())));
    const QSettings settings(store, QSettings::IniFormat);
    QVERIFY(!settings.contains(key));
    QCOMPARE(settings.value(keyOf(QStringLiteral("Worker"), 0)).toString(),
             valueOf(QStringLiteral("Worker"), 0));
}

} // namespace

class TestSettingsWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void changesReachTheStore();
    void writesOfOthersMeanwhileStay();
    void onlyThisWritersChangesWin();
    void keyLeftAloneInAnotherProcessKeepsItsChange();
    void removingAKeyAnotherWriterAdded_data();
    void removingAKeyAnotherWriterAdded();
    void anotherWritersLockIsWaitedFor();
    void windowDoesNotWaitBehindAWorker();
    void lockLeftOrHeld_data();
    void lockLeftOrHeld();
    void withoutFileLocks();
    void lockOfAnotherMachine_data();
    void lockOfAnotherMachine();
    void takersOfALeftOverLockWithoutFileLocks_data();
    void takersOfALeftOverLockWithoutFileLocks();
    void takeoverFileInTheWay_data();
    void takeoverFileInTheWay();
    void staleLockOfAnotherUser_data();
    void staleLockOfAnotherUser();
    void somethingElseAtTheLocksName_data();
    void somethingElseAtTheLocksName();
    void unreadableStoreIsKept_data();
    void unreadableStoreIsKept();
    void nothingOfTheStoreLeftElsewhere();
    void readersSeeEveryWrite();
    void storeInANewFolderOrBehindALink();
    void storeRemovedMeanwhile();
    void cutShortStoresAreNotWhole_data();
    void cutShortStoresAreNotWhole();
    void fullDiskKeepsTheStoreAndIsToldOnce();
    void failedChangesGoWithTheNextCommit();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_store;
    int m_told = 0;
    QString m_toldFile;
    QString m_toldReason;
};

void TestSettingsWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = m_dir->filePath(QStringLiteral("VyLumiVane.conf"));
    m_told = 0;
    m_toldFile.clear();
    m_toldReason.clear();
    SettingsWriter::setFailureHandler([this](const QString &fileName, const QString &reason) {
        ++m_told;
        m_toldFile = fileName;
        m_toldReason = reason;
    });
}

void TestSettingsWriter::cleanup()
{
    SettingsWriter::setFailureHandler(nullptr);
}

void TestSettingsWriter::changesReachTheStore()
{
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        earlier.setValue(QStringLiteral("Settings/Kept"), QStringLiteral("kept"));
        earlier.setValue(QStringLiteral("Settings/Gone"), 1);
        earlier.setValue(QStringLiteral("Settings/Changed"), QStringLiteral("old"));
    }
    {
        SettingsWriter writer(m_store);
        QSettings &settings = writer.settings();
        QCOMPARE(settings.value(QStringLiteral("Settings/Changed")).toString(),
                 QStringLiteral("old"));
        settings.setValue(QStringLiteral("Settings/Changed"), QStringLiteral("new"));
        settings.remove(QStringLiteral("Settings/Gone"));
        settings.beginGroup(QStringLiteral("Settings"));
        settings.setValue(QStringLiteral("Geometry Clock"), QByteArray("\x01\x02\n\x03", 4));
        settings.setValue(QStringLiteral("List"), QStringList {"a", "b,c"});
        // Left open: the writer closes it.
        QVERIFY(writer.commit());
        QCOMPARE(writer.fileName(), m_store);
        // What was committed is still there to read.
        QCOMPARE(settings.value(QStringLiteral("Settings/Changed")).toString(),
                 QStringLiteral("new"));
        // Nothing more changed: nothing more is written when it goes.
    }
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.allKeys().size(), 4);
    QCOMPARE(store.value(QStringLiteral("Settings/Kept")).toString(), QStringLiteral("kept"));
    QCOMPARE(store.value(QStringLiteral("Settings/Changed")).toString(), QStringLiteral("new"));
    QCOMPARE(store.value(QStringLiteral("Settings/Geometry Clock")).toByteArray(),
             QByteArray("\x01\x02\n\x03", 4));
    QCOMPARE(store.value(QStringLiteral("Settings/List")).toStringList(),
             QStringList({"a", "b,c"}));
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
    QCOMPARE(m_told, 0);
}

void TestSettingsWriter::writesOfOthersMeanwhileStay()
{
    // Two dialogs open at once, each storing its own key when it closes.
    SettingsWriter first(m_store);
    {
        SettingsWriter second(m_store);
        second.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("c"));
    }
    first.settings().setValue(QStringLiteral("Settings/Geometry Upload"), QByteArray("u"));
    QVERIFY(first.commit());
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("Settings/Geometry Clock")).toByteArray(), "c");
    QCOMPARE(store.value(QStringLiteral("Settings/Geometry Upload")).toByteArray(), "u");
}

void TestSettingsWriter::onlyThisWritersChangesWin()
{
    const QString level = QStringLiteral("Settings/Message Level");
    const QString language = QStringLiteral("Settings/Language");
    const QString position = QStringLiteral("Settings/Main Position Qt6");
    const QString size = QStringLiteral("Settings/Main Size Qt6");
    const QString latitude = QStringLiteral("Settings/Location Lat");
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        earlier.setValue(level, 0);
        earlier.setValue(language, QStringLiteral("de"));
        earlier.setValue(size, QSize(800, 600));
    }
    // The window read the store at its start; meanwhile another writer changed three keys and
    // added one. At its close the window writes every key it holds: the level as it read it (no
    // change of its own, so the other writer's stays), its size as it read it (its own, so it is
    // written all the same); it removes the language and adds a key (its changes, which win).
    SettingsWriter window(m_store);
    {
        SettingsWriter dialog(m_store);
        dialog.settings().setValue(level, 1);
        dialog.settings().setValue(language, QStringLiteral("fr"));
        dialog.settings().setValue(position, QPoint(3, 4));
        dialog.settings().setValue(size, QSize(1024, 768));
    }
    window.keepOwn({size});
    window.settings().setValue(level, window.settings().value(level));
    window.settings().setValue(size, window.settings().value(size));
    window.settings().remove(language);
    window.settings().setValue(latitude, 1.5);
    QVERIFY(window.commit());
    {
        const QSettings store(m_store, QSettings::IniFormat);
        QCOMPARE(store.value(level).toInt(), 1);
        QVERIFY(!store.contains(language));
        QCOMPARE(store.value(position).toPoint(), QPoint(3, 4));
        QCOMPARE(store.value(size).toSize(), QSize(800, 600));
        QCOMPARE(store.value(latitude).toDouble(), 1.5);
    }
    // A value the window wrote is as it knows it from then on: set again later it is no change.
    {
        SettingsWriter dialog(m_store);
        dialog.settings().setValue(latitude, 2.5);
    }
    window.settings().setValue(latitude, 1.5);
    window.settings().setValue(level, 7);
    QVERIFY(window.commit());
    {
        const QSettings store(m_store, QSettings::IniFormat);
        QCOMPARE(store.value(latitude).toDouble(), 2.5);
        QCOMPARE(store.value(level).toInt(), 7);
    }
    // The same for a writer whose commit found the store as it had read it.
    SettingsWriter later(m_store);
    later.settings().setValue(latitude, 3.5);
    QVERIFY(later.commit());
    {
        SettingsWriter dialog(m_store);
        dialog.settings().setValue(latitude, 4.5);
    }
    later.settings().setValue(latitude, 3.5);
    QVERIFY(later.commit());
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(latitude).toDouble(), 4.5);
}

// Two copies of the program: a key one copy changed and the other left alone keeps the change,
// whichever writes last, though the other writes every key it holds.
void TestSettingsWriter::keyLeftAloneInAnotherProcessKeepsItsChange()
{
    const QString key = keyOf(QStringLiteral("Shared"), 0);
    const QString initial = QStringLiteral("initial");
    QSettings(m_store, QSettings::IniFormat).setValue(key, initial);

    // The other copy read the store, then this one changes the key; the other writes last.
    {
        Child other({"rewrite", m_store, QStringLiteral("Shared"), "1", "wait", "one"});
        QVERIFY(other.waitReady());
        {
            SettingsWriter writer(m_store);
            writer.settings().setValue(key, QStringLiteral("this copy's choice"));
        }
        QVERIFY(other.go());
        QCOMPARE(other.failures(), 0);
    }
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toString(),
             QStringLiteral("this copy's choice"));

    // This copy read the store, then the other changes the key; this one writes last.
    SettingsWriter window(m_store);
    const QVariant read = window.settings().value(key);
    {
        Child other({"set", m_store, QStringLiteral("Shared"), "1"});
        QCOMPARE(other.failures(), 0);
    }
    window.settings().setValue(key, read);
    QVERIFY(window.commit());
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toString(),
             valueOf(QStringLiteral("Shared"), 0));
}

void TestSettingsWriter::removingAKeyAnotherWriterAdded_data()
{
    QTest::addColumn<bool>("storeAtStart");
    QTest::addColumn<bool>("alsoSet");
    QTest::newRow("the removal alone") << true << false;
    QTest::newRow("no store yet when the writer read it") << false << false;
    QTest::newRow("with a key set beside it") << true << true;
}

// The window removes a key it never had, which another writer added after the window read the
// store: the removal changes nothing of the window's own, so the commit succeeds, the other
// writer's key stays, and a key set beside the removal is written.
void TestSettingsWriter::removingAKeyAnotherWriterAdded()
{
    QFETCH(bool, storeAtStart);
    QFETCH(bool, alsoSet);
    const QString added = QStringLiteral("Settings/File Tree Root");
    const QString set = QStringLiteral("Settings/Message Level");
    if (storeAtStart)
        QSettings(m_store, QSettings::IniFormat).setValue(QStringLiteral("Settings/Language"), "de");
    SettingsWriter window(m_store);
    {
        SettingsWriter other(m_store);
        other.settings().setValue(added, QStringLiteral("/home/other"));
    }
    window.settings().remove(added);
    if (alsoSet)
        window.settings().setValue(set, 2);
    QVERIFY2(window.commit(), qPrintable(window.errorString()));
    QCOMPARE(m_told, 0);
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.value(added).toString(), QStringLiteral("/home/other"));
    QCOMPARE(store.contains(set), alsoSet);
    QCOMPARE(store.value(QStringLiteral("Settings/Language")).toString(),
             storeAtStart ? QStringLiteral("de") : QString());
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
}

// Another process holds the store's lock: the commit waits for it, and when it is not let go of
// in time the commit fails, keeps the store and names who holds it.
void TestSettingsWriter::anotherWritersLockIsWaitedFor()
{
    const QString key = QStringLiteral("Settings/Geometry Clock");
    {
        SettingsWriter writer(m_store);
        writer.settings().setValue(key, QByteArray("before"));
    }
    const QByteArray before = fileBytes(m_store);
    const QString lockPath = SettingsLock::fileName(m_store);
    QLockFile other(lockPath);
    QVERIFY(other.tryLock(0));
    {
        SettingsWriter writer(m_store);
        writer.settings().setValue(key, QByteArray("waited"));
        // Let go of as soon as the commit waits for it (it reads the lock to judge its holder).
        OpenWatch watch(lockPath);
        QVERIFY(watch.isWatching());
        std::thread release([&other, &watch] {
            watch.waitForOpens(1, 60000);
            other.unlock();
        });
        const bool committed = writer.commit();
        release.join();
        QVERIFY2(committed, qPrintable(writer.errorString()));
    }
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "waited");

    QVERIFY(other.tryLock(0));
    const QByteArray waited = fileBytes(m_store);
    {
        // On the window's thread the commit waits about two seconds, not ten, and is told once.
        SettingsWriter writer(m_store);
        writer.settings().setValue(key, QByteArray("late"));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!writer.commit());
        // A deadline never passes early; how late it is seen depends on the machine's load.
        QVERIFY2(timer.elapsed() >= SettingsWriter::WindowLockWaitMs,
                 qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(writer.errorString(),
                 QStringLiteral("The settings store is in use by %1 (process %2), which did not "
                                "let go of it within 2 seconds.")
                     .arg(programName())
                     .arg(QCoreApplication::applicationPid()));
        QCOMPARE(m_told, 1);
        QCOMPARE(fileBytes(m_store), waited);
        // The same change is not waited for again: the next commit tries once.
        QVERIFY(!writer.commit());
        QCOMPARE(writer.errorString(),
                 QStringLiteral("The settings store is in use by %1 (process %2).")
                     .arg(programName())
                     .arg(QCoreApplication::applicationPid()));
        QCOMPARE(m_told, 1);
        other.unlock();
        // Let go of now: the change was kept for the next commit.
        QVERIFY(writer.commit());
        QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "late");
    }
    QCOMPARE(m_told, 1);

    // A writer that goes after a failed commit does not try, nor wait, a second time.
    QVERIFY(other.tryLock(0));
    {
        SettingsWriter writer(m_store);
        writer.settings().setValue(key, QByteArray("lost"));
        QVERIFY(!writer.commit(SettingsWriter::Notice::Caller));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("was not written")));
    }
    other.unlock();
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "late");
    // A good write: the next failure is told again.
    SettingsWriter good(m_store);
    good.settings().setValue(key, QByteArray("good"));
    QVERIFY(good.commit());
    QVERIFY(before != waited);
}

// Another process holds the store's lock and a device worker's commit waits for it (its ten
// seconds): a commit on the window's thread made meanwhile gives up after its own two seconds,
// not behind the worker's wait. Once the lock is let go of, the worker's commit goes through, and
// so does the window's next.
void TestSettingsWriter::windowDoesNotWaitBehindAWorker()
{
    const QString lockPath = SettingsLock::fileName(m_store);
    const QString workerKey = QStringLiteral("Settings/Download BT Read Time");
    const QString windowKey = QStringLiteral("Settings/Geometry Clock");
    QSettings(m_store, QSettings::IniFormat).setValue(QStringLiteral("Settings/Language"), "de");
    ForkedChild holder(holdLock(lockPath));
    QCOMPARE(holder.readLine(), QByteArray("holding"));
    OpenWatch watch(lockPath);
    QVERIFY(watch.isWatching());

    std::atomic<bool> workerDone {false};
    bool workerCommitted = false;
    QString workerError;
    std::thread worker([&] {
        SettingsWriter writer(m_store);
        writer.settings().setValue(workerKey, 0.25);
        workerCommitted = writer.commit(SettingsWriter::Notice::Caller);
        workerError = writer.errorString();
        workerDone = true;
    });
    auto letGo = qScopeGuard([&] {
        holder.tell("let go");
        worker.join();
    });
    // The worker waits for the lock: it reads the lock again and again to judge its holder.
    QVERIFY(QTest::qWaitFor([&watch] { return watch.opens() > 0; }, 60000));
    SettingsWriter window(m_store);
    window.settings().setValue(windowKey, QByteArray("window"));
    QVERIFY(!window.commit(SettingsWriter::Notice::Caller));
    QVERIFY2(!workerDone, "the window's commit waited for the worker's to end");
    QCOMPARE(window.errorString(),
             QStringLiteral("The settings store is in use by %1 (process %2), which did not let "
                            "go of it within 2 seconds.")
                 .arg(programName())
                 .arg(holder.pid()));

    letGo.dismiss();
    holder.tell("let go");
    worker.join();
    QCOMPARE(holder.wait(), 0);
    QVERIFY2(workerCommitted, qPrintable(workerError));
    QVERIFY2(window.commit(SettingsWriter::Notice::Caller), qPrintable(window.errorString()));
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.value(workerKey).toDouble(), 0.25);
    QCOMPARE(store.value(windowKey).toByteArray(), QByteArray("window"));
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
}

void TestSettingsWriter::lockLeftOrHeld_data()
{
    QTest::addColumn<QString>("maker");
    QTest::addColumn<bool>("fileLocks");
    QTest::addColumn<bool>("takenOver");
    for (const bool locks : {true, false}) {
        const char *where = locks ? "" : ", no file locks";
        QTest::addRow("a process that has ended%s", where) << "ended" << locks << true;
        // A number used again after a restart, by a program that is not this one.
        QTest::addRow("a live process of another program%s", where) << "other" << locks << true;
        QTest::addRow("this program in another process, holding it%s", where)
            << "holder" << locks << false;
    }
}

// A lock in the way of a commit on the window's thread: one its maker left when it ended is taken
// over at once, though its number may now be another program's; one a live process of this
// program holds is waited for, and the failure names that process and how long it was waited for.
// The same where the file system keeps no locks, and the process named tells alone.
void TestSettingsWriter::lockLeftOrHeld()
{
    QFETCH(QString, maker);
    QFETCH(bool, fileLocks);
    QFETCH(bool, takenOver);
    const QString lockPath = SettingsLock::fileName(m_store);
    const QString key = QStringLiteral("Settings/Geometry Clock");
    QSettings(m_store, QSettings::IniFormat).setValue(QStringLiteral("Settings/Language"), "de");
    const NoFileLocks::Scope noLocks(!fileLocks);
    const int refusedBefore = NoFileLocks::refused;
    QProcess otherProgram;
    std::optional<ForkedChild> holder;
    qint64 pid = 0;
    if (maker == QLatin1String("ended")) {
        pid = endedProcess();
        QVERIFY(pid > 0 && putLock(lockPath, pid, "VyLumiVane"));
    } else if (maker == QLatin1String("other")) {
        otherProgram.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(otherProgram.waitForStarted());
        pid = otherProgram.processId();
        QVERIFY(putLock(lockPath, pid, "VyLumiVane"));
    } else {
        holder.emplace(holdLock(lockPath));
        QCOMPARE(holder->readLine(), QByteArray("holding"));
        pid = holder->pid();
    }
    const auto stop = qScopeGuard([&otherProgram] {
        otherProgram.kill();
        otherProgram.waitForFinished();
    });

    SettingsWriter window(m_store);
    window.settings().setValue(key, QByteArray("window"));
    const bool committed = window.commit(SettingsWriter::Notice::Caller);
    QCOMPARE(NoFileLocks::refused > refusedBefore, !fileLocks);
    if (takenOver) {
        QVERIFY2(committed, qPrintable(window.errorString()));
        QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "window");
        QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
    } else {
        QVERIFY(!committed);
        QCOMPARE(window.errorString(),
                 QStringLiteral("The settings store is in use by %1 (process %2), which did not "
                                "let go of it within 2 seconds.")
                     .arg(programName())
                     .arg(pid));
        QVERIFY(QFileInfo::exists(lockPath));
        holder->tell("let go");
        QCOMPARE(holder->wait(), 0);
    }
}

// A home on a file system without file locks (an NFS home whose lock service is not running):
// settings are read and written there as the toolkit's own settings are, and nothing is left
// beside the store. What a writer killed a while ago left is removed; what a writer of another
// process may be using now stays.
void TestSettingsWriter::withoutFileLocks()
{
    QSettings(m_store, QSettings::IniFormat).setValue(QStringLiteral("Settings/Language"), "de");
    const QString killed = StaleTemporaries::newTemporaryName(QStringLiteral("VyLumiVane.conf"));
    const QString running = StaleTemporaries::newTemporaryName(QStringLiteral("VyLumiVane.conf"));
    QVERIFY(putPrivateFolder(m_dir->filePath(killed)));
    QVERIFY(makeOld(m_dir->filePath(killed), 2 * StaleTemporaries::StaleAfterSeconds));
    QVERIFY(putPrivateFolder(m_dir->filePath(running)));
    const NoFileLocks::Scope noLocks;
    const int refusedBefore = NoFileLocks::refused;
    for (int write = 0; write < 3; ++write) {
        SettingsWriter writer(m_store);
        QCOMPARE(writer.settings().value(QStringLiteral("Settings/Language")).toString(),
                 QStringLiteral("de"));
        writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"),
                                   QByteArray::number(write));
        QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
        QCOMPARE(QSettings(m_store, QSettings::IniFormat)
                     .value(QStringLiteral("Settings/Geometry Clock"))
                     .toByteArray(),
                 QByteArray::number(write));
        QCOMPARE(entries(m_dir->path()), QStringList({running, QStringLiteral("VyLumiVane.conf")}));
    }
    QVERIFY(NoFileLocks::refused > refusedBefore);
    QCOMPARE(m_told, 0);
}

void TestSettingsWriter::lockOfAnotherMachine_data()
{
    QTest::addColumn<QByteArray>("ownId"); // this machine's id; empty: it has none
    QTest::addColumn<QString>("host"); // "other", "this" machine's host name, or "controls"
    // The machine id in the lock: "this" (with this boot's id; an empty line where this machine
    // has none), "other", or "none" (no id lines, as an older toolkit writes).
    QTest::addColumn<QString>("machine");
    // The process named: "far" (one of the other machine), or "ended" (one here that has ended).
    QTest::addColumn<QString>("process");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("fileLocks");
    QTest::addColumn<bool>("held"); // a live process there holds it
    // Empty: taken over; %1 the lock, %2 the host named in it.
    QTest::addColumn<QString>("told");
    const int day = 24 * 3600;
    const QString unjudged = QStringLiteral(
        "The settings cannot be saved yet: their lock %1 was made by VyLumiVane on %3, and this "
        "file system keeps no file locks, so whether it is still in use cannot be told here "
        "before it is 30 seconds old. When the program no longer runs there, remove that file "
        "(for example: rm \"%1\").");
    const QString onTheMachine
        = QString(unjudged).replace(QLatin1String("%3"), QLatin1String("the machine %2"));
    const QString onAnotherNamed
        = QString(unjudged).replace(QLatin1String("%3"), QLatin1String("another machine named %2"));
    const QString heldThere = QStringLiteral(
        "The settings store is in use by VyLumiVane (process 999999 on %3), which did not let go "
        "of it within 2 seconds.");
    const QString unjudgedControls = QStringLiteral(
        "The settings cannot be saved yet: their lock %1 was made by Vy\\x1b[2JLumi\\x07Vane on "
        "the machine %2\\x1b]0;x\\x07, and this file system keeps no file locks, so whether it is "
        "still in use cannot be told here before it is 30 seconds old. When the program no longer "
        "runs there, remove that file (for example: rm \"%1\").");
    const QString heldControls = QStringLiteral(
        "The settings store is in use by Vy\\x1b[2JLumi\\x07Vane (process 999999 on the machine "
        "%2\\x1b]0;x\\x07), which did not let go of it within 2 seconds.");
    // Each row on a machine with an id, and on one without (a minimal root, many containers).
    for (const QByteArray &ownId : {QByteArray("0f1e2d3c4b5a69788796a5b4c3d2e1f0"), QByteArray()}) {
        const char *own
            = ownId.isEmpty() ? "this machine without an id" : "this machine with an id";
        const auto row = [own, &ownId](const char *name) -> QTestData & {
            return QTest::addRow("%s (%s)", name, own) << ownId;
        };
        row("another host, a day old") << "other"
                                       << "none"
                                       << "far" << day << true << false << "";
        // A host renamed since, or another machine cloned from this one's image: only the host
        // name tells it from this machine.
        row("this machine under its earlier name, a day old")
            << "other"
            << "this"
            << "far" << day << true << false << "";
        row("this host name on another machine, a day old") << "this"
                                                            << "other"
                                                            << "far" << day << true << false << "";
        row("another host, an hour old, no file locks") << "other"
                                                        << "none"
                                                        << "far" << 3600 << false << false << "";
        row("another host, held a day")
            << "other"
            << "other"
            << "far" << day << true << true
            << QString(heldThere).replace(QLatin1String("%3"), QLatin1String("the machine %2"));
        row("this host name on another machine, held a day")
            << "this"
            << "other"
            << "far" << day << true << true
            << QString(heldThere).replace(QLatin1String("%3"),
                                          QLatin1String("another machine named %2"));
        row("another host, a moment old, no file locks")
            << "other"
            << "none"
            << "far" << 0 << false << false << onTheMachine;
        // Taken for this machine's, the lock would be taken over: its process has ended here.
        row("this machine under its earlier name, a moment old, no file locks")
            << "other"
            << "this"
            << "far" << 0 << false << false << onTheMachine;
        // Nor does its boot id make it this machine's from an earlier boot.
        row("this host name on another machine, a moment old, no file locks")
            << "this"
            << "other"
            << "far" << 0 << false << false << onAnotherNamed;
        // This machine's own, whether it names this machine's id or none: its process is looked
        // at here, and has ended.
        row("this machine, its process ended, a moment old, no file locks")
            << "this"
            << "this"
            << "ended" << 0 << false << false << "";
        row("this host name without an id (an older toolkit's), its process ended, a moment old, "
            "no file locks")
            << "this"
            << "none"
            << "ended" << 0 << false << false << "";
        // Escape and bell bytes from the lock's lines reach neither a terminal nor the window.
        row("control characters in its lines, a moment old, no file locks")
            << "controls"
            << "none"
            << "far" << 0 << false << false << unjudgedControls;
        row("control characters in its lines, held a day")
            << "controls"
            << "other"
            << "far" << day << true << true << heldControls;
    }
}

// A lock made on another machine (a home shared by two machines, one of which died in a commit;
// a home restored onto a new installation; a host renamed after a crash) names a process that
// cannot be looked at from here. Nobody holding it, it is taken over once it is older than the
// toolkit's stale time, as the toolkit takes it over; one a live process holds is never taken,
// whatever machine it names. Where the file system keeps no locks, a young one is told with the
// machine it came from and the file to remove, not as a process of this machine: another host
// name and another machine id each make it another machine's, also on a machine that has no id
// of its own (there a lock naming any id is another machine's, and its boot id tells nothing).
// A lock of this machine's host name that names its id, or none, is this machine's. Control
// characters in its lines are shown spelled out. This machine's id is the row's, read by the
// toolkit as the machine's files would hold it.
void TestSettingsWriter::lockOfAnotherMachine()
{
    QFETCH(QByteArray, ownId);
    QFETCH(QString, host);
    QFETCH(QString, machine);
    QFETCH(QString, process);
    QFETCH(int, ageSeconds);
    QFETCH(bool, fileLocks);
    QFETCH(bool, held);
    QFETCH(QString, told);
    const MachineId::Scope thisMachine(ownId);
    QCOMPARE(QSysInfo::machineUniqueId(), ownId);
    const QString otherHost = QSysInfo::machineHostName() + QStringLiteral("-dive-shop");
    if (host == QLatin1String("this") && QSysInfo::machineHostName().isEmpty())
        QSKIP("this machine has no host name");
    const bool controls = host == QLatin1String("controls");
    const QByteArray id = machine == QLatin1String("this") ? ownId
        : machine == QLatin1String("other")                ? QByteArray(32, 'e')
                                                           : QByteArray();
    const QByteArray boot = machine == QLatin1String("this") ? QSysInfo::bootUniqueId()
        : machine == QLatin1String("other")                  ? QByteArray(36, '7')
                                                             : QByteArray();
    QVERIFY(machine != QLatin1String("this") || !boot.isEmpty());
    const qint64 pid = process == QLatin1String("ended") ? endedProcess() : 999999;
    QVERIFY(pid > 0);
    const QString named = host == QLatin1String("this") ? QSysInfo::machineHostName() : otherHost;
    const QByteArray lines
        = lockLines(pid, controls ? otherHost + QStringLiteral("\x1b]0;x\x07") : named, id, boot,
                    controls ? QByteArray("Vy\x1b[2JLumi\x07Vane") : QByteArray("VyLumiVane"));
    const QString lockPath = SettingsLock::fileName(m_store);
    const QString key = QStringLiteral("Settings/Geometry Clock");
    QSettings(m_store, QSettings::IniFormat).setValue(QStringLiteral("Settings/Language"), "de");
    std::optional<ForkedChild> holder;
    if (held) {
        holder.emplace(holdLockOf(lockPath, lines));
        QCOMPARE(holder->readLine(HangMs), QByteArray("holding"));
    } else {
        QVERIFY(putFile(lockPath, lines));
    }
    QVERIFY(makeOld(lockPath, ageSeconds));
    const QByteArray before = fileBytes(m_store);

    const NoFileLocks::Scope noLocks(!fileLocks);
    const int readsBefore = MachineId::reads;
    SettingsWriter window(m_store);
    window.settings().setValue(key, QByteArray("window"));
    const bool committed = window.commit(SettingsWriter::Notice::Caller);
    // Where the host name is this machine's, the id chosen for this machine was read to judge it.
    QVERIFY(host != QLatin1String("this") || MachineId::reads > readsBefore);
    if (told.isEmpty()) {
        QVERIFY2(committed, qPrintable(window.errorString()));
        QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "window");
        QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
        return;
    }
    QVERIFY2(!committed, "the lock was taken over");
    QCOMPARE(
        window.errorString(),
        QString(told).replace(QLatin1String("%1"), lockPath).replace(QLatin1String("%2"), named));
    QCOMPARE(fileBytes(lockPath), lines);
    QCOMPARE(fileBytes(m_store), before);
    if (holder) {
        holder->tell("let go");
        QCOMPARE(holder->wait(), 0);
    }
}

void TestSettingsWriter::takersOfALeftOverLockWithoutFileLocks_data()
{
    QTest::addColumn<bool>("killedTaker"); // a killed taker's takeover file stands as well
    QTest::newRow("a day-old lock of another host") << false;
    QTest::newRow("a day-old lock of another host and a killed taker's takeover file") << true;
}

// Four processes on a file system without file locks find one lock left over at one moment (of
// another machine, a day old), each slowed before every change to the names of the lock's files
// (its removal, the takeover file's, and whatever is made beside them to remove them), and commit
// three times each: only one of them at a time removes a file left over, so none removes the lock
// another has just made, no two write the store at once, and no change is lost. A takeover file a
// killed taker left beside it (its process has ended) is removed on the way, by one taker alone.
// Nothing is left beside the store. The stalls tallied show that the removals of the files left
// over were slowed in every trial. The takers live through all the trials, and the trials run
// five stores at a time, each store with takers of its own.
void TestSettingsWriter::takersOfALeftOverLockWithoutFileLocks()
{
    QFETCH(bool, killedTaker);
    constexpr int Trials = 30;
    constexpr int AtATime = 5;
    constexpr int Takers = 4;
    static_assert(Trials % AtATime == 0);
    const QByteArray lines = lockLines(999999, QSysInfo::machineHostName() + "-dive-shop",
                                       QByteArray(32, 'e'), QByteArray(36, '7'));
    struct Place
    {
        QString folder;
        QString store;
        QString tally; // outside the store's folder
        std::vector<std::unique_ptr<Taker>> takers;
    };
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    std::vector<Place> places(AtATime);
    for (int at = 0; at < AtATime; ++at) {
        Place &place = places[at];
        place.folder = m_dir->filePath(QString::number(at));
        QVERIFY(QDir().mkdir(place.folder));
        place.store = place.folder + QStringLiteral("/VyLumiVane.conf");
        place.tally = elsewhere.filePath(QString::number(at));
        QVERIFY(putFile(place.tally, QByteArray()));
        QSettings(place.store, QSettings::IniFormat)
            .setValue(QStringLiteral("Settings/Language"), "de");
        for (int taker = 0; taker < Takers; ++taker)
            place.takers.push_back(std::make_unique<Taker>(place.store, place.tally));
    }
    const auto prefix = [](int trial, int taker) {
        return QStringLiteral("Trial %1 taker %2").arg(trial).arg(taker);
    };
    for (int first = 0; first < Trials; first += AtATime) {
        for (Place &place : places) {
            const QString lockPath = SettingsLock::fileName(place.store);
            QVERIFY(putFile(lockPath, lines));
            QVERIFY(makeOld(lockPath, 24 * 3600));
            if (killedTaker) {
                const QString takeoverPath = lockPath + QStringLiteral(".rmlock");
                const qint64 pid = endedProcess();
                QVERIFY(pid > 0 && putLock(takeoverPath, pid, "VyLumiVane"));
                // Left a while ago, so that the stalls at its removal are told apart.
                QVERIFY(makeOld(takeoverPath, 120));
            }
            QVERIFY(putFile(place.tally, QByteArray()));
        }
        for (int at = 0; at < AtATime; ++at) {
            for (int taker = 0; taker < Takers; ++taker) {
                QVERIFY2(places[at].takers[taker]->ready(prefix(first + at, taker)),
                         "a taker did not get ready");
            }
        }
        for (const Place &place : places) {
            for (const auto &taker : place.takers)
                QVERIFY(taker->go());
        }
        for (int at = 0; at < AtATime; ++at) {
            const Place &place = places[at];
            const int trial = first + at;
            for (const auto &taker : place.takers) {
                QString reason;
                const int failed = taker->failures(&reason);
                QVERIFY2(failed == 0,
                         qPrintable(QStringLiteral("trial %1: %2 failed: %3")
                                        .arg(trial)
                                        .arg(failed)
                                        .arg(reason)));
            }
            const QSettings store(place.store, QSettings::IniFormat);
            QStringList lost;
            for (int taker = 0; taker < Takers; ++taker) {
                for (int commit = 0; commit < TakerCommits; ++commit) {
                    if (store.value(keyOf(prefix(trial, taker), commit)).toString()
                        != valueOf(prefix(trial, taker), commit)) {
                        lost << keyOf(prefix(trial, taker), commit);
                    }
                }
            }
            QVERIFY2(lost.isEmpty(),
                     qPrintable(QStringLiteral("trial %1: %2 of %3 changes written but lost: %4")
                                    .arg(trial)
                                    .arg(lost.size())
                                    .arg(Takers * TakerCommits)
                                    .arg(lost.join(QStringLiteral(", ")))));
            // Every removal of a file left over was slowed: the old lock's, and the takeover
            // file's.
            const QByteArray stalls = fileBytes(place.tally);
            QVERIFY2(stalls.count('L') > 0 && (!killedTaker || stalls.count('R') > 0),
                     qPrintable(QStringLiteral("trial %1: the removals of the files left over "
                                               "were not slowed (stalls: %2)")
                                    .arg(trial)
                                    .arg(QString::fromLatin1(stalls))));
            QCOMPARE(entries(place.folder), QStringList {QStringLiteral("VyLumiVane.conf")});
        }
    }
}

void TestSettingsWriter::takeoverFileInTheWay_data()
{
    QTest::addColumn<QString>("maker"); // of the file: "ended" here, "other machine", "holder" (a
                                        // live process of this program), or "pipe"
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("fileLocks");
    QTest::addColumn<bool>("lockLeftOver"); // a lock left over stands as well
    QTest::addColumn<QString>("told"); // empty: committed; %1 the file, %2 its maker
    // The file: "takeover" (<lock>.rmlock), "claim" (a claim on the removal of the lock left
    // over), "claim of a file gone" (a claim on a file that no longer stands under the lock's
    // name).
    QTest::addColumn<QString>("file");
    const QString takingOver = QStringLiteral(
        "The settings cannot be saved yet: %2 is taking over their lock, which was left over, and "
        "has not finished. If that program has ended, the file it left, %1, goes once it is 30 "
        "seconds old at the latest.");
    for (const bool locks : {true, false}) {
        const char *where = locks ? "" : ", no file locks";
        QTest::addRow("a killed taker's, beside the lock it was taking over%s", where)
            << "ended" << 0 << locks << true << ""
            << "takeover";
        QTest::addRow("a killed taker's, alone%s", where) << "ended" << 0 << locks << false << ""
                                                          << "takeover";
        // Without file locks the claim of a process killed while it removed the lock left over
        // gives way at once, and goes once the lock is removed; a claim on a file gone since goes
        // after the next removal of a file left over.
        QTest::addRow("a killed taker's claim on the lock left over%s", where)
            << "ended" << 0 << locks << true << ""
            << "claim";
        QTest::addRow("a killed taker's claim on a lock gone since%s", where)
            << "ended" << 0 << locks << true << ""
            << "claim of a file gone";
    }
    QTest::newRow("a taker's of another machine, a moment old, no file locks")
        << "other machine" << 0 << false << true << takingOver << "takeover";
    QTest::newRow("a taker's of another machine, an hour old, no file locks")
        << "other machine" << 3600 << false << true << ""
        << "takeover";
    QTest::newRow("a live taker's") << "holder" << 0 << true << true << takingOver << "takeover";
    QTest::newRow("a live taker's claim on the lock left over, no file locks")
        << "holder" << 0 << false << true << takingOver << "claim";
    QTest::newRow("a named pipe in its place")
        << "pipe" << 0 << true << true
        << "The settings cannot be saved: their lock %1 cannot be made, as in its place there is "
           "a named pipe (FIFO). Remove it (for example: rm \"%1\")."
        << "takeover";
}

// The file a takeover holds while it judges a lock left over again and removes it (the toolkit's
// <lock>.rmlock) is in the way of a commit that finds a lock left over. One a killed taker left is
// taken over as a lock is, and one that stands alone goes at the next commit; while one a live
// taker holds stands, the commit waits, and its failure names that taker and the file. Anything
// but a regular file there is never opened, and named. So is a claim on the removal of a file left
// over, which a taker makes where the file system keeps no locks. The commit runs in a forked copy
// of the test, so one that hangs fails the test.
void TestSettingsWriter::takeoverFileInTheWay()
{
    QFETCH(QString, maker);
    QFETCH(int, ageSeconds);
    QFETCH(bool, fileLocks);
    QFETCH(bool, lockLeftOver);
    QFETCH(QString, told);
    QFETCH(QString, file);
    const QString lockPath = SettingsLock::fileName(m_store);
    const QString key = QStringLiteral("Settings/Geometry Clock");
    QSettings(m_store, QSettings::IniFormat).setValue(QStringLiteral("Settings/Language"), "de");
    if (lockLeftOver) {
        const qint64 pid = endedProcess();
        QVERIFY(pid > 0 && putLock(lockPath, pid, "VyLumiVane"));
        QVERIFY(makeOld(lockPath, 3600));
    }
    QString takeoverPath = lockPath + QStringLiteral(".rmlock");
    if (file != QLatin1String("takeover")) {
        // Named by the inode of the file claimed: the lock's, or the store's (not the lock).
        struct stat claimed;
        QVERIFY(
            ::stat(
                QFile::encodeName(file == QLatin1String("claim") ? lockPath : m_store).constData(),
                &claimed)
            == 0);
        takeoverPath = lockPath + QStringLiteral(".claim-%1-1").arg(quint64(claimed.st_ino), 0, 16);
    }
    const QString otherHost = QSysInfo::machineHostName() + QStringLiteral("-dive-shop");
    std::optional<ForkedChild> holder;
    QString makerText;
    if (maker == QLatin1String("ended")) {
        const qint64 pid = endedProcess();
        QVERIFY(pid > 0 && putLock(takeoverPath, pid, "VyLumiVane"));
    } else if (maker == QLatin1String("other machine")) {
        QVERIFY(putFile(takeoverPath,
                        lockLines(999999, otherHost, QByteArray(32, 'e'), QByteArray(36, '7'))));
        makerText = QStringLiteral("VyLumiVane (process 999999 on the machine %1)").arg(otherHost);
    } else if (maker == QLatin1String("holder")) {
        // The toolkit's own takeover in another process.
        holder.emplace(holdLock(takeoverPath));
        QCOMPARE(holder->readLine(HangMs), QByteArray("holding"));
        makerText = QStringLiteral("%1 (process %2)").arg(programName()).arg(holder->pid());
    } else {
        QVERIFY(StandIn::put(QStringLiteral("pipe"), takeoverPath));
    }
    QVERIFY(makeOld(takeoverPath, ageSeconds));
    const QByteArray before = fileBytes(m_store);
    const QByteArray takeoverBefore
        = maker == QLatin1String("pipe") ? QByteArray() : fileBytes(takeoverPath);

    const NoFileLocks::Scope noLocks(!fileLocks);
    const QString store = m_store;
    ForkedChild window([&store, &key](ForkedChild &self) {
        SettingsWriter writer(store);
        writer.settings().setValue(key, QByteArray("window"));
        self.say(writer.commit(SettingsWriter::Notice::Caller) ? QByteArray("committed")
                                                               : writer.errorString().toUtf8());
        return 0;
    });
    QVERIFY(window.isStarted());
    const QByteArray said = window.readLine(HangMs);
    QVERIFY2(!said.isEmpty(), "the window's commit hung");
    QCOMPARE(window.wait(), 0);
    if (told.isEmpty()) {
        QCOMPARE(said, QByteArray("committed"));
        QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "window");
        QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
        return;
    }
    QCOMPARE(QString::fromUtf8(said),
             QString(told)
                 .replace(QLatin1String("%1"), takeoverPath)
                 .replace(QLatin1String("%2"), makerText));
    QCOMPARE(fileBytes(m_store), before);
    QVERIFY(QFileInfo::exists(lockPath));
    if (maker == QLatin1String("pipe")) {
        struct stat standing;
        QVERIFY(::lstat(QFile::encodeName(takeoverPath).constData(), &standing) == 0
                && S_ISFIFO(standing.st_mode));
        return;
    }
    QCOMPARE(fileBytes(takeoverPath), takeoverBefore);
    if (holder) {
        // Let go of: the lock left over is taken over.
        holder->tell("let go");
        QCOMPARE(holder->wait(), 0);
        SettingsWriter writer(m_store);
        writer.settings().setValue(key, QByteArray("later"));
        QVERIFY2(writer.commit(SettingsWriter::Notice::Caller), qPrintable(writer.errorString()));
        QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
    }
}

void TestSettingsWriter::staleLockOfAnotherUser_data()
{
    QTest::addColumn<QString>("maker");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<bool>("takenOver");
    QTest::addColumn<bool>("ownFolder"); // the folder is the user's, who may remove the lock
    QTest::newRow("a process that has ended, a folder open to all: taken over")
        << "ended" << 0644u << false << true << false;
    QTest::newRow("a live process of another program: taken over")
        << "other" << 0644u << false << true << false;
    QTest::newRow("a process that has ended, a sticky folder: kept, and told")
        << "ended" << 0644u << true << false << false;
    QTest::newRow("a lock the user may not open: kept, and told")
        << "ended" << 0600u << false << false << false;
    QTest::newRow("a lock the user may not open, in the user's own folder: told without sudo")
        << "ended" << 0600u << false << false << true;
}

// A lock left by a killed run of the program as root (mode 0644, or 0600 under umask 077): a writer
// of another user takes it over at once where it can judge it and may remove it, though its
// process number may run another program now. A lock it may not remove, or may not even open to
// judge, fails the commit at once, naming the file, the account it belongs to and how to remove
// it, never the process that made it; with sudo, unless the folder is the user's own, where the
// user may remove it as they are.
void TestSettingsWriter::staleLockOfAnotherUser()
{
    QFETCH(QString, maker);
    QFETCH(uint, mode);
    QFETCH(bool, sticky);
    QFETCH(bool, takenOver);
    QFETCH(bool, ownFolder);
    if (::geteuid() != 0)
        QSKIP("needs root, to leave a lock another user cannot open for writing");
    if (ownFolder)
        QVERIFY(::chown(QFile::encodeName(m_dir->path()).constData(), SettingsChild::Nobody,
                        SettingsChild::Nobody)
                == 0);
    else
        QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), sticky ? 01777 : 0777) == 0);
    const QString lockPath = SettingsLock::fileName(m_store);
    QProcess otherProgram;
    const auto stop = qScopeGuard([&otherProgram] {
        otherProgram.kill();
        otherProgram.waitForFinished();
    });
    qint64 pid = endedProcess();
    if (maker == QLatin1String("other")) {
        otherProgram.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(otherProgram.waitForStarted());
        pid = otherProgram.processId();
    }
    QVERIFY(pid > 0 && putLock(lockPath, pid, "VyLumiVane"));
    QVERIFY(::chmod(QFile::encodeName(lockPath).constData(), mode_t(mode)) == 0);
    QVERIFY(makeOld(lockPath, 3600));

    Child other({"set", m_store, QStringLiteral("Other"), "1", "nobody"});
    QString reason;
    const int failed = other.failures(&reason);
    QVERIFY2(!reason.contains(QString::number(pid)), qPrintable(reason));
    if (takenOver) {
        QVERIFY2(failed == 0, qPrintable(reason));
        QCOMPARE(QSettings(m_store, QSettings::IniFormat)
                     .value(keyOf(QStringLiteral("Other"), 0))
                     .toString(),
                 valueOf(QStringLiteral("Other"), 0));
        QVERIFY(!QFileInfo::exists(lockPath));
    } else {
        QCOMPARE(failed, 1);
        const QString remove = QStringLiteral("(for example: %1rm \"%2\")")
                                   .arg(ownFolder ? QString() : QStringLiteral("sudo "), lockPath);
        QVERIFY2(reason.contains(QStringLiteral("belongs to the account root"))
                     && reason.contains(remove),
                 qPrintable(reason));
        QVERIFY(QFileInfo::exists(lockPath));
    }
}

void TestSettingsWriter::somethingElseAtTheLocksName_data()
{
    QTest::addColumn<QString>("thing");
    QTest::addColumn<QString>("target"); // where a link leads, in a folder of its own
    QTest::addColumn<QString>("account"); // who commits: "this" account, or "nobody"
    QTest::addColumn<QString>("folder"); // the store's folder: "own", or "shared" (sticky)
    QTest::addColumn<QString>("told"); // %1 the lock, %2 where a link leads
    const QString start = QStringLiteral("The settings cannot be saved: their lock %1 cannot be "
                                         "made, as in its place there is ");
    const QString remove = QStringLiteral(". Remove it (for example: rm \"%1\").");
    const QString removeLink = QStringLiteral(". Remove the link (for example: rm \"%1\"); what "
                                              "it leads to stays.");
    const QString removeFolder = QStringLiteral(". Remove that folder, with whatever it holds (for "
                                                "example: rm -r \"%1\").");
    QTest::newRow("a named pipe") << "pipe"
                                  << ""
                                  << "this"
                                  << "own" << start + "a named pipe (FIFO)" + remove;
    QTest::newRow("a folder") << "folder"
                              << ""
                              << "this"
                              << "own" << start + "a folder" + removeFolder;
    QTest::newRow("a folder holding a file") << "full folder"
                                             << ""
                                             << "this"
                                             << "own" << start + "a folder" + removeFolder;
    QTest::newRow("a link to nothing")
        << "link"
        << "nothing"
        << "this"
        << "own" << start + "a symbolic link to %2, which does not exist" + removeLink;
    QTest::newRow("a link to a file elsewhere")
        << "link"
        << "file"
        << "this"
        << "own" << start + "a symbolic link to %2" + removeLink;
    QTest::newRow("a link to a pipe elsewhere")
        << "link"
        << "pipe"
        << "this"
        << "own" << start + "a symbolic link to %2" + removeLink;
    QTest::newRow("a socket") << "socket"
                              << ""
                              << "this"
                              << "own" << start + "a socket" + remove;
    QTest::newRow("a device") << "device"
                              << ""
                              << "this"
                              << "own" << start + "a character device" + remove;
    QTest::newRow("root's pipe in the user's own folder")
        << "pipe"
        << ""
        << "nobody"
        << "own" << start + "a named pipe (FIFO)" + remove;
    // Removing the folder takes removing what it holds, which only root may.
    QTest::newRow("root's folder holding a file, in the user's own folder")
        << "full folder"
        << ""
        << "nobody"
        << "own"
        << start
            + "a folder. It belongs to the account root. Remove that folder, with whatever it "
              "holds (for example: sudo rm -r \"%1\").";
    QTest::newRow("root's empty folder, in the user's own folder")
        << "folder"
        << ""
        << "nobody"
        << "own" << start + "a folder" + removeFolder;
    // This account's own folder: removed with what it holds as the account is, or after it gives
    // itself the rights; never told as another account's.
    QTest::newRow("a folder of its own too large to look through") << "own folder of many files"
                                                                   << ""
                                                                   << "nobody"
                                                                   << "own"
                                                                   << start
            + "a folder. It holds too much to judge here whether this account may remove all of "
              "it. Remove that folder, with whatever it holds (for example: rm -r \"%1\").";
    QTest::newRow("a folder of its own too deep to look through") << "own deep folders"
                                                                  << ""
                                                                  << "nobody"
                                                                  << "own"
                                                                  << start
            + "a folder. It holds too much to judge here whether this account may remove all of "
              "it. Remove that folder, with whatever it holds (for example: rm -r \"%1\").";
    QTest::newRow("an empty folder of its own that it may not open") << "own closed folder"
                                                                     << ""
                                                                     << "nobody"
                                                                     << "own"
                                                                     << start
            + "a folder. This account may not open or change all of that folder as it is: give "
              "it the rights, then remove the folder with whatever it holds (for example: chmod "
              "-R u+rwx \"%1\" && rm -r \"%1\").";
    QTest::newRow("root's pipe in a shared folder") << "pipe"
                                                    << ""
                                                    << "nobody"
                                                    << "shared"
                                                    << start
            + "a named pipe (FIFO). It belongs to the account root. Remove it (for example: "
              "sudo rm \"%1\").";
    // The control: a commit that waits is counted sleeping.
    QTest::newRow("a lock a live process holds a moment: waited for") << "held lock"
                                                                      << ""
                                                                      << "this"
                                                                      << "own"
                                                                      << "";
}

// Something no program makes as a lock stands under the lock's name: every commit, on the
// window's thread and off it, fails at once, saying what stands there and how to remove it (sudo
// only where something in the way is another account's; a folder of the user's own that they may
// not open is given its rights first, and one too large to look through is told so, with the
// plain command); it never waits on the open of a pipe, nor for a holder that is not there (it
// never sleeps between looks at the lock). What stands there and the store stay. Each
// commit runs in a child, so a commit that hangs fails the test rather than hanging it: the
// window's in a forked copy of the test, the worker's on a thread of a child started afresh (a
// forked copy may start no thread under ThreadSanitizer). The way to remove it that is told works
// for the account it is told to.
void TestSettingsWriter::somethingElseAtTheLocksName()
{
    QFETCH(QString, thing);
    QFETCH(QString, target);
    QFETCH(QString, account);
    QFETCH(QString, folder);
    QFETCH(QString, told);
    const bool asNobody = account == QLatin1String("nobody");
    if ((asNobody || thing == QLatin1String("device")) && ::geteuid() != 0)
        QSKIP("needs root, to make a device or to commit as another user");
    const QString lockPath = SettingsLock::fileName(m_store);
    const QString key = QStringLiteral("Settings/Geometry Clock");
    QSettings(m_store, QSettings::IniFormat).setValue(QStringLiteral("Settings/Language"), "de");
    if (thing == QLatin1String("held lock")) {
        waitedForWithSleeps(m_store);
        return;
    }
    const QByteArray before = fileBytes(m_store);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QString leadsTo;
    if (!target.isEmpty()) {
        leadsTo = elsewhere.filePath(target == QLatin1String("nothing") ? QStringLiteral("gone")
                                                                        : target);
        if (target == QLatin1String("file"))
            QVERIFY(putFile(leadsTo, "1234\nVyLumiVane\n"));
        else if (target == QLatin1String("pipe"))
            QVERIFY(StandIn::put(QStringLiteral("pipe"), leadsTo, QString()));
    }
    if (thing.startsWith(QLatin1String("own ")))
        QVERIFY(putOwnFolder(thing, lockPath));
    else if (!StandIn::put(thing, lockPath, leadsTo))
        QSKIP(qPrintable(QStringLiteral("cannot make %1 here: %2").arg(thing, qt_error_string())));
    if (asNobody) {
        const QByteArray dir = QFile::encodeName(m_dir->path());
        const uid_t nobody = SettingsChild::Nobody;
        if (folder == QLatin1String("own"))
            QVERIFY(::chown(dir.constData(), nobody, nobody) == 0);
        else
            QVERIFY(::chmod(dir.constData(), 01777) == 0);
        QVERIFY(::chown(QFile::encodeName(m_store).constData(), nobody, nobody) == 0);
    }
    struct stat standing;
    QVERIFY(::lstat(QFile::encodeName(lockPath).constData(), &standing) == 0);
    const QStringList beside = entries(m_dir->path());

    const QString store = m_store;
    ForkedChild child(
        [&store, &key](ForkedChild &self) {
            const auto commit = [&store, &key](const char *value) {
                SettingsWriter writer(store);
                writer.settings().setValue(key, QByteArray(value));
                return writer.commit(SettingsWriter::Notice::Caller)
                    ? QByteArray("committed")
                    : writer.errorString().toUtf8();
            };
            const SleepCount::Scope counting;
            self.say(commit("window"));
            self.say(QByteArray::number(SleepCount::sleeps.load()));
            return 0;
        },
        asNobody ? std::optional<ForkedChild::User>(ForkedChild::Nobody) : std::nullopt);
    QVERIFY(child.isStarted());
    const QString expected = leadsTo.isEmpty() ? told.arg(lockPath) : told.arg(lockPath, leadsTo);
    const QByteArray window = child.readLine(HangMs);
    QVERIFY2(!window.isEmpty(), "the window's commit hung");
    QCOMPARE(QString::fromUtf8(window), expected);
    // At once: the commit never waited for the lock (a wait would sleep between its looks).
    QCOMPARE(child.readLine(HangMs), QByteArray("0"));
    QCOMPARE(child.wait(), 0);
    QStringList workerArguments {"set", m_store, QStringLiteral("Worker"), "1"};
    if (asNobody)
        workerArguments << QStringLiteral("nobody");
    Child worker(workerArguments);
    QVERIFY2(worker.endsWithin(HangMs), "the worker's commit hung");
    QString workerTold;
    QCOMPARE(worker.failures(&workerTold), 1);
    QCOMPARE(workerTold, expected);
    QCOMPARE(worker.sleeps(), 0);

    struct stat after;
    QVERIFY(::lstat(QFile::encodeName(lockPath).constData(), &after) == 0);
    QCOMPARE(after.st_ino, standing.st_ino);
    QCOMPARE(after.st_mode, standing.st_mode);
    QCOMPARE(fileBytes(m_store), before);
    QCOMPARE(entries(m_dir->path()), beside);

    // The way told works for the account told it; what a link leads to stays.
    const QRegularExpressionMatch way
        = QRegularExpression(QStringLiteral("for example: (.+?)\\)[.;]")).match(expected);
    QVERIFY2(way.hasMatch(), qPrintable(expected));
    if (way.captured(1).startsWith(QLatin1String("sudo ")))
        return;
    QCOMPARE(runCommand(way.captured(1).toUtf8(), asNobody), 0);
    QVERIFY2(::lstat(QFile::encodeName(lockPath).constData(), &after) != 0 && errno == ENOENT,
             qPrintable(way.captured(1)));
    QCOMPARE(fileBytes(m_store), before);
    if (target == QLatin1String("file") || target == QLatin1String("pipe"))
        QVERIFY(QFileInfo::exists(leadsTo));
}

void TestSettingsWriter::unreadableStoreIsKept_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("damaged: a line the toolkit cannot read") << true;
    QTest::newRow("no permission to read it") << false;
}

// A store that exists but cannot be read is never replaced by only the commit's keys (50 keys
// became 1): the commit is refused with its cause and the store stays byte for byte.
void TestSettingsWriter::unreadableStoreIsKept()
{
    QFETCH(bool, damaged);
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        for (int i = 0; i < 50; ++i)
            earlier.setValue(keyOf(QStringLiteral("Stored"), i),
                             valueOf(QStringLiteral("Stored"), i));
    }
    if (damaged) {
        QFile file(m_store);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("a line without its equals sign\n") > 0);
    }
    const QByteArray before = fileBytes(m_store);
    QVERIFY(damaged || QFile::setPermissions(m_store, QFile::WriteOwner));

    QString reason;
    if (!damaged && ::geteuid() == 0) {
        // Root reads any file: the commit runs in a child that is the user nobody, who owns the
        // folder and the store but may not read the store.
        const uid_t nobody = SettingsChild::Nobody;
        QVERIFY(::chown(QFile::encodeName(m_dir->path()).constData(), nobody, nobody) == 0);
        QVERIFY(::chown(QFile::encodeName(m_store).constData(), nobody, nobody) == 0);
        Child child({"set", m_store, QStringLiteral("New"), "1", "nobody"});
        QCOMPARE(child.failures(&reason), 1);
    } else {
        SettingsWriter writer(m_store);
        writer.settings().setValue(keyOf(QStringLiteral("New"), 0), 1);
        QVERIFY(!writer.commit());
        reason = writer.errorString();
        QCOMPARE(m_told, 1);
        QCOMPARE(m_toldReason, reason);
    }
    QVERIFY2(reason.contains(damaged ? QStringLiteral("damaged") : qt_error_string(EACCES)),
             qPrintable(reason));
    QVERIFY(QFile::setPermissions(m_store, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(fileBytes(m_store), before);
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
}

// No copy of the store anywhere but the store itself: none in the temporary folder, none beside
// the store while a writer lives, none after it, whichever way it ends.
void TestSettingsWriter::nothingOfTheStoreLeftElsewhere()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QByteArray earlierTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const auto restore = qScopeGuard([&earlierTemporary] {
        if (earlierTemporary.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", earlierTemporary);
    });
    QCOMPARE(QDir::tempPath(), temporary.path());
    const QString address = QStringLiteral("Settings/Connect/Remote Support IP Address");
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        earlier.setValue(address, QStringLiteral("127.0.0.5"));
    }
    const auto onlyTheStore = [this, &temporary] {
        QDirIterator left(temporary.path(),
                          QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                          QDirIterator::Subdirectories);
        if (left.hasNext())
            return QStringLiteral("in the temporary folder: ") + left.next();
        const QStringList beside = entries(m_dir->path());
        return beside == QStringList {QStringLiteral("VyLumiVane.conf")}
            ? QString()
            : QStringLiteral("beside the store: ") + beside.join(QStringLiteral(", "));
    };

    {
        // Read only.
        SettingsWriter writer(m_store);
        QCOMPARE(writer.settings().value(address).toString(), QStringLiteral("127.0.0.5"));
        QCOMPARE(onlyTheStore(), QString());
    }
    QCOMPARE(onlyTheStore(), QString());
    {
        // Committed, then changed again and committed when it goes.
        SettingsWriter writer(m_store);
        writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("a"));
        QVERIFY(writer.commit());
        QCOMPARE(onlyTheStore(), QString());
        writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("b"));
    }
    QCOMPARE(onlyTheStore(), QString());
    {
        // Refused: the store is damaged meanwhile, and still when it goes.
        SettingsWriter writer(m_store);
        writer.settings().setValue(QStringLiteral("Settings/Geometry Upload"), QByteArray("u"));
        QFile file(m_store);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("[unclosed\n") > 0);
        file.close();
        QVERIFY(!writer.commit(SettingsWriter::Notice::Caller));
        QCOMPARE(onlyTheStore(), QString());
    }
    QCOMPARE(onlyTheStore(), QString());
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(address).toString(),
             QStringLiteral("127.0.0.5"));
}

void TestSettingsWriter::readersSeeEveryWrite()
{
    // A QSettings of this process reads the store again only when its size or time looks changed;
    // values of one length written in quick turns must still be seen, each at once.
    const QString key = QStringLiteral("Settings/Geometry Clock");
    for (int write = 0; write < 200; ++write) {
        const QByteArray value = QByteArray::number(write % 10);
        {
            SettingsWriter writer(m_store);
            writer.settings().setValue(key, value);
        }
        QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), value);
    }
    // The clock alone does not tell two writes apart when they fall in one millisecond, on any
    // file system. So each new store's time is later than the one it replaces, even where that
    // lies ahead of the clock (set on another machine, or before the clock was put back).
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(3600);
    {
        QFile file(m_store);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(ahead, QFileDevice::FileModificationTime));
    }
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "9");
    {
        SettingsWriter writer(m_store);
        writer.settings().setValue(key, QByteArray("8"));
    }
    QVERIFY(QFileInfo(m_store).lastModified().toMSecsSinceEpoch() > ahead.toMSecsSinceEpoch());
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).value(key).toByteArray(), "8");
}

void TestSettingsWriter::storeInANewFolderOrBehindALink()
{
    // The first start: no folder for the store yet.
    const QString fresh = m_dir->filePath(QStringLiteral("Vy/VyLumiVane.conf"));
    {
        SettingsWriter writer(fresh);
        writer.settings().setValue(QStringLiteral("Settings/Language"), QStringLiteral("de"));
        QVERIFY(writer.commit());
    }
    QCOMPARE(QSettings(fresh, QSettings::IniFormat).value("Settings/Language").toString(), "de");

    // A store the user keeps elsewhere and links into place is written where the link leads,
    // and the link stays.
    QTemporaryDir elsewhere;
    const QString kept = elsewhere.filePath(QStringLiteral("kept.conf"));
    QVERIFY(QFile::copy(fresh, kept));
    QVERIFY(QFile::link(kept, m_store));
    {
        SettingsWriter writer(m_store);
        QCOMPARE(writer.settings().value("Settings/Language").toString(), "de");
        writer.settings().setValue(QStringLiteral("Settings/Language"), QStringLiteral("fr"));
        QVERIFY(writer.commit());
    }
    QVERIFY(QFileInfo(m_store).isSymLink());
    QCOMPARE(QSettings(kept, QSettings::IniFormat).value("Settings/Language").toString(), "fr");
    QCOMPARE(entries(elsewhere.path()), QStringList {QStringLiteral("kept.conf")});
}

// The user removes the store while a dialog is open: the dialog's commit makes it again, with the
// dialog's own keys (the other keys were removed by the user), as QSettings does.
void TestSettingsWriter::storeRemovedMeanwhile()
{
    {
        QSettings earlier(m_store, QSettings::IniFormat);
        earlier.setValue(QStringLiteral("Settings/Language"), QStringLiteral("de"));
    }
    SettingsWriter writer(m_store);
    QVERIFY(QFile::remove(m_store));
    writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("c"));
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.allKeys(), QStringList {QStringLiteral("Settings/Geometry Clock")});
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
}

void TestSettingsWriter::cutShortStoresAreNotWhole_data()
{
    QTest::addColumn<int>("cut"); // bytes taken from the end
    QTest::addColumn<bool>("atLineEnd");
    QTest::newRow("inside the last line") << 5 << false;
    QTest::newRow("the last line") << 0 << true;
    QTest::newRow("half the file") << -1 << true;
}

// A file cut as a disk that filled up cuts it, which the toolkit does not notice.
void TestSettingsWriter::cutShortStoresAreNotWhole()
{
    QFETCH(int, cut);
    QFETCH(bool, atLineEnd);
    {
        QSettings settings(m_store, QSettings::IniFormat);
        for (int i = 0; i < 40; ++i)
            settings.setValue(QStringLiteral("Settings/Group %1/Key %2").arg(i % 7).arg(i),
                              QStringLiteral("value, with a comma"));
        settings.setValue(QStringLiteral("Top"), QByteArray(30, '\n'));
    }
    QByteArray bytes = fileBytes(m_store);
    QVERIFY(SettingsWriter::isWhole(bytes, 41));
    if (cut > 0) {
        bytes.chop(cut);
    } else {
        const qsizetype end = cut < 0 ? bytes.size() / 2 : bytes.size() - 1;
        bytes.truncate(bytes.lastIndexOf('\n', end - 1) + 1);
    }
    QCOMPARE(bytes.endsWith('\n'), atLineEnd);
    QVERIFY(!SettingsWriter::isWhole(bytes, 41));
}

void TestSettingsWriter::fullDiskKeepsTheStoreAndIsToldOnce()
{
    fillLarge(m_store);
    const QByteArray before = fileBytes(m_store);
    QVERIFY(before.size() > 61440);
    {
        // The disk fills at 60 kB.
        FileSizeLimit limit(61440);
        QVERIFY(limit.isActive());
        for (int write = 0; write < 3; ++write) {
            SettingsWriter writer(m_store);
            QCOMPARE(writer.settings().allKeys().size(), 1000);
            writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"),
                                       QByteArray::number(write));
            QVERIFY(!writer.commit());
            QCOMPARE(fileBytes(m_store), before);
            // The writer tries again when it goes, and fails again.
        }
        QCOMPARE(fileBytes(m_store), before);
        QCOMPARE(m_told, 1);
        QCOMPARE(m_toldFile, m_store);
        QVERIFY2(m_toldReason.contains(qt_error_string(EFBIG)), qPrintable(m_toldReason));
        QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
    }
    // Room again: the next write is whole, and a later failure is told again.
    {
        SettingsWriter writer(m_store);
        writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("ok"));
        QVERIFY(writer.commit());
    }
    QCOMPARE(QSettings(m_store, QSettings::IniFormat).allKeys().size(), 1001);
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.isActive());
        SettingsWriter writer(m_store);
        writer.settings().setValue(QStringLiteral("Settings/Geometry Clock"), QByteArray("no"));
        QVERIFY(!writer.commit());
    }
    QCOMPARE(m_told, 2);
    QCOMPARE(entries(m_dir->path()), QStringList {QStringLiteral("VyLumiVane.conf")});
}

// A commit that fails keeps the writer's changes: its next commit that succeeds writes them, with
// what was changed since (as the window writes its settings at the close).
void TestSettingsWriter::failedChangesGoWithTheNextCommit()
{
    const QString lockPath = SettingsLock::fileName(m_store);
    const QString early = QStringLiteral("Settings/Message Level");
    const QString late = QStringLiteral("Settings/Main Size Qt6");
    QSettings(m_store, QSettings::IniFormat).setValue(QStringLiteral("Settings/Language"), "de");
    SettingsWriter window(m_store);
    window.settings().setValue(early, 2);
    // Fails at once.
    QVERIFY(QDir().mkdir(lockPath));
    QVERIFY(!window.commit(SettingsWriter::Notice::Caller));
    QVERIFY(!QSettings(m_store, QSettings::IniFormat).contains(early));
    QVERIFY(QDir().rmdir(lockPath));
    window.settings().setValue(late, QSize(800, 600));
    QVERIFY2(window.commit(SettingsWriter::Notice::Caller), qPrintable(window.errorString()));
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.value(early).toInt(), 2);
    QCOMPARE(store.value(late).toSize(), QSize(800, 600));
    QCOMPARE(store.value(QStringLiteral("Settings/Language")).toString(), QStringLiteral("de"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], SettingsChild::Argument) == 0) {
        const QStringList arguments = QCoreApplication::arguments().mid(2);
        SleepCount::active = true;
        SettingsChild::sleepsSoFar = [] { return SleepCount::sleeps.load(); };
        return SettingsChild::run(arguments);
    }
    if (argc >= 2 && qstrcmp(argv[1], TakerArgument) == 0)
        return takeTrials(QCoreApplication::arguments().mid(2));
    QTEST_SET_MAIN_SOURCE_PATH
    TestSettingsWriter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingswriter.moc"
