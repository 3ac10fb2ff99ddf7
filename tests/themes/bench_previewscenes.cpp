#include "tests/support/benchtiming.h"
#include "themes/graphicsscene.h"
#include "themes/previewscenes.h"
#include "themes/themelist.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

// A colour change in the theme designer redraws all sixteen previews from scratch. Measured: the
// redraw of the sixteen scenes, and the redraw followed by painting every scene as its view
// would. Reference in the same run: filling sixteen scenes with as many plain rectangles as the
// previews hold items (the least a redraw that builds its items anew can do).
//
// Target: the median redraw and paint <= 16 ms (one frame at 60 Hz), so that a click on a colour
// shows at once.

namespace {

constexpr int repeats = 20;
constexpr double targetMs = 16.0;

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
}

void paintAll(const PreviewScenes &previews, QImage &large, QImage &small)
{
    for (int view = 0; view < PreviewScenes::ViewCount; ++view) {
        QImage &image = view == PreviewScenes::LargeView ? large : small;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        previews.scene(view)->render(&painter);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ThemeList themes;
    PreviewScenes previews(themes, 1.0);
    previews.setCustomThemes(2, 3);
    QImage large(500, 340, QImage::Format_RGB32);
    QImage small(200, 120, QImage::Format_RGB32);

    int items = 0;
    previews.drawAll();
    for (int view = 0; view < PreviewScenes::ViewCount; ++view)
        items += int(previews.scene(view)->items().size());

    const double redraw = BenchTiming::medianMilliseconds([&] { previews.drawAll(); }, repeats);
    const double redrawAndPaint = BenchTiming::medianMilliseconds(
        [&] {
            previews.drawAll();
            paintAll(previews, large, small);
        },
        repeats);
    QGraphicsScene plain[PreviewScenes::ViewCount];
    const double reference = BenchTiming::medianMilliseconds(
        [&] {
            for (QGraphicsScene &scene : plain) {
                scene.clear();
                for (int i = 0; i < items / PreviewScenes::ViewCount; ++i)
                    scene.addRect(i, i, 10, 10);
            }
        },
        repeats);

    print("preview_items", items);
    print("redraw_ms", redraw);
    print("redraw_and_paint_ms", redrawAndPaint);
    print("reference_plain_items_ms", reference);
    print("redraw_vs_reference", reference > 0 ? redraw / reference : 0);
    const bool met = redrawAndPaint <= targetMs;
    print("target_met", met ? 1 : 0);
    return met ? 0 : 1;
}
