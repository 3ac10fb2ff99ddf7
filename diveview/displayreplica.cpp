/*
 * Draws the handset screen replica into a graphics scene at one moment of the dive. draw picks the
 * sample at the cursor and the one after it. From them it works out the master controller, the
 * alarm state, the battery thresholds and the setpoint glyph, then calls small helpers at fixed
 * positions, all asking one Painter for items in a set order. The Painter reuses the items the
 * previous draw left in a ReplicaItems list attached to the scene, so an unchanged readout is not
 * rebuilt; items not asked for again are deleted when the Painter goes out of scope.
 */
#include "diveview/displayreplica.h"

#include "core/depthunits.h"
#include "diveview/activedata.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPainterPath>
#include <QPen>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Index in the active-alarm mask whose set bit turns on the down warning.
constexpr int ceilingViolationBit = 17;
// Firmware versions, compared as plain integers with the unit's firmwareVersion, from which the
// setpoint glyph rules and the scrubber signs change.
constexpr int lowGlyphRulesFrom = 3009022;
constexpr int newestGlyphRulesFrom = 7001063;
constexpr int scrubberSignsFrom = 5002046;

const char *const fontFamily = "franklin-gothic-medium";

// The replica's items in one scene, in the order the last draw made them. A small child object of
// the scene, so that it lives and dies with it. Items leave the list when they are deleted, by the
// replica or by anyone else (a scene cleared by its owner), so the list never holds a dead item.
class ReplicaItems : public QObject
{
    Q_OBJECT

public:
    explicit ReplicaItems(QGraphicsScene *scene) : QObject(scene) { }

    static ReplicaItems *of(QGraphicsScene *scene)
    {
        // Only a direct child is looked up. One is made on the first draw into a scene, and the
        // scene owns it from then on.
        auto *items = scene->findChild<ReplicaItems *>(QString(), Qt::FindDirectChildrenOnly);
        return items ? items : new ReplicaItems(scene);
    }

    // Called by each tracked item's destructor; an item already taken off the list is simply not
    // found.
    void forget(QGraphicsItem *item) { items.removeOne(item); }

    // The fonts of the last draws, shared by the items: an unchanged font then compares equal
    // at once, and is not built again for every text.
    QFont font(int points, int weight, double scale)
    {
        for (const CachedFont &cached : m_fonts) {
            if (cached.points == points && cached.weight == weight && cached.scale == scale)
                return cached.font;
        }
        // The replica uses a handful of fonts; screen scales changing many times start over.
        if (m_fonts.size() >= 16)
            m_fonts.clear();
        QFont f(QString::fromLatin1(fontFamily));
        // The size is divided by the screen scale and kept at least 1: 20 points at scale 1.5 give
        // int(13.3) = 13.
        f.setPointSize(std::max(1, int(points / scale)));
        f.setWeight(QFont::Weight(weight));
        m_fonts.append({points, weight, scale, f});
        return f;
    }

    QList<QGraphicsItem *> items;

private:
    struct CachedFont
    {
        int points;
        int weight;
        double scale;
        QFont font;
    };
    QList<CachedFont> m_fonts;
};

// An item of the replica: it takes itself off its list when deleted.
template<class Item>
class Tracked : public Item
{
public:
    explicit Tracked(ReplicaItems *owner) : m_owner(owner) { }
    ~Tracked() override
    {
        if (m_owner)
            m_owner->forget(this);
    }

    Tracked(const Tracked &) = delete;
    Tracked &operator=(const Tracked &) = delete;

private:
    // QPointer turns null if the list object is destroyed first, and the destructor then leaves
    // the list alone.
    QPointer<ReplicaItems> m_owner;
};

// A text item that remembers the text it was given: comparing with it is cheaper than reading
// the document back, and an unchanged text is not laid out again.
class ReplicaText : public QGraphicsTextItem
{
public:
    // Kept equal to the plain text by textItem, the only place that sets it.
    QString shown;
};

// Draws into one scene with the replica's fonts and colours. The n-th item asked for reuses the
// n-th item of the last draw while the kinds match, changing only what differs; from the first
// mismatch on the old items go and new ones are made, so the stacking (insertion order) is the
// same as a scene built afresh. Old items left over are deleted when the painter ends.
class Painter
{
public:
    Painter(QGraphicsScene *scene, double fontScale)
        : m_scene(scene), m_owner(ReplicaItems::of(scene)), m_scale(fontScale)
    {
        // Items someone else took out of the scene are no longer the replica's to change.
        QList<QGraphicsItem *> &items = m_owner->items;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [scene](QGraphicsItem *item) { return item->scene() != scene; }),
                    items.end());
    }
    // Whatever the last draw made beyond the items asked for this time is deleted here, so a draw
    // that returns early still clears the older readouts.
    ~Painter() { dropFrom(m_next); }
    Painter(const Painter &) = delete;
    Painter &operator=(const Painter &) = delete;

    QFont font(int points, int weight) const { return m_owner->font(points, weight, m_scale); }
    // A font of a fixed size, whatever the screen's scale.
    QFont fixedFont(int points, int weight) const { return m_owner->font(points, weight, 1.0); }

    template<class Item>
    Item *take()
    {
        QList<QGraphicsItem *> &items = m_owner->items;
        if (m_next < items.size()) {
            // Tracked<Item> inherits Item's type value. Every text item in the list was made as a
            // Tracked<ReplicaText>, so a text item found here can be cast to ReplicaText.
            if (items.at(m_next)->type() == Item::Type)
                return static_cast<Item *>(items.at(m_next++));
            // From the first mismatch every later old item goes, so the new items are appended
            // after the reused ones and stack above them.
            dropFrom(m_next);
        }
        auto *item = new Tracked<Item>(m_owner);
        m_scene->addItem(item);
        items.append(item);
        ++m_next;
        return item;
    }

    // A text item with its text, font and colour; its place is the caller's.
    QGraphicsTextItem *textItem(const QString &text, const QFont &font, const QColor &colour)
    {
        auto *item = take<ReplicaText>();
        // Each property is set only when it differs, so an unchanged item is not laid out or
        // repainted again.
        if (item->font() != font)
            item->setFont(font);
        if (item->shown != text) {
            item->setPlainText(text);
            item->shown = text;
        }
        if (item->defaultTextColor() != colour)
            item->setDefaultTextColor(colour);
        return item;
    }

    QGraphicsTextItem *text(double x, double y, const QString &text, const QFont &font,
                            const QColor &colour = Qt::black)
    {
        QGraphicsTextItem *item = textItem(text, font, colour);
        item->setPos(x, y);
        return item;
    }

    static void setShape(QAbstractGraphicsShapeItem *item, const QPen &pen, const QBrush &brush)
    {
        if (item->pen() != pen)
            item->setPen(pen);
        if (item->brush() != brush)
            item->setBrush(brush);
    }

    static void setRect(QGraphicsRectItem *item, const QRectF &rect, const QPen &pen,
                        const QBrush &brush)
    {
        setShape(item, pen, brush);
        if (item->rect() != rect)
            item->setRect(rect);
    }

    void rect(const QRectF &rect, const QPen &pen, const QBrush &brush)
    {
        setRect(take<QGraphicsRectItem>(), rect, pen, brush);
    }

    void block(double x, double y, double w, double h, const QColor &colour = Qt::black)
    {
        // A one-unit pen of the fill colour outlines the filled rectangle.
        rect(QRectF(x, y, w, h), QPen(colour, 1), QBrush(colour));
    }

    void rounded(double x, double y, double w, double h, double radius, const QPen &pen,
                 const QBrush &brush)
    {
        QPainterPath path;
        // The path is built on every call and compared with the item's, so an unchanged shape is
        // not set again.
        path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
        auto *item = take<QGraphicsPathItem>();
        setShape(item, pen, brush);
        if (item->path() != path)
            item->setPath(path);
    }

    void polygon(const QPolygonF &polygon, const QPen &pen, const QBrush &brush)
    {
        auto *item = take<QGraphicsPolygonItem>();
        setShape(item, pen, brush);
        if (item->polygon() != polygon)
            item->setPolygon(polygon);
    }

private:
    void dropFrom(qsizetype first)
    {
        QList<QGraphicsItem *> &items = m_owner->items;
        while (items.size() > first)
            delete items.takeLast();
    }

    QGraphicsScene *m_scene;
    ReplicaItems *m_owner;
    double m_scale;
    qsizetype m_next = 0;
};

void drawDownWarning(Painter &p, int x, int y, bool blink)
{
    QGraphicsTextItem *text;
    if (blink) {
        // The red band lies under the text and takes the text's height.
        auto *band = p.take<QGraphicsRectItem>();
        text = p.textItem(QStringLiteral("DOWN"), p.font(20, 400), Qt::white);
        Painter::setRect(band, QRectF(x - 80, y, 160, text->boundingRect().height()),
                         QPen(Qt::NoPen), QBrush(Qt::red));
    } else {
        // Without blinking, six copies of one character are shown in bold black.
        text = p.textItem(QString(6, QChar(0x2193)), p.font(20, 800), Qt::black);
    }
    // Centres the text on x: a text 100 wide at x = 0 starts at -50.
    text->setPos(x - int(text->boundingRect().width()) / 2, y);
}

void drawBattery(Painter &p, int x, int y, double value, bool mark, bool percent,
                 const DisplayReplica::BatteryThresholds &limits)
{
    // Percentages are clamped to 0 to 100 and other readings to 0 to 10.
    const double v = std::clamp(value, 0.0, percent ? 100.0 : 10.0);
    p.rounded(x, y, 37, 21, 4, QPen(Qt::black), QBrush(Qt::black));
    p.block(x + 3, y + 2, 31, 17, Qt::white);
    p.block(x - 4, y + 5, 4, 11);
    // The master mark adds four ticks along the top edge and four along the bottom edge of the
    // case.
    if (mark) {
        for (int dx : {2, 12, 22, 32}) {
            p.block(x + dx, y + 1, 2, 2);
            p.block(x + dx, y + 18, 2, 2);
        }
    }
    if (percent) {
        // The percent bar fills leftwards from x + 32: 50 percent gives int(13.5) = 13, drawn from
        // x + 19.
        const int w = int(v / 100 * 27);
        if (w > 0)
            p.block(x + 32 - w, y + 4, w, 13);
        return;
    }
    // Three bars, each lit above one threshold. With thresholds 4.8, 5.0 and 5.25, a reading of
    // 5.1 lights the bars at x + 25 and x + 15 but not the one at x + 5.
    if (v > limits.high)
        p.block(x + 5, y + 4, 6, 13);
    if (v > limits.middle)
        p.block(x + 15, y + 4, 6, 13);
    if (v > limits.low)
        p.block(x + 25, y + 4, 6, 13);
}

void drawControllerLabel(Painter &p, int x, int y, int controller)
{
    // A controller number outside 1 and 2 is shown as the nearer of them.
    p.text(x, y, QStringLiteral("C%1").arg(std::clamp(controller, 1, 2)), p.font(22, 700));
}

QString lengthText(double metres, bool metric)
{
    const double shown = metric ? metres : metres * DepthUnits::LengthFeetPerMetre;
    // Five characters wide with one decimal, so 12.34 reads " 12.3"; feet are converted from
    // metres first.
    return QStringLiteral("%1").arg(shown, 5, 'f', 1);
}

void drawCeiling(Painter &p, int x, int y, double ceiling, bool metric)
{
    const double v = std::clamp(ceiling, 0.0, 999.9);
    // Zero fails this test and draws nothing. So does NaN, which clamp passes through unchanged.
    if (!(v > 0))
        return;
    p.text(x + 30, y, lengthText(v, metric), p.font(20, 400));
}

void drawCurrentDepth(Painter &p, int x, int y, double depth, bool metric)
{
    p.text(x + 30, y, lengthText(std::clamp(depth, 0.0, 999.9), metric), p.font(20, 400));
}

void drawMaxDepth(Painter &p, int x, int y, double maxDepth, double depth, bool metric)
{
    // The readout never shows less than the current depth.
    const double v = std::max(depth, maxDepth);
    p.text(x, y, lengthText(v, metric) + (metric ? QStringLiteral(" m") : QStringLiteral(" ft")),
           p.font(20, 400));
}

void drawDiveTime(Painter &p, int x, int y, double chartTime)
{
    p.text(x, y, DisplayReplica::diveTimeText(chartTime), p.font(20, 400));
}

void drawGas(Painter &p, int x, int y, int diluent, bool openCircuit, double he, double o2)
{
    QString text = openCircuit ? QStringLiteral("GAS") : QStringLiteral("DIL");
    // -1 means there is no number. Otherwise the index plus one is appended two wide (index 0
    // gives " 1") and the text moves 3 units right.
    if (diluent != -1) {
        text += QStringLiteral("%1").arg(diluent + 1, 2);
        x += 3;
    }
    text += QLatin1Char(' ');
    const QString air = QStringLiteral("AIR");
    const QString mix = ActiveData::mixText(he, o2, air);
    // Air, the shortest mix text, is moved a further 9 units right.
    if (mix == air)
        x += 9;
    p.text(x, y, text + mix, p.font(20, 400));
}

void drawTts(Painter &p, int x, int y, int minutes, double ceiling, bool missed)
{
    p.text(x, y, QStringLiteral("%1").arg(std::clamp(minutes, 0, 999), 3), p.font(20, 400));
    const QFont label = p.fixedFont(15, QFont::Normal);
    // EST takes precedence over TTS; with no ceiling and no missed deco only the minutes show. The
    // labels use a fixed font, so their size does not change with the screen scale.
    if (missed)
        p.text(x + 45, y + 2, QStringLiteral("EST"), label);
    else if (ceiling > 0)
        p.text(x + 45, y + 2, QStringLiteral("TTS"), label);
}

void drawPpo2(Painter &p, int x, int y, double ppo2)
{
    p.text(x, y, QString::number(ppo2, 'f', 2), p.font(36, 500));
}

void drawSetpointGlyph(Painter &p, DisplayReplica::SetpointGlyph glyph)
{
    using Glyph = DisplayReplica::SetpointGlyph;
    // The glyph has one fixed place near the setpoint readout; the High and Base cases write that
    // place as absolute numbers.
    constexpr int x = -90;
    constexpr int y = -105;
    switch (glyph) {
    case Glyph::Step:
        p.block(x, y + 12, 9, 3);
        p.block(x + 6, y + 9, 3, 3);
        p.block(x + 6, y + 6, 9, 3);
        break;
    case Glyph::Low:
        p.block(x + 3, y + 3, 3, 15);
        p.block(x + 6, y + 15, 6, 3);
        break;
    case Glyph::Ramp: {
        QPolygonF triangle;
        triangle << QPointF(x, y + 18) << QPointF(x + 15, y + 3) << QPointF(x + 15, y + 18);
        p.polygon(triangle, QPen(Qt::black), QBrush(Qt::black));
        break;
    }
    case Glyph::Block:
        p.block(x + 3, y + 6, 9, 6);
        p.block(x, y + 12, 15, 3);
        break;
    case Glyph::High:
        p.block(-87, -102, 3, 15);
        p.block(-80, -102, 3, 15);
        p.block(-84, -96, 4, 3);
        break;
    case Glyph::Base:
        p.block(-87, -96, 6, 3);
        p.block(-90, -93, 12, 3);
        break;
    case Glyph::None:
        break;
    }
}

void drawScrubberGauge(Painter &p, int x, int y, quint8 devices, int firmware)
{
    const QPen pen(Qt::black, 2);
    const QBrush brush(Qt::black);
    // Older firmware, or bit 0x40 set, gives an outlined box with one filled cell for each set bit
    // among the low six: devices 0x05 fills the cells at x + 8 and x + 48.
    if (firmware < scrubberSignsFrom || (devices & 0x40)) {
        p.rounded(x, y, 130, 24, 5, pen, QBrush(Qt::NoBrush));
        for (int k = 0; k < 6; ++k) {
            if (devices & (1u << k))
                p.rect(QRectF(x + 8 + 20 * k, y + 3, 15, 18), pen, brush);
        }
        return;
    }
    // Otherwise four signs are drawn: a cross of three rects when bit 0x80 is set, else a single
    // bar.
    for (int x0 : {x + 34, x + 54, x + 74, x + 94}) {
        if (devices & 0x80) {
            p.rect(QRectF(x0 + 3, y + 7, 3, 3), pen, brush);
            p.rect(QRectF(x0, y + 10, 9, 3), pen, brush);
            p.rect(QRectF(x0 + 3, y + 13, 3, 3), pen, brush);
        } else {
            p.rect(QRectF(x0, y + 10, 9, 3), pen, brush);
        }
    }
}

// Master-battery mark of battery k (1 or 2) from the controller's master-battery code.
bool masterMark(int code, int battery)
{
    // Code 3 marks both batteries.
    return code == battery || code == 3;
}

} // namespace

DisplayReplica::BatteryThresholds DisplayReplica::batteryThresholds(const DisplayUnit &unit)
{
    // Tiers are tested from the newest firmware down and the first match wins. A display without
    // colour, with bit 7 set and version 5001008, falls through to {5.4, 6.0, 6.25}.
    const BatteryThresholds normal {4.8, 5.0, 5.25};
    const int v = unit.firmwareVersion;
    // Older monochrome displays get their own set before the system-info bit is looked at.
    if (!unit.colourDisplay && v < 2001004)
        return {4.8, 5.1, 5.25};
    if (!unit.displaySysInfoBit7)
        return normal;
    const bool c1 = unit.c1SysInfoBit0;
    // On colour displays the controller bit matters only from 5003074 on.
    if (unit.colourDisplay) {
        if (v < 5003074)
            return {5.7, 5.95, 6.2};
        if (c1)
            return {5.7, 5.85, 5.99};
        if (v >= 7001004)
            return {5.8, 5.95, 6.2};
        if (v >= 7000094)
            return {6.0, 6.15, 6.35};
        return {5.7, 5.95, 6.2};
    }
    if (v >= 6000037)
        return c1 ? BatteryThresholds {5.7, 5.85, 5.99} : BatteryThresholds {5.8, 5.95, 6.2};
    if (v >= 6000032)
        return c1 ? BatteryThresholds {5.7, 5.85, 5.99} : BatteryThresholds {6.0, 6.15, 6.35};
    if (v >= 6000007)
        return c1 ? BatteryThresholds {5.7, 5.85, 5.99} : BatteryThresholds {5.7, 5.95, 6.2};
    if (v >= 5001012)
        return {5.7, 5.8, 5.9};
    if (v >= 5001007)
        return {5.4, 6.0, 6.25};
    if (v >= 5001005)
        return {5.2, 5.85, 6.25};
    if (v >= 5000047)
        return {4.85, 5.85, 6.25};
    return normal;
}

DisplayReplica::SetpointGlyph DisplayReplica::setpointGlyph(const DisplayUnit &unit,
                                                            const ViewSample &a)
{
    const int v = unit.firmwareVersion;
    const bool k1 = a.configuration & 0x02;
    const bool k2 = a.configuration & 0x04;
    const bool k3 = a.configuration & 0x08;
    const bool f = a.setpointFlag;
    // Newest rules: bit 0x04 decides first, then bit 0x02 chooses Ramp or Low by the flag, then
    // bit 0x08 together with the flag. Configuration 0x02 with the flag set gives Ramp.
    if (v >= newestGlyphRulesFrom) {
        if (k2)
            return SetpointGlyph::Block;
        if (k1)
            return f ? SetpointGlyph::Ramp : SetpointGlyph::Low;
        if (!f)
            return k3 ? SetpointGlyph::Low : SetpointGlyph::Step;
        return k3 ? SetpointGlyph::High : SetpointGlyph::Step;
    }
    if (v >= lowGlyphRulesFrom) {
        if (k2)
            return SetpointGlyph::Block;
        if (k1)
            return f ? SetpointGlyph::Ramp : SetpointGlyph::Low;
        return a.depthSwitch && !f ? SetpointGlyph::Low : SetpointGlyph::Step;
    }
    // Before the low-glyph rules only Base or None is possible. The choice comes from the sample's
    // configuration when it has one, else from the display's EEPROM byte, else it is None.
    bool low = false;
    if (a.hasConfiguration)
        low = !k1;
    else if (unit.hasDisplayEeprom)
        low = !(unit.displayEepromByte23 & 0x02);
    return low ? SetpointGlyph::Base : SetpointGlyph::None;
}

QString DisplayReplica::diveTimeText(double chartSeconds)
{
    QString sign;
    double t = chartSeconds;
    if (t < 0) {
        sign = QStringLiteral("-");
        t = -t;
    }
    // Truncates toward zero after the sign is taken off: -4.7 seconds reads "-0:04".
    const qint64 whole = qint64(t);
    const qint64 minutes = whole / 60;
    const qint64 seconds = whole % 60;
    // No sign is shown when the time reads 0:00, so -0.4 seconds gives "0:00".
    if (minutes == 0 && seconds == 0)
        sign.clear();
    return QStringLiteral("%1%2:%3").arg(sign).arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

void DisplayReplica::draw(QGraphicsScene *scene, const Input &in)
{
    // The scene keeps the handset's frame as its rect, whatever the items reach beyond it, so
    // the view's fit and the bars placed from the scene's size never move.
    scene->setSceneRect(frameRect());
    Painter p(scene, in.fontScale);
    // The frame is always the first item, so it is reused on every draw and stays at the bottom.
    // The early returns below leave only the frame, because the Painter deletes the rest.
    p.rect(frameRect(), QPen(Qt::black, 2), QBrush(Qt::NoBrush));
    if (!in.plotShown || !in.source)
        return;
    const ViewSource &source = *in.source;
    const int count = source.sampleCount();
    if (count <= 0)
        return;
    // Samples are found by session time, while the dive time readout shows chart time.
    const double t = in.chartTime + in.timeOffset;
    const int i = source.sampleIndexAtTime(t);
    // The next sample, or the same one at the last index; it only feeds the depth interpolation.
    const int j = i + 1 > count - 1 ? i : i + 1;
    ViewSample a;
    ViewSample b;
    if (!source.sampleAt(i, &a) || !source.sampleAt(j, &b))
        return;

    const int master = a.masterController();
    const int other = master == 1 ? 2 : 1;
    const bool down = in.alarmsKnown && (in.activeAlarms & (quint64(1) << ceilingViolationBit));
    const BatteryThresholds limits = batteryThresholds(in.unit);
    // Two batteries per controller: controller 2, battery 1 reads battery[2]. The mark comes from
    // that controller's status code.
    auto battery = [&](int x, int y, int controller, int number) {
        drawBattery(p, x, y, a.battery[(controller - 1) * 2 + number - 1],
                    masterMark(a.controllerStatus[controller - 1], number), a.batteryPercent,
                    limits);
    };

    // The helpers are called in the same order on each draw of a layout, so the n-th item matches
    // the n-th of the last draw. An item drawn only sometimes, such as a battery bar or the down
    // warning, causes every item after it to be rebuilt when it appears or disappears.
    battery(95, -105, master, 1);
    battery(145, -105, master, 2);
    drawControllerLabel(p, -195, -116, master);
    if (!in.decoLayout) {
        battery(95, 15, other, 1);
        battery(145, 15, other, 2);
        drawControllerLabel(p, -190, 4, other);
    }
    p.text(-155, -116, a.openCircuit ? QStringLiteral("OC") : QString::number(a.setpoint, 'f', 2),
           p.font(22, 400));
    drawSetpointGlyph(p, setpointGlyph(in.unit, a));
    drawScrubberGauge(p, -67, -106, a.devices, in.unit.firmwareVersion);
    // Four cell slots per controller, of which the first three are shown: master 2 reads ppo2[4]
    // to ppo2[6].
    const int masterCells = (master - 1) * 4;
    drawPpo2(p, -185, -69, a.ppo2[masterCells]);
    drawPpo2(p, -55, -69, a.ppo2[masterCells + 1]);
    drawPpo2(p, 75, -69, a.ppo2[masterCells + 2]);

    if (in.decoLayout) {
        drawDiveTime(p, -190, 5, in.chartTime);
        // The diluent is looked up by its mix; when the source finds none, the sample's own
        // diluent index is used.
        int diluent = source.findDiluent(int(a.gasO2), int(a.gasHe));
        if (diluent == -1)
            diluent = a.diluentIndex;
        if (down)
            drawDownWarning(p, 0, 5, in.blink);
        else
            drawGas(p, -80, 5, diluent, a.openCircuit, a.gasHe, a.gasO2);
        drawMaxDepth(p, 90, 5, a.maxDepth, a.depth, in.metric);
        drawTts(p, -180, 65, a.ttsMinutes, a.decoCeiling, a.missedDeco);
        drawCeiling(p, -80, 65, a.decoCeiling, in.metric);
        // Interpolated at session time between the cursor's sample and the next.
        drawCurrentDepth(p, 80, 65,
                         ActiveData::interpolatedDepth(t, a.time, a.depth, b.time, b.depth),
                         in.metric);
    } else {
        const int otherCells = (other - 1) * 4;
        drawPpo2(p, -185, 51, a.ppo2[otherCells]);
        drawPpo2(p, -55, 51, a.ppo2[otherCells + 1]);
        drawPpo2(p, 75, 51, a.ppo2[otherCells + 2]);
        if (down)
            drawDownWarning(p, 0, 5, in.blink);
    }

    const QRectF frame = frameRect();
    const int w2 = int(frame.width()) / 2;
    const int h2 = int(frame.height()) / 2;
    // With the 400 by 240 frame, w2 is 200 and h2 is 120, so the bars lie at y = 108 and start at
    // x = -170, -15 and 140.
    const int barY = h2 - 12;
    // Each bar is lit when either bit of its two-bit mask is set.
    if (a.switches & 0x11)
        p.block(30 - w2, barY, 30, 6);
    if (a.switches & 0x44)
        p.block(-15, barY, 30, 6);
    if (a.switches & 0x22)
        p.block(w2 - 60, barY, 30, 6);
}

#include "displayreplica.moc"
