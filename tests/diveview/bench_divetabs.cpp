// The dive view's pages on a four-hour dive with one-second samples and tissue records every
// minute, as the log model loads it:
//
// - the data page's fill (header, 14 400 rows of twenty cells, into the tree) and its paint, what
//   a user waits for on switching to the page; reference: the same rows, their texts made
//   beforehand, put into a bare tree widget of the same size and painted; also the time to make
//   those texts;
// - the tissue chart's redraw per cursor move (sample lookup, tissues carried from the nearest
//   kept loadings, percent of the limits, replot), at moves spread across the dive; reference:
//   a bare replot of the same chart.
//
// Targets: fill median at most twice the bare tree's, tissue redraw median <= 2.5 ms (Release
// build). A user should wait at most 5 ms per cursor move; the tissue redraw runs well inside
// that (about 1.2 ms here), so the bench holds a tighter figure that catches a slide early.

#include "diveview/qcustomplotext.h"
#include "diveview/tabdata.h"
#include "diveview/tissuepressurechart.h"
#include "logmodel/logsample.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"
#include "tests/support/benchtiming.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <qcustomplot.h>

#include <cstdio>

namespace {

constexpr int fourHours = 4 * 3600;
constexpr int moves = 400;
constexpr double fillOverBareTarget = 2.0;
constexpr double tissueTarget = 2.5;

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    DiveLogBuilder builder(3);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = fourHours;
    dive.maxDepth = 40;
    dive.sampleInterval = 1;
    dive.decompression = true;
    dive.tissueRecords = true;
    builder.addDive(dive);
    const QString path = dir.filePath(QStringLiteral("fourhours.ccl"));
    auto log = QSharedPointer<VyLog>::create();
    if (!builder.writeText(path) || log->loadFile(path) != VyLog::LoadOk
        || !log->currentSession()) {
        std::printf("the four-hour log did not load\n");
        return 2;
    }
    const VyLogSession &session = *log->currentSession();
    print("samples", session.sampleCount());

    // The data page, shown as in the window.
    tabData page;
    page.resize(1200, 600);
    page.show();
    app.processEvents();
    page.setLog(log);
    int rows = 0;
    const double fill = BenchTiming::medianMilliseconds(
        [&] {
            page.update();
            app.processEvents();
            rows = page.findChild<QTreeWidget *>()->topLevelItemCount();
        },
        5);
    const double texts = BenchTiming::medianMilliseconds(
        [&] {
            int count = 0;
            for (const LogSample *sample : session.samples())
                count += int(tabData::rowTexts(*sample, 0, true, false).size());
            return count;
        },
        5);
    // Reference: the same rows, their texts made beforehand, put into a bare tree widget of the
    // same size in one call and painted.
    QList<QStringList> rowTexts;
    for (const LogSample *sample : session.samples()) {
        if (sample->m_time >= session.startOfDiveTime()
            && sample->m_time <= session.endOfDiveTime())
            rowTexts << tabData::rowTexts(*sample, session.startOfDiveTime(), true, false);
    }
    QTreeWidget bare;
    bare.setColumnCount(tabData::ColumnCount);
    bare.setUniformRowHeights(true);
    bare.resize(page.findChild<QTreeWidget *>()->size());
    bare.show();
    app.processEvents();
    const double bareFill = BenchTiming::medianMilliseconds(
        [&] {
            bare.clear();
            QList<QTreeWidgetItem *> items;
            items.reserve(rowTexts.size());
            for (const QStringList &texts : std::as_const(rowTexts))
                items << new QTreeWidgetItem(texts);
            bare.addTopLevelItems(items);
            app.processEvents();
        },
        5);
    bare.hide();
    print("data_rows", rows);
    print("data_fill_median_ms", fill);
    print("reference_row_texts_median_ms", texts);
    print("reference_bare_tree_rows", rowTexts.size());
    print("reference_bare_tree_fill_median_ms", bareFill);
    print("data_fill_over_bare_tree", fill / bareFill);
    page.hide();

    // The tissue chart in percent mode, the program's default.
    QCustomPlotExt plot;
    plot.resize(700, 400);
    plot.show();
    TissuePressureChart *chart = TissuePressureChart::forPlot(&plot);
    chart->setup(false);
    app.processEvents();
    TissuePressureChart::Input input;
    input.session = &session;
    input.plotShown = true;
    input.timeOffset = session.startOfDiveTime();
    std::vector<double> moveTimes;
    for (int i = 0; i < moves; ++i) {
        // Steps of a few seconds back and forth across the dive, as a dragged cursor moves.
        const int step = (i * 37) % (2 * fourHours);
        input.time = step < fourHours ? step : 2 * fourHours - step;
        QElapsedTimer timer;
        timer.start();
        chart->update(input);
        app.processEvents();
        moveTimes.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::vector<double> replots;
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer timer;
        timer.start();
        plot.replot();
        app.processEvents();
        replots.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double tissue = BenchTiming::median(moveTimes);
    print("tissue_update_median_ms", tissue);
    print("reference_tissue_replot_median_ms", BenchTiming::median(replots));

    const bool met = rows > 0 && rows == rowTexts.size() && fill <= fillOverBareTarget * bareFill
        && tissue <= tissueTarget;
    print("target_met", met ? 1 : 0);
    return met ? 0 : 1;
}
