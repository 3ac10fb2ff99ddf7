// The session's record handlers: sample timing in every logging format, the start and end of a
// dive, the log-book record gate, restarts, Deco interpolation and solenoid expansion.

#include "tst_vylogsession_lines.h"

#include "logmodel/logdiveheader.h"
#include "logmodel/logfileinformation.h"
#include "logmodel/logsample.h"
#include "logmodel/vylogsession.h"
#include "logmodel/vylogsolenoidsample.h"

#include <QtTest>

using namespace SessionLines;

namespace {

QList<double> sampleTimes(const VyLogSession &session)
{
    QList<double> times;
    for (const LogSample *sample : session.samples())
        times << sample->m_time;
    return times;
}

int firmwareOf(int format)
{
    return format == 1 ? Format1Firmware : (format == 2 ? Format2Firmware : Format3Firmware);
}

// A Log Record naming dive 7, sequence 2, started 300 s after the base, 1800 s long, 25.5 m.
QByteArray logRecord()
{
    QByteArray r(LogFileInformation::LogRecordSize, '\0');
    r[0] = char(0x70);
    r[1] = 0;
    r[2] = 7;
    r[3] = 2;
    const QDateTime start = QDateTime(QDate(2020, 6, 1), QTime(10, 5), Qt::LocalTime);
    r[4] = char(start.date().day());
    r[5] = char(start.date().month());
    r[6] = char(start.date().year() - 2000);
    r[7] = char(start.time().hour());
    r[8] = char(start.time().minute());
    r[9] = char(start.time().second());
    r[18] = char(1800 >> 8);
    r[19] = char(1800 & 0xFF);
    r[20] = char(2550 >> 8);
    r[21] = char(2550 & 0xFF);
    return r;
}

} // namespace

class tst_SessionHandlers : public QObject
{
    Q_OBJECT

private slots:
    void sampleTiming_data();
    void sampleTiming();
    void format3UpperWordCarriers_data();
    void format3UpperWordCarriers();
    void modeChangeRunKeepsOldModeFirst();
    void underwaterStampCorrection_data();
    void underwaterStampCorrection();
    void decoCeilingInterpolation();
    void decoCeilingLastLineCounts();
    void endOfDiveCompletion_data();
    void endOfDiveCompletion();
    void logRecordGate_data();
    void logRecordGate();
    void foreignRecordImageGatesNothing();
    void restartMarkers_data();
    void restartMarkers();
    void invalidRestartContinuesOneInterval();
    void solenoidExpansionOnce();
    void solenoidInjectionBothControllers();
    void solenoidWrongLength();
    void solenoidWithoutStartOfDive();
    void runningAverageAmbient();
    void surfacePressureFrozenInDive();
    void tissueRecordsEnableTracking();
    void powerOffSetsClockInFormat1();
    void stateLinesReachLaterSamples_data();
    void lineCounterCharacters_data();
    void lineCounterCharacters();
    void stateLinesReachLaterSamples();
};

void tst_SessionHandlers::sampleTiming_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<double>>("times");

    // Format 1: date-time records set the clock, PPO2 lines advance it by one interval except the
    // first after a time stamp or a start of dive.
    QTest::newRow("f1 time stamp, PPO2, PPO2")
        << 1 << QStringList {f1PowerOn(0), f1Stamp(0x0B, 60), f1Ppo2(), f1Ppo2()}
        << QList<double> {60, 60, 70};
    QTest::newRow("f1 PPO2 before any stamp advances from power on")
        << 1 << QStringList {f1PowerOn(0), f1Ppo2(), f1Ppo2()} << QList<double> {10, 20};
    QTest::newRow("f1 interval from the time stamp")
        << 1 << QStringList {f1PowerOn(0), f1Stamp(0x0B, 60, 4), f1Ppo2(), f1Ppo2()}
        << QList<double> {60, 60, 64};
    QTest::newRow("f1 interval limited to 120 s")
        << 1 << QStringList {f1PowerOn(0), f1Stamp(0x0B, 60, 200), f1Ppo2(), f1Ppo2()}
        << QList<double> {60, 60, 180};
    QTest::newRow("f1 start of dive sets the clock")
        << 1 << QStringList {f1PowerOn(0), f1Stamp(0x03, 300), f1Ppo2(), f1Ppo2()}
        << QList<double> {300, 300, 310};
    QTest::newRow("f1 end of dive takes the time of the sample before it")
        << 1
        << QStringList {f1PowerOn(0), f1Stamp(0x03, 300), f1Ppo2(), f1Ppo2(), f1Stamp(0x08, 900)}
        << QList<double> {300, 300, 310, 310};
    QTest::newRow("f1 time stamp after a completed dive counts from its end")
        << 1 << QStringList {f1PowerOn(0), f1Stamp(0x03, 300), f1Ppo2(),
                             f1Ppo2(),     f1Stamp(0x08, 400), f1Stamp(0x0B, 460)}
        << QList<double> {300, 300, 310, 310, 370};
    QTest::newRow("f1 time stamp with a bad date starts no sample")
        << 1 << QStringList {f1PowerOn(0), f1Stamp(0x0B, InvalidDate), f1Ppo2()}
        << QList<double> {0};
    QTest::newRow("f1 continuation")
        << 1 << QStringList {f1PowerOn(0), f1Stamp(0x13, 600), f1Ppo2()}
        << QList<double> {600, 610};
    QTest::newRow("f1 mode change run after an underwater stamp at 200 s")
        << 1 << QStringList {f1PowerOn(0),         f1Stamp(0x0B, 200),    f1Stamp(0x1B, 200),
                             f1ModeChange(21, 70), f1ModeChange(21, 130), f1ModeChange(21, 120)}
        << QList<double> {200, 200, 200, 200.125, 200.25};
    QTest::newRow("f1 another line ends the run")
        << 1
        << QStringList {f1PowerOn(0), f1Stamp(0x0B, 200), f1ModeChange(21, 70), f1Deco(1000),
                        f1ModeChange(21, 130)}
        << QList<double> {200, 200, 200, 200, 200};
    QTest::newRow("f1 warm restart")
        << 1 << QStringList {f1PowerOn(0), f1Stamp(0x1C, 1200), f1Ppo2()}
        << QList<double> {1200, 1210};

    // Formats 2 and 3: every line is timed by its counter, counted from the Power On.
    QTest::newRow("f2 line times relative to the power on")
        << 2 << QStringList {f23Stamp(2, 0x00, 100, 0), f23Ppo2(160, 1000)} << QList<double> {60};
    QTest::newRow("f2 configuration and start of dive take their line time")
        << 2
        << QStringList {f23Stamp(2, 0x00, 100, 0), f23Configuration(105.5, 0),
                        f23StartOfDive(130, 1, 1, 30)}
        << QList<double> {5.5, 30};
    QTest::newRow("f2 end of dive takes its line time")
        << 2
        << QStringList {f23Stamp(2, 0x00, 0, 0), f23StartOfDive(10, 1, 1, 10),
                        f23EndOfDive(700, 1, 1, 700, 690, 1000)}
        << QList<double> {10, 700};
    QTest::newRow("f2 restart re-bases the counter on its date-time")
        << 2
        << QStringList {f23Stamp(2, 0x00, 1000, 0), f23Ppo2(1010, 1000), f23Stamp(2, 0x1C, 5, 60),
                        f23Ppo2(15, 1000)}
        << QList<double> {10, 60, 70};
    // 0xFFFFF000 ticks are 1048575 s; one unit of the upper word is 2^20 s.
    QTest::newRow("f3 upper word across a low-word wrap")
        << 3
        << QStringList {LogLineBuilder::format23(0x00, 0xFFFFF000u).text(),
                        LogLineBuilder::format23(0x10, 0x00001000u).wordLE(10, 1).text(),
                        LogLineBuilder::format23(0x06, 0x00002000u).wordLE(10, 7).text()}
        << QList<double> {2, 3};
    QTest::newRow("f3 upper word from a restart")
        << 3 << QStringList {f23Stamp(3, 0x00, 0, 0), f23Stamp(3, 0x1D, 1, 60, 1), f23Ppo2(2, 1000)}
        << QList<double> {60, 61};
}

void tst_SessionHandlers::sampleTiming()
{
    QFETCH(int, format);
    QFETCH(QStringList, lines);
    QFETCH(QList<double>, times);

    VyLogSession session(nullptr, format, firmwareOf(format), nullptr);
    feed(session, lines);
    QCOMPARE(sampleTimes(session), times);
}

void tst_SessionHandlers::format3UpperWordCarriers_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("carries");

    QTest::newRow("FRC Timestamp") << 0x10 << true;
    QTest::newRow("Power Off") << 0x7F << true;
    QTest::newRow("PPO2") << 0x06 << false;
    QTest::newRow("Start of Dive") << 0x03 << false;
    QTest::newRow("Configuration") << 0x0D << false;
    QTest::newRow("Scrubber Temp") << 0x14 << false;
    QTest::newRow("Tissue N1") << 0x21 << false;
}

void tst_SessionHandlers::format3UpperWordCarriers()
{
    QFETCH(int, type);
    QFETCH(bool, carries);

    // Only the lines that carry the counter's upper word set it; it is kept for what follows.
    VyLogSession session(nullptr, 3, Format3Firmware, nullptr);
    session.addLine(1, f23Stamp(3, 0x00, 0, 0), false);
    session.addLine(2, f23(type, 1).wordLE(10, 1).text(), false);
    const double upper = carries ? 1048576.0 : 0.0;
    QCOMPARE(session.lineTime(), upper + 1);
    session.addLine(3, f23Ppo2(2, 1000), false);
    QCOMPARE(session.lineTime(), upper + 2);
}

void tst_SessionHandlers::modeChangeRunKeepsOldModeFirst()
{
    VyLogSession session(nullptr, 1, Format1Firmware, nullptr);
    feed(session, {f1PowerOn(0), f1ModeChange(21, 70), f1Stamp(0x0B, 100), f1ModeChange(10, 130)});
    // Each run starts with the state before the change, then the change itself; the time stamp
    // in between ends the first run.
    QCOMPARE(session.sampleCount(), 5);
    const LogSample *before = session.sampleAt(3);
    const LogSample *after = session.sampleAt(4);
    QCOMPARE(before->m_sourceRecordType, 7);
    QCOMPARE(before->m_time, 100.0);
    QCOMPARE(before->m_gasInUseO2, 21.0);
    QCOMPARE(before->m_setpoint, 0.70);
    QCOMPARE(after->m_time, 100.0);
    QCOMPARE(after->m_gasInUseO2, 10.0);
    QCOMPARE(after->m_setpoint, 1.30);
}

void tst_SessionHandlers::underwaterStampCorrection_data()
{
    QTest::addColumn<int>("stampSeconds");
    QTest::addColumn<double>("stampTime");
    QTest::addColumn<double>("correction");

    // The clock stands at 100 s with a 10 s interval.
    QTest::newRow("early stamp moves up to the clock") << 95 << 100.0 << 5.0;
    QTest::newRow("late stamp moves back into the interval") << 130 << 109.0 << -21.0;
    QTest::newRow("stamp inside the interval stays") << 104 << 104.0 << 0.0;
    QTest::newRow("bad date changes nothing") << InvalidDate << -1.0 << 0.0;
}

void tst_SessionHandlers::underwaterStampCorrection()
{
    QFETCH(int, stampSeconds);
    QFETCH(double, stampTime);
    QFETCH(double, correction);

    VyLogSession session(nullptr, 1, Format1Firmware, nullptr);
    feed(session, {f1PowerOn(0), f1Stamp(0x0B, 100), f1Stamp(0x1B, stampSeconds)});
    QCOMPARE(session.sessionTime(), 100.0);
    QCOMPARE(session.underwaterStampTime(), stampTime);
    QCOMPARE(session.stampCorrection(), correction);
}

void tst_SessionHandlers::decoCeilingInterpolation()
{
    VyLogSession session(nullptr, 1, Format1Firmware, nullptr);
    feed(session,
         {f1PowerOn(0), f1Ppo2(), f1Ppo2(), f1Deco(1100), f1Ppo2(), f1Ppo2(), f1Ppo2(), f1Ppo2(),
          f1Deco(1500), f1Ppo2(), f1Deco(1600)});
    const QList<double> expected {0, 1100, 1200, 1300, 1400, 1500, 1600};
    QCOMPARE(session.sampleCount(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(session.sampleAt(i)->m_time, 10.0 * (i + 1));
        QCOMPARE(session.sampleAt(i)->m_ceilingPressure, expected.at(i));
    }

    // Formats 2-3 log the ceiling with every sample: nothing is interpolated there.
    VyLogSession format2(nullptr, 2, Format2Firmware, nullptr);
    feed(format2,
         {f23Stamp(2, 0, 0, 0), f23Ppo2(10, 1000), f23(0x0C, 10).word(14, 1100).text(),
          f23Ppo2(20, 1000), f23Ppo2(30, 1000), f23(0x0C, 30).word(14, 1500).text()});
    QCOMPARE(format2.sampleAt(1)->m_ceilingPressure, 1100.0);
}

void tst_SessionHandlers::decoCeilingLastLineCounts()
{
    // Two Deco lines into one sample: the stretch before it follows the second; finish completes
    // a stretch that no later sample closed.
    VyLogSession session(nullptr, 1, Format1Firmware, nullptr);
    feed(session,
         {f1PowerOn(0), f1Ppo2(), f1Deco(1000), f1Ppo2(), f1Ppo2(), f1Ppo2(), f1Deco(1400),
          f1Deco(1900)});
    session.finish();
    QCOMPARE(session.sampleAt(1)->m_ceilingPressure, 1300.0);
    QCOMPARE(session.sampleAt(2)->m_ceilingPressure, 1600.0);
    QCOMPARE(session.sampleAt(3)->m_ceilingPressure, 1900.0);
}

void tst_SessionHandlers::endOfDiveCompletion_data()
{
    QTest::addColumn<int>("endDiveNumber");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("diveState");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<double>("endOfDiveTime");

    QTest::newRow("119 s returns to no dive") << 5 << 119 << 0 << false << 700.0;
    QTest::newRow("120 s completes the dive") << 5 << 120 << 2 << true << 700.0;
    QTest::newRow("another dive number leaves the dive running") << 6 << 600 << 1 << false << -1.0;
}

void tst_SessionHandlers::endOfDiveCompletion()
{
    QFETCH(int, endDiveNumber);
    QFETCH(int, duration);
    QFETCH(int, diveState);
    QFETCH(bool, completed);
    QFETCH(double, endOfDiveTime);

    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    feed(session,
         {f23Stamp(2, 0, 0, 0), f23StartOfDive(100, 5, 1, 100), f23Ppo2(400, 3000),
          f23EndOfDive(700, endDiveNumber, 1, 700, duration, 1500)});
    QCOMPARE(session.acceptedDiveNumber(), 5);
    QCOMPARE(session.diveState(), diveState);
    QCOMPARE(session.diveCompleted(), completed);
    QCOMPARE(session.endOfDiveTime(), endOfDiveTime);
    // Every End of Dive ends the dive as far as the check records are concerned.
    QVERIFY(!session.inDive());
    QVERIFY(session.endOfDiveDateTime().isValid());
    // The End of Dive sample sits at the surface: the atmosphere plus 90 mbar.
    QCOMPARE(session.samples().last()->m_ambientPressure, 90.0);
    QVERIFY(session.samples().last()->m_hasPpo2Record);

    // A second Start of Dive after a completed dive starts a new dive; after a running one it
    // does not.
    session.addLine(9, f23StartOfDive(800, 5, 2, 800), false);
    QCOMPARE(session.diveState(), 1);
    QCOMPARE(session.startOfDiveTime(), diveState == 1 ? 100.0 : 800.0);
}

void tst_SessionHandlers::logRecordGate_data()
{
    QTest::addColumn<int>("diveNumber");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<int>("dateSeconds");
    QTest::addColumn<bool>("starts");

    QTest::newRow("matching start") << 7 << 2 << 300 << true;
    QTest::newRow("other dive number") << 8 << 2 << 300 << false;
    QTest::newRow("other sequence") << 7 << 3 << 300 << false;
    QTest::newRow("other date-time") << 7 << 2 << 301 << false;
}

void tst_SessionHandlers::logRecordGate()
{
    QFETCH(int, diveNumber);
    QFETCH(int, sequence);
    QFETCH(int, dateSeconds);
    QFETCH(bool, starts);

    LogFileInformation information;
    information.setLogRecordImage(logRecord().constData());
    VyLogSession session(nullptr, 2, Format2Firmware, &information);
    feed(session, {f23Stamp(2, 0, 0, 0), f23StartOfDive(300, diveNumber, sequence, dateSeconds)});

    // The line starts a sample either way, but a dive only when it is the recorded one.
    QCOMPARE(session.sampleCount(), 1);
    QCOMPARE(session.hadStartOfDive(), starts);
    QCOMPARE(session.diveState(), starts ? 1 : 0);
    QCOMPARE(session.currentHeader()->m_hasStartOfDive, starts);
    QCOMPARE(session.startOfDiveDateTime().isValid(), starts);

    // The End of Dive reaches the header only when it matches the record too.
    session.addLine(3, f23EndOfDive(2100, 7, 2, 2100, 1800, 2551), false);
    QVERIFY(!session.currentHeader()->m_hasEndOfDive);
    session.addLine(4, f23EndOfDive(2100, 7, 2, 2100, 1800, 2550), false);
    QVERIFY(session.currentHeader()->m_hasEndOfDive);
}

void tst_SessionHandlers::foreignRecordImageGatesNothing()
{
    // An image that is not a log-book record (type byte other than 0x70) names no dive, so it
    // must not reject every Start of Dive of the file.
    QByteArray image = logRecord();
    image[0] = 0x71;
    LogFileInformation information;
    information.setLogRecordImage(image.constData());
    VyLogSession session(nullptr, 2, Format2Firmware, &information);
    feed(session, {f23Stamp(2, 0, 0, 0), f23StartOfDive(300, 9, 1, 300)});
    QVERIFY(session.hadStartOfDive());
    QCOMPARE(session.acceptedDiveNumber(), 9);
}

void tst_SessionHandlers::restartMarkers_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("type");

    for (int format : {1, 2, 3}) {
        QTest::addRow("warm, format %d", format) << format << 0x1C;
        QTest::addRow("cold, format %d", format) << format << 0x1D;
    }
}

void tst_SessionHandlers::restartMarkers()
{
    QFETCH(int, format);
    QFETCH(int, type);

    VyLogSession session(nullptr, format, firmwareOf(format), nullptr);
    if (format == 1)
        feed(session, {f1PowerOn(0), f1Stamp(type, 90)});
    else
        feed(session, {f23Stamp(format, 0, 50, 0), f23Stamp(format, type, 3, 90)});
    QCOMPARE(session.sampleCount(), 1);
    const LogSample *sample = session.sampleAt(0);
    QCOMPARE(sample->m_sourceRecordType, type);
    QCOMPARE(sample->m_time, 90.0);
    QCOMPARE(sample->m_warmRestartMarker, type == 0x1C);
    QCOMPARE(sample->m_coldRestartMarker, type == 0x1D);
}

void tst_SessionHandlers::invalidRestartContinuesOneInterval()
{
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Invalid log datetime.*"));
    QTest::ignoreMessage(QtDebugMsg,
                         "Cold Restart with an invalid time (or invalid power on time)");
    feed(session,
         {f23Stamp(2, 0, 1000, 0), f23Ppo2(1010, 1000), f23Stamp(2, 0x1D, 5, InvalidDate),
          f23Ppo2(15, 1000)});
    QCOMPARE(sampleTimes(session), (QList<double> {10, 20, 30}));
}

void tst_SessionHandlers::solenoidExpansionOnce()
{
    // Controller 1 states: only the newest second (bit 7 of byte 12) is set.
    QByteArray states(13, '\0');
    states[12] = char(0x80);
    VyLogSession session(nullptr, 1, Format1Firmware, nullptr);
    feed(session, {f1PowerOn(0), f1Stamp(0x03, 50), f1Solenoid(0x30, 200, states)});

    QCOMPARE(session.startOfDiveTime(), 50.0);
    QCOMPARE(session.solenoidC1().size(), 104);
    QCOMPARE(session.solenoidC1().first()->m_time, 97.0 + 50.0);
    QCOMPARE(session.solenoidC1().last()->m_time, 200.0 + 50.0);
    QVERIFY(session.solenoidC1().last()->m_state);
    QVERIFY(!session.solenoidC1().at(102)->m_state);
    QVERIFY(session.solenoidC2().isEmpty());

    // The same line again adds nothing; a later one adds only its new seconds.
    QVERIFY(session.onSolenoid(0x30, f1Solenoid(0x30, 200, states), 0, 0));
    QCOMPARE(session.solenoidC1().size(), 104);
    session.addLine(4, f1Solenoid(0x30, 210, states), false);
    QCOMPARE(session.solenoidC1().size(), 114);

    // Solenoid C2 P lines count from the power-on, not the start of dive.
    session.addLine(5, f1Solenoid(0x33, 150, states), false);
    QCOMPARE(session.solenoidC2().size(), 104);
    QCOMPARE(session.solenoidC2().first()->m_time, 47.0);
}

void tst_SessionHandlers::solenoidInjectionBothControllers()
{
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    QByteArray bytes(26, '\0');
    bytes[0] = 0x01; // C1, oldest second
    bytes[25] = char(0x80); // C2, newest second
    const QString injection = f23(0x32, 500).bytes(10, bytes).text();
    feed(session, {f23Stamp(2, 0, 0, 0), injection});
    QCOMPARE(session.solenoidC1().size(), 104);
    QCOMPARE(session.solenoidC2().size(), 104);
    QCOMPARE(session.solenoidC1().first()->m_time, 397.0);
    QVERIFY(session.solenoidC1().first()->m_state);
    QVERIFY(!session.solenoidC2().first()->m_state);
    QVERIFY(session.solenoidC2().last()->m_state);

    session.addLine(3, injection, false);
    QCOMPARE(session.solenoidC1().size(), 104);
    // A 66-character Solenoid C1 line adds nothing.
    session.addLine(4, f23(0x30, 600).text(), false);
    QCOMPARE(session.solenoidC1().size(), 104);
}

void tst_SessionHandlers::solenoidWrongLength()
{
    VyLogSession session(nullptr, 1, Format1Firmware, nullptr);
    QVERIFY(!session.onSolenoid(0x30, QStringLiteral("3000"), 100, 0));
    QVERIFY(session.solenoidC1().isEmpty());
}

void tst_SessionHandlers::solenoidWithoutStartOfDive()
{
    // Without a Start of Dive the states count from the session's start, not a second before it.
    QByteArray states(13, '\0');
    VyLogSession session(nullptr, 1, Format1Firmware, nullptr);
    feed(session, {f1PowerOn(0), f1Solenoid(0x31, 200, states)});
    QCOMPARE(session.startOfDiveTime(), -1.0);
    QCOMPARE(session.solenoidC2().size(), 104);
    QCOMPARE(session.solenoidC2().first()->m_time, 97.0);
}

void tst_SessionHandlers::runningAverageAmbient()
{
    // In a dive the average is weighted by time: 60 s at a mean of 2000 mbar, 60 s at 3000.
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    feed(session,
         {f23Stamp(2, 0, 0, 0), f23Configuration(0, InDive), f23Ppo2(0, 1000), f23Ppo2(60, 3000),
          f23Ppo2(120, 3000)});
    QCOMPARE(session.averageAmbient(), 2500.0);
    QCOMPARE(session.samples().last()->m_averageAmbientPressure, 2500.0);

    // Out of a dive nothing is averaged.
    VyLogSession surface(nullptr, 2, Format2Firmware, nullptr);
    feed(surface, {f23Stamp(2, 0, 0, 0), f23Ppo2(0, 1000), f23Ppo2(60, 3000)});
    QCOMPARE(surface.averageAmbient(), 0.0);
}

void tst_SessionHandlers::surfacePressureFrozenInDive()
{
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    feed(session,
         {f23Stamp(2, 0, 0, 0), f23(0x01, 1).word(26, 1005).text(),
          f23StartOfDive(10, 1, 1, 10, 1012), f23(0x02, 20).word(10, 900).text(),
          f23Ppo2(30, 2000)});
    QCOMPARE(session.surfacePressure(), 1012.0);
    QCOMPARE(session.samples().last()->m_surfacePressure, 1012.0);
}

void tst_SessionHandlers::tissueRecordsEnableTracking()
{
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    feed(session, {f23Stamp(2, 0, 0, 0), f23Ppo2(0, 1000)});
    const QStringList set = f23TissueSet(0, 700, 100);
    feed(session, set.mid(0, 5));
    QVERIFY(!session.tissuesKnown());
    QCOMPARE(session.maxTissueLoad(), -1.0);
    session.addLine(9, set.at(5), false);
    QVERIFY(session.tissuesKnown());
    QCOMPARE(session.maxTissueLoad(), 800.0);

    // Format 1 has no tissue records.
    VyLogSession format1(nullptr, 1, Format1Firmware, nullptr);
    feed(format1, {f1PowerOn(0), f1Ppo2(), LogLineBuilder::format1(0x26).text()});
    QVERIFY(!format1.tissuesKnown());
}

void tst_SessionHandlers::powerOffSetsClockInFormat1()
{
    VyLogSession session(nullptr, 1, Format1Firmware, nullptr);
    feed(session, {f1PowerOn(0), f1Ppo2(), f1Stamp(0x7F, 1800)});
    QCOMPARE(session.sessionTime(), 1800.0);
    QVERIFY(session.powerOffDateTime().isValid());
    QCOMPARE(session.sampleCount(), 1);
}

void tst_SessionHandlers::stateLinesReachLaterSamples_data()
{
    // Each second: a PPO2 line starts a sample, the state lines after it describe that second.
    // A gas table with diluent 1 at 21/0, then at 18/45, then a cut-off gas line; a ceiling of
    // 1200 mbar from the first second on.
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("lines");
    const auto f1Gas = [](int o2, int he) {
        return LogLineBuilder::format1(0x09).byte(2, o2).byte(4, he).text();
    };
    QTest::newRow("format 1") << 1
                              << QStringList {f1PowerOn(0), f1Ppo2(),      f1Gas(21, 0),
                                              f1Deco(1200), f1Ppo2(),      f1Gas(18, 45),
                                              f1Ppo2(),     f1Gas(18, 45), f1Gas(18, 45).left(20),
                                              f1Ppo2()};
    QTest::newRow("format 2") << 2
                              << QStringList {f23Stamp(2, 0, 0, 0),
                                              f23Ppo2(1, 1000),
                                              f23GasMixes(1, 21, 0),
                                              f23(0x0C, 1).word(14, 1200).text(),
                                              f23Ppo2(2, 1000),
                                              f23GasMixes(2, 18, 45),
                                              f23Ppo2(3, 1000),
                                              f23GasMixes(3, 18, 45),
                                              f23GasMixes(3, 18, 45).left(40),
                                              f23Ppo2(4, 1000)};
}

void tst_SessionHandlers::stateLinesReachLaterSamples()
{
    QFETCH(int, format);
    QFETCH(QStringList, lines);
    VyLogSession session(nullptr, format, firmwareOf(format), nullptr);
    feed(session, lines);
    QCOMPARE(session.sampleCount(), 4);
    // A later sample carries the last state line of each kind; after a state line of the wrong
    // length it carries that record's defaults, as if no such line had come.
    const int o2[] = {21, 18, 18, 0};
    const int he[] = {0, 45, 45, 0};
    for (int i = 0; i < 4; ++i) {
        const LogSample *sample = session.sampleAt(i);
        QCOMPARE(sample->oxygenPercent(0), o2[i]);
        QCOMPARE(sample->heliumPercent(0), he[i]);
        QCOMPARE(sample->m_ceilingPressure, 1200.0);
    }
    // Samples with the same state share it; a changed state is a state of its own.
    QVERIFY(session.sampleAt(2)->sharesState(*session.sampleAt(1)));
    QVERIFY(!session.sampleAt(1)->sharesState(*session.sampleAt(0)));
    QVERIFY(!session.sampleAt(3)->sharesState(*session.sampleAt(2)));
}

void tst_SessionHandlers::lineCounterCharacters_data()
{
    // A PPO2 line 43 s after the Power On, with one character of its counter replaced.
    QTest::addColumn<int>("position");
    QTest::addColumn<QChar>("character");
    QTest::addColumn<double>("time");
    QTest::newRow("as written") << 4 << QChar(u'B') << 43.0;
    QTest::newRow("lower-case digit") << 4 << QChar(u'b') << 43.0;
    // A counter that is no number reads as -1 s.
    QTest::newRow("no hex digit") << 4 << QChar(u'G') << -1.0;
    QTest::newRow("beyond Latin-1") << 9 << QChar(0x0130) << -1.0; // low byte '0'
}

void tst_SessionHandlers::lineCounterCharacters()
{
    QFETCH(int, position);
    QFETCH(QChar, character);
    QFETCH(double, time);
    QString line = f23Ppo2(43, 1000);
    QCOMPARE(line.mid(2, 8), QStringLiteral("00B00200")); // 43 s of 4096 ticks, low byte first
    line[position] = character;
    VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
    feed(session, {f23Stamp(2, 0, 0, 0), line});
    QCOMPARE(session.sampleCount(), 1);
    QCOMPARE(session.sampleAt(0)->m_time, time);
}

QTEST_GUILESS_MAIN(tst_SessionHandlers)
#include "tst_sessionhandlers.moc"
