/*
 * Maps alarm bits to translated texts, picks a panel frame's style sheet from the active and
 * suppressed masks, and moves the cursor's alarm readout away from the plot edges. The texts are
 * only marked for translation here and are looked up in the MainWindow context at each call, so a
 * language change shows on the next call. keepReadoutInside reads and updates the caller's
 * ReadoutSides, so each placement depends on the calls before it.
 */
#include "diveview/alarmtable.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

namespace AlarmTable {

namespace {

// Entry k is the text of bit k. The array is sized by namedBits, so a new text needs namedBits
// raised with it.
const char *const bitTexts[namedBits] = {
    QT_TRANSLATE_NOOP("MainWindow", "C1 Cell 1 Invalid"),
    QT_TRANSLATE_NOOP("MainWindow", "C1 Cell 2 Invalid"),
    QT_TRANSLATE_NOOP("MainWindow", "C1 Cell 3 Invalid"),
    QT_TRANSLATE_NOOP("MainWindow", "C1 PPO2 Warning"),
    QT_TRANSLATE_NOOP("MainWindow", "C1 Cell Warning"),
    QT_TRANSLATE_NOOP("MainWindow", "C1 Battery Low"),
    QT_TRANSLATE_NOOP("MainWindow", "C1 Oxygen Low"),
    QT_TRANSLATE_NOOP("MainWindow", "C1 Oxygen High"),
    QT_TRANSLATE_NOOP("MainWindow", "C2 Cell 1 Invalid"),
    QT_TRANSLATE_NOOP("MainWindow", "C2 Cell 2 Invalid"),
    QT_TRANSLATE_NOOP("MainWindow", "C2 Cell 3 Invalid"),
    QT_TRANSLATE_NOOP("MainWindow", "C2 PPO2 Warning"),
    QT_TRANSLATE_NOOP("MainWindow", "C2 Cell Warning"),
    QT_TRANSLATE_NOOP("MainWindow", "C2 Battery Low"),
    QT_TRANSLATE_NOOP("MainWindow", "C2 Oxygen Low"),
    QT_TRANSLATE_NOOP("MainWindow", "C2 Oxygen High"),
    QT_TRANSLATE_NOOP("MainWindow", "Fast Ascent"),
    QT_TRANSLATE_NOOP("MainWindow", "Ceiling Violation"),
    QT_TRANSLATE_NOOP("MainWindow", "CNS Exposure"),
    QT_TRANSLATE_NOOP("MainWindow", "OTU Exposure"),
    QT_TRANSLATE_NOOP("MainWindow", "Scrubber Alert"),
    QT_TRANSLATE_NOOP("MainWindow", "Start Error"),
    QT_TRANSLATE_NOOP("MainWindow", "CO2 Alert"),
    QT_TRANSLATE_NOOP("MainWindow", "Missed Deco"),
    QT_TRANSLATE_NOOP("MainWindow", "OC Oxygen High"),
    QT_TRANSLATE_NOOP("MainWindow", "OC Oxygen Low"),
    QT_TRANSLATE_NOOP("MainWindow", "DPS Fault 1s"),
    QT_TRANSLATE_NOOP("MainWindow", "DPS Failure"),
    QT_TRANSLATE_NOOP("MainWindow", "Scrubber Alarm"),
    QT_TRANSLATE_NOOP("MainWindow", "CO2 Alarm"),
    QT_TRANSLATE_NOOP("MainWindow", "Depth Alarm"),
    QT_TRANSLATE_NOOP("MainWindow", "Depth Alarm HUD"),
    QT_TRANSLATE_NOOP("MainWindow", "Deco Alarm"),
    QT_TRANSLATE_NOOP("MainWindow", "Diluent Incorrect"),
    QT_TRANSLATE_NOOP("MainWindow", "Gas Density Alert"),
    QT_TRANSLATE_NOOP("MainWindow", "Gas Density Alarm"),
    QT_TRANSLATE_NOOP("MainWindow", "B1C1 Missing"),
    QT_TRANSLATE_NOOP("MainWindow", "B2C2 Missing"),
};

// The pixel distance from an edge that triggers a flip, the step the anchor moves as a fraction of
// the plot area, and the range the vertical anchor is clamped to.
constexpr double edgeMargin = 10;
constexpr double flipStep = 0.05;
constexpr double lowestRatio = 0.025;
constexpr double highestRatio = 0.975;

} // namespace

// QLabel is a QFrame, so without the second rule every label inside a frame would draw the border
// too.
const char *const noAlarmStyle
    = "QFrame {background-color: rgb(255,255,255); color: rgb(53,53,53); border: 1px solid "
      "rgb(230,230,230);} QLabel {border: none}";
const char *const alarmStyle
    = "QFrame {background-color: rgb(233,59,58); color: rgb(255,255,255); border: 1px solid "
      "rgb(239,59,58);} QLabel {border: none}";
const char *const alertStyle
    = "QFrame {background-color: rgb(255,165,0); color: rgb(255,255,255); border: 1px solid "
      "rgb(255,165,0);} QLabel {border: none}";
const char *const suppressedStyle
    = "QFrame {background-color: rgb(0,0,0); color: rgb(255,255,255); border: 1px solid "
      "rgb(0,0,0);} QLabel {border: none}";

// Each bit number indexes the text table. Alert frames turn orange rather than red when their bit
// is active and not suppressed.
const std::array<Frame, 19> frames = {{
    {"frameActiveData_CellWarningC1", 4, false},    {"frameActiveData_CellWarningC2", 12, false},
    {"frameActiveData_LowBatteryC1", 5, false},     {"frameActiveData_LowBatteryC2", 13, false},
    {"frameActiveData_LowOxygenC1", 6, false},      {"frameActiveData_LowOxygenC2", 14, false},
    {"frameActiveData_HighOxygenC1", 7, false},     {"frameActiveData_HighOxygenC2", 15, false},
    {"frameActiveData_FastAscent", 16, false},      {"frameActiveData_CeilingViolation", 17, false},
    {"frameActiveData_CNSExposure", 18, false},     {"frameActiveData_OTUExposure", 19, false},
    {"frameActiveData_ScrubberAlarm", 28, false},   {"frameActiveData_ScrubberAlert", 20, true},
    {"frameActiveData_CO2Alarm", 29, false},        {"frameActiveData_CO2Alert", 22, true},
    {"frameActiveData_GasDensityAlarm", 35, false}, {"frameActiveData_GasDensityAlert", 34, true},
    {"frameActiveData_DiveStart", 21, false},
}};

QString text(int bit)
{
    // A negative or out-of-range bit gives an empty string before the table is indexed.
    if (bit < 0 || bit >= namedBits)
        return QString();
    return QCoreApplication::translate("MainWindow", bitTexts[bit]);
}

void alarmTexts(quint64 mask, quint64 suppressed, QStringList *list)
{
    list->clear();
    // All 64 bits are walked lowest first, so the list follows bit order.
    for (int bit = 0; bit < 64; ++bit) {
        const quint64 m = quint64(1) << bit;
        if (!(mask & m))
            continue;
        // Bits 38 to 63 have no text: they are logged and skipped, so the list can be shorter than
        // the number of set bits.
        if (bit >= namedBits) {
            qDebug() << "No text for alarm, index" << bit;
            continue;
        }
        QString entry = text(bit);
        if (suppressed & m)
            entry
                += QStringLiteral(" - ") + QCoreApplication::translate("MainWindow", "Suppressed");
        list->append(entry);
    }
}

QStringList alarmTexts(quint64 mask, quint64 suppressed)
{
    QStringList list;
    alarmTexts(mask, suppressed, &list);
    return list;
}

QString frameStyle(quint64 active, quint64 suppressed, int bit, bool alert)
{
    // A bit outside 0 to 63 gives an empty mask, and so the no-alarm style.
    const quint64 m = bit >= 0 && bit < 64 ? quint64(1) << bit : 0;
    if (!(active & m))
        return QString::fromLatin1(noAlarmStyle);
    // Suppression is checked before the alert flag, so a suppressed alert is black, not orange.
    if (suppressed & m)
        return QString::fromLatin1(suppressedStyle);
    return QString::fromLatin1(alert ? alertStyle : alarmStyle);
}

ReadoutPlacement keepReadoutInside(const ReadoutPlacement &placement, const QRectF &readout,
                                   const QRectF &plotArea, ReadoutSides *sides)
{
    // In each call, each axis checks only the edge on its current side. A flip moves the anchor by
    // flipStep and aligns the readout's opposite edge to it. Example: the plot's right edge is at
    // 800 px and the readout extends right to 795 px; since 795 > 790, the anchor moves 0.05 left,
    // the readout right-aligns and it extends left from then on.
    ReadoutPlacement result = placement;
    Qt::Alignment horizontal = placement.alignment & Qt::AlignHorizontal_Mask;
    Qt::Alignment vertical = placement.alignment & Qt::AlignVertical_Mask;
    if (sides->right) {
        if (readout.right() > plotArea.right() - edgeMargin) {
            sides->right = false;
            // Unlike y, x is not clamped.
            result.x -= flipStep;
            horizontal = Qt::AlignRight;
        }
    } else if (readout.left() < plotArea.left() + edgeMargin) {
        sides->right = true;
        result.x += flipStep;
        horizontal = Qt::AlignLeft;
    }
    if (sides->below) {
        if (readout.bottom() > plotArea.bottom() - edgeMargin) {
            sides->below = false;
            // The clamp keeps repeated flips from pushing the anchor outside 0.025 to 0.975 of the
            // height.
            result.y = std::clamp(result.y - flipStep, lowestRatio, highestRatio);
            vertical = Qt::AlignBottom;
        }
    } else if (readout.top() < plotArea.top() + edgeMargin) {
        sides->below = true;
        result.y = std::clamp(result.y + flipStep, lowestRatio, highestRatio);
        vertical = Qt::AlignTop;
    }
    // An axis that did not flip keeps the alignment it came with.
    result.alignment = horizontal | vertical;
    return result;
}

} // namespace AlarmTable
