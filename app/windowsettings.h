#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGui/qrgb.h>

#include <optional>

class QSettings;

// The main window's options as the settings store keeps them under "Settings/": read once when
// the window is built, written once when it closes. The window copies the values into its own
// members and widgets after read() and back before write(); this class knows the keys, their
// defaults, the read rules and the order of writing.
// The values are plain data, so the struct has public members.
//
// read() also sets the units choice and cylinder defaults of DisplayOptions, and write() stores
// them from there.
struct MainWindowSettings
{
    // Diagnostic detail: 0 standard, 1 detailed, 2 full. "Full" is stored but reads back as
    // "detailed", so a run never starts at the most verbose level.
    static constexpr int MaxStartMessageLevel = 1;

    // Smaller screens get a floating, hidden dive directory; larger ones a docked, visible one.
    static constexpr int LargeScreenMinWidth = 2048;
    static constexpr int LargeScreenMinHeight = 1200;

    // The cylinder defaults: always ten rows; rows the store does not hold get these values.
    static constexpr int GasManagementRows = 10;
    static constexpr double DefaultMaxPressure = 5800.0;
    static constexpr double DefaultCylinderSizeSI = 50.0;
    static constexpr double DefaultCylinderSizeImperial = 450.0;

    // The default location (the maker's home port). Nothing in the window uses it; it is kept
    // while the program runs and written back unchanged.
    static constexpr double DefaultLocationLat = 50.3755;
    static constexpr double DefaultLocationLon = -4.1427;

    // The support server's address, stored when no address is.
    static const char *const DefaultRemoteSupportAddress;

    // The chart background's gradient, top to bottom.
    static constexpr QRgb DefaultBackgroundStart = 0xFF96D7FF; // (150, 215, 255)
    static constexpr QRgb DefaultBackgroundFinish = 0xFF0078CD; // (0, 120, 205)

    int messageLevel = 0;
    QString language;
    bool tissuePressuresAbsolute = false;
    bool showAlarmMarkers = true;
    bool showAlarmLabels = true;
    bool autoScaleYAxis = false;
    bool hideErrorFlags = true;
    bool liPolyBooster = true;
    QString fileTreeRoot; // written here; the dive directory reads it when it is set up
    QByteArray mainState;
    std::optional<QPoint> mainPosition;
    std::optional<QSize> mainSize;
    bool showProfileDetails = true;
    bool backgroundGradient = true;
    QRgb backgroundStart = DefaultBackgroundStart;
    QRgb backgroundFinish = DefaultBackgroundFinish;
    double locationLat = DefaultLocationLat;
    double locationLon = DefaultLocationLon;
    bool diveDirectoryFloating = true;
    bool diveDirectoryVisible = false;
    bool downloadUddf = false;

    // Replaces every member from the store (missing keys give their defaults), sets the units
    // flag and the ten cylinder defaults, writes the default remote-support address when none is
    // stored, and dumps the store to the diagnostic log. The dive-directory dock follows the
    // available size of the primary screen unless both dock keys are stored.
    void read(QSettings &settings, const QSize &availableScreenSize);

    // Writes every member, the units flag and the cylinder defaults, then dumps the store (the
    // chart's trace keys are written by TraceSettings).
    void write(QSettings &settings) const;

    // Writes the current group of the store and all its subgroups to the diagnostic log, one info
    // message a line: "key<blanks to 40 characters>: value" for each key (no value for byte
    // arrays and for values without a text form), the full path of each group before its keys.
    static void dumpSettings(QSettings &settings);

    // The keys each copy of the program keeps as its own (its window's size and position): written
    // at close even when unchanged.
    static QStringList ownKeys();
    // Stored at once when the user changes it, since the device worker reads it at download time.
    static void writeDownloadUddf(QSettings &settings, bool downloadUddf);

    // The dock state that a screen of this available size gets by default.
    static bool floatingByScreenSize(const QSize &availableScreenSize);
};
