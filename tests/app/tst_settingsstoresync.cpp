// What a killed writer of the settings store leaves (its lock, its temporaries, its private
// folder) is removed at the next start, but not while another running process holds the store,
// and never what a live writer holds, however often the cleaning runs beside a process that
// commits; and a failed write is told with its cause.

#include "app/settingsstore.h"
#include "core/settingswriter.h"
#include "core/staletemporaries.h"
#include "tests/support/forkedchild.h"
#include "tests/support/settingschild.h"
#include "tests/support/sleepcount.h"
#include "tests/support/standin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Everything in a folder, hidden or not, folders too.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                               | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// A private folder of a writer of the store, as a writer killed while it had one leaves it.
bool putPrivateFolder(const QString &path)
{
    return QDir().mkdir(path)
        && putFile(QDir(path).filePath(QStringLiteral("store.conf")), "[Settings]\nA=1\n");
}

// A lock as the program `application`, running as process `pid` on this machine, leaves it.
bool putLock(const QString &path, qint64 pid, const QByteArray &application = "VyLumiVane")
{
    return putFile(path,
                   QByteArray::number(pid) + '\n' + application + '\n'
                       + QSysInfo::machineHostName().toUtf8() + '\n');
}

// The number of a process that has ended.
qint64 endedProcess()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    if (!process.waitForFinished())
        return -1;
    return process.processId() > 0 ? process.processId() : 999999;
}

} // namespace

class TestSettingsStoreSync : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void staleFiles_data();
    void staleFiles();
    void somethingElseAtTheLocksName_data();
    void somethingElseAtTheLocksName();
    void runningWriterKeepsItsFiles();
    void liveWritersFolderStays();
    void cleaningBesideACommittingProcess();
    void failureIsToldWithItsCause();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_store;
};

void TestSettingsStoreSync::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = m_dir->filePath(QStringLiteral("VyLumiVane.conf"));
}

void TestSettingsStoreSync::staleFiles_data()
{
    QTest::addColumn<QString>("lock"); // who left the lock
    QTest::addColumn<bool>("cleaned");
    QTest::newRow("no lock") << "none" << true;
    QTest::newRow("a process that has ended") << "ended" << true;
    QTest::newRow("an earlier run under this process's number") << "own" << true;
    QTest::newRow("unreadable, old") << "empty old" << true;
    QTest::newRow("unreadable, being written now") << "empty new" << false;
}

void TestSettingsStoreSync::staleFiles()
{
    QFETCH(QString, lock);
    QFETCH(bool, cleaned);
    QVERIFY(putFile(m_store, "[Settings]\nA=1\n"));
    const QString lockPath = m_store + QStringLiteral(".lock");
    if (lock == QLatin1String("ended"))
        QVERIFY(putLock(lockPath, endedProcess()));
    else if (lock == QLatin1String("own")) // a lock the toolkit takes for a running one
        QVERIFY(putLock(lockPath, QCoreApplication::applicationPid(),
                        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8()));
    else if (lock.startsWith(QLatin1String("empty")))
        QVERIFY(putFile(lockPath, QByteArray()));
    if (lock == QLatin1String("empty old")) {
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-120),
                                 QFileDevice::FileModificationTime));
    }
    // The writer's temporary and private folder, left by a killed write, and the user's own
    // copies; a link and a folder of the user's under the writer's names.
    QVERIFY(putFile(m_dir->filePath(StaleTemporaries::newTemporaryName("VyLumiVane.conf")),
                    "[Settings]\nA="));
    QVERIFY(
        putPrivateFolder(m_dir->filePath(StaleTemporaries::newTemporaryName("VyLumiVane.conf"))));
    const QString usersLink = StaleTemporaries::newTemporaryName("VyLumiVane.conf");
    QVERIFY(QFile::link(m_store + QStringLiteral(".previous"), m_dir->filePath(usersLink)));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("VyLumiVane.conf.d")));
    QVERIFY(putFile(m_store + QStringLiteral(".aBcDeF"), "[Settings]\nA=2\n"));
    QVERIFY(putFile(m_store + QStringLiteral(".previous"), "[Settings]\nA=0\n"));
    QVERIFY(putFile(m_dir->filePath("Vy.conf"), "[Settings]\nB=2\n"));
    QVERIFY(putFile(m_dir->filePath(StaleTemporaries::newTemporaryName("Vy.conf")), "not ours"));
    const QStringList before = entries(m_dir->path());

    SettingsStore::removeStaleFiles(m_store);
    if (cleaned) {
        QStringList left = before.filter(QStringLiteral("Vy.conf"));
        left << "VyLumiVane.conf"
             << "VyLumiVane.conf.aBcDeF"
             << "VyLumiVane.conf.d"
             << "VyLumiVane.conf.previous" << usersLink;
        left.sort();
        QCOMPARE(entries(m_dir->path()), left);
    } else {
        QCOMPARE(entries(m_dir->path()), before);
    }
    QCOMPARE(fileBytes(m_store), QByteArray("[Settings]\nA=1\n"));
}

void TestSettingsStoreSync::somethingElseAtTheLocksName_data()
{
    QTest::addColumn<QString>("thing");
    QTest::newRow("a named pipe") << "pipe";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a link to nothing") << "link";
}

// Something no program makes as a lock stands under the lock's name: the cleaning at start-up
// ends at once without the lock (it never sleeps, as a wait for the lock would between its looks),
// and so leaves that thing, the store and everything beside it. It runs in a child, so a cleaning
// that hangs fails the test rather than hanging it.
void TestSettingsStoreSync::somethingElseAtTheLocksName()
{
    QFETCH(QString, thing);
    QVERIFY(putFile(m_store, "[Settings]\nA=1\n"));
    const QString lockPath = m_store + QStringLiteral(".lock");
    const QByteArray lockName = QFile::encodeName(lockPath);
    QVERIFY(StandIn::put(thing, lockPath, m_dir->filePath(QStringLiteral("gone"))));
    QVERIFY(putFile(m_dir->filePath(StaleTemporaries::newTemporaryName("VyLumiVane.conf")),
                    "[Settings]\nA="));
    struct stat standing;
    QCOMPARE(::lstat(lockName.constData(), &standing), 0);
    const QStringList before = entries(m_dir->path());

    const QString store = m_store;
    ForkedChild child([&store](ForkedChild &self) {
        const SleepCount::Scope counting;
        SettingsStore::removeStaleFiles(store);
        self.say("cleaned");
        self.say(QByteArray::number(SleepCount::sleeps.load()));
        return 0;
    });
    QVERIFY(child.isStarted());
    // Bounded only by a hang: that it ended at once the count of its sleeps tells.
    QCOMPARE(child.readLine(), QByteArray("cleaned"));
    QCOMPARE(child.readLine(), QByteArray("0"));
    QCOMPARE(child.wait(), 0);

    QCOMPARE(entries(m_dir->path()), before);
    struct stat after;
    QCOMPARE(::lstat(lockName.constData(), &after), 0);
    QCOMPARE(after.st_ino, standing.st_ino);
    QCOMPARE(fileBytes(m_store), QByteArray("[Settings]\nA=1\n"));
}

void TestSettingsStoreSync::runningWriterKeepsItsFiles()
{
    // Another running process holds the store's lock: its temporary may be a write under way.
    QVERIFY(putFile(m_store, "[Settings]\nA=1\n"));
    QVERIFY(putFile(m_dir->filePath(StaleTemporaries::newTemporaryName("VyLumiVane.conf")),
                    "[Settings]\nA="));
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(holder.waitForStarted());
    QVERIFY(putLock(m_store + QStringLiteral(".lock"), holder.processId(), "sleep"));
    const QStringList before = entries(m_dir->path());
    SettingsStore::removeStaleFiles(m_store);
    QCOMPARE(entries(m_dir->path()), before);
    holder.kill();
    QVERIFY(holder.waitForFinished());
}

// A writer of another process has its private folder down (outside the store's lock, while it
// reads the store into its settings): the cleaning leaves it, and removes it once nobody holds it.
void TestSettingsStoreSync::liveWritersFolderStays()
{
    QVERIFY(putFile(m_store, "[Settings]\nA=1\n"));
    const QString name = StaleTemporaries::newTemporaryName("VyLumiVane.conf");
    QVERIFY(putPrivateFolder(m_dir->filePath(name)));
    const int held = ::open(QFile::encodeName(m_dir->filePath(name)).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    SettingsStore::removeStaleFiles(m_store);
    QCOMPARE(entries(m_dir->path()), QStringList({name, "VyLumiVane.conf"}));
    ::close(held);
    SettingsStore::removeStaleFiles(m_store);
    QCOMPARE(entries(m_dir->path()), QStringList {"VyLumiVane.conf"});
}

// A copy of the program starting (and cleaning) while another commits, again and again: no commit
// fails, and nothing is left beside the store.
void TestSettingsStoreSync::cleaningBesideACommittingProcess()
{
    constexpr int Commits = 500;
    QVERIFY(putFile(m_store, "[Settings]\nA=1\n"));
    SettingsChild::Child child({"set", m_store, QStringLiteral("Loop"), QString::number(Commits)});
    int cleanings = 0;
    while (child.isRunning()) {
        SettingsStore::removeStaleFiles(m_store);
        ++cleanings;
    }
    QString reason;
    const int failed = child.failures(&reason);
    qInfo("%d cleanings beside %d commits: %d failed %s", cleanings, Commits, failed,
          qPrintable(reason));
    QCOMPARE(failed, 0);
    const QSettings store(m_store, QSettings::IniFormat);
    QCOMPARE(store.allKeys().size(), Commits + 1);
    QCOMPARE(entries(m_dir->path()), QStringList {"VyLumiVane.conf"});
}

void TestSettingsStoreSync::failureIsToldWithItsCause()
{
    const QString reason = QStringLiteral("No space left on device");
    const QString text = SettingsStore::failureText(m_store, reason);
    QVERIFY(text.contains(QDir::toNativeSeparators(m_store)));
    QVERIFY(text.contains(reason));
    QVERIFY(!text.contains(QStringLiteral("may be full")));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], SettingsChild::Argument) == 0)
        return SettingsChild::run(QCoreApplication::arguments().mid(2));
    QTEST_SET_MAIN_SOURCE_PATH
    TestSettingsStoreSync test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settingsstoresync.moc"
