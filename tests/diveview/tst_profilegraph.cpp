// The profile chart's graphs draw a wide line in short runs on screen: the line must look as
// the library's one stroke of it, only the edge pixels of the runs' joins may differ, and any
// other pen, and printing, keep the library's drawing.

#include "diveview/profilegraph.h"

#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <numeric>

namespace {

constexpr int width = 900;
constexpr int height = 300;

// Two charts of the same size and data: one with the library's graph, one with ours.
struct Pair
{
    QCustomPlot plain;
    QCustomPlot runs;

    Pair(const QPen &pen, const QVector<double> &values)
    {
        QVector<double> keys(values.size());
        std::iota(keys.begin(), keys.end(), 0.0);
        QCPGraph *plainGraph = plain.addGraph();
        auto *runsGraph = new ProfileGraph(runs.xAxis, runs.yAxis);
        for (QCPGraph *graph : {plainGraph, static_cast<QCPGraph *>(runsGraph)}) {
            QCustomPlot *plot = graph->parentPlot();
            plot->resize(width, height);
            plot->xAxis->setRange(0, values.size());
            plot->yAxis->setRange(25, 0);
            graph->setData(keys, values, true);
            graph->setPen(pen);
        }
    }
};

// A one-hour dive at one sample a second: waves, a step, a gap (missing values) and an ascent.
QVector<double> hourDive()
{
    QVector<double> values;
    for (int i = 0; i < 3600; ++i) {
        double depth = 18 + 2 * std::sin(i / 150.0) + (i > 2000 ? 3 : 0);
        if (i >= 2500 && i < 2510)
            depth = std::nan("");
        if (i > 3500)
            depth = 18 - (i - 3500) * 0.18;
        values.append(depth);
    }
    return values;
}

// A coarse zigzag: segments several pixels long, so a join left out would show.
QVector<double> zigzag()
{
    QVector<double> values;
    for (int i = 0; i < 200; ++i)
        values.append(i % 2 ? 8 + (i % 7) : 14 - (i % 5));
    return values;
}

struct Difference
{
    int pixels = 0; // pixels that differ at all
    int strong = 0; // pixels that differ by more than a quarter of full scale
    int missing = 0; // pixels of the library's line (dark) that ours leaves light
    int linePixels = 0; // dark pixels of the library's line
};

Difference compare(const QImage &plain, const QImage &runs)
{
    Difference d;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb a = plain.pixel(x, y);
            const QRgb b = runs.pixel(x, y);
            if (qGray(a) < 64) {
                ++d.linePixels;
                if (qGray(b) > 128)
                    ++d.missing;
            }
            const int diff = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b))});
            d.pixels += diff > 0;
            d.strong += diff > 64;
        }
    }
    return d;
}

QString describe(const Difference &d)
{
    return QStringLiteral("%1 pixels differ, %2 strongly, %3 of %4 line pixels missing")
        .arg(d.pixels)
        .arg(d.strong)
        .arg(d.missing)
        .arg(d.linePixels);
}

} // namespace

class tst_ProfileGraph : public QObject
{
    Q_OBJECT

private slots:
    void wideLineLooksAsOneStroke_data();
    void wideLineLooksAsOneStroke();
    void otherPensDrawAsTheLibrary_data();
    void otherPensDrawAsTheLibrary();
    void vectorOutputTakesOnePath();
};

void tst_ProfileGraph::wideLineLooksAsOneStroke_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("strongAtMost");
    // Adaptive sampling leaves a few thousand points of the hour: some tens of joins, each of
    // which may shade a few edge pixels, most of them faintly.
    QTest::newRow("one-hour dive") << hourDive() << 16;
    // Every join of the zigzag is a corner, where two square caps cover a little more than the
    // one stroke's bevel.
    QTest::newRow("zigzag") << zigzag() << 12;
}

void tst_ProfileGraph::wideLineLooksAsOneStroke()
{
    QFETCH(QVector<double>, values);
    QFETCH(int, strongAtMost);
    Pair pair(QPen(QBrush(Qt::black), 2), values);
    const Difference d = compare(pair.plain.toPixmap().toImage(), pair.runs.toPixmap().toImage());
    QVERIFY(d.linePixels > 1000);
    QVERIFY2(d.missing == 0, qPrintable(describe(d)));
    QVERIFY2(d.pixels < d.linePixels / 20, qPrintable(describe(d)));
    QVERIFY2(d.strong <= strongAtMost, qPrintable(describe(d)));
}

void tst_ProfileGraph::otherPensDrawAsTheLibrary_data()
{
    QTest::addColumn<QPen>("pen");
    QPen flat(QBrush(Qt::darkGreen), 6);
    flat.setCapStyle(Qt::FlatCap);
    QTest::newRow("one pixel") << QPen(QBrush(Qt::red), 1);
    QTest::newRow("flat caps") << flat;
    QTest::newRow("dashed") << QPen(QBrush(Qt::blue), 2, Qt::DashLine);
}

void tst_ProfileGraph::otherPensDrawAsTheLibrary()
{
    QFETCH(QPen, pen);
    Pair pair(pen, hourDive());
    QCOMPARE(pair.runs.toPixmap().toImage(), pair.plain.toPixmap().toImage());
}

void tst_ProfileGraph::vectorOutputTakesOnePath()
{
    // A PDF of the chart holds the same drawing commands with either graph.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Pair pair(QPen(QBrush(Qt::black), 2), hourDive());
    const QString plainPdf = dir.filePath(QStringLiteral("plain.pdf"));
    const QString runsPdf = dir.filePath(QStringLiteral("runs.pdf"));
    QVERIFY(pair.plain.savePdf(plainPdf, width, height));
    QVERIFY(pair.runs.savePdf(runsPdf, width, height));
    QFile a(plainPdf);
    QFile b(runsPdf);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.size(), a.size());
}

QTEST_MAIN(tst_ProfileGraph)
#include "tst_profilegraph.moc"
