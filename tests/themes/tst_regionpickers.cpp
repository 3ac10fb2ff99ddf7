// Choosing a region on the large preview: where the pickers are, which page shows each, what a
// click hits, and what a mouse release over a preview scene reports.

#include "scenefixtures.h"
#include "themes/graphicsscene.h"
#include "themes/previewpainter.h"
#include "themes/regionpickers.h"
#include "themes/themelist.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The large preview's screen origin in the scene.
const QPointF largeOffset(-200, -120);

// A scene point at a distance from a picker's centre, to the right of it.
QPointF besidePicker(int region, double distance)
{
    return QPointF(RegionPickers::picker(region).centre) + largeOffset + QPointF(distance, 0);
}

} // namespace

class TestRegionPickers : public QObject
{
    Q_OBJECT

private slots:
    void hits_data();
    void hits();
    void pagesOfRegions();
    void sceneReleases();
};

void TestRegionPickers::hits_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("region");

    QTest::newRow("centre") << besidePicker(0, 0) << 0 << 0;
    QTest::newRow("on the edge") << besidePicker(0, 10) << 0 << 0;
    QTest::newRow("just outside") << besidePicker(0, 10.5) << 0 << -1;
    QTest::newRow("on the ring of the selection") << besidePicker(0, 12) << 0 << -1;
    QTest::newRow("diagonal inside") << besidePicker(1, 0) + QPointF(-7, 7) << 3 << 1;
    QTest::newRow("diagonal outside the circle") << besidePicker(1, 0) + QPointF(-8, 8) << 3 << -1;
    QTest::newRow("no-stop time on page 0") << besidePicker(14, 0) << 0 << 14;
    QTest::newRow("time to surface on page 1") << besidePicker(15, 0) << 1 << 15;
    QTest::newRow("cell error only on page 2") << besidePicker(12, 0) << 0 << -1;
    QTest::newRow("cell error on page 2") << besidePicker(12, 0) << 2 << 12;
    QTest::newRow("inside the screen") << QPointF(0, 0) << 0 << -1;
}

void TestRegionPickers::hits()
{
    QFETCH(QPointF, point);
    QFETCH(int, page);
    QFETCH(int, region);
    QCOMPARE(RegionPickers::regionAt(point, page, largeOffset), region);
}

void TestRegionPickers::pagesOfRegions()
{
    // Menu items are shown on the menu page, the scrubber's low state on page 1 only.
    QCOMPARE(RegionPickers::firstPageShowing(16), 3);
    QCOMPARE(RegionPickers::firstPageShowing(9), 1);
    QCOMPARE(RegionPickers::firstPageShowing(8), 0);
    QCOMPARE(RegionPickers::firstPageShowing(17), 4);
    QCOMPARE(RegionPickers::firstPageShowing(18), -1);
    QVERIFY(!RegionPickers::shownOn(8, 1));
    QVERIFY(RegionPickers::shownOn(8, 2));
    QVERIFY(!RegionPickers::shownOn(20, 0));
    QVERIFY(!RegionPickers::shownOn(0, 5));
    // Every picker lies in the margin, 20 units outside the screen.
    for (int region = 0; region < 18; ++region) {
        const QPoint c = RegionPickers::picker(region).centre;
        QVERIFY(c.x() == -20 || c.x() == 420 || c.y() == -20 || c.y() == 260);
    }
}

void TestRegionPickers::sceneReleases()
{
    ThemeList themes;
    GraphicsScene scene;
    PreviewPainter painter(&scene, themes, 1.0);
    painter.drawScreenPage(0, 0, PreviewPainter::ScreenWidth, PreviewPainter::ScreenHeight, true);
    painter.drawPickers(0, 0, 0);
    QSignalSpy pickers(&scene, &GraphicsScene::pickerSelected);
    QSignalSpy views(&scene, &GraphicsScene::viewSelected);

    releaseAt(scene, besidePicker(4, 3), Qt::LeftButton);
    QCOMPARE(pickers.count(), 1);
    QCOMPARE(pickers.takeFirst().at(0).toPointF(), besidePicker(4, 3));
    QCOMPARE(views.count(), 0);

    // The ring round the selected picker is an ellipse too, but hits no region.
    releaseAt(scene, besidePicker(0, 12), Qt::LeftButton);
    QCOMPARE(pickers.count(), 1);
    QCOMPARE(RegionPickers::regionAt(pickers.takeFirst().at(0).toPointF(), 0, largeOffset), -1);

    releaseAt(scene, QPointF(0, 0), Qt::LeftButton);
    QCOMPARE(views.count(), 1);
    releaseAt(scene, besidePicker(4, 0), Qt::RightButton);
    releaseAt(scene, QPointF(0, 0), Qt::RightButton);
    QCOMPARE(pickers.count(), 0);
    QCOMPARE(views.count(), 1);
}

QTEST_MAIN(TestRegionPickers)
#include "tst_regionpickers.moc"
