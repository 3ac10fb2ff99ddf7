/*
 * Moves the main window's options between the settings store and MainWindowSettings, and dumps the
 * store to the diagnostic log after each move. read() fills in defaults, caps the message level
 * and takes the dock's state from the screen when that state is not stored. It also pads the
 * cylinder table to ten rows and hands the units flag and cylinder rows to DisplayOptions. write()
 * takes those two back from DisplayOptions. Reading and writing share the key constants below, so
 * renaming a key changes both sides together.
 */
#include "app/windowsettings.h"

#include "core/displayoptions.h"
#include "core/helpers.h"

#include <QDebug>
#include <QSettings>
#include <QVariant>

// An address of the documentation range: a fresh installation reaches no unrelated host until
// the support address is set in the advanced settings.
const char *const MainWindowSettings::DefaultRemoteSupportAddress = "192.0.2.68";

namespace {

namespace Key {
const QString MessageLevel = QStringLiteral("Settings/Message Level");
const QString Language = QStringLiteral("Settings/Language");
const QString SIUnits = QStringLiteral("Settings/SI Units");
const QString TissuePressuresAbsolute = QStringLiteral("Settings/Tissue Pressures Absolute");
const QString ShowAlarmMarkers = QStringLiteral("Settings/Show Alarm Markers");
const QString ShowAlarmLabels = QStringLiteral("Settings/Show Alarm Labels");
const QString AutoScaleYAxis = QStringLiteral("Settings/Auto Scale Y Axis");
const QString HideErrorFlags = QStringLiteral("Settings/Hide Error Flags With No Data");
const QString LiPolyBooster = QStringLiteral("Settings/Last Battery Type Was Li-Poly Booster");
const QString FileTreeRoot = QStringLiteral("Settings/File Tree Root");
const QString MainState = QStringLiteral("Settings/Main State");
const QString MainPosition = QStringLiteral("Settings/Main Position Qt6");
const QString MainSize = QStringLiteral("Settings/Main Size Qt6");
const QString ShowProfileDetails = QStringLiteral("Settings/Show Profile Details");
const QString BackgroundGradient = QStringLiteral("Settings/Background Style Gradient");
const QString BackgroundStart = QStringLiteral("Settings/Background Start Color");
const QString BackgroundFinish = QStringLiteral("Settings/Background Finish Color");
const QString LocationLat = QStringLiteral("Settings/Location Lat");
const QString LocationLon = QStringLiteral("Settings/Location Lon");
const QString DockFloating = QStringLiteral("Settings/Dive Directory Floating");
const QString DockVisible = QStringLiteral("Settings/Dive Directory Visible");
const QString DownloadUddf = QStringLiteral("Settings/Connect/Download UDDF");
const QString RemoteSupportAddress = QStringLiteral("Settings/Connect/Remote Support IP Address");
const QString GasManagement = QStringLiteral("Settings/Gas Management");
// These three keys have no group prefix, since they are read and written only inside the Gas
// Management array, under each of its entries.
const QString MaxPressure = QStringLiteral("Max Pressure");
const QString CylinderSizeSI = QStringLiteral("Cylinder Size SI");
const QString CylinderSizeImperial = QStringLiteral("Cylinder Size I");
} // namespace Key

// A shorter key is padded with blanks to this width in the dump; a longer one is printed whole.
constexpr int DumpKeyWidth = 40;

} // namespace

// Either side being too small is enough: 1920x1200 floats (1920 < 2048), 2560x1080 floats too
// (1080 < 1200), and only 2048x1200 or larger docks.
bool MainWindowSettings::floatingByScreenSize(const QSize &availableScreenSize)
{
    return availableScreenSize.width() < LargeScreenMinWidth
        || availableScreenSize.height() < LargeScreenMinHeight;
}

void MainWindowSettings::read(QSettings &settings, const QSize &availableScreenSize)
{
    // A stored 2 (full) reads back as 1, while 0 and 1 pass unchanged; a missing key gives 0.
    const int storedLevel = settings.value(Key::MessageLevel, 0).toInt();
    messageLevel = storedLevel > MaxStartMessageLevel ? MaxStartMessageLevel : storedLevel;

    language = settings.value(Key::Language).toString();
    // The units flag lives in DisplayOptions rather than in this struct, and write() reads it back
    // from there.
    DisplayOptions::instance().setUnitsSI(settings.value(Key::SIUnits, true).toBool());
    tissuePressuresAbsolute = settings.value(Key::TissuePressuresAbsolute, false).toBool();
    showAlarmMarkers = settings.value(Key::ShowAlarmMarkers, true).toBool();
    showAlarmLabels = settings.value(Key::ShowAlarmLabels, true).toBool();
    autoScaleYAxis = settings.value(Key::AutoScaleYAxis, false).toBool();
    hideErrorFlags = settings.value(Key::HideErrorFlags, true).toBool();
    liPolyBooster = settings.value(Key::LiPolyBooster, true).toBool();

    mainState = settings.value(Key::MainState).toByteArray();
    // Reset first, so that a key missing now leaves the member empty even if an earlier read() had
    // set it.
    mainPosition.reset();
    if (settings.contains(Key::MainPosition))
        mainPosition = settings.value(Key::MainPosition).toPoint();
    mainSize.reset();
    if (settings.contains(Key::MainSize))
        mainSize = settings.value(Key::MainSize).toSize();

    showProfileDetails = settings.value(Key::ShowProfileDetails, true).toBool();
    backgroundGradient = settings.value(Key::BackgroundGradient, true).toBool();
    // Stored as unsigned integers (see write()); a missing key gives the default blue gradient.
    backgroundStart = settings.value(Key::BackgroundStart, DefaultBackgroundStart).toUInt();
    backgroundFinish = settings.value(Key::BackgroundFinish, DefaultBackgroundFinish).toUInt();
    locationLat = settings.value(Key::LocationLat, DefaultLocationLat).toDouble();
    locationLon = settings.value(Key::LocationLon, DefaultLocationLon).toDouble();

    // Both keys must be present; with only one stored, the pair comes from the screen rule, so
    // floating and visible never come from two different sources.
    if (settings.contains(Key::DockFloating) && settings.contains(Key::DockVisible)) {
        diveDirectoryFloating = settings.value(Key::DockFloating).toBool();
        diveDirectoryVisible = settings.value(Key::DockVisible).toBool();
    } else {
        diveDirectoryFloating = floatingByScreenSize(availableScreenSize);
        // A floating dock starts hidden and a docked one visible.
        diveDirectoryVisible = !diveDirectoryFloating;
    }

    downloadUddf = settings.value(Key::DownloadUddf, false).toBool();

    // Always exactly ten rows, also when the window is built more than once in a process.
    QList<GasManagementDefault> rows;
    // storedRows is the count the store recorded for the array. For example, 3 stored rows give
    // rows 0-2 from the store and rows 3-9 from the defaults; rows stored beyond ten are never
    // read.
    const int storedRows = settings.beginReadArray(Key::GasManagement);
    for (int i = 0; i < GasManagementRows; ++i) {
        GasManagementDefault row;
        if (i < storedRows) {
            settings.setArrayIndex(i);
            // Inside a stored row a missing key reads as 0, not as the default.
            row.maxPressure = settings.value(Key::MaxPressure, 0.0).toDouble();
            row.cylinderSizeSI = settings.value(Key::CylinderSizeSI, 0.0).toDouble();
            row.cylinderSizeImperial = settings.value(Key::CylinderSizeImperial, 0.0).toDouble();
        } else {
            row = {DefaultMaxPressure, DefaultCylinderSizeSI, DefaultCylinderSizeImperial};
        }
        rows.append(row);
    }
    settings.endArray();
    // DisplayOptions holds the ten rows from here on, and write() reads them back from it.
    DisplayOptions::instance().setGasManagementDefaults(rows);

    // Written only when the key is absent, so an address already stored is kept; the struct itself
    // keeps no copy.
    if (!settings.contains(Key::RemoteSupportAddress))
        settings.setValue(Key::RemoteSupportAddress,
                          QString::fromLatin1(DefaultRemoteSupportAddress));

    LogBanner(QStringLiteral("Registry settings - Read Settings Complete"));
    // The dump starts at the store's current group, so it lists that group and its subgroups.
    dumpSettings(settings);
    LogBannerLine();
}

QStringList MainWindowSettings::ownKeys()
{
    // The same key strings that read() and write() use for mainPosition and mainSize.
    return {Key::MainPosition, Key::MainSize};
}

void MainWindowSettings::write(QSettings &settings) const
{
    settings.setValue(Key::MessageLevel, messageLevel);
    settings.setValue(Key::Language, language);
    // Taken from DisplayOptions, where read() put it.
    settings.setValue(Key::SIUnits, DisplayOptions::instance().unitsSI());
    settings.setValue(Key::TissuePressuresAbsolute, tissuePressuresAbsolute);
    settings.setValue(Key::ShowAlarmMarkers, showAlarmMarkers);
    settings.setValue(Key::ShowAlarmLabels, showAlarmLabels);
    settings.setValue(Key::AutoScaleYAxis, autoScaleYAxis);
    settings.setValue(Key::HideErrorFlags, hideErrorFlags);
    settings.setValue(Key::LiPolyBooster, liPolyBooster);
    // read() does not load this key back into the struct.
    settings.setValue(Key::FileTreeRoot, fileTreeRoot);
    settings.setValue(Key::MainState, mainState);
    // An empty optional writes nothing, so a value already in the store stays as it was rather
    // than being cleared.
    if (mainPosition)
        settings.setValue(Key::MainPosition, *mainPosition);
    if (mainSize)
        settings.setValue(Key::MainSize, *mainSize);
    settings.setValue(Key::ShowProfileDetails, showProfileDetails);
    settings.setValue(Key::BackgroundGradient, backgroundGradient);
    // Cast to uint so the stored type matches read()'s toUInt().
    settings.setValue(Key::BackgroundStart, uint(backgroundStart));
    settings.setValue(Key::BackgroundFinish, uint(backgroundFinish));
    settings.setValue(Key::LocationLat, locationLat);
    settings.setValue(Key::LocationLon, locationLon);
    settings.setValue(Key::DockFloating, diveDirectoryFloating);
    settings.setValue(Key::DockVisible, diveDirectoryVisible);
    settings.setValue(Key::DownloadUddf, downloadUddf);

    const QList<GasManagementDefault> &rows = DisplayOptions::instance().gasManagementDefaults();
    // The array size is the length of whatever list DisplayOptions holds; read() pads or cuts any
    // stored count to ten.
    settings.beginWriteArray(Key::GasManagement, int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const GasManagementDefault &row = rows.at(i);
        settings.setArrayIndex(i);
        settings.setValue(Key::MaxPressure, row.maxPressure);
        settings.setValue(Key::CylinderSizeSI, row.cylinderSizeSI);
        settings.setValue(Key::CylinderSizeImperial, row.cylinderSizeImperial);
    }
    settings.endArray();

    LogBanner(QStringLiteral("Registry settings - Write Settings Complete"));
    dumpSettings(settings);
    LogBannerLine();
}

void MainWindowSettings::writeDownloadUddf(QSettings &settings, bool downloadUddf)
{
    // Writes only this one key, at once, with no dump and none of the other members.
    settings.setValue(Key::DownloadUddf, downloadUddf);
}

void MainWindowSettings::dumpSettings(QSettings &settings)
{
    // childKeys() lists only the keys directly in the current group; subgroups are walked below
    // through recursion.
    for (const QString &key : settings.childKeys()) {
        const QVariant value = settings.value(key);
        // A byte array such as the window state prints with an empty value instead of its raw
        // bytes.
        const QString text = value.typeId() == QMetaType::QByteArray ? QString() : value.toString();
        // For example, a key "Language" prints padded with blanks to 40 characters, then ": " and
        // its value.
        qInfo().noquote() << QStringLiteral("%1: %2").arg(key.leftJustified(DumpKeyWidth), text);
    }
    // The path before a child group is entered, compared below to catch a child that leaves the
    // path unchanged.
    const QString parent = settings.group();
    for (const QString &group : settings.childGroups()) {
        settings.beginGroup(group);
        // A damaged file can hold a group whose name the store does not enter (an empty one):
        // it would list itself again, without end.
        if (settings.group() == parent) {
            settings.endGroup();
            continue;
        }
        // The child's full path, such as "Settings/Connect", goes before its keys.
        qInfo().noquote() << settings.group();
        dumpSettings(settings);
        // Leaving the group restores the parent path for the next child and for the caller.
        settings.endGroup();
    }
}
