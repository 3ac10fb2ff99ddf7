// The active-data panel's readouts at a cursor time (depth and ascent rate between the PPO2
// samples around it, gas), the alarm table's texts and frame styles, and the summary texts.

#include "core/displayoptions.h"
#include "diveview/activedata.h"
#include "diveview/alarmtable.h"
#include "diveview/summarytexts.h"
#include "logmodel/vyloginformation.h"
#include "viewsamplelist.h"

#include <QtTest>

class tst_ActivePanel : public QObject
{
    Q_OBJECT

private slots:
    void readouts_data();
    void readouts();
    void samplesInTheSameSecond();
    void missingSampleChangesNothing();
    void gasTexts_data();
    void gasTexts();
    void frameStyles_data();
    void frameStyles();
    void alarmTexts();
    void framesCoverTheirBits();
    void summaryMinutes_data();
    void summaryMinutes();
    void summaryTexts_data();
    void summaryTexts();
};

namespace {

// PPO2 samples at 100, 110, 120 s at 10, 13 and 13 m, with a Time Stamp sample at 105 s.
ViewSampleList ascentSamples()
{
    // The third argument false marks the 105 s sample as not a PPO2 sample. Its 40 m depth would
    // pull the interpolation far off if it were used, so the readouts show that only PPO2 samples
    // count.
    ViewSampleList list;
    list.add(100, 10);
    list.add(105, 40, false);
    list.add(110, 13);
    list.add(120, 13);
    return list;
}

} // namespace

void tst_ActivePanel::readouts_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("metric");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("depth");
    QTest::addColumn<QString>("rate");
    // The Time Stamp sample's depth takes no part: the PPO2 samples on either side do.
    QTest::newRow("between, descending") << 6.0 << true << "0:00:06"
                                         << "11.8 (m)"
                                         << "-18.0 (m/min)";
    // The feet figures match 3.28084 ft per metre (11.8 m gives 38.7 ft, 18 m/min gives 59.1
    // ft/min). The summary's average depth uses a different factor.
    QTest::newRow("in feet") << 6.0 << false << "0:00:06"
                             << "38.7 (ft)"
                             << "-59.1 (ft/min)";
    // The cursor is at 100 + 15 = 115 s, between the 110 s and 120 s samples. Both are at 13 m, so
    // the depth is flat and the rate is zero.
    QTest::newRow("level") << 15.0 << true << "0:00:15"
                           << "13.0 (m)"
                           << "0.0 (m/min)";
    // Before the first sample the depth is the first sample's (not run on below the surface).
    QTest::newRow("before the dive") << -150.0 << true << "-0:02:30"
                                     << "10.0 (m)"
                                     << "-18.0 (m/min)";
}

// Each cursor x is relative to the dive start passed as 100, so the absolute time is 100 + x. For
// x = 6, the time is 106 s, between 10 m at 100 s and 13 m at 110 s: the depth is 10 + 0.6 × 3 =
// 11.8 m. The 3 m drop over 10 s gives 18 m/min, shown negative while descending.
void tst_ActivePanel::readouts()
{
    QFETCH(double, x);
    QFETCH(bool, metric);
    QFETCH(QString, time);
    QFETCH(QString, depth);
    QFETCH(QString, rate);
    const ViewSampleList samples = ascentSamples();
    ActiveData::Texts texts;
    QVERIFY(ActiveData::compute(samples, x, 100, metric, &texts));
    QCOMPARE(texts.diveTime, time);
    QCOMPARE(texts.depth, depth);
    QCOMPARE(texts.ascentRate, rate);
}

void tst_ActivePanel::samplesInTheSameSecond()
{
    // Two PPO2 samples within one whole second: the earlier one's depth, no rate.
    ViewSampleList samples;
    samples.add(100, 10);
    // At x = 0.5 the cursor sits at 100.5 s, between the samples at 100.4 s and 100.8 s. The
    // expected 11.0 m is the earlier of these two, not an interpolated value.
    samples.add(100.4, 11);
    samples.add(100.8, 12);
    ActiveData::Texts texts;
    QVERIFY(ActiveData::compute(samples, 0.5, 100, true, &texts));
    QCOMPARE(texts.depth, QStringLiteral("11.0 (m)"));
    QCOMPARE(texts.ascentRate, QStringLiteral("0.0 (m/min)"));
}

void tst_ActivePanel::missingSampleChangesNothing()
{
    ViewSampleList samples = ascentSamples();
    // Index 2 is the 110 s PPO2 sample, the one after a cursor at 106 s. Marking it missing makes
    // compute return false.
    samples.missing = {2};
    ActiveData::Texts texts;
    // Sets a marker value so the test can show that a failed compute leaves the output texts as
    // they were.
    texts.depth = QStringLiteral("kept");
    QVERIFY(!ActiveData::compute(samples, 6, 100, true, &texts));
    QCOMPARE(texts.depth, QStringLiteral("kept"));
    ViewSampleList empty;
    // A list with no samples also makes compute return false.
    QVERIFY(!ActiveData::compute(empty, 0, 0, true, &texts));
}

void tst_ActivePanel::gasTexts_data()
{
    QTest::addColumn<double>("o2");
    QTest::addColumn<double>("he");
    QTest::addColumn<bool>("openCircuit");
    QTest::addColumn<int>("diluent");
    QTest::addColumn<QString>("text");
    // The diluent table index is shown one higher: index 0 reads "DIL 1" and index 10 reads
    // "GAS11". A closed-circuit gas gets the DIL prefix; an open-circuit gas gets GAS.
    QTest::newRow("trimix") << 18.0 << 45.0 << false << 0 << "DIL 1 18/45";
    QTest::newRow("air") << 21.0 << 0.0 << false << 1 << "DIL 2 AIR";
    QTest::newRow("nitrox bail-out") << 32.0 << 0.0 << true << 2 << "GAS 3 32%Nx";
    QTest::newRow("oxygen") << 100.0 << 0.0 << true << 10 << "GAS11 100%O2";
    QTest::newRow("helium") << 0.0 << 100.0 << false << 3 << "DIL 4 100%HE";
    // When the mix is not in the table, the text has no number, only the prefix and the O2/He
    // pair.
    QTest::newRow("not in the table") << 30.0 << 30.0 << false << -1 << "DIL 30/30";
}

void tst_ActivePanel::gasTexts()
{
    QFETCH(double, o2);
    QFETCH(double, he);
    QFETCH(bool, openCircuit);
    QFETCH(int, diluent);
    QFETCH(QString, text);
    ViewSampleList samples = ascentSamples();
    for (ViewSample &s : samples.samples) {
        s.gasO2 = o2;
        s.gasHe = he;
        s.openCircuit = openCircuit;
    }
    if (diluent >= 0)
        samples.diluents.insert(qMakePair(int(o2), int(he)), diluent);
    ActiveData::Texts texts;
    QVERIFY(ActiveData::compute(samples, 5, 100, true, &texts));
    QCOMPARE(texts.gas, text);
}

void tst_ActivePanel::frameStyles_data()
{
    QTest::addColumn<quint64>("active");
    QTest::addColumn<quint64>("suppressed");
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("alert");
    QTest::addColumn<QString>("style");
    // Bit 20 is an alert frame (orange) and bit 28 is an alarm frame (red). The alert column tells
    // frameStyle which colour to use.
    const quint64 alert = quint64(1) << 20;
    const quint64 alarm = quint64(1) << 28;
    QTest::newRow("scrubber alert") << alert << quint64(0) << 20 << true
                                    << "QFrame {background-color: rgb(255,165,0); color: "
                                       "rgb(255,255,255); border: 1px solid rgb(255,165,0);} "
                                       "QLabel {border: none}";
    QTest::newRow("scrubber alarm") << alarm << quint64(0) << 28 << false
                                    << "QFrame {background-color: rgb(233,59,58); color: "
                                       "rgb(255,255,255); border: 1px solid rgb(239,59,58);} "
                                       "QLabel {border: none}";
    const QString black = QStringLiteral(
        "QFrame {background-color: rgb(0,0,0); color: rgb(255,255,255); border: 1px solid "
        "rgb(0,0,0);} QLabel {border: none}");
    // A bit that is both active and suppressed gets the black style.
    QTest::newRow("alert suppressed") << alert << alert << 20 << true << black;
    QTest::newRow("alarm suppressed") << alarm << alarm << 28 << false << black;
    const QString white = QStringLiteral(
        "QFrame {background-color: rgb(255,255,255); color: rgb(53,53,53); border: 1px solid "
        "rgb(230,230,230);} QLabel {border: none}");
    // The white style is used in two cases: the bit is suppressed but not active, or the active
    // word has some other bit set.
    QTest::newRow("suppressed only") << quint64(0) << alarm << 28 << false << white;
    QTest::newRow("another bit") << alarm << quint64(0) << 20 << true << white;
}

void tst_ActivePanel::frameStyles()
{
    QFETCH(quint64, active);
    QFETCH(quint64, suppressed);
    QFETCH(int, bit);
    QFETCH(bool, alert);
    QFETCH(QString, style);
    QCOMPARE(AlarmTable::frameStyle(active, suppressed, bit, alert), style);
}

void tst_ActivePanel::alarmTexts()
{
    const quint64 ceiling = quint64(1) << 17;
    const quint64 unnamed = quint64(1) << 40;
    // Bit 40 has no text. alarmTexts logs this debug message and leaves the bit out of the list.
    QTest::ignoreMessage(QtDebugMsg, "No text for alarm, index 40");
    QCOMPARE(AlarmTable::alarmTexts(ceiling | unnamed, 0), QStringList({"Ceiling Violation"}));
    // Lowest bit first; a suppressed bit says so.
    QCOMPARE(AlarmTable::alarmTexts(ceiling | 0x10 | (quint64(1) << 37), 0x10),
             QStringList({"C1 Cell Warning - Suppressed", "Ceiling Violation", "B2C2 Missing"}));
    QStringList list = {QStringLiteral("old")};
    // With no bits set, the optional output list is emptied, not appended to.
    AlarmTable::alarmTexts(0, 0, &list);
    QVERIFY(list.isEmpty());
}

void tst_ActivePanel::framesCoverTheirBits()
{
    // Every frame's bit has a text, and the three alerts are the alert bits.
    QStringList alerts;
    for (const AlarmTable::Frame &frame : AlarmTable::frames) {
        QVERIFY(!AlarmTable::text(frame.bit).isEmpty());
        if (frame.alert)
            alerts << AlarmTable::text(frame.bit);
    }
    // The alerts are collected in the order of AlarmTable::frames.
    QCOMPARE(alerts, QStringList({"Scrubber Alert", "CO2 Alert", "Gas Density Alert"}));
}

void tst_ActivePanel::summaryMinutes_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("text");
    // Zero minutes gives an empty text, not "0:00 (hh:mm)".
    QTest::newRow("none") << 0 << "";
    QTest::newRow("one") << 1 << "0:01 (hh:mm)";
    QTest::newRow("two hours five") << 125 << "2:05 (hh:mm)";
}

void tst_ActivePanel::summaryMinutes()
{
    QFETCH(int, minutes);
    QFETCH(QString, text);
    QCOMPARE(SummaryTexts::minutesText(minutes), text);
}

void tst_ActivePanel::summaryTexts_data()
{
    QTest::addColumn<bool>("metric");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QString>("depth");
    QTest::newRow("metric") << true << "20.5 (°C)"
                            << "10.0 (m)";
    // The summary's feet use the chart's 3.2568 per metre.
    QTest::newRow("imperial") << false << "68.9 (°F)"
                              << "32.6 (ft)";
}

void tst_ActivePanel::summaryTexts()
{
    QFETCH(bool, metric);
    QFETCH(QString, temperature);
    QFETCH(QString, depth);
    VyLogInformation info;
    // Both times are in minutes. 6000 minutes reads "100:00" because hours do not wrap at 24, and
    // 125 minutes reads "2:05".
    info.m_totalTimeSwitchedOn = 6000;
    info.m_totalDiveTime = 125;
    // A zero elapsed-on time gives an empty text.
    info.m_elapsedOnTime = 0;
    // The pressure is rounded to whole millibars (1013), and CNS 23.6 rounds to 24 %. The setpoint
    // keeps two decimals (1.30).
    info.m_atmosphericPressure = 1013.4;
    // In imperial units 20.5 °C becomes 20.5 × 1.8 + 32 = 68.9 °F.
    info.m_airTemperature = 20.5;
    info.m_peakSetpoint = 1.3;
    info.m_peakCns = 23.6;
    info.m_peakOtu = 41.2;
    info.m_surfaceIntervalText = QStringLiteral("1:30 (hh:mm)");
    // In feet, 10 m × 3.2568 = 32.568, which shows as 32.6 ft.
    info.m_averageDepth = 10;
    info.m_gfLow = 30;
    info.m_gfHigh = 85;
    const SummaryTexts texts = SummaryTexts::fromSummary(info, metric);
    QCOMPARE(texts.totalTimeSwitchedOn, QStringLiteral("100:00 (hh:mm)"));
    QCOMPARE(texts.totalDiveTime, QStringLiteral("2:05 (hh:mm)"));
    QCOMPARE(texts.elapsedOnTime, QString());
    QCOMPARE(texts.atmPressure, QStringLiteral("1013 (mBar)"));
    QCOMPARE(texts.atmTemperature, temperature);
    QCOMPARE(texts.peakSetpoint, QStringLiteral("1.30 (bar)"));
    QCOMPARE(texts.peakCns, QStringLiteral("24 (%)"));
    QCOMPARE(texts.peakOtu, QStringLiteral("41 (%)"));
    QCOMPARE(texts.surfaceInterval, QStringLiteral("1:30 (hh:mm)"));
    QCOMPARE(texts.averageDepth, depth);
    QCOMPARE(texts.gfLowTitle, QStringLiteral("GF Low"));
    QCOMPARE(texts.gfLow, QStringLiteral("30"));
    QCOMPARE(texts.gfHigh, QStringLiteral("85"));
}

QTEST_MAIN(tst_ActivePanel)
#include "tst_activepanel.moc"
