// The program's start: the splash chosen by screen size, the embedded fonts and the one warning
// for fonts that fail, the file-open event, the description of the screens, and the real program
// started under a virtual X display, closed as a window manager closes it at moments from the
// first appearance of its window on, with its diagnostic file read back afterwards.

#include "app/diagnosticlog.h"
#include "app/myapplication.h"
#include "resources/vyresources.h"
#include "tests/support/guitest/modalresponder.h"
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
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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

// The real program's environment: its home, settings and data in `home`, on the X display that
// startDisplay() adds.
QProcessEnvironment programEnvironment(const QTemporaryDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// Starts a virtual X display of our own and names it in `env`; -displayfd tells which number it
// took.
void startDisplay(QProcess &server, const QString &xvfb, QProcessEnvironment &env)
{
    server.setProgram(xvfb);
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    server.start();
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 10000);
    env.insert(QStringLiteral("DISPLAY"),
               QLatin1Char(':') + QString::fromLatin1(server.readLine()).trimmed());
}

// Runs the real program in `env` and closes its window the way a window manager does,
// `closeAfterMs` after it appears; the program must end by itself with exit code 0.
void runAndClose(const QProcessEnvironment &env, const QString &python, int closeAfterMs)
{
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VY_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted());
    const auto stopProgram = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    });

    // The tool waits for the window to be shown, then closes it after the delay.
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(python,
               {QStringLiteral(VY_XWINDOW), QStringLiteral("closeshown"),
                QString::fromLatin1(WindowTitle), QString::number(closeAfterMs),
                QStringLiteral("60")});
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
    QElapsedTimer sinceClose;
    sinceClose.start();

    // Generous for a loaded machine; a user sees it end within a moment.
    QVERIFY2(program.waitForFinished(60000), "the program still runs after its window closed");
    qInfo("closed %d ms after the window appeared: ended %lld ms after the close", closeAfterMs,
          static_cast<long long>(sinceClose.elapsed()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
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
};

void tst_ProgramStart::initTestCase()
{
    VyResources::initialise();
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
    // From the moment the window appears: while start-up events are still being handled, while
    // the splash lies on top, and after the splash has gone.
    for (const int ms : {0, 50, 200, 500, 1000, 2000, 5000})
        QTest::addRow("closed %d ms after the window appears", ms) << ms;
}

// The real program on a virtual display, closed the way a window manager closes it at a given
// moment after its window appears: it ends by itself, with exit code 0, and the day's
// diagnostic file holds the start-up, the settings read, the shutdown, the settings written and
// the purge, in that order.
void tst_ProgramStart::programRunLeavesItsBannersInOrder()
{
    QFETCH(int, closeAfterMs);

    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (xvfb.isEmpty() || python.isEmpty())
        QSKIP("needs Xvfb and python3 (scripts/setup installs them)");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = programEnvironment(home);

    QProcess server;
    startDisplay(server, xvfb, env);
    const auto stopServer = qScopeGuard([&server] {
        server.terminate();
        server.waitForFinished(5000);
    });
    if (QTest::currentTestFailed())
        return;
    runAndClose(env, python, closeAfterMs);
    if (QTest::currentTestFailed())
        return;

    const QString logPath = home.filePath(QStringLiteral("data/Vy/VyLumiVane/Vy_LumiVane_%1.log"))
                                .arg(QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd")));
    QFile log(logPath);
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(logPath));
    qsizetype skipped = -1;
    const QList<QByteArray> records = DiagnosticLog::decode(log.readAll(), &skipped);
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

// The real program started and closed three times, with its temporary folder empty at first: no
// file or folder of it is left in the temporary folder (the settings hold the remote-support
// address and every option), and nothing but the store is left in the settings folder.
void tst_ProgramStart::programRunsLeaveNoSettingsBehind()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (xvfb.isEmpty() || python.isEmpty())
        QSKIP("needs Xvfb and python3 (scripts/setup installs them)");

    QTemporaryDir home;
    QTemporaryDir temporary;
    QVERIFY(home.isValid());
    QVERIFY(temporary.isValid());
    QProcessEnvironment env = programEnvironment(home);
    env.insert(QStringLiteral("TMPDIR"), temporary.path());

    QProcess server;
    startDisplay(server, xvfb, env);
    const auto stopServer = qScopeGuard([&server] {
        server.terminate();
        server.waitForFinished(5000);
    });
    if (QTest::currentTestFailed())
        return;
    const QString settingsFolder = home.filePath(QStringLiteral("config/Vy"));
    for (int run = 0; run < 3; ++run) {
        runAndClose(env, python, 200);
        if (QTest::currentTestFailed())
            return;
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

// Something no program makes as a lock stands under the settings lock's name: the real program
// still starts, tells at once that the settings cannot be saved, and ends when its window is
// closed; what stands there stays. Each step is bounded far beyond any wait of the program's, so
// a program that hangs fails the test.
void tst_ProgramStart::programStartsWithSomethingAtTheLocksName()
{
    QFETCH(QString, thing);
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (xvfb.isEmpty() || python.isEmpty())
        QSKIP("needs Xvfb and python3 (scripts/setup installs them)");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString lockPath = home.filePath(QStringLiteral("config/Vy/VyLumiVane.conf.lock"));
    QVERIFY(QDir().mkpath(QFileInfo(lockPath).path()));
    const QByteArray lockName = QFile::encodeName(lockPath);
    QVERIFY(StandIn::put(thing, lockPath, home.filePath(QStringLiteral("gone"))));
    QProcessEnvironment env = programEnvironment(home);

    QProcess server;
    startDisplay(server, xvfb, env);
    const auto stopServer = qScopeGuard([&server] {
        server.terminate();
        server.waitForFinished(5000);
    });
    if (QTest::currentTestFailed())
        return;
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VY_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted());
    const auto stopProgram = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    });
    const auto window = [&env, &python](const QString &command, const QString &title) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList arguments = command == QLatin1String("closeshown")
            ? QStringList {QStringLiteral(VY_XWINDOW), command, title, QStringLiteral("0"),
                           QStringLiteral("60")}
            : QStringList {QStringLiteral(VY_XWINDOW), command, title, QStringLiteral("60")};
        tool.start(python, arguments);
        return tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit
            && tool.exitCode() == 0;
    };
    QVERIFY2(window(QStringLiteral("shown"), QString::fromLatin1(WindowTitle)),
             "the window did not appear");
    // The notice that the settings cannot be saved, closed as a window manager closes it.
    QVERIFY2(window(QStringLiteral("closeshown"), QStringLiteral("Vy")),
             "no notice that the settings cannot be saved");
    QVERIFY(window(QStringLiteral("closeshown"), QString::fromLatin1(WindowTitle)));
    QVERIFY2(program.waitForFinished(60000), "the program still runs after its window closed");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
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
