#include "app/windowsettings.h"

#include "core/displayoptions.h"
#include "core/helpers.h"
#include "diveview/traceitems.h"

#include <QColor>
#include <QDebug>
#include <QSettings>
#include <QVariant>

// An address of the documentation range: a fresh installation reaches no unrelated host until
// the support address is set in the advanced settings.
const char *const MainWindowSettings::DefaultRemoteSupportAddress = "192.0.2.68";

namespace {

namespace Key {
const QString MessageLevel = QStringLiteral("Settings/Message Level");
const QString SecondaryTraceGroup = QStringLiteral("Settings/Secondary Trace Group");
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
const QString TraceGroups = QStringLiteral("Settings/TraceGroups");
const QString TraceColours = QStringLiteral("Settings/TraceColours");
const QString TraceOrder = QStringLiteral("Settings/TraceOrder");
const QString GasManagement = QStringLiteral("Settings/Gas Management");
const QString MaxPressure = QStringLiteral("Max Pressure");
const QString CylinderSizeSI = QStringLiteral("Cylinder Size SI");
const QString CylinderSizeImperial = QStringLiteral("Cylinder Size I");
} // namespace Key

const QString PreDefinedPrefix = QStringLiteral("PreDefined");
const QString UserPrefix = QStringLiteral("User");
constexpr int GroupNumberDigits = 3;
constexpr int DumpKeyWidth = 40;

QString groupKey(const QString &prefix, int number)
{
    return prefix + QStringLiteral("%1").arg(number, GroupNumberDigits, 10, QLatin1Char('0'));
}

} // namespace

bool MainWindowSettings::floatingByScreenSize(const QSize &availableScreenSize)
{
    return availableScreenSize.width() < LargeScreenMinWidth
        || availableScreenSize.height() < LargeScreenMinHeight;
}

void MainWindowSettings::read(QSettings &settings, const QSize &availableScreenSize)
{
    const int storedLevel = settings.value(Key::MessageLevel, 0).toInt();
    messageLevel = storedLevel > MaxStartMessageLevel ? MaxStartMessageLevel : storedLevel;

    secondaryTraceGroup = settings.value(Key::SecondaryTraceGroup, -1).toInt();
    language = settings.value(Key::Language).toString();
    DisplayOptions::instance().setUnitsSI(settings.value(Key::SIUnits, true).toBool());
    tissuePressuresAbsolute = settings.value(Key::TissuePressuresAbsolute, false).toBool();
    showAlarmMarkers = settings.value(Key::ShowAlarmMarkers, true).toBool();
    showAlarmLabels = settings.value(Key::ShowAlarmLabels, true).toBool();
    autoScaleYAxis = settings.value(Key::AutoScaleYAxis, false).toBool();
    hideErrorFlags = settings.value(Key::HideErrorFlags, true).toBool();
    liPolyBooster = settings.value(Key::LiPolyBooster, true).toBool();

    mainState = settings.value(Key::MainState).toByteArray();
    mainPosition.reset();
    if (settings.contains(Key::MainPosition))
        mainPosition = settings.value(Key::MainPosition).toPoint();
    mainSize.reset();
    if (settings.contains(Key::MainSize))
        mainSize = settings.value(Key::MainSize).toSize();

    showProfileDetails = settings.value(Key::ShowProfileDetails, true).toBool();
    backgroundGradient = settings.value(Key::BackgroundGradient, true).toBool();
    backgroundStart = settings.value(Key::BackgroundStart, DefaultBackgroundStart).toUInt();
    backgroundFinish = settings.value(Key::BackgroundFinish, DefaultBackgroundFinish).toUInt();
    locationLat = settings.value(Key::LocationLat, DefaultLocationLat).toDouble();
    locationLon = settings.value(Key::LocationLon, DefaultLocationLon).toDouble();

    if (settings.contains(Key::DockFloating) && settings.contains(Key::DockVisible)) {
        diveDirectoryFloating = settings.value(Key::DockFloating).toBool();
        diveDirectoryVisible = settings.value(Key::DockVisible).toBool();
    } else {
        diveDirectoryFloating = floatingByScreenSize(availableScreenSize);
        diveDirectoryVisible = !diveDirectoryFloating;
    }

    downloadUddf = settings.value(Key::DownloadUddf, false).toBool();

    traceGroups.clear();
    settings.beginGroup(Key::TraceGroups);
    for (const QString &key : settings.childKeys()) {
        const QString text = settings.value(key, QString()).toString();
        if (!text.isEmpty())
            traceGroups.append({key.startsWith(PreDefinedPrefix, Qt::CaseSensitive), text});
    }
    settings.endGroup();

    traceColours.clear();
    settings.beginGroup(Key::TraceColours);
    for (const QString &key : settings.childKeys()) {
        const QString text = settings.value(key, QString()).toString();
        if (!text.isEmpty())
            traceColours.append({key.toInt(), text});
    }
    settings.endGroup();

    traceOrders.clear();
    settings.beginGroup(Key::TraceOrder);
    for (const QString &key : settings.childKeys())
        traceOrders.append({key.toInt(), settings.value(key, -1).toInt()});
    settings.endGroup();

    // Always exactly ten rows, also when the window is built more than once in a process.
    QList<GasManagementDefault> rows;
    const int storedRows = settings.beginReadArray(Key::GasManagement);
    for (int i = 0; i < GasManagementRows; ++i) {
        GasManagementDefault row;
        if (i < storedRows) {
            settings.setArrayIndex(i);
            row.maxPressure = settings.value(Key::MaxPressure, 0.0).toDouble();
            row.cylinderSizeSI = settings.value(Key::CylinderSizeSI, 0.0).toDouble();
            row.cylinderSizeImperial = settings.value(Key::CylinderSizeImperial, 0.0).toDouble();
        } else {
            row = {DefaultMaxPressure, DefaultCylinderSizeSI, DefaultCylinderSizeImperial};
        }
        rows.append(row);
    }
    settings.endArray();
    DisplayOptions::instance().setGasManagementDefaults(rows);

    if (!settings.contains(Key::RemoteSupportAddress))
        settings.setValue(Key::RemoteSupportAddress,
                          QString::fromLatin1(DefaultRemoteSupportAddress));

    LogBanner(QStringLiteral("Registry settings - Read Settings Complete"));
    dumpSettings(settings);
    LogBannerLine();
}

void MainWindowSettings::write(QSettings &settings) const
{
    settings.setValue(Key::MessageLevel, messageLevel);
    settings.setValue(Key::SecondaryTraceGroup, secondaryTraceGroup);
    settings.setValue(Key::Language, language);
    settings.setValue(Key::SIUnits, DisplayOptions::instance().unitsSI());
    settings.setValue(Key::TissuePressuresAbsolute, tissuePressuresAbsolute);
    settings.setValue(Key::ShowAlarmMarkers, showAlarmMarkers);
    settings.setValue(Key::ShowAlarmLabels, showAlarmLabels);
    settings.setValue(Key::AutoScaleYAxis, autoScaleYAxis);
    settings.setValue(Key::HideErrorFlags, hideErrorFlags);
    settings.setValue(Key::LiPolyBooster, liPolyBooster);
    settings.setValue(Key::FileTreeRoot, fileTreeRoot);
    settings.setValue(Key::MainState, mainState);
    if (mainPosition)
        settings.setValue(Key::MainPosition, *mainPosition);
    if (mainSize)
        settings.setValue(Key::MainSize, *mainSize);
    settings.setValue(Key::ShowProfileDetails, showProfileDetails);
    settings.setValue(Key::BackgroundGradient, backgroundGradient);
    settings.setValue(Key::BackgroundStart, uint(backgroundStart));
    settings.setValue(Key::BackgroundFinish, uint(backgroundFinish));
    settings.setValue(Key::LocationLat, locationLat);
    settings.setValue(Key::LocationLon, locationLon);
    settings.setValue(Key::DockFloating, diveDirectoryFloating);
    settings.setValue(Key::DockVisible, diveDirectoryVisible);
    settings.setValue(Key::DownloadUddf, downloadUddf);

    settings.remove(Key::TraceGroups);
    settings.beginGroup(Key::TraceGroups);
    int preDefinedNumber = 0;
    for (const TraceGroup &group : traceGroups) {
        if (group.preDefined)
            settings.setValue(groupKey(PreDefinedPrefix, preDefinedNumber++), group.text);
    }
    int userNumber = 0;
    for (const TraceGroup &group : traceGroups) {
        if (!group.preDefined)
            settings.setValue(groupKey(UserPrefix, userNumber++), group.text);
    }
    settings.endGroup();

    settings.beginGroup(Key::TraceColours);
    for (const TraceColour &colour : traceColours)
        settings.setValue(QString::number(colour.traceId), colour.colourName);
    settings.endGroup();

    settings.beginGroup(Key::TraceOrder);
    for (const TraceOrder &order : traceOrders)
        settings.setValue(QString::number(order.traceId), QString::number(order.order));
    settings.endGroup();

    const QList<GasManagementDefault> &rows = DisplayOptions::instance().gasManagementDefaults();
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
    settings.setValue(Key::DownloadUddf, downloadUddf);
}

void MainWindowSettings::dumpSettings(QSettings &settings)
{
    for (const QString &key : settings.childKeys()) {
        const QVariant value = settings.value(key);
        const QString text = value.typeId() == QMetaType::QByteArray ? QString() : value.toString();
        qInfo().noquote() << QStringLiteral("%1: %2").arg(key.leftJustified(DumpKeyWidth), text);
    }
    const QString parent = settings.group();
    for (const QString &group : settings.childGroups()) {
        settings.beginGroup(group);
        // A damaged file can hold a group whose name the store does not enter (an empty one):
        // it would list itself again, without end.
        if (settings.group() == parent) {
            settings.endGroup();
            continue;
        }
        qInfo().noquote() << settings.group();
        dumpSettings(settings);
        settings.endGroup();
    }
}

void MainWindowSettings::applyTraces(TraceItems &store, const QList<TraceItem *> &catalogue) const
{
    for (const TraceGroup &group : traceGroups) {
        if (group.preDefined)
            store.setPreDefinedGroup(group.text);
        else
            store.addUserGroup(group.text);
    }
    for (const TraceColour &colour : traceColours)
        TraceItems::setItemColour(catalogue, colour.traceId, QColor(colour.colourName));
    for (const TraceOrder &order : traceOrders)
        TraceItems::setItemOrder(catalogue, order.traceId, order.order);
}

void MainWindowSettings::takeTraces(const TraceItems &store, const QList<TraceItem *> &catalogue)
{
    traceGroups.clear();
    for (const QString &text : store.preDefinedGroupStrings())
        traceGroups.append({true, text});
    for (const QString &text : store.userGroupStrings())
        traceGroups.append({false, text});

    traceColours.clear();
    traceOrders.clear();
    int category = 0;
    int id = 0;
    QString name;
    QColor colour;
    int order = 0;
    bool hidden = false;
    for (int i = 0;
         TraceItems::itemAt(catalogue, i, &category, &id, &name, &colour, &order, &hidden); ++i) {
        traceColours.append({id, colour.name(QColor::HexRgb)});
        traceOrders.append({id, order});
    }
}
