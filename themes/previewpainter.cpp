/*
 * Draws a sample of one display page into a QGraphicsScene from static tables of elements.
 * drawScreenPage must run first: it clears the scene and sets the theme, scale and offset that at,
 * length, colour and pointSize use for each later shape. Each page gets the status bar of
 * drawCommonElements, then the entries of its own table, passed by kind to the shape and text
 * helpers. Colours come from ThemeList::themeColour by region number, and texts shrink a point at
 * a time to stay inside the screen's right edge. drawPickers then draws over the page, using the
 * same offset.
 */
#include "themes/previewpainter.h"

#include "themes/regionpickers.h"
#include "themes/themelist.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <QTextDocument>

#include <cmath>

namespace {

enum class Kind { FilledBox, Text, CellValues, Badge, ChevronDown, ChevronUp, ReturnArrow, Number };
enum class Size { Small, Medium, Large };

// One sample element of a page; which fields count depends on its kind.
struct Element
{
    // Coordinates and sizes here are screen units of the 400 by 240 display, scaled at draw time.
    Kind kind;
    int x;
    int y;
    int w = 0;
    int h = 0;
    // The region number handed to colour(), which looks it up in the current theme.
    int region = 0;
    int radius = 0;
    Size size = Size::Small;
    int weight = 0;
    const char *text = nullptr;
    // Cell values use all three, while a badge and a number use only the first; a badge keeps its
    // controller number here as a double.
    double values[3] = {};
};

// Aggregate initialisation in field order; any field not given keeps its default.
constexpr Element box(int x, int y, int w, int h, int region, int radius)
{
    return {Kind::FilledBox, x, y, w, h, region, radius};
}
constexpr Element text(int x, int y, Size size, int region, const char *text, int weight = 0)
{
    return {Kind::Text, x, y, 0, 0, region, 0, size, weight, text};
}
constexpr Element cells(int x, int y, double a, double b, double c)
{
    return {Kind::CellValues, x, y, 0, 0, 1, 0, Size::Large, 0, nullptr, {a, b, c}};
}
constexpr Element badge(int x, int y, int n)
{
    return {Kind::Badge, x, y, 0, 0, 10, 0, Size::Small, 0, nullptr, {double(n)}};
}
constexpr Element number(int x, int y, double value)
{
    return {Kind::Number, x, y, 0, 0, 1, 0, Size::Medium, 0, nullptr, {value}};
}
constexpr Element shape(Kind kind, int x, int y)
{
    return {kind, x, y, 0, 0, 6};
}

// The sample content of the five pages: a no-stop dive, decompression, a cell warning, a menu,
// a cell check.
const Element page0[] = {
    cells(8, 46, 0.69, 0.69, 0.70),
    text(20, 126, Size::Small, 1, "0:49"),
    box(120, 125, 155, 40, 10, 5),
    text(120, 123, Size::Small, 11, "DIL1", 1),
    text(225, 123, Size::Small, 11, "Air", 1),
    text(315, 126, Size::Small, 4, "2.8m"),
    text(20, 172, Size::Medium, 14, "999"),
    text(102, 184, Size::Small, 14, "NST"),
    text(280, 172, Size::Medium, 1, "2.8m"),
};
const Element page1[] = {
    cells(8, 46, 1.28, 1.28, 1.31),
    text(20, 126, Size::Small, 1, "58:17"),
    box(120, 125, 155, 40, 10, 5),
    text(120, 123, Size::Small, 11, "DIL1", 1),
    text(225, 123, Size::Small, 11, "Air", 1),
    text(315, 126, Size::Small, 4, "71.1m"),
    text(20, 172, Size::Medium, 15, "38"),
    text(82, 184, Size::Small, 15, "TTS"),
    text(155, 172, Size::Medium, 15, "38.2"),
    text(265, 172, Size::Medium, 1, "25.3m"),
};
const Element page2[] = {
    box(12, 61, 120, 55, 12, 5),
    text(8, 46, Size::Large, 13, "1.01"),
    text(134, 48, Size::Large, 1, "1.30"),
    text(260, 48, Size::Large, 1, "1.29"),
    badge(155, 130, 1),
    badge(200, 130, 2),
    box(10, 180, 380, 45, 2, 5),
    text(55, 167, Size::Medium, 3, "CELL WARNING"),
};
const Element page3[] = {
    cells(8, 46, 0.69, 0.69, 0.70),
    text(25, 118, Size::Medium, 1, "SET POINT SWITCH"),
    text(125, 172, Size::Medium, 16, "Gradual"),
    shape(Kind::ChevronDown, 30, 195),
    shape(Kind::ChevronUp, 330, 177),
};
const Element page4[] = {
    cells(8, 46, 0.69, 0.69, 0.70),
    text(75, 115, Size::Medium, 1, "CELL CHECK"),
    number(25, 169, 0.27),
    text(118, 185, Size::Small, 17, "DIL"),
    shape(Kind::ReturnArrow, 170, 180),
    text(220, 185, Size::Small, 6, "O2"),
    number(270, 170, 1.29),
};

// Tables differ in length, so each page carries a pointer and its count; pages is indexed by page
// number 0 to 4.
struct Page
{
    const Element *elements;
    std::size_t count;
};
const Page pages[RegionPickers::PageCount] = {
    {page0, std::size(page0)}, {page1, std::size(page1)}, {page2, std::size(page2)},
    {page3, std::size(page3)}, {page4, std::size(page4)},
};

// Small falls through to the end, so it gets the small size as well.
double fontSize(Size size)
{
    switch (size) {
    case Size::Medium:
        return PreviewPainter::FontSizeMedium;
    case Size::Large:
        return PreviewPainter::FontSizeLarge;
    case Size::Small:
        break;
    }
    return PreviewPainter::FontSizeSmall;
}

// Always two decimals, e.g. 0.7 gives "0.70" and 1.3 gives "1.30".
QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// Corner offsets in screen units from the element's position; drawPolygon scales each one.
const QPoint returnArrow[]
    = {{33, 0}, {33, 26}, {16, 26}, {16, 37}, {1, 23}, {16, 9}, {16, 19}, {27, 19}, {27, 0}};
const QPoint chevronDown[] = {{18, 22}, {36, 0}, {32, 0}, {18, 18}, {4, 0}, {0, 0}};
const QPoint chevronUp[] = {{18, 18}, {36, 36}, {32, 36}, {18, 22}, {4, 36}, {0, 36}};
const QPoint triangle[] = {{0, 17}, {17, 17}, {17, 0}};

// The selected ring's radius exceeds the picker's by this many scene units, so it shows around the
// circle.
constexpr int SelectedRingGrowth = 4;
const QColor selectedRingColour(122, 105, 105, 105);

} // namespace

const QString PreviewPainter::FontFamily = QStringLiteral("Franklin Gothic Medium Cond");

PreviewPainter::PreviewPainter(QGraphicsScene *scene, const ThemeList &themes, double fontFactor)
    : m_scene(scene), m_themes(themes), m_fontFactor(fontFactor)
{
}

// Scale first, then shift: a small preview (width 200, scale 0.5, offset (-100,-60)) puts unit
// point (10,10) at scene (-95,-55).
QPoint PreviewPainter::at(int x, int y) const
{
    return QPoint(length(x), length(y)) + m_offset;
}

int PreviewPainter::length(int units) const
{
    // Truncates toward zero, so at scale 0.5 a width of 155 units becomes 77 scene units, not 78.
    return int(std::trunc(units * m_scale));
}

QColor PreviewPainter::colour(int region) const
{
    return m_themes.themeColour(m_theme, region);
}

int PreviewPainter::pointSize(double size) const
{
    // Dividing by fontFactor keeps a text's scene size the same on screens of any dots per inch:
    // size 20 at scale 0.5 with factor 1.25 gives 8 points.
    return int(std::trunc(size * m_scale / m_fontFactor));
}

// The scale comes from the width alone, so the height passed is expected to keep the display's 400
// by 240 proportion.
void PreviewPainter::drawScreenPage(int page, int theme, int width, int height, bool margin)
{
    m_scene->clear();
    m_theme = theme;
    m_scale = width / double(ScreenWidth);
    // Centres the screen on the scene origin; width 400 gives offset (-200,-120).
    m_offset = QPoint(-width / 2, -height / 2);
    // For width 400 this is -200 + 400 = 200, the limit addText keeps texts inside.
    m_screenRight = m_offset.x() + width;

    // Theme -1 draws a light grey screen without looking up any colour in the list.
    const QColor background = theme == -1 ? QColor(Qt::lightGray) : colour(0);
    const QRect screen(m_offset, QSize(width, height));
    // The 50-unit white margin holds the picker circles, whose centres lie 20 units outside the
    // screen.
    if (margin) {
        const int m = length(50);
        m_scene->addRect(screen.adjusted(-m, -m, m, m), QPen(Qt::black, 1), QBrush(Qt::white));
    }
    // Drawn after the margin so the screen sits on top of it.
    m_scene->addRect(screen, QPen(background, 1), QBrush(background));
    // With no theme or a page outside 0 to 4 only the background is shown, which also keeps
    // pages[page] in range.
    if (theme == -1 || page < 0 || page >= RegionPickers::PageCount)
        return;
    // The status bar goes first so that page elements drawn later lie over it.
    drawCommonElements(page);
    drawPageElements(page);
}

void PreviewPainter::drawCommonElements(int page)
{
    drawControllerBadge(10, 10, 1);
    drawTriangle(114, 18);
    drawFrameBox(140, 13, 129, 24, 4, 3, 5);
    drawFrameBox(285, 14, 38, 22, 5, 6, 5); // battery frame
    drawFrameBox(335, 13, 38, 24, 4, 4, 5);
    drawFilledBox(279, 17, 4, 15, 5, 1);
    drawFilledBox(330, 17, 4, 15, 4, 1);
    drawFilledBox(285, 18, 37, 14, 0, 1);
    drawFilledBox(290, 15, 8, 20, 0, 1);
    drawFilledBox(301, 15, 8, 20, 0, 1);
    drawFilledBox(312, 15, 8, 20, 0, 1);
    drawFilledBox(312, 17, 8, 16, 7, 1); // battery blocks
    drawFilledBox(350, 17, 8, 16, 6, 1);
    drawFilledBox(360, 17, 8, 16, 6, 1);
    drawFilledBox(10, 52, 380, 2, 4, 1); // line
    // Pages 1 and 2 show a setpoint of 1.30, the others 0.70.
    drawSetpoint(48, 6, page == 1 || page == 2 ? 1.30 : 0.70);
    // Page 1 shows a short region 9 box in place of the region 8 bar, matching the pages on which
    // those two pickers appear.
    if (page == 1)
        drawFilledBox(244, 17, 20, 16, 9, 1); // scrubber low
    else
        drawFilledBox(165, 17, 98, 16, 8, 1);
}

void PreviewPainter::drawPageElements(int page)
{
    const Page &p = pages[page];
    for (std::size_t i = 0; i < p.count; ++i) {
        const Element &e = p.elements[i];
        // Each Kind has a case and there is no default, so a new kind also needs a case here.
        switch (e.kind) {
        case Kind::FilledBox:
            drawFilledBox(e.x, e.y, e.w, e.h, e.region, e.radius);
            break;
        case Kind::Text:
            drawText(e.x, e.y, fontSize(e.size), e.weight, e.region, QString::fromLatin1(e.text));
            break;
        case Kind::CellValues:
            drawCellValues(e.x, e.y, e.values[0], e.values[1], e.values[2]);
            break;
        case Kind::Badge:
            drawControllerBadge(e.x, e.y, int(e.values[0]));
            break;
        case Kind::ChevronDown:
            drawChevronDown(e.x, e.y);
            break;
        case Kind::ChevronUp:
            drawChevronUp(e.x, e.y);
            break;
        case Kind::ReturnArrow:
            drawReturnArrow(e.x, e.y);
            break;
        case Kind::Number:
            drawNumber(e.x, e.y, e.values[0]);
            break;
        }
    }
}

void PreviewPainter::drawFilledBox(int x, int y, int w, int h, int region, int radius)
{
    QPainterPath path;
    // The rectangle is scaled but the corner radius is passed in scene units as given.
    path.addRoundedRect(QRectF(at(x, y), QSizeF(length(w), length(h))), radius, radius);
    m_scene->addPath(path, QPen(colour(region), 1), QBrush(colour(region)));
}

void PreviewPainter::drawFrameBox(int x, int y, int w, int h, int region, int penWidth, int radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(at(x, y), QSizeF(length(w), length(h))), radius, radius);
    // The pen width is scaled and the inside is filled with the background colour of region 0, so
    // only the frame shows.
    m_scene->addPath(path, QPen(colour(region), length(penWidth)), QBrush(colour(0)));
}

void PreviewPainter::drawControllerBadge(int x, int y, int n)
{
    // A 38 by 35 unit box in region 10, holding a bold label such as "C1" in region 11.
    const QRect rect(at(x, y), QSize(length(38), length(35)));
    QPainterPath path;
    path.addRoundedRect(rect, 5, 5);
    m_scene->addPath(path, QPen(colour(10), 1), QBrush(colour(10)));

    QGraphicsTextItem *label
        = addText(rect.topLeft(), FontSizeSmall, QFont::Bold, 11, QStringLiteral("C%1").arg(n));
    const int textWidth = int(label->boundingRect().width());
    const int textHeight = int(label->boundingRect().height());
    // Halves are whole units, as on the display.
    label->setPos(QPoint(rect.left() + rect.width() / 2 - textWidth / 2,
                         rect.top() + rect.height() / 2 - textHeight / 2));
}

template<std::size_t N>
void PreviewPainter::drawPolygon(int x, int y, const QPoint (&corners)[N], int region)
{
    QPolygon polygon;
    const QPoint origin = at(x, y);
    // Each corner is scaled on its own and added to the scaled origin, so the shape keeps its size
    // relative to the page.
    for (const QPoint &corner : corners)
        polygon << origin + QPoint(length(corner.x()), length(corner.y()));
    m_scene->addPolygon(polygon, QPen(colour(region), 1), QBrush(colour(region)));
}

void PreviewPainter::drawTriangle(int x, int y)
{
    drawPolygon(x, y, triangle, 4);
}

void PreviewPainter::drawReturnArrow(int x, int y)
{
    drawPolygon(x, y, returnArrow, 6);
}

void PreviewPainter::drawChevronDown(int x, int y)
{
    drawPolygon(x, y, chevronDown, 6);
}

void PreviewPainter::drawChevronUp(int x, int y)
{
    drawPolygon(x, y, chevronUp, 6);
}

QGraphicsTextItem *PreviewPainter::addText(const QPoint &topLeft, double size, int weight,
                                           int region, const QString &text)
{
    QFont font(FontFamily);
    font.setPointSize(pointSize(size));
    // The weight comes in as an int and is cast to QFont::Weight; drawText raises a 0 to 1 before
    // it gets here.
    font.setWeight(QFont::Weight(weight));
    font.setItalic(false);
    QGraphicsTextItem *item = m_scene->addText(text, font);
    item->setDefaultTextColor(colour(region));
    item->setPos(topLeft);
    // The condensed face's widths and the whole point sizes of a scaled preview can make a text
    // that fits on the display run past the screen's right edge: it is set a point smaller until
    // it fits.
    const auto right = [item] {
        // The document margin is padding inside the bounding rectangle, so it is taken off to find
        // where the glyphs end.
        const qreal margin = item->document()->documentMargin();
        return item->pos().x() + item->boundingRect().width() - margin;
    };
    // The loop stops at 1 point, so a text that still does not fit is left running past the edge.
    while (right() > m_screenRight && font.pointSize() > 1) {
        font.setPointSize(font.pointSize() - 1);
        item->setFont(font);
    }
    return item;
}

void PreviewPainter::drawText(int x, int y, double size, int weight, int region,
                              const QString &text)
{
    // The page tables hand on a flag (0 or 1) as the weight, which selects the lightest face;
    // 1 is the lightest weight a font accepts.
    addText(at(x, y), size, qMax(1, weight), region, text);
}

void PreviewPainter::drawSetpoint(int x, int y, double value)
{
    // Setpoints are small bold text in region 4.
    addText(at(x, y), FontSizeSmall, QFont::Bold, 4, twoDecimals(value));
}

void PreviewPainter::drawCellValues(int x, int y, double a, double b, double c)
{
    // All three cell values share one text item, separated by single spaces.
    addText(at(x, y), FontSizeLarge, QFont::Bold, 1,
            QStringLiteral("%1 %2 %3").arg(twoDecimals(a), twoDecimals(b), twoDecimals(c)));
}

void PreviewPainter::drawNumber(int x, int y, double value)
{
    // A default-constructed QFont supplies the application's default weight.
    addText(at(x, y), FontSizeMedium, QFont().weight(), 1, twoDecimals(value));
}

void PreviewPainter::drawPickers(int page, int currentTheme, int selectedRegion)
{
    const int r = RegionPickers::Radius;
    // Only regions with a picker on this page get a circle and line.
    for (int region = 0; region < RegionCount; ++region) {
        if (!RegionPickers::shownOn(region, page))
            continue;
        const RegionPickers::Picker &picker = RegionPickers::picker(region);
        // Picker points are added to the offset without scaling, so the pickers line up only at
        // scale 1.
        const QPoint c = picker.centre + m_offset;
        const QPoint e = picker.target + m_offset;
        m_scene->addLine(QLineF(c, e), QPen(Qt::black, 2));
        // The fill uses currentTheme's colour directly rather than the theme set by
        // drawScreenPage.
        m_scene->addEllipse(c.x() - r, c.y() - r, 2 * r, 2 * r, QPen(Qt::black, 2),
                            QBrush(m_themes.themeColour(currentTheme, region)));
        // The ring is added after its circle so it is drawn over it.
        if (region == selectedRegion) {
            const int ring = r + SelectedRingGrowth;
            m_scene->addEllipse(c.x() - ring, c.y() - ring, 2 * ring, 2 * ring,
                                QPen(selectedRingColour, 5), Qt::NoBrush);
        }
    }
}
