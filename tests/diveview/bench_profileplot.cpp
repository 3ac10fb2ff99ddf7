#include "diveview/profilechart.h"
#include "diveview/qcustomplotext.h"
#include "diveview/traceitems.h"
#include "syntheticdive.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

// Plot build and full replot of a four-hour dive with one-second samples and of one four times
// as long, for no group, the PPO2 group and the Error Flags group. References measured in the
// same run: walking the samples and reading every value the plot reads (the least a plot build
// can do) and replotting a chart with nothing but its axes.
//
// Targets: build <= 300 ms, replot <= 20 ms, the long dive <= 5 x the short one (linear work).

namespace {

constexpr int fourHours = 4 * 3600;
constexpr int repeats = 5;
constexpr double allowedScaling = 5.0;

double bestOf(const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
}

// The least a plot build does: one pass over the samples reading depth, values and flags.
double readAll(const SyntheticDive &dive, const QList<int> &ids)
{
    return bestOf([&] {
        QVector<double> xs;
        QVector<double> ys;
        xs.reserve(dive.sampleCount() * (ids.size() + 1));
        ys.reserve(dive.sampleCount() * (ids.size() + 1));
        for (int i = 0; i < dive.sampleCount(); ++i) {
            bool valid = false;
            xs.append(dive.sampleTime(i));
            ys.append(dive.valueByTraceId(i, 1, true, &valid));
            for (int id : ids) {
                bool first = false;
                bool second = false;
                if (id >= 900) {
                    dive.flagByTraceId(i, id, &first, &second);
                    ys.append(first ? 1 : 0);
                } else {
                    ys.append(dive.valueByTraceId(i, id, true, &valid));
                }
                xs.append(dive.sampleTime(i));
            }
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TraceItems store;
    QList<TraceItem *> catalogue = TraceItems::createItems();
    QCustomPlotExt plot;
    plot.resize(1200, 700);
    ProfileChart chart;
    chart.setupCustomPlot(&plot);
    chart.setTraceData(&store, &catalogue);
    plot.toPixmap(1200, 700);

    const double emptyReplot = bestOf([&] { plot.replot(QCustomPlot::rpImmediateRefresh); });
    print("reference_empty_replot_ms", emptyReplot);

    const SyntheticDive shortDive = SyntheticDive::generate(fourHours, 2);
    const SyntheticDive longDive = SyntheticDive::generate(4 * fourHours, 2);
    print("samples_short", shortDive.sampleCount());
    print("samples_long", longDive.sampleCount());

    struct Case
    {
        const char *name;
        int group;
    };
    const Case cases[] = {{"none", -1}, {"ppo2", 0}, {"error_flags", 5}};
    bool linear = true;
    for (const Case &c : cases) {
        const QList<int> ids = store.groupItemIds(c.group);
        double build[2] = {0, 0};
        double replot[2] = {0, 0};
        double reference[2] = {0, 0};
        const SyntheticDive *dives[2] = {&shortDive, &longDive};
        for (int d = 0; d < 2; ++d) {
            ProfileOptions options;
            options.secondaryGroup = c.group;
            chart.setOptions(options);
            chart.setSource(dives[d]);
            build[d] = bestOf([&] { chart.loadCustomPlot(false, false); });
            replot[d] = bestOf([&] { plot.replot(QCustomPlot::rpImmediateRefresh); });
            reference[d] = readAll(*dives[d], ids);
        }
        const QByteArray prefix = QByteArray(c.name) + "_";
        print(prefix + "build_ms", build[0]);
        print(prefix + "replot_ms", replot[0]);
        print(prefix + "reference_read_ms", reference[0]);
        print(prefix + "build_over_reference", build[0] / std::max(reference[0], 1e-3));
        print(prefix + "long_build_ms", build[1]);
        print(prefix + "long_replot_ms", replot[1]);
        const double buildScaling = build[1] / std::max(build[0], 1e-3);
        const double replotScaling = replot[1] / std::max(replot[0], 1e-3);
        print(prefix + "build_scaling", buildScaling);
        print(prefix + "replot_scaling", replotScaling);
        print(prefix + "build_target_met", build[0] <= 300 ? 1 : 0);
        print(prefix + "replot_target_met", replot[0] <= 20 ? 1 : 0);
        linear = linear && buildScaling <= allowedScaling;
    }
    TraceItems::deleteItems(catalogue);
    print("linear_scaling", linear ? 1 : 0);
    return linear ? 0 : 1;
}
