// The home every test executable gets before its main (tests/support/testsandbox.cpp). A test
// started by hand, with the user's own HOME and no XDG folders set, does what careless tests do
// (clears the settings store, removes the diagnostic-log folder, writes into the download folder)
// and yet leaves the user's files byte for byte as they were: it saw another home, and that home is
// gone once it ends, even when it forked a child that ended through exit(); one left by a test that
// was killed goes with the next test. A copy of a test started inside a sandbox shares it and
// leaves it in place; a VY_TEST_SANDBOX that is not a sandbox stops the test before it touches
// anything; Python started by a test writes no byte-code cache beside its scripts; a window test
// run by hand where there is no display shows its windows offscreen instead of aborting, and
// keeps the platform it was given or the display it has. The test runs its own executable as
// those tests. A folder a killed run left whose mark names no run (empty, garbage, a number
// without a start time, megabytes of digits, unreadable), or a folder killed while it was made,
// goes once it is old, in memory and on disk, by runtest.sh's sweep and by a test's own; a file
// linked into it from outside keeps its mode.

#include "core/downloadfolder.h"
#include "tests/support/hangbound.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char ChildArgument[] = "--sandbox-child";
// After ChildArgument: the child imports a module of the folder that follows with Python.
constexpr char PythonArgument[] = "python";
// After ChildArgument: the child says where its sandbox is and waits for a line.
constexpr char HoldArgument[] = "hold";
// After ChildArgument: the child runs Qt Test rows (TimeRunsOut) whose second step never ends.
constexpr char HangArgument[] = "hang";
// After ChildArgument: the child says which platform Qt is to use; followed by WindowArgument,
// it then starts a window application and says which platform it got.
constexpr char PlatformArgument[] = "platform";
constexpr char WindowArgument[] = "window";
// What a refusing test ends with (tests/support/testsandbox.cpp).
constexpr int RefusedExitCode = 70;
constexpr int ChildTimeoutMs = 120000;
// The user and group "nobody": a root test runs the runner as them to have a mark it cannot read.
constexpr uid_t Nobody = 65534;

// Whether the account nobody may run the program at `path` (every folder on its way open to it).
bool runnableByNobody(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const bool may = ::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0
            && ::setuid(Nobody) == 0 && ::access(file.constData(), X_OK) == 0;
        ::_exit(may ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char *const HomeVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                     "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};

// Python as tests start it (tst_programquit imports a module of tests/support): prints what the
// module holds.
int runPython(const QString &folder)
{
    QProcess python;
    python.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]); import helper; "
                                 "print(helper.value)"),
                  folder});
    if (!python.waitForFinished(HangBound::ms(ChildTimeoutMs)) || python.exitCode() != 0)
        return 1;
    std::printf("python %s\n", python.readAllStandardOutput().trimmed().constData());
    return 0;
}

// A test whose second step, in its second row, never ends.
class TimeRunsOut : public QObject
{
    Q_OBJECT

private slots:
    void aStepHangs_data()
    {
        QTest::addColumn<bool>("hangs");
        QTest::newRow("a row that ends") << false;
        QTest::newRow("a row that hangs") << true;
    }
    void aStepHangs()
    {
        QFETCH(bool, hangs);
        HangBound::Step step(QStringLiteral("a step that ends"));
        if (!hangs)
            return;
        step.next(QStringLiteral("a step that never ends"));
        // Blocked until the deadline's report ends the process.
        for (;;)
            ::pause();
    }
};

// As careless tests do: clears the store, removes the log folder and writes where the program
// keeps its files; forks a child that ends through exit() (which runs the exit handlers). Then
// says where all of it was, a line each.
int runChild(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[2], PythonArgument) == 0) {
        QCoreApplication app(argc, argv);
        return runPython(QString::fromLocal8Bit(argv[3]));
    }
    if (argc >= 3 && qstrcmp(argv[2], PlatformArgument) == 0) {
        const char *chosen = std::getenv("QT_QPA_PLATFORM");
        std::printf("variable %s\n", chosen ? chosen : "unset");
        std::fflush(stdout);
        if (argc == 4 && qstrcmp(argv[3], WindowArgument) == 0) {
            QGuiApplication app(argc, argv);
            std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
        }
        return 0;
    }
    if (argc == 3 && qstrcmp(argv[2], HangArgument) == 0) {
        QCoreApplication app(argc, argv);
        TimeRunsOut test;
        char *arguments[] = {argv[0], nullptr};
        return QTest::qExec(&test, 1, arguments);
    }
    if (argc == 3 && qstrcmp(argv[2], HoldArgument) == 0) {
        std::printf("sandbox %s\n", qgetenv("VY_TEST_SANDBOX").constData());
        std::fflush(stdout);
        char line[16];
        return std::fgets(line, sizeof line, stdin) ? 0 : 1;
    }
    const pid_t forked = ::fork();
    if (forked == 0)
        std::exit(0);
    int status = 0;
    const bool forkEnded = forked > 0 && ::waitpid(forked, &status, 0) == forked;

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    QString settingsFile;
    {
        QSettings settings;
        settings.clear();
        settings.setValue(QStringLiteral("Settings/Language"), QStringLiteral("xx"));
        settings.sync();
        settingsFile = settings.fileName();
    }
    const QString logs = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir(logs).removeRecursively();
    QDir().mkpath(logs);
    QFile log(QDir(logs).filePath(QStringLiteral("Vy_LumiVane_2026_12_01.log")));
    log.open(QIODevice::WriteOnly);
    log.write("test");
    log.close();
    const QString downloads = DownloadFolder::stored();
    QDir().mkpath(downloads);
    QFile dive(QDir(downloads).filePath(QStringLiteral("dive.ccl")));
    dive.open(QIODevice::WriteOnly);
    dive.write("test");
    dive.close();

    const QString sandbox = qEnvironmentVariable("VY_TEST_SANDBOX");
    QTextStream out(stdout);
    out << "sandbox " << sandbox << '\n'
        << "sandbox after fork " << (forkEnded && QFileInfo(sandbox).isDir() ? "kept" : "gone")
        << '\n'
        << "home " << QDir::homePath() << '\n'
        << "settings " << settingsFile << '\n'
        << "logs " << logs << '\n'
        << "downloads " << downloads << '\n';
    for (const char *name : HomeVariables)
        out << name << ' ' << qEnvironmentVariable(name) << '\n';
    struct stat runtime;
    const bool known = ::stat(qgetenv("XDG_RUNTIME_DIR").constData(), &runtime) == 0;
    out << "runtime mode " << (known ? QString::number(runtime.st_mode & 07777, 8) : QString())
        << '\n';
    return 0;
}

// Every entry below `folder` and the folder itself: kind, permissions, size, time and contents.
QStringList snapshot(const QString &folder)
{
    QStringList lines;
    const auto describe = [&lines, &folder](const QFileInfo &info) {
        QString line = QDir(folder).relativeFilePath(info.filePath()) + QLatin1Char(' ')
            + (info.isSymLink()   ? QStringLiteral("link ") + info.symLinkTarget()
                   : info.isDir() ? QStringLiteral("folder")
                                  : QStringLiteral("file"))
            + QStringLiteral(" %1 %2 %3")
                  .arg(int(info.permissions()), 0, 16)
                  .arg(info.size())
                  .arg(info.lastModified().toMSecsSinceEpoch());
        if (info.isFile() && !info.isSymLink()) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                line += QLatin1Char(' ')
                    + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        }
        lines.append(line);
    };
    describe(QFileInfo(folder));
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        describe(it.fileInfo());
    }
    lines.sort();
    return lines;
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool isWithin(const QString &path, const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return path == folder || path.startsWith(folder + QLatin1Char('/'))
        || (!canonical.isEmpty()
            && (path == canonical || path.startsWith(canonical + QLatin1Char('/'))));
}

struct ChildRun
{
    int exitCode = -1;
    QMap<QString, QString> said;
    QByteArray errors;
};

// Runs this executable as the child with `environment`.
ChildRun runChildProcess(const QProcessEnvironment &environment,
                         const QStringList &arguments = QStringList())
{
    ChildRun run;
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList {QLatin1String(ChildArgument)} + arguments);
    if (!child.waitForFinished(HangBound::ms(ChildTimeoutMs))
        || child.exitStatus() != QProcess::NormalExit) {
        child.kill();
        child.waitForFinished();
        run.errors = child.readAllStandardError();
        return run;
    }
    run.exitCode = child.exitCode();
    run.errors = child.readAllStandardError();
    const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        static const QStringList keys
            = {QStringLiteral("sandbox after fork"), QStringLiteral("runtime mode")};
        QString key = line.section(QLatin1Char(' '), 0, 0);
        for (const QString &longer : keys) {
            if (line.startsWith(longer + QLatin1Char(' ')))
                key = longer;
        }
        run.said.insert(key, line.mid(key.size() + 1));
    }
    return run;
}

} // namespace

class TestTestSandbox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void aTestRunByHandLeavesTheUsersHomeAlone();
    void aCopyStartedInsideTheSandboxSharesIt();
    void aSandboxLeftByAKilledTestIsRemovedByTheNext();
    void aRunKilledByCTestIsSweptByTheNext();
    void aFolderThatNamesNoRunIsSweptOnceOld_data();
    void aFolderThatNamesNoRunIsSweptOnceOld();
    void aTestWhoseTimeRunsOutSaysSo();
    void aSandboxItCannotVouchForStopsTheTest_data();
    void aSandboxItCannotVouchForStopsTheTest();
    void pythonStartedByATestWritesNoByteCode();
    void aWindowTestRunByHandHasAPlatform_data();
    void aWindowTestRunByHandHasAPlatform();

private:
    // A user's home as a user has it: a settings store with keys, a diagnostic log, dives in the
    // default download folder.
    std::unique_ptr<QTemporaryDir> m_outside;
    QString m_home;
    // The environment of a test started by hand in that home: no sandbox, no XDG folders.
    QProcessEnvironment m_byHand;
};

void TestTestSandbox::init()
{
    m_outside = std::make_unique<QTemporaryDir>();
    QVERIFY(m_outside->isValid());
    m_home = m_outside->filePath(QStringLiteral("user"));
    QVERIFY(putFile(m_home + QStringLiteral("/.config/Vy/VyLumiVane.conf"),
                    "[Settings]\nLanguage=en\nDownload%20Directory=" + QFile::encodeName(m_home)
                        + "/Documents/Vy/Vy Log Files\nMain%20Size%20Qt6=@Size(1200 800)\n"));
    QVERIFY(
        putFile(m_home + QStringLiteral("/.local/share/Vy/VyLumiVane/Vy_LumiVane_2026_12_01.log"),
                QByteArray(4096, '\x5a')));
    QVERIFY(putFile(m_home + QStringLiteral("/Documents/Vy/Vy Log Files/dive 1.ccl"),
                    QByteArray(2048, '\x11')));
    m_byHand = QProcessEnvironment::systemEnvironment();
    m_byHand.remove(QStringLiteral("VY_TEST_SANDBOX"));
    m_byHand.remove(QStringLiteral("PYTHONDONTWRITEBYTECODE"));
    for (const char *name : HomeVariables)
        m_byHand.remove(QLatin1String(name));
    m_byHand.insert(QStringLiteral("HOME"), m_home);
}

void TestTestSandbox::aTestRunByHandLeavesTheUsersHomeAlone()
{
    const QStringList before = snapshot(m_home);
    const ChildRun run = runChildProcess(m_byHand);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(snapshot(m_home), before);

    const QString sandbox = run.said.value(QStringLiteral("sandbox"));
    QVERIFY2(!sandbox.isEmpty() && !isWithin(sandbox, m_home), qPrintable(sandbox));
    for (const QString &key :
         {QStringLiteral("home"), QStringLiteral("settings"), QStringLiteral("logs"),
          QStringLiteral("downloads"), QStringLiteral("HOME"), QStringLiteral("XDG_CONFIG_HOME"),
          QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_CACHE_HOME"),
          QStringLiteral("XDG_STATE_HOME"), QStringLiteral("XDG_RUNTIME_DIR")}) {
        const QString path = run.said.value(key);
        QVERIFY2(isWithin(path, sandbox), qPrintable(key + QLatin1Char(' ') + path));
    }
    QCOMPARE(run.said.value(QStringLiteral("runtime mode")), QStringLiteral("700"));
    QCOMPARE(run.said.value(QStringLiteral("sandbox after fork")), QStringLiteral("kept"));
    // The test made that home, so it removed it when it ended.
    QVERIFY2(!QFileInfo::exists(sandbox), qPrintable(sandbox));
}

void TestTestSandbox::aCopyStartedInsideTheSandboxSharesIt()
{
    const QString sandbox = qEnvironmentVariable("VY_TEST_SANDBOX");
    QVERIFY(!sandbox.isEmpty());
    QVERIFY(isWithin(QDir::homePath(), sandbox));

    QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    // A folder the test gives its copy inside the sandbox is kept; one outside it is not.
    const QString ownCache = sandbox + QStringLiteral("/cache/copy");
    QVERIFY(QDir().mkpath(ownCache));
    inherited.insert(QStringLiteral("XDG_CACHE_HOME"), ownCache);
    inherited.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    const QStringList before = snapshot(m_home);
    const ChildRun run = runChildProcess(inherited);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(snapshot(m_home), before);
    QCOMPARE(QFileInfo(run.said.value(QStringLiteral("sandbox"))).canonicalFilePath(),
             QFileInfo(sandbox).canonicalFilePath());
    QCOMPARE(QFileInfo(run.said.value(QStringLiteral("home"))).canonicalFilePath(),
             QFileInfo(QDir::homePath()).canonicalFilePath());
    QCOMPARE(run.said.value(QStringLiteral("XDG_CACHE_HOME")), ownCache);
    QVERIFY(isWithin(run.said.value(QStringLiteral("XDG_DATA_HOME")), sandbox));
    // The copy leaves the shared home in place for the test that started it.
    QVERIFY(QFileInfo(sandbox).isDir());
    QVERIFY(QFileInfo(QDir::homePath()).isDir());
}

void TestTestSandbox::aSandboxLeftByAKilledTestIsRemovedByTheNext()
{
    const QString temporary = m_outside->filePath(QStringLiteral("temporary"));
    QVERIFY(QDir().mkpath(temporary));
    QProcessEnvironment environment = m_byHand;
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    // Not a sandbox (no mark): another program's folder of such a name stays.
    const QString other = temporary + QStringLiteral("/vytest.OTHERS");
    QVERIFY(putFile(other + QStringLiteral("/file"), "kept"));
    QVERIFY(::chmod(QFile::encodeName(other).constData(), 0700) == 0);

    QProcess held;
    held.setProcessEnvironment(environment);
    held.start(QCoreApplication::applicationFilePath(),
               {QLatin1String(ChildArgument), QLatin1String(HoldArgument)});
    QVERIFY(held.waitForStarted());
    QVERIFY(QTest::qWaitFor([&held] { return held.canReadLine(); }, HangBound::ms(ChildTimeoutMs)));
    const QString sandbox = QString::fromLocal8Bit(held.readLine().trimmed().mid(8));
    QVERIFY2(isWithin(sandbox, temporary), qPrintable(sandbox));

    // While it runs, the next test leaves its sandbox alone.
    QCOMPARE(runChildProcess(environment).exitCode, 0);
    QVERIFY(QFileInfo(sandbox).isDir());

    held.kill();
    QVERIFY(held.waitForFinished(HangBound::ms(ChildTimeoutMs)));
    QVERIFY(QFileInfo(sandbox).isDir());
    const ChildRun next = runChildProcess(environment);
    QCOMPARE(next.exitCode, 0);
    QVERIFY(!QFileInfo::exists(sandbox));
    QVERIFY(!QFileInfo::exists(next.said.value(QStringLiteral("sandbox"))));
    QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("vytest.OTHERS")});
    QVERIFY(QFileInfo::exists(other + QStringLiteral("/file")));
}

// runtest.sh, as CTest runs every test: a run that CTest killed at its time-out (SIGKILL to the
// runner and everything under it, so no trap runs) leaves its folder, with what its test made in
// its TMPDIR; the next run removes it. A folder whose run still lives stays, be it only a process
// the run started whose runner is gone, as does one whose run is still starting and a folder of
// the name that is no run's.
void TestTestSandbox::aRunKilledByCTestIsSweptByTheNext()
{
    const QString base = m_outside->filePath(QStringLiteral("runs"));
    QVERIFY(QDir().mkpath(base));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), base);
    // The runs' folders in TMPDIR, not in memory.
    environment.insert(QStringLiteral("VY_TEST_MEMORY"), QString());
    const QString other = base + QStringLiteral("/vytest.OTHERS");
    QVERIFY(putFile(other + QStringLiteral("/file"), "kept"));
    const QString starting = base + QStringLiteral("/vytest.START1");
    QVERIFY(putFile(starting + QStringLiteral("/.vy-test-sandbox"), QByteArray()));
    const QStringList strangers {QStringLiteral("vytest.OTHERS"), QStringLiteral("vytest.START1")};
    const auto runs = [&base] {
        return QDir(base).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    };
    const auto runOnce = [&environment]() -> QString {
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral(VY_TEST_RUNNER_SCRIPT), {QStringLiteral("true")});
        if (!run.waitForFinished(HangBound::ms(ChildTimeoutMs)))
            return QStringLiteral("a run of true did not end");
        return run.exitCode() == 0 ? QString() : QString::fromLocal8Bit(run.readAllStandardError());
    };

    // The process a run starts outlives its runner, and is then this test's own child: the test
    // reaps it once it is killed, whatever reaps orphans here.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const auto noReaper = qScopeGuard([] { ::prctl(PR_SET_CHILD_SUBREAPER, 0); });
    const auto firstChild = [](qint64 pid) {
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        return children.open(QIODevice::ReadOnly)
            ? pid_t(children.readAll().trimmed().split(' ').value(0).toInt())
            : pid_t(0);
    };

    // A run whose test writes a file in its TMPDIR, then waits.
    QProcess held;
    held.setProcessEnvironment(environment);
    held.start(QStringLiteral(VY_TEST_RUNNER_SCRIPT),
               {QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("echo left >\"$TMPDIR/left\" && echo ready && exec sleep 600")});
    pid_t test = 0; // the run's test, once known
    const auto stop = qScopeGuard([&held, &test, &firstChild] {
        if (test == 0 && held.state() != QProcess::NotRunning)
            test = firstChild(held.processId());
        held.kill();
        held.waitForFinished();
        if (test > 0 && ::kill(test, SIGKILL) == 0)
            ::waitpid(test, nullptr, 0);
    });
    QVERIFY2(held.waitForReadyRead(HangBound::ms(ChildTimeoutMs)), "the held run did not start");
    QCOMPARE(held.readLine().trimmed(), QByteArray("ready"));
    QStringList listed = runs();
    listed.removeAll(strangers.at(0));
    listed.removeAll(strangers.at(1));
    QCOMPARE(listed.size(), 1);
    const QString folder = base + QLatin1Char('/') + listed.first();
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/tmp/left")));

    // While it runs, the next run leaves it alone.
    QString failed = runOnce();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY2(QFileInfo(folder).isDir(), "the folder of a live run was removed");

    // Its runner killed, the process it started lives on: still a live run.
    const pid_t runner = pid_t(held.processId());
    test = firstChild(runner);
    QVERIFY2(test > 0, "the runner started no process");
    QCOMPARE(::kill(runner, SIGKILL), 0);
    QVERIFY(held.waitForFinished(HangBound::ms(ChildTimeoutMs)));
    failed = runOnce();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY2(QFileInfo(folder).isDir(), "the folder of a run whose test still lives was removed");

    // Killed to its last process: the next run removes the folder and all it holds.
    QCOMPARE(::kill(test, SIGKILL), 0);
    QCOMPARE(::waitpid(test, nullptr, 0), test);
    test = -1;
    failed = runOnce();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY2(!QFileInfo::exists(folder), "the folder of a killed run stayed");
    QCOMPARE(runs(), strangers);
    QVERIFY(QFileInfo::exists(other + QStringLiteral("/file")));
}

void TestTestSandbox::aFolderThatNamesNoRunIsSweptOnceOld_data()
{
    QTest::addColumn<QString>("sweeper"); // "runtest.sh", or "by hand": a test's own sandbox
    QTest::addColumn<QString>("place"); // "disk" (TMPDIR) or "memory" (VY_TEST_MEMORY)
    QTest::addColumn<QString>("left"); // what the killed run left

    const QStringList left {QStringLiteral("an empty mark"),
                            QStringLiteral("a mark of garbage"),
                            QStringLiteral("a number without a start time"),
                            QStringLiteral("5 MB of digits"),
                            QStringLiteral("a folder killed while it was made"),
                            QStringLiteral("a closed folder with a file linked from outside")};
    const QString runner = QStringLiteral("runtest.sh");
    const QString byHand = QStringLiteral("by hand");
    const QString disk = QStringLiteral("disk");
    const QString memory = QStringLiteral("memory");
    for (const QString &what : left) {
        QTest::addRow("runtest.sh, disk: %s", qPrintable(what)) << runner << disk << what;
        QTest::addRow("runtest.sh, memory: %s", qPrintable(what)) << runner << memory << what;
        QTest::addRow("by hand: %s", qPrintable(what)) << byHand << disk << what;
    }
    QTest::newRow("runtest.sh, disk: a mark it cannot read")
        << runner << disk << QStringLiteral("a mark it cannot read");
}

// A run killed before its mark named it, or a mark that names no run, is swept by the next run
// once it is older than any run takes to name itself (an hour here); nothing of it is printed
// into the next test's output; a file linked into it from outside keeps its mode. Each left
// folder is checked both ways: fresh it stays (a run of an older runner may be starting), old it
// goes.
void TestTestSandbox::aFolderThatNamesNoRunIsSweptOnceOld()
{
    QFETCH(QString, sweeper);
    QFETCH(QString, place);
    QFETCH(QString, left);
    const bool asNobody = left == QLatin1String("a mark it cannot read") && ::geteuid() == 0;
    const bool linked = left == QLatin1String("a closed folder with a file linked from outside");
    const QString program = sweeper == QLatin1String("by hand")
        ? QCoreApplication::applicationFilePath()
        : QStringLiteral(VY_TEST_RUNNER_SCRIPT);
    if (asNobody && !runnableByNobody(program)) {
        // A clone in root's home, or in a Debian 12 user's (both closed to other accounts).
        const QByteArray why = "the account nobody cannot run " + QFile::encodeName(program)
            + ": a folder on its way is closed to other accounts";
        QSKIP(why.constData());
    }

    const QString disk = m_outside->filePath(QStringLiteral("disk"));
    const QString memory = m_outside->filePath(QStringLiteral("memory"));
    QVERIFY(QDir().mkpath(disk));
    QVERIFY(QDir().mkpath(memory));
    if (asNobody) {
        for (const QString &folder : {m_outside->path(), disk, memory})
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), Nobody, Nobody), 0);
    }
    const QString base = place == QLatin1String("memory") ? memory : disk;
    const QString folder = base
        + (left == QLatin1String("a folder killed while it was made")
               ? QStringLiteral("/vytest-new.KILLED")
               : QStringLiteral("/vytest.KILLED"));
    const QString mark = folder + QStringLiteral("/.vy-test-sandbox");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/tmp/deep")));
    QVERIFY(putFile(folder + QStringLiteral("/tmp/deep/file"), "left"));
    const QString outside = m_outside->filePath(QStringLiteral("linked"));
    if (left == QLatin1String("an empty mark")) {
        QVERIFY(putFile(mark, QByteArray()));
    } else if (left == QLatin1String("a mark of garbage")) {
        QVERIFY(putFile(mark, "\x01garbage, not a run\n"));
    } else if (left == QLatin1String("a number without a start time")) {
        QVERIFY(putFile(mark, "4194304\n"));
    } else if (left == QLatin1String("5 MB of digits")) {
        QVERIFY(putFile(mark, QByteArray(5 << 20, '7')));
    } else if (left == QLatin1String("a mark it cannot read")) {
        QVERIFY(putFile(mark, QByteArray()));
        QCOMPARE(::chmod(QFile::encodeName(mark).constData(), 0), 0);
    } else if (linked) {
        // A run that named itself, since gone (no process has that number).
        QVERIFY(putFile(mark, "4194304 12345\n"));
        QVERIFY(putFile(outside, "outside"));
        QCOMPARE(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
        QCOMPARE(::link(QFile::encodeName(outside).constData(),
                        QFile::encodeName(folder + QStringLiteral("/tmp/deep/linked")).constData()),
                 0);
        QCOMPARE(::chmod(QFile::encodeName(folder + QStringLiteral("/tmp/deep")).constData(), 0500),
                 0);
        QCOMPARE(::chmod(QFile::encodeName(folder + QStringLiteral("/tmp")).constData(), 0), 0);
    }
    if (asNobody) {
        QProcess chown;
        chown.start(QStringLiteral("chown"),
                    {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(Nobody), folder});
        QVERIFY(chown.waitForFinished(HangBound::ms(ChildTimeoutMs)) && chown.exitCode() == 0);
    }
    // When the killed run made it.
    const auto age = [&](int seconds) {
        const QString aged = QFileInfo::exists(mark) ? mark : folder;
        const struct timespec times[2]
            = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
        return ::utimensat(AT_FDCWD, QFile::encodeName(aged).constData(), times,
                           AT_SYMLINK_NOFOLLOW)
            == 0;
    };

    QProcessEnvironment environment
        = sweeper == QLatin1String("by hand") ? m_byHand : QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), disk);
    environment.insert(QStringLiteral("VY_TEST_MEMORY"), memory);
    // The next run: the runner with a test, or a test by hand; what it printed.
    const auto runNext = [&]() -> QByteArray {
        QProcess run;
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        if (asNobody) {
            run.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                    ::_exit(3);
            });
        }
        if (sweeper == QLatin1String("by hand"))
            run.start(program, {QLatin1String(ChildArgument), QLatin1String(PlatformArgument)});
        else
            run.start(program, {QStringLiteral("true")});
        if (!run.waitForStarted(HangBound::ms(ChildTimeoutMs)))
            return "the next run did not start: " + run.errorString().toUtf8();
        if (!run.waitForFinished(HangBound::ms(ChildTimeoutMs))) {
            run.kill();
            run.waitForFinished();
            return "the next run did not end";
        }
        const QByteArray said = run.readAll();
        return run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0
            ? said
            : "the next run failed: " + said;
    };

    // Fresh, a folder that names no run may be a run still starting: it stays.
    if (!linked) {
        QVERIFY(age(10));
        const QByteArray said = runNext();
        QVERIFY2(!said.contains("the next run"), said.constData());
        QVERIFY2(QFileInfo(folder).isDir(), "a fresh folder was removed");
    }

    // An hour old, it is a killed run's: it goes, and nothing of it is said.
    QVERIFY(age(3600));
    const QByteArray said = runNext();
    QVERIFY2(!said.contains("the next run"), said.constData());
    QVERIFY2(!said.contains("Permission denied") && !said.contains("vy-test-sandbox"),
             said.constData());
    QVERIFY2(!QFileInfo::exists(folder), "an old folder that names no run stayed");
    if (linked) {
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(outside).constData(), &info), 0);
        QCOMPARE(QString::number(info.st_mode & 07777, 8), QStringLiteral("644"));
    }
}

// A test still running when its time runs out (nine tenths into its CTest time-out, here 20 s) is
// ended by its own watch before CTest kills it, and says so: its time ran out, no step failed, in
// which row, the step in progress and the time of the step before it.
void TestTestSandbox::aTestWhoseTimeRunsOutSaysSo()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VY_TEST_TIMEOUT"), QStringLiteral("20"));
    environment.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TMPDIR"), m_outside->path());
    environment.insert(QStringLiteral("VY_TEST_MEMORY"), QString());
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral(VY_TEST_RUNNER_SCRIPT),
              {QCoreApplication::applicationFilePath(), QLatin1String(ChildArgument),
               QLatin1String(HangArgument)});
    const bool ended = run.waitForFinished(HangBound::ms(ChildTimeoutMs));
    if (!ended) {
        run.kill();
        run.waitForFinished();
    }
    const QByteArray said = run.readAll();
    QVERIFY2(ended, "a test whose time ran out was not ended: " + said);
    QVERIFY2(run.exitCode() != 0 || run.exitStatus() != QProcess::NormalExit, said.constData());
    const QRegularExpression report(QStringLiteral(
        R"(QFATAL : TimeRunsOut::aStepHangs\(a row that hangs\) the test's time ran out: it has )"
        R"(run [\d.]+ s \(CTest's limit: 20 s\) and is ended here, [\d.]+ s before CTest would )"
        R"(kill it\. No step failed; the steps were slow, or one hangs\. Its steps:\n)"
        R"(  ended: a step that ends \(thread 1\), took [\d.]+ s\n)"
        R"(  ended: a step that ends \(thread 1\), took [\d.]+ s\n)"
        R"(  in progress: a step that never ends \(thread 1\), for [\d.]+ s\n)"));
    QVERIFY2(report.match(QString::fromLocal8Bit(said)).hasMatch(), said.constData());
    QVERIFY2(said.contains("PASS   : TimeRunsOut::aStepHangs(a row that ends)"), said.constData());
}

void TestTestSandbox::aSandboxItCannotVouchForStopsTheTest_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<int>("mode");

    QTest::newRow("the user's home") << QString() << false << 0700;
    QTest::newRow("a missing folder") << QStringLiteral("missing") << false << 0;
    QTest::newRow("a folder without the mark") << QStringLiteral("plain") << false << 0700;
    QTest::newRow("a marked folder others may enter") << QStringLiteral("open") << true << 0755;
    QTest::newRow("a relative path") << QStringLiteral("relative") << true << 0700;
}

void TestTestSandbox::aSandboxItCannotVouchForStopsTheTest()
{
    QFETCH(QString, folder);
    QFETCH(bool, marked);
    QFETCH(int, mode);

    QString given = m_home;
    if (!folder.isEmpty()) {
        given = m_outside->filePath(folder);
        if (mode != 0) {
            QVERIFY(QDir().mkpath(given));
            if (marked)
                QVERIFY(putFile(given + QStringLiteral("/.vy-test-sandbox"), QByteArray()));
            QVERIFY(::chmod(QFile::encodeName(given).constData(), mode_t(mode)) == 0);
        }
        if (folder == QLatin1String("relative"))
            given = folder;
    }
    QVERIFY(::chmod(QFile::encodeName(m_home).constData(), 0700) == 0);
    QProcessEnvironment environment = m_byHand;
    environment.insert(QStringLiteral("VY_TEST_SANDBOX"), given);
    const QStringList before = snapshot(m_home);
    const ChildRun run = runChildProcess(environment);
    QCOMPARE(run.exitCode, RefusedExitCode);
    QVERIFY2(run.errors.contains("test sandbox: VY_TEST_SANDBOX names"), run.errors.constData());
    QVERIFY(run.said.isEmpty());
    QCOMPARE(snapshot(m_home), before);
}

void TestTestSandbox::pythonStartedByATestWritesNoByteCode()
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("needs python3");
    const QString scripts = m_outside->filePath(QStringLiteral("scripts"));
    QVERIFY(putFile(scripts + QStringLiteral("/helper.py"), "value = 42\n"));
    const ChildRun run = runChildProcess(m_byHand, {QLatin1String(PythonArgument), scripts});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.said.value(QStringLiteral("python")), QStringLiteral("42"));
    QCOMPARE(QDir(scripts).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("helper.py")});
}

void TestTestSandbox::aWindowTestRunByHandHasAPlatform_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("expected"); // the variable the test runs with
    // Only where the expected platform can start without a display.
    QTest::addColumn<bool>("startsAWindow");

    const QString unset = QStringLiteral("unset");
    QTest::newRow("no display") << unset << unset << unset << "offscreen" << true;
    QTest::newRow("an empty DISPLAY") << QString() << unset << unset << "offscreen" << true;
    QTest::newRow("an empty platform") << unset << unset << QString() << "offscreen" << true;
    QTest::newRow("an X display") << ":97" << unset << unset << unset << false;
    QTest::newRow("a Wayland display") << unset << "wayland-97" << unset << unset << false;
    QTest::newRow("a platform chosen, no display") << unset << unset << "xcb"
                                                   << "xcb" << false;
    QTest::newRow("a platform chosen, an X display") << ":97" << unset << "xcb"
                                                     << "xcb" << false;
    QTest::newRow("minimal chosen, no display") << unset << unset << "minimal"
                                                << "minimal" << true;
}

void TestTestSandbox::aWindowTestRunByHandHasAPlatform()
{
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, platform);
    QFETCH(QString, expected);
    QFETCH(bool, startsAWindow);

    QProcessEnvironment environment = m_byHand;
    const auto place = [&environment](const char *name, const QString &value) {
        environment.remove(QLatin1String(name));
        if (value != QLatin1String("unset"))
            environment.insert(QLatin1String(name), value);
    };
    place("DISPLAY", display);
    place("WAYLAND_DISPLAY", waylandDisplay);
    place("QT_QPA_PLATFORM", platform);
    QStringList arguments {QLatin1String(PlatformArgument)};
    if (startsAWindow)
        arguments << QLatin1String(WindowArgument);
    const ChildRun run = runChildProcess(environment, arguments);
    QVERIFY2(run.exitCode == 0,
             qPrintable(QStringLiteral("exit %1: %2")
                            .arg(run.exitCode)
                            .arg(QString::fromLocal8Bit(run.errors))));
    QCOMPARE(run.said.value(QStringLiteral("variable")), expected);
    if (startsAWindow)
        QCOMPARE(run.said.value(QStringLiteral("platform")), expected);
}

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], ChildArgument) == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestTestSandbox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_testsandbox.moc"
