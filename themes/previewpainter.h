#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

#include <cstddef>

class QGraphicsScene;
class QGraphicsTextItem;
class ThemeList;

// Draws one of the five screen pages of the colour display into a preview scene, in the colours
// of one theme: the screen is 400 by 240 units, scaled to the preview's screen rectangle and
// centred on the scene's origin.
class PreviewPainter
{
public:
    static constexpr int ScreenWidth = 400;
    static constexpr int ScreenHeight = 240;
    static constexpr double FontSizeSmall = 20;
    static constexpr double FontSizeMedium = 36;
    static constexpr double FontSizeLarge = 46;
    // The display's condensed face; the program maps it onto Roboto Condensed Medium at start-up.
    static const QString FontFamily;

    // fontFactor: the primary screen's logical dots per inch divided by 96, so that texts keep
    // their size in scene units.
    PreviewPainter(QGraphicsScene *scene, const ThemeList &themes, double fontFactor);

    // Clears the scene and draws page 0 to 4 of theme `theme` (-1: a light grey screen only)
    // into a screen rectangle of the given size; the large preview (`margin`) also gets the white
    // margin in which its pickers lie.
    void drawScreenPage(int page, int theme, int width, int height, bool margin);
    // The pickers of the regions shown on `page` (large preview only, scale 1), filled with the
    // colours of `currentTheme`; the selected region's picker is ringed.
    void drawPickers(int page, int currentTheme, int selectedRegion);

    double scale() const { return m_scale; }
    QPoint offset() const { return m_offset; }

private:
    QPoint at(int x, int y) const;
    int length(int units) const;
    QColor colour(int region) const;
    int pointSize(double size) const;

    void drawFilledBox(int x, int y, int w, int h, int region, int radius);
    void drawFrameBox(int x, int y, int w, int h, int region, int penWidth, int radius);
    void drawControllerBadge(int x, int y, int n);
    void drawTriangle(int x, int y);
    void drawReturnArrow(int x, int y);
    void drawChevronDown(int x, int y);
    void drawChevronUp(int x, int y);
    void drawText(int x, int y, double size, int weight, int region, const QString &text);
    void drawSetpoint(int x, int y, double value);
    void drawCellValues(int x, int y, double a, double b, double c);
    void drawNumber(int x, int y, double value);
    QGraphicsTextItem *addText(const QPoint &topLeft, double size, int weight, int region,
                               const QString &text);
    template<std::size_t N>
    void drawPolygon(int x, int y, const QPoint (&corners)[N], int region);

    void drawCommonElements(int page);
    void drawPageElements(int page);

    QGraphicsScene *m_scene;
    const ThemeList &m_themes;
    double m_fontFactor;
    int m_theme = -1;
    double m_scale = 1.0;
    QPoint m_offset;
    int m_screenRight = 0; // scene x of the screen's right edge
};
