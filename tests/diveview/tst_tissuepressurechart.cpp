// The tissue-pressure chart on a session decoded from stated record lines: the bars of the sample
// at the cursor in mbar and in percent of the compartments' limits (limits worked out here from
// the published coefficients), the limit line, the axis texts and ranges, the empty states.

#include "diveview/profilechart.h"
#include "diveview/qcustomplotext.h"
#include "diveview/tissuepressurechart.h"
#include "linelog.h"
#include "logmodel/vylogsession.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <qcustomplot.h>

using namespace SessionLines;

namespace {

constexpr double diveStart = 60;
constexpr double tissueTime = 80; // the sample that carries the tissue records
constexpr int surfaceMbar = 1013;
constexpr int gfHigh = 85;

// Compartment 1 pure nitrogen, compartment 8 without inert gas, compartment 16 a mix.
struct Loadings
{
    double nitrogen[16];
    double helium[16];
};

Loadings loadings()
{
    Loadings l {};
    for (int i = 0; i < 16; ++i) {
        l.nitrogen[i] = 500 + 37 * i;
        l.helium[i] = i == 0 ? 0 : 200 + 11 * i;
    }
    l.nitrogen[7] = 0;
    l.helium[7] = 0;
    return l;
}

// Power on, a dive from 60 s to 110 s with a PPO2 sample every 10 s; a Deco record (surface
// pressure) and GF High 85 in the configuration; the tissue records on the sample at 80 s.
QStringList diveLines(bool withTissues = true)
{
    const Loadings l = loadings();
    QStringList lines = {f23Stamp(2, 0x00, 0, 0),
                         f23StartOfDive(diveStart, 7, 1, 60, surfaceMbar),
                         LineLog::configurationWithGf(diveStart, 30, gfHigh),
                         f23Ppo2(70, 2013),
                         LineLog::decoWithSurface(72, surfaceMbar),
                         f23Ppo2(tissueTime, 2513)};
    if (withTissues)
        lines += LineLog::tissueSet(tissueTime, l.nitrogen, l.helium);
    lines << f23Ppo2(90, 2513) << f23Ppo2(100, 2013) << f23Configuration(105, 0)
          << f23EndOfDive(110, 7, 1, 110, 50, 1500) << f23Stamp(2, 0x7F, 120, 120);
    return lines;
}

// The tolerated pressure at the surface reduced by GF High, from the ZH-L16C coefficients of
// the first and the last compartment (a in bar).
double limit(int compartment, double n2, double he)
{
    const double aN2 = compartment == 0 ? 1.2599 : 0.2327;
    const double bN2 = compartment == 0 ? 0.5050 : 0.9653;
    const double aHe = compartment == 0 ? 1.7424 : 0.5119;
    const double bHe = compartment == 0 ? 0.4245 : 0.9267;
    const double a = 1000 * (n2 * aN2 + he * aHe) / (n2 + he);
    const double b = (n2 * bN2 + he * bHe) / (n2 + he);
    const double g = gfHigh / 100.0;
    // M-value at the surface pressure, reduced by the gradient factor.
    const double mValue = surfaceMbar / b + a;
    return surfaceMbar + g * (mValue - surfaceMbar);
}

QVector<double> values(const QCPBars *bars)
{
    QVector<double> v;
    for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it)
        v.append(it->value);
    return v;
}

QVector<double> keys(const QCPBars *bars)
{
    QVector<double> k;
    for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it)
        k.append(it->key);
    return k;
}

int limitLines(QCustomPlot &plot)
{
    int count = 0;
    for (int i = 0; i < plot.itemCount(); ++i) {
        auto *line = qobject_cast<QCPItemLine *>(plot.item(i));
        if (line && line->start->coords().y() == 100 && line->end->coords().y() == 100
            && line->start->coords().x() < 0 && line->end->coords().x() > 17)
            ++count;
    }
    return count;
}

} // namespace

class tst_TissuePressureChart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void absoluteBarsAreTheSamplesPressures();
    void percentOfTheCompartmentLimits();
    void limitLineOnlyInPercentMode();
    void axisTexts();
    void emptyStates_data();
    void emptyStates();
    void withoutReferencePressure();
    void sampleWithoutLimitShowsZero_data();
    void sampleWithoutLimitShowsZero();
    void focusedPlotGoesCleanly();

private:
    // The chart at a session time of the given session (the tissue dive's by default).
    void draw(bool absolute, double sessionTime, bool plotShown = true,
              const VyLogSession *session = nullptr);
    QTemporaryDir m_dir;
    QSharedPointer<VyLog> m_log;
    std::unique_ptr<QCustomPlotExt> m_plot;
    TissuePressureChart *m_chart = nullptr;
    bool m_absolute = false;
};

void tst_TissuePressureChart::initTestCase()
{
    QCOMPARE(ProgramLook::apply(), QString());
    m_log = LineLog::load(diveLines(), m_dir.filePath(QStringLiteral("tissues.ccl")));
    QVERIFY(m_log);
    const VyLogSession &session = *m_log->currentSession();
    QCOMPARE(session.startOfDiveTime(), diveStart);
    QVERIFY(session.sampleAtTime(tissueTime + 1));
    QCOMPARE(session.sampleAtTime(tissueTime + 1)->m_time, tissueTime);
}

void tst_TissuePressureChart::init()
{
    m_plot = std::make_unique<QCustomPlotExt>();
    m_plot->resize(700, 400);
    m_chart = TissuePressureChart::forPlot(m_plot.get());
    QVERIFY(m_chart);
    QCOMPARE(TissuePressureChart::forPlot(m_plot.get()), m_chart);
    // The window's range guard: no negative lower bound, headroom above the highest column.
    connect(m_plot->yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange &range) {
                ProfileChart::tissueRangeChanged(m_plot->yAxis, range, m_absolute);
            });
    m_chart->setup(false);
}

void tst_TissuePressureChart::cleanup()
{
    m_plot.reset();
}

// The chart at a session time, with the profile's offset (the dive start) between them.
void tst_TissuePressureChart::draw(bool absolute, double sessionTime, bool plotShown,
                                   const VyLogSession *session)
{
    m_absolute = absolute;
    TissuePressureChart::Input input;
    input.session = session ? session : m_log->currentSession();
    input.plotShown = plotShown;
    input.timeOffset = diveStart;
    input.time = sessionTime - diveStart;
    input.absolute = absolute;
    m_chart->update(input);
}

void tst_TissuePressureChart::absoluteBarsAreTheSamplesPressures()
{
    // A cursor between two samples shows the earlier one.
    draw(true, tissueTime + 5);
    const Loadings l = loadings();
    QVector<double> keys1to16;
    QVector<double> n2;
    QVector<double> he;
    double highest = 0;
    for (int i = 0; i < 16; ++i) {
        keys1to16 << i + 1;
        n2 << l.nitrogen[i];
        he << l.helium[i];
        highest = std::max(highest, l.nitrogen[i] + l.helium[i]);
    }
    QCOMPARE(keys(m_chart->nitrogenBars()), keys1to16);
    QCOMPARE(values(m_chart->nitrogenBars()), n2);
    QCOMPARE(values(m_chart->heliumBars()), he);
    QCOMPARE(m_chart->heliumBars()->barBelow(), m_chart->nitrogenBars());
    // The axis reaches the highest column with a tenth to spare.
    QCOMPARE(m_plot->yAxis->range().lower, 0.0);
    QCOMPARE(m_plot->yAxis->range().upper, highest * 1.1);
    WidgetPicture::save(m_plot.get(), QStringLiteral("tissue-absolute"));
}

void tst_TissuePressureChart::percentOfTheCompartmentLimits()
{
    draw(false, tissueTime + 5);
    const Loadings l = loadings();
    const QVector<double> n2 = values(m_chart->nitrogenBars());
    const QVector<double> he = values(m_chart->heliumBars());
    QCOMPARE(n2.size(), 16);
    QCOMPARE(he.size(), 16);
    for (int compartment : {0, 15}) {
        const double n = l.nitrogen[compartment];
        const double h = l.helium[compartment];
        const double tolerated = limit(compartment, n, h);
        QVERIFY2(std::abs(n2[compartment] - 100 * n / tolerated) < 1e-9,
                 qPrintable(QString::number(compartment)));
        QVERIFY(std::abs(he[compartment] - 100 * h / tolerated) < 1e-9);
    }
    // No inert gas: two zero bars.
    QCOMPARE(n2[7], 0.0);
    QCOMPARE(he[7], 0.0);
    // The percent axis shows at least 150 %.
    QVERIFY(m_plot->yAxis->range().upper >= 150);
    WidgetPicture::save(m_plot.get(), QStringLiteral("tissue-percent"));
}

void tst_TissuePressureChart::limitLineOnlyInPercentMode()
{
    QCOMPARE(limitLines(*m_plot), 1); // set up in percent mode
    draw(false, tissueTime + 5);
    draw(false, tissueTime + 15);
    QCOMPARE(limitLines(*m_plot), 1);
    QCOMPARE(m_plot->itemCount(), 1);
    draw(true, tissueTime + 5);
    QCOMPARE(m_plot->itemCount(), 0);
    draw(false, tissueTime + 5);
    QCOMPARE(limitLines(*m_plot), 1);
    QCOMPARE(m_plot->itemCount(), 1);
}

void tst_TissuePressureChart::axisTexts()
{
    draw(false, tissueTime + 5);
    QCOMPARE(m_plot->yAxis->label(), QStringLiteral("TISSUE PRESSURE\n(% OF LIMIT)"));
    QCOMPARE(m_plot->xAxis->label(), QStringLiteral("COMPARTMENTS"));
    QCOMPARE(m_plot->xAxis->range().lower, 0.0);
    QCOMPARE(m_plot->xAxis->range().upper, 17.0);
    QCOMPARE(m_plot->legend->itemCount(), 2);
    auto *first = qobject_cast<QCPPlottableLegendItem *>(m_plot->legend->item(0));
    auto *second = qobject_cast<QCPPlottableLegendItem *>(m_plot->legend->item(1));
    QVERIFY(first && second);
    QCOMPARE(first->plottable()->name(), QStringLiteral("HELIUM"));
    QCOMPARE(second->plottable()->name(), QStringLiteral("NITROGEN"));

    // One label per compartment, whatever the width.
    for (int width : {700, 250}) {
        m_plot->resize(width, 400);
        m_plot->replot();
        QStringList labels;
        for (const QString &label : m_plot->xAxis->tickVectorLabels()) {
            if (!label.isEmpty())
                labels << label;
        }
        QStringList expected;
        for (int i = 1; i <= 16; ++i)
            expected << QString::number(i);
        QCOMPARE(labels, expected);
    }
    draw(true, tissueTime + 5);
    QCOMPARE(m_plot->yAxis->label(), QStringLiteral("TISSUE PRESSURE\n(mBar)"));
}

void tst_TissuePressureChart::emptyStates_data()
{
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<double>("sessionTime");
    QTest::addColumn<bool>("plotShown");
    QTest::addColumn<int>("bars");
    QTest::addColumn<double>("axisHigh");
    // Before the tissue records every pressure is 0: the axis spans the session's reference
    // pressure, the largest column of the first tissue set.
    double reference = 0;
    const Loadings l = loadings();
    for (int i = 0; i < 16; ++i)
        reference = std::max(reference, l.nitrogen[i] + l.helium[i]);
    QTest::newRow("absolute, all zero") << true << 75.0 << true << 16 << reference * 1.1;
    QTest::newRow("percent, all zero") << false << 75.0 << true << 16 << 150.0;
    QTest::newRow("no plot shown") << false << tissueTime + 5 << false << 0 << 150.0;
}

void tst_TissuePressureChart::emptyStates()
{
    QFETCH(bool, absolute);
    QFETCH(double, sessionTime);
    QFETCH(bool, plotShown);
    QFETCH(int, bars);
    QFETCH(double, axisHigh);
    draw(absolute, sessionTime, plotShown);
    QCOMPARE(m_chart->nitrogenBars()->data()->size(), bars);
    QCOMPARE(m_chart->heliumBars()->data()->size(), bars);
    for (const QCPBars *set : {m_chart->nitrogenBars(), m_chart->heliumBars()}) {
        for (double value : values(set))
            QCOMPARE(value, 0.0);
    }
    QCOMPARE(m_plot->yAxis->range().lower, 0.0);
    QVERIFY2(qFuzzyCompare(m_plot->yAxis->range().upper, axisHigh),
             qPrintable(QString::number(m_plot->yAxis->range().upper)));
}

void tst_TissuePressureChart::withoutReferencePressure()
{
    // A session without tissue records has no reference pressure: the absolute axis keeps its
    // own range of 1000 mbar instead of an empty or negative one.
    const QSharedPointer<VyLog> log
        = LineLog::load(diveLines(false), m_dir.filePath(QStringLiteral("none.ccl")));
    QVERIFY(log);
    QCOMPARE(log->currentSession()->maxTissueLoad(), -1.0);
    draw(true, tissueTime + 5, true, log->currentSession());
    QCOMPARE(m_chart->nitrogenBars()->data()->size(), 16);
    QCOMPARE(m_plot->yAxis->range().lower, 0.0);
    QCOMPARE(m_plot->yAxis->range().upper, 1000.0);
}

void tst_TissuePressureChart::sampleWithoutLimitShowsZero_data()
{
    QTest::addColumn<double>("nitrogen");
    QTest::addColumn<double>("helium");
    QTest::addColumn<double>("surface");
    QTest::addColumn<double>("gf");
    QTest::addColumn<double>("n2Percent");
    // No surface pressure and no GF High (a sample before the first Deco record): no limit.
    QTest::newRow("no limit") << 800.0 << 100.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("no inert gas") << 0.0 << 0.0 << 1013.0 << 85.0 << 0.0;
    // GF High 0: the limit is the surface pressure itself.
    QTest::newRow("gf 0") << 1013.0 << 0.0 << 1013.0 << 0.0 << 100.0;
}

void tst_TissuePressureChart::sampleWithoutLimitShowsZero()
{
    QFETCH(double, nitrogen);
    QFETCH(double, helium);
    QFETCH(double, surface);
    QFETCH(double, gf);
    QFETCH(double, n2Percent);
    const TissuePressureChart::Column column
        = TissuePressureChart::percentOfLimit(0, nitrogen, helium, surface, gf);
    QCOMPARE(column.nitrogen, n2Percent);
    QVERIFY(std::isfinite(column.helium));
}

// A plot that has the focus when it goes sends its focus events from QWidget's destructor, when
// it is no longer a QCustomPlot: the chart watching it must not take it for one (the sanitizer
// build stops the test on such a cast).
void tst_TissuePressureChart::focusedPlotGoesCleanly()
{
    QWidget window;
    auto *plot = new QCustomPlotExt(&window);
    QPointer<TissuePressureChart> chart = TissuePressureChart::forPlot(plot);
    QVERIFY(chart);
    plot->setFocusPolicy(Qt::StrongFocus);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    plot->setFocus();
    QTRY_VERIFY(plot->hasFocus());
    delete plot;
    QVERIFY(chart.isNull());
}

QTEST_MAIN(tst_TissuePressureChart)
#include "tst_tissuepressurechart.moc"
