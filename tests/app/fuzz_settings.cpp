// Reads arbitrary settings files back as the program does. The input is the INI text of the
// settings store; its first byte chooses the reader:
//   mostly: the window's options (MainWindowSettings), the trace groups, colours and orders
//           into a real trace store and catalogue, and the ten gas-management rows; what was
//           read is written to fresh stores and read again, which must give the same again;
//   when it is 7 modulo 8: a whole main window built on the file as the program's own store
//           (it is slow), whose recent-file menu must list the first four stored files and
//           nothing else.
// Each input gets files of its own: the settings store caches files it has read.

#include "app/mainwindow.h"
#include "app/windowsettings.h"
#include "core/displayoptions.h"
#include "diveview/tracegroup.h"
#include "diveview/traceitems.h"
#include "diveview/tracesettings.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char RecentFileListKey[] = "Settings/RecentFileList";
const char FileTreeRootKey[] = "Settings/File Tree Root";
constexpr int MaxRecentFiles = 4;

QTemporaryDir *g_folder = nullptr;
quint64 g_inputNumber = 0;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

// Stops the run with the line of the check that failed.
void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameRows(const QList<GasManagementDefault> &a, const QList<GasManagementDefault> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameNumber(a.at(i).maxPressure, b.at(i).maxPressure)
            || !sameNumber(a.at(i).cylinderSizeSI, b.at(i).cylinderSizeSI)
            || !sameNumber(a.at(i).cylinderSizeImperial, b.at(i).cylinderSizeImperial)) {
            return false;
        }
    }
    return true;
}

// Everything of the store and catalogue that the trace settings carry.
struct TraceState
{
    QStringList groups;
    QList<QRgb> colours;
    QList<int> orders;
    int secondary = 0;

    bool operator==(const TraceState &other) const
    {
        return groups == other.groups && colours == other.colours && orders == other.orders
            && secondary == other.secondary;
    }
};

TraceState traceState(const TraceItems &store, const QList<TraceItem *> &catalogue, int secondary)
{
    TraceState state;
    state.secondary = secondary;
    for (int n = 0; n < store.groupCount(); ++n)
        state.groups.append(store.groupAt(n)->toString());
    int id = 0;
    QColor colour;
    int order = 0;
    for (int index = 0;
         TraceItems::itemAt(catalogue, index, nullptr, &id, nullptr, &colour, &order, nullptr);
         ++index) {
        state.colours.append(colour.rgba());
        state.orders.append(order);
    }
    return state;
}

QString nextFile(const QString &name)
{
    const QString dir = g_folder->filePath(QString::number(++g_inputNumber));
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void readOptions(const QByteArray &ini)
{
    const QString path = nextFile(QStringLiteral("settings.ini"));
    if (!writeFile(path, ini))
        return;
    const QSize screen(1920, 1080);

    MainWindowSettings options;
    QList<GasManagementDefault> rows;
    TraceState trace;
    {
        QSettings settings(path, QSettings::IniFormat);
        options.read(settings, screen);
        rows = DisplayOptions::instance().gasManagementDefaults();
        require(rows.size() == MainWindowSettings::GasManagementRows);
        QList<TraceItem *> catalogue = TraceItems::createItems();
        TraceItems store;
        int secondary = 0;
        readTraceSettings(settings, store, catalogue, &secondary);
        trace = traceState(store, catalogue, secondary);

        // Written to fresh stores and read back: the same options, rows and trace state.
        const QString optionsPath = nextFile(QStringLiteral("options.ini"));
        const QString tracePath = nextFile(QStringLiteral("trace.ini"));
        {
            QSettings copy(optionsPath, QSettings::IniFormat);
            options.write(copy);
            QSettings traceCopy(tracePath, QSettings::IniFormat);
            writeTraceSettings(traceCopy, store, catalogue, secondary);
        }
        TraceItems::deleteItems(catalogue);

        QSettings copy(optionsPath, QSettings::IniFormat);
        MainWindowSettings again;
        again.read(copy, screen);
        require(sameRows(DisplayOptions::instance().gasManagementDefaults(), rows));
        require(again.messageLevel == options.messageLevel);
        require(again.language == options.language);
        require(again.mainState == options.mainState);
        require(again.mainPosition == options.mainPosition);
        require(again.mainSize == options.mainSize);
        require(sameNumber(again.locationLat, options.locationLat));
        require(sameNumber(again.locationLon, options.locationLon));

        QSettings traceCopy(tracePath, QSettings::IniFormat);
        QList<TraceItem *> catalogue2 = TraceItems::createItems();
        TraceItems store2;
        int secondary2 = 0;
        readTraceSettings(traceCopy, store2, catalogue2, &secondary2);
        const TraceState trace2 = traceState(store2, catalogue2, secondary2);
        TraceItems::deleteItems(catalogue2);
        require(trace2 == trace);
    }
}

void buildWindow(const QByteArray &ini)
{
    // The program's own store: QSettings() of the organisation and application names.
    const QString path = nextFile(QStringLiteral("Vy/VyLumiVane.conf"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!writeFile(path, ini))
        return;
    const QString root = QFileInfo(QFileInfo(path).absolutePath()).absolutePath();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root);
    QStringList stored;
    {
        QSettings settings;
        require(QFileInfo(settings.fileName()) == QFileInfo(path));
        // The dive directory would list whatever folder the file names: an empty one instead.
        const QString emptyFolder = g_folder->filePath(QStringLiteral("empty"));
        QDir().mkpath(emptyFolder);
        settings.setValue(QLatin1String(FileTreeRootKey), emptyFolder);
        stored = settings.value(QLatin1String(RecentFileListKey)).toStringList();
    }

    MainWindow window;
    QStringList listed;
    QStringList texts;
    for (QAction *action : window.findChildren<QAction *>()) {
        // The recent-file entries: "&1 name" to "&4 name", the path as their data.
        static const QRegularExpression entry(QStringLiteral("^&[1-9] "));
        if (!action->isVisible() || action->data().typeId() != QMetaType::QString
            || !entry.match(action->text()).hasMatch()) {
            continue;
        }
        listed.append(action->data().toString());
        texts.append(action->text());
    }
    const QStringList expected = stored.mid(0, MaxRecentFiles);
    require(listed.size() == expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const int at = int(texts.indexOf(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(expected.at(i)).fileName())));
        require(at >= 0 && listed.at(at) == expected.at(i));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_settings";
    static char *argv[] = {name, nullptr};
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    new QApplication(argc, argv);
    // In memory where the system offers it: the settings store syncs every file it writes.
    const QString memory = QStringLiteral("/dev/shm");
    g_folder
        = new QTemporaryDir(QFileInfo(memory).isWritable()
                                ? memory + QStringLiteral("/fuzz_settings-XXXXXX")
                                : QDir::temp().filePath(QStringLiteral("fuzz_settings-XXXXXX")));
    require(g_folder->isValid());
    std::atexit([] { delete g_folder; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray ini(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const quint64 firstFile = g_inputNumber + 1;
    if (data[0] % 8 != 7)
        readOptions(ini);
    else
        buildWindow(ini);
    // Each input's files go once it is read; the folder stays for the next one.
    for (quint64 n = firstFile; n <= g_inputNumber; ++n)
        QDir(g_folder->filePath(QString::number(n))).removeRecursively();
    return 0;
}
