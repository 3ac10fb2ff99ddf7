/*
 * Checks the pre-dive form built by tabPreDive: how many widgets of each kind it holds, which grid
 * cell and text each listed widget has, where the per-bit lamps of both controllers stand, how
 * lamps, bars and number labels start out, the group box titles, and how the page scrolls or
 * spreads out when resized. The placedWidgets table feeds the data-driven placements test, one row
 * per entry, and lampPanels feeds controllerLamps, which builds lamp names from a stem. Cell
 * lookups and label texts come from the FormPlacement helpers. Each test builds its own
 * tabPreDive, so no state passes between tests.
 */
#include "widgets/led.h"
#include "auxtabs/tabpredive.h"
#include "formplacement.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using FormPlacement::cellOf;

namespace {

// One widget of the form: its name, the grid that holds it, its cell, and for a label its text
// (a lamp has none).
struct Placed
{
    // Object name looked up with findChild anywhere under the page, so it must be unique among the
    // page's children.
    const char *name;
    // Object name of the layout that cellOf must report as holding the widget. A widget in a
    // nested grid is expected in that inner grid, not in an outer one.
    const char *grid;
    // Zero-based grid row. The row span is always expected to be 1.
    int row;
    // Zero-based grid column where the widget starts.
    int column;
    // Null means the text is not checked, as for lamps and containers. An empty string is checked,
    // and the label must then have no text.
    const char *text = nullptr;
    // Only the CO2 value labels span 2 columns. Every other entry keeps the default of 1.
    int columnSpan = 1;
};

// Text that the value labels are expected to carry in a newly built page.
constexpr const char *TL = "TextLabel";

// Each entry becomes one row of placements, tagged with the widget's name and passed by index.
// Adding an entry adds a test row, and a form change that moves a widget must be mirrored here.
const Placed placedWidgets[] = {
    // Summary of the power-on section.
    {"label_57", "gridLayout_7", 0, 0, "Total Time On Unit"},
    {"preDivePowerOnTotalTimeOnUnit", "gridLayout_7", 0, 1, TL},
    {"label_60", "gridLayout_7", 0, 2, "Ambient Pressure"},
    {"preDivePowerOnAmbPressure", "gridLayout_7", 0, 3, TL},
    {"label_63", "gridLayout_7", 0, 4, "CNS%"},
    {"preDivePowerOnCNS", "gridLayout_7", 0, 5, TL},
    {"label_67", "gridLayout_7", 0, 6, "Code Version"},
    {"preDivePowerOnCodeVersion", "gridLayout_7", 0, 7, TL},
    {"label_58", "gridLayout_7", 1, 0, "Total Dive Time"},
    {"preDivePowerOnTotalDiveTime", "gridLayout_7", 1, 1, TL},
    {"label_61", "gridLayout_7", 1, 2, "Ambient Temperature"},
    {"preDivePowerOnAmbTemp", "gridLayout_7", 1, 3, TL},
    {"label_64", "gridLayout_7", 1, 4, "OTU%"},
    {"preDivePowerOnOTU", "gridLayout_7", 1, 5, TL},
    {"label_66", "gridLayout_7", 1, 6, "Code Date"},
    {"preDivePowerOnCodeDate", "gridLayout_7", 1, 7, TL},
    {"label_59", "gridLayout_7", 2, 0, "Elapsed On Time"},
    {"preDivePowerOnElapsedOnTime", "gridLayout_7", 2, 1, TL},
    {"label_68", "gridLayout_7", 2, 2, "Deco Status"},
    {"preDivePowerOnDecoStatus", "gridLayout_7", 2, 3, TL},
    {"label_65", "gridLayout_7", 2, 4, "ppCO2"},
    {"preDivePowerOnppCO2", "gridLayout_7", 2, 5, TL},
    {"label_62", "gridLayout_7", 2, 6, "Startup"},
    {"preDivePowerOnStartUp", "gridLayout_7", 2, 7, TL},
    // Status flags.
    {"label_72", "gridLayout_13", 0, 0, "C1"},
    {"label_81", "gridLayout_13", 0, 2, "C2"},
    {"label_73", "gridLayout_13", 1, 1, "Must Cal"},
    {"label_74", "gridLayout_13", 2, 1, "Flushing"},
    {"label_75", "gridLayout_13", 3, 1, "Calibrating"},
    {"label_76", "gridLayout_13", 4, 1, "No Cal"},
    {"label_79", "gridLayout_13", 5, 1, "NSlave"},
    {"label_80", "gridLayout_13", 6, 1, "Master"},
    {"label_77", "gridLayout_13", 7, 1, "Diving"},
    {"label_78", "gridLayout_13", 8, 1, "Test Bat"},
    {"preDiveStatusC1Bit0", "gridLayout_13", 1, 0},
    {"preDiveStatusC2Bit0", "gridLayout_13", 1, 2},
    {"preDiveStatusC1Bit7", "gridLayout_13", 8, 0},
    {"preDiveStatusC2Bit7", "gridLayout_13", 8, 2},
    // Controller and display POSTs.
    {"label_82", "gridLayout_19", 0, 0, "C1"},
    {"label_83", "gridLayout_19", 0, 2, "C2"},
    {"label_84", "gridLayout_19", 1, 1, "Cell 1"},
    {"label_85", "gridLayout_19", 2, 1, "Cell 2"},
    {"label_86", "gridLayout_19", 3, 1, "Cell 3"},
    {"label_87", "gridLayout_19", 4, 1, "Oxy Sol"},
    {"label_88", "gridLayout_19", 5, 1, "Buzzer"},
    {"label_89", "gridLayout_19", 6, 1, "Vibrator"},
    {"preDivePostC1Bit0", "gridLayout_19", 1, 0},
    {"preDivePostC2Bit5", "gridLayout_19", 6, 2},
    {"preDivePostDisplayBit0", "gridLayout_20", 0, 0},
    {"label_93", "gridLayout_20", 0, 1, "DPS"},
    {"preDivePostDisplayBit0Spacer", "gridLayout_20", 0, 2},
    // I2C connectivity: no lamp for bit 6, "HUS" against bit 7.
    {"label_99", "gridLayout_21", 0, 1, ""},
    {"label_90", "gridLayout_21", 1, 1, "HUB"},
    {"label_91", "gridLayout_21", 2, 1, "RTC"},
    {"label_92", "gridLayout_21", 3, 1, "C1"},
    {"label_98", "gridLayout_21", 4, 1, "C2"},
    {"label_96", "gridLayout_21", 5, 1, "CPS"},
    {"label_94", "gridLayout_21", 6, 1, "CO2"},
    {"label_95", "gridLayout_21", 7, 1, "HUS"},
    {"preDiveI2CConBit0", "gridLayout_21", 1, 2},
    {"preDiveI2CConBit5", "gridLayout_21", 6, 2},
    {"preDiveI2CConBit7", "gridLayout_21", 7, 2},
    // BBX connectivity.
    {"label", "gridLayout", 0, 1, ""},
    {"label_124", "gridLayout", 1, 1, "HUB"},
    {"label_129", "gridLayout", 2, 1, "Bat Gauge 1"},
    {"label_122", "gridLayout", 3, 1, "Bat Gauge 2"},
    {"label_126", "gridLayout", 4, 1, "RTCB"},
    {"label_125", "gridLayout", 5, 1, "DPS-B"},
    {"label_123", "gridLayout", 6, 1, "PSP"},
    {"preDiveBBXConBit0", "gridLayout", 1, 2},
    {"preDiveBBXConBit5", "gridLayout", 6, 2},
    // Scrubber gauge: T8 at the top, a gap between T5 and T4.
    {"label_97", "gridLayout_22", 0, 1, "T8"},
    {"label_100", "gridLayout_22", 1, 1, "T7"},
    {"label_101", "gridLayout_22", 2, 1, "T6"},
    {"label_105", "gridLayout_22", 3, 1, "T5"},
    {"label_104", "gridLayout_22", 7, 1, "T4"},
    {"label_103", "gridLayout_22", 8, 1, "T3"},
    {"label_102", "gridLayout_22", 9, 1, "T2"},
    {"label_107", "gridLayout_22", 10, 1, "T1"},
    {"label_109", "gridLayout_22", 11, 1, "T0"},
    {"preDiveTS1_T8", "gridLayout_22", 0, 2},
    {"preDiveTS1_T4", "gridLayout_22", 7, 2},
    {"preDiveTS1_T0", "gridLayout_22", 11, 2},
    // Temperatures.
    {"label_118", "gridLayout_6", 0, 0, "T8"},
    {"label_116", "gridLayout_6", 1, 0, "T7"},
    {"label_110", "gridLayout_6", 2, 0, "T6"},
    {"label_117", "gridLayout_6", 3, 0, "T5"},
    {"label_115", "gridLayout_6", 5, 0, "T4"},
    {"label_111", "gridLayout_6", 6, 0, "T3"},
    {"label_112", "gridLayout_6", 7, 0, "T2"},
    {"label_113", "gridLayout_6", 8, 0, "T1"},
    {"label_114", "gridLayout_6", 9, 0, "T0"},
    {"preDiveTS1_T8_Num", "gridLayout_6", 0, 1, "12.34"},
    {"preDiveTS1_T4_Num", "gridLayout_6", 5, 1, "12.34"},
    {"preDiveTS1_T0_Num", "gridLayout_6", 9, 1, "12.34"},
    {"preDiveTS1_T8_Bar", "gridLayout_6", 0, 2},
    {"preDiveTS1_T0_Bar", "gridLayout_6", 9, 2},
    // PPO2.
    {"label_127", "gridLayout_25", 0, 0, "C1"},
    {"label_128", "gridLayout_25", 0, 2, "C2"},
    {"label_119", "gridLayout_25", 1, 1, "Cell 1"},
    {"label_120", "gridLayout_25", 2, 1, "Cell 2"},
    {"label_121", "gridLayout_25", 3, 1, "Cell 3"},
    {"preDivePPO2C1S1", "gridLayout_25", 1, 0, "0.12"},
    {"preDivePPO2C2S3", "gridLayout_25", 3, 2, "0.12"},
    // Batteries: lamps in columns 0-2, voltages in columns 3-5.
    {"labelBatteries01", "gridLayout_2", 1, 0, "C1"},
    {"labelBatteries02", "gridLayout_2", 1, 2, "C2"},
    {"preDiveLabelBatteries10", "gridLayout_2", 1, 3, "C1"},
    {"preDiveLabelBatteries11", "gridLayout_2", 1, 5, "C2"},
    {"labelBatteries03", "gridLayout_2", 2, 1, "B1 Valid"},
    {"labelBatteries04", "gridLayout_2", 4, 1, "B2 Valid"},
    {"labelBatteries05", "gridLayout_2", 5, 1, "B1 Warning"},
    {"labelBatteries06", "gridLayout_2", 7, 1, "B1 Low"},
    {"labelBatteries07", "gridLayout_2", 8, 1, "B2 Warning"},
    {"labelBatteries08", "gridLayout_2", 9, 1, "B2 Low"},
    {"preDiveBatteryC1Bit0", "gridLayout_2", 2, 0},
    {"preDiveBatteryC2Bit3", "gridLayout_2", 7, 2},
    {"preDiveBatteryC2Bit5", "gridLayout_2", 9, 2},
    {"preDiveLabelBatteries12", "gridLayout_2", 2, 4, "Power On"},
    {"preDiveLabelBatteries13", "gridLayout_2", 4, 4, "B1 Volts"},
    {"preDiveLabelBatteries14", "gridLayout_2", 5, 4, "B2 Volts"},
    {"preDiveLabelBatteries15", "gridLayout_2", 7, 4, "Load Test"},
    {"preDiveLabelBatteries16", "gridLayout_2", 8, 4, "B1 Volts"},
    {"preDiveLabelBatteries17", "gridLayout_2", 9, 4, "B2 Volts"},
    {"preDiveBatteryC1B1", "gridLayout_2", 4, 3, "6.4"},
    {"preDiveBatteryC2B2", "gridLayout_2", 5, 5, "6.4"},
    {"preDiveBatteryC1B1_LoadTest", "gridLayout_2", 8, 3, "6.4"},
    {"preDiveBatteryC2B2_LoadTest", "gridLayout_2", 9, 5, "6.4"},
    // Calibration data.
    {"preDiveCalTitle01", "gridLayout_27", 2, 0, "Calibration Time"},
    {"preDiveCalTime", "gridLayout_27", 2, 1, TL},
    {"preDiveCalTitle02", "gridLayout_27", 3, 0, "Ambient Pressure"},
    {"preDiveCalPAmb", "gridLayout_27", 3, 1, TL},
    {"preDiveCalTitle03", "gridLayout_27", 4, 0, "Ambient Temperature"},
    {"preDiveCalTemperature", "gridLayout_27", 4, 1, TL},
    {"preDiveCalTitle04", "gridLayout_27", 5, 0, "Oxygen %"},
    {"preDiveCalO2", "gridLayout_27", 5, 1, TL},
    {"preDiveCalTitle05", "gridLayout_27", 6, 0, "Calibration Target"},
    {"preDiveCalTarget", "gridLayout_27", 6, 1, TL},
    {"preDiveCalTitle06", "gridLayout_27", 1, 3, "PPO2"},
    {"preDiveCalTitle07", "gridLayout_27", 2, 2, "C1"},
    {"label_153", "gridLayout_27", 2, 3, ""},
    {"preDiveCalTitle08", "gridLayout_27", 2, 4, "C2"},
    {"preDiveCalPPO2C1S1", "gridLayout_27", 3, 2, "0.12"},
    {"preDiveCalTitle09", "gridLayout_27", 3, 3, "Cell 1"},
    {"preDiveCalPPO2C2S1", "gridLayout_27", 3, 4, "0.12"},
    {"preDiveCalTitle10", "gridLayout_27", 4, 3, "Cell 2"},
    {"preDiveCalTitle11", "gridLayout_27", 5, 3, "Cell 3"},
    {"preDiveCalPPO2C2S3", "gridLayout_27", 5, 4, "0.12"},
    {"label_155", "gridLayout_27", 2, 5, ""},
    {"preDiveCalTitle12", "gridLayout_27", 2, 6, "Calibration Errors"},
    {"preDiveCalErrorC1", "gridLayout_27", 3, 6, TL},
    {"preDiveCalErrorC2", "gridLayout_27", 4, 6, TL},
    // CO2 sensor.
    {"preDiveCO2CalTitle01", "gridLayout_29", 0, 0, "Zeroed"},
    {"preDiveCO2CalZeroed", "gridLayout_29", 0, 1},
    {"preDiveCO2CalZeroOffset", "gridLayout_29", 0, 2, TL},
    {"preDiveCO2CalTitle02", "gridLayout_29", 1, 0, "Errors"},
    {"preDiveCO2CalError", "gridLayout_29", 1, 1},
    {"preDiveCO2CalErrors", "gridLayout_29", 1, 2, TL},
    {"preDiveCO2CalTitle03", "gridLayout_29", 2, 0, "PCO2 Avg."},
    {"preDiveCO2CalPCO2Average", "gridLayout_29", 2, 1, TL, 2},
    {"preDiveCO2CalTitle04", "gridLayout_29", 3, 0, "PCO2 Fast"},
    {"preDiveCO2CalPCO2Fast", "gridLayout_29", 3, 1, TL, 2},
    {"preDiveCO2CalTitle05", "gridLayout_29", 4, 0, "ppCO2"},
    {"preDiveCO2CalPPCO2", "gridLayout_29", 4, 1, TL, 2},
    {"preDiveCO2CalTitle06", "gridLayout_29", 5, 0, "pAmb"},
    {"preDiveCO2CalPAmb", "gridLayout_29", 5, 1, TL, 2},
    {"preDiveCO2CalTitle07", "gridLayout_29", 6, 0, "Retries Rem."},
    {"preDiveCO2CalRetriesRemaining", "gridLayout_29", 6, 1, TL, 2},
    // Power off.
    {"preDivePowerOffTitle01", "gridLayout_9", 0, 0, "Total Time On Unit"},
    {"preDivePowerOffTotalTimeOnUnit", "gridLayout_9", 0, 1, TL},
    {"preDivePowerOffTitle04", "gridLayout_9", 0, 2, "Shutdown"},
    {"preDivePowerOffShutdown", "gridLayout_9", 0, 3, TL},
    {"preDivePowerOffTitle02", "gridLayout_9", 1, 0, "Total Dive Time"},
    {"preDivePowerOffTotalDiveTime", "gridLayout_9", 1, 1, TL},
    {"preDivePowerOffTitle03", "gridLayout_9", 2, 0, "Elapsed On Time"},
    {"preDivePowerOffElapsedOnTime", "gridLayout_9", 2, 1, TL},
    // The sections.
    {"preDiveGroupBoxPowerOn", "gridLayout_4", 0, 0},
    {"preDiveGroupBoxPowerOff", "gridLayout_4", 2, 0},
    {"row1", "gridLayout_28", 0, 0},
    {"row2", "gridLayout_28", 1, 0},
};

// The panels with a lamp per bit for each controller: grid, lamp name stems, first row, bits.
struct LampPanel
{
    // Name pattern in which %1 is the controller (1 or 2) and %2 is the bit number.
    const char *stem;
    // Grid that holds every lamp of the panel.
    const char *grid;
    // Number of bits checked. Only rows[0] to rows[bits - 1] are read.
    int bits;
    // Expected grid row for each bit, not consecutive in every panel. In the battery panel, bit 2
    // reads rows[2] = 5, so preDiveBatteryC1Bit2 is expected at row 5, column 0.
    int rows[8];
};

// Only these three panels are checked bit by bit. The I2C, BBX and scrubber lamps are checked
// through single entries in placedWidgets and by name in controllerLamps.
const LampPanel lampPanels[] = {
    {"preDiveStatusC%1Bit%2", "gridLayout_13", 8, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"preDivePostC%1Bit%2", "gridLayout_19", 6, {1, 2, 3, 4, 5, 6}},
    {"preDiveBatteryC%1Bit%2", "gridLayout_2", 6, {2, 4, 5, 7, 8, 9}},
};

// True only when both the horizontal and the vertical size policy match, and false if either
// differs.
bool policyIs(const QWidget *widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    return widget->sizePolicy().horizontalPolicy() == horizontal
        && widget->sizePolicy().verticalPolicy() == vertical;
}

} // namespace

// The pre-dive checks form: how many of each widget it has, where each stands and what it
// shows, and how the page behaves when it is smaller or larger than its contents.
class tst_TabPreDive : public QObject
{
    Q_OBJECT

private slots:
    // Counts use findChildren, which searches recursively, so they cover every nested widget. Any
    // added or removed widget on the form changes these totals.
    void counts()
    {
        const tabPreDive tab;
        QCOMPARE(tab.findChildren<QLabel *>().size(), 169);
        QCOMPARE(tab.findChildren<LED *>().size(), 65);
        QCOMPARE(tab.findChildren<QProgressBar *>().size(), 9);
        QCOMPARE(tab.findChildren<QGroupBox *>().size(), 13);
        QCOMPARE(tab.findChildren<QScrollArea *>().size(), 1);
        QCOMPARE(tab.findChildren<QGridLayout *>().size(), 16);
        int horizontal = 0;
        int vertical = 0;
        // The form's own layouts; the scroll area's scroll bar containers have unnamed ones.
        for (const QBoxLayout *box : tab.findChildren<QBoxLayout *>()) {
            // Unnamed box layouts are skipped so that only layouts the form names itself are
            // counted.
            if (box->objectName().isEmpty())
                continue;
            // Only LeftToRight counts as horizontal. Every other direction, including the reversed
            // ones, is counted as vertical.
            if (box->direction() == QBoxLayout::LeftToRight)
                ++horizontal;
            else
                ++vertical;
        }
        QCOMPARE(horizontal, 2);
        QCOMPARE(vertical, 1);
        // The total of 22 comes from the FormPlacement helper and covers the whole page.
        QCOMPARE(FormPlacement::spacerCount(&tab), 22);
        // The plain widgets: the scroll contents, the two rows and the place beside "DPS" (the
        // scroll area's own viewport and scroll bar containers are Qt's).
        int plain = 0;
        // Matching the exact meta-object leaves out every subclass, such as QLabel or QGroupBox.
        // The qt_ prefix leaves out Qt's internal widgets. The bool adds 0 or 1.
        for (const QWidget *widget : tab.findChildren<QWidget *>())
            plain += widget->metaObject() == &QWidget::staticMetaObject
                && !widget->objectName().startsWith(QLatin1String("qt_"));
        QCOMPARE(plain, 4);
    }

    // The data is only an index into placedWidgets, so each row reads its expectations from the
    // table.
    void placements_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(placedWidgets)); ++i)
            QTest::addRow("%s", placedWidgets[i].name) << i;
    }

    // A fresh page is built for every row, so one row's result never depends on another's.
    void placements()
    {
        QFETCH(int, index);
        const Placed &expected = placedWidgets[index];
        const tabPreDive tab;
        const auto *widget = tab.findChild<QWidget *>(QLatin1String(expected.name));
        QVERIFY(widget);
        // cellOf reports the layout name, row, column and spans of the grid item that holds the
        // widget, and the fields below are compared one by one.
        const auto cell = cellOf(&tab, widget);
        QCOMPARE(cell.layout, QLatin1String(expected.grid));
        QCOMPARE(cell.row, expected.row);
        QCOMPARE(cell.column, expected.column);
        QCOMPARE(cell.rowSpan, 1);
        QCOMPARE(cell.columnSpan, expected.columnSpan);
        // A null text pointer skips the text check, while an empty string still requires an empty
        // label.
        if (expected.text)
            QCOMPARE(FormPlacement::textOf(&tab, QLatin1String(expected.name)),
                     QLatin1String(expected.text));
    }

    // Every bit's lamps of C1 and C2 stand beside the caption of that bit.
    void controllerLamps()
    {
        // Walks each panel, bit and controller in turn and expects the lamp in the panel's grid at
        // rows[bit]. Controller 1 is expected in column 0 and controller 2 in column 2.
        const tabPreDive tab;
        for (const LampPanel &panel : lampPanels) {
            for (int bit = 0; bit < panel.bits; ++bit) {
                for (int unit = 1; unit <= 2; ++unit) {
                    // The chained arg calls fill %1 with the unit and %2 with the bit. For
                    // example, stem "preDivePostC%1Bit%2" with unit 2 and bit 5 gives
                    // preDivePostC2Bit5, expected in gridLayout_19 at row 6, column 2, which
                    // agrees with its placedWidgets entry.
                    const QString name = QString::fromLatin1(panel.stem).arg(unit).arg(bit);
                    const auto *lamp = tab.findChild<LED *>(name);
                    QVERIFY2(lamp, qPrintable(name));
                    const auto cell = cellOf(&tab, lamp);
                    QCOMPARE(cell.layout, QLatin1String(panel.grid));
                    QCOMPARE(cell.row, panel.rows[bit]);
                    QCOMPARE(cell.column, unit == 1 ? 0 : 2);
                }
            }
        }
        // The I2C panel has a caption row for bit 6 but no lamp for it.
        QVERIFY(!tab.findChild<LED *>(QStringLiteral("preDiveI2CConBit6")));
        // Sensors T0 to T8, nine in all, each need both a lamp and a number label.
        for (int sensor = 0; sensor <= 8; ++sensor) {
            QVERIFY(tab.findChild<LED *>(QStringLiteral("preDiveTS1_T%1").arg(sensor)));
            QVERIFY(tab.findChild<QLabel *>(QStringLiteral("preDiveTS1_T%1_Num").arg(sensor)));
        }
    }

    // The lamps stay as a new lamp is: not valid, off, not flashing, at most 10 x 10.
    void lampsStartDark()
    {
        // The page is shown and exposed first, so the dark state must hold after showing, not just
        // after construction.
        tabPreDive tab;
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        for (const LED *lamp : tab.findChildren<LED *>()) {
            QVERIFY(!lamp->isValid());
            QVERIFY(!lamp->state());
            QVERIFY(!lamp->isFlashing());
            QVERIFY(!lamp->isFlashTimerActive());
            QCOMPARE(lamp->maximumSize(), QSize(10, 10));
        }
    }

    // Every progress bar has the same fixed content: range 0 to 60 and value 24, which is 40%
    // full, with no text drawn.
    void barsAndNumbers()
    {
        const tabPreDive tab;
        for (const QProgressBar *bar : tab.findChildren<QProgressBar *>()) {
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 60);
            QCOMPARE(bar->value(), 24);
            QVERIFY(!bar->isTextVisible());
            QCOMPARE(bar->maximumSize(), QSize(60, 10));
        }
        // Only T4's number has no minimum width and the default size policy.
        for (int sensor = 0; sensor <= 8; ++sensor) {
            const auto *number
                = tab.findChild<QLabel *>(QStringLiteral("preDiveTS1_T%1_Num").arg(sensor));
            // T4 is the only exception. Its label has minimum width 0 and does not have the
            // Preferred/Minimum policy, so the comparison expects false for sensor 4 and true for
            // the rest.
            QCOMPARE(number->minimumWidth(), sensor == 4 ? 0 : 35);
            QCOMPARE(policyIs(number, QSizePolicy::Preferred, QSizePolicy::Minimum), sensor != 4);
        }
    }

    void titlesAndAlignment()
    {
        const tabPreDive tab;
        QCOMPARE(tab.objectName(), QStringLiteral("tabPreDive"));
        QCOMPARE(tab.windowTitle(), QString());
        // 1359 by 761 is the size the form is built at. noOverlapAtFormSize relies on this size
        // needing no horizontal scroll bar.
        QCOMPARE(tab.size(), QSize(1359, 761));
        const struct
        {
            const char *name;
            const char *title;
            bool centred;
        } boxes[] = {
            {"preDiveGroupBoxPowerOn", "Power On", false},
            {"groupBoxStatusFlags", "Status Flags", true},
            {"groupBoxControllerPosts", "Controller POSTs", true},
            {"groupBoxDisplayPosts", "Display POSTs", true},
            {"groupBoxI2CConnectivity", "I2C Connectivity", true},
            {"groupBoxBbxConnectivity", "BBX Connectivity", false},
            {"groupBoxScrubberGauge", "Scrubber Gauge", true},
            {"groupBoxTemperatures", "Temperatures", true},
            {"groupBoxPPO2", "PPO2", true},
            {"groupBoxBatteries", "Batteries", true},
            {"preDiveGroupBoxCalibrationO2", "Calibration Data", false},
            {"preDiveGroupBoxCalibrationCO2", "CO2 Sensor", false},
            {"preDiveGroupBoxPowerOff", "Power Off", false},
        };
        for (const auto &box : boxes) {
            const auto *group = tab.findChild<QGroupBox *>(QLatin1String(box.name));
            QVERIFY2(group, box.name);
            QCOMPARE(group->title(), QLatin1String(box.title));
            // A box counts as centred only when its alignment is exactly HCenter|VCenter. Any
            // other value must pair with false in the table.
            QCOMPARE(group->alignment() == (Qt::AlignHCenter | Qt::AlignVCenter), box.centred);
        }
        // The status panels from left to right, the POST panels one above the other.
        const auto *row = tab.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout_3"));
        // The row must hold exactly 8 items. The checks below depend on their order: item 1 is the
        // vertical POSTs layout and item 7 is the batteries box.
        QCOMPARE(row->count(), 8);
        QCOMPARE(row->itemAt(1)->layout()->objectName(), QStringLiteral("verticalLayoutPosts"));
        QCOMPARE(row->itemAt(7)->widget()->objectName(), QStringLiteral("groupBoxBatteries"));
    }

    // Smaller than its contents, the page scrolls and the contents keep their minimum size;
    // larger, the surplus goes right of and below the sections, and the calibration data box
    // takes the row's surplus width.
    void scrollingAndSurplus()
    {
        // 500 by 400 is smaller than the contents, so both scroll bars must appear. QTRY polls
        // because layout and scroll bars update only after events are processed.
        tabPreDive tab;
        tab.resize(500, 400);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        const auto *scroll = tab.findChild<QScrollArea *>(QStringLiteral("preDiveScrollArea"));
        QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        const QWidget *contents = scroll->widget();
        // The scroll area must not squeeze the contents below their minimum size hint. It scrolls
        // instead.
        QTRY_VERIFY(contents->width() >= contents->minimumSizeHint().width());
        QTRY_VERIFY(contents->height() >= contents->minimumSizeHint().height());

        // At 2400 by 1400 both scroll bars must go away and the contents fill the viewport.
        tab.resize(2400, 1400);
        QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
        const auto *powerOn = tab.findChild<QWidget *>(QStringLiteral("preDiveGroupBoxPowerOn"));
        const auto *powerOff = tab.findChild<QWidget *>(QStringLiteral("preDiveGroupBoxPowerOff"));
        // The sections must not stretch with the page. If the contents were 2398 wide, integer
        // arithmetic gives 2398 * 3 / 4 = 1798, and the power-on box's right edge must stay below
        // that.
        QVERIFY(powerOn->geometry().right() < contents->width() * 3 / 4);
        QVERIFY(powerOff->geometry().bottom() < contents->height() * 3 / 4);
        const auto *o2 = tab.findChild<QWidget *>(QStringLiteral("preDiveGroupBoxCalibrationO2"));
        const auto *co2 = tab.findChild<QWidget *>(QStringLiteral("preDiveGroupBoxCalibrationCO2"));
        // The calibration data box takes the row's surplus width, so it ends up wider than the CO2
        // box.
        QVERIFY(o2->width() > co2->width());
        // The CO2 box's right edge lines up exactly with the power-on section's right edge.
        QCOMPARE(co2->geometry().right(), powerOn->geometry().right());
    }

    // At the form's own size nothing overlaps: no two labels or lamps of one grid share pixels.
    void noOverlapAtFormSize()
    {
        // Shown at its construction size, the page must lay out without overlaps. The test waits
        // until the horizontal scroll bar is hidden so that the layout has settled.
        tabPreDive tab;
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        const auto *scroll = tab.findChild<QScrollArea *>(QStringLiteral("preDiveScrollArea"));
        QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
        // Each grid is checked on its own, and only direct widget items count. Spacers and nested
        // layouts are skipped, so widgets in different grids are never compared.
        for (const QGridLayout *grid : tab.findChildren<QGridLayout *>()) {
            QList<const QWidget *> cells;
            for (int i = 0; i < grid->count(); ++i)
                if (const QWidget *widget = grid->itemAt(i)->widget())
                    cells << widget;
            // Compares every pair once. A failure message names both overlapping widgets.
            for (int a = 0; a < cells.size(); ++a)
                for (int b = a + 1; b < cells.size(); ++b)
                    QVERIFY2(!cells[a]->geometry().intersects(cells[b]->geometry()),
                             qPrintable(cells[a]->objectName() + " / " + cells[b]->objectName()));
        }
    }
};

// Creates the application object and runs every private slot. The moc include that follows is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_TabPreDive)
#include "tst_tabpredive.moc"
