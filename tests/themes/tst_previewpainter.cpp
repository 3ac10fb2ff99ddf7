// The screen pages of the theme previews: which colour each sample element takes, where the
// elements lie on the large and the small previews, the texts of each page, the pickers, and the
// grey screen of a slot with no theme.

#include "scenefixtures.h"
#include "tests/support/guitest/programlook.h"
#include "themes/graphicsscene.h"
#include "themes/previewpainter.h"
#include "themes/regionpickers.h"
#include "themes/themelist.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QtTest>

namespace {

constexpr int Trial = 0; // the theme entry the tests paint with

// A colour per region that no other region has.
QColor regionColour(int region)
{
    return QColor(12 * region, 250 - 11 * region, 40 + 9 * region);
}

struct Preview
{
    int width;
    int height;
};
const Preview large {PreviewPainter::ScreenWidth, PreviewPainter::ScreenHeight};
const Preview small {PreviewPainter::ScreenWidth / 2, PreviewPainter::ScreenHeight / 2};

// The scene without its texts (whose faces vary between machines), as a picture of the screen
// and its margin: pixel (x, y) is scene point (x - width/2 - margin, y - height/2 - margin).
QImage shapes(QGraphicsScene &scene, const Preview &preview, int margin)
{
    const QList<QGraphicsItem *> items = scene.items();
    for (QGraphicsItem *item : items) {
        if (item->type() == QGraphicsTextItem::Type)
            item->hide();
    }
    const QRectF source(-preview.width / 2 - margin, -preview.height / 2 - margin,
                        preview.width + 2 * margin, preview.height + 2 * margin);
    QImage image(source.size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), source);
    return image;
}

// The colour at a point of the screen, in screen units, on a preview drawn without a margin.
QColor screenPixel(const QImage &image, const Preview &preview, int x, int y)
{
    const double scale = preview.width / double(PreviewPainter::ScreenWidth);
    return image.pixelColor(int(x * scale), int(y * scale));
}

} // namespace

class TestPreviewPainter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void elementColours_data();
    void elementColours();
    void pageTexts_data();
    void pageTexts();
    void textSizeFollowsScaleAndDpi();
    void textsStayOnTheScreen_data();
    void textsStayOnTheScreen();
    void smallPreviewCorners();
    void pickersOnLargePreview();
    void slotWithoutTheme();
    void themeOutsideList();

private:
    ThemeList m_themes;
};

void TestPreviewPainter::initTestCase()
{
    // The program's faces, so that texts take the room they take in the program.
    const QString failures = ProgramLook::apply();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void TestPreviewPainter::init()
{
    m_themes = ThemeList();
    for (int region = 0; region < RegionCount; ++region)
        m_themes.at(Trial).colours[region] = regionColour(region);
}

void TestPreviewPainter::elementColours_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QPoint>("point"); // screen units
    QTest::addColumn<int>("region");

    QTest::newRow("screen") << 0 << QPoint(395, 235) << 0;
    QTest::newRow("battery block normal") << 0 << QPoint(353, 25) << 6;
    QTest::newRow("battery block low") << 3 << QPoint(315, 25) << 7;
    QTest::newRow("battery master frame") << 4 << QPoint(305, 12) << 5;
    QTest::newRow("setpoint frame") << 2 << QPoint(141, 25) << 4;
    QTest::newRow("line under the header") << 1 << QPoint(200, 53) << 4;
    QTest::newRow("badge") << 0 << QPoint(29, 27) << 10;
    QTest::newRow("triangle") << 0 << QPoint(128, 32) << 4;
    QTest::newRow("scrubber normal") << 0 << QPoint(200, 25) << 8;
    QTest::newRow("no scrubber normal on page 1") << 1 << QPoint(200, 25) << 0;
    QTest::newRow("scrubber low on page 1") << 1 << QPoint(250, 25) << 9;
    QTest::newRow("gas box") << 1 << QPoint(270, 160) << 10;
    QTest::newRow("cell error box") << 2 << QPoint(70, 90) << 12;
    QTest::newRow("warning banner") << 2 << QPoint(385, 222) << 2;
    QTest::newRow("second badge") << 2 << QPoint(219, 147) << 10;
    QTest::newRow("chevron down") << 3 << QPoint(48, 215) << 6;
    QTest::newRow("chevron up") << 3 << QPoint(348, 197) << 6;
    QTest::newRow("return arrow") << 4 << QPoint(200, 186) << 6;
}

void TestPreviewPainter::elementColours()
{
    QFETCH(int, page);
    QFETCH(QPoint, point);
    QFETCH(int, region);

    for (const Preview &preview : {large, small}) {
        GraphicsScene scene;
        PreviewPainter painter(&scene, m_themes, 1.0);
        painter.drawScreenPage(page, Trial, preview.width, preview.height, false);
        const QImage image = shapes(scene, preview, 0);
        QCOMPARE(screenPixel(image, preview, point.x(), point.y()), regionColour(region));
    }
}

void TestPreviewPainter::pageTexts_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("expected");

    const QStringList header = {"C1"};
    QTest::newRow("no-stop dive") << 0
                                  << (header
                                      + QStringList {"0.70", "0.69 0.69 0.70", "0:49", "DIL1",
                                                     "Air", "2.8m", "999", "NST", "2.8m"});
    QTest::newRow("decompression")
        << 1
        << (header
            + QStringList {"1.30", "1.28 1.28 1.31", "58:17", "DIL1", "Air", "71.1m", "38", "TTS",
                           "38.2", "25.3m"});
    QTest::newRow("cell warning")
        << 2 << (header + QStringList {"1.30", "1.01", "1.30", "1.29", "C1", "C2", "CELL WARNING"});
    QTest::newRow("menu")
        << 3 << (header + QStringList {"0.70", "0.69 0.69 0.70", "SET POINT SWITCH", "Gradual"});
    QTest::newRow("cell check") << 4
                                << (header
                                    + QStringList {"0.70", "0.69 0.69 0.70", "CELL CHECK", "0.27",
                                                   "DIL", "O2", "1.29"});
}

void TestPreviewPainter::pageTexts()
{
    QFETCH(int, page);
    QFETCH(QStringList, expected);

    GraphicsScene scene;
    PreviewPainter painter(&scene, m_themes, 1.0);
    painter.drawScreenPage(page, Trial, large.width, large.height, false);
    QCOMPARE(texts(scene), expected);
    for (const QString &text : expected) {
        QCOMPARE(textItem(scene, text)->font().family(), PreviewPainter::FontFamily);
        QVERIFY(!textItem(scene, text)->font().italic());
    }
}

void TestPreviewPainter::textSizeFollowsScaleAndDpi()
{
    GraphicsScene scene;
    // 120 dots per inch: the small size 20 is drawn at 16 points on the large preview, 8 on a
    // small one, so that it covers the same part of the screen.
    PreviewPainter painter(&scene, m_themes, 120.0 / 96.0);
    painter.drawScreenPage(0, Trial, large.width, large.height, true);
    QCOMPARE(textItem(scene, "NST")->font().pointSize(), 16);
    QCOMPARE(textItem(scene, "999")->font().pointSize(), 28); // medium, 36
    QCOMPARE(textItem(scene, "0.69 0.69 0.70")->font().pointSize(), 36); // large, 46
    QCOMPARE(textItem(scene, "0.70")->font().weight(), QFont::Bold);
    QCOMPARE(textItem(scene, "NST")->defaultTextColor(), regionColour(14));
    QCOMPARE(textItem(scene, "DIL1")->defaultTextColor(), regionColour(11));
    QCOMPARE(textItem(scene, "2.8m")->defaultTextColor(), regionColour(4));
    painter.drawScreenPage(0, Trial, small.width, small.height, false);
    QCOMPARE(textItem(scene, "NST")->font().pointSize(), 8);
    QCOMPARE(textItem(scene, "NST")->pos(), QPointF(51 - 100, 92 - 60));

    // The badge's label is centred on it.
    painter.drawScreenPage(2, Trial, large.width, large.height, false);
    const QGraphicsTextItem *c2 = textItem(scene, "C2");
    const QRectF label = c2->sceneBoundingRect();
    const QPointF badgeCentre(200 + 19 - 200, 130 + 17 - 120);
    QVERIFY(qAbs(label.center().x() - badgeCentre.x()) <= 1.5);
    QVERIFY(qAbs(label.center().y() - badgeCentre.y()) <= 1.5);
}

void TestPreviewPainter::textsStayOnTheScreen_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("smallPreview");
    QTest::addColumn<double>("fontFactor");
    for (int page = 0; page < RegionPickers::PageCount; ++page) {
        for (const bool smallPreview : {false, true}) {
            for (const double factor : {1.0, 120.0 / 96.0}) {
                QTest::newRow(qPrintable(QStringLiteral("page %1, %2, %3 dpi")
                                             .arg(page)
                                             .arg(smallPreview ? "small" : "large")
                                             .arg(qRound(96 * factor))))
                    << page << smallPreview << factor;
            }
        }
    }
}

// Every text of a page ends inside the screen it is drawn on, on the large preview and on the
// small ones alike, whatever the rounding of its point size.
void TestPreviewPainter::textsStayOnTheScreen()
{
    QFETCH(int, page);
    QFETCH(bool, smallPreview);
    QFETCH(double, fontFactor);
    const Preview preview = smallPreview ? small : large;
    GraphicsScene scene;
    PreviewPainter painter(&scene, m_themes, fontFactor);
    painter.drawScreenPage(page, Trial, preview.width, preview.height, false);
    const QRectF screen(-preview.width / 2.0, -preview.height / 2.0, preview.width, preview.height);
    QStringList outside;
    for (const QGraphicsTextItem *item : textItems(scene)) {
        // The text itself, inside the margin its document keeps round it.
        const qreal margin = item->document()->documentMargin();
        const QRectF text
            = item->mapRectToScene(item->boundingRect().adjusted(margin, margin, -margin, -margin));
        if (text.right() > screen.right() + 0.5 || text.left() < screen.left() - 0.5)
            outside << QStringLiteral("\"%1\" spans %2 .. %3")
                           .arg(item->toPlainText())
                           .arg(text.left(), 0, 'f', 1)
                           .arg(text.right(), 0, 'f', 1);
    }
    QVERIFY2(outside.isEmpty(),
             qPrintable(QStringLiteral("screen %1 .. %2: ").arg(screen.left()).arg(screen.right())
                        + outside.join(QStringLiteral("; "))));
}

void TestPreviewPainter::smallPreviewCorners()
{
    // Each corner offset is halved and cut on its own: the chevron of the menu page at (30, 195)
    // starts at (15 + 9, 97 + 11) on the small screen.
    GraphicsScene scene;
    PreviewPainter painter(&scene, m_themes, 1.0);
    painter.drawScreenPage(3, Trial, small.width, small.height, false);
    QList<QPolygonF> polygons;
    const QList<QGraphicsItem *> items = scene.items(Qt::AscendingOrder);
    for (const QGraphicsItem *item : items) {
        if (item->type() == QGraphicsPolygonItem::Type)
            polygons << static_cast<const QGraphicsPolygonItem *>(item)->polygon();
    }
    QCOMPARE(polygons.size(), 3); // the header's triangle, the two chevrons
    QCOMPARE(polygons.at(1).first(), QPointF(24 - 100, 108 - 60));
    QCOMPARE(polygons.at(2).at(1), QPointF(165 + 18 - 100, 88 + 18 - 60));
}

void TestPreviewPainter::pickersOnLargePreview()
{
    GraphicsScene scene;
    PreviewPainter painter(&scene, m_themes, 1.0);
    painter.drawScreenPage(2, Trial, large.width, large.height, true);
    painter.drawPickers(2, Trial, 12);

    int ellipses = 0;
    const QList<QGraphicsItem *> items = scene.items();
    for (const QGraphicsItem *item : items)
        ellipses += item->type() == QGraphicsEllipseItem::Type;
    // Page 2 shows the pickers of regions 0-8 and 10-13; the selected one has its ring.
    QCOMPARE(ellipses, 13 + 1);

    constexpr int margin = 50;
    const QImage image = shapes(scene, large, margin);
    const auto pixel = [&image](const QPoint &screen) {
        return image.pixelColor(screen + QPoint(margin, margin));
    };
    QCOMPARE(pixel(QPoint(-45, -45)), QColor(Qt::white));
    QCOMPARE(pixel(RegionPickers::picker(13).centre), regionColour(13));
    QCOMPARE(pixel(RegionPickers::picker(2).centre), regionColour(2));
    // The line from the picker to its element, and the selection ring.
    QCOMPARE(pixel(QPoint(-5, 98)), QColor(Qt::black));
    const QColor ring = pixel(RegionPickers::picker(12).centre + QPoint(0, 12));
    QVERIFY2(ring != QColor(Qt::white) && ring != QColor(Qt::black), qPrintable(ring.name()));
    QCOMPARE(pixel(RegionPickers::picker(13).centre + QPoint(0, -12)), QColor(Qt::white));
    // No picker of another page.
    QCOMPARE(pixel(RegionPickers::picker(16).centre), QColor(Qt::white));
}

void TestPreviewPainter::slotWithoutTheme()
{
    GraphicsScene scene;
    PreviewPainter painter(&scene, m_themes, 1.0);
    painter.drawScreenPage(1, -1, small.width, small.height, false);
    QCOMPARE(scene.items().size(), 1);
    const QImage image = shapes(scene, small, 0);
    QCOMPARE(image.pixelColor(100, 60), QColor(Qt::lightGray));
    QCOMPARE(image.pixelColor(2, 2), QColor(Qt::lightGray));
}

void TestPreviewPainter::themeOutsideList()
{
    // A theme index that points nowhere draws every element in unset colours, without reading
    // outside the list.
    GraphicsScene scene;
    PreviewPainter painter(&scene, m_themes, 1.0);
    painter.drawScreenPage(0, m_themes.size(), large.width, large.height, false);
    QVERIFY(scene.items().size() > 20);
}

QTEST_MAIN(TestPreviewPainter)
#include "tst_previewpainter.moc"
