/*
 * Tests the UDDF profile writer by building closed-circuit LogSamples, writing them through
 * UddfProfileWriter into a minimal UDDF document held in memory, checking the document with
 * UddfVerifier, and parsing the waypoints back into compact strings for comparison. The cases
 * cover the time window, the surface points added before and after a dive, merging of samples at
 * one moment, settings written on the first waypoint and then only on change, which records make
 * waypoints, switchmix limited to defined mixes, decompression and scrubber values, events, and
 * the unit conversions of UddfWaypoint.
 */
#include "logmodel/logsample.h"
#include "logmodel/uddfprofilewriter.h"
#include "logmodel/uddfverifier.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vyloggasmanagement.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Surface pressure in mbar; sampleAt adds 100 mbar per metre of depth, so a 5 m sample has an
// ambient pressure of 1500 mbar and is read back as depth 5.0.
constexpr double SurfaceMbar = 1000.0;
// Record types whose samples the tests build: PPO2 records measure, the others repeat.
constexpr int Ppo2Record = 6;
constexpr int ModeChangeRecord = 7;
constexpr int EndOfDiveRecord = 8;
constexpr int ConfigurationRecord = 13;
constexpr int FrcTimestampRecord = 16;

// A closed-circuit sample at a time and depth, on diluent 1, setpoint 1.3, GF 30/85, without a
// decompression ceiling.
LogSample sampleAt(double time, double depth, int recordType = Ppo2Record)
{
    LogSample s(2, 8001027, recordType);
    s.m_time = time;
    s.m_surfacePressure = SurfaceMbar;
    s.m_ambientPressure = SurfaceMbar + depth * 100.0;
    s.m_setpoint = 1.3;
    s.mutableState().m_gfLow = 30;
    s.mutableState().m_gfHigh = 85;
    s.m_diluentSelected = 0;
    s.m_ambientTemperature = 12.0;
    s.m_decoSurfacePressure = SurfaceMbar;
    // The ceiling is 30 mbar below the surface pressure, which puts it above the surface.
    // decoAndScrubber raises this same offset by 600 mbar and expects a 6.0 m decostop.
    s.m_ceilingPressure = SurfaceMbar - 30.0; // no ceiling
    return s;
}

// Result of writeProfile: the bytes written and whether the verifier accepted them.
struct Written
{
    QByteArray xml;
    bool verified = false;
};

// The profile written inside a minimal document, which is then verified.
Written writeProfile(std::vector<LogSample> samples, double start, double end,
                     bool scrubber = false, unsigned mixes = 0x1)
{
    Written written;
    QBuffer buffer(&written.xml);
    buffer.open(QIODevice::WriteOnly);
    UddfWriter writer(&buffer);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("uddf"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("3.3.0"));
    writer.writeStartElement(QStringLiteral("samples"));
    // Settings are passed to the constructor: the scrubber flag, the bitmask of defined mixes (bit
    // i stands for diluent_{i+1}), and the start and end of the window in seconds.
    UddfProfileWriter profile(writer, scrubber, mixes, start, end);
    // As a session holds them, with a missing entry among them.
    QList<LogSample *> list {nullptr};
    // samples is this function's own copy, so the pointers stay valid until writeSamples returns.
    for (LogSample &s : samples)
        list << &s;
    profile.writeSamples(list);
    writer.writeEndElement();
    // The verification code is written after the samples element is closed and before the document
    // ends, and verify() below checks it in the same bytes.
    writer.writeVerificationCode();
    writer.writeEndDocument();
    buffer.close();

    // The write buffer is closed first, then a second buffer reads the same QByteArray back.
    QBuffer in(&written.xml);
    in.open(QIODevice::ReadOnly);
    UddfVerifier verifier;
    // The document counts as verified only when verify() succeeds and verified() also reports
    // true.
    written.verified = verifier.verify(in) && verifier.verified();
    return written;
}

// Each waypoint as "divetime/depth" followed by the names (and key attributes) of its optional
// children, as in "0.0/5.0 divemode=closedcircuit switchmix=diluent_01 setpo2 setgfhigh".
QStringList waypoints(const QByteArray &xml)
{
    QStringList result;
    QXmlStreamReader reader(xml);
    QString depth;
    QString time;
    QStringList extras;
    // Reads an attribute of the start element the reader is on at that moment.
    const auto attribute = [&reader](const char *name) {
        return reader.attributes().value(QLatin1String(name)).toString();
    };
    while (!reader.atEnd()) {
        reader.readNext();
        // At a waypoint's end element, its time/depth and collected extras become one string. time
        // and depth are not reset, so each waypoint is expected to write its own.
        if (reader.isEndElement() && reader.name() == u"waypoint") {
            result << (QStringList {time + u'/' + depth} + extras).join(u' ');
            extras.clear();
        }
        // readElementText below leaves the reader on the child's end element, so the check above
        // only ever sees the waypoint's own end.
        if (!reader.isStartElement())
            continue;
        const QString element = reader.name().toString();
        // Extras are listed in document order, which is why the expected strings also fix the
        // order in which the writer emits the children.
        if (element == u"depth")
            depth = reader.readElementText();
        else if (element == u"divetime")
            time = reader.readElementText();
        else if (element == u"divemode")
            extras << QStringLiteral("divemode=") + attribute("type");
        else if (element == u"switchmix")
            extras << QStringLiteral("switchmix=") + attribute("ref");
        else if (element == u"info")
            extras << QStringLiteral("info=%1:%2:%3")
                          .arg(attribute("ref"), attribute("level"), attribute("type"));
        else if (element == u"decostop")
            extras << QStringLiteral("decostop=%1:%2")
                          .arg(attribute("decodepth"), attribute("duration"));
        else if (element == u"alarm")
            extras << QStringLiteral("alarm=") + reader.readElementText();
        else if (element == u"scrubber")
            extras << QStringLiteral("scrubber=") + reader.readElementText();
        else if (element == u"nodecotime" || element == u"timetosurface" || element == u"setpo2"
                 || element == u"setgfhigh" || element == u"setgflow")
            extras << element + u'=' + reader.readElementText();
    }
    return result;
}

// One sample for sampleAt: time in seconds, depth in metres.
struct Point
{
    double time;
    double depth;
};

} // namespace

// Lets QTest::addColumn and QFETCH carry a vector of Points.
Q_DECLARE_METATYPE(std::vector<Point>)

class tst_UddfProfileWriter : public QObject
{
    Q_OBJECT

private slots:
    // Times and depths of the written waypoints: surface points, duplicates, the window.
    void profile_data()
    {
        QTest::addColumn<std::vector<Point>>("points");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QStringList>("expected");

        // The first sample, at 100 s, is below the surface, so a surface waypoint is written at
        // the window start and the sample moves to 0.001 s. Times are relative to the start, so
        // 110 s becomes 10.0.
        QTest::newRow("first sample below the surface at the window start")
            << std::vector<Point> {{100, 5.0}, {110, 10.0}, {120, 0.0}} << 100.0 << 120.0
            << QStringList {"0.0/0.0", "0.001/5.0", "10.0/10.0", "20.0/0.0"};
        QTest::newRow("starts and ends at the surface")
            << std::vector<Point> {{0, 0.0}, {10, 8.0}, {20, 0.0}} << 0.0 << 20.0
            << QStringList {"0.0/0.0", "10.0/8.0", "20.0/0.0"};
        // The dive's last sample is at 8 m, so a surface waypoint closes it 0.001 s later, at
        // 10.001. The window end of 100 s adds nothing.
        QTest::newRow("last sample below the surface closes 0.001 s later")
            << std::vector<Point> {{0, 0.0}, {10, 8.0}} << 0.0 << 100.0
            << QStringList {"0.0/0.0", "10.0/8.0", "10.001/0.0"};
        QTest::newRow("equal time and depth give one waypoint")
            << std::vector<Point> {{0, 0.0}, {10, 8.0}, {10, 8.0}, {20, 0.0}} << 0.0 << 20.0
            << QStringList {"0.0/0.0", "10.0/8.0", "20.0/0.0"};
        QTest::newRow("trailing samples of one moment give one waypoint")
            << std::vector<Point> {{0, 0.0}, {20, 0.0}, {20, 0.0}} << 0.0 << 20.0
            << QStringList {"0.0/0.0", "20.0/0.0"};
        // Two samples share 10 s, and only the later one, at 5 m, is written.
        QTest::newRow("one moment at two depths: the later sample")
            << std::vector<Point> {{0, 0.0}, {10, 4.0}, {10, 5.0}, {20, 0.0}} << 0.0 << 20.0
            << QStringList {"0.0/0.0", "10.0/5.0", "20.0/0.0"};
        // Both window ends are inclusive: 100, 150 and 200 s become 0, 50 and 100, while 50 and
        // 250 s are dropped.
        QTest::newRow("samples outside the window are left out")
            << std::vector<Point> {{50, 3.0}, {100, 0.0}, {150, 6.0}, {200, 0.0}, {250, 9.0}}
            << 100.0 << 200.0 << QStringList {"0.0/0.0", "50.0/6.0", "100.0/0.0"};
        // With a start of -1, the end of 50 is ignored and the window runs from 0 to 999999 s. So
        // -5 and 1000000 s are dropped and times stay absolute.
        QTest::newRow("unknown start: window 0 to 999999 s")
            << std::vector<Point> {{-5, 3.0}, {0, 0.0}, {999999, 0.0}, {1000000, 2.0}} << -1.0
            << 50.0 << QStringList {"0.0/0.0", "999999.0/0.0"};
        // An unknown end also sets the start to 0: times remain 10.0 and 20.0 rather than being
        // taken relative to 5.
        QTest::newRow("unknown end: window 0 to 999999 s")
            << std::vector<Point> {{10, 0.0}, {20, 0.0}} << 5.0 << -1.0
            << QStringList {"10.0/0.0", "20.0/0.0"};
        // An empty profile still has to pass the verifier, since profile() checks verified for
        // every row.
        QTest::newRow("no sample in the window")
            << std::vector<Point> {{10, 4.0}, {20, 0.0}} << 100.0 << 200.0 << QStringList {};
        QTest::newRow("no samples") << std::vector<Point> {} << 0.0 << 100.0 << QStringList {};
    }

    void profile()
    {
        QFETCH(std::vector<Point>, points);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QStringList, expected);

        std::vector<LogSample> samples;
        for (const Point &p : points)
            samples.push_back(sampleAt(p.time, p.depth));
        const Written written = writeProfile(samples, start, end);
        QStringList times;
        for (const QString &w : waypoints(written.xml))
            times << w.section(u' ', 0, 0);
        QCOMPARE(times, expected);
        QVERIFY(written.verified);
    }

    void settingsOnFirstWaypointThenOnChange()
    {
        std::vector<LogSample> samples {sampleAt(0, 0.0), sampleAt(10, 5.0), sampleAt(20, 6.0),
                                        sampleAt(30, 6.0), sampleAt(40, 0.0)};
        samples[2].m_setpoint = 1.3 + 1e-9; // 0.0001 Pa: below the tolerance, unchanged
        // The 30 s waypoint carries setgfhigh, setpo2 and divemode; setgflow stays 30 and is not
        // repeated. setpo2 is written in Pa, so 1.2 bar gives 120000.0.
        samples[3].m_setpoint = 1.2;
        samples[3].mutableState().m_gfHigh = 90;
        samples[3].m_modeFlagsA = 0x08; // open circuit
        // The mix is not in the mask 0x1, so no switchmix is written at 40 s. The other settings
        // return to the first sample's values and are written again.
        samples[4].m_diluentSelected = 2; // a mix the document does not define
        const QStringList written = waypoints(writeProfile(samples, 0, 40).xml);
        QCOMPARE(written,
                 QStringList({"0.0/0.0 setgfhigh=0.85 setgflow=0.30 setpo2=130000.0 "
                              "switchmix=diluent_01 divemode=closedcircuit",
                              "10.0/5.0", "20.0/6.0",
                              "30.0/6.0 setgfhigh=0.90 setpo2=120000.0 divemode=opencircuit",
                              "40.0/0.0 setgfhigh=0.85 setpo2=130000.0 divemode=closedcircuit"}));
    }

    // Only measurements make waypoints; a record that changes a setting puts the change on the
    // waypoint of its own moment, or on one of its own at the last measured depth.
    void settingsAtTheirOwnTime()
    {
        // Only the Ppo2Record samples at 0, 10, 20 and 30 s are measurements. The configuration
        // record shares the 10 s waypoint. The mode change at 25 s gets its own waypoint at the
        // last measured depth, 6.0 m, not its own 4 m. The FRC record at 27 s and the end-of-dive
        // record at 30 s change nothing and add no waypoint.
        std::vector<LogSample> samples {sampleAt(0, 0.0),
                                        sampleAt(10, 5.0),
                                        sampleAt(10, 5.0, ConfigurationRecord),
                                        sampleAt(20, 6.0),
                                        sampleAt(25, 4.0, ModeChangeRecord),
                                        sampleAt(27, 4.0, FrcTimestampRecord),
                                        sampleAt(30, 0.0),
                                        sampleAt(30, 0.9, EndOfDiveRecord)};
        samples[2].m_modeFlagsA = 0x08; // bail-out at 10 s
        samples[2].m_diluentSelected = 1;
        samples[3].m_modeFlagsA = 0x08;
        samples[3].m_diluentSelected = 1;
        samples[4].m_setpoint = 1.0; // a new setpoint at 25 s
        samples[4].m_modeFlagsA = 0x08;
        samples[4].m_diluentSelected = 1;
        for (std::size_t i = 5; i < samples.size(); ++i) {
            samples[i].m_modeFlagsA = 0x08;
            samples[i].m_diluentSelected = 1;
            samples[i].m_setpoint = 1.0;
        }
        // Mask 0x3 defines diluent_01 and diluent_02, so selecting diluent 1 writes
        // switchmix=diluent_02.
        const Written written = writeProfile(samples, 0, 30, false, 0x3);
        QCOMPARE(waypoints(written.xml),
                 QStringList({"0.0/0.0 setgfhigh=0.85 setgflow=0.30 setpo2=130000.0 "
                              "switchmix=diluent_01 divemode=closedcircuit",
                              "10.0/5.0 switchmix=diluent_02 divemode=opencircuit", "20.0/6.0",
                              "25.0/6.0 setpo2=100000.0", "30.0/0.0"}));
        QVERIFY(written.verified);
    }

    void surfaceCopyCarriesTheSettings()
    {
        // A single sample at 5 m gets a surface waypoint before it (0.0, which carries the
        // settings), is itself moved to 0.001, and is closed by a surface waypoint at 0.002.
        const QStringList written = waypoints(writeProfile({sampleAt(0, 5.0)}, 0, 10).xml);
        QCOMPARE(written,
                 QStringList({"0.0/0.0 setgfhigh=0.85 setgflow=0.30 setpo2=130000.0 "
                              "switchmix=diluent_01 divemode=closedcircuit",
                              "0.001/5.0", "0.002/0.0"}));
    }

    void switchmixOnlyForDefinedMixes_data()
    {
        QTest::addColumn<int>("diluent");
        QTest::addColumn<unsigned>("mixes");
        QTest::addColumn<QString>("expected");
        // Diluent 2 is bit 2 of 0x5, so it is written as diluent_03.
        QTest::newRow("defined") << 2 << 0x5u << "switchmix=diluent_03";
        QTest::newRow("twelfth") << 11 << 0x800u << "switchmix=diluent_12";
        QTest::newRow("not defined") << 1 << 0x5u << "";
        // Index -1 writes nothing even though all twelve bits are set.
        QTest::newRow("unknown") << -1 << 0xFFFu << "";
        // Index 12 writes nothing even with bit 12 set: only bits 0 to 11 name mixes.
        QTest::newRow("out of range") << 12 << 0xFFFFu << "";
    }

    void switchmixOnlyForDefinedMixes()
    {
        QFETCH(int, diluent);
        QFETCH(unsigned, mixes);
        QFETCH(QString, expected);
        LogSample s = sampleAt(0, 0.0);
        s.m_diluentSelected = diluent;
        // value(0) gives an empty string if no waypoint was written.
        const QString first = waypoints(writeProfile({s}, 0, 10, false, mixes).xml).value(0);
        QStringList found;
        for (const QString &part : first.split(u' '))
            if (part.startsWith(QLatin1String("switchmix")))
                found << part;
        QCOMPARE(found.join(u' '), expected);
    }

    void decoAndScrubber()
    {
        LogSample deco = sampleAt(0, 0.0);
        // 12 minutes to surface is written as timetosurface=720.0 seconds.
        deco.m_ttsMinutes = 12;
        deco.m_decoSurfacePressure = SurfaceMbar;
        deco.m_ceilingPressure = SurfaceMbar + 600 - 30; // a 6 m ceiling
        deco.m_sampleInterval = 10;
        deco.m_probeActivity = 0xC5;
        LogSample clear = sampleAt(10, 0.0);
        // With no ceiling, the 3 minutes are written as nodecotime=180.0 instead of timetosurface.
        // This second waypoint repeats no GF settings because they are unchanged.
        clear.m_ttsMinutes = 3;
        const QStringList written = waypoints(writeProfile({deco, clear}, 0, 10, true).xml);
        QCOMPARE(written.size(), 2);
        // Only the beginning of the first waypoint is checked; the settings that follow scrubber
        // are not.
        QVERIFY(written.at(0).startsWith(QLatin1String(
            "0.0/0.0 decostop=6.0:10.0 setgfhigh=0.85 setgflow=0.30 timetosurface=720.0 "
            "scrubber=5 ")));
        QCOMPARE(written.at(1), QStringLiteral("10.0/0.0 scrubber=0 nodecotime=180.0"));
    }

    void events()
    {
        LogSample s = sampleAt(0, 0.0);
        s.m_errorsC1 = 0x08; // bit 3
        s.m_errorsC2 = 0x20; // bit 13
        s.m_displayErrorsA = 0x01; // bit 16
        s.m_displayErrorsB = 0x08; // bit 27
        s.m_displayErrorsC = 0x0D; // bits 32, 34, 35
        s.m_errorMaskC1 = 0x08; // bit 3 suppressed
        s.m_errorMaskDisplay = 0x01; // bit 16 suppressed
        // Of the seven raised bits, masked bits 3 and 16 still give an info with a _suppressed
        // type. Bit 16 adds no "ascent" alarm, and the remaining bits give one alarm per distinct
        // keyword: error and deco.
        const QString written = waypoints(writeProfile({s}, 0, 10).xml).value(0);
        // One alarm per keyword of the events raised (a suppressed one raised none), then one
        // info per event naming its unit, level and type.
        QCOMPARE(written,
                 QStringLiteral("0.0/0.0 alarm=error alarm=deco "
                                "info=c1:c:ppo2_warning_suppressed info=c2:a:battery_low "
                                "info=display:c:ascent_fast_suppressed "
                                "info=display:e:depth_sensor_failed info=display:c:deco_alarm "
                                "info=display:c:gas_density_alert "
                                "info=display:w:gas_density_alarm "
                                "setgfhigh=0.85 setgflow=0.30 setpo2=130000.0 switchmix=diluent_01 "
                                "divemode=closedcircuit"));
        QCOMPARE(UddfProfileWriter::alarmKeyword(16), QStringLiteral("ascent"));
        QCOMPARE(UddfProfileWriter::alarmKeyword(17), QStringLiteral("deco"));
        QCOMPARE(UddfProfileWriter::alarmKeyword(34), QStringLiteral("error"));
        // A bit with no keyword yields an empty string.
        QCOMPARE(UddfProfileWriter::alarmKeyword(31), QString());
    }

    void definedMixesFromGasManagement()
    {
        VyLogGasManagement gases;
        gases.m_mixPresent[0] = true; // oxygen is no diluent
        for (int gas : {1, 3, 5, 12}) {
            gases.m_mixPresent[gas] = true;
            gases.m_o2Percent[gas] = 21;
        }
        gases.m_o2Percent[5] = 0; // an unused slot: no gas
        // Slots map to bits gas-1: slot 1 gives 0x1, slot 3 gives 0x4 and slot 12 gives 0x800, for
        // 0x805. Slot 0 and the slot 5 with 0 % O2 add nothing.
        QCOMPARE(UddfWaypoint::definedMixes(gases), 0x805u);
    }

    void waypointValues()
    {
        LogSample s = sampleAt(0, 0.0);
        s.m_cellPpo2C1[0] = 0.7;
        s.m_cellPpo2C2[2] = 1.25;
        s.m_batteryValue[3] = 3.55;
        s.m_gradientFactor = 0.4375; // an IEEE single, as logged
        s.m_cns = 12;
        s.m_otu = 10;
        const UddfWaypoint w = UddfWaypoint::fromSample(s, 0, 1);
        // Cell PPO2 in bar is written in Pa: 0.7 becomes 70000.
        QCOMPARE(w.ppo2[0], 70000.0);
        // The C2 cells follow the three C1 cells, so C2 cell index 2 lands in ppo2[5].
        QCOMPARE(w.ppo2[5], 125000.0);
        QCOMPARE(w.battery[3], 3.55);
        QCOMPARE(w.gradientfactor, 0.4375);
        // CNS 12 % is written as the fraction 0.12.
        QCOMPARE(w.cns, 0.12);
        QCOMPARE(w.otu, 30.0);
        // The 12 °C set by sampleAt is written in kelvin as 285.15.
        QCOMPARE(w.temperature, 285.15);
        QCOMPARE(w.setpo2, 130000.0);
    }
};

// Runs the test without a GUI application object.
QTEST_GUILESS_MAIN(tst_UddfProfileWriter)
#include "tst_uddfprofilewriter.moc"
