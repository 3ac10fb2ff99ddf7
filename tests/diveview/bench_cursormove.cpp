#include "diveview/activedata.h"
#include "diveview/alarmtable.h"
#include "diveview/displayreplica.h"
#include "diveview/profilechart.h"
#include "diveview/qcustomplotext.h"
#include "diveview/traceitems.h"
#include "syntheticdive.h"
#include "tests/support/guitest/chartmouse.h"
#include "viewsamplelist.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cstdio>

// Cursor-move latency on a four-hour dive with one-second samples and the PPO2 group: a mouse
// move over the chart, the cursor line, legend values and alarm readout, the handset replica
// and the active-data panel (readouts and nineteen frames) redrawn, and everything painted.
// Measured per move (median and 95th percentile) over moves spread across the dive; the same
// for a full replot of the chart, as the reference of what the cursor's own layers save.
//
// Targets: median <= 8 ms (half a frame at 60 Hz), and no full replot during the moves (only the
// cursor's layers are redrawn).

namespace {

constexpr int fourHours = 4 * 3600;
constexpr int moves = 400;

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
}

double percentile(QVector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const int index
        = std::clamp(int(fraction * (values.size() - 1) + 0.5), 0, int(values.size()) - 1);
    return values.at(index);
}

// The window's side of a cursor move: the replica and the panel at the chart time.
struct Views
{
    QGraphicsScene scene;
    QGraphicsView *view = nullptr;
    QLabel *labels[4] = {};
    QList<QFrame *> frames;
    const ViewSource *samples = nullptr;
    const ProfileChart *chart = nullptr;

    void redraw(double x)
    {
        DisplayReplica::Input in;
        in.plotShown = true;
        in.source = samples;
        in.chartTime = x;
        in.timeOffset = chart->timeOffset();
        quint64 suppressed = 0;
        in.alarmsKnown = chart->alarmMasksAtTime(x, &in.activeAlarms, &suppressed);
        DisplayReplica::draw(&scene, in);
        ActiveData::Texts texts;
        if (ActiveData::compute(*samples, x, chart->timeOffset(), true, &texts)) {
            labels[0]->setText(texts.diveTime);
            labels[1]->setText(texts.depth);
            labels[2]->setText(texts.ascentRate);
            labels[3]->setText(texts.gas);
        }
        for (int i = 0; i < frames.size(); ++i) {
            const AlarmTable::Frame &frame = AlarmTable::frames.at(size_t(i));
            const QString style
                = AlarmTable::frameStyle(in.activeAlarms, suppressed, frame.bit, frame.alert);
            if (frames.at(i)->styleSheet() != style)
                frames.at(i)->setStyleSheet(style);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TraceItems store;
    QList<TraceItem *> catalogue = TraceItems::createItems();

    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *plot = new QCustomPlotExt;
    layout->addWidget(plot, 3);
    Views views;
    views.view = new QGraphicsView(&views.scene);
    layout->addWidget(views.view, 1);
    auto *panel = new QWidget;
    auto *panelLayout = new QVBoxLayout(panel);
    for (QLabel *&label : views.labels) {
        label = new QLabel;
        panelLayout->addWidget(label);
    }
    for (size_t i = 0; i < AlarmTable::frames.size(); ++i) {
        auto *frame = new QFrame;
        frame->setMinimumSize(60, 12);
        panelLayout->addWidget(frame);
        views.frames.append(frame);
    }
    // The window gives the panel a fixed place: its texts changing do not move the chart.
    panel->setFixedWidth(260);
    layout->addWidget(panel);
    window.resize(1900, 800);
    window.show();
    app.processEvents();

    const SyntheticDive dive = SyntheticDive::generate(fourHours, 2);
    const ViewSampleList samples = ViewSampleList::fromDive(dive);
    ProfileChart chart;
    chart.setupCustomPlot(plot);
    chart.setTraceData(&store, &catalogue);
    chart.connectOwnHandlers();
    ProfileOptions options;
    options.secondaryGroup = 0;
    chart.setOptions(options);
    chart.setSource(&dive);
    views.samples = &samples;
    views.chart = &chart;
    QObject::connect(&chart, &ProfileChart::viewsRedrawRequested,
                     [&views](double x) { views.redraw(x); });
    chart.loadCustomPlot(false, false);
    plot->replot();
    app.processEvents();

    int fullReplots = 0;
    QObject::connect(plot, &QCustomPlot::beforeReplot, [&fullReplots] { ++fullReplots; });

    const QRect area = plot->axisRect()->rect();
    QVector<double> moveTimes;
    moveTimes.reserve(moves);
    for (int i = 0; i < moves; ++i) {
        // Back and forth across the plotting area, at varying heights.
        const int step = (i * 7) % (2 * area.width());
        const int x = area.left() + (step < area.width() ? step : 2 * area.width() - step - 1);
        const QPoint at(x, area.top() + (i * 13) % area.height());
        QElapsedTimer timer;
        timer.start();
        ChartMouse::move(plot, at);
        app.processEvents();
        moveTimes.append(timer.nsecsElapsed() / 1e6);
    }
    const int replotsDuringMoves = fullReplots;

    QVector<double> replotTimes;
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer timer;
        timer.start();
        plot->replot(QCustomPlot::rpImmediateRefresh);
        app.processEvents();
        replotTimes.append(timer.nsecsElapsed() / 1e6);
    }

    const double median = percentile(moveTimes, 0.5);
    print("samples", dive.sampleCount());
    print("cursor_move_median_ms", median);
    print("cursor_move_p95_ms", percentile(moveTimes, 0.95));
    print("cursor_move_max_ms", percentile(moveTimes, 1.0));
    print("reference_full_replot_median_ms", percentile(replotTimes, 0.5));
    print("full_replots_during_moves", replotsDuringMoves);
    const bool met = median <= 8 && replotsDuringMoves == 0;
    print("target_met", met ? 1 : 0);
    TraceItems::deleteItems(catalogue);
    return met ? 0 : 1;
}
