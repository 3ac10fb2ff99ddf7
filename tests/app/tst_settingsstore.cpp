/*
 * Checks how main window options, trace settings and the shared DisplayOptions instance are read
 * from and written to INI stores in a temporary directory. init makes a new directory and resets
 * DisplayOptions before each test; freshStore opens store.ini there, and tests write keys directly
 * or through write(), sync, and read back through a second QSettings on the same file as the next
 * start would. MainWindowSettings::read fills its own fields but puts the unit system and the gas
 * management rows into DisplayOptions, which is why those are checked there. InfoCapture collects
 * the info lines that reading, writing and dumping log, and GasRow copies a gas row so lists of
 * rows can be compared and printed.
 */
#include "app/windowsettings.h"
#include "core/displayoptions.h"
#include "diveview/tracegroup.h"
#include "diveview/traceitems.h"
#include "diveview/tracesettings.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// SmallScreen is below the 2048 × 1200 at which the dive directory defaults to docked and visible,
// LargeScreen is above it; see dockRule_data.
const QSize SmallScreen(1920, 1040);
const QSize LargeScreen(2560, 1400);

// Globals because the message handler is a plain function with no place for context; g_capturing
// lets captureInfo ignore calls outside an InfoCapture.
QStringList g_captured;
bool g_capturing = false;

// Keeps info messages only and forwards nothing to the previous handler, so while a capture lives
// every other message is dropped.
void captureInfo(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (g_capturing && type == QtInfoMsg)
        g_captured.append(msg);
}

// Collects the info messages logged while it lives.
class InfoCapture
{
public:
    // Clears the shared list, switches capture on and installs the handler, keeping the previous
    // one for the destructor to restore. All captures share the globals, so one must end before
    // the next begins, as readAndWriteBanners does with its scoped block.
    InfoCapture()
    {
        g_captured.clear();
        g_capturing = true;
        m_previous = qInstallMessageHandler(captureInfo);
    }
    ~InfoCapture()
    {
        qInstallMessageHandler(m_previous);
        g_capturing = false;
    }
    // Returns a copy, so the lines stay usable after the capture ends.
    QStringList lines() const { return g_captured; }

private:
    QtMessageHandler m_previous = nullptr;
};

struct GasRow
{
    double maxPressure;
    double sizeSI;
    double sizeImperial;
};

// Copies the rows DisplayOptions holds into GasRow values so QCOMPARE can compare whole lists and
// print a mismatch.
QList<GasRow> gasRows()
{
    QList<GasRow> rows;
    for (const GasManagementDefault &d : DisplayOptions::instance().gasManagementDefaults())
        rows.append({d.maxPressure, d.cylinderSizeSI, d.cylinderSizeImperial});
    return rows;
}

// All three numbers must match exactly.
bool operator==(const GasRow &a, const GasRow &b)
{
    return a.maxPressure == b.maxPressure && a.sizeSI == b.sizeSI
        && a.sizeImperial == b.sizeImperial;
}

} // namespace

// Needed for QList<GasRow> to serve as a column type in the _data functions.
Q_DECLARE_METATYPE(GasRow)

namespace QTest {
// Lets QCOMPARE print a row as its three numbers separated by commas; the text is copied with
// qstrdup because QTest frees the returned string with delete[].
template<>
char *toString(const GasRow &row)
{
    return qstrdup(QByteArray::number(row.maxPressure) + ", " + QByteArray::number(row.sizeSI)
                   + ", " + QByteArray::number(row.sizeImperial));
}
} // namespace QTest

class tst_SettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readDefaults();
    void readStoredValues();
    void messageLevel_data();
    void messageLevel();
    void dockRule_data();
    void dockRule();
    void gasManagement_data();
    void gasManagement();
    void remoteSupportAddress_data();
    void remoteSupportAddress();
    void traceSettingsRead();
    void tracesReachTheChartAndBack();
    void writtenKeys();
    void writeThenReadGivesTheSameOptions();
    void downloadUddfWrittenAtOnce();
    void dumpFormat();
    void dumpOfADamagedFile();
    void readAndWriteBanners();
    void programStoreHoldsTheWrittenList();

private:
    std::unique_ptr<QSettings> freshStore();

    // Replaced in each init, so each test has an empty directory and the previous one is removed
    // with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each call opens a new QSettings on the same store.ini, so a test can write through one object
// and, after sync, read through another.
std::unique_ptr<QSettings> tst_SettingsStore::freshStore()
{
    return std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("store.ini")),
                                       QSettings::IniFormat);
}

// DisplayOptions is one instance shared by all tests, so it is reset here: units false so
// readDefaults can see the read turn them on, and no gas rows so the counts checked later start
// from zero.
void tst_SettingsStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    DisplayOptions::instance().setUnitsSI(false);
    DisplayOptions::instance().setGasManagementDefaults({});
}

// The fields get non-default values first, so the checks show that read sets each one to its
// default when its key is absent rather than leaving the old value.
void tst_SettingsStore::readDefaults()
{
    auto store = freshStore();
    MainWindowSettings s;
    s.messageLevel = 7;
    s.language = QStringLiteral("de");
    s.mainPosition = QPoint(1, 1);
    s.read(*store, SmallScreen);

    QCOMPARE(s.messageLevel, 0);
    QCOMPARE(s.language, QString());
    QCOMPARE(DisplayOptions::instance().unitsSI(), true);
    QCOMPARE(s.tissuePressuresAbsolute, false);
    QCOMPARE(s.showAlarmMarkers, true);
    QCOMPARE(s.showAlarmLabels, true);
    QCOMPARE(s.autoScaleYAxis, false);
    QCOMPARE(s.hideErrorFlags, true);
    QCOMPARE(s.liPolyBooster, true);
    QCOMPARE(s.mainState, QByteArray());
    QVERIFY(!s.mainPosition.has_value());
    QVERIFY(!s.mainSize.has_value());
    QCOMPARE(s.showProfileDetails, true);
    QCOMPARE(s.backgroundGradient, true);
    QCOMPARE(s.backgroundStart, QRgb(0xFF96D7FF));
    QCOMPARE(s.backgroundFinish, QRgb(0xFF0078CD));
    QCOMPARE(s.locationLat, MainWindowSettings::DefaultLocationLat);
    QCOMPARE(s.locationLon, MainWindowSettings::DefaultLocationLon);
    QCOMPARE(s.diveDirectoryFloating, true);
    QCOMPARE(s.diveDirectoryVisible, false);
    QCOMPARE(s.downloadUddf, false);
    // No trace keys: no group plotted beside the depth, no changed or user groups.
    TraceSettings traces;
    // Set to 5 before reading, so the -1 below shows that an absent key resets it.
    traces.setSecondaryGroup(5);
    traces.read(*store);
    QCOMPARE(traces.secondaryGroup(), -1);
    QVERIFY(traces.store().preDefinedGroupStrings().isEmpty());
    QVERIFY(traces.store().userGroupStrings().isEmpty());
    // With none stored, read makes ten rows of 5800, 50, 450.
    QCOMPARE(DisplayOptions::instance().gasManagementDefaults().size(), 10);
    for (const GasRow &row : gasRows())
        QCOMPARE(row, (GasRow {5800, 50, 450}));
}

// Every stored value differs from its default, including a start colour with alpha 0x80 and a
// negative latitude, so each check proves that its key was read.
void tst_SettingsStore::readStoredValues()
{
    auto store = freshStore();
    store->setValue("Settings/Secondary Trace Group", 3);
    store->setValue("Settings/Language", "de");
    store->setValue("Settings/SI Units", false);
    store->setValue("Settings/Tissue Pressures Absolute", true);
    store->setValue("Settings/Show Alarm Markers", false);
    store->setValue("Settings/Show Alarm Labels", false);
    store->setValue("Settings/Auto Scale Y Axis", true);
    store->setValue("Settings/Hide Error Flags With No Data", false);
    store->setValue("Settings/Last Battery Type Was Li-Poly Booster", false);
    // The explicit length 7 keeps the leading zero byte and what follows, which a plain C string
    // would end at.
    store->setValue("Settings/Main State", QByteArray("\x00\x01state", 7));
    store->setValue("Settings/Main Position Qt6", QPoint(-20, 35));
    store->setValue("Settings/Main Size Qt6", QSize(1000, 700));
    store->setValue("Settings/Show Profile Details", false);
    store->setValue("Settings/Background Style Gradient", false);
    store->setValue("Settings/Background Start Color", 0x80112233u);
    store->setValue("Settings/Background Finish Color", 0xFF445566u);
    store->setValue("Settings/Location Lat", -33.5);
    store->setValue("Settings/Location Lon", 151.25);
    store->setValue("Settings/Connect/Download UDDF", true);
    // Flushes to the file before it is reopened below.
    store->sync();

    // Read back from the file, as the next start would.
    auto reopened = freshStore();
    MainWindowSettings s;
    s.read(*reopened, SmallScreen);
    TraceSettings traces;
    traces.read(*reopened);
    QCOMPARE(traces.secondaryGroup(), 3);
    QCOMPARE(s.language, QStringLiteral("de"));
    QCOMPARE(DisplayOptions::instance().unitsSI(), false);
    QCOMPARE(s.tissuePressuresAbsolute, true);
    QCOMPARE(s.showAlarmMarkers, false);
    QCOMPARE(s.showAlarmLabels, false);
    QCOMPARE(s.autoScaleYAxis, true);
    QCOMPARE(s.hideErrorFlags, false);
    QCOMPARE(s.liPolyBooster, false);
    QCOMPARE(s.mainState, QByteArray("\x00\x01state", 7));
    QCOMPARE(s.mainPosition, std::optional<QPoint>(QPoint(-20, 35)));
    QCOMPARE(s.mainSize, std::optional<QSize>(QSize(1000, 700)));
    QCOMPARE(s.showProfileDetails, false);
    QCOMPARE(s.backgroundGradient, false);
    QCOMPARE(s.backgroundStart, QRgb(0x80112233u));
    QCOMPARE(s.backgroundFinish, QRgb(0xFF445566u));
    QCOMPARE(s.locationLat, -33.5);
    QCOMPARE(s.locationLon, 151.25);
    QCOMPARE(s.downloadUddf, true);
}

// Anything above 1 is capped at 1, while an absent key and text that is not a number read as 0.
void tst_SettingsStore::messageLevel_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");

    QTest::newRow("absent") << QVariant() << 0;
    QTest::newRow("standard") << QVariant(0) << 0;
    QTest::newRow("detailed") << QVariant(1) << 1;
    QTest::newRow("full reads as detailed") << QVariant(2) << 1;
    QTest::newRow("above full") << QVariant(9) << 1;
    QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << 0;
}

void tst_SettingsStore::messageLevel()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expected);

    auto store = freshStore();
    // Rows with an invalid QVariant leave the key out of the store entirely.
    if (stored.isValid())
        store->setValue("Settings/Message Level", stored);
    MainWindowSettings s;
    s.read(*store, SmallScreen);
    QCOMPARE(s.messageLevel, expected);
}

// Without both keys the screen decides: both sides must reach 2048 × 1200 for a docked, visible
// directory, so 2047 × 1200 and 2048 × 1199 each fall one pixel short and float hidden. A single
// stored key is ignored, e.g. a stored false for floating on the small screen still gives
// floating; with both stored they are used whatever the screen.
void tst_SettingsStore::dockRule_data()
{
    QTest::addColumn<QVariant>("storedFloating");
    QTest::addColumn<QVariant>("storedVisible");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("floating");
    QTest::addColumn<bool>("visible");

    const QVariant none;
    QTest::newRow("none stored, 2047 x 1200") << none << none << QSize(2047, 1200) << true << false;
    QTest::newRow("none stored, 2048 x 1199") << none << none << QSize(2048, 1199) << true << false;
    QTest::newRow("none stored, 2048 x 1200") << none << none << QSize(2048, 1200) << false << true;
    QTest::newRow("none stored, 3840 x 2100") << none << none << QSize(3840, 2100) << false << true;
    QTest::newRow("only floating stored")
        << QVariant(false) << none << QSize(1920, 1040) << true << false;
    QTest::newRow("only visible stored")
        << none << QVariant(false) << QSize(2560, 1400) << false << true;
    QTest::newRow("both stored, small screen")
        << QVariant(false) << QVariant(true) << QSize(1920, 1040) << false << true;
    QTest::newRow("both stored, large screen")
        << QVariant(true) << QVariant(false) << QSize(2560, 1400) << true << false;
}

void tst_SettingsStore::dockRule()
{
    QFETCH(QVariant, storedFloating);
    QFETCH(QVariant, storedVisible);
    QFETCH(QSize, screen);
    QFETCH(bool, floating);
    QFETCH(bool, visible);

    auto store = freshStore();
    if (storedFloating.isValid())
        store->setValue("Settings/Dive Directory Floating", storedFloating);
    if (storedVisible.isValid())
        store->setValue("Settings/Dive Directory Visible", storedVisible);
    MainWindowSettings s;
    s.read(*store, screen);
    QCOMPARE(s.diveDirectoryFloating, floating);
    QCOMPARE(s.diveDirectoryVisible, visible);
}

// Always ten rows result: missing rows are filled with 5800, 50, 450 and rows past the tenth are
// dropped, e.g. of twelve stored only pressures 1000 to 1009 remain.
void tst_SettingsStore::gasManagement_data()
{
    QTest::addColumn<QList<GasRow>>("stored");
    QTest::addColumn<QList<GasRow>>("expected");

    const GasRow defaults {5800, 50, 450};
    const QList<GasRow> three {{3000, 3, 19}, {3300, 12.5, 80}, {4350, 15, 100}};
    QTest::newRow("none") << QList<GasRow>() << QList<GasRow>(10, defaults);
    QTest::newRow("three stored, seven defaults") << three << three + QList<GasRow>(7, defaults);

    QList<GasRow> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append({1000.0 + i, 1.0 + i, 10.0 + i});
    QTest::newRow("twelve stored: the first ten") << twelve << twelve.mid(0, 10);
}

void tst_SettingsStore::gasManagement()
{
    QFETCH(QList<GasRow>, stored);
    QFETCH(QList<GasRow>, expected);

    // Written as a QSettings array, which also writes the size key and numbers the entries from 1
    // in the file.
    auto store = freshStore();
    if (!stored.isEmpty()) {
        store->beginWriteArray("Settings/Gas Management", int(stored.size()));
        for (int i = 0; i < stored.size(); ++i) {
            store->setArrayIndex(i);
            store->setValue("Max Pressure", stored.at(i).maxPressure);
            store->setValue("Cylinder Size SI", stored.at(i).sizeSI);
            store->setValue("Cylinder Size I", stored.at(i).sizeImperial);
        }
        store->endArray();
    }
    MainWindowSettings s;
    s.read(*store, SmallScreen);
    QCOMPARE(gasRows(), expected);

    // Read again in the same process: still ten rows, not twenty.
    s.read(*store, SmallScreen);
    QCOMPARE(DisplayOptions::instance().gasManagementDefaults().size(), 10);
}

// Read writes the default address only when the key is missing; an empty string is a present key
// and is kept.
void tst_SettingsStore::remoteSupportAddress_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("absent: the default is written")
        << QVariant() << QString::fromLatin1(MainWindowSettings::DefaultRemoteSupportAddress);
    QTest::newRow("the user's choice stays")
        << QVariant(QStringLiteral("127.0.0.5")) << QStringLiteral("127.0.0.5");
    QTest::newRow("an empty choice stays") << QVariant(QString()) << QString();
}

void tst_SettingsStore::remoteSupportAddress()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);

    auto store = freshStore();
    if (stored.isValid())
        store->setValue("Settings/Connect/Remote Support IP Address", stored);
    MainWindowSettings s;
    s.read(*store, SmallScreen);
    // Synced and read through a new object, so the check sees what read itself left in the file.
    store->sync();
    QCOMPARE(freshStore()->value("Settings/Connect/Remote Support IP Address").toString(),
             expected);
}

void tst_SettingsStore::traceSettingsRead()
{
    auto store = freshStore();
    // An empty PreDefined000 value yields no built-in group string, as checked below.
    store->setValue("Settings/TraceGroups/PreDefined000", "");
    store->setValue("Settings/TraceGroups/User000", "Mine,4,401,701");
    // Only the exact prefix marks a built-in group: this one is read as a user group.
    store->setValue("Settings/TraceGroups/predefinedLower", "Lower,0,101");
    store->setValue("Settings/TraceColours/101", "#ff0000");
    store->setValue("Settings/TraceColours/1", "");
    store->setValue("Settings/TraceOrder/101", "5");
    store->setValue("Settings/TraceOrder/1", "x");

    TraceSettings traces;
    // Item 1's colour is taken before reading, so the skipped empty colour can be checked without
    // knowing its default.
    const QColor depthColour = TraceItems::itemColour(traces.plotCatalogue(), 1);
    traces.read(*store);

    QStringList groups = traces.store().userGroupStrings();
    groups.sort();
    // Sorted because the order in which user groups are read is not part of the check.
    QCOMPARE(groups, (QStringList {"Lower,0,101", "Mine,4,401,701"}));
    QVERIFY(traces.store().preDefinedGroupStrings().isEmpty());
    QCOMPARE(TraceItems::itemColour(traces.plotCatalogue(), 101), QColor(0xff, 0, 0));
    // An empty colour is skipped; an order that is not a number reads as 0.
    QCOMPARE(TraceItems::itemColour(traces.plotCatalogue(), 1), depthColour);
    QCOMPARE(TraceItems::itemOrder(traces.plotCatalogue(), 101), 5);
    QCOMPARE(TraceItems::itemOrder(traces.plotCatalogue(), 1), 0);
}

// The stale User005 and PreDefined009 keys must be gone after write: the expected list names only
// User000, User001 and PreDefined000, numbered from zero in the order the groups are held, so u1
// becomes User000 and u2 User001.
void tst_SettingsStore::writtenKeys()
{
    auto store = freshStore();
    // Groups of an earlier run that have been deleted since.
    store->setValue("Settings/TraceGroups/User005", "deleted group");
    store->setValue("Settings/TraceGroups/PreDefined009", "reset group");

    // The window writes the trace keys and then its options, to the same store.
    MainWindowSettings s;
    s.read(*store, SmallScreen);
    s.mainPosition = QPoint(10, 20);
    s.mainSize = QSize(1469, 856);
    TraceSettings traces;
    traces.read(*store);
    QVERIFY(traces.store().addGroup(TraceGroup::UserKind, QStringLiteral("u1"), -1, 0) >= 0);
    QVERIFY(traces.store().addGroup(TraceGroup::UserKind, QStringLiteral("u2"), -1, 0) >= 0);
    // Changing the items of group 1 gives the store one built-in group string, which PreDefined000
    // must hold after writing.
    QVERIFY(traces.store().setGroupItems(1, {201}, 9));
    QCOMPARE(traces.store().preDefinedGroupStrings().size(), 1);
    TraceItems::setItemColour(traces.plotCatalogue(), 1, QColor(0x10, 0x20, 0x30));
    TraceItems::setItemOrder(traces.plotCatalogue(), 101, 2);
    traces.setSecondaryGroup(2);
    traces.write(*store);
    s.write(*store);
    store->sync();

    auto reopened = freshStore();
    QStringList keys = reopened->allKeys();
    keys.sort();
    QStringList expected {
        "Settings/Auto Scale Y Axis",
        "Settings/Background Finish Color",
        "Settings/Background Start Color",
        "Settings/Background Style Gradient",
        "Settings/Connect/Download UDDF",
        "Settings/Connect/Remote Support IP Address",
        "Settings/Dive Directory Floating",
        "Settings/Dive Directory Visible",
        "Settings/File Tree Root",
        "Settings/Hide Error Flags With No Data",
        "Settings/Language",
        "Settings/Last Battery Type Was Li-Poly Booster",
        "Settings/Location Lat",
        "Settings/Location Lon",
        "Settings/Main Position Qt6",
        "Settings/Main Size Qt6",
        "Settings/Main State",
        "Settings/Message Level",
        "Settings/Secondary Trace Group",
        "Settings/SI Units",
        "Settings/Show Alarm Labels",
        "Settings/Show Alarm Markers",
        "Settings/Show Profile Details",
        "Settings/Tissue Pressures Absolute",
        "Settings/TraceGroups/PreDefined000",
        "Settings/TraceGroups/User000",
        "Settings/TraceGroups/User001",
        "Settings/Gas Management/size",
    };
    // A colour and an order for every trace of the catalogue.
    int id = 0;
    // itemAt returns false past the last item, so this collects every catalogue id; each has a
    // TraceColours and a TraceOrder key, and the expected count grows with the catalogue.
    for (int i = 0; TraceItems::itemAt(traces.plotCatalogue(), i, nullptr, &id, nullptr, nullptr,
                                       nullptr, nullptr);
         ++i) {
        expected.append(QStringLiteral("Settings/TraceColours/%1").arg(id));
        expected.append(QStringLiteral("Settings/TraceOrder/%1").arg(id));
    }
    // Ten gas rows, numbered 1 to 10 in the file, with three keys each, besides the size key
    // listed above.
    for (int i = 1; i <= 10; ++i) {
        for (const char *key : {"Max Pressure", "Cylinder Size SI", "Cylinder Size I"})
            expected.append(QStringLiteral("Settings/Gas Management/%1/%2").arg(i).arg(key));
    }
    expected.sort();
    QCOMPARE(keys, expected);

    QCOMPARE(reopened->value("Settings/TraceGroups/PreDefined000").toString(),
             traces.store().preDefinedGroupStrings().constFirst());
    QVERIFY(reopened->value("Settings/TraceGroups/User000")
                .toString()
                .startsWith(QStringLiteral("u1,")));
    QVERIFY(reopened->value("Settings/TraceGroups/User001")
                .toString()
                .startsWith(QStringLiteral("u2,")));
    // Colours are written as #rrggbb text and orders as decimal text, e.g. 0x10, 0x20, 0x30
    // becomes #102030.
    QCOMPARE(reopened->value("Settings/TraceColours/1").toString(), QStringLiteral("#102030"));
    QCOMPARE(reopened->value("Settings/TraceOrder/101").toString(), QStringLiteral("2"));
    QCOMPARE(reopened->value("Settings/Secondary Trace Group").toInt(), 2);
    QCOMPARE(reopened->value("Settings/Gas Management/size").toInt(), 10);
}

// Every option is set away from its default and DisplayOptions is changed after the write, so
// values that match on reading must come from the file; a finish colour with alpha 0 and a
// 300-byte state check that neither is altered on the way.
void tst_SettingsStore::writeThenReadGivesTheSameOptions()
{
    auto store = freshStore();
    MainWindowSettings written;
    written.messageLevel = 1;
    written.language = QStringLiteral("fr");
    written.tissuePressuresAbsolute = true;
    written.showAlarmMarkers = false;
    written.hideErrorFlags = false;
    written.liPolyBooster = false;
    written.mainState = QByteArray(300, '\xff');
    written.mainPosition = QPoint(5, 6);
    written.mainSize = QSize(800, 600);
    written.backgroundGradient = false;
    written.backgroundStart = 0xFF010203u;
    written.backgroundFinish = 0x00FFFFFFu;
    written.locationLat = 12.345678;
    written.locationLon = -98.765432;
    written.diveDirectoryFloating = false;
    written.diveDirectoryVisible = true;
    written.downloadUddf = true;
    DisplayOptions::instance().setUnitsSI(false);
    DisplayOptions::instance().setGasManagementDefaults(
        QList<GasManagementDefault>(10, {3000, 11.1, 80}));
    written.write(*store);
    store->sync();

    DisplayOptions::instance().setUnitsSI(true);
    DisplayOptions::instance().setGasManagementDefaults({});
    auto reopened = freshStore();
    MainWindowSettings read;
    read.read(*reopened, SmallScreen);
    QCOMPARE(read.messageLevel, 1);
    QCOMPARE(read.language, QStringLiteral("fr"));
    QCOMPARE(DisplayOptions::instance().unitsSI(), false);
    QCOMPARE(read.tissuePressuresAbsolute, true);
    QCOMPARE(read.showAlarmMarkers, false);
    QCOMPARE(read.hideErrorFlags, false);
    QCOMPARE(read.liPolyBooster, false);
    QCOMPARE(read.mainState, written.mainState);
    QCOMPARE(read.mainPosition, written.mainPosition);
    QCOMPARE(read.mainSize, written.mainSize);
    QCOMPARE(read.backgroundGradient, false);
    QCOMPARE(read.backgroundStart, QRgb(0xFF010203u));
    QCOMPARE(read.backgroundFinish, QRgb(0x00FFFFFFu));
    QCOMPARE(read.locationLat, 12.345678);
    QCOMPARE(read.locationLon, -98.765432);
    QCOMPARE(read.diveDirectoryFloating, false);
    QCOMPARE(read.diveDirectoryVisible, true);
    QCOMPARE(read.downloadUddf, true);
    QCOMPARE(gasRows(), QList<GasRow>(10, {3000, 11.1, 80}));
}

// Writes this one key on its own, without a full write of the options.
void tst_SettingsStore::downloadUddfWrittenAtOnce()
{
    auto store = freshStore();
    MainWindowSettings::writeDownloadUddf(*store, true);
    store->sync();
    QCOMPARE(freshStore()->value("Settings/Connect/Download UDDF").toBool(), true);
}

// The dump names a group, then lists each key sorted, padded to a fixed width and followed by ': '
// and its value; a subgroup is headed by its full path. The byte array and the size print nothing
// after the colon, while the number and the boolean print as text.
void tst_SettingsStore::dumpFormat()
{
    auto store = freshStore();
    store->setValue("Settings/Main State", QByteArray("\x01\x02", 2));
    store->setValue("Settings/Main Size Qt6", QSize(3, 4));
    store->setValue("Settings/Message Level", 1);
    store->setValue("Settings/SI Units", true);
    store->setValue("Settings/TraceColours/7", "#aabbcc");

    InfoCapture capture;
    MainWindowSettings::dumpSettings(*store);
    const QStringList expected {
        QStringLiteral("Settings"),
        QStringLiteral("Main Size Qt6                           : "),
        QStringLiteral("Main State                              : "),
        QStringLiteral("Message Level                           : 1"),
        QStringLiteral("SI Units                                : true"),
        QStringLiteral("Settings/TraceColours"),
        QStringLiteral("7                                       : #aabbcc"),
    };
    QCOMPARE(capture.lines(), expected);
}

// A damaged file whose key makes a group without a name: the dump lists what it can and ends
// (it used to enter that group again and again until the stack ran out).
void tst_SettingsStore::dumpOfADamagedFile()
{
    const QString path = m_dir->filePath(QStringLiteral("damaged.ini"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first line is a key outside any section, ahead of the real section; SI%20Units is
        // the INI escape of the key the dump prints as SI Units.
        file.write("/\xda=\n[Settings]\nSI%20Units=true\n");
    }
    QSettings store(path, QSettings::IniFormat);
    InfoCapture capture;
    MainWindowSettings::dumpSettings(store);
    // Only the readable lines are required, so what the damaged line yields is left open.
    QVERIFY(capture.lines().contains(QStringLiteral("Settings")));
    QVERIFY(
        capture.lines().contains(QStringLiteral("SI Units                                : true")));
}

// Reading logs a header line, then the groups starting with Settings and including
// Settings/Connect, and ends with a rule of 86 asterisks; writing does the same with its own
// header and lists the gas management group.
void tst_SettingsStore::readAndWriteBanners()
{
    auto store = freshStore();
    MainWindowSettings s;
    QStringList readLines;
    {
        InfoCapture capture;
        s.read(*store, SmallScreen);
        readLines = capture.lines();
    }
    QVERIFY(readLines.size() > 3);
    QCOMPARE(readLines.first(),
             QStringLiteral("********** Registry settings - Read Settings Complete *********"));
    QCOMPARE(readLines.at(1), QStringLiteral("Settings"));
    QVERIFY(readLines.contains(QStringLiteral("Settings/Connect")));
    QCOMPARE(readLines.last(), QString(86, QLatin1Char('*')));

    InfoCapture capture;
    s.write(*store);
    const QStringList writeLines = capture.lines();
    QCOMPARE(writeLines.first(),
             QStringLiteral("********** Registry settings - Write Settings Complete *********"));
    QVERIFY(writeLines.contains(QStringLiteral("Settings/Gas Management")));
    QCOMPARE(writeLines.last(), QString(86, QLatin1Char('*')));
}

// Sets the names the program uses, so QSettings() opens the program's own native store rather than
// a temporary file; this slot is declared last and slots run in declaration order, so no other
// test sees these names.
void tst_SettingsStore::programStoreHoldsTheWrittenList()
{
    // The program's own store, as the window uses it: organisation "Vy", application "VyLumiVane".
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    {
        QSettings settings;
        MainWindowSettings s;
        s.read(settings, LargeScreen);
        s.write(settings);
    }
    QSettings settings;
    QVERIFY(settings.fileName().endsWith(QStringLiteral("/Vy/VyLumiVane.conf")));
    QVERIFY(QFileInfo::exists(settings.fileName()));
    QCOMPARE(settings.value("Settings/Dive Directory Visible").toBool(), true);
    QCOMPARE(settings.value("Settings/Gas Management/size").toInt(), 10);
    // Every key in the store lies under the Settings group.
    for (const QString &key : settings.allKeys())
        QVERIFY2(key.startsWith(QStringLiteral("Settings/")), qPrintable(key));
}

// What the chart holds is what the store keeps: a user group, a changed colour and order and the
// chosen group survive a write and a read into fresh trace settings.
void tst_SettingsStore::tracesReachTheChartAndBack()
{
    auto store = freshStore();
    TraceSettings written;
    const int mine = written.store().addGroup(TraceGroup::UserKind, QStringLiteral("Mine"), -1, 0);
    QVERIFY(mine >= 0);
    int id = 0;
    QVERIFY(TraceItems::itemAt(written.plotCatalogue(), 0, nullptr, &id, nullptr, nullptr, nullptr,
                               nullptr));
    TraceItems::setItemColour(written.plotCatalogue(), id, QColor(QStringLiteral("#123456")));
    TraceItems::setItemOrder(written.plotCatalogue(), id, 7);
    written.setSecondaryGroup(mine);
    written.write(*store);
    store->sync();

    auto reopened = freshStore();
    TraceSettings read;
    read.read(*reopened);
    QCOMPARE(TraceItems::itemColour(read.plotCatalogue(), id), QColor(QStringLiteral("#123456")));
    QCOMPARE(TraceItems::itemOrder(read.plotCatalogue(), id), 7);
    QCOMPARE(read.store().userGroupStrings(), written.store().userGroupStrings());
    QCOMPARE(read.secondaryGroup(), mine);
    QCOMPARE(read.store().groupAt(mine)->toString(), written.store().groupAt(mine)->toString());
}

// No widgets are made here, so the core application of QTEST_GUILESS_MAIN is enough.
QTEST_GUILESS_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
