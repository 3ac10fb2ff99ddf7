// Reads arbitrary settings files back as the program does. The input is the INI text of the
// settings store: the window's options (MainWindowSettings), the trace groups, colours and orders
// into a real trace store and catalogue, and the ten gas-management rows are read from it. The
// groups read, written as their texts and taken back, must give the same groups again. (The
// options' own round trip is the settings tests' business: its writing and reading dump the store
// twice more, which tripled the cost of an input.)
// The seeds are stores the program itself writes.

#include "app/windowsettings.h"
#include "core/displayoptions.h"
#include "diveview/tracegroup.h"
#include "diveview/traceitems.h"
#include "diveview/tracesettings.h"
#include "tests/support/fuzzing/fuzzscratch.h"
#include "tests/support/fuzzing/fuzzseeds.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

quint64 g_inputNumber = 0;

// Stops the run with the line of the check that failed.
void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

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
        // The store keeps a colour as #rrggbb: a colour read from "#aarrggbb" comes back opaque.
        state.colours.append(colour.rgb());
        state.orders.append(order);
    }
    return state;
}

// A folder of its own for each input.
QDir nextFolder()
{
    const QString path = FuzzScratch::filePath(QString::number(++g_inputNumber));
    QDir().mkpath(path);
    return QDir(path);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A store kept in memory only: nothing is read from its file, nothing written to it. Its path lies
// below a file (memoryPath), where no folder can be made, so the store does not even try.
QSettings::Format memoryFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("memory"), [](QIODevice &, QSettings::SettingsMap &) { return true; },
        [](QIODevice &, const QSettings::SettingsMap &) { return true; });
    return format;
}

QString memoryPath(const QDir &folder, const QString &name)
{
    return folder.filePath(QStringLiteral("settings.ini/") + name);
}

// A catalogue made once and set back to its own colours and orders for each use: making one
// names its hundred traces, which costs more than reading them.
const QList<TraceItem *> &freshCatalogue(int which)
{
    static QList<TraceItem *> catalogues[2]
        = {TraceItems::createItems(), TraceItems::createItems()};
    static const bool freed = (std::atexit([] {
                                   for (QList<TraceItem *> &c : catalogues)
                                       TraceItems::deleteItems(c);
                               }),
                               true);
    (void)freed;
    TraceItems::resetColours(catalogues[which]);
    TraceItems::resetOrder(catalogues[which]);
    return catalogues[which];
}

// The trace settings read from a store (its trace keys only).
TraceState readTrace(QSettings &settings)
{
    const QList<TraceItem *> &catalogue = freshCatalogue(1);
    TraceItems store;
    int secondary = 0;
    readTraceSettings(settings, store, catalogue, &secondary);
    return traceState(store, catalogue, secondary);
}

// The trace settings a store without trace keys gives (the catalogue's own colours and orders, the
// built-in groups), which must come back the same from the store they are written to (kept in
// memory: the text form of the values is the settings store's own business).
const TraceState &defaultTrace()
{
    static const TraceState state = [] {
        const QDir folder = nextFolder();
        const QString path = folder.filePath(QStringLiteral("settings.ini"));
        require(writeFile(path, QByteArray()));
        QSettings empty(path, QSettings::IniFormat);
        QList<TraceItem *> catalogue = TraceItems::createItems();
        TraceItems store;
        int secondary = 0;
        readTraceSettings(empty, store, catalogue, &secondary);
        const TraceState read = traceState(store, catalogue, secondary);
        QSettings copy(memoryPath(folder, QStringLiteral("copy")), memoryFormat());
        writeTraceSettings(copy, store, catalogue, secondary);
        TraceItems::deleteItems(catalogue);
        require(readTrace(copy) == read);
        return read;
    }();
    return state;
}

void readOptions(const QByteArray &ini)
{
    // The same files for every input: the settings store keeps every file it has read in a cache
    // of its own, and a new file for each input would grow it (and make the fuzzer hunt the
    // growth as a leak). The store reads a file again when its time changes: each input's is a
    // second later than the last one's.
    const QDir folder(FuzzScratch::folder());
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    if (!writeFile(path, ini))
        return;
    {
        QFile file(path);
        require(file.open(QIODevice::ReadWrite)
                && file.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(++g_inputNumber)),
                                    QFileDevice::FileModificationTime));
    }
    const QSize screen(1920, 1080);

    QSettings settings(path, QSettings::IniFormat);
    MainWindowSettings options;
    options.read(settings, screen);
    const QList<GasManagementDefault> rows = DisplayOptions::instance().gasManagementDefaults();
    require(rows.size() == MainWindowSettings::GasManagementRows);
    const QList<TraceItem *> &catalogue = freshCatalogue(0);
    TraceItems store;
    int secondary = 0;
    readTraceSettings(settings, store, catalogue, &secondary);
    const TraceState trace = traceState(store, catalogue, secondary);

    require(options.messageLevel <= MainWindowSettings::MaxStartMessageLevel);

    // The groups as the window writes them when it closes (their texts), taken back as a store
    // read gives them to the trace store: the same groups. Through a settings store the trip
    // would cost two hundred keys of colours and orders, which go out and back as plain names
    // and numbers; it is made once, for the default groups, in defaultTrace.
    if (trace.groups != defaultTrace().groups) {
        TraceItems again;
        for (const QString &text : store.preDefinedGroupStrings())
            again.setPreDefinedGroup(text);
        for (const QString &text : store.userGroupStrings())
            again.addUserGroup(text);
        require(traceState(again, catalogue, secondary).groups == trace.groups);
    }
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A store as the program leaves it after a run with its defaults (but the colours and orders);
// stores of the window's options only, as two users left them; the trace settings only, with
// groups, colours and orders of a user's own; and a store of a few keys of every kind.
QList<FuzzSeeds::Seed> seeds()
{
    QList<FuzzSeeds::Seed> out;
    const QSize screen(1920, 1080);
    {
        const QString path = nextFolder().filePath(QStringLiteral("seed.ini"));
        {
            QSettings settings(path, QSettings::IniFormat);
            MainWindowSettings options;
            options.read(settings, screen);
            options.write(settings);
            QList<TraceItem *> catalogue = TraceItems::createItems();
            TraceItems store;
            int secondary = -1;
            readTraceSettings(settings, store, catalogue, &secondary);
            writeTraceSettings(settings, store, catalogue, secondary);
            TraceItems::deleteItems(catalogue);
        }
        // Without the hundred colour and order keys, which hold the catalogue's own values here:
        // the "traces" seed has some of its own, and every key costs each input its time.
        QByteArray kept;
        for (const QByteArray &line : fileBytes(path).split('\n')) {
            if (!line.startsWith("TraceColours\\") && !line.startsWith("TraceOrder\\"))
                kept += line + '\n';
        }
        out.append({QStringLiteral("defaults"), kept});
    }
    for (int variant = 1; variant <= 2; ++variant) {
        const QString path = nextFolder().filePath(QStringLiteral("seed.ini"));
        {
            QSettings settings(path, QSettings::IniFormat);
            MainWindowSettings options;
            options.messageLevel = variant;
            options.language = QStringLiteral("de");
            options.mainPosition = QPoint(40, -30 * variant);
            options.mainSize = QSize(1280, 800 / variant);
            options.mainState = QByteArray::fromHex("000000ff00000000fd");
            options.locationLat = -33.9 * variant;
            options.backgroundStart = 0x80102030;
            options.diveDirectoryFloating = variant == 2;
            options.write(settings);
            // The support server's address, which every run's store holds.
            settings.setValue(QStringLiteral("Settings/Connect/Remote Support IP Address"),
                              QStringLiteral("192.0.2.%1").arg(variant));
        }
        out.append({QStringLiteral("options%1").arg(variant), fileBytes(path)});
    }
    {
        const QString path = nextFolder().filePath(QStringLiteral("seed.ini"));
        {
            QSettings settings(path, QSettings::IniFormat);
            QList<TraceItem *> catalogue = TraceItems::createItems();
            TraceItems store;
            int secondary = -1;
            readTraceSettings(settings, store, catalogue, &secondary);
            store.copyGroup(1, QStringLiteral("Mine, mine"));
            settings.setValue(QStringLiteral("Settings/Secondary Trace Group"), 2);
            const QStringList groups = store.preDefinedGroupStrings() + store.userGroupStrings();
            for (int i = 0; i < groups.size(); ++i)
                settings.setValue(QStringLiteral("Settings/TraceGroups/%1%2")
                                      .arg(QLatin1String(i < 6 ? "PreDefined" : "User"))
                                      .arg(i, 3, 10, QLatin1Char('0')),
                                  groups.at(i));
            int id = 0;
            for (int index = 0; index < 3
                 && TraceItems::itemAt(catalogue, index, nullptr, &id, nullptr, nullptr, nullptr,
                                       nullptr);
                 ++index) {
                settings.setValue(QStringLiteral("Settings/TraceColours/%1").arg(id),
                                  QColor(80 * index, 200, 90).name());
                settings.setValue(QStringLiteral("Settings/TraceOrder/%1").arg(id), 3 - index);
            }
            TraceItems::deleteItems(catalogue);
        }
        out.append({QStringLiteral("traces"), fileBytes(path)});
    }
    out.append({QStringLiteral("few"),
                "[Settings]\nMessage%20Level=2\nMain%20Position%20Qt6=@Point(10 -20)\n"
                "Location%20Lat=nan\nGas%20Management\\1\\Max%20Pressure=200\n"
                "Gas%20Management\\size=1\nTraceColours\\101=#123\nTraceOrder\\101=-7\n"
                "TraceGroups\\User000=Mine,0,101,102\nSecondary%20Trace%20Group=6\n"});
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::silenceMessages();
    static int appArgc = 1;
    static char name[] = "fuzz_settings";
    static char *appArgv[] = {name, nullptr};
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    new QCoreApplication(appArgc, appArgv);
    // The inputs' folders, in memory where the system offers it: the settings store syncs every
    // file it writes.
    FuzzScratch::folder();
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    defaultTrace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    readOptions(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
