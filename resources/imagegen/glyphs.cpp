/*
 * Draws a set of icons with QPainter in a 24 by 24 unit box, whose centre (12, 12) the discs,
 * circles and the mirror in redo rely on. Each function in Glyphs paints one icon from a
 * GlyphPalette, taking its colours from ink, accent, paper and markColour(). Shapes are built with
 * the polyline and arrowHead path helpers and painted through a few style helpers: an accent fill
 * with an ink edge, a bare ink outline, and marks drawn over an accent disc. Each helper sets both
 * pen and brush before it draws; only redo changes the transform, and it restores it.
 */
#include "glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// The width, in units of the 24-unit box, used by every outline and mark that passes no width of
// its own.
constexpr qreal strokeWidth = 2.0;

// Round caps and joins give open polylines rounded ends and keep sharp corners from spiking.
QPen inkPen(const GlyphPalette &c, qreal width = strokeWidth)
{
    return QPen(c.ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A filled accent area with an ink outline: the house's way of showing yellow on white.
void accentShape(QPainter &p, const GlyphPalette &c, const QPainterPath &path)
{
    p.setPen(inkPen(c));
    p.setBrush(c.accent);
    p.drawPath(path);
}

// The brush is cleared so that a closed path stays hollow even after an accentShape has set a
// fill.
void outline(QPainter &p, const GlyphPalette &c, const QPainterPath &path,
             qreal width = strokeWidth)
{
    p.setPen(inkPen(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// The first point starts the path and each later one extends it with a straight line. An empty
// list gives an empty path and one point only a move. The path stays open; callers that want a
// closed shape call closeSubpath.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool firstPoint = true;
    for (const QPointF &pt : points) {
        if (firstPoint)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        firstPoint = false;
    }
    return path;
}

// An arrow head whose tip is at `tip`, pointing along `angleDegrees` (0 = right, 90 = down).
QPainterPath arrowHead(QPointF tip, qreal angleDegrees, qreal length = 4.5)
{
    // The two arms go back from the tip at 40 degrees either side of the reverse direction. For
    // tip (18.5, 9), angle 0 and length 4.5: 4.5 cos 40 ≈ 3.45 and 4.5 sin 40 ≈ 2.89, so the arms
    // end at (15.05, 11.89) and (15.05, 6.11).
    const qreal a = qDegreesToRadians(angleDegrees);
    const qreal spread = qDegreesToRadians(40.0);
    const QPointF left(tip.x() - length * qCos(a - spread), tip.y() - length * qSin(a - spread));
    const QPointF right(tip.x() - length * qCos(a + spread), tip.y() - length * qSin(a + spread));
    return polyline({left, tip, right});
}

void disc(QPainter &p, const GlyphPalette &c)
{
    // The accent background of the round navigation icons: radius 11 about the centre, with no
    // edge.
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawEllipse(QPointF(12, 12), 11, 11);
}

// Lines over an accent fill, in the palette's mark colour.
void mark(QPainter &p, const GlyphPalette &c, const QPainterPath &path, qreal width = strokeWidth)
{
    p.setPen(QPen(c.markColour(), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void chevron(QPainter &p, const GlyphPalette &c, qreal x, bool pointsRight)
{
    // x is the middle of the chevron, whose arms span x ± 3.5. With x = 12.7 pointing right the
    // points are (9.2, 6.5), (16.2, 12) and (9.2, 17.5); previous, at 11.3, is its mirror about
    // the disc's centre 12.
    const qreal dx = pointsRight ? 3.5 : -3.5;
    mark(p, c, polyline({{x - dx, 6.5}, {x + dx, 12}, {x - dx, 17.5}}), 2.4);
}

} // namespace

namespace Glyphs {

void folder(QPainter &p, const GlyphPalette &c)
{
    QPainterPath body = polyline({{2.5, 5}, {9, 5}, {11, 7.5}, {21.5, 7.5}, {21.5, 19}, {2.5, 19}});
    body.closeSubpath();
    accentShape(p, c, body);
    // Drawn after the fill, so the line across at y 10 lies on top of it.
    outline(p, c, polyline({{2.5, 10}, {21.5, 10}}));
}

void openFolder(QPainter &p, const GlyphPalette &c)
{
    QPainterPath back = polyline({{2.5, 19}, {2.5, 4.5}, {8.5, 4.5}, {10.5, 7}, {19, 7}, {19, 10}});
    // The back is drawn first and the filled flap after it, so where the two overlap the flap
    // covers the back's lines.
    outline(p, c, back);
    QPainterPath flap = polyline({{2.5, 19}, {6, 10}, {23, 10}, {19.5, 19}});
    flap.closeSubpath();
    accentShape(p, c, flap);
}

void exchange(QPainter &p, const GlyphPalette &c)
{
    disc(p, c);
    mark(p, c, polyline({{5.5, 9}, {18, 9}}));
    // Each shaft stops 0.5 short of its arrow's tip, where the head starts.
    mark(p, c, arrowHead({18.5, 9}, 0));
    mark(p, c, polyline({{18.5, 15}, {6, 15}}));
    mark(p, c, arrowHead({5.5, 15}, 180));
}

void floppy(QPainter &p, const GlyphPalette &c)
{
    QPainterPath body = polyline({{3, 3}, {17.5, 3}, {21, 6.5}, {21, 21}, {3, 21}});
    body.closeSubpath();
    // The body stays hollow; only the label below is filled, and the shutter at the top is an open
    // outline.
    outline(p, c, body);
    QPainterPath label;
    label.addRect(QRectF(6.5, 12.5, 11, 8.5));
    accentShape(p, c, label);
    outline(p, c, polyline({{7.5, 3}, {7.5, 8}, {15.5, 8}, {15.5, 3}}));
}

void uddfDocument(QPainter &p, const GlyphPalette &c)
{
    QPainterPath page = polyline({{4.5, 2}, {14.5, 2}, {19.5, 7}, {19.5, 22}, {4.5, 22}});
    page.closeSubpath();
    accentShape(p, c, page);
    // Together with the page's cut from (14.5, 2) to (19.5, 7), these two edges close the triangle
    // of the folded corner.
    mark(p, c, polyline({{14.5, 2}, {14.5, 7}, {19.5, 7}}));
    // An XML tag, because a UDDF file is XML.
    mark(p, c, polyline({{9.5, 11.5}, {7, 14.5}, {9.5, 17.5}}), 1.8);
    mark(p, c, polyline({{14.5, 11.5}, {17, 14.5}, {14.5, 17.5}}), 1.8);
    mark(p, c, polyline({{13, 11}, {11, 18}}), 1.6);
}

void chartOptions(QPainter &p, const GlyphPalette &c)
{
    outline(p, c, polyline({{3, 2.5}, {3, 21}, {21.5, 21}}));
    QPainterPath trace = polyline({{3, 6}, {7, 14}, {11, 14}, {13.5, 9}});
    // The same path is stroked twice: 4.2 wide in ink, then 2.2 wide in accent, leaving an ink
    // border of (4.2 - 2.2) / 2 = 1 unit either side of the accent line.
    p.setPen(QPen(c.ink, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
    p.setPen(QPen(c.accent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(trace);

    // A cog for "options".
    const QPointF centre(17, 14);
    QPainterPath cog;
    constexpr int teeth = 8;
    // 16 steps of 22.5 degrees alternate the tip radius 5.2 on even steps with the root radius 3.9
    // on odd ones, giving 8 teeth. Each step adds a flat of ±10.2 degrees (180 / 8 / 2.2) about
    // its angle; the lines joining one flat to the next form the tooth flanks.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal angle = qDegreesToRadians(i * 180.0 / teeth);
        const qreal r = (i % 2 == 0) ? 5.2 : 3.9;
        const qreal half = qDegreesToRadians(180.0 / teeth / 2.2);
        const QPointF a(centre.x() + r * qCos(angle - half), centre.y() + r * qSin(angle - half));
        const QPointF b(centre.x() + r * qCos(angle + half), centre.y() + r * qSin(angle + half));
        if (i == 0)
            cog.moveTo(a);
        else
            cog.lineTo(a);
        cog.lineTo(b);
    }
    cog.closeSubpath();
    p.setPen(QPen(c.ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c.ink);
    p.drawPath(cog);
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawEllipse(centre, 1.7, 1.7);
}

void previous(QPainter &p, const GlyphPalette &c)
{
    disc(p, c);
    chevron(p, c, 11.3, false);
}

void next(QPainter &p, const GlyphPalette &c)
{
    disc(p, c);
    chevron(p, c, 12.7, true);
}

void first(QPainter &p, const GlyphPalette &c)
{
    disc(p, c);
    // The bar and the chevron of last mirror these about 12: 7.5 becomes 16.5 and 13.5 becomes
    // 10.5.
    mark(p, c, polyline({{7.5, 7}, {7.5, 17}}), 2.4);
    chevron(p, c, 13.5, false);
}

void last(QPainter &p, const GlyphPalette &c)
{
    disc(p, c);
    mark(p, c, polyline({{16.5, 7}, {16.5, 17}}), 2.4);
    chevron(p, c, 10.5, true);
}

void home(QPainter &p, const GlyphPalette &c)
{
    disc(p, c);
    QPainterPath house = polyline({{6.5, 11.5}, {12, 6.5}, {17.5, 11.5}});
    mark(p, c, house, 2.2);
    mark(p, c, polyline({{8.5, 10.5}, {8.5, 17}, {15.5, 17}, {15.5, 10.5}}), 2.2);
    mark(p, c, polyline({{12, 17}, {12, 13.5}}), 2.2);
}

void dirTree(QPainter &p, const GlyphPalette &c)
{
    QPainterPath root;
    root.addRoundedRect(QRectF(2.5, 2.5, 8, 5.5), 1, 1);
    accentShape(p, c, root);
    // The stem drops from the root box and branches right at y 12.5 and 18.5, the middles of the
    // two child boxes; only the first child is filled.
    outline(p, c, polyline({{6.5, 8}, {6.5, 18.5}, {11, 18.5}}));
    outline(p, c, polyline({{6.5, 12.5}, {11, 12.5}}));
    QPainterPath childA;
    childA.addRoundedRect(QRectF(11, 10, 10.5, 5), 1, 1);
    accentShape(p, c, childA);
    QPainterPath childB;
    childB.addRoundedRect(QRectF(11, 16, 10.5, 5), 1, 1);
    outline(p, c, childB);
}

void clockSync(QPainter &p, const GlyphPalette &c)
{
    QPainterPath face;
    face.addEllipse(QPointF(12, 12), 6.2, 6.2);
    accentShape(p, c, face);
    outline(p, c, polyline({{12, 8.5}, {12, 12}, {14.5, 13.5}}), 1.8);
    // Two arrows chasing each other round the clock: the clocks are brought into step.
    const QRectF ring(2, 2, 20, 20);
    QPainterPath upper;
    // Qt counts arc angles counter-clockwise from three o'clock, so a sweep of -110 runs
    // clockwise: the upper arc goes from 160 to 50 degrees and the lower from -20 to -130, both on
    // the ring of radius 10 about (12, 12).
    upper.arcMoveTo(ring, 160);
    upper.arcTo(ring, 160, -110);
    outline(p, c, upper);
    QPainterPath lower;
    lower.arcMoveTo(ring, -20);
    lower.arcTo(ring, -20, -110);
    outline(p, c, lower);
    const qreal r = 10;
    // y is subtracted because screen y grows downward while the arc angles count
    // counter-clockwise.
    const auto at = [r](qreal deg) {
        return QPointF(12 + r * qCos(qDegreesToRadians(deg)),
                       12 - r * qSin(qDegreesToRadians(deg)));
    };
    // Moving clockwise, the direction at angle a (counter-clockwise from three o'clock) is 90 - a.
    outline(p, c, arrowHead(at(50), 90 - 50, 3.6));
    // At -130 degrees, lower left, the clockwise direction is 90 + 130 = 220, up and to the left,
    // where the lower arc ends.
    outline(p, c, arrowHead(at(-130), 90 + 130, 3.6));
}

void headset(QPainter &p, const GlyphPalette &c)
{
    QPainterPath band;
    band.arcMoveTo(QRectF(4, 3.5, 16, 17), 180);
    // Sweeping -180 from 180 draws the top half of the ellipse, from (4, 12) over the top to (20,
    // 12).
    band.arcTo(QRectF(4, 3.5, 16, 17), 180, -180);
    outline(p, c, band);
    QPainterPath left;
    left.addRoundedRect(QRectF(2.5, 11, 4.5, 7.5), 1.5, 1.5);
    accentShape(p, c, left);
    QPainterPath right;
    right.addRoundedRect(QRectF(17, 11, 4.5, 7.5), 1.5, 1.5);
    accentShape(p, c, right);
    QPainterPath boom;
    // The boom leaves the bottom of the right ear cup at (19, 18.5) and ends at the right end of
    // the microphone.
    boom.moveTo(19, 18.5);
    boom.quadTo(19, 21.5, 14.5, 21.5);
    outline(p, c, boom, 1.8);
    QPainterPath mic;
    mic.addRoundedRect(QRectF(10.5, 20.3, 4, 2.4), 1.2, 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(c.ink);
    p.drawPath(mic);
}

void magnifier(QPainter &p, const GlyphPalette &c)
{
    QPainterPath glass;
    glass.addEllipse(QPointF(10, 10), 6.5, 6.5);
    accentShape(p, c, glass);
    // The glass's rim crosses the diagonal at 10 + 6.5 / √2 ≈ 14.6, so the handle from (15, 15)
    // starts at the rim.
    outline(p, c, polyline({{15, 15}, {20.5, 20.5}}), 3.2);
}

// A mains plug with its cord: the link to the support server is made.
void plug(QPainter &p, const GlyphPalette &c)
{
    outline(p, c, polyline({{9.5, 2.5}, {9.5, 7}}));
    outline(p, c, polyline({{14.5, 2.5}, {14.5, 7}}));
    // The prongs end at the body's flat top, y 7; two quarter curves round its bottom, from which
    // the cord leaves at y 15.5.
    QPainterPath body = polyline({{5.5, 7}, {18.5, 7}, {18.5, 11}});
    body.quadTo(18.5, 15.5, 14, 15.5);
    body.lineTo(10, 15.5);
    body.quadTo(5.5, 15.5, 5.5, 11);
    body.closeSubpath();
    accentShape(p, c, body);
    QPainterPath cord;
    cord.moveTo(12, 15.5);
    cord.cubicTo(12, 21, 17, 18.5, 18, 21.5);
    outline(p, c, cord);
}

// A paper plane flying up to the right: the message leaves.
void paperPlane(QPainter &p, const GlyphPalette &c)
{
    QPainterPath plane = polyline({{2.5, 11}, {21.5, 3}, {15, 20.5}, {10.5, 14.5}});
    plane.closeSubpath();
    accentShape(p, c, plane);
    // The fold runs from the nose at (21.5, 3) back to (10.5, 14.5) and then down, drawn thinner
    // over the fill.
    outline(p, c, polyline({{21.5, 3}, {10.5, 14.5}, {10.5, 20}, {13, 17.5}}), 1.8);
}

void info(QPainter &p, const GlyphPalette &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c.ink);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    // The i is not stroked but cut out: its dot and stem are painted in the paper colour over the
    // ink disc.
    p.setBrush(c.paper);
    p.drawEllipse(QPointF(12, 7), 1.6, 1.6);
    p.drawRoundedRect(QRectF(10.6, 10, 2.8, 8.5), 1, 1);
}

void downloadTray(QPainter &p, const GlyphPalette &c)
{
    QPainterPath tray = polyline({{3, 14}, {3, 21}, {21, 21}, {21, 14}});
    outline(p, c, tray);
    outline(p, c, polyline({{12, 2.5}, {12, 15}}));
    outline(p, c, arrowHead({12, 15.5}, 90, 5.5));
}

void downloadTrayAccent(QPainter &p, const GlyphPalette &c)
{
    outline(p, c, polyline({{3, 14}, {3, 21}, {21, 21}, {21, 14}}));
    // The arrow is stroked through a second palette made from the accent and paper colours rather
    // than through the caller's palette.
    const GlyphPalette arrow {c.accent, c.accent, c.paper};
    outline(p, arrow, polyline({{12, 2.5}, {12, 15}}));
    outline(p, arrow, arrowHead({12, 15.5}, 90, 5.5));
}

void uploadTrayAccent(QPainter &p, const GlyphPalette &c)
{
    outline(p, c, polyline({{3, 14}, {3, 21}, {21, 21}, {21, 14}}));
    const GlyphPalette arrow {c.accent, c.accent, c.paper};
    outline(p, arrow, polyline({{12, 16}, {12, 3}}));
    // The same tray as the download; the arrow runs upward and its head points at 270, up the
    // screen.
    outline(p, arrow, arrowHead({12, 2.5}, 270, 5.5));
}

void uploadTray(QPainter &p, const GlyphPalette &c)
{
    QPainterPath tray = polyline({{3, 14}, {3, 21}, {21, 21}, {21, 14}});
    outline(p, c, tray);
    outline(p, c, polyline({{12, 16}, {12, 3}}));
    outline(p, c, arrowHead({12, 2.5}, 270, 5.5));
}

void chevronDown(QPainter &p, const GlyphPalette &c)
{
    outline(p, c, polyline({{5, 9}, {12, 16}, {19, 9}}), 2.6);
}

void chevronUp(QPainter &p, const GlyphPalette &c)
{
    outline(p, c, polyline({{5, 15}, {12, 8}, {19, 15}}), 2.6);
}

void triangleDown(QPainter &p, const GlyphPalette &c)
{
    QPainterPath t = polyline({{4, 8}, {20, 8}, {12, 18}});
    t.closeSubpath();
    // A 1-wide ink pen with round joins around the same ink fill softens the triangle's corners.
    p.setPen(QPen(c.ink, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c.ink);
    p.drawPath(t);
}

void triangleUp(QPainter &p, const GlyphPalette &c)
{
    QPainterPath t = polyline({{4, 16}, {20, 16}, {12, 6}});
    t.closeSubpath();
    p.setPen(QPen(c.ink, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c.ink);
    p.drawPath(t);
}

void levelUp(QPainter &p, const GlyphPalette &c)
{
    QPainterPath f;
    f.addRoundedRect(QRectF(12.5, 13, 9, 7.5), 1, 1);
    accentShape(p, c, f);
    // An elbow from the left side of the filled folder up to the arrow at (6, 3.5), which points
    // up.
    outline(p, c, polyline({{12.5, 16.5}, {6, 16.5}, {6, 4}}), 2.4);
    outline(p, c, arrowHead({6, 3.5}, 270, 5));
}

void trash(QPainter &p, const GlyphPalette &c)
{
    // The can tapers from 13 units wide at the top to 10 at the bottom; the lid line, handle and
    // two ribs are drawn over it.
    QPainterPath can = polyline({{5.5, 7}, {7, 21.5}, {17, 21.5}, {18.5, 7}});
    can.closeSubpath();
    accentShape(p, c, can);
    outline(p, c, polyline({{3, 6}, {21, 6}}));
    outline(p, c, polyline({{9, 6}, {9.5, 3}, {14.5, 3}, {15, 6}}), 1.8);
    outline(p, c, polyline({{10, 10}, {10.5, 18}}), 1.6);
    outline(p, c, polyline({{14, 10}, {13.5, 18}}), 1.6);
}

void undo(QPainter &p, const GlyphPalette &c)
{
    QPainterPath arc;
    arc.moveTo(5, 9);
    arc.lineTo(14, 9);
    arc.cubicTo(22, 9, 22, 20, 14, 20);
    arc.lineTo(9, 20);
    outline(p, c, arc, 2.4);
    // A closed, accent-filled triangle whose tip at (4, 9) meets the start of the line at (5, 9).
    QPainterPath head = polyline({{9.5, 4}, {4, 9}, {9.5, 14}});
    head.closeSubpath();
    p.setPen(QPen(c.ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c.accent);
    p.drawPath(head);
}

void redo(QPainter &p, const GlyphPalette &c)
{
    // The mirror maps x to 24 - x, so the head's tip at x 4 lands at 20; save and restore keep the
    // transform from reaching later drawing on this painter.
    p.save();
    p.translate(24, 0);
    p.scale(-1, 1);
    undo(p, c);
    p.restore();
}

namespace {

void largeDisc(QPainter &p, const GlyphPalette &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawEllipse(QPointF(12, 12), 11.5, 11.5);
}

// The handset seen from the front: the screen the arrows point at or away from.
void handset(QPainter &p, const GlyphPalette &c)
{
    p.setPen(QPen(c.ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The solid screen sits 1.6 units inside the body's sides and 1.5 inside its top and bottom.
    p.drawRoundedRect(QRectF(7, 13.5, 10, 6.5), 1.4, 1.4);
    p.setPen(Qt::NoPen);
    p.setBrush(c.ink);
    p.drawRect(QRectF(8.6, 15, 6.8, 3.5));
}

} // namespace

void largeDownload(QPainter &p, const GlyphPalette &c)
{
    largeDisc(p, c);
    handset(p, c);
    // The shaft and head end at y 11, above the handset's top edge at 13.5.
    outline(p, c, polyline({{12, 4}, {12, 10.5}}), 1.4);
    outline(p, c, arrowHead({12, 11}, 90, 3.2), 1.4);
}

void largeUpload(QPainter &p, const GlyphPalette &c)
{
    largeDisc(p, c);
    handset(p, c);
    outline(p, c, polyline({{12, 11}, {12, 4.5}}), 1.4);
    outline(p, c, arrowHead({12, 4}, 270, 3.2), 1.4);
}

void appMark(QPainter &p, const GlyphPalette &c)
{
    // A dark tile with the yellow ring and the profile of a dive: down, along the bottom, and
    // back up with a safety stop.
    p.setPen(Qt::NoPen);
    p.setBrush(c.ink);
    // The tile stops half a unit short of each edge, a 23-unit square with corners of radius 5.
    p.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 5, 5);
    p.setBrush(c.accent);
    p.drawEllipse(QPointF(12, 12), 8.8, 8.8);
    // The surface line and the profile end where they meet the ring.
    QPainterPath profile
        = polyline({{4.0, 8.5}, {7.8, 15.5}, {13, 15.5}, {15.5, 11.5}, {17.5, 11.5}, {20.0, 8.5}});
    p.setPen(QPen(c.ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(profile);
    p.setPen(QPen(c.paper, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // On the ring of radius 8.8, the height y 8.5 lies 3.5 above the centre, so x = 12 ± √(8.8² -
    // 3.5²) ≈ 12 ± 8.07, the end points 4.0 and 20.0 shared by this line and the profile.
    p.drawLine(QPointF(4.0, 8.5), QPointF(20.0, 8.5));
}

} // namespace Glyphs
