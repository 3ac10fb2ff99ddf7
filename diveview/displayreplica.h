#ifndef VY_DIVEVIEW_DISPLAYREPLICA_H
#define VY_DIVEVIEW_DISPLAYREPLICA_H

#include "diveview/viewsample.h"

#include <QRectF>
#include <QtGlobal>

class QGraphicsScene;

// The replica of the handset's screen at the cursor time: setpoint and its mode glyph, batteries,
// cells, scrubber gauge, switches and, by layout, the second controller's cells or the
// decompression readouts. A redraw reuses the items of the previous one in the same scene,
// changing only what differs, and leaves alone any item it did not make.
class DisplayReplica
{
public:
    // The handset screen in scene units, centred on (0, 0); the scene keeps exactly this rect.
    static QRectF frameRect() { return QRectF(-200, -120, 400, 240); }

    struct Input
    {
        bool plotShown = false;
        const ViewSource *source = nullptr;
        DisplayUnit unit;
        double chartTime = 0;
        // Session time = chart time + timeOffset.
        double timeOffset = 0;
        bool blink = false;
        // Logical dots per inch of the screen / 96: font sizes are divided by it.
        double fontScale = 1.0;
        // The secondary trace group holds the deco ceiling: decompression readouts instead of the
        // second controller's cells.
        bool decoLayout = false;
        // The chart's alarm lookup at the cursor; false when it has no alarm data.
        bool alarmsKnown = false;
        quint64 activeAlarms = 0;
        bool metric = true;
    };

    struct BatteryThresholds
    {
        double low;
        double middle;
        double high;
    };
    static BatteryThresholds batteryThresholds(const DisplayUnit &unit);

    enum class SetpointGlyph { None, Step, Low, Ramp, Block, High, Base };
    static SetpointGlyph setpointGlyph(const DisplayUnit &unit, const ViewSample &sample);

    // The dive time readout: "-0:04", "12:07", "125:30".
    static QString diveTimeText(double chartSeconds);

    static void draw(QGraphicsScene *scene, const Input &input);
};

#endif // VY_DIVEVIEW_DISPLAYREPLICA_H
