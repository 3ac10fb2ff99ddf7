// How quickly the main window opens, shows and walks through logs, each figure beside the best
// that could be had in the same run, and as a ratio to it:
//
//   open_1h_first   the first loadFile of a one-hour log (1 s samples, format 3) after start-up,
//                   until the window has taken the log, refreshed its views and painted them:
//                   fresh processes, as a user meets it (fonts, style and buffers met for the
//                   first time). Reference: VyLog::loadFile of the same file on a thread of its
//                   own in the same process, as the log worker loads. Target: FirstOpenTargetMs.
//   open_1h         the same in a warm process, the median of warm opens. Target: OpenTargetMs.
//                   Beside both, the open taken apart: until the log worker sent its load result
//                   (the request reaching the worker and its load: "loaded") and from then until
//                   painted (the window's part: "window"); and the time until the window has
//                   taken the log, before its paint.
//   cached_*        the same for a log the worker holds in its cache: another cached log and
//                   back, and the shown log asked for again. Target: CachedTargetMs.
//   stall_10mb      the longest time the GUI thread goes without handling an event while a 10 MB
//                   log loads and is shown (a 1 ms timer on the GUI thread; GuiGapProbe), by the
//                   wall clock and by the thread's own processor time, beside the same probe over
//                   the idle window; also the whole time to shown and the plain load of the same
//                   file. Target: no stretch of the thread's own work above a 60 Hz frame
//                   (16 ms). bench_windowgap gives this figure for logs of every length.
//   tree_5000       setTreeRoot on a folder of 5,000 ".ccl" files until the tree is settled: the
//                   file model has reported the end of the listing and the work that follows
//                   (sorting the last entries in, the tree's layout and paint) is done; checked to
//                   be in order. Fresh processes (the file model keeps a folder once it has read
//                   it, and a user meets the folder after start-up). Also the time until the
//                   proxy first holds every entry, when the file model handed over its last
//                   entries (its own listing thread's time), the longest GUI gap meanwhile and
//                   the GUI thread's processor time from setTreeRoot to settled (its own work,
//                   the figure least moved by this machine's load).
//                   Reference, in the same process: QDir::entryInfoList of the folder and the
//                   5,000 names put into a bare tree widget of the tree's size and painted.
//                   Target: TreeOverReferenceTarget times the reference.
//   next_5000       goToNext in that folder (one serial-number prefix) until the next log is
//                   shown, its preload by the worker done as after a look at the shown log; also
//                   the time of the goToNext call itself. Target 150 ms.
//   logbook_2048    updateLogBook with a log of 2,048 log-book entries shown (log-book tab
//                   current); reference: the same rows put into a bare tree widget and sized to
//                   their contents. Target: at most twice the reference.
//
// Each timed wait runs the GUI event loop and checks each time the loop goes round to wait for
// more, on a 1 ms timer and right after the window has handled the worker's load result, so a
// figure ends with the round of events that made it true. A wait for a shown log ends once the
// window has taken the log and painted what it changed: the events it has posted to itself
// (repaints, the display scene's update) are handled before the clock stops, so work put off to
// the paint still counts. A gap between checks counts the time the GUI thread waited for a
// processor as well as its work. Targets are judged on the median of the rounds; bests and worsts
// are printed beside them. Prints "name: value" lines and exits 1 when a target is missed or a
// step fails.
//
//     bench_mainwindow                          every figure
//     bench_mainwindow --child first-open FILE  one fresh process: the first open of FILE
//     bench_mainwindow --child tree FOLDER      one fresh process: the tree of FOLDER

#include "app/diagnosticlog.h"
#include "app/logdocument.h"
#include "app/mainwindow.h"
#include "app/myapplication.h"
#include "logmodel/vylog.h"
#include "logmodel/workerlv.h"
#include "resources/vyresources.h"
#include "tests/support/benchtiming.h"
#include "tests/support/guigapprobe.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/logfixtures/longdivelogs.h"
#include "ui_mainwindow.h"
#include "widgets/dirsfirstsortfilterproxymodel.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemModel>
#include <QFont>
#include <QMap>
#include <QProcess>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Where an open of the one-hour log goes (callgrind, instructions): the log worker's load of the
// file, about 8.7 million, then the window's part, about 18 million: the chart's series (2.7),
// the lines sampled to the pixel columns (0.8), the replot (12.1, of which 8.6 are the depth
// line's stroke, 2,300 antialiased segments 2 pixels wide, and 1.7 the chart's paint into the
// window), the views that follow the log (1.9) and the rest of the paint. Each of these is what
// the window shows of the log; what is done again needlessly (an empty log book sized anew, the
// gas page's units set anew) is under half a million each. On a quiet machine (Release build,
// load average under 1) a run's median is 7.4 to 9.5 ms, about 8 ms; the target leaves room for
// the slowest of those runs.
constexpr double OpenTargetMs = 10.0;
// The first open in a process pays besides, once, for the handset replica's font in each size it
// draws (fontconfig's rules for every new size, the family's list of fallbacks), the layout of
// its texts and the first rasterising of their glyphs, and the legend's font: the window's part
// is about 42 million instructions, 24 million above a warm open. Loading those fonts before any
// log is shown would only move the time, and a log named on the program's command line meets it
// all the same. On the same quiet machine a run's median is 15.6 to 17.1 ms, about 17 ms.
constexpr double FirstOpenTargetMs = 19.0;
// A cached log is the window's part of an open without the load: on the quiet machine a run's
// median is 3.0 to 4.6 ms.
constexpr double CachedTargetMs = 5.0;
constexpr double FrameMs = 16.0;
// The tree is built on Qt's file model, whose own listing thread reads each entry's details one by
// one and hands them to the GUI thread in batches: its last entries arrive about 87 ms after
// setTreeRoot, some 11 times a plain listing of the folder, and the window's work after that
// (sorting them in, the layout and paint) is about 25 ms. On a quiet machine a run's ratio is 5.7
// to 6.7; the target leaves room for the slowest of those runs.
constexpr double TreeOverReferenceTarget = 7.5;
constexpr double NextTargetMs = 150.0;
constexpr double LogBookOverReferenceTarget = 2.0;

constexpr int OpenRounds = 21;
constexpr int FirstOpenProcesses = 7;
constexpr int CachedRounds = 21;
constexpr int LargeRounds = 5;
constexpr int TreeProcesses = 11;
constexpr int NextRounds = 11;
constexpr int LogBookRounds = 7;
constexpr int IdleProbeMs = 500;
constexpr int ChildTimeoutMs = 300000;

constexpr int OneHourSeconds = 3600;
constexpr int FourHourSeconds = 4 * 3600;
constexpr int LargeLogDives = 10; // ten four-hour dives at 1 s: about 10 MB of text
constexpr int FolderFiles = 5000;
const QString SerialPrefix = QStringLiteral("11A000001");

// The colour display's log book in its second layout: profile memory (kind 6) from address 0,
// 2,048 entries of 32 bytes.
constexpr int ColourDisplayId = 0xBC;
constexpr int ProfileMemoryKind = 6;
constexpr int LogBookColumns = 4;

constexpr int TickMs = 1;
constexpr int WaitTimeoutMs = 60000;
// Time given to the worker's neighbour preloads and the window's repaint between rounds.
constexpr int SettleMs = 100;

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double best(const std::vector<double> &values)
{
    return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}

double worst(const std::vector<double> &values)
{
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
    std::fflush(stdout);
}

void fail(const char *what)
{
    std::fprintf(stderr, "bench_mainwindow: %s\n", what);
}

// The machine's load (1, 5 and 15 minutes), printed beside the figures so runs compare.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

void printLoad(const char *when)
{
    std::printf("machine_load_%s: %s\n", when, qPrintable(loadAverage()));
    std::fflush(stdout);
}

// The steps main() takes before it builds the window, so the window lays out text as it does
// in the program.
void dressApplication()
{
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    VyResources::initialise();
    MyApplication::loadFonts(VyResources::fontFolder(), VyResources::fontFiles());
    VyResources::installFontSubstitutions();
    QApplication::setFont(QFont(QStringLiteral("Open Sans Light"), 10, QFont::Normal, false));
}

DiveLogBuilder logOfDives(int dives, int seconds)
{
    DiveLogBuilder builder(3);
    for (int i = 0; i < dives; ++i) {
        DiveLogBuilder::Dive dive;
        dive.durationSeconds = seconds;
        dive.maxDepth = 20 + 5 * (i % 6);
        dive.alarms = {{1200, 60, DiveLogBuilder::ErrorsC1, 1}};
        builder.addDive(dive);
    }
    return builder;
}

// A short dive, as the files of a folder walked with Next.
QByteArray smallLogText()
{
    return DiveLogBuilder::shortDive().text();
}

// Copies of one text, each alone in a folder of its own so that no neighbour preload competes
// with its request.
QStringList writeLoneCopies(const QString &root, const QString &stem, const QByteArray &text,
                            int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/%2_%3/dive.ccl").arg(root, stem).arg(i);
        if (!LongDiveLogs::write(path, text))
            return {};
        paths << path;
    }
    return paths;
}

// The outcome of one wait on the GUI event loop.
struct Wait
{
    bool done = false;
    double elapsedMs = -1; // from `since` until `ready` first held and the paint it asked for
    double readyMs = -1; // from `since` until `ready` first held
    double longestGapMs = 0; // the longest the GUI thread went between two checks
    double loadedMs = -1; // for an open: from `since` until the log worker sent its result
};

// Runs the GUI event loop until `ready` holds (or the time-out passes). `ready` is checked each
// time the event loop goes round to wait for more (after the window's step of showing a log that
// ran in the last round), on a 1 ms timer and, when `worker` is given, right after the window
// has handled each load result: the window's own connection was made first, so its handler runs
// before this check. Once `ready` holds, the events then posted (the window's repaints) are
// handled before the clock stops.
Wait waitUntil(const std::function<bool()> &ready, const QElapsedTimer &since,
               WorkerLV *worker = nullptr, int timeoutMs = WaitTimeoutMs)
{
    Wait wait;
    QEventLoop loop;
    QElapsedTimer sinceCheck;
    sinceCheck.start();
    const auto check = [&] {
        wait.longestGapMs = std::max(wait.longestGapMs, msSince(sinceCheck));
        sinceCheck.restart();
        if (wait.done)
            return;
        if (ready()) {
            wait.readyMs = msSince(since);
            // What the window has queued for itself: the repaints it asked for, the display
            // scene's update of its view.
            QCoreApplication::sendPostedEvents();
            wait.elapsedMs = msSince(since);
            wait.done = true;
            loop.quit();
        } else if (since.elapsed() > timeoutMs) {
            loop.quit();
        }
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(TickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, check);
    QMetaObject::Connection result;
    if (worker)
        result = QObject::connect(
            worker, &WorkerLV::loadFileResult, &loop, [&](int, const QString &, bool) { check(); },
            Qt::QueuedConnection);
    // A show that ends between two ticks is seen at once, not up to a tick later.
    const QMetaObject::Connection round
        = QObject::connect(QThread::currentThread()->eventDispatcher(),
                           &QAbstractEventDispatcher::aboutToBlock, &loop, check);
    tick.start();
    loop.exec();
    tick.stop();
    QObject::disconnect(result);
    QObject::disconnect(round);
    return wait;
}

// Lets queued work (preloads, repaints) finish between rounds.
void settle()
{
    QTest::qWait(SettleMs);
}

// Plain loads on a thread of their own, as the worker loads. The logs are kept, as the worker's
// cache keeps its logs: a load into heap that an earlier log has freed takes a fraction of the
// time (a tenth for a 10 MB log), which the worker does not get while its cache holds its logs.
class ReferenceLoader
{
public:
    ReferenceLoader()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~ReferenceLoader()
    {
        m_thread.quit();
        m_thread.wait();
    }

    // Milliseconds of VyLog::loadFile, -1 when the load fails.
    double load(const QString &path)
    {
        double ms = -1;
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                auto log = std::make_unique<VyLog>();
                QElapsedTimer timer;
                timer.start();
                const int result = log->loadFile(path);
                if (result == 0)
                    ms = msSince(timer);
                m_kept.push_back(std::move(log));
            },
            Qt::BlockingQueuedConnection);
        return ms;
    }

private:
    QThread m_thread;
    QObject m_context;
    std::vector<std::unique_ptr<VyLog>> m_kept;
};

} // namespace

class bench_MainWindow
{
public:
    explicit bench_MainWindow(const QString &root) : m_root(root) { }

    bool writeFixtures();
    bool openOneHour();
    bool cachedShows();
    bool largeLogStall();
    bool treeAndNext();
    bool logBook();
    bool targetsMet() const { return m_met; }

    // The figures of one fresh process; see childFirstOpen and childTree.
    static int runAsChild(const QStringList &arguments);

private:
    static int childFirstOpen(const QString &path);
    static int childTree(const QString &folder);
    // Runs this program with `arguments` after "--child"; the figures it printed, none when it
    // failed.
    static QMap<QString, double> runChild(const QStringList &arguments);

private:
    static void showDiveDirectory(MainWindow &window);
    static bool isShown(const MainWindow &window, const QString &path);
    // loadFile(path), then the event loop until the window shows the log (not done on time-out).
    static Wait openAndWait(MainWindow &window, const QString &path);
    void judge(const char *name, double value, double target);

    QString m_root;
    bool m_met = true;
    ReferenceLoader m_reference;

    QStringList m_oneHour; // each alone in its folder
    QString m_cachedA;
    QString m_cachedB; // neighbours: the worker keeps both while either is shown
    QStringList m_large;
    QString m_folder; // FolderFiles copies of a small log
    QString m_logBookLog;
};

void bench_MainWindow::judge(const char *name, double value, double target)
{
    const bool met = value >= 0 && value <= target;
    std::printf("%s_target_ms: %.1f (%s)\n", name, target, met ? "met" : "missed");
    std::fflush(stdout);
    m_met = m_met && met;
}

void bench_MainWindow::showDiveDirectory(MainWindow &window)
{
    // The dock shown, as for a user who browses the folder: the tree then lays out its rows.
    window.m_diveDirectoryVisible = true;
    window.setDirTreeVisible();
}

bool bench_MainWindow::isShown(const MainWindow &window, const QString &path)
{
    // Taken as well as on show: a request for the log already on show is done only once the
    // window has shown it anew, not as soon as it is asked for.
    return !window.m_document->isLoadPending() && window.m_document->log()
        && window.m_document->log()->fileName() == path;
}

Wait bench_MainWindow::openAndWait(MainWindow &window, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    // When the worker sends the result of this request, taken on its own thread: the part of the
    // open that is the worker's (the request reaching it and the load), before the window's.
    std::atomic<qint64> loadedNs {-1};
    const QMetaObject::Connection sent = QObject::connect(
        window.m_workerLV, &WorkerLV::loadFileResult, window.m_workerLV,
        [&](int, const QString &fileName, bool) {
            qint64 unset = -1;
            if (fileName == path)
                loadedNs.compare_exchange_strong(unset, timer.nsecsElapsed());
        },
        Qt::DirectConnection);
    window.loadFile(path);
    Wait wait = waitUntil([&] { return isShown(window, path); }, timer, window.m_workerLV);
    QObject::disconnect(sent);
    const qint64 loaded = loadedNs.load();
    wait.loadedMs = loaded < 0 ? -1 : double(loaded) / 1e6;
    return wait;
}

QMap<QString, double> bench_MainWindow::runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList {QStringLiteral("--child")} + arguments);
    if (!child.waitForFinished(ChildTimeoutMs) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return {};
    QMap<QString, double> figures;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            figures.insert(QString::fromLatin1(line.left(colon)), line.mid(colon + 1).toDouble());
    }
    return figures;
}

int bench_MainWindow::runAsChild(const QStringList &arguments)
{
    if (arguments.size() == 2 && arguments.at(0) == QLatin1String("first-open"))
        return childFirstOpen(arguments.at(1));
    if (arguments.size() == 2 && arguments.at(0) == QLatin1String("tree"))
        return childTree(arguments.at(1));
    fail("unknown child");
    return 2;
}

int bench_MainWindow::childFirstOpen(const QString &path)
{
    MainWindow window;
    showDiveDirectory(window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    settle();
    const Wait wait = openAndWait(window, path);
    if (!wait.done || !window.m_document->isValid()) {
        fail("one-hour log not shown");
        return 1;
    }
    ReferenceLoader reference;
    const double plain = reference.load(path);
    if (plain < 0)
        return 1;
    print("first_open_ms", wait.elapsedMs);
    print("first_taken_ms", wait.readyMs);
    print("first_loaded_ms", wait.loadedMs);
    print("plain_load_ms", plain);
    return 0;
}

int bench_MainWindow::childTree(const QString &folder)
{
    MainWindow window;
    showDiveDirectory(window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    settle();
    // The file model reports the end of a folder's listing; what it does with the last entries
    // (sorting them in, which it may put off to a zero timer) and the tree's layout and paint
    // follow, so the tree is settled once a zero timer started after that report has run.
    bool listed = false;
    bool settledTimerRan = false;
    QObject::connect(window.m_fileModel, &QFileSystemModel::directoryLoaded, &window,
                     [&](const QString &path) {
                         if (QDir(path) != QDir(folder))
                             return;
                         listed = true;
                         QTimer::singleShot(0, &window, [&] { settledTimerRan = true; });
                     });
    // When the file model hands over its last entries of the folder: what its own listing thread
    // takes, before the window can do anything with them.
    QElapsedTimer timer;
    double lastEntriesMs = 0;
    QObject::connect(window.m_fileModel, &QAbstractItemModel::rowsAboutToBeInserted, &window,
                     [&](const QModelIndex &parent) {
                         if (window.m_fileModel->filePath(parent) == folder)
                             lastEntriesMs = msSince(timer);
                     });
    GuiGapProbe probe;
    probe.start();
    timer.start();
    const qint64 cpuAtStart = GuiGapProbe::threadCpuNs();
    window.setTreeRoot(folder);
    const Wait wait = waitUntil(
        [&] {
            return window.m_sortProxy->rowCount(window.ui->treeView->rootIndex()) == FolderFiles;
        },
        timer);
    const Wait settledWait = waitUntil([&] { return listed && settledTimerRan; }, timer);
    const double guiCpuMs = (GuiGapProbe::threadCpuNs() - cpuAtStart) / 1e6;
    probe.stop();
    if (!wait.done || !settledWait.done) {
        fail("the tree did not list the folder");
        return 1;
    }
    // Sorted: folders aside, the names in order, letter case aside.
    const QModelIndex treeRoot = window.ui->treeView->rootIndex();
    for (int row = 1; row < FolderFiles; ++row) {
        const QString before = window.m_sortProxy->index(row - 1, 0, treeRoot).data().toString();
        const QString after = window.m_sortProxy->index(row, 0, treeRoot).data().toString();
        if (before.compare(after, Qt::CaseInsensitive) > 0) {
            fail("the tree's entries are not in order");
            return 1;
        }
    }

    // Reference: the listing and the same names in a bare tree of the tree's size, painted.
    double listing = 0;
    QTreeWidget bare;
    bare.setHeaderHidden(true);
    bare.resize(window.ui->treeView->size());
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare))
        return 1;
    const double reference = BenchTiming::medianMilliseconds(
        [&] {
            QElapsedTimer listed;
            listed.start();
            const QFileInfoList entries = QDir(folder).entryInfoList(
                {QStringLiteral("*.ccl")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
            listing = msSince(listed);
            bare.clear();
            QList<QTreeWidgetItem *> items;
            items.reserve(entries.size());
            for (const QFileInfo &entry : entries)
                items << new QTreeWidgetItem(QStringList {entry.fileName()});
            bare.addTopLevelItems(items);
            QCoreApplication::processEvents();
        },
        3);
    print("tree_fill_ms", wait.elapsedMs);
    print("tree_settled_ms", settledWait.elapsedMs);
    print("tree_file_model_last_entries_ms", lastEntriesMs);
    print("tree_longest_gap_ms",
          std::max({wait.longestGapMs, settledWait.longestGapMs, probe.longestWallMs()}));
    print("tree_longest_busy_cpu_ms", probe.longestCpuMs());
    print("tree_gui_thread_cpu_ms", guiCpuMs);
    print("reference_ms", reference);
    print("listing_ms", listing);
    return 0;
}

bool bench_MainWindow::writeFixtures()
{
    // One extra one-hour copy: the first open after start-up, shown apart.
    const QByteArray hour = logOfDives(1, OneHourSeconds).text();
    m_oneHour = writeLoneCopies(m_root, QStringLiteral("hour"), hour, OpenRounds + 1);
    m_large = writeLoneCopies(m_root, QStringLiteral("large"),
                              logOfDives(LargeLogDives, FourHourSeconds).text(), LargeRounds);
    if (m_oneHour.isEmpty() || m_large.isEmpty())
        return false;

    m_cachedA = m_root + QStringLiteral("/cached/a.ccl");
    m_cachedB = m_root + QStringLiteral("/cached/b.ccl");
    if (!LongDiveLogs::write(m_cachedA, hour) || !LongDiveLogs::write(m_cachedB, hour))
        return false;

    m_folder = m_root + QStringLiteral("/folder");
    const QByteArray small = smallLogText();
    for (int i = 1; i <= FolderFiles; ++i) {
        const QString name
            = QStringLiteral("%1_%2.ccl").arg(SerialPrefix).arg(i, 4, 10, QLatin1Char('0'));
        if (!LongDiveLogs::write(m_folder + QLatin1Char('/') + name, small))
            return false;
    }

    DiveLogBuilder withLogBook(3);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 600;
    dive.sampleInterval = 10;
    withLogBook.addDive(dive);
    RecordFixtureBuilder file = withLogBook.recordFile();
    file.addMemoryBlock(ColourDisplayId, ProfileMemoryKind, 0, LongDiveLogs::fullLogBook());
    m_logBookLog = m_root + QStringLiteral("/logbook/full.ccl");
    QDir().mkpath(QFileInfo(m_logBookLog).absolutePath());
    return file.writeText(m_logBookLog);
}

bool bench_MainWindow::openOneHour()
{
    // The first open after start-up, each in a process of its own.
    std::vector<double> firsts;
    std::vector<double> firstLoaded;
    std::vector<double> firstWindow;
    std::vector<double> firstPlain;
    for (int i = 0; i < FirstOpenProcesses; ++i) {
        const QMap<QString, double> figures
            = runChild({QStringLiteral("first-open"), m_oneHour.at(i % m_oneHour.size())});
        if (figures.isEmpty()) {
            fail("first open in a fresh process failed");
            return false;
        }
        const double first = figures.value(QStringLiteral("first_open_ms"));
        const double loaded = figures.value(QStringLiteral("first_loaded_ms"));
        firsts.push_back(first);
        firstLoaded.push_back(loaded);
        firstWindow.push_back(first - loaded);
        firstPlain.push_back(figures.value(QStringLiteral("plain_load_ms")));
    }

    MainWindow window;
    showDiveDirectory(window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    settle();

    std::vector<double> shown;
    std::vector<double> taken;
    std::vector<double> loaded;
    std::vector<double> windowPart;
    std::vector<double> plain;
    for (int i = 0; i < m_oneHour.size(); ++i) {
        const Wait wait = openAndWait(window, m_oneHour.at(i));
        if (!wait.done || !window.m_document->isValid()) {
            fail("one-hour log not shown");
            return false;
        }
        // Plain load of the same file, taken in turn with the window's so both see the same
        // load on the machine.
        const double reference = m_reference.load(m_oneHour.at(i));
        if (reference < 0) {
            fail("plain load of the one-hour log failed");
            return false;
        }
        // The first open of this process is not warm.
        if (i > 0) {
            shown.push_back(wait.elapsedMs);
            taken.push_back(wait.readyMs);
            loaded.push_back(wait.loadedMs);
            windowPart.push_back(wait.elapsedMs - wait.loadedMs);
            plain.push_back(reference);
        }
        settle();
    }
    print("open_1h_bytes", double(QFileInfo(m_oneHour.first()).size()));
    print("open_1h_first_median_ms", median(firsts));
    print("open_1h_first_best_ms", best(firsts));
    print("open_1h_first_worst_ms", worst(firsts));
    print("open_1h_first_loaded_median_ms", median(firstLoaded));
    print("open_1h_first_window_median_ms", median(firstWindow));
    print("open_1h_first_reference_plain_load_median_ms", median(firstPlain));
    print("open_1h_first_over_plain_load", median(firsts) / median(firstPlain));
    judge("open_1h_first", median(firsts), FirstOpenTargetMs);
    print("open_1h_median_ms", median(shown));
    print("open_1h_best_ms", best(shown));
    print("open_1h_worst_ms", worst(shown));
    print("open_1h_taken_median_ms", median(taken));
    print("open_1h_loaded_median_ms", median(loaded));
    print("open_1h_window_median_ms", median(windowPart));
    print("open_1h_reference_plain_load_median_ms", median(plain));
    print("open_1h_reference_plain_load_best_ms", best(plain));
    print("open_1h_over_plain_load", median(shown) / median(plain));
    judge("open_1h", median(shown), OpenTargetMs);
    return true;
}

bool bench_MainWindow::cachedShows()
{
    MainWindow window;
    showDiveDirectory(window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    if (!openAndWait(window, m_cachedA).done || !openAndWait(window, m_cachedB).done) {
        fail("logs for the cached case not shown");
        return false;
    }
    settle();

    std::vector<double> switched;
    std::vector<double> again;
    int uncached = 0;
    for (int i = 0; i < CachedRounds; ++i) {
        const QString other = i % 2 == 0 ? m_cachedA : m_cachedB;
        uncached += window.m_workerLV->findCachedLog(other) ? 0 : 1;
        const Wait toOther = openAndWait(window, other);
        uncached += window.m_workerLV->findCachedLog(other) ? 0 : 1;
        const Wait toSame = openAndWait(window, other);
        if (!toOther.done || !toSame.done) {
            fail("cached log not shown");
            return false;
        }
        switched.push_back(toOther.elapsedMs);
        again.push_back(toSame.elapsedMs);
    }
    print("cached_other_and_back_median_ms", median(switched));
    print("cached_other_and_back_worst_ms", worst(switched));
    print("cached_same_again_median_ms", median(again));
    print("cached_same_again_worst_ms", worst(again));
    print("cached_requests_not_in_cache", uncached);
    judge("cached_other_and_back", uncached == 0 ? median(switched) : -1, CachedTargetMs);
    judge("cached_same_again", uncached == 0 ? median(again) : -1, CachedTargetMs);
    return true;
}

bool bench_MainWindow::largeLogStall()
{
    MainWindow window;
    showDiveDirectory(window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    settle();

    std::vector<double> stalls;
    std::vector<double> busy;
    std::vector<double> idleStalls;
    std::vector<double> totals;
    std::vector<double> plain;
    for (const QString &path : std::as_const(m_large)) {
        // The idle window in an event loop that sleeps until an event comes, as the program's
        // does (QTest::qWait sleeps between its polls: gaps of its own making).
        GuiGapProbe idle;
        idle.start();
        {
            QEventLoop loop;
            QTimer::singleShot(IdleProbeMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        idle.stop();
        idleStalls.push_back(idle.longestWallMs());

        GuiGapProbe probe;
        probe.start();
        const Wait wait = openAndWait(window, path);
        probe.stop();
        if (!wait.done || !window.m_document->isValid()) {
            fail("10 MB log not shown");
            return false;
        }
        stalls.push_back(std::max(wait.longestGapMs, probe.longestWallMs()));
        busy.push_back(probe.longestCpuMs());
        totals.push_back(wait.elapsedMs);
        // Kept like the others: about 2 GB at the peak together with the window's cache.
        plain.push_back(m_reference.load(path));
        settle();
    }
    print("stall_10mb_bytes", double(QFileInfo(m_large.first()).size()));
    print("stall_10mb_longest_gap_median_ms", median(stalls));
    print("stall_10mb_longest_gap_worst_ms", worst(stalls));
    print("stall_10mb_reference_idle_longest_gap_median_ms", median(idleStalls));
    print("stall_10mb_longest_gap_over_idle", median(stalls) / median(idleStalls));
    print("stall_10mb_longest_busy_cpu_median_ms", median(busy));
    print("stall_10mb_longest_busy_cpu_worst_ms", worst(busy));
    print("stall_10mb_shown_median_ms", median(totals));
    print("stall_10mb_reference_plain_load_median_ms", median(plain));
    judge("stall_10mb_longest_busy_cpu", median(busy), FrameMs);
    return true;
}

bool bench_MainWindow::treeAndNext()
{
    // The tree of the folder, each in a process of its own.
    std::vector<double> fills;
    std::vector<double> settled;
    std::vector<double> lastEntries;
    std::vector<double> stalls;
    std::vector<double> busy;
    std::vector<double> guiCpu;
    std::vector<double> references;
    std::vector<double> listings;
    for (int i = 0; i < TreeProcesses; ++i) {
        const QMap<QString, double> figures = runChild({QStringLiteral("tree"), m_folder});
        if (figures.isEmpty()) {
            fail("the tree of the folder in a fresh process failed");
            return false;
        }
        fills.push_back(figures.value(QStringLiteral("tree_fill_ms")));
        settled.push_back(figures.value(QStringLiteral("tree_settled_ms")));
        lastEntries.push_back(figures.value(QStringLiteral("tree_file_model_last_entries_ms")));
        stalls.push_back(figures.value(QStringLiteral("tree_longest_gap_ms")));
        busy.push_back(figures.value(QStringLiteral("tree_longest_busy_cpu_ms")));
        guiCpu.push_back(figures.value(QStringLiteral("tree_gui_thread_cpu_ms")));
        references.push_back(figures.value(QStringLiteral("reference_ms")));
        listings.push_back(figures.value(QStringLiteral("listing_ms")));
    }
    print("tree_5000_listed_median_ms", median(fills));
    print("tree_5000_median_ms", median(settled));
    print("tree_5000_best_ms", best(settled));
    print("tree_5000_worst_ms", worst(settled));
    print("tree_5000_file_model_last_entries_median_ms", median(lastEntries));
    print("tree_5000_longest_gui_gap_median_ms", median(stalls));
    print("tree_5000_longest_busy_cpu_median_ms", median(busy));
    print("tree_5000_gui_thread_cpu_median_ms", median(guiCpu));
    print("tree_5000_reference_listing_and_bare_tree_median_ms", median(references));
    print("tree_5000_reference_entry_info_list_median_ms", median(listings));
    print("tree_5000_over_reference", median(settled) / median(references));
    judge("tree_5000", median(settled), TreeOverReferenceTarget * median(references));
    const double listing = median(listings);

    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    showDiveDirectory(*window);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return false;
    settle();
    window->setTreeRoot(m_folder);
    QElapsedTimer listed;
    listed.start();
    if (!waitUntil(
             [&] {
                 return window->m_sortProxy->rowCount(window->ui->treeView->rootIndex())
                     == FolderFiles;
             },
             listed)
             .done) {
        fail("the tree did not list the folder");
        return false;
    }

    // Next from the last window, whose tree shows the folder: open the first file as the Open
    // action does, then step on.
    MainWindow &w = *window;
    const QStringList files
        = QDir(m_folder).entryList({QStringLiteral("*.ccl")}, QDir::Files, QDir::Name);
    const QString first = QDir(m_folder).absoluteFilePath(files.first());
    w.loadFile(first);
    w.selectFileInTree(first, true);
    QElapsedTimer opened;
    opened.start();
    if (!waitUntil([&] { return isShown(w, first); }, opened, w.m_workerLV).done) {
        fail("first file of the folder not shown");
        return false;
    }

    std::vector<double> calls;
    std::vector<double> nexts;
    int notPreloaded = 0;
    for (int i = 1; i <= NextRounds; ++i) {
        const QString target = QDir(m_folder).absoluteFilePath(files.at(i));
        QElapsedTimer preload;
        preload.start();
        if (!waitUntil([&] { return !w.m_workerLV->findCachedLog(target).isNull(); }, preload).done)
            ++notPreloaded;
        settle();
        QElapsedTimer timer;
        timer.start();
        w.goToNext();
        calls.push_back(msSince(timer));
        const Wait wait = waitUntil([&] { return isShown(w, target); }, timer, w.m_workerLV);
        if (!wait.done) {
            fail("Next did not show the next file");
            return false;
        }
        nexts.push_back(wait.elapsedMs);
    }
    print("next_5000_median_ms", median(nexts));
    print("next_5000_worst_ms", worst(nexts));
    print("next_5000_go_to_next_call_median_ms", median(calls));
    print("next_5000_not_preloaded", notPreloaded);
    print("next_5000_reference_entry_info_list_median_ms", listing);
    judge("next_5000", median(nexts), NextTargetMs);
    return true;
}

bool bench_MainWindow::logBook()
{
    MainWindow window;
    showDiveDirectory(window);
    window.ui->tabWidgetMain->setCurrentWidget(window.ui->tabLogBook);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    if (!openAndWait(window, m_logBookLog).done || !window.m_document->isValid()) {
        fail("log with a full log book not shown");
        return false;
    }
    QTreeWidget *tree = window.ui->logBook;
    if (tree->topLevelItemCount() != LongDiveLogs::LogBookEntries) {
        std::fprintf(stderr, "bench_mainwindow: the log book shows %d rows, not %d\n",
                     tree->topLevelItemCount(), LongDiveLogs::LogBookEntries);
        return false;
    }
    settle();

    std::vector<double> updates;
    std::vector<double> painted;
    for (int i = 0; i < LogBookRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        window.updateLogBook();
        updates.push_back(msSince(timer));
        // The repaint that the new rows cause, for the picture; the target is on the call.
        QCoreApplication::processEvents();
        painted.push_back(msSince(timer));
        settle();
    }

    // Reference: the same row texts put into a bare tree widget in one call.
    QList<QStringList> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QStringList texts;
        for (int column = 0; column < LogBookColumns; ++column)
            texts << tree->topLevelItem(i)->text(column);
        rows << texts;
    }
    QTreeWidget bare;
    bare.setColumnCount(LogBookColumns);
    bare.resize(tree->size());
    bare.show();
    const double reference = BenchTiming::medianMilliseconds(
        [&] {
            bare.clear();
            QList<QTreeWidgetItem *> items;
            items.reserve(rows.size());
            for (const QStringList &texts : std::as_const(rows))
                items << new QTreeWidgetItem(texts);
            bare.addTopLevelItems(items);
            for (int column = 0; column < LogBookColumns; ++column)
                bare.resizeColumnToContents(column);
        },
        LogBookRounds);

    print("logbook_2048_update_median_ms", median(updates));
    print("logbook_2048_update_best_ms", best(updates));
    print("logbook_2048_update_and_repaint_median_ms", median(painted));
    print("logbook_2048_reference_bare_tree_median_ms", reference);
    print("logbook_2048_update_over_bare_tree", median(updates) / reference);
    judge("logbook_2048_update", median(updates), LogBookOverReferenceTarget * reference);
    return true;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every message goes to the diagnostic file as in the program (the test sandbox's data
    // folder), so the window pays for its own log lines.
    qInstallMessageHandler(messageHandler);
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    // The window opens a file named as the program's first argument: it sees none of these.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int programOnly = 1;
    MyApplication app(programOnly, argv);
    dressApplication();
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--child"))
        return bench_MainWindow::runAsChild(arguments.mid(2));
    printLoad("at_start");

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    bench_MainWindow bench(dir.path());
    if (!bench.writeFixtures()) {
        fail("fixtures could not be written");
        return 1;
    }
    const bool ran = bench.openOneHour() && bench.cachedShows() && bench.largeLogStall()
        && bench.treeAndNext() && bench.logBook();
    printLoad("at_end");
    const bool met = ran && bench.targetsMet();
    std::printf("targets_met: %s\n", met ? "yes" : "no");
    return met ? 0 : 1;
}
