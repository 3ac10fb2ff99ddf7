#pragma once

#include <QObject>
#include <QPointF>

#include <array>

class GraphicsScene;
class ThemeList;

// The sixteen preview scenes of the theme designer: the large preview (view 0) of the current
// theme on one page, with the region pickers; views 1 to 5, the five pages of the current theme,
// which choose the large preview's page when clicked; views 6 to 10 and 11 to 15, the five pages
// of the themes assigned to the display's custom slots 1 and 2.
class PreviewScenes : public QObject
{
    Q_OBJECT

public:
    static constexpr int ViewCount = 16;
    static constexpr int LargeView = 0;
    static constexpr int FirstPageView = 1;
    static constexpr int FirstCustom1View = 6;
    static constexpr int FirstCustom2View = 11;

    // fontFactor: the primary screen's logical dots per inch divided by 96.
    PreviewScenes(const ThemeList &themes, double fontFactor, QObject *parent = nullptr);
    ~PreviewScenes() override;

    GraphicsScene *scene(int view) const;
    int previewPage() const { return m_previewPage; }

    // What the previews show; each takes effect at the next redraw.
    void setCurrentTheme(int theme) { m_currentTheme = theme; }
    void setSelectedRegion(int region) { m_selectedRegion = region; }
    void setCustomThemes(int custom1, int custom2);

    void drawLargePreview();
    void drawSmallPreview(int view); // 1 to 15
    void drawUploadPreviews(); // views 6 to 15
    void drawAll();
    // Brings the large preview to the first page that shows the selected region, unless its
    // page shows it already.
    void showSelectedRegionPage();

signals:
    // A picker of the large preview was clicked: the designer selects its region.
    void regionChosen(int region);
    // The large preview turned to a page that does not show the selected region: the designer
    // selects none.
    void selectionHidden();

private:
    void onPickerSelected(QPointF point);
    void onPageViewSelected(int page);

    const ThemeList &m_themes;
    double m_fontFactor;
    std::array<GraphicsScene *, ViewCount> m_scenes {};
    int m_previewPage = 0;
    int m_currentTheme = 0;
    int m_selectedRegion = -1;
    int m_custom1Theme = -1;
    int m_custom2Theme = -1;
};
