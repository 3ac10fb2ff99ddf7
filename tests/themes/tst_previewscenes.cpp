// The designer's sixteen previews: clicking a small preview turns the large one to its page,
// clicking a picker chooses a region, choosing a region by its button shows a page with its
// picker, and the custom slots' previews show their themes or grey screens.

#include "scenefixtures.h"
#include "themes/graphicsscene.h"
#include "themes/previewscenes.h"
#include "themes/regionpickers.h"
#include "themes/themelist.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int VyCandy = 2;

// The texts only a page's own content has.
const char *const pageMarks[RegionPickers::PageCount]
    = {"NST", "TTS", "CELL WARNING", "SET POINT SWITCH", "CELL CHECK"};

int pageShown(const QGraphicsScene &scene)
{
    for (int page = 0; page < RegionPickers::PageCount; ++page) {
        if (textItem(scene, QString::fromLatin1(pageMarks[page])))
            return page;
    }
    return -1;
}

QPointF pickerCentre(int region)
{
    return QPointF(RegionPickers::picker(region).centre) + QPointF(-200, -120);
}

} // namespace

class TestPreviewScenes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void viewsShowTheirPages();
    void smallPreviewChoosesPage_data();
    void smallPreviewChoosesPage();
    void pickerChoosesRegion();
    void selectedRegionPage();
    void customSlots();

private:
    ThemeList m_themes;
    PreviewScenes *m_previews = nullptr;
};

void TestPreviewScenes::init()
{
    m_previews = new PreviewScenes(m_themes, 1.0);
    m_previews->drawAll();
}

void TestPreviewScenes::cleanup()
{
    delete m_previews;
    m_previews = nullptr;
}

void TestPreviewScenes::viewsShowTheirPages()
{
    QCOMPARE(pageShown(*m_previews->scene(PreviewScenes::LargeView)), 0);
    for (int view = 1; view < PreviewScenes::FirstCustom1View; ++view)
        QCOMPARE(pageShown(*m_previews->scene(view)), view - 1);
    // The small previews carry no pickers.
    for (int view = 1; view < PreviewScenes::ViewCount; ++view) {
        const QList<QGraphicsItem *> items = m_previews->scene(view)->items();
        for (const QGraphicsItem *item : items)
            QVERIFY(item->type() != QGraphicsEllipseItem::Type);
    }
}

void TestPreviewScenes::smallPreviewChoosesPage_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("selectionHidden");

    QTest::newRow("no-stop time not on the warning page") << 14 << 3 << 2 << true;
    QTest::newRow("background on every page") << 0 << 4 << 3 << false;
    QTest::newRow("nothing selected") << -1 << 5 << 4 << false;
    QTest::newRow("page already shown") << 14 << 1 << 0 << false;
}

void TestPreviewScenes::smallPreviewChoosesPage()
{
    QFETCH(int, selected);
    QFETCH(int, view);
    QFETCH(int, page);
    QFETCH(bool, selectionHidden);

    m_previews->setSelectedRegion(selected);
    m_previews->drawLargePreview();
    QSignalSpy hidden(m_previews, &PreviewScenes::selectionHidden);
    releaseAt(*m_previews->scene(view), QPointF(0, 0), Qt::LeftButton);
    QCOMPARE(m_previews->previewPage(), page);
    QCOMPARE(pageShown(*m_previews->scene(PreviewScenes::LargeView)), page);
    QCOMPARE(hidden.count(), selectionHidden ? 1 : 0);

    // A right button, and a click on the Upload tab's previews, change nothing.
    releaseAt(*m_previews->scene(1), QPointF(0, 0), Qt::RightButton);
    releaseAt(*m_previews->scene(PreviewScenes::FirstCustom1View), QPointF(0, 0), Qt::LeftButton);
    QCOMPARE(m_previews->previewPage(), page);
}

void TestPreviewScenes::pickerChoosesRegion()
{
    QSignalSpy chosen(m_previews, &PreviewScenes::regionChosen);
    GraphicsScene &large = *m_previews->scene(PreviewScenes::LargeView);

    releaseAt(large, pickerCentre(14), Qt::LeftButton);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.takeFirst().at(0).toInt(), 14);

    // The same place on page 1 is the time to surface's picker.
    releaseAt(*m_previews->scene(2), QPointF(0, 0), Qt::LeftButton);
    releaseAt(large, pickerCentre(15) + QPointF(0, 10), Qt::LeftButton);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.takeFirst().at(0).toInt(), 15);

    // Half a unit beyond the circle, or away from every picker: nothing.
    releaseAt(large, pickerCentre(15) + QPointF(0, 10.5), Qt::LeftButton);
    releaseAt(large, QPointF(0, 0), Qt::LeftButton);
    QCOMPARE(chosen.count(), 0);
}

void TestPreviewScenes::selectedRegionPage()
{
    // The menu item text is shown only on the menu page.
    m_previews->setSelectedRegion(16);
    m_previews->showSelectedRegionPage();
    QCOMPARE(m_previews->previewPage(), 3);
    QCOMPARE(pageShown(*m_previews->scene(PreviewScenes::LargeView)), 3);
    // The background is on every page: the page stays.
    m_previews->setSelectedRegion(0);
    m_previews->showSelectedRegionPage();
    QCOMPARE(m_previews->previewPage(), 3);
}

void TestPreviewScenes::customSlots()
{
    // No theme for either slot: five grey screens each, without elements.
    for (int view = PreviewScenes::FirstCustom1View; view < PreviewScenes::ViewCount; ++view)
        QCOMPARE(m_previews->scene(view)->items().size(), 1);

    m_previews->setCustomThemes(VyCandy, -1);
    m_previews->drawUploadPreviews();
    for (int view = PreviewScenes::FirstCustom1View; view < PreviewScenes::FirstCustom2View;
         ++view) {
        QCOMPARE(pageShown(*m_previews->scene(view)), view - PreviewScenes::FirstCustom1View);
        // Candy's information foreground is dark grey.
        QCOMPARE(textItem(*m_previews->scene(view), "C1")->defaultTextColor(), QColor(63, 63, 63));
    }
    QCOMPARE(m_previews->scene(PreviewScenes::FirstCustom2View)->items().size(), 1);
}

QTEST_MAIN(TestPreviewScenes)
#include "tst_previewscenes.moc"
