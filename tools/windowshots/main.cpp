// vy-windowshots: saves pictures of the main window showing long logs, to compare the window's
// look before and after a change of how it fills its views.
//
//     vy-windowshots OUTPUT-FOLDER LOG-FOLDER
//
// It writes its logs into LOG-FOLDER (a one-hour, a four-hour and a twelve-hour dive, a 10 MB log
// of ten four-hour dives with a full log book, and a folder of 5,000 short logs), then for each
// log and secondary trace group starts a fresh window at 1600 x 1000 on the offscreen platform,
// opens the log, waits until the window has shown it and its folder, and saves the window with
// the dive profile, the log book and the data page in front (PNG, one file each). Pictures of
// two builds compare byte for byte when both ran with the same LOG-FOLDER. Only the window's
// public interface and its widgets' object names are used, so the same source builds against
// older windows too.

#include "app/mainwindow.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/logfixtures/longdivelogs.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace {

constexpr int WindowWidth = 1600;
constexpr int WindowHeight = 1000;
constexpr int BlinkIntervalMs = 1000;
constexpr int WaitTimeoutMs = 120000;
constexpr int SettleMs = 300;
constexpr int FolderFiles = 5000;

struct Log
{
    const char *name;
    int dives;
    int seconds;
    bool fullLogBook;
};

constexpr Log Logs[] = {
    {"hour", 1, 3600, false},
    {"four-hours", 1, 4 * 3600, false},
    {"twelve-hours", 1, 12 * 3600, false},
    {"ten-mb", 10, 4 * 3600, true},
};

struct Shot
{
    const char *log; // a name of Logs, or "folder" for a short log among 5,000
    int group; // the secondary trace group, -1 for none
};

constexpr Shot Shots[] = {
    {"hour", -1},        {"hour", 0},         {"hour", 4},   {"hour", 5},   {"four-hours", 0},
    {"twelve-hours", 0}, {"twelve-hours", 5}, {"ten-mb", 0}, {"folder", 0},
};

bool waitFor(const std::function<bool()> &ready, int timeoutMs = WaitTimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void settle()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < SettleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString logPath(const QString &folder, const QString &name)
{
    if (name == QLatin1String("folder"))
        return QStringLiteral("%1/folder/11A000001_0001.ccl").arg(folder);
    return QStringLiteral("%1/%2/dive.ccl").arg(folder, name);
}

bool writeLogs(const QString &folder)
{
    for (const Log &log : Logs) {
        const QString path = logPath(folder, QLatin1String(log.name));
        if (QFileInfo::exists(path))
            continue;
        if (!LongDiveLogs::write(path, LongDiveLogs::text(log.dives, log.seconds, log.fullLogBook)))
            return false;
    }
    const QByteArray small = DiveLogBuilder::shortDive().text();
    for (int i = 1; i <= FolderFiles; ++i) {
        const QString path = QStringLiteral("%1/folder/11A000001_%2.ccl")
                                 .arg(folder)
                                 .arg(i, 4, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(path) && !LongDiveLogs::write(path, small))
            return false;
    }
    return true;
}

int ccl(const QString &folder)
{
    return int(QDir(folder).entryList({QStringLiteral("*.ccl")}, QDir::Files).size());
}

bool shoot(const Shot &shot, const QString &logFolder, const QString &output)
{
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("Settings/Dive Directory Visible"), true);
    settings.setValue(QStringLiteral("Settings/Dive Directory Floating"), false);
    settings.setValue(QStringLiteral("Settings/Secondary Trace Group"), shot.group);
    settings.sync();

    const QString path = logPath(logFolder, QLatin1String(shot.log));
    MainWindow window;
    // The replica's warnings blink each second: held in their first state for the pictures.
    const auto timers = window.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    for (QTimer *timer : timers) {
        if (timer->interval() == BlinkIntervalMs)
            timer->stop();
    }
    window.resize(WindowWidth, WindowHeight);
    window.show();
    window.autoOpenFile(path);
    auto *tree = window.findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidgetMain"));
    if (!tree || !tabs)
        return false;
    const QString fileName = QFileInfo(path).fileName();
    const int files = ccl(QFileInfo(path).absolutePath());
    const bool shown = waitFor([&] {
        return window.windowTitle().startsWith(fileName) && tree->model()
            && tree->model()->rowCount(tree->rootIndex()) == files;
    });
    if (!shown) {
        std::fprintf(stderr, "vy-windowshots: %s was not shown\n", qPrintable(path));
        return false;
    }
    settle();

    const QString stem
        = QStringLiteral("%1/%2-group%3-").arg(output, QLatin1String(shot.log)).arg(shot.group);
    struct Page
    {
        const char *suffix;
        std::function<QWidget *()> widget;
    };
    const Page pages[] = {
        {"chart", [&] { return window.findChild<QWidget *>(QStringLiteral("tabDiveProfile")); }},
        {"logbook", [&] { return window.findChild<QWidget *>(QStringLiteral("tabLogBook")); }},
        {"data",
         [&]() -> QWidget * {
             for (int i = 0; i < tabs->count(); ++i) {
                 if (tabs->tabText(i) == QLatin1String("Data"))
                     return tabs->widget(i);
             }
             return nullptr;
         }},
    };
    for (const Page &page : pages) {
        QWidget *widget = page.widget();
        if (!widget)
            return false;
        tabs->setCurrentWidget(widget);
        settle();
        const QString file = stem + QLatin1String(page.suffix) + QStringLiteral(".png");
        if (!window.grab().save(file)) {
            std::fprintf(stderr, "vy-windowshots: cannot write %s\n", qPrintable(file));
            return false;
        }
        std::printf("%s\n", qPrintable(file));
    }
    tabs->setCurrentIndex(0);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and the Documents folder of a home of its own, never the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    // The window opens a file named as the program's first argument: it sees none of these.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int programOnly = 1;
    QApplication app(programOnly, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: vy-windowshots OUTPUT-FOLDER LOG-FOLDER\n");
        return 2;
    }
    const QString failures = ProgramLook::apply();
    if (!failures.isEmpty()) {
        std::fprintf(stderr, "vy-windowshots: %s\n", qPrintable(failures));
        return 1;
    }
    const QString output = QDir(arguments.at(1)).absolutePath();
    const QString logs = QDir(arguments.at(2)).absolutePath();
    if (!QDir().mkpath(output) || !writeLogs(logs)) {
        std::fprintf(stderr, "vy-windowshots: cannot write the logs or the pictures\n");
        return 1;
    }
    for (const Shot &shot : Shots) {
        if (!shoot(shot, logs, output))
            return 1;
    }
    return 0;
}
