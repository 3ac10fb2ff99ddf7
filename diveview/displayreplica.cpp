#include "diveview/displayreplica.h"

#include "diveview/activedata.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr double feetPerMetre = 3.28083;
constexpr int ceilingViolationBit = 17;
constexpr int lowGlyphRulesFrom = 3009022;
constexpr int newestGlyphRulesFrom = 7001063;
constexpr int scrubberSignsFrom = 5002046;

const char *const fontFamily = "franklin-gothic-medium";

// Draws into one scene with the replica's fonts and colours.
class Painter
{
public:
    Painter(QGraphicsScene *scene, double fontScale) : m_scene(scene), m_scale(fontScale) { }

    QFont font(int points, int weight) const
    {
        QFont f(QString::fromLatin1(fontFamily));
        f.setPointSize(std::max(1, int(points / m_scale)));
        f.setWeight(QFont::Weight(weight));
        return f;
    }

    QGraphicsTextItem *text(double x, double y, const QString &text, const QFont &font,
                            const QColor &colour = Qt::black)
    {
        auto *item = m_scene->addText(text, font);
        item->setDefaultTextColor(colour);
        item->setPos(x, y);
        return item;
    }

    void block(double x, double y, double w, double h, const QColor &colour = Qt::black)
    {
        m_scene->addRect(x, y, w, h, QPen(colour, 1), QBrush(colour));
    }

    void rounded(double x, double y, double w, double h, double radius, const QPen &pen,
                 const QBrush &brush)
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
        m_scene->addPath(path, pen, brush);
    }

    QGraphicsScene *scene() const { return m_scene; }

private:
    QGraphicsScene *m_scene;
    double m_scale;
};

void drawDownWarning(Painter &p, int x, int y, bool blink)
{
    QGraphicsTextItem *text;
    if (blink) {
        text = new QGraphicsTextItem(QStringLiteral("DOWN"));
        text->setFont(p.font(20, 400));
        text->setDefaultTextColor(Qt::white);
        p.scene()->addRect(x - 80, y, 160, text->boundingRect().height(), QPen(Qt::NoPen),
                           QBrush(Qt::red));
    } else {
        text = new QGraphicsTextItem(QString(6, QChar(0x2193)));
        text->setFont(p.font(20, 800));
        text->setDefaultTextColor(Qt::black);
    }
    p.scene()->addItem(text);
    text->setPos(x - int(text->boundingRect().width()) / 2, y);
}

void drawBattery(Painter &p, int x, int y, double value, bool mark, bool percent,
                 const DisplayReplica::BatteryThresholds &limits)
{
    const double v = std::clamp(value, 0.0, percent ? 100.0 : 10.0);
    p.rounded(x, y, 37, 21, 4, QPen(Qt::black), QBrush(Qt::black));
    p.block(x + 3, y + 2, 31, 17, Qt::white);
    p.block(x - 4, y + 5, 4, 11);
    if (mark) {
        for (int dx : {2, 12, 22, 32}) {
            p.block(x + dx, y + 1, 2, 2);
            p.block(x + dx, y + 18, 2, 2);
        }
    }
    if (percent) {
        const int w = int(v / 100 * 27);
        if (w > 0)
            p.block(x + 32 - w, y + 4, w, 13);
        return;
    }
    if (v > limits.high)
        p.block(x + 5, y + 4, 6, 13);
    if (v > limits.middle)
        p.block(x + 15, y + 4, 6, 13);
    if (v > limits.low)
        p.block(x + 25, y + 4, 6, 13);
}

void drawControllerLabel(Painter &p, int x, int y, int controller)
{
    p.text(x, y, QStringLiteral("C%1").arg(std::clamp(controller, 1, 2)), p.font(22, 700));
}

QString lengthText(double metres, bool metric)
{
    return QStringLiteral("%1").arg(metric ? metres : metres * feetPerMetre, 5, 'f', 1);
}

void drawCeiling(Painter &p, int x, int y, double ceiling, bool metric)
{
    const double v = std::clamp(ceiling, 0.0, 999.9);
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
    if (diluent != -1) {
        text += QStringLiteral("%1").arg(diluent + 1, 2);
        x += 3;
    }
    text += QLatin1Char(' ');
    const QString air = QStringLiteral("AIR");
    const QString mix = ActiveData::mixText(he, o2, air);
    if (mix == air)
        x += 9;
    p.text(x, y, text + mix, p.font(20, 400));
}

void drawTts(Painter &p, int x, int y, int minutes, double ceiling, bool missed)
{
    p.text(x, y, QStringLiteral("%1").arg(std::clamp(minutes, 0, 999), 3), p.font(20, 400));
    QFont label(QString::fromLatin1(fontFamily));
    label.setPointSize(15);
    label.setWeight(QFont::Normal);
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
        p.scene()->addPolygon(triangle, QPen(Qt::black), QBrush(Qt::black));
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
    if (firmware < scrubberSignsFrom || (devices & 0x40)) {
        p.rounded(x, y, 130, 24, 5, pen, QBrush(Qt::NoBrush));
        for (int k = 0; k < 6; ++k) {
            if (devices & (1u << k))
                p.scene()->addRect(x + 8 + 20 * k, y + 3, 15, 18, pen, brush);
        }
        return;
    }
    for (int x0 : {x + 34, x + 54, x + 74, x + 94}) {
        if (devices & 0x80) {
            p.scene()->addRect(x0 + 3, y + 7, 3, 3, pen, brush);
            p.scene()->addRect(x0, y + 10, 9, 3, pen, brush);
            p.scene()->addRect(x0 + 3, y + 13, 3, 3, pen, brush);
        } else {
            p.scene()->addRect(x0, y + 10, 9, 3, pen, brush);
        }
    }
}

// Master-battery mark of battery k (1 or 2) from the controller's master-battery code.
bool masterMark(int code, int battery)
{
    return code == battery || code == 3;
}

} // namespace

DisplayReplica::BatteryThresholds DisplayReplica::batteryThresholds(const DisplayUnit &unit)
{
    const BatteryThresholds normal {4.8, 5.0, 5.25};
    const int v = unit.firmwareVersion;
    if (!unit.colourDisplay && v < 2001004)
        return {4.8, 5.1, 5.25};
    if (!unit.displaySysInfoBit7)
        return normal;
    const bool c1 = unit.c1SysInfoBit0;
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
    const qint64 whole = qint64(t);
    const qint64 minutes = whole / 60;
    const qint64 seconds = whole % 60;
    if (minutes == 0 && seconds == 0)
        sign.clear();
    return QStringLiteral("%1%2:%3").arg(sign).arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

void DisplayReplica::draw(QGraphicsScene *scene, const Input &in)
{
    scene->clear();
    // The scene keeps the handset's frame as its rect, whatever the items reach beyond it, so
    // the view's fit and the bars placed from the scene's size never move.
    scene->setSceneRect(frameRect());
    scene->addRect(frameRect(), QPen(Qt::black, 2), QBrush(Qt::NoBrush));
    if (!in.plotShown || !in.source)
        return;
    const ViewSource &source = *in.source;
    const int count = source.sampleCount();
    if (count <= 0)
        return;
    const double t = in.chartTime + in.timeOffset;
    const int i = source.sampleIndexAtTime(t);
    const int j = i + 1 > count - 1 ? i : i + 1;
    ViewSample a;
    ViewSample b;
    if (!source.sampleAt(i, &a) || !source.sampleAt(j, &b))
        return;

    Painter p(scene, in.fontScale);
    const int master = a.masterController();
    const int other = master == 1 ? 2 : 1;
    const bool down = in.alarmsKnown && (in.activeAlarms & (quint64(1) << ceilingViolationBit));
    const BatteryThresholds limits = batteryThresholds(in.unit);
    auto battery = [&](int x, int y, int controller, int number) {
        drawBattery(p, x, y, a.battery[(controller - 1) * 2 + number - 1],
                    masterMark(a.controllerStatus[controller - 1], number), a.batteryPercent,
                    limits);
    };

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
    const int masterCells = (master - 1) * 4;
    drawPpo2(p, -185, -69, a.ppo2[masterCells]);
    drawPpo2(p, -55, -69, a.ppo2[masterCells + 1]);
    drawPpo2(p, 75, -69, a.ppo2[masterCells + 2]);

    if (in.decoLayout) {
        drawDiveTime(p, -190, 5, in.chartTime);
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
    const int barY = h2 - 12;
    if (a.switches & 0x11)
        p.block(30 - w2, barY, 30, 6);
    if (a.switches & 0x44)
        p.block(-15, barY, 30, 6);
    if (a.switches & 0x22)
        p.block(w2 - 60, barY, 30, 6);
}
