/*
 * Owns the sixteen GraphicsScene objects and the state they draw from: the current theme, the two
 * slots' themes, the large preview's page and the selected region. The setters only store values.
 * Each draw builds a fresh PreviewPainter on one scene and redraws that scene from scratch. Clicks
 * come back as scene signals: a picker hit selects a region and emits regionChosen, and a click on
 * a small page view turns the large preview to that page, which may drop the selection.
 */
#include "themes/previewscenes.h"

#include "themes/graphicsscene.h"
#include "themes/previewpainter.h"
#include "themes/regionpickers.h"

PreviewScenes::PreviewScenes(const ThemeList &themes, double fontFactor, QObject *parent)
    : QObject(parent), m_themes(themes), m_fontFactor(fontFactor)
{
    // Each scene is parented to this object, so it is deleted with it.
    for (GraphicsScene *&scene : m_scenes)
        scene = new GraphicsScene(this);
    connect(m_scenes[LargeView], &GraphicsScene::pickerSelected, this,
            &PreviewScenes::onPickerSelected);
    for (int page = 0; page < RegionPickers::PageCount; ++page) {
        // Each page view's lambda keeps its own page number, so views 1 to 5 select pages 0 to 4.
        connect(m_scenes[std::size_t(FirstPageView + page)], &GraphicsScene::viewSelected, this,
                [this, page] { onPageViewSelected(page); });
    }
}

PreviewScenes::~PreviewScenes() = default;

GraphicsScene *PreviewScenes::scene(int view) const
{
    Q_ASSERT(view >= 0 && view < ViewCount);
    return m_scenes[std::size_t(view)];
}

void PreviewScenes::setCustomThemes(int custom1, int custom2)
{
    m_custom1Theme = custom1;
    m_custom2Theme = custom2;
}

void PreviewScenes::drawLargePreview()
{
    PreviewPainter painter(m_scenes[LargeView], m_themes, m_fontFactor);
    painter.drawScreenPage(m_previewPage, m_currentTheme, PreviewPainter::ScreenWidth,
                           PreviewPainter::ScreenHeight, true);
    painter.drawPickers(m_previewPage, m_currentTheme, m_selectedRegion);
}

void PreviewScenes::drawSmallPreview(int view)
{
    if (view < FirstPageView || view >= ViewCount)
        return;
    // Views 1 to 5 show the current theme, 6 to 10 custom slot 1's and 11 to 15 custom slot 2's.
    const int theme = view < FirstCustom1View ? m_currentTheme
        : view < FirstCustom2View             ? m_custom1Theme
                                              : m_custom2Theme;
    PreviewPainter painter(m_scenes[std::size_t(view)], m_themes, m_fontFactor);
    // Each group of five maps back to pages 0 to 4: view 7 gives (7 - 1) % 5 = 1 and view 11 gives
    // 0.
    painter.drawScreenPage((view - 1) % RegionPickers::PageCount, theme,
                           PreviewPainter::ScreenWidth / 2, PreviewPainter::ScreenHeight / 2,
                           false);
}

void PreviewScenes::drawUploadPreviews()
{
    for (int view = FirstCustom1View; view < ViewCount; ++view)
        drawSmallPreview(view);
}

void PreviewScenes::drawAll()
{
    drawLargePreview();
    for (int view = FirstPageView; view < ViewCount; ++view)
        drawSmallPreview(view);
}

void PreviewScenes::showSelectedRegionPage()
{
    if (!RegionPickers::shownOn(m_selectedRegion, m_previewPage)) {
        const int page = RegionPickers::firstPageShowing(m_selectedRegion);
        if (page >= 0)
            m_previewPage = page;
    }
    drawLargePreview();
}

void PreviewScenes::onPickerSelected(QPointF point)
{
    // The same offset drawScreenPage sets for the full-size screen, (-200,-120), so scene points
    // map back to the pickers' screen units.
    const QPointF offset(-PreviewPainter::ScreenWidth / 2, -PreviewPainter::ScreenHeight / 2);
    const int region = RegionPickers::regionAt(point, m_previewPage, offset);
    if (region < 0)
        return;
    m_selectedRegion = region;
    emit regionChosen(region);
}

void PreviewScenes::onPageViewSelected(int page)
{
    if (page == m_previewPage)
        return;
    m_previewPage = page;
    // The selection is dropped only when its picker is not on the new page.
    if (m_selectedRegion != -1 && !RegionPickers::shownOn(m_selectedRegion, page)) {
        m_selectedRegion = -1;
        emit selectionHidden();
    }
    drawLargePreview();
}
