// The session as a whole: dispatch by type and format, remembered state lines, finish, the sample
// lookups, the summary values, the restart entry point and robustness against damaged lines.

#include "tst_vylogsession_lines.h"

#include "logmodel/logdiveheader.h"
#include "logmodel/logsample.h"
#include "logmodel/vylogbattery.h"
#include "logmodel/vylogdps.h"
#include "logmodel/vylogsession.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace SessionLines;

namespace {

// Format 1 and 2 map to their own firmware constants; any other value, including 3, gets
// Format3Firmware.
int firmwareOf(int format)
{
    return format == 1 ? Format1Firmware : (format == 2 ? Format2Firmware : Format3Firmware);
}

// The opening lines of a session with a sample and some state, in each format.
QStringList opening(int format)
{
    // Format 1 gets a power-on, a type 0x0B Time Stamp dated 60 s after the base, and a PPO2 line.
    // Formats 2 and 3 share one list: a format-aware stamp, diluent 18/45, and a PPO2 line at
    // counter 10 s.
    if (format == 1)
        return {f1PowerOn(0), f1Stamp(0x0B, 60), f1Ppo2(1500, 120)};
    return {f23Stamp(format, 0, 0, 0), f23GasMixes(1, 18, 45), f23Ppo2(10, 1500)};
}

// Samples at the given times, in list order (format 2 PPO2 lines; the counter may go back).
void feedSampleTimes(VyLogSession &session, const QList<double> &times)
{
    // Always writes a format 2 stamp, so callers must build a format 2 session. Every PPO2 line
    // shares the same number argument and an ambient of 1000; only the counter time varies.
    session.addLine(1, f23Stamp(2, 0, 0, 0), false);
    for (double t : times)
        session.addLine(2, f23Ppo2(t, 1000), false);
}

// Drops every Qt message so the flood of diagnostics from damaged lines does not fill the test
// output.
void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

class tst_VyLogSession : public QObject
{
    Q_OBJECT

private slots:
    void onlyPowerOn();
    void ignoredLinesChangeNothing_data();
    void ignoredLinesChangeNothing();
    void stateLineBeforeFirstSample_data();
    void stateLineBeforeFirstSample();
    void calibrationCo2AndBatteryByFormat();
    void pressureSensorRecords();
    void format1PowerOnClearsOnlyBeforeDive();
    void finishEndOfDiveAndLastTime();
    void sampleLookup_data();
    void sampleLookup();
    void summaryValues();
    void lineDateTime_data();
    void lineDateTime();
    void restartAsPowerOn_data();
    void restartAsPowerOn();
    void gasEditMarksModified();
    void everyPrefixOfEveryType_data();
    void everyPrefixOfEveryType();
};

// Checks each format: a session holding only its power-on line still has one dive header and a
// valid power-on date-time, but no samples, is not valid, and reports a lastTime of -1.
void tst_VyLogSession::onlyPowerOn()
{
    for (int format : {1, 2, 3}) {
        VyLogSession session(nullptr, format, firmwareOf(format), nullptr);
        session.addLine(1, format == 1 ? f1PowerOn(0) : f23Stamp(format, 0, 0, 0), false);
        session.finish();
        QCOMPARE(session.diveHeaders().size(), 1);
        QCOMPARE(session.sampleCount(), 0);
        QVERIFY(!session.isValid());
        QCOMPARE(session.lastTime(), -1.0);
        QVERIFY(session.powerOnDateTime().isValid());
    }
}

void tst_VyLogSession::ignoredLinesChangeNothing_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("line");

    // Each row puts 0x55 at the first data position its format's builders use: 2 in format 1, 10
    // in formats 2 and 3. Every row is a record type the session must treat as having no effect.
    QTest::newRow("f1 Log Record") << 1 << LogLineBuilder::format1(0x70).byte(2, 0x55).text();
    QTest::newRow("f1 Dive Number") << 1 << LogLineBuilder::format1(0x8E).byte(2, 0x55).text();
    QTest::newRow("f1 type 5") << 1 << LogLineBuilder::format1(0x05).byte(2, 0x55).text();
    QTest::newRow("f1 DPS Meas") << 1 << LogLineBuilder::format1(0x59).byte(2, 0x55).text();
    QTest::newRow("f1 battery gauge 1") << 1 << LogLineBuilder::format1(0x41).text();
    QTest::newRow("f2 Log Record") << 2 << f23(0x70, 11).byte(10, 0x55).text();
    QTest::newRow("f2 Caloriq 1") << 2 << f23(0x04, 11).byte(10, 0x55).text();
    QTest::newRow("f2 Mode Change") << 2 << f23(0x07, 11).byte(10, 0x55).text();
    QTest::newRow("f2 Time Stamp") << 2 << f23(0x0B, 11).byte(10, 0x55).text();
    QTest::newRow("f2 Time Stamp UW") << 2 << f23(0x1B, 11).byte(10, 0x55).text();
    QTest::newRow("f3 Diver ID") << 3 << f23(0x20, 11).byte(10, 0x55).text();
    QTest::newRow("f3 memory address") << 3 << f23(0xB0, 11).byte(10, 0x55).text();
}

void tst_VyLogSession::ignoredLinesChangeNothing()
{
    QFETCH(int, format);
    QFETCH(QString, line);

    // Two sessions get the same opening, and only one also gets the row's line. The same PPO2 line
    // then goes to both, so any hidden state the ignored line changed would show in the new
    // sample.
    VyLogSession control(nullptr, format, firmwareOf(format), nullptr);
    VyLogSession session(nullptr, format, firmwareOf(format), nullptr);
    feed(control, opening(format));
    feed(session, opening(format));
    session.addLine(9, line, false);
    const QString next = format == 1 ? f1Ppo2(2000, 110) : f23Ppo2(20, 2000);
    control.addLine(10, next, false);
    session.addLine(10, next, false);

    QCOMPARE(session.sampleCount(), control.sampleCount());
    QCOMPARE(session.diveHeaders().size(), control.diveHeaders().size());
    QCOMPARE(session.batteries().size(), 0);
    QCOMPARE(session.pressureSensors().size(), 0);
    QCOMPARE(session.sessionTime(), control.sessionTime());
    QCOMPARE(session.diveState(), control.diveState());
    // The last sample carries state forward, so comparing time, pressure, gas, scrubber and
    // gas-in-use fields catches changes that a sample count alone would miss.
    const LogSample *a = session.samples().last();
    const LogSample *b = control.samples().last();
    QCOMPARE(a->m_time, b->m_time);
    QCOMPARE(a->m_ambientPressure, b->m_ambientPressure);
    QCOMPARE(a->state().m_gasO2Percent[0], b->state().m_gasO2Percent[0]);
    QCOMPARE(a->state().m_scrubberTemperature[0], b->state().m_scrubberTemperature[0]);
    QCOMPARE(a->m_gasInUseO2, b->m_gasInUseO2);
    QCOMPARE(session.currentHeader()->m_diverId, control.currentHeader()->m_diverId);
}

void tst_VyLogSession::stateLineBeforeFirstSample_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("gasMixes");
    QTest::addColumn<QString>("ppo2");

    // The format 1 gas-mix record is type 0x09, with O2 in the byte at 2 and helium in the byte at
    // 4.
    QTest::newRow("format 1") << 1 << LogLineBuilder::format1(0x09).byte(2, 18).byte(4, 45).text()
                              << f1Ppo2();
    QTest::newRow("format 2") << 2 << f23GasMixes(1, 18, 45) << f23Ppo2(10, 1000);
}

void tst_VyLogSession::stateLineBeforeFirstSample()
{
    QFETCH(int, format);
    QFETCH(QString, gasMixes);
    QFETCH(QString, ppo2);

    VyLogSession session(nullptr, format, firmwareOf(format), nullptr);
    // The format 2 stamp is hard-coded, so this test supports only the format 1 and format 2 rows.
    feed(session, {format == 1 ? f1PowerOn(0) : f23Stamp(2, 0, 0, 0), gasMixes});
    QCOMPARE(session.sampleCount(), 0);
    session.addLine(3, ppo2, false);
    QCOMPARE(session.sampleCount(), 1);
    // The mixes arrived before any sample, so the session must hold them and apply them to the
    // first sample it creates.
    QCOMPARE(session.sampleAt(0)->state().m_gasO2Percent[0], 18);
    QCOMPARE(session.sampleAt(0)->state().m_gasHePercent[0], 45);
    // The gas table takes the mixes too.
    QVERIFY(session.gasManagement().findDiluent(18, 45) >= 0);
}

void tst_VyLogSession::calibrationCo2AndBatteryByFormat()
{
    // Type 66 is the CO2 calibration (a check record) in format 1, a battery gauge in 2-3.
    VyLogSession format1(nullptr, 1, Format1Firmware, nullptr);
    // In format 1, type 0x42 sets the CO2-calibration flag on the header and adds no battery
    // record.
    feed(format1, {f1PowerOn(0), LogLineBuilder::format1(0x42).byte(2, 0x06).text()});
    QVERIFY(format1.currentHeader()->m_hasCo2Calibration);
    QVERIFY(format1.batteries().isEmpty());

    VyLogSession format2(nullptr, 2, Format2Firmware, nullptr);
    // In format 2, types 0x42 and 0x41 each add one battery record, which gives two in total, and
    // neither sets the calibration flag.
    feed(format2, {f23Stamp(2, 0, 0, 0), f23(0x42, 5).text(), f23(0x41, 6).text()});
    QCOMPARE(format2.batteries().size(), 2);
    QVERIFY(!format2.currentHeader()->m_hasCo2Calibration);
}

void tst_VyLogSession::pressureSensorRecords()
{
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    // Types 0x58 and 0x59 each add a pressure-sensor record in arrival order. In format 2, 0x59
    // also marks a DPS measurement and takes its value from the byte at 10 (0x2A); in format 1 the
    // same type is ignored.
    feed(session, {f23Stamp(2, 0, 0, 0), f23(0x58, 1).text(), f23(0x59, 2).byte(10, 0x2A).text()});
    QCOMPARE(session.pressureSensors().size(), 2);
    QCOMPARE(session.pressureSensors().at(0)->m_recordType, 0x58);
    QCOMPARE(session.pressureSensors().at(1)->m_recordType, 0x59);
    QVERIFY(session.currentHeader()->m_hasDpsMeasurement);
    QCOMPARE(session.currentHeader()->m_dpsValue, 0x2A);
}

void tst_VyLogSession::format1PowerOnClearsOnlyBeforeDive()
{
    VyLogSession surface(nullptr, 1, Format1Firmware, nullptr);
    // No dive has started, so the power-on at 100 s opens a second header and drops the two
    // earlier samples. The one remaining sample is at 10 s, measured from the new power-on.
    feed(surface, {f1PowerOn(0), f1Ppo2(), f1Ppo2(), f1PowerOn(100), f1Ppo2()});
    QCOMPARE(surface.diveHeaders().size(), 2);
    QCOMPARE(surface.sampleCount(), 1);
    QCOMPARE(surface.sampleAt(0)->m_time, 10.0);

    VyLogSession dive(nullptr, 1, Format1Firmware, nullptr);
    // The type 0x03 stamp at 30 s happens before the second power-on, so that power-on discards
    // nothing. The third sample's time of 40 s shows that timing did not restart.
    feed(dive, {f1PowerOn(0), f1Stamp(0x03, 30), f1Ppo2(), f1PowerOn(100), f1Ppo2()});
    QCOMPARE(dive.sampleCount(), 3);
    QCOMPARE(dive.sampleAt(2)->m_time, 40.0);
}

void tst_VyLogSession::finishEndOfDiveAndLastTime()
{
    // In a dive at 0 s and 600 s, out of it at 600 s, then a restart puts the clock at 500 s.
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    feed(session,
         {f23Stamp(2, 0, 0, 0), f23Configuration(0, InDive), f23Ppo2(600, 3000),
          f23Configuration(600, 0), f23Stamp(2, 0x1C, 0, 500)});
    // The restart's counter is 0, but its sample time comes from its date-time, 500 s after
    // power-on.
    QCOMPARE(session.samples().last()->m_time, 500.0);
    // lastTime stays at -1 until finish() runs.
    QCOMPARE(session.lastTime(), -1.0);
    session.finish();
    QVERIFY(session.isValid());
    QCOMPARE(session.endOfDiveTime(), 600.0);
    // After finish, lastTime is 601: one past the 600 s end of dive, not the 500 s of the restart
    // sample.
    QCOMPARE(session.lastTime(), 601.0);
}

void tst_VyLogSession::sampleLookup_data()
{
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("index");

    // For rising times the result is the sample before the first one at or after the time. For
    // 10.0 that is index 0; for 10.5 it is index 1. When no sample is later, the last index is
    // used, and when no sample is earlier, index 0 is used.
    const QList<double> rising {0, 10, 20};
    QTest::newRow("at a sample: the one before") << rising << 10.0 << 0;
    QTest::newRow("between samples") << rising << 10.5 << 1;
    QTest::newRow("after every sample") << rising << 25.0 << 2;
    QTest::newRow("before every sample") << rising << -5.0 << 0;
    QTest::newRow("at the first sample") << rising << 0.0 << 0;
    // After a restart the times need not rise: the first sample at or after the time decides.
    const QList<double> restarted {0, 600, 500};
    // For 550 the first sample at or after it is 600, at index 1, so the answer is index 0. The
    // out-of-order 500 is not used, even though it is closer.
    QTest::newRow("restart: before the late sample") << restarted << 550.0 << 0;
    QTest::newRow("restart: after every sample") << restarted << 700.0 << 2;
    QTest::newRow("no samples") << QList<double>() << 10.0 << 0;
    // Rising times are searched by halves: repeats, a long run and a time that is no number.
    const QList<double> repeated {0, 10, 10, 20};
    // With repeated times the answer is the sample before the first 10, which is index 0. For 15
    // it is the last of the repeats, index 2.
    QTest::newRow("repeated time: before the first of them") << repeated << 10.0 << 0;
    QTest::newRow("repeated time: after them") << repeated << 15.0 << 2;
    QList<double> long_;
    for (int i = 0; i < 1000; ++i)
        long_ << i * 1.5;
    // Samples are spaced 1.5 s apart. 750.2 / 1.5 ≈ 500.13, so the first later sample is index 501
    // at 751.5 and the answer is 500. 1498.5 is exactly sample 999, so the answer is 998.
    QTest::newRow("long run: between samples") << long_ << 750.2 << 500;
    QTest::newRow("long run: at the last sample") << long_ << 1498.5 << 998;
    // A NaN time is never at or before any sample, so both rising and restarted lists return the
    // last index.
    QTest::newRow("time not a number") << rising << qQNaN() << 2;
    QTest::newRow("restart: time not a number") << restarted << qQNaN() << 2;
}

void tst_VyLogSession::sampleLookup()
{
    QFETCH(QList<double>, times);
    QFETCH(double, seconds);
    QFETCH(int, index);

    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    feedSampleTimes(session, times);
    // Checks that the index and pointer lookups agree, that null is returned only for an empty
    // session, and that indices just outside the range give null from sampleAt.
    QCOMPARE(session.sampleIndexAtTime(seconds), index);
    QCOMPARE(session.sampleAtTime(seconds), session.sampleAt(index));
    QCOMPARE(session.sampleAtTime(seconds) == nullptr, times.isEmpty());
    QCOMPARE(session.sampleAt(-1), nullptr);
    QCOMPARE(session.sampleAt(int(times.size())), nullptr);
}

void tst_VyLogSession::summaryValues()
{
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    LogDateTime powerOn, start, end, powerOff;
    int diveNumber = 0, sequence = 0, endDiveNumber = 0, endSequence = 0, diveTime = 0;
    double maxDepth = 0;
    session.getSummaryValues(powerOn, start, end, powerOff, diveNumber, sequence, endDiveNumber,
                             endSequence, diveTime, maxDepth);
    // Before any line is fed, every integer output and the maximum depth are -1, and the power-on
    // date-time is invalid.
    QVERIFY(!powerOn.isValid());
    QCOMPARE(diveNumber, -1);
    QCOMPARE(sequence, -1);
    QCOMPARE(endDiveNumber, -1);
    QCOMPARE(endSequence, -1);
    QCOMPARE(diveTime, -1);
    QCOMPARE(maxDepth, -1.0);

    // The start of dive is dated 60 s after power-on, and the end of dive is dated 1300 s with a
    // duration of 1240 s and a maximum depth of 2345 cm. Type 0x7F is the stamp dated 1400 s, read
    // as power-off.
    feed(session,
         {f23Stamp(2, 0, 0, 0), f23StartOfDive(60, 12, 3, 60), f23Ppo2(100, 2500),
          f23EndOfDive(1300, 12, 3, 1300, 1240, 2345), f23Stamp(2, 0x7F, 1400, 1400)});
    session.getSummaryValues(powerOn, start, end, powerOff, diveNumber, sequence, endDiveNumber,
                             endSequence, diveTime, maxDepth);
    // Each date-time is checked as an offset from power-on, not as a wall-clock value.
    QCOMPARE(LogDateTime::secondsBetween(powerOn, start), 60);
    QCOMPARE(LogDateTime::secondsBetween(powerOn, end), 1300);
    QCOMPARE(LogDateTime::secondsBetween(powerOn, powerOff), 1400);
    QCOMPARE(diveNumber, 12);
    QCOMPARE(sequence, 3);
    QCOMPARE(endDiveNumber, 12);
    QCOMPARE(endSequence, 3);
    QCOMPARE(diveTime, 1240);
    // The maximum depth field is in centimetres, so 2345 cm becomes 23.45 m.
    QCOMPARE(maxDepth, 23.45);
}

void tst_VyLogSession::lineDateTime_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");

    // Only a format 1 stamp with a real date gives a valid date-time. Both an impossible 31
    // February and a format 2 stamp give an invalid result.
    QTest::newRow("34 characters") << f1Stamp(0x0B, 60) << true;
    QTest::newRow("31 February") << f1Stamp(0x0B, InvalidDate) << false;
    QTest::newRow("66 characters") << f23Stamp(2, 0x00, 0, 60) << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_VyLogSession::lineDateTime()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QCOMPARE(VyLogSession::lineDateTime(line).isValid(), valid);
}

void tst_VyLogSession::restartAsPowerOn_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("type");

    for (int format : {1, 2, 3}) {
        // Type 0x1C is a warm restart and 0x1D is a cold restart; both are tested in each format.
        QTest::addRow("warm, format %d", format) << format << 0x1C;
        QTest::addRow("cold, format %d", format) << format << 0x1D;
    }
}

void tst_VyLogSession::restartAsPowerOn()
{
    QFETCH(int, format);
    QFETCH(int, type);

    const QString restart = format == 1 ? f1Stamp(type, 300) : f23Stamp(format, type, 40, 300);
    const QString powerOn = VyLogSession::powerOnLineFromRestart(restart);
    // The converted line keeps the restart's length and every character after the first two, and
    // its type field becomes "00".
    QCOMPARE(powerOn.size(), restart.size());
    QVERIFY(powerOn.startsWith(QLatin1String("00")));
    QCOMPARE(powerOn.mid(2), restart.mid(2));

    // The session opened by the restart has the restart's date-time as its power-on and keeps
    // the restart itself as its first, marked sample at time 0.
    VyLogSession session(nullptr, format, firmwareOf(format), nullptr);
    session.addRestartAsPowerOn(1, restart, false);
    session.addLine(2, format == 1 ? f1Ppo2() : f23Ppo2(50, 1000), false);
    QCOMPARE(session.diveHeaders().size(), 1);
    QVERIFY(session.powerOnDateTime().isValid());
    QCOMPARE(session.sampleCount(), 2);
    // The restart becomes sample 0 at time 0 and keeps its warm or cold marker.
    QCOMPARE(session.sampleAt(0)->m_time, 0.0);
    QCOMPARE(session.sampleAt(0)->m_warmRestartMarker, type == 0x1C);
    QCOMPARE(session.sampleAt(0)->m_coldRestartMarker, type == 0x1D);
    // In formats 2 and 3, the PPO2 counter of 50 s less the restart's counter of 40 s gives 10 s.
    // In format 1, the stamp's default interval of 10 s gives the same value.
    QCOMPARE(session.sampleAt(1)->m_time, 10.0);
}

void tst_VyLogSession::gasEditMarksModified()
{
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    // One edit to the gas table must emit exactly one sendModified signal, with true as its
    // argument.
    QSignalSpy spy(&session, &VyLogSession::sendModified);
    session.gasManagement().setCylinderSizeSI(1, 11.0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
}

void tst_VyLogSession::everyPrefixOfEveryType_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("format 1") << 1;
    QTest::newRow("format 2") << 2;
    QTest::newRow("format 3") << 3;
}

// Every prefix of a full line of every record type, and the full line with one character
// damaged at each position, fed to a session in the middle of a dive. The sanitizers watch the
// memory; the test checks that the session stays usable.
void tst_VyLogSession::everyPrefixOfEveryType()
{
    QFETCH(int, format);

    // The previous handler is restored only after the damaged lines have been fed, before finish()
    // runs.
    const QtMessageHandler previous = qInstallMessageHandler(quietHandler);
    VyLogSession session(nullptr, format, firmwareOf(format), nullptr);
    feed(session, opening(format));
    // Puts the session inside a dive before the damaged lines arrive. Formats 2 and 3 also load a
    // tissue set, so tissue tracking runs on every new sample.
    feed(session,
         format == 1 ? QStringList {f1Stamp(0x03, 90), f1Ppo2(2000, 120)}
                     : QStringList {f23StartOfDive(20, 1, 1, 20), f23Ppo2(30, 2000)});
    if (format != 1)
        feed(session, f23TissueSet(30, 800, 100));

    for (int type = 0; type < 256; ++type) {
        // Formats 2 and 3 build every line at counter 40 s, after the 30 s of the dive setup.
        LogLineBuilder b = format == 1 ? LogLineBuilder::format1(type)
                                       : LogLineBuilder::format23(type, ticks(40));
        // Plausible content everywhere: a date where lines carry one, bits set in the rest.
        const int length
            = format == 1 ? LogLineBuilder::Format1Length : LogLineBuilder::Format23Length;
        // Fills each data byte with 0x5A XOR its position, stopping before the last two
        // characters. Position 10, for example, gets 0x50.
        for (int position = format == 1 ? 2 : 10; position + 2 <= length - 2; position += 2)
            b.byte(position, 0x5A ^ position);
        // The date goes where each format's stamps carry it: 2 in format 1, 14 in format 3, 10 in
        // format 2. It is set 95 s after the base.
        dated(b, format == 1 ? 2 : (format == 3 ? 14 : 10), 95);
        const QString line = b.text();
        // Feeds every prefix, from the empty string to the full line, with the last argument set
        // to true.
        for (int n = 0; n <= line.size(); ++n)
            session.addLine(n, line.left(n), true);
        for (int position = 0; position < line.size(); ++position) {
            // The replacement characters are a letter that is not a hex digit, a space, a minus
            // sign and a non-ASCII character, and each one is tried at every position.
            for (QChar bad : {QChar(u'G'), QChar(u' '), QChar(u'-'), QChar(0xE9)}) {
                QString damaged = line;
                damaged[position] = bad;
                session.addLine(position, damaged, false);
            }
        }
        // Ends each type with the undamaged full line.
        session.addLine(0, line, false);
    }
    qInstallMessageHandler(previous);

    session.finish();
    QVERIFY(session.isValid());
    // More than 256 samples must remain after all the damaged input, and every sample time must be
    // finite, so that lookups by time stay well defined.
    QVERIFY(session.sampleCount() > 256);
    QCOMPARE(session.currentSample(), session.samples().last());
    for (const LogSample *sample : session.samples())
        QVERIFY(std::isfinite(sample->m_time));
    // A lookup at lastTime must still find a sample after finish().
    QVERIFY(session.sampleAtTime(session.lastTime()) != nullptr);
}

// The test runs without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_VyLogSession)
#include "tst_vylogsession.moc"
