// The program's start: the splash chosen by screen size, the embedded fonts and the one warning for
// fonts that fail, the file-open event, the description of the screens, and the VyLumiVane
// executable started under a virtual X display, closed as a window manager closes it at moments
// from the first appearance of its window on, with its diagnostic file read back afterwards.
//
// The runs of the VyLumiVane executable that rows of one test function check are started together
// when the first of those rows comes, a few at once, each on a display of its own: each run waits
// mostly (for its window, for the moment of its close, for its end), so they overlap on any
// machine. Every wait is bounded by a hang (tests/support/hangbound.h) and a wait that fails names
// its step, so that a run that hangs fails under its row; each run names its steps, for the report
// of a test whose time ran out.

#include "app/diagnosticlog.h"
#include "app/myapplication.h"
#include "resources/vyresources.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/hangbound.h"
#include "tests/support/processline.h"
#include "tests/support/python.h"
#include "tests/support/standin.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

QStringList g_captured;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_captured.append(msg);
}

// Captures Qt's messages for its lifetime.
class MessageCapture
{
public:
    MessageCapture()
    {
        g_captured.clear();
        m_previous = qInstallMessageHandler(captureMessage);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return g_captured; }

private:
    QtMessageHandler m_previous;
};

constexpr int ScreenLines = 20;
const char *const WindowTitle = "Vy LumiVane v2.0.6.1";
// Runs of the VyLumiVane executable that go at once.
constexpr int RunsAtOnce = 3;
// Bounds that only a hang reaches (HangBound::ms): a process's start, Xvfb's naming of its display,
// the window tool (its start and the window's appearance; the tool itself gives up a little
// sooner), the program's end after its close (a user sees it end within a moment) and a killed
// process's end.
constexpr int StartMs = 30000;
constexpr int DisplayMs = 30000;
constexpr int WindowToolMs = 120000;
constexpr int EndMs = 60000;
constexpr int StopMs = 5000;

// The VyLumiVane executable on a virtual X display of its own, its home, settings and data in
// `home` (its temporary folder too when `temporary` is given). Each step gives an empty text when
// it went through, else which step failed; what still runs is stopped when this goes. Used from one
// thread, which may be another than the test's. `name` names the run in its steps.
class ProgramRun
{
public:
    explicit ProgramRun(const QString &name, const QString &home,
                        const QString &temporary = QString())
        : m_name(name), m_step(name + QStringLiteral(": it is set up"))
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), home);
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!temporary.isEmpty())
            m_env.insert(QStringLiteral("TMPDIR"), temporary);
    }
    ~ProgramRun()
    {
        stopProgram();
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(HangBound::ms(StopMs));
        }
    }
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    // Starts the display: -displayfd tells which number it took.
    QString startDisplay()
    {
        m_server.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                               QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        step(QStringLiteral("Xvfb starts"));
        m_server.start();
        if (!m_server.waitForStarted(HangBound::ms(StartMs)))
            return QStringLiteral("Xvfb did not start");
        const int bound = HangBound::ms(DisplayMs);
        step(QStringLiteral("Xvfb names its display"));
        if (!ProcessLine::waitFor(m_server, bound))
            return QStringLiteral("Xvfb named no display within %1 ms").arg(bound);
        m_env.insert(QStringLiteral("DISPLAY"),
                     QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed());
        return {};
    }

    QString startProgram()
    {
        m_program.setProcessEnvironment(m_env);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        step(QStringLiteral("the program starts"));
        m_program.start(QStringLiteral(VY_PROGRAM), QStringList());
        if (!m_program.waitForStarted(HangBound::ms(StartMs)))
            return QStringLiteral("the program did not start");
        return {};
    }

    // Runs the window tool to its end: `command` ("shown" or "closeshown") on the window titled
    // `title`, closed `closeAfterMs` after it is shown. `step` says what the tool waits for.
    QString window(const QString &command, const QString &title, const QString &step,
                   int closeAfterMs = 0)
    {
        const int bound = HangBound::ms(WindowToolMs);
        const QString seconds = QString::number((bound - std::min(10000, bound / 4)) / 1000.0);
        QStringList arguments {QStringLiteral(VY_XWINDOW), command, title};
        if (command == QLatin1String("closeshown"))
            arguments << QString::number(closeAfterMs);
        arguments << seconds;
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        this->step(step);
        tool.start(TestPython::executable(), arguments);
        if (!tool.waitForFinished(bound))
            return QStringLiteral("%1: the window tool still runs after %2 ms")
                .arg(step)
                .arg(bound);
        if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return QStringLiteral("%1: not within %2 s (window tool exit code %3)")
                .arg(step, seconds)
                .arg(tool.exitCode());
        return {};
    }

    // After the close: the program ends by itself, with exit code 0.
    QString waitForEnd(qint64 *endedAfterMs = nullptr)
    {
        QElapsedTimer sinceClose;
        sinceClose.start();
        const int bound = HangBound::ms(EndMs);
        step(QStringLiteral("the program ends after its close"));
        if (!m_program.waitForFinished(bound))
            return QStringLiteral("the program still runs %1 ms after its window closed")
                .arg(bound);
        if (endedAfterMs)
            *endedAfterMs = sinceClose.elapsed();
        if (m_program.exitStatus() != QProcess::NormalExit)
            return QStringLiteral("the program crashed");
        if (m_program.exitCode() != 0)
            return QStringLiteral("the program ended with exit code %1").arg(m_program.exitCode());
        return {};
    }

    void stopProgram()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(HangBound::ms(StopMs));
        }
    }

private:
    // The run's next step.
    void step(const QString &name) { m_step.next(m_name + QStringLiteral(": ") + name); }

    QString m_name;
    HangBound::Step m_step;
    QProcessEnvironment m_env;
    QProcess m_server;
    QProcess m_program;
};

// Starts the program on the run's display, closes its window the way a window manager does,
// `closeAfterMs` after it appears, and waits for the program to end by itself with exit code 0;
// empty when all went so, else the step that failed.
QString runAndClose(ProgramRun &run, int closeAfterMs, qint64 *endedAfterMs)
{
    QString failure = run.startProgram();
    if (failure.isEmpty())
        failure = run.window(QStringLiteral("closeshown"), QString::fromLatin1(WindowTitle),
                             QStringLiteral("the window shown and closed"), closeAfterMs);
    if (failure.isEmpty())
        failure = run.waitForEnd(endedAfterMs);
    run.stopProgram();
    return failure;
}

// Jobs run on RunsAtOnce threads of their own, the longest first; a row takes its job's result
// when it comes, waiting for it if need be. Every wait in a job is bounded, so that going waits
// for the jobs still running.
template<typename Result>
class OverlappedRuns
{
public:
    struct Job
    {
        QString key; // the row's
        int leastMs; // how long it takes at least, for the order
        std::function<Result()> run;
    };

    void start(std::vector<Job> jobs)
    {
        std::stable_sort(jobs.begin(), jobs.end(),
                         [](const Job &a, const Job &b) { return a.leastMs > b.leastMs; });
        for (Job &job : jobs) {
            m_jobs.push_back({std::move(job.run), {}});
            m_results.emplace(job.key, m_jobs.back().promise.get_future());
        }
        for (int i = 0; i < std::min<int>(RunsAtOnce, int(m_jobs.size())); ++i) {
            m_threads.emplace_back([this] {
                for (std::size_t index = m_next++; index < m_jobs.size(); index = m_next++)
                    m_jobs[index].promise.set_value(m_jobs[index].run());
            });
        }
    }
    // The result of the job of `key` once it has ended; a row that was not started with the others
    // runs `run` now.
    Result take(const QString &key, const std::function<Result()> &run)
    {
        const auto found = m_results.find(key);
        if (found == m_results.end() || !found->second.valid())
            return run();
        return found->second.get();
    }
    ~OverlappedRuns()
    {
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    struct Started
    {
        std::function<Result()> run;
        std::promise<Result> promise;
    };
    std::deque<Started> m_jobs;
    std::map<QString, std::future<Result>> m_results;
    std::atomic<std::size_t> m_next {0};
    std::vector<std::thread> m_threads;
};

// The moments after the window appears at which the program is closed: while start-up events are
// still being handled, while the splash lies on top, and after the splash has gone.
const int CloseMomentsMs[] = {0, 50, 200, 500, 1000, 2000, 5000};

// A run of the program closed at a given moment: the step that failed, or how long the program
// took to end after the close and the day's diagnostic file it left.
struct CloseRun
{
    QString failure;
    qint64 endedAfterMs = -1;
    QByteArray log;
};

CloseRun closeAfter(int closeAfterMs)
{
    CloseRun result;
    QTemporaryDir home;
    if (!home.isValid()) {
        result.failure = QStringLiteral("no temporary folder for the home");
        return result;
    }
    ProgramRun run(QStringLiteral("closed %1 ms after the window appeared").arg(closeAfterMs),
                   home.path());
    result.failure = run.startDisplay();
    if (result.failure.isEmpty())
        result.failure = runAndClose(run, closeAfterMs, &result.endedAfterMs);
    if (!result.failure.isEmpty())
        return result;
    QFile log(home.filePath(QStringLiteral("data/Vy/VyLumiVane/Vy_LumiVane_%1.log"))
                  .arg(QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd"))));
    if (log.open(QIODevice::ReadOnly))
        result.log = log.readAll();
    else
        result.failure = QStringLiteral("no diagnostic file ") + log.fileName();
    return result;
}

// What stands at the settings lock's name in the rows that start the program so.
const char *const LockNameThings[] = {"pipe", "folder", "link"};

QString lockPathIn(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("config/Vy/VyLumiVane.conf.lock"));
}

// A run of the program started with `thing` at the settings lock's name: its home (kept for the
// row's checks) and the step that failed.
struct LockNameRun
{
    std::shared_ptr<QTemporaryDir> home;
    QString failure;
};

// The program started with `thing` at the lock's name: it shows its window and at once the notice
// that the settings cannot be saved, each closed as a window manager closes it, and ends.
LockNameRun startWithSomethingAtTheLocksName(const QString &thing)
{
    LockNameRun result;
    result.home = std::make_shared<QTemporaryDir>();
    const QString lockPath = lockPathIn(*result.home);
    if (!result.home->isValid() || !QDir().mkpath(QFileInfo(lockPath).path())
        || !StandIn::put(thing, lockPath, result.home->filePath(QStringLiteral("gone")))) {
        result.failure = QStringLiteral("no %1 put at the lock's name").arg(thing);
        return result;
    }
    ProgramRun run(QStringLiteral("a %1 at the lock's name").arg(thing), result.home->path());
    result.failure = run.startDisplay();
    if (result.failure.isEmpty())
        result.failure = run.startProgram();
    if (result.failure.isEmpty())
        result.failure = run.window(QStringLiteral("shown"), QString::fromLatin1(WindowTitle),
                                    QStringLiteral("the window appeared"));
    // The notice that the settings cannot be saved, closed as a window manager closes it.
    if (result.failure.isEmpty())
        result.failure = run.window(QStringLiteral("closeshown"), QStringLiteral("Vy"),
                                    QStringLiteral("a notice that the settings cannot be saved"));
    if (result.failure.isEmpty())
        result.failure = run.window(QStringLiteral("closeshown"), QString::fromLatin1(WindowTitle),
                                    QStringLiteral("the window closed"));
    if (result.failure.isEmpty())
        result.failure = run.waitForEnd();
    return result;
}

bool displayToolsFound()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        && !TestPython::executable().isEmpty();
}

// Every file and folder below `folder`, by its path there.
QStringList everythingIn(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    found.sort();
    return found;
}

} // namespace

class tst_ProgramStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void splashChoice_data();
    void splashChoice();
    void embeddedFontsLoad();
    void failedFontsWarnOnce();
    void fileOpenEventBecomesOpenFile();
    void screensAreDescribed();
    void programRunLeavesItsBannersInOrder_data();
    void programRunLeavesItsBannersInOrder();
    void programRunsLeaveNoSettingsBehind();
    void programStartsWithSomethingAtTheLocksName_data();
    void programStartsWithSomethingAtTheLocksName();

private:
    std::unique_ptr<OverlappedRuns<CloseRun>> m_closeRuns;
    std::unique_ptr<OverlappedRuns<LockNameRun>> m_lockNameRuns;
};

void tst_ProgramStart::initTestCase()
{
    VyResources::initialise();
}

// Waits for the runs that no row took.
void tst_ProgramStart::cleanupTestCase()
{
    m_closeRuns.reset();
    m_lockNameRuns.reset();
}

void tst_ProgramStart::splashChoice_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QString>("splash");

    const QString small = QStringLiteral(":/Images/VyLumiVaneSplashSmall.bmp");
    const QString medium = QStringLiteral(":/Images/VyLumiVaneSplashMedium.bmp");
    const QString large = QStringLiteral(":/Images/VyLumiVaneSplashLarge.bmp");
    QTest::newRow("laptop") << QSize(1366, 728) << small;
    QTest::newRow("one line short of medium") << QSize(2048, 1199) << small;
    QTest::newRow("one column short of medium") << QSize(2047, 1200) << small;
    QTest::newRow("medium") << QSize(2048, 1200) << medium;
    QTest::newRow("4K width, short of large") << QSize(4097, 2304) << medium;
    QTest::newRow("4K height, short of large") << QSize(4096, 2305) << medium;
    QTest::newRow("large") << QSize(4097, 2305) << large;
}

void tst_ProgramStart::splashChoice()
{
    QFETCH(QSize, available);
    QFETCH(QString, splash);
    QCOMPARE(MyApplication::splashFileFor(available), splash);
    QVERIFY2(!QPixmap(splash).isNull(), "the splash bitmap loads");
}

void tst_ProgramStart::embeddedFontsLoad()
{
    QCOMPARE(MyApplication::loadFonts(VyResources::fontFolder(), VyResources::fontFiles()), 0);
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Open Sans")));
    QVERIFY(QFontDatabase::styles(QStringLiteral("Open Sans")).contains(QStringLiteral("Light")));
}

void tst_ProgramStart::failedFontsWarnOnce()
{
    ModalResponder responder;
    responder.clickButton(QStringLiteral("OK"));

    QTemporaryDir dir;
    QFile notAFont(dir.filePath(QStringLiteral("broken.ttf")));
    QVERIFY(notAFont.open(QIODevice::WriteOnly));
    notAFont.write("not a font");
    notAFont.close();

    const QStringList files = {QStringLiteral("missing.ttf"), QStringLiteral("broken.ttf"),
                               QStringLiteral("also-missing.ttf")};
    QCOMPARE(MyApplication::loadFonts(dir.path() + QLatin1Char('/'), files), 3);

    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    QCOMPARE(responder.seen().size(), 1);
    QCOMPARE(responder.seen().first().windowTitle, QStringLiteral("Vy LumiVane"));
    QVERIFY(
        responder.seen().first().labels.contains(QStringLiteral("Unable to load font OpenSans.")));
}

void tst_ProgramStart::fileOpenEventBecomesOpenFile()
{
    auto *app = qobject_cast<MyApplication *>(qApp);
    QVERIFY(app);
    QSignalSpy opened(app, &MyApplication::openFile);

    const QString path = QStringLiteral("/tmp/dives/0412_DiveLog.ccl");
    QFileOpenEvent event(path);
    MessageCapture capture;
    QCoreApplication::sendEvent(app, &event);

    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().first().toString(), path);
    QVERIFY(capture.messages().contains(QStringLiteral("Open file in MyApplication ") + path));
}

void tst_ProgramStart::screensAreDescribed()
{
    MessageCapture capture;
    MyApplication::logScreens();
    const QStringList lines = capture.messages();
    const QList<QScreen *> screens = QGuiApplication::screens();

    QCOMPARE(lines.size(), 2 + ScreenLines * screens.size());
    QCOMPARE(lines.at(0), QStringLiteral("Number of screens: %1").arg(screens.size()));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("Primary screen:")));
    const QStringList heads = {"Information for screen:",
                               "  Available geometry:",
                               "  Available size:",
                               "  Available virtual geometry:",
                               "  Available virtual size:",
                               "  Depth:",
                               "  Geometry:",
                               "  Logical DPI:",
                               "  Logical DPI X:",
                               "  Logical DPI Y:",
                               "  Orientation:",
                               "  Physical DPI:",
                               "  Physical DPI X:",
                               "  Physical DPI Y:",
                               "  Physical size:",
                               "  Primary orientation:",
                               "  Refresh rate:",
                               "  Size:",
                               "  Virtual geometry:",
                               "  Virtual size:"};
    const QSize size = screens.first()->size();
    for (int i = 0; i < ScreenLines; ++i)
        QVERIFY2(lines.at(2 + i).startsWith(heads.at(i)), qPrintable(lines.at(2 + i)));
    QCOMPARE(lines.at(2 + 17),
             QStringLiteral("  Size: %1 x %2").arg(size.width()).arg(size.height()));
    QVERIFY(lines.at(2 + 14).endsWith(QStringLiteral(" mm")));
}

void tst_ProgramStart::programRunLeavesItsBannersInOrder_data()
{
    QTest::addColumn<int>("closeAfterMs");
    for (const int ms : CloseMomentsMs)
        QTest::addRow("closed %d ms after the window appears", ms) << ms;
}

// The VyLumiVane executable on a virtual display, closed the way a window manager closes it at a
// given moment after its window appears: it ends by itself, with exit code 0, and the day's
// diagnostic file holds the start-up, the settings read, the shutdown, the settings written and the
// purge, in that order.
void tst_ProgramStart::programRunLeavesItsBannersInOrder()
{
    QFETCH(int, closeAfterMs);
    if (!displayToolsFound())
        QSKIP("needs Xvfb and python3 (scripts/setup installs them)");

    if (!m_closeRuns) {
        m_closeRuns = std::make_unique<OverlappedRuns<CloseRun>>();
        std::vector<OverlappedRuns<CloseRun>::Job> jobs;
        for (const int ms : CloseMomentsMs)
            jobs.push_back({QString::number(ms), ms, [ms] { return closeAfter(ms); }});
        m_closeRuns->start(std::move(jobs));
    }
    const CloseRun run = m_closeRuns->take(QString::number(closeAfterMs),
                                           [closeAfterMs] { return closeAfter(closeAfterMs); });
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    qInfo("closed %d ms after the window appeared: ended %lld ms after the close", closeAfterMs,
          static_cast<long long>(run.endedAfterMs));

    qsizetype skipped = -1;
    const QList<QByteArray> records = DiagnosticLog::decode(run.log, &skipped);
    QCOMPARE(skipped, 0);

    const QList<QByteArray> expected = {
        "MSG ********** Startup *********",
        "MSG Starting Windows Vy LumiVane Version 2.0.6.1",
        "MSG ********** Registry settings - Read Settings Complete *********",
        "MSG ********** Shutting down *********",
        "MSG ********** Registry settings - Write Settings Complete *********",
        "MSG ********** Purge log files *********",
        "MSG No purging required",
    };
    qsizetype next = 0;
    for (const QByteArray &record : records) {
        if (next < expected.size() && record.mid(13) == expected.at(next))
            ++next;
    }
    QVERIFY2(next == expected.size(),
             qPrintable(QStringLiteral("missing or out of order: ")
                        + QString::fromUtf8(expected.value(next))));
}

// The VyLumiVane executable started and closed three times, with its temporary folder empty at
// first: no file or folder of it is left in the temporary folder (the settings hold the
// remote-support address and every option), and nothing but the store is left in the settings
// folder.
void tst_ProgramStart::programRunsLeaveNoSettingsBehind()
{
    if (!displayToolsFound())
        QSKIP("needs Xvfb and python3 (scripts/setup installs them)");

    QTemporaryDir home;
    QTemporaryDir temporary;
    QVERIFY(home.isValid());
    QVERIFY(temporary.isValid());
    ProgramRun run(QStringLiteral("started three times"), home.path(), temporary.path());
    const QString displayFailure = run.startDisplay();
    QVERIFY2(displayFailure.isEmpty(), qPrintable(displayFailure));
    const QString settingsFolder = home.filePath(QStringLiteral("config/Vy"));
    for (int i = 1; i <= 3; ++i) {
        qint64 endedAfterMs = -1;
        const QString failure = runAndClose(run, 200, &endedAfterMs);
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(i).arg(failure)));
        qInfo("run %d closed 200 ms after the window appeared: ended %lld ms after the close", i,
              static_cast<long long>(endedAfterMs));
        QCOMPARE(everythingIn(temporary.path()), QStringList());
        QCOMPARE(everythingIn(settingsFolder), QStringList {QStringLiteral("VyLumiVane.conf")});
    }
    QVERIFY(
        QSettings(home.filePath(QStringLiteral("config/Vy/VyLumiVane.conf")), QSettings::IniFormat)
            .contains(QStringLiteral("Settings/Connect/Remote Support IP Address")));
}

void tst_ProgramStart::programStartsWithSomethingAtTheLocksName_data()
{
    QTest::addColumn<QString>("thing");
    QTest::newRow("a named pipe") << "pipe";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a link to nothing") << "link";
}

// Something no program makes as a lock stands under the settings lock's name: the VyLumiVane
// executable still starts, tells at once that the settings cannot be saved, and ends when its
// window is closed; what stands there stays. Each step is bounded far beyond any wait of the
// program's, so a program that hangs fails the test.
void tst_ProgramStart::programStartsWithSomethingAtTheLocksName()
{
    QFETCH(QString, thing);
    if (!displayToolsFound())
        QSKIP("needs Xvfb and python3 (scripts/setup installs them)");

    if (!m_lockNameRuns) {
        m_lockNameRuns = std::make_unique<OverlappedRuns<LockNameRun>>();
        std::vector<OverlappedRuns<LockNameRun>::Job> jobs;
        for (const char *const standing : LockNameThings) {
            const QString kind = QString::fromLatin1(standing);
            jobs.push_back({kind, 0, [kind] { return startWithSomethingAtTheLocksName(kind); }});
        }
        m_lockNameRuns->start(std::move(jobs));
    }
    const LockNameRun run
        = m_lockNameRuns->take(thing, [thing] { return startWithSomethingAtTheLocksName(thing); });
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    const QByteArray lockName = QFile::encodeName(lockPathIn(*run.home));
    struct stat standing;
    QCOMPARE(::lstat(lockName.constData(), &standing), 0);
    QCOMPARE(thing == QLatin1String("pipe")         ? S_ISFIFO(standing.st_mode)
                 : thing == QLatin1String("folder") ? S_ISDIR(standing.st_mode)
                                                    : S_ISLNK(standing.st_mode),
             true);
}

int main(int argc, char **argv)
{
    MyApplication app(argc, argv);
    tst_ProgramStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programstart.moc"
