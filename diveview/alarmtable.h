#ifndef VY_DIVEVIEW_ALARMTABLE_H
#define VY_DIVEVIEW_ALARMTABLE_H

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>

// The program's table of alarm bits and their texts, shared by the active-data panel's frames,
// the dive's alarm list and the alarm readout beside the chart cursor; the frame styles; and the
// rule that keeps that readout inside the plotting area.
namespace AlarmTable {

// Bits 0-37 have a text; the others none.
constexpr int namedBits = 38;
constexpr int ceilingViolationBit = 17;

// The translated text of a bit, empty for a bit without one.
QString text(int bit);

// Empties `list`, then appends the text of every set bit of `mask`, lowest first, with
// " - Suppressed" (translated) when `suppressed` has the bit too. A set bit without a text adds
// nothing and is reported on the debug channel.
void alarmTexts(quint64 mask, quint64 suppressed, QStringList *list);
QStringList alarmTexts(quint64 mask, quint64 suppressed);

extern const char *const noAlarmStyle;
extern const char *const alarmStyle;
extern const char *const alertStyle;
extern const char *const suppressedStyle;

// The style sheet of a panel frame watching `bit`.
QString frameStyle(quint64 active, quint64 suppressed, int bit, bool alert);

// The panel's frames in the order they are updated: the form's object name, the bit watched and
// whether the bit is an alert.
struct Frame
{
    const char *name;
    int bit;
    bool alert;
};
extern const std::array<Frame, 19> frames;

// Where the cursor's alarm readout sits: its anchor as fractions of the plotting area and its
// alignment against that anchor.
struct ReadoutPlacement
{
    double x = 0;
    double y = 0;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
};

// The side the readout extends to; kept from one call to the next (right and below at start).
struct ReadoutSides
{
    bool right = true;
    bool below = true;
};

// Moves and re-aligns the readout (its pixel rectangle `readout`) when it comes within 10 pixels
// of an edge of `plotArea`, flipping the remembered side.
ReadoutPlacement keepReadoutInside(const ReadoutPlacement &placement, const QRectF &readout,
                                   const QRectF &plotArea, ReadoutSides *sides);

} // namespace AlarmTable

#endif // VY_DIVEVIEW_ALARMTABLE_H
