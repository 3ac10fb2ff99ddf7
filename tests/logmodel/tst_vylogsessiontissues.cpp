// Tissue tracking through a session: the loadings of every sample after the handset's own tissue
// records against an independent Haldane calculation written here, with its own half-time table.

#include "tst_vylogsession_lines.h"

#include "logmodel/logsample.h"
#include "logmodel/vylogsession.h"

#include <QtTest>

#include <array>
#include <cmath>

using namespace SessionLines;

namespace {

// Buhlmann ZH-L16 A half-times in minutes (nitrogen, helium).
constexpr double NitrogenMinutes[16] = {4.0,   8.0,   12.5,  18.5,  27.0,  38.3,  54.3,  77.0,
                                        109.0, 146.0, 187.0, 239.0, 305.0, 390.0, 498.0, 635.0};
constexpr double HeliumMinutes[16] = {1.51,  3.02,  4.72,  6.99,  10.21,  14.48,  20.53,  29.11,
                                      41.20, 55.19, 70.69, 90.34, 115.29, 147.42, 188.24, 240.03};

constexpr float StartNitrogen = 750;
constexpr float StartHelium = 250;

struct Level
{
    double time;
    int ambient; // mbar
    int ppo2; // centibar, controller 1
    int modeFlags;
};

// One sample as the session should produce it.
struct Point
{
    double time;
    double ambient;
    double ppo2; // bar
    bool inDive;
    bool openCircuit;
};

using Loadings = std::array<double, 16>;

// P(t) = Pi + (P0 - Pi) * e^(-k t), k = ln 2 / half-time.
double haldane(double start, double inspired, double seconds, double halfTimeMinutes)
{
    const double k = std::log(2.0) / (halfTimeMinutes * 60.0);
    return inspired + (start - inspired) * std::exp(-k * seconds);
}

// One step from q to r with the diluent o2/he, as the handset's model describes it: the loop's
// inert pressure is the dry ambient pressure less the oxygen, shared as the diluent's inert part;
// open circuit breathes the diluent itself; out of a dive, air.
void step(const Point &q, const Point &r, int o2, int he, Loadings &n2, Loadings &heLoad)
{
    double pctN2 = 100.0 - o2 - he;
    double pctHe = he;
    if (!r.inDive) {
        pctN2 = 79;
        pctHe = 0;
    }
    double fN2 = pctN2 / 100.0;
    double fHe = pctHe / 100.0;
    double oxygen = 0;
    if (!q.openCircuit && r.inDive) {
        const double inert = pctN2 + pctHe;
        fN2 = inert > 0 ? pctN2 / inert : 0;
        fHe = inert > 0 ? pctHe / inert : 0;
        oxygen = (q.ppo2 + r.ppo2) / 2.0 * 1000.0;
    }
    const double inertPressure = std::max(0.0, (q.ambient + r.ambient) / 2.0 - 56.0 - oxygen);
    const double seconds = r.time - q.time;
    for (int i = 0; i < 16; ++i) {
        n2[i] = haldane(n2[i], inertPressure * fN2, seconds, NitrogenMinutes[i]);
        heLoad[i] = haldane(heLoad[i], inertPressure * fHe, seconds, HeliumMinutes[i]);
    }
}

// The lines of a dive on one diluent through the given levels, and the samples they make. A
// change of mode is logged as a Configuration line, which starts a sample of its own holding the
// last ambient pressure and PPO2. The handset's tissue records follow the first PPO2 line.
void buildDive(const QList<Level> &levels, int o2, int he, QStringList &lines, QList<Point> &points,
               int &firstTracked)
{
    lines = QStringList {f23Stamp(2, 0, 0, 0), f23GasMixes(0, o2, he), f23Deco(0, 0, o2, he)};
    points.clear();
    int flags = -1;
    double ambient = 0;
    double ppo2 = 0;
    for (int i = 0; i < levels.size(); ++i) {
        const Level &level = levels.at(i);
        const auto point = [&](double a, double p) {
            return Point {level.time, a, p, (level.modeFlags & InDive) != 0,
                          (level.modeFlags & OpenCircuit) != 0};
        };
        if (level.modeFlags != flags) {
            lines << f23Configuration(level.time, level.modeFlags);
            points << point(ambient, ppo2);
            flags = level.modeFlags;
        }
        lines << f23Ppo2(level.time, level.ambient, level.ppo2);
        ambient = level.ambient;
        ppo2 = level.ppo2 / 100.0;
        points << point(ambient, ppo2);
        if (i == 0) {
            lines << f23TissueSet(level.time, StartNitrogen, StartHelium);
            firstTracked = int(points.size()) - 1;
        }
    }
}

} // namespace

class tst_VyLogSessionTissues : public QObject
{
    Q_OBJECT

private slots:
    void oneMinuteOnTheLoop();
    void matchesHaldane_data();
    void matchesHaldane();
    void untouchedWithoutTissueRecords();
    void negativeTimeStepKeepsValues();
};

void tst_VyLogSessionTissues::oneMinuteOnTheLoop()
{
    // 60 s at a mean of 3000 mbar on 21/0 with PPO2 1.3: 1644 mbar of nitrogen, toward which
    // compartment 1 moves 1 - 2^-0.25 of the way.
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    QStringList lines {f23Stamp(2, 0, 0, 0), f23GasMixes(0, 21, 0), f23Deco(0, 0, 21, 0),
                       f23Configuration(0, InDive), f23Ppo2(0, 3000)};
    lines << f23TissueSet(0, StartNitrogen, 0) << f23Ppo2(60, 3000);
    feed(session, lines);
    const VyLogSession::TissueLoadings last = session.sampleTissues(session.sampleCount() - 1);
    const double expected = 750.0 + (1644.0 - 750.0) * (1.0 - std::pow(2.0, -0.25));
    QVERIFY(qAbs(last.nitrogen[0] - expected) < 1e-9);
    QCOMPARE(last.helium[0], 0.0);
}

void tst_VyLogSessionTissues::matchesHaldane_data()
{
    QTest::addColumn<QList<Level>>("levels");
    QTest::addColumn<int>("o2");
    QTest::addColumn<int>("he");

    const int loop = InDive;
    const int bailout = InDive | OpenCircuit;
    // Down to 30 m and 40 m, up to 10 m, a bail-out, then the surface.
    const QList<Level> multiLevel {
        {0, 1000, 70, loop},        {60, 3000, 130, loop},      {180, 4000, 130, loop},
        {600, 5000, 130, loop},     {900, 2000, 110, loop},     {1500, 2000, 130, loop},
        {1560, 2000, 130, bailout}, {1800, 1500, 130, bailout}, {1900, 1000, 21, 0},
        {3600, 1000, 21, 0},
    };
    QTest::newRow("trimix multi-level dive") << multiLevel << 18 << 45;
    QTest::newRow("air diluent multi-level dive") << multiLevel << 21 << 0;
    // Many tracked samples after the one tissue set: their loadings are carried forward from
    // kept ones when asked for, which must give what tracking every step gave.
    QList<Level> longRun;
    for (int k = 0; k < 200; ++k)
        longRun << Level {10.0 * k, 1000 + 20 * (k < 100 ? k : 200 - k), 130, loop};
    QTest::newRow("long tracked run") << longRun << 18 << 45;
    // A diluent without inert gas gives no inert pressure on the loop.
    QTest::newRow("oxygen diluent") << multiLevel << 100 << 0;
    // A PPO2 above the dry ambient pressure leaves no room for inert gas: loadings decay, never
    // below zero.
    QTest::newRow("PPO2 above ambient")
        << QList<Level> {{0, 1000, 160, loop}, {600, 1000, 160, loop}, {3000, 1200, 160, loop}}
        << 21 << 0;
}

void tst_VyLogSessionTissues::matchesHaldane()
{
    QFETCH(QList<Level>, levels);
    QFETCH(int, o2);
    QFETCH(int, he);

    QStringList lines;
    QList<Point> points;
    int first = 0;
    buildDive(levels, o2, he, lines, points, first);
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    feed(session, lines);
    QCOMPARE(session.sampleCount(), int(points.size()));

    Loadings n2;
    Loadings helium;
    n2.fill(StartNitrogen);
    helium.fill(StartHelium);
    for (int k = first; k < points.size(); ++k) {
        const LogSample *sample = session.sampleAt(k);
        const VyLogSession::TissueLoadings tissues = session.sampleTissues(k);
        QCOMPARE(sample->m_time, points.at(k).time);
        if (k > first)
            step(points.at(k - 1), points.at(k), o2, he, n2, helium);
        for (int i = 0; i < 16; ++i) {
            const QByteArray where
                = QStringLiteral("sample %1, compartment %2").arg(k).arg(i + 1).toLatin1();
            QVERIFY2(qAbs(tissues.nitrogen[i] - n2[i]) < 1e-6, where.constData());
            QVERIFY2(qAbs(tissues.helium[i] - helium[i]) < 1e-6, where.constData());
            QVERIFY2(tissues.nitrogen[i] >= 0 && tissues.helium[i] >= 0, where.constData());
        }
    }
}

void tst_VyLogSessionTissues::untouchedWithoutTissueRecords()
{
    QStringList lines;
    QList<Point> points;
    int first = 0;
    buildDive({{0, 1000, 70, InDive}, {60, 3000, 130, InDive}, {120, 4000, 130, InDive}}, 21, 0,
              lines, points, first);
    // The same dive without the handset's tissue records, and with only the first five of them.
    for (int kept : {0, 5}) {
        QStringList partial;
        for (const QString &line : lines) {
            const int type = line.left(2).toInt(nullptr, 16);
            if (type < 0x21 || type > 0x26 || type - 0x21 < kept)
                partial << line;
        }
        VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
        feed(session, partial);
        QVERIFY(!session.tissuesKnown());
        const VyLogSession::TissueLoadings last = session.sampleTissues(session.sampleCount() - 1);
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(last.nitrogen[i], 0.0);
            QCOMPARE(last.helium[i], 0.0);
        }
    }
}

void tst_VyLogSessionTissues::negativeTimeStepKeepsValues()
{
    // A restart puts the clock back: the step is refused and the new sample keeps zeros.
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    QStringList lines {f23Stamp(2, 0, 0, 0), f23Configuration(0, InDive), f23Ppo2(600, 3000)};
    lines << f23TissueSet(600, StartNitrogen, 0);
    feed(session, lines);
    QTest::ignoreMessage(QtDebugMsg, "calcTissueTrackValues() - Invalid time span");
    session.addLine(9, f23Stamp(2, 0x1C, 0, 500), false);
    QCOMPARE(session.samples().last()->m_time, 500.0);
    QCOMPARE(session.sampleTissues(session.sampleCount() - 1).nitrogen[0], 0.0);
}

QTEST_GUILESS_MAIN(tst_VyLogSessionTissues)
#include "tst_vylogsessiontissues.moc"
