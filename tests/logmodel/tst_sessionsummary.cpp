// The session a log shows first and the summary of that session: the summary record's duration
// and ordering, the choice among generated sessions, and the summary values of generated dives.

#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/logfixtures/loglinebuilder.h"

#include "logmodel/logsample.h"
#include "logmodel/sessionsummary.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Checks how a summary record derives its duration and compares starts, which session a loaded log
// shows first, and the values VyLog puts into its information for that session. Most tests build a
// log with DiveLogBuilder and write it through load(): as text, or as binary when a log record is
// needed. They then compare the loaded information with fixed numbers or with the builder's truth.
// One test writes hand-made format-1 lines instead, and two construct SessionSummary directly.
// Kind picks which of the builder's two writers load() uses.
enum Kind { Text, Binary };

// A day of 0 or less leaves the date-time default-constructed, which the data rows use as a
// missing start, end or power-off; otherwise only day, hour and minute vary, on fixed year and
// month fields.
LogDateTime dateTime(int day, int hour, int minute)
{
    LogDateTime t;
    if (day > 0)
        t.set(24, 3, day, hour, minute, 0);
    return t;
}

// Drops every Qt message. It is installed only around loads and the summary constructor, so their
// warnings on generated logs stay out of the test output, and it is replaced by nullptr, Qt's
// default handler, right after.
void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

// Data-driven slots fetch the columns their _data slot adds; every log file lands in one temporary
// folder that lives as long as the test object.
class tst_SessionSummary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void durationOfASummary_data();
    void durationOfASummary();
    void startsLater();
    void defaultSession_data();
    void defaultSession();
    void diveTimeTexts_data();
    void diveTimeTexts();
    void diveTimeBeyondADay();
    void diveTimeNeverNegative();
    void surfaceInterval();
    void sessionWithoutDiveSamples();
    void maximumDepthFallBacks_data();
    void maximumDepthFallBacks();
    void summaryIsOfTheLoadedSession();

private:
    // Writes the builder's log to a fresh file and loads it; null when writing fails or loadFile
    // returns anything but 0, so callers only need QVERIFY(log).
    std::unique_ptr<VyLog> load(const DiveLogBuilder &builder, Kind kind = Text);

    QTemporaryDir m_dir;
    // Counts written files so that each load gets its own name; the pre-increment makes the first
    // one log1.ccl.
    int m_files = 0;
};

void tst_SessionSummary::initTestCase()
{
    // Every later slot writes into this folder, so stop here if it could not be made.
    QVERIFY(m_dir.isValid());
}

std::unique_ptr<VyLog> tst_SessionSummary::load(const DiveLogBuilder &builder, Kind kind)
{
    const QString path = m_dir.filePath(QStringLiteral("log%1.ccl").arg(++m_files));
    // Binary is chosen by the callers whenever a log record is set.
    if (!(kind == Text ? builder.writeText(path) : builder.writeBinary(path)))
        return nullptr;
    auto log = std::make_unique<VyLog>();
    // The handler is reset before the result is checked, so a failed load does not leave messages
    // muted for the slots that follow.
    qInstallMessageHandler(quietHandler);
    const int result = log->loadFile(path);
    qInstallMessageHandler(nullptr);
    if (result != 0)
        return nullptr;
    return log;
}

void tst_SessionSummary::durationOfASummary_data()
{
    // Each row gives days for the start, end and power-off, the End of Dive dive time and the
    // duration the summary must derive from them.
    QTest::addColumn<int>("startDay"); // 0: invalid
    QTest::addColumn<int>("endDay");
    QTest::addColumn<int>("powerOffDay");
    QTest::addColumn<int>("eodDiveTime");
    QTest::addColumn<int>("duration");
    // Day d at 10:00 for the start, 10:30 for the end and 11:00 for the power-off.
    QTest::newRow("start to end") << 5 << 5 << 5 << 999 << 1800;
    // With no end the power-off closes the span: 10:00 to 11:00 gives 3600 s. With neither an end
    // nor a power-off, the duration is 0.
    QTest::newRow("start to power-off") << 5 << 0 << 5 << 999 << 3600;
    QTest::newRow("start without an end") << 5 << 0 << 0 << 999 << 0;
    // Without a valid start, the End of Dive time is taken as it is (999), even when the end and
    // power-off are valid; with no header value either, the result is -1.
    QTest::newRow("no start: End of Dive time") << 0 << 5 << 5 << 999 << 999;
    QTest::newRow("no start, no header") << 0 << 0 << 0 << -1 << -1;
}

// Builds one summary per row from the day columns and checks the derived duration, the index it
// was given and the still unset total.
void tst_SessionSummary::durationOfASummary()
{
    QFETCH(int, startDay);
    QFETCH(int, endDay);
    QFETCH(int, powerOffDay);
    QFETCH(int, eodDiveTime);
    QFETCH(int, duration);
    qInstallMessageHandler(quietHandler);
    // The second date-time is the start, the third the end and the fourth the power-off; the 9:00
    // one on the start day plays no part in any expected duration.
    const SessionSummary s(3, dateTime(startDay, 9, 0), dateTime(startDay, 10, 0),
                           dateTime(endDay, 10, 30), dateTime(powerOffDay, 11, 0), 7, 1, 7, 1,
                           eodDiveTime, 12.5);
    qInstallMessageHandler(nullptr);
    QCOMPARE(s.m_duration, duration);
    QCOMPARE(s.m_index, 3);
    // Scores start at 0; m_total only changes through totalScore.
    QCOMPARE(s.m_total, 0);

    // A copy derives the duration again and keeps the scores.
    SessionSummary scored = s;
    scored.m_dateRank = 2;
    scored.m_depthMatch = 10;
    // The expected 12 is the date rank 2 plus the depth match 10.
    scored.totalScore();
    QCOMPARE(scored.m_total, 12);
    // Built with invalid dates and -1 values, so the checks below only pass if assignment brings
    // over the scored summary's duration, total and depth.
    SessionSummary assigned(0, {}, {}, {}, {}, -1, -1, -1, -1, -1, -1.0);
    assigned = scored;
    QCOMPARE(assigned.m_duration, duration);
    QCOMPARE(assigned.m_total, 12);
    QCOMPARE(assigned.m_maxDepth, 12.5);
}

// startsLater must be strict: true only when the first start is later, false for equal starts,
// with an invalid start counted as earlier than any valid one.
void tst_SessionSummary::startsLater()
{
    const auto summary = [](int day) {
        return SessionSummary(0, {}, dateTime(day, 10, 0), {}, {}, -1, -1, -1, -1, -1, -1.0);
    };
    QVERIFY(SessionSummary::startsLater(summary(6), summary(5)));
    QVERIFY(!SessionSummary::startsLater(summary(5), summary(6)));
    QVERIFY(!SessionSummary::startsLater(summary(5), summary(5)));
    // An invalid start is earlier than every valid one and equal to every invalid one.
    QVERIFY(SessionSummary::startsLater(summary(5), summary(0)));
    QVERIFY(!SessionSummary::startsLater(summary(0), summary(5)));
    QVERIFY(!SessionSummary::startsLater(summary(0), summary(0)));
}

// The rows encode the choice. A dive beats a switch-on, and a completed dive beats a short
// unfinished one. Of two dives the longer wins, of two equal dives the later, and of two
// switch-ons the first. A log record outranks length.
void tst_SessionSummary::defaultSession_data()
{
    QTest::addColumn<QByteArray>("plan"); // one letter per session, see below
    QTest::addColumn<int>("logRecordOf"); // -1: none
    QTest::addColumn<int>("expected");
    // s: surface switch-on; D: completed 20-minute dive; L: completed 40-minute dive;
    // u: a short dive of 150 s without End of Dive (no end-of-dive date-time, ended within
    // 180 s by the power-off).
    QTest::newRow("one session") << QByteArray("s") << -1 << 0;
    QTest::newRow("dive between switch-ons") << QByteArray("sDs") << -1 << 1;
    QTest::newRow("completed dive beats a later short one") << QByteArray("Du") << -1 << 0;
    QTest::newRow("the longer of two dives") << QByteArray("LD") << -1 << 0;
    QTest::newRow("equal dives: the later") << QByteArray("DD") << -1 << 1;
    QTest::newRow("two switch-ons tie: the first") << QByteArray("ss") << -1 << 0;
    QTest::newRow("log record beats a later, longer dive") << QByteArray("DL") << 0 << 0;
    // The record sits on index 1, so the shorter D is shown rather than the longer L before it.
    QTest::newRow("log record of the last dive") << QByteArray("LDs") << 1 << 1;
}

// Builds the plan's sessions in order, with each dive sampled every 5 s, then checks both the
// default and the current session index.
void tst_SessionSummary::defaultSession()
{
    QFETCH(QByteArray, plan);
    QFETCH(int, logRecordOf);
    QFETCH(int, expected);
    // The builder's argument is the log format, as maximumDepthFallBacks passes it; these plans
    // use format 3.
    DiveLogBuilder builder(3);
    for (char c : plan) {
        DiveLogBuilder::Dive dive;
        dive.sampleInterval = 5;
        switch (c) {
        case 's':
            builder.addSurfaceSession(600);
            // A switch-on is a session of its own and adds no dive, so addDive is skipped.
            continue;
        case 'D':
            dive.durationSeconds = 1200;
            break;
        case 'L':
            dive.durationSeconds = 2400;
            break;
        case 'u':
            dive.durationSeconds = 150;
            dive.maxDepth = 3;
            dive.endOfDive = false;
            dive.surfaceAfterSeconds = 20;
            break;
        }
        builder.addDive(dive);
    }
    if (logRecordOf >= 0)
        builder.setLogRecordOf(logRecordOf);
    // Binary only when the row sets a log record.
    const std::unique_ptr<VyLog> log = load(builder, logRecordOf >= 0 ? Binary : Text);
    QVERIFY(log);
    // Each letter of the plan must give exactly one session.
    QCOMPARE(log->sessionCount(), int(plan.size()));
    QCOMPARE(log->defaultSessionIndex(), expected);
    // After the load, the shown session is the default one.
    QCOMPARE(log->currentSessionIndex(), expected);
}

void tst_SessionSummary::diveTimeTexts_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    // Under an hour the text is mm:ss with leading zeros (65 s gives 01:05); from 3600 s on it is
    // h:mm:ss with the hour unpadded.
    QTest::newRow("59:59") << 3599 << "59:59 (mm:ss)";
    QTest::newRow("1:00:00") << 3600 << "1:00:00 (hh:mm:ss)";
    QTest::newRow("short") << 65 << "01:05 (mm:ss)";
    // 65535 s = 18 h (64800 s) + 12 min (720 s) + 15 s.
    QTest::newRow("longest End of Dive time") << 65535 << "18:12:15 (hh:mm:ss)";
}

// A single dive per row, lasting the row's seconds; checks the dive time and its text.
void tst_SessionSummary::diveTimeTexts()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    DiveLogBuilder builder(2);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = seconds;
    // A 5 s interval keeps the 65535 s row at 13107 samples instead of 65535; the shorter rows are
    // sampled every second.
    dive.sampleInterval = seconds > 10000 ? 5 : 1;
    dive.maxDepth = 20;
    builder.addDive(dive);
    const std::unique_ptr<VyLog> log = load(builder);
    QVERIFY(log);
    // The End of Dive time reaches the information unchanged, as a double.
    QCOMPARE(log->information().m_diveTime, double(seconds));
    QCOMPARE(log->information().m_diveTimeText, text);
}

void tst_SessionSummary::diveTimeBeyondADay()
{
    // Without an End of Dive record the dive time runs from the start of the dive to the last
    // sample; its text counts hours on past a day.
    DiveLogBuilder builder(2);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 90000;
    dive.sampleInterval = 10;
    dive.surfaceAfterSeconds = 120;
    dive.endOfDive = false;
    builder.addDive(dive);
    const std::unique_ptr<VyLog> log = load(builder);
    QVERIFY(log);
    // 90000 s of dive plus the 120 s at the surface up to the last sample make 90120 s: 25 h 2
    // min, so the hours go past 24 without rolling over.
    QCOMPARE(log->information().m_diveTime, 90120.0);
    QCOMPARE(log->information().m_diveTimeText, QStringLiteral("25:02:00 (hh:mm:ss)"));
}

void tst_SessionSummary::diveTimeNeverNegative()
{
    // Format 1 without End of Dive: a restart whose clock lies before the start of the dive puts
    // the last sample before the dive's start. The dive time stays at 0.
    const auto stamp = [](int type, int minute, int second) {
        return LogLineBuilder::format1(type).dateTime(2, 2020, 6, 1, 10, minute, second);
    };
    const QString ppo2 = LogLineBuilder::format1(0x06).word(2, 2000).text();
    // The stamps read 10:00:00, 10:01:40 and 10:00:10 in that order, so the last lies before the
    // second.
    const QStringList lines = {stamp(0x00, 0, 0).byte(30, 10).text(),
                               LogLineBuilder::format1(0x01).word(20, 1013).text(),
                               ppo2,
                               stamp(0x03, 1, 40).text(),
                               LogLineBuilder::format1(0x07).byte(10, 0x04).text(),
                               ppo2,
                               ppo2,
                               stamp(0x1C, 0, 10).byte(30, 10).text(),
                               ppo2};
    // The lines are hand-made rather than built by DiveLogBuilder, so they are written directly
    // instead of through load().
    const QString path = m_dir.filePath(QStringLiteral("negative.ccl"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines.join(QLatin1Char('\n')).toUtf8());
    file.close();
    VyLog log;
    qInstallMessageHandler(quietHandler);
    QCOMPARE(log.loadFile(path), 0);
    qInstallMessageHandler(nullptr);
    // Checks the premise first: without a last sample before the dive's start, the 0 below would
    // prove nothing.
    QVERIFY(log.currentSession()->samples().last()->m_time
            < log.currentSession()->startOfDiveTime());
    // The difference would be negative; the dive time is held at 0 and written as 00:00.
    QCOMPARE(log.information().m_diveTime, 0.0);
    QCOMPARE(log.information().m_diveTimeText, QStringLiteral("00:00 (mm:ss)"));
}

void tst_SessionSummary::surfaceInterval()
{
    // First dive of the log: no end of a previous dive.
    DiveLogBuilder builder(3);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 1200;
    builder.addDive(dive);
    // A gap of 3 h 25 min 7 s, that is 12307 s, before the second dive.
    builder.setGapSeconds(3 * 3600 + 25 * 60 + 7);
    builder.addDive(dive);
    std::unique_ptr<VyLog> log = load(builder);
    QVERIFY(log);
    log->setCurrentSession(0);
    // The summary stays that of the session shown at the end of the load.
    QCOMPARE(log->defaultSessionIndex(), 1);
    // The expected interval is the span the builder reports between the first dive's end and the
    // second's start, not the gap setting itself.
    const int expected
        = int(builder.truth().at(0).endOfDive.secsTo(builder.truth().at(1).startOfDive));
    QCOMPARE(log->information().m_surfaceInterval, expected);
    // The hour is a fixed 3, so this only holds while the interval stays between 3 and 4 h; for
    // 12307 s the minutes are 12307 / 60 % 60 = 25 and the seconds 7, giving 3:25:07.
    QCOMPARE(log->information().m_surfaceIntervalText,
             QStringLiteral("3:%1:%2 (hh:mm:ss)")
                 .arg(expected / 60 % 60, 2, 10, QLatin1Char('0'))
                 .arg(expected % 60, 2, 10, QLatin1Char('0')));

    DiveLogBuilder single(3);
    single.addDive(dive);
    log = load(single);
    QVERIFY(log);
    // With one dive there is no previous end: -1 and the text Invalid.
    QCOMPARE(log->information().m_surfaceInterval, -1);
    QCOMPARE(log->information().m_surfaceIntervalText, QStringLiteral("Invalid"));

    DiveLogBuilder apart(3);
    apart.addDive(dive);
    // 360000 s is 100 h, past the largest text of 99:59:59 (359999 s), so only a bound is written.
    apart.setGapSeconds(360000);
    apart.addDive(dive);
    log = load(apart);
    QVERIFY(log);
    QVERIFY(log->information().m_surfaceInterval >= 360000);
    QCOMPARE(log->information().m_surfaceIntervalText, QStringLiteral("> 99:59:59"));
}

// A log of a single surface session: the summary is present, but every value that needs dive
// samples keeps its start value.
void tst_SessionSummary::sessionWithoutDiveSamples()
{
    DiveLogBuilder builder(3);
    builder.addSurfaceSession(300);
    const std::unique_ptr<VyLog> log = load(builder);
    QVERIFY(log);
    const VyLogInformation &info = log->information();
    // A surface session still gives a summary, just one over no dive samples.
    QVERIFY(info.m_summaryPresent);
    QCOMPARE(log->summaryDiveSampleCount(), 0);
    // The starting values of the extremes stay; they are no measurements.
    QCOMPARE(info.m_lowestTemperature, 999.0);
    QCOMPARE(info.m_lowestPpo2, 2.55);
    QCOMPARE(info.m_lowestC1Ppo2, 2.55);
    QCOMPARE(info.m_gfLow, 255.0);
    QCOMPARE(info.m_gfHigh, 0.0);
    QCOMPARE(info.m_averageDepth, 0.0);
    QCOMPARE(info.m_conservatism, -1.0);
    QCOMPARE(info.m_absorbentType, -1);
    for (int count : info.m_alarmCounters)
        QCOMPARE(count, 0);
    // No dive started: the dive time counts from the power-on, not from one second before it.
    const double last = log->currentSession()->samples().last()->m_time;
    // The last sample's time is cut to whole seconds through qint64.
    QCOMPARE(info.m_diveTime, double(qint64(last)));
    // With no dive samples, the maximum depth stays -1.
    QCOMPARE(info.m_maxDepth, -1.0);
    // The totals come from the Power Off record.
    QCOMPARE(info.m_totalTimeSwitchedOn, 5005);
    QCOMPARE(info.m_totalDiveTime, 2000);
}

void tst_SessionSummary::maximumDepthFallBacks_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("endOfDive");
    QTest::addColumn<bool>("logRecord");
    QTest::addColumn<double>("expected"); // -2: the builder's maximum depth
    QTest::newRow("End of Dive record") << 3 << true << false << -2.0;
    QTest::newRow("format 1: last Deco record") << 1 << false << false << -2.0;
    QTest::newRow("format 3: log record") << 3 << false << true << -2.0;
    // Format 3 with neither an End of Dive record nor a log record has no source left, so the
    // depth is -1.
    QTest::newRow("format 3: nothing") << 3 << false << false << -1.0;
}

void tst_SessionSummary::maximumDepthFallBacks()
{
    QFETCH(int, format);
    QFETCH(bool, endOfDive);
    QFETCH(bool, logRecord);
    QFETCH(double, expected);
    DiveLogBuilder builder(format);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 1800;
    // Format 1 is sampled every 10 s and the others every 2 s, over the same 1800 s.
    dive.sampleInterval = format == 1 ? 10 : 2;
    dive.maxDepth = 27.31;
    dive.endOfDive = endOfDive;
    builder.addDive(dive);
    if (logRecord)
        builder.setLogRecordOf(0);
    // The log record can only be written into a binary log.
    const std::unique_ptr<VyLog> log = load(builder, logRecord ? Binary : Text);
    QVERIFY(log);
    // -2 is replaced by the depth from the builder's truth, not by the 27.31 passed in.
    const double depth = expected == -2.0 ? builder.truth().first().maxDepth : expected;
    QCOMPARE(log->information().m_maxDepth, depth);
}

void tst_SessionSummary::summaryIsOfTheLoadedSession()
{
    // Alarms: a bit set through many samples counts once; set, clear, set counts twice.
    DiveLogBuilder builder(2);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 1500;
    dive.sampleInterval = 3;
    // The ErrorsC2 alarm is one entry and the DisplayErrorsA bit two separate ones, matching the
    // counts of 1 and 2 below.
    dive.alarms = {{300, 300, DiveLogBuilder::ErrorsC2, 6},
                   {60, 9, DiveLogBuilder::DisplayErrorsA, 1},
                   {90, 9, DiveLogBuilder::DisplayErrorsA, 1}};
    builder.addDive(dive);
    const std::unique_ptr<VyLog> log = load(builder);
    QVERIFY(log);
    const VyLogInformation &info = log->information();
    // Counters are indexed by a block offset plus the bit: 8 + 6 for ErrorsC2 bit 6, and 16 + 1
    // for DisplayErrorsA bit 1.
    QCOMPARE(info.m_alarmCounters[8 + 6], 1);
    QCOMPARE(info.m_alarmCounters[16 + 1], 2);
    // The mask has a bit at the index of each counter the dive raised: bits 14 and 17.
    QCOMPARE(info.alarmMask(), (quint64(1) << 14) | (quint64(1) << 17));
    // 1500 s at 3 s gives about 500 samples, so more than 400 shows the summary ran over the
    // dive's own samples.
    QVERIFY(log->summaryDiveSampleCount() > 400);
    QCOMPARE(info.m_highestC1Ppo2, 1.3);
    QCOMPARE(info.m_lowestC1Ppo2, 0.7); // the dive's first sample is still at the surface
    QCOMPARE(info.m_conservatism, 2.0);
    QCOMPARE(info.m_absorbentType, 1);
    QCOMPARE(info.m_equipmentFlags, 0x20);
    QVERIFY(info.m_maxAmbientPressure > 1013 + 2900);
    QVERIFY(info.m_peakCns > 0);
    // 18 degrees at the surface, a tenth of a degree colder every metre.
    QCOMPARE(info.m_lowestTemperature, 15.0);
    // The average depth only has to come within 1 % of the builder's.
    QVERIFY(std::abs(info.m_averageDepth - builder.truth().first().averageDepth)
            <= 0.01 * builder.truth().first().averageDepth);
}

// Runs the slots without a GUI application; the moc include below supplies the code for Q_OBJECT.
QTEST_GUILESS_MAIN(tst_SessionSummary)
#include "tst_sessionsummary.moc"
