/*
 * Checks TissueTracker's compartment arithmetic against an independent reference. The reference
 * covers the half-time tables and the inert fractions breathingGas picks for the loop, open
 * circuit and surface. It also covers the inspired inert pressure, and advance, which moves 16
 * nitrogen and 16 helium loadings over one time step. trackSample is run on two LogSample objects,
 * and the later one receives the loadings carried from the earlier one. The helpers below
 * recompute the same numbers by hand: pressures are in mbar, 56 mbar is taken off the ambient
 * pressure, and a PPO2 given in bar is used in mbar. A final dive profile chains advance over
 * hundreds of steps and compares it with the hand-computed chain.
 */
#include "logmodel/tissuetracker.h"

#include "logmodel/logsample.h"
#include "logmodel/vyloggasmanagement.h"

#include <QtTest>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Loadings = std::array<double, TissueTracker::CompartmentCount>;

// The published ZH-L16 A half-times, written out again so that the program's table is checked
// against an independent copy.
constexpr double NitrogenHalfTimes[16] = {4.0,   8.0,   12.5,  18.5,  27.0,  38.3,  54.3,  77.0,
                                          109.0, 146.0, 187.0, 239.0, 305.0, 390.0, 498.0, 635.0};
constexpr double HeliumHalfTimes[16] = {1.51,  3.02,  4.72,  6.99,  10.21,  14.48,  20.53,  29.11,
                                        41.20, 55.19, 70.69, 90.34, 115.29, 147.42, 188.24, 240.03};

// The Haldane equation in its exponential form: P(t) = Pi + (P0 - Pi) * e^(-ln 2 * t / T).
double haldane(double start, double inspired, double seconds, double halfTimeMinutes)
{
    // Half-times are in minutes and the step in seconds, hence 60 * T. For 60 s on a 4 min
    // compartment, the gap to the inspired pressure shrinks to 2^(-0.25), about 0.841 of itself.
    return inspired
        + (start - inspired) * std::exp(-std::log(2.0) * seconds / (60.0 * halfTimeMinutes));
}

// One point of the generated profile. Ambient is 1013 mbar plus 100 mbar per metre, ppo2 is the
// loop set-point, and inDive decides between loop gas and air.
struct Sample
{
    double time;
    double ambient; // mbar
    double ppo2; // bar
    bool inDive;
};

} // namespace

class tst_TissueTracker : public QObject
{
    Q_OBJECT

private slots:
    // Indices outside 0..15 give 0 rather than a table value.
    void halfTimes()
    {
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(TissueTracker::nitrogenHalfTime(i), NitrogenHalfTimes[i]);
            QCOMPARE(TissueTracker::heliumHalfTime(i), HeliumHalfTimes[i]);
        }
        QCOMPARE(TissueTracker::nitrogenHalfTime(-1), 0.0);
        QCOMPARE(TissueTracker::heliumHalfTime(16), 0.0);
    }

    // On the loop, the diluent's inert gases are scaled to fill what the set-point leaves. 10/50
    // is 90 % inert, so nitrogen is 40/90 and helium 50/90 of that share, and ppo2 is the
    // set-point in mbar. Open circuit keeps the absolute fractions and has no set-point. At the
    // surface the gas is air, whatever the diluent.
    void breathingGas_data()
    {
        QTest::addColumn<double>("o2");
        QTest::addColumn<double>("he");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("inDive");
        QTest::addColumn<double>("fN2");
        QTest::addColumn<double>("fHe");
        QTest::addColumn<double>("ppo2");
        QTest::newRow("loop, air diluent") << 21.0 << 0.0 << true << true << 1.0 << 0.0 << 1300.0;
        QTest::newRow("loop, trimix 10/50")
            << 10.0 << 50.0 << true << true << 40.0 / 90 << 50.0 / 90 << 1300.0;
        QTest::newRow("open circuit, nitrox 32")
            << 32.0 << 0.0 << false << true << 0.68 << 0.0 << 0.0;
        QTest::newRow("surface on the loop") << 10.0 << 50.0 << true << false << 0.79 << 0.0 << 0.0;
        QTest::newRow("oxygen diluent") << 100.0 << 0.0 << true << true << 0.0 << 0.0 << 1300.0;
        // 60 + 50 = 110 %, and nitrogen cannot go below 0, so helium is the whole inert share.
        QTest::newRow("corrupt mix above 100 %")
            << 60.0 << 50.0 << true << true << 0.0 << 1.0 << 1300.0;
        // A negative helium value counts as none: nitrogen is 100 - 21 = 79 %.
        QTest::newRow("negative helium") << 21.0 << -30.0 << false << true << 0.79 << 0.0 << 0.0;
    }

    void breathingGas()
    {
        QFETCH(double, o2);
        QFETCH(double, he);
        QFETCH(bool, closed);
        QFETCH(bool, inDive);
        QFETCH(double, fN2);
        QFETCH(double, fHe);
        QFETCH(double, ppo2);
        // 1.3 bar is the set-point; the fractions must match within rounding and may never be
        // negative.
        const auto gas = TissueTracker::breathingGas(o2, he, closed, inDive, 1.3);
        QVERIFY(qAbs(gas.nitrogenFraction - fN2) < 1e-12);
        QVERIFY(qAbs(gas.heliumFraction - fHe) < 1e-12);
        QCOMPARE(gas.ppo2, ppo2);
        QVERIFY(gas.nitrogenFraction >= 0 && gas.heliumFraction >= 0);
    }

    void closedCircuitStep()
    {
        // 60 s at a mean 3000 mbar on the loop, diluent 21/0, PPO2 1.3 bar: 1644 mbar nitrogen.
        const auto gas = TissueTracker::breathingGas(21, 0, true, true, 1.3);
        // 3000 - 56 - 1300 = 1644 mbar of inert gas, all of it nitrogen for an air diluent.
        QCOMPARE(TissueTracker::inertPressure(3000, gas), 1644.0);
        Loadings n2;
        Loadings he;
        n2.fill(750);
        he.fill(100);
        Loadings outN2;
        Loadings outHe;
        // Separate output arrays here: the inputs must stay as they were.
        QVERIFY(TissueTracker::advance(n2.data(), he.data(), 60, 3000, gas, outN2.data(),
                                       outHe.data()));
        // 60 s is a quarter of compartment 0's 4 min half-time, so it takes up 1 - 2^(-0.25) of
        // the 894 mbar gap, about 142 mbar.
        const double share = 1 - std::pow(2.0, -0.25); // about 15.9 %
        QVERIFY(qAbs(outN2[0] - (750 + (1644 - 750) * share)) < 1e-9);
        QVERIFY(qAbs(share - 0.159) < 0.001);
        for (int i = 0; i < 16; ++i) {
            // Every compartment must match the reference; with no helium inspired, helium only
            // washes out.
            QVERIFY(qAbs(outN2[i] - haldane(750, 1644, 60, NitrogenHalfTimes[i])) < 1e-9);
            QVERIFY(qAbs(outHe[i] - haldane(100, 0, 60, HeliumHalfTimes[i])) < 1e-9);
        }
    }

    // Off the dive the loop is ignored. The tissues take up air, 0.79 * (1013 - 56) = 756.03 mbar
    // of nitrogen, while the 400 mbar of helium washes out.
    void surfaceStep()
    {
        const auto gas = TissueTracker::breathingGas(10, 50, true, false, 1.3);
        Loadings n2 {};
        Loadings he;
        he.fill(400);
        // Input and output are the same arrays, so advance must allow updating in place.
        QVERIFY(TissueTracker::advance(n2.data(), he.data(), 600, 1013, gas, n2.data(), he.data()));
        for (int i = 0; i < 16; ++i) {
            QVERIFY(qAbs(n2[i] - haldane(0, 0.79 * (1013 - 56), 600, NitrogenHalfTimes[i])) < 1e-9);
            QVERIFY(qAbs(he[i] - haldane(400, 0, 600, HeliumHalfTimes[i])) < 1e-9);
        }
    }

    // A negative or NaN step is refused and leaves the outputs at their -1 fill; a zero step
    // succeeds and copies the loadings unchanged.
    void timeSteps()
    {
        const auto gas = TissueTracker::breathingGas(21, 0, false, true, 0);
        Loadings n2;
        Loadings he;
        n2.fill(700);
        he.fill(5);
        Loadings out;
        Loadings outHe;
        out.fill(-1);
        outHe.fill(-1);
        QVERIFY(!TissueTracker::advance(n2.data(), he.data(), -0.001, 2000, gas, out.data(),
                                        outHe.data()));
        QVERIFY(!TissueTracker::advance(n2.data(), he.data(), qQNaN(), 2000, gas, out.data(),
                                        outHe.data()));
        QCOMPARE(out[0], -1.0);
        QCOMPARE(outHe[15], -1.0);
        QVERIFY(
            TissueTracker::advance(n2.data(), he.data(), 0, 2000, gas, out.data(), outHe.data()));
        QCOMPARE(out, n2);
        QCOMPARE(outHe, he);
    }

    void loadingsNeverGoNegative()
    {
        // A PPO2 above the dry ambient pressure, and a diluent without inert gas: the tissues
        // off-gas towards 0 and stop there.
        Loadings n2;
        Loadings he;
        n2.fill(800);
        he.fill(300);
        const auto highPpo2 = TissueTracker::breathingGas(21, 35, true, true, 1.6);
        // 1013 - 56 = 957 mbar of dry gas against a 1600 mbar set-point: the inert pressure is
        // held at 0, not -643.
        QCOMPARE(TissueTracker::inertPressure(1013, highPpo2), 0.0);
        const auto pureOxygen = TissueTracker::breathingGas(100, 0, true, true, 1.0);
        // 10000 one-minute steps alternate the two gases, neither of which gives any inert
        // pressure here.
        for (int step = 0; step < 10000; ++step) {
            QVERIFY(TissueTracker::advance(n2.data(), he.data(), 60, 1013,
                                           step % 2 ? highPpo2 : pureOxygen, n2.data(), he.data()));
            for (int i = 0; i < 16; ++i)
                QVERIFY(n2[i] >= 0 && he[i] >= 0);
        }
        // 10000 min is about 15.7 half-times of the slowest, 635 min, compartment, so its 800 mbar
        // falls to roughly 0.015.
        QVERIFY(n2[15] < 1);
        QVERIFY(he[0] < 1e-6);
    }

    // Rows set the gas the earlier sample reports; pN2 and pHe are the inspired pressures
    // trackSample must apply over the 30 s between the two samples.
    void sampleStep_data()
    {
        QTest::addColumn<double>("gasInUseO2");
        QTest::addColumn<int>("selected");
        QTest::addColumn<quint8>("modeFlags"); // bit 2 in a dive (of the later sample), bit 3 OC
        QTest::addColumn<double>("pN2");
        QTest::addColumn<double>("pHe");
        // These are the means of the two samples: ambient (2900 + 3100) / 2 = 3000 mbar and PPO2
        // (1.1 + 1.3) / 2 = 1.2 bar. That leaves 3000 - 56 - 1200 = 1744 mbar of inert gas.
        const double loop = 3000 - 56 - 1200; // mean ambient 3000 mbar, mean PPO2 1.2 bar
        // 18/45 leaves 37 % nitrogen and 45 % helium, 82 % inert in all, so the loop's inert share
        // splits 37/82 and 45/82.
        QTest::newRow("gas in use found in the table (18/45)")
            << 18.9 << 0 << quint8(0x04) << loop * 37 / 82 << loop * 45 / 82;
        QTest::newRow("not in the table: the selected diluent (21/0)")
            << 50.0 << 0 << quint8(0x04) << loop << 0.0;
        // With no diluent selected and no gas in use, all of the inert share counts as nitrogen.
        QTest::newRow("nothing selected: no oxygen, no helium")
            << qQNaN() << -1 << quint8(0x04) << loop << 0.0;
        // Bit 3 together with bit 2 is open circuit: fractions of the dry ambient pressure rather
        // than of the loop's share.
        QTest::newRow("open circuit on 18/45")
            << 18.0 << 0 << quint8(0x0C) << 0.37 * (3000 - 56) << 0.45 * (3000 - 56);
        // Without the dive bit the gas is air, whatever is in use.
        QTest::newRow("surface") << 18.0 << 0 << quint8(0x00) << 0.79 * (3000 - 56) << 0.0;
    }

    void sampleStep()
    {
        QFETCH(double, gasInUseO2);
        QFETCH(int, selected);
        QFETCH(quint8, modeFlags);
        QFETCH(double, pN2);
        QFETCH(double, pHe);

        VyLogGasManagement gases;
        gases.m_o2Percent[3] = 18; // diluent 2
        gases.m_hePercent[3] = 45;
        LogSample q(2, 8002012, 6);
        LogSample r(2, 8002012, 6);
        q.m_time = 100;
        r.m_time = 130;
        q.setAmbientPressure(2900);
        r.setAmbientPressure(3100);
        q.m_measuredPpo2C1 = 1.1;
        r.m_measuredPpo2C1 = 1.3;
        q.m_gasInUseO2 = gasInUseO2;
        q.m_gasInUseHe = 45;
        q.m_diluentSelected = selected;
        q.mutableState().m_gasO2Percent[0] = 21;
        q.mutableState().m_gasHePercent[0] = 0;
        q.mutableState().m_gasO2Percent[2] = 18;
        q.mutableState().m_gasHePercent[2] = 45;
        q.m_modeFlagsA = modeFlags;
        r.m_modeFlagsA = modeFlags;
        for (int i = 0; i < 16; ++i) {
            q.mutableState().m_tissueN2[i] = 700 + i;
            q.mutableState().m_tissueHe[i] = 10 * i;
            // The later sample's loadings start at -5, so any compartment left unwritten shows up.
            r.mutableState().m_tissueN2[i] = r.mutableState().m_tissueHe[i] = -5;
        }
        // The step uses the earlier sample's loadings and gas with the mean pressures of both
        // samples; the results land in the later sample's state.
        QVERIFY(TissueTracker::trackSample(q, r, gases));
        for (int i = 0; i < 16; ++i) {
            QVERIFY(qAbs(r.state().m_tissueN2[i] - haldane(700 + i, pN2, 30, NitrogenHalfTimes[i]))
                    < 1e-9);
            QVERIFY(qAbs(r.state().m_tissueHe[i] - haldane(10 * i, pHe, 30, HeliumHalfTimes[i]))
                    < 1e-9);
        }

        // Time running backwards: the later sample keeps what it had.
        r.m_time = 99;
        r.mutableState().m_tissueN2[0] = -5;
        QVERIFY(!TissueTracker::trackSample(q, r, gases));
        QCOMPARE(r.state().m_tissueN2[0], -5.0);
    }

    void multiLevelDiveMatchesHaldane()
    {
        // Descent at 18 m/min to 40 m, 20 min there, ascent to 21 m, 15 min, ascent with stops
        // at 9, 6 and 3 m and the surface: one sample every 10 s, trimix 18/45 diluent on the
        // loop at 1.2 bar, open circuit for the last stop.
        std::vector<Sample> samples;
        double t = 0;
        // hold adds one sample every 10 s at a fixed depth and advances the shared t. travel does
        // the same along a straight line between two depths, always in the dive.
        auto hold = [&](double depth, double seconds, double ppo2, bool inDive) {
            for (double end = t + seconds; t < end; t += 10)
                samples.push_back({t, 1013 + 100 * depth, ppo2, inDive});
        };
        auto travel = [&](double from, double to, double metresPerMinute, double ppo2) {
            // For example, 0 to 40 m at 18 m/min takes 40 / 18 * 60 = 133.3 s, which is 14
            // samples.
            const double seconds = std::abs(to - from) / metresPerMinute * 60;
            for (double s = 0; s < seconds; s += 10, t += 10)
                samples.push_back({t, 1013 + 100 * (from + (to - from) * s / seconds), ppo2, true});
        };
        hold(0, 60, 0.7, false);
        travel(0, 40, 18, 0.9);
        hold(40, 1200, 1.2, true);
        travel(40, 21, 9, 1.2);
        hold(21, 900, 1.2, true);
        travel(21, 9, 9, 1.2);
        hold(9, 300, 1.3, true);
        hold(6, 300, 1.3, true);
        hold(3, 600, 0.0, true); // open circuit: the diluent's own fractions
        hold(0, 1800, 0.0, false);

        Loadings n2;
        Loadings he {};
        // Start saturated with surface air: 0.79 * (1013 - 56) = 756.03 mbar of nitrogen and no
        // helium.
        n2.fill(0.79 * (1013 - 56));
        Loadings refN2 = n2;
        Loadings refHe = he;
        for (std::size_t k = 1; k < samples.size(); ++k) {
            const Sample &q = samples[k - 1];
            const Sample &r = samples[k];
            // Only the 3 m stop sits at 1313 mbar within the dive, which marks the open-circuit
            // leg.
            const bool openCircuit = q.ambient == 1013 + 300 && q.inDive;
            // The set-point is the mean of the two samples' values, as in the step sampleStep
            // checks.
            const auto gas = TissueTracker::breathingGas(18, 45, !openCircuit, r.inDive,
                                                         (q.ppo2 + r.ppo2) / 2);
            const double ambient = (q.ambient + r.ambient) / 2;
            QVERIFY(TissueTracker::advance(n2.data(), he.data(), r.time - q.time, ambient, gas,
                                           n2.data(), he.data()));

            // Independently: which gas, then Haldane per compartment.
            double pN2;
            double pHe;
            if (!r.inDive) {
                pN2 = 0.79 * (ambient - 56);
                pHe = 0;
            } else if (openCircuit) {
                pN2 = 0.37 * (ambient - 56);
                pHe = 0.45 * (ambient - 56);
            } else {
                // The inert share is held at 0 or above, then split 37/82 nitrogen and 45/82
                // helium for the 18/45 diluent.
                const double inert = std::max(0.0, ambient - 56 - 1000 * (q.ppo2 + r.ppo2) / 2);
                pN2 = inert * 37 / 82;
                pHe = inert * 45 / 82;
            }
            for (int i = 0; i < 16; ++i) {
                refN2[i] = haldane(refN2[i], pN2, r.time - q.time, NitrogenHalfTimes[i]);
                refHe[i] = haldane(refHe[i], pHe, r.time - q.time, HeliumHalfTimes[i]);
            }
        }
        for (int i = 0; i < 16; ++i) {
            // QVERIFY2 names the failing compartment.
            QVERIFY2(qAbs(n2[i] - refN2[i]) < 1e-6, qPrintable(QString::number(i)));
            QVERIFY2(qAbs(he[i] - refHe[i]) < 1e-6, qPrintable(QString::number(i)));
        }
        // Sanity of the profile itself: the fast helium compartment has nearly cleared after
        // 30 minutes at the surface, the slow nitrogen one is still loaded above the surface.
        QVERIFY(he[0] < 1);
        QVERIFY(n2[15] > 0.79 * (1013 - 56));
    }
};

QTEST_GUILESS_MAIN(tst_TissueTracker)
#include "tst_tissuetracker.moc"
