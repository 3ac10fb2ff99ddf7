// The handset replica's redraw alone, on a one-hour dive with one-second samples, into a scene
// shown by a view as in the window (the view's repaint runs after each timing, not inside it):
//
// - cursor moves across the dive, the cells layout: what every cursor move costs;
// - cursor moves with the decompression layout and the DOWN warning blinking (the layout
//   changes between successive redraws);
// - the same cursor moves into a scene cleared before each redraw: the cost of building every
//   item anew, the reference of what reusing the items saves.
//
// Figures are medians and 95th percentiles per redraw in microseconds (Release build). The
// replica must stay far below a frame; the bench holds a loose ceiling that catches a slide
// back to rebuilding the scene on every move.

#include "diveview/displayreplica.h"
#include "syntheticdive.h"
#include "tests/support/benchtiming.h"
#include "viewsamplelist.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

constexpr int oneHour = 3600;
constexpr int redraws = 2000;
constexpr double cursorMoveTargetUs = 100;

double ninetyFifth(std::vector<double> values)
{
    const auto at = values.begin() + std::ptrdiff_t(values.size() * 95 / 100);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

struct Figures
{
    double median;
    double p95;
};

// Redraws at times spread back and forth over the dive; `prepare` runs before each redraw,
// outside the timing, and may change the input or the scene.
template<typename Prepare>
Figures measure(QApplication &app, QGraphicsScene &scene, DisplayReplica::Input in,
                Prepare &&prepare)
{
    std::vector<double> times;
    times.reserve(redraws);
    for (int i = 0; i < redraws; ++i) {
        const int step = (i * 7) % (2 * oneHour);
        in.chartTime = step < oneHour ? step : 2 * oneHour - step - 1;
        prepare(i, in);
        QElapsedTimer timer;
        timer.start();
        DisplayReplica::draw(&scene, in);
        times.push_back(timer.nsecsElapsed() / 1e3);
        app.processEvents();
    }
    return {BenchTiming::median(times), ninetyFifth(times)};
}

void print(const char *name, const Figures &figures)
{
    std::printf("%s_median_us: %.1f\n", name, figures.median);
    std::printf("%s_p95_us: %.1f\n", name, figures.p95);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const SyntheticDive dive = SyntheticDive::generate(oneHour, 2);
    ViewSampleList samples = ViewSampleList::fromDive(dive);
    for (ViewSample &s : samples.samples)
        s.switches = 0x15;

    QGraphicsScene scene;
    QGraphicsView view(&scene);
    view.resize(400, 240);
    view.show();
    app.processEvents();

    DisplayReplica::Input in;
    in.plotShown = true;
    in.source = &samples;
    in.unit.firmwareVersion = 8002012;
    in.unit.colourDisplay = true;
    in.alarmsKnown = true;

    // One redraw first, so that fonts and glyph caches are warm for every case.
    DisplayReplica::draw(&scene, in);
    app.processEvents();

    const Figures cells = measure(app, scene, in, [](int, DisplayReplica::Input &) {});
    DisplayReplica::Input deco = in;
    deco.decoLayout = true;
    deco.activeAlarms = quint64(1) << 17;
    const Figures blinking = measure(app, scene, deco, [](int i, DisplayReplica::Input &input) {
        // The window's timer turns the warning over once a second; here every fifth redraw.
        input.blink = (i / 5) % 2 == 1;
    });
    const Figures rebuilt
        = measure(app, scene, in, [&scene](int, DisplayReplica::Input &) { scene.clear(); });

    std::printf("samples: %d\n", samples.sampleCount());
    print("cursor_move_cells", cells);
    print("cursor_move_deco_blinking", blinking);
    print("reference_rebuilt_scene", rebuilt);
    const bool met = cells.median <= cursorMoveTargetUs;
    std::printf("target_met: %d\n", met ? 1 : 0);
    return met ? 0 : 1;
}
