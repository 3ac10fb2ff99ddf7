// Loading a whole log: its result codes and texts, the three kinds of file loading to the same
// model, the passes (memory lines, format-1 boundary, restarts, the counter window, gas lines),
// reload, the current session and robustness against damaged files.

#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/logfixtures/loglinebuilder.h"
#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include "logmodel/logdiveheader.h"
#include "logmodel/logsample.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"

#include <QBuffer>
#include <QDataStream>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tests for VyLog that build dive logs with DiveLogBuilder, LogLineBuilder and
// RecordFixtureBuilder, write them into one temporary directory with writeLog, load them with
// loadFile and check the returned result code, the error text and the loaded model. To show that
// text, binary and secured files of the same content load alike, sampleFingerprint and
// modelFingerprint turn every compared field into one byte array, so a single QCOMPARE catches any
// difference. Two message handlers share global state with the tests: quietHandler drops every
// message while damaged files load, and capturingHandler appends each message to capturedMessages.
// Each test installs a handler only around its load and then restores the default with
// qInstallMessageHandler(nullptr).
void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) { }

// Shared between capturingHandler and tracesFollowTheMessageLevel. The handler only appends, so
// the test must clear this list before each load or earlier rows' messages would satisfy its
// checks.
QStringList capturedMessages;
// Keeps only the message text, dropping its type and context, so the test can search one joined
// string whatever level a trace was sent at.
void capturingHandler(QtMsgType, const QMessageLogContext &, const QString &text)
{
    capturedMessages << text;
}

// Everything a loaded sample holds, as bytes, so that two models compare field by field.
QByteArray sampleFingerprint(const LogSample &s)
{
    // QDataStream writes each value in a fixed order, so two samples give equal bytes only when
    // every listed field is equal, and one differing field changes the result.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << s.firmwareVersion() << s.m_sourceRecordType << s.m_surfacePressure
        << s.m_averageAmbientPressure << s.m_time << s.m_measuredPpo2C1 << s.m_measuredPpo2C2
        << s.m_setpointState << s.m_probeActivity << s.m_ambientTemperature << s.m_cns << s.m_otu
        << s.m_co2 << s.m_ambientPressure << s.m_boosterBatteries << s.m_errorsC1 << s.m_errorsC2
        << s.m_displayErrorsA << s.m_displayErrorsB << s.m_displayErrorsC << s.m_hasPpo2Record
        << s.m_gasInUseO2 << s.m_gasInUseHe << s.m_setpoint << s.m_modeFlagsA << s.m_modeFlagsB
        << s.m_statusFlagsC1 << s.m_statusFlagsC2 << s.m_switches << s.m_sampleInterval
        << s.state().m_conservatism << s.state().m_oxygenPressure << s.m_ttsMinutes
        << s.m_ceilingPressure << s.m_maxCeilingPressure << s.m_decoSurfacePressure
        << s.m_maxDepthPressure << s.m_gradientFactor << s.m_diluentSelected << s.m_hasDecoRecord
        << s.state().m_hasConfiguration << s.state().m_configOptions << s.state().m_gfLow
        << s.state().m_gfHigh << s.m_warmRestartMarker << s.m_coldRestartMarker
        << s.loggingFormat();
    // The arrays follow the scalars, and each loop runs over the array's full declared size
    // (Cells, Diluents, Compartments), so unused entries are compared too.
    for (double v : s.state().m_scrubberTemperature)
        out << v;
    for (int i = 0; i < LogSample::Cells; ++i)
        out << s.m_cellPpo2C1[i] << s.m_cellPpo2C2[i];
    for (double v : s.m_batteryValue)
        out << v;
    for (int i = 0; i < LogSample::Diluents; ++i)
        out << s.state().m_gasO2Percent[i] << s.state().m_gasHePercent[i]
            << s.state().m_gasPressure[i];
    for (int i = 0; i < LogSample::Compartments; ++i)
        out << s.state().m_tissueN2[i] << s.state().m_tissueHe[i];
    return bytes;
}

// The model of a loaded log without what differs by kind of file (the kind, flags and texts of
// the file information, and line numbers): sessions, headers, every sample, the memory image's
// identity, the dive information, the summary and the DAN data.
QByteArray modelFingerprint(VyLog &log)
{
    // Each value goes in the same order for both logs being compared, so equal arrays mean equal
    // models down to every sample.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << log.isLoaded() << log.loggingFormat() << log.firmwareVersion() << log.sessionCount()
        << log.currentSessionIndex() << log.defaultSessionIndex();
    // Sessions are written in load order, so a model whose sessions are split or ordered
    // differently gives different bytes even when the totals match.
    for (const VyLogSession *session : log.sessions()) {
        out << session->isValid() << session->sampleCount() << session->startOfDiveTime()
            << session->endOfDiveTime() << session->lastTime()
            << session->powerOnDateTime().dateTime() << session->startOfDiveDateTime().dateTime()
            << session->endOfDiveDateTime().dateTime() << int(session->diveHeaders().size());
        for (const LogDiveHeader *h : session->diveHeaders()) {
            out << h->m_diveNumber << h->m_diveTimeSeconds << h->m_maxDepth
                << h->m_atmosphericPressure << h->m_totalTimeSwitchedOn
                << h->m_powerOffTotalTimeSwitchedOn << h->m_hasEndOfDive << h->m_hasPowerOff;
        }
        // A null sample pointer writes an empty array, so null positions still have to line up
        // between the two models.
        for (const LogSample *sample : session->samples())
            out << (sample ? sampleFingerprint(*sample) : QByteArray());
        const VyLogGasManagement &gas = session->gasManagement();
        // The gas management is compared over its first 13 slots, including the presence flags, so
        // a slot filled in one kind of file but not in another shows up.
        for (int g = 0; g < 13; ++g)
            out << gas.m_o2Percent[g] << gas.m_hePercent[g] << gas.m_cylinderSizeSI[g]
                << gas.m_pressureIn[g] << gas.m_pressureOut[g] << gas.m_valuesPresent[g];
    }
    const VyLogInformation &info = log.information();
    out << info.diveSite() << info.diveBoat() << info.m_diveTime << info.m_diveTimeText
        << info.m_maxDepth << info.m_averageDepth << info.m_surfaceIntervalText
        << info.m_totalTimeSwitchedOn << info.m_peakSetpoint << info.m_summaryPresent
        << info.m_logDiveNumber << info.m_lowestTemperature << info.m_highestPpo2;
    for (int count : info.m_alarmCounters)
        out << count;
    // From the memory image only the display ID and its code-version text are compared here;
    // fourSessionsInEveryKind compares the image byte by byte.
    const LogMemoryImage &image = log.memoryImage();
    out << image.displayId() << image.codeVersionText(image.displayId());
    // Every DAN field slot is written, empty ones included, so a field that lands in the wrong
    // slot changes the bytes.
    for (int slot = 0; slot < DanDataFields::FieldCount; ++slot)
        out << log.danData().field(slot);
    return bytes;
}

// A four-session format-3 log: a surface switch-on, a 60-minute dive, a 2-hour dive with a warm
// restart and a wrap of the counter's low word, and a check after the dive.
DiveLogBuilder fourSessionLog()
{
    // Sessions are added in order, so they become session indexes 0 to 3: surface, 1-hour dive,
    // 2-hour dive, surface.
    DiveLogBuilder log(3);
    log.addSurfaceSession(300);
    DiveLogBuilder::Dive hour;
    hour.durationSeconds = 3600;
    hour.maxDepth = 24.37;
    // generatedFormat3LogAndItsSummary only checks the summary of the 2-hour dive, so this alarm
    // only has to survive the load without affecting that summary.
    hour.alarms = {{600, 30, DiveLogBuilder::ErrorsC1, 2}};
    log.addDive(hour);
    DiveLogBuilder::Dive twoHours;
    twoHours.durationSeconds = 7200;
    twoHours.maxDepth = 45.62;
    // The restart at 5000 s makes generatedFormat3LogAndItsSummary expect m_warmRestartSeen on the
    // shown session; no cold restart is added, so m_coldRestartSeen stays false.
    twoHours.warmRestartAt = 5000;
    twoHours.frcWrap = true;
    twoHours.alarms = {{900, 20, DiveLogBuilder::ErrorsC1, 0},
                       {1500, 20, DiveLogBuilder::ErrorsC1, 0},
                       {2000, 120, DiveLogBuilder::DisplayErrorsB, 5},
                       {3000, 10, DiveLogBuilder::DisplayErrorsC, 7}, // not counted
                       {3100, 10, DiveLogBuilder::DisplayErrorsC, 1}};
    log.addDive(twoHours);
    log.addSurfaceSession(240);
    log.addDiveInformation(QStringLiteral("Blue Hole"), QStringLiteral("MV Seeker"));
    // generatedFormat3LogAndItsSummary reads the third argument back as m_pressureIn of gas slot 1
    // in the shown session.
    log.addGasRecord(1, 3.0, 200, 90);
    // DL7 segment "ZDD", field 05.
    log.addDanEntry(0x5A444430, QByteArray("5Coral"));
    return log;
}

// Gives an empty path when the write fails. resultCodes checks for that; other callers pass the
// path straight to loadFile, where an empty path makes the load fail instead of passing by
// accident.
QString writeLog(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    if (!RecordFixtureBuilder::writeFile(path, bytes))
        return QString();
    return path;
}

// A line as the load's error texts show it: whole up to 64 characters, else its first 64
// characters and its length.
QString shownLine(const QString &line)
{
    // The expected text has to match the loader's own exactly, because error texts are compared
    // whole. Example: a 100-character line gives its first 64 characters followed by "... (100
    // characters)".
    return line.size() <= 64
        ? line
        : line.left(64) + QStringLiteral("... (%1 characters)").arg(line.size());
}

} // namespace

// QtTest runs the private slots in the order they are declared; each test builds its own VyLog and
// fixtures, and all share only m_dir.
class tst_VyLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void generatedFormat3LogAndItsSummary();
    void sameContentInEveryKind_data();
    void sameContentInEveryKind();
    void fourSessionsInEveryKind();
    void resultCodes_data();
    void resultCodes();
    void headerLinesAndLineCount();
    void textLinesKeepTheirCharacters();
    void longRowsReadBackAsWritten();
    void longBadLineIsShortenedInItsText();
    void loggingFormatFromCodeVersion_data();
    void loggingFormatFromCodeVersion();
    void restartWithoutPowerOn();
    void linesAfterPowerOffAreDropped();
    void counterWindow();
    void format1IgnoresCounter();
    void reloadStartsAfresh();
    void setCurrentSessionClamps();
    void controllerLogging();
    void modifiedFlagIsSetAtOnce();
    void tracesFollowTheMessageLevel_data();
    void tracesFollowTheMessageLevel();
    void damagedFiles_data();
    void damagedFiles();
    void damagedRecords_data();
    void damagedRecords();

private:
    // One directory for the whole run, which QTemporaryDir removes when the test object is
    // destroyed. Several tests reuse file names such as "damaged.ccl" and "ctl.ccl", so a later
    // write overwrites the earlier file.
    QTemporaryDir m_dir;
};

void tst_VyLog::initTestCase()
{
    // A failure here stops the run, so no later test writes into a directory that does not exist.
    QVERIFY(m_dir.isValid());
}

void tst_VyLog::generatedFormat3LogAndItsSummary()
{
    // The builder is kept because its truth() holds the values the summary is checked against.
    const DiveLogBuilder builder = fourSessionLog();
    const QString path = writeLog(m_dir, QStringLiteral("four.ccl"), builder.text());
    VyLog log;
    // A result of 0 means the load succeeded; the other codes are listed in resultCodes_data.
    QCOMPARE(log.loadFile(path), 0);
    QCOMPARE(log.errorText(), QString());
    QCOMPARE(log.loggingFormat(), 3);
    // The same number the 8.02.12 row of loggingFormatFromCodeVersion expects, which the builder
    // uses for format 3.
    QCOMPARE(log.firmwareVersion(), 8002012);
    QCOMPARE(log.sessionCount(), 4);
    QVERIFY(log.isLoaded());
    QVERIFY(log.isLoadFinished());

    int samples = 0;
    // Samples come from more than PPO2 records, so a session may hold more samples than the
    // builder's PPO2 count but never fewer.
    for (int i = 0; i < 4; ++i) {
        const VyLogSession *session = log.sessions().at(i);
        QVERIFY2(session->sampleCount() >= builder.truth().at(i).ppo2Records,
                 qPrintable(QString::number(i)));
        samples += session->sampleCount();
    }
    // The 1-hour and 2-hour dives together give well over 10000 samples, so passing this shows the
    // whole file was read and the load did not stop early.
    QVERIFY(samples > 10000);

    // The 2-hour dive is the one shown.
    QCOMPARE(log.defaultSessionIndex(), 2);
    // After a load, the current session is the default one.
    QCOMPARE(log.currentSessionIndex(), 2);
    const DiveLogBuilder::SessionTruth &truth = builder.truth().at(2);
    const VyLogInformation &info = log.information();
    QVERIFY(info.m_summaryPresent);
    // m_diveTime is in seconds; the text gives the same 7200 s as 2:00:00.
    QCOMPARE(info.m_diveTime, double(truth.diveTimeSeconds));
    QCOMPARE(info.m_diveTimeText, QStringLiteral("2:00:00 (hh:mm:ss)"));
    // Maximum depth is checked to 0.01 absolute. Average depth is averaged over the samples, so a
    // 1 % relative tolerance is allowed against the builder's value.
    QVERIFY(std::abs(info.m_maxDepth - truth.maxDepth) < 0.01);
    QVERIFY2(
        std::abs(info.m_averageDepth - truth.averageDepth) <= 0.01 * truth.averageDepth,
        qPrintable(QStringLiteral("%1 vs %2").arg(info.m_averageDepth).arg(truth.averageDepth)));
    for (int i = 0; i < VyLogInformation::AlarmCount; ++i)
        QCOMPARE(info.m_alarmCounters[i], truth.alarmCounts[i]);
    // Counters are indexed 8 × group + bit. Index 0 counts the two ErrorsC1 alarms with last
    // member 0. Index 8 × 3 + 5 = 29 counts the DisplayErrorsB alarm with 5. Index 8 × 4 + 1 = 33
    // counts the DisplayErrorsC alarm with 1. Index 8 × 4 + 7 = 39 stays 0 for the alarm marked
    // not counted.
    QCOMPARE(info.m_alarmCounters[0], 2);
    QCOMPARE(info.m_alarmCounters[8 * 3 + 5], 1);
    QCOMPARE(info.m_alarmCounters[8 * 4 + 1], 1);
    QCOMPARE(info.m_alarmCounters[8 * 4 + 7], 0);
    // The dive number appears both in the information and on the log itself, and both must equal
    // the builder's number.
    QCOMPARE(info.m_logDiveNumber, truth.diveNumber);
    QCOMPARE(log.diveNumber(), truth.diveNumber);
    QVERIFY(info.m_warmRestartSeen);
    QVERIFY(!info.m_coldRestartSeen);
    QCOMPARE(info.m_diveDateTime.dateTime(), truth.startOfDive);
    // The previous dive ended 2 min + 30 min + 2 min + 1 s... before this one started.
    const qint64 interval = builder.truth().at(1).endOfDive.secsTo(truth.startOfDive);
    // The interval is whole seconds from the end of session 1 to the start of session 2, taken
    // from the builder's own timestamps.
    QCOMPARE(info.m_surfaceInterval, int(interval));
    // fourSessionLog sets none of these values, so they are the defaults the builder writes into
    // each dive.
    QCOMPARE(info.m_gfLow, 30.0);
    QCOMPARE(info.m_gfHigh, 80.0);
    QCOMPARE(info.m_peakSetpoint, 1.3);
    QCOMPARE(info.m_atmosphericPressure, 1013.0);
    QCOMPARE(info.m_airTemperature, 21.5);

    // Whole-file lines: dive information, gas record in the shown session, DAN data.
    QCOMPARE(info.diveSite(), QStringLiteral("Blue Hole"));
    QCOMPARE(info.diveBoat(), QStringLiteral("MV Seeker"));
    // Gas slot 1 gets its value from addGasRecord(1, 3.0, 200, 90), and it is read from session 2
    // because that is the current session.
    QCOMPARE(log.currentSession()->gasManagement().m_pressureIn[1], 200.0);
    // The DAN entry's text is looked up by slot, not by its segment code.
    QCOMPARE(log.danData().field(25), QStringLiteral("Coral"));

    // Every non-header line is kept, in order.
    const QStringList lines = builder.recordFile().expectedLines().mid(3);
    // mid(3) drops the first three expected lines, the header lines that lines() leaves out.
    QCOMPARE(log.lines(), lines);
}

void tst_VyLog::sameContentInEveryKind_data()
{
    // One row per logging format, so each format's decoder is checked in all three kinds of file.
    QTest::addColumn<int>("format");
    QTest::newRow("format 1") << 1;
    QTest::newRow("format 2") << 2;
    QTest::newRow("format 3") << 3;
}

void tst_VyLog::sameContentInEveryKind()
{
    QFETCH(int, format);
    DiveLogBuilder builder(format);
    builder.addSurfaceSession(200);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 2400;
    dive.maxDepth = 18.4;
    // Format-1 dives are built with 10-second samples, the others with 2-second samples.
    dive.sampleInterval = format == 1 ? 10 : 2;
    dive.warmRestartAt = 1200;
    dive.alarms = {{300, 40, DiveLogBuilder::ErrorsC2, 3}};
    builder.addDive(dive);
    builder.addDiveInformation(QStringLiteral("Reef"), QStringLiteral("Boat"));
    builder.addGasRecord(0, 3.0, 210, 100);
    // The DAN line is the last line a record file converts to.
    builder.addDanEntry(0x5A535230, QByteArray("7Nitrox"));

    // Each kind gets its own file name per format, so no file overwrites another within a row.
    const QString text = writeLog(m_dir, QStringLiteral("same%1.ccl").arg(format), builder.text());
    const QString binary
        = writeLog(m_dir, QStringLiteral("same%1b.ccl").arg(format), builder.binary());
    const QString secured
        = writeLog(m_dir, QStringLiteral("same%1s.ccl").arg(format), builder.secured());

    VyLog fromText, fromBinary, fromSecured;
    QCOMPARE(fromText.loadFile(text), 0);
    QCOMPARE(fromBinary.loadFile(binary), 0);
    QCOMPARE(fromSecured.loadFile(secured), 0);
    // fileKind tells how the file was read: 1 for text, 2 for binary, 3 for secured.
    QCOMPARE(fromText.fileKind(), 1);
    QCOMPARE(fromBinary.fileKind(), 2);
    QCOMPARE(fromSecured.fileKind(), 3);
    QVERIFY(fromBinary.fileInformation().isBinary());
    QVERIFY(fromSecured.fileInformation().isSecured());
    QCOMPARE(fromText.loggingFormat(), format);
    // The surface session and the dive give two sessions, and the dive (index 1) is the one shown.
    QCOMPARE(fromText.sessionCount(), 2);
    QCOMPARE(fromText.currentSessionIndex(), 1);
    QCOMPARE(fromText.information().m_diveTime, double(dive.durationSeconds));

    // The fingerprint leaves out what differs by kind of file, so the three must be byte-equal.
    // lines() is not in the fingerprint, so it is compared separately.
    const QByteArray expected = modelFingerprint(fromText);
    QCOMPARE(modelFingerprint(fromBinary), expected);
    QCOMPARE(modelFingerprint(fromSecured), expected);
    QCOMPARE(fromBinary.lines(), fromText.lines());
    QCOMPARE(fromSecured.lines(), fromText.lines());
}

void tst_VyLog::fourSessionsInEveryKind()
{
    const DiveLogBuilder builder = fourSessionLog();
    VyLog fromText, fromBinary, fromSecured;
    // writeLog's path goes straight into loadFile; an empty path from a failed write would make
    // the result differ from 0.
    QCOMPARE(fromText.loadFile(writeLog(m_dir, QStringLiteral("4t.ccl"), builder.text())), 0);
    QCOMPARE(fromBinary.loadFile(writeLog(m_dir, QStringLiteral("4b.ccl"), builder.binary())), 0);
    QCOMPARE(fromSecured.loadFile(writeLog(m_dir, QStringLiteral("4s.ccl"), builder.secured())), 0);
    QCOMPARE(fromText.sessionCount(), 4);
    const QByteArray expected = modelFingerprint(fromText);
    QCOMPARE(modelFingerprint(fromBinary), expected);
    QCOMPARE(modelFingerprint(fromSecured), expected);
    // The DAN field is checked through the binary load too, because the fingerprint compares slots
    // only as a whole.
    QCOMPARE(fromBinary.danData().field(25), QStringLiteral("Coral"));
    // The memory image holds the same bytes in every kind.
    const LogMemoryImage &a = fromText.memoryImage();
    const LogMemoryImage &b = fromSecured.memoryImage();
    // Every region's load flag is compared, and its bytes up to the text model's region size,
    // whether or not the region was loaded.
    for (int region = 0; region < ImageRegionCount; ++region) {
        const auto r = ImageRegion(region);
        QCOMPARE(b.isLoaded(r), a.isLoaded(r));
        for (int i = 0; i < a.regionSize(r); ++i)
            QCOMPARE(b.regionByte(r, i), a.regionByte(r, i));
    }
}

void tst_VyLog::resultCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    // Rows fill in "%1" with the real temporary path; resultCodes replaces it only in rows that
    // contain it.
    QTest::addColumn<QString>("text"); // "%1" stands for the path

    // The lambda is called at once, so the fixture can be const while still being built by calls:
    // a format-3 log with one default dive.
    const DiveLogBuilder good = [] {
        DiveLogBuilder b(3);
        b.addDive(DiveLogBuilder::Dive());
        return b;
    }();
    const QByteArray text = good.text();

    // The suffix check ignores case, so ".CcL" loads with result 0 and an empty error text.
    QTest::newRow("loaded, suffix in mixed case") << "mixed.CcL" << text << 0 << QString();
    // A wrong or missing suffix is refused with code 6, even though the content is a good log.
    QTest::newRow("suffix txt") << "log.txt" << text << 6 << "Invalid file extension";
    QTest::newRow("no suffix") << "log" << text << 6 << "Invalid file extension";
    // An empty file and a one-byte file are refused as code 4, an unknown format.
    QTest::newRow("empty file") << "empty.ccl" << QByteArray() << 4 << "Invalid file format";
    QTest::newRow("one byte") << "one.ccl" << QByteArray("0") << 4 << "Invalid file format";

    QByteArray badCrc = good.binary();
    // Flipping the low bit of the last byte breaks the whole-file checksum, which gives code 5
    // before any record is read.
    badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x01);
    QTest::newRow("binary, whole-file CRC") << "crc.ccl" << badCrc << 5 << "Invalid file checksum";
    QByteArray badDigest = good.secured();
    // A one-bit change inside the secured file breaks its digest, which is reported with the same
    // code 5 and the same text as the binary checksum.
    badDigest[40] = char(badDigest.at(40) ^ 0x10);
    QTest::newRow("secured, digest") << "sha.ccl" << badDigest << 5 << "Invalid file checksum";

    // Records that cannot be read, under a correct whole-file checksum.
    const QByteArray garbage
        = RecordFixtureBuilder::withCrcTrailer(QByteArray::fromHex("0000ffffff00aabbccdd"));
    QTest::newRow("binary, records unreadable")
        << "conv.ccl" << garbage << 1 << "Unable to convert the binary file to a QStringList";
    QTest::newRow("secured, records unreadable")
        << "sconv.ccl" << RecordFixtureBuilder::secure(garbage, RecordFixtureBuilder::defaultIv())
        << 1 << "Unable to convert the secured file to a QStringList";

    // The fifth record line has a wrong check pair.
    QStringList lines = good.sessionLines();
    const QString fifth = lines.at(4).left(lines.at(4).size() - 2)
        + (lines.at(4).endsWith(QLatin1String("00")) ? QStringLiteral("01") : QStringLiteral("00"));
    lines[4] = fifth;
    QTest::newRow("line checksum")
        << "check.ccl"
        << (QStringLiteral("Vy LumiVane Version 2.0.6.1\n") + lines.join('\n')).toUtf8() << 2
        << QStringLiteral("Invalid checksum in file %1 at line 5 - ") + shownLine(fifth);

    // The counter runs at 4096 per second, so this PPO2 line is at 10 s. Without any Power On
    // there is no valid session, which gives code 3.
    const QString ppo2 = LogLineBuilder::format23(0x06, 4096 * 10).word(10, 1500).text();
    QTest::newRow("no power on") << "nopower.ccl" << (ppo2 + '\n' + ppo2 + '\n').toUtf8() << 3
                                 << "File opened ok but contained invalid data";
    // A Power On alone opens a session with no samples, which also counts as invalid data.
    const QString powerOn = LogLineBuilder::format23(0x00, 4096).text();
    QTest::newRow("power on without samples") << "nosample.ccl" << (powerOn + '\n').toUtf8() << 3
                                              << "File opened ok but contained invalid data";

    // Format 1 (no code version): a Power On at position 5 before any Start of Dive.
    const QString f1PowerOn
        = LogLineBuilder::format1(0x00).dateTime(2, 2020, 6, 1, 10, 0, 0).text();
    const QString f1Ppo2 = LogLineBuilder::format1(0x06).word(2, 1013).text();
    const QString f1
        = QStringList({f1PowerOn, f1Ppo2, f1Ppo2, f1Ppo2, f1Ppo2, f1PowerOn, f1Ppo2}).join('\n');
    QTest::newRow("format 1 off boundary")
        << "f1.ccl" << ("Date 1 June 2020\n" + f1).toUtf8() << 7
        << QStringLiteral("Power On record found 'off' boundary, Line 6, ") + f1PowerOn;
    const QString f1Dive = LogLineBuilder::format1(0x03).dateTime(2, 2020, 6, 1, 10, 1, 0).text();
    // Here a Start of Dive comes before the second Power On, and the file has no header line, so
    // the boundary check does not fire and the file loads.
    const QString f1After
        = QStringList({f1PowerOn, f1Ppo2, f1Dive, f1Ppo2, f1Ppo2, f1PowerOn, f1Ppo2}).join('\n');
    QTest::newRow("format 1 off boundary after a dive")
        << "f1dive.ccl" << f1After.toUtf8() << 0 << QString();
}

void tst_VyLog::resultCodes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(QString, text);
    const QString path = writeLog(m_dir, name, content);
    QVERIFY(!path.isEmpty());
    VyLog log;
    QCOMPARE(log.loadFile(path), result);
    // The path is filled in only in rows whose expected text contains "%1".
    QCOMPARE(log.errorText(), text.contains(QLatin1String("%1")) ? text.arg(path) : text);
    QVERIFY(log.isLoadFinished());
    // A log counts as loaded exactly when the result is 0.
    QCOMPARE(log.isLoaded(), result == 0);
    if (result != 0) {
        // A failed load leaves the load time at zero.
        QCOMPARE(log.loadTime(), qint64(0));
        // A log without a valid session shows none.
        QVERIFY(!log.isLoaded());
    }
    // The file name stays empty when the failure came before the file was opened.
    QCOMPARE(log.fileName().isEmpty(), result == 1 || (result >= 4 && result <= 6));
}

void tst_VyLog::headerLinesAndLineCount()
{
    const QString line = LogLineBuilder::format23(0x06).text();
    // Only the last character, part of the check pair, is changed, and it always ends up
    // different.
    const QString bad = line.left(line.size() - 1) + (line.endsWith('0') ? '1' : '0');
    const QString content = QStringLiteral("Vy Tetherly Version 1.2.3.4\nDate 5 March 2021\n"
                                           "Time 9:15:30\n\n")
        + bad + '\n';
    const QString path = writeLog(m_dir, QStringLiteral("header.ccl"), content.toUtf8());
    VyLog log;
    QCOMPARE(log.loadFile(path), 2);
    QCOMPARE(
        log.errorText(),
        QStringLiteral("Invalid checksum in file %1 at line 1 - %2").arg(path, shownLine(bad)));
    // The header lines are kept even though the load failed, with the "Date " and "Time " prefixes
    // removed.
    QCOMPARE(log.fileInformation().programVersionLine(),
             QStringLiteral("Vy Tetherly Version 1.2.3.4"));
    QCOMPARE(log.fileInformation().dateLine(), QStringLiteral("5 March 2021"));
    QCOMPARE(log.fileInformation().timeLine(), QStringLiteral("9:15:30"));
}

// Record rows are kept compactly, but every line reads back as it was written: lower-case rows,
// line ends with a carriage return and blank lines load to the same model, and lines() gives the
// texts of the file. A load that stops at a damaged line keeps the lines before it.
void tst_VyLog::textLinesKeepTheirCharacters()
{
    const DiveLogBuilder builder = fourSessionLog();
    const QList<QByteArray> original = builder.text().split('\n');
    QByteArray edited;
    QStringList expected;
    int records = 0;
    for (const QByteArray &line : original) {
        // The builder's final newline gives an empty last piece, which is skipped here.
        if (line.isEmpty())
            continue;
        QByteArray text = line;
        // A header is a Date or Time line, or a line whose first character is not an upper-case
        // hex digit, such as the program-version line.
        const bool header = line.startsWith("Date") || line.startsWith("Time")
            || !QByteArray("0123456789ABCDEF").contains(line.at(0));
        if (!header) {
            ++records;
            // Every seventh record line is lower-cased, and expected keeps that lower-case text,
            // so lines() must give back the characters exactly as written.
            if (records % 7 == 0)
                text = text.toLower();
            expected << QString::fromLatin1(text);
        }
        // records stays unchanged across header lines, so headers read while it is 0 or a multiple
        // of 5 also end in CRLF.
        edited += text + (records % 5 == 0 ? "\r\n" : "\n");
        // A whitespace-only line follows each thousandth record, and also every header line read
        // before the first record, since records is still 0 there.
        if (records % 1000 == 0)
            edited += "  \n";
    }
    QVERIFY(records > 10000);

    VyLog plain;
    VyLog mixed;
    QCOMPARE(plain.loadFile(writeLog(m_dir, QStringLiteral("plain.ccl"), builder.text())), 0);
    QCOMPARE(mixed.loadFile(writeLog(m_dir, QStringLiteral("mixed.ccl"), edited)), 0);
    // The loader ignores letter case, CR characters and blank lines in the model, so both loads
    // give the same fingerprint.
    QCOMPARE(modelFingerprint(mixed), modelFingerprint(plain));
    QCOMPARE(mixed.lines(), expected);

    // A damaged row half-way: the lines before it are the ones kept.
    const int half = records / 2;
    QByteArray damaged;
    for (int i = 0; i < expected.size(); ++i) {
        QByteArray text = expected.at(i).toLatin1();
        if (i == half)
            text[text.size() - 1] = text.endsWith('0') ? '1' : '0';
        damaged += text + '\n';
    }
    VyLog stopped;
    // The stop at a bad check pair gives code 2, and the model still exposes the lines read before
    // it.
    QCOMPARE(stopped.loadFile(writeLog(m_dir, QStringLiteral("damaged.ccl"), damaged)), 2);
    QCOMPARE(stopped.lines(), expected.mid(0, half));
}

// Rows longer than a record (a memory block can run to hundreds of bytes) are packed in place
// too: sound upper-case rows on both sides of 256 bytes and one with a lower-case digit read back
// as written; a long row with a wrong check pair stops the load.
void tst_VyLog::longRowsReadBackAsWritten()
{
    // Builds one row: a first byte of 0x7F, then a pattern that depends on the seed, then one byte
    // that is the XOR of all the others. The loader accepts that as the check pair. The result is
    // upper-case hex, so row(256, 13) is 2 × 257 = 514 characters long.
    const auto row = [](int bytes, int seed) {
        QByteArray data;
        unsigned char check = 0;
        for (int i = 0; i < bytes; ++i) {
            const auto b = static_cast<unsigned char>(i == 0 ? 0x7F : (i * seed + 11) & 0xFF);
            check ^= b;
            data.append(char(b));
        }
        data.append(char(check));
        return data.toHex().toUpper();
    };
    QByteArray lowered = row(400, 37);
    qsizetype letter = 100;
    // Hex digits sort below 'A', so the loop moves from position 100 to the first letter A–F and
    // lower-cases it. The check pair is unchanged, since it is read without regard to case.
    while (lowered.at(letter) < 'A')
        ++letter;
    lowered[letter] = char(lowered.at(letter) - 'A' + 'a');
    // The sizes 300, 257 and 256 put rows on both sides of 256 data bytes; with the check byte
    // each row is one byte longer.
    const QList<QByteArray> added = {row(300, 37), row(257, 91), row(256, 13), lowered};
    const QByteArray base = fourSessionLog().text();
    QByteArray text = base;
    for (const QByteArray &line : added)
        text += line + '\n';

    VyLog plain;
    VyLog longer;
    QCOMPARE(plain.loadFile(writeLog(m_dir, QStringLiteral("base.ccl"), base)), 0);
    QCOMPARE(longer.loadFile(writeLog(m_dir, QStringLiteral("longrows.ccl"), text)), 0);
    const QStringList lines = longer.lines();
    // Each appended row loads as one line, placed after all the base log's lines in the order it
    // was written.
    QCOMPARE(lines.size(), plain.lines().size() + added.size());
    for (int i = 0; i < added.size(); ++i)
        QCOMPARE(lines.at(plain.lines().size() + i), QString::fromLatin1(added.at(i)));

    // A long row with a wrong check pair stops the load there.
    QByteArray damaged = row(300, 37);
    // Changing the last hex character of the long row breaks its check pair, and the load stops
    // there with code 2.
    damaged[damaged.size() - 1] = damaged.endsWith('0') ? '1' : '0';
    VyLog stopped;
    QCOMPARE(
        stopped.loadFile(writeLog(m_dir, QStringLiteral("longbad.ccl"), base + damaged + '\n')), 2);
}

// A huge damaged line is not copied whole into the error text: its first 64 characters and its
// length are shown. A short one is shown whole.
void tst_VyLog::longBadLineIsShortenedInItsText()
{
    const QString good = LogLineBuilder::format23(0x06).text();
    // The line is 66 characters from good, then 2 × 1024 × 1024 = 2,097,152 characters 'A', then
    // "1": 2,097,219 in all. The extra characters after a sound line make its check fail.
    const QString longLine = good + QString(2 * 1024 * 1024, u'A') + QStringLiteral("1");
    const QString path = writeLog(m_dir, QStringLiteral("longline.ccl"),
                                  (good + u'\n' + longLine + u'\n').toUtf8());
    VyLog log;
    QCOMPARE(log.loadFile(path), 2);
    // Only the first 64 characters and the length appear in the text, not the 2 MiB line.
    QCOMPARE(log.errorText(),
             QStringLiteral("Invalid checksum in file %1 at line 2 - %2... (2097219 characters)")
                 .arg(path, longLine.left(64)));
    QCOMPARE(longLine.size(), 2097219);

    // A bad line of four characters is shown whole. Reusing log shows that a second load replaces
    // the earlier error text.
    const QString shortBad = QStringLiteral("0601");
    const QString shortPath
        = writeLog(m_dir, QStringLiteral("shortline.ccl"), (shortBad + u'\n').toUtf8());
    QCOMPARE(log.loadFile(shortPath), 2);
    QCOMPARE(log.errorText(),
             QStringLiteral("Invalid checksum in file %1 at line 1 - 0601").arg(shortPath));
}

void tst_VyLog::loggingFormatFromCodeVersion_data()
{
    QTest::addColumn<QByteArray>("version"); // code-version bytes 5 to 7
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("firmware");
    // Neighbouring versions pin the two boundaries: 8.02.12 loads as format 3 but 8.02.11 as
    // format 2, and 7.00.03 loads as format 2 but 7.00.02 as format 1.
    QTest::newRow("8.02.12") << QByteArray::fromHex("080212") << 3 << 8002012;
    QTest::newRow("8.02.11") << QByteArray::fromHex("080211") << 2 << 8002011;
    QTest::newRow("7.00.03") << QByteArray::fromHex("070003") << 2 << 7000003;
    QTest::newRow("7.00.02") << QByteArray::fromHex("070002") << 1 << 7000002;
}

void tst_VyLog::loggingFormatFromCodeVersion()
{
    QFETCH(QByteArray, version);
    QFETCH(int, format);
    QFETCH(int, firmware);
    RecordFixtureBuilder file;
    // The version bytes follow five fixed payload bytes, so they land at bytes 5 to 7 of the
    // block.
    file.addCatalogueBlock(0xBC, 7, QByteArray::fromHex("050318DC00") + version);
    // A session of the expected format, so that the log loads.
    DiveLogBuilder dive(format);
    dive.addSurfaceSession(60);
    QByteArray bytes;
    for (const QString &line : dive.sessionLines())
        bytes += line.toUtf8() + '\n';
    // The memory-block lines come after the session lines, so the format from the code version is
    // used for rows that were read before it.
    bytes += file.text();
    const QString path = writeLog(m_dir, QStringLiteral("version.ccl"), bytes);
    VyLog log;
    QCOMPARE(log.loadFile(path), 0);
    QCOMPARE(log.firmwareVersion(), firmware);
    QCOMPARE(log.loggingFormat(), format);
    // The memory image reports the same format as the log.
    QCOMPARE(log.memoryImage().loggingFormat(), format);

    // A binary file keeps the header's format, whatever its memory says.
    RecordFixtureBuilder binary;
    // The header says format 3, while the version block may say format 1 or 2; the checks after
    // the load expect format 3 either way.
    binary.setHeader(5, {2, 0, 6, 1}, QDateTime(QDate(2024, 1, 2), QTime(3, 4)),
                     RecordFixtureBuilder::FirmwareFormat3);
    DiveLogBuilder three(3);
    three.addSurfaceSession(60);
    QList<QByteArray> rows;
    for (const QString &line : three.sessionLines())
        rows << QByteArray::fromHex(line.left(64).toLatin1());
    binary.addDiveLogRows(rows);
    binary.addCatalogueBlock(0xBC, 7, QByteArray::fromHex("050318DC00") + version);
    const QString binaryPath = writeLog(m_dir, QStringLiteral("versionb.ccl"), binary.binary());
    VyLog fromBinary;
    QCOMPARE(fromBinary.loadFile(binaryPath), 0);
    QCOMPARE(fromBinary.loggingFormat(), 3);
    // The firmware number still comes from the version block, even though the format comes from
    // the header.
    QCOMPARE(fromBinary.firmwareVersion(), firmware);
}

void tst_VyLog::restartWithoutPowerOn()
{
    // A Warm Restart as the first record line opens a session that also keeps the restart.
    const auto restart = [](int type, double seconds) {
        // The counter is seconds × 4096, and the clock's seconds field is the whole seconds modulo
        // 60, so each restart carries both a counter and a date and time.
        return LogLineBuilder::format23(type, quint32(seconds * 4096))
            .dateTime(10, 2021, 3, 5, 10, 0, int(seconds) % 60)
            .text();
    };
    const auto ppo2 = [](double seconds) {
        return LogLineBuilder::format23(0x06, quint32(seconds * 4096)).word(10, 1400).text();
    };
    // The Power Off is at 20 s. The order is: Warm Restart at 5 s, PPO2 at 6 s and 7 s, Power Off
    // at 20 s, PPO2 at 25 s, Cold Restart at 26 s, PPO2 at 27 s.
    const QString powerOff = LogLineBuilder::format23(0x7F, 4096 * 20).text();
    const QString content = QStringList({restart(0x1C, 5), ppo2(6), ppo2(7), powerOff, ppo2(25),
                                         restart(0x1D, 26), ppo2(27)})
                                .join('\n');
    // Format 2 through a code version line pair.
    RecordFixtureBuilder memory;
    // Version 7.01.03 lies between the 7.00.03 and 8.02.11 rows of loggingFormatFromCodeVersion,
    // so it gives format 2.
    memory.addCatalogueBlock(0xBC, 7, QByteArray::fromHex("050318DC00070103"));
    const QString path
        = writeLog(m_dir, QStringLiteral("restart.ccl"), content.toUtf8() + '\n' + memory.text());
    VyLog log;
    QCOMPARE(log.loadFile(path), 0);
    QCOMPARE(log.loggingFormat(), 2);
    // The Cold Restart after the Power Off reopens the same session.
    QCOMPARE(log.sessionCount(), 1);
    const VyLogSession *session = log.currentSession();
    QVERIFY(session->samples().first()->m_warmRestartMarker);
    bool cold = false;
    for (const LogSample *s : session->samples())
        cold = cold || s->m_coldRestartMarker;
    QVERIFY(cold);
    // The PPO2 line between the Power Off and the Cold Restart reached nobody: two PPO2 samples
    // before, one after.
    int ppo2Samples = 0;
    for (const LogSample *s : session->samples())
        ppo2Samples += s->m_sourceRecordType == 0x06 ? 1 : 0;
    QCOMPARE(ppo2Samples, 3);

    // The same content as a record file loads to the same sessions and samples.
    RecordFixtureBuilder binary;
    binary.setHeader(5, {2, 0, 6, 1}, QDateTime(QDate(2024, 1, 2), QTime(3, 4)),
                     RecordFixtureBuilder::FirmwareFormat2);
    QList<QByteArray> rows;
    for (const QString &line : content.split('\n'))
        rows << QByteArray::fromHex(line.left(64).toLatin1());
    binary.addDiveLogRows(rows);
    binary.addCatalogueBlock(0xBC, 7, QByteArray::fromHex("050318DC00070103"));
    const QString binaryPath = writeLog(m_dir, QStringLiteral("restartb.ccl"), binary.binary());
    VyLog fromBinary;
    QCOMPARE(fromBinary.loadFile(binaryPath), 0);
    // The fingerprint leaves out the kind and the line numbers, so the text and binary loads must
    // give the same bytes.
    QCOMPARE(modelFingerprint(fromBinary), modelFingerprint(log));
}

void tst_VyLog::linesAfterPowerOffAreDropped()
{
    DiveLogBuilder builder(2);
    builder.addSurfaceSession(60);
    QStringList lines = builder.sessionLines();
    // After the Power Off: a PPO2 line (dropped), a dive-information line and a gas line (kept).
    const QString stray = LogLineBuilder::format23(0x06, 4096 * 1100).word(10, 3000).text();
    // LogLineBuilder(0x81, 12) builds a site line with the text "Pier". The test expects it in
    // diveSite() even though it comes after the Power Off.
    const QString site = LogLineBuilder(0x81, 12).bytes(2, "Pier").text();
    // The test expects this gas line back as gas slot 2, with a pressure-in of 200.
    const QString gas = LogLineBuilder(0xA2, 34).hex(2, 300, 6).hex(20, 20000, 6).text();
    lines << stray << site << gas;
    RecordFixtureBuilder memory;
    // Version 7.01.15 also gives format 2.
    memory.addCatalogueBlock(0xBC, 7, QByteArray::fromHex("050318DC00070115"));
    const QString path = writeLog(m_dir, QStringLiteral("after.ccl"),
                                  lines.join('\n').toUtf8() + '\n' + memory.text());
    VyLog log;
    QCOMPARE(log.loadFile(path), 0);
    // Only the stray PPO2 line could change the sample count, so this count shows it added no
    // sample.
    QCOMPARE(log.currentSession()->sampleCount(), builder.truth().first().ppo2Records + 1);
    for (const LogSample *s : log.currentSession()->samples())
        QVERIFY(s->m_ambientPressure < 3000);
    QCOMPARE(log.information().diveSite(), QStringLiteral("Pier"));
    QCOMPARE(log.currentSession()->gasManagement().m_pressureIn[2], 200.0);
}

void tst_VyLog::counterWindow()
{
    // Format 2: after a Power On at 1000 s, 1030 s is accepted, then 1062 s rejected (window of
    // 31 s from 1030), while a Start of Dive at 5000 s is accepted.
    const auto at = [](int type, double seconds, int ambient) {
        // The PPO2 value goes in word 10, so after the load each sample tells by its value which
        // line produced it.
        return LogLineBuilder::format23(type, quint32(seconds * 4096)).word(10, ambient).text();
    };
    const QString powerOn
        = LogLineBuilder::format23(0x00, 1000 * 4096).dateTime(10, 2021, 3, 5, 10, 0, 0).text();
    // The counter gives 5000 − 1000 = 4000 s since the Power On, and the clock gives 10:00:00 +
    // 4000 s = 11:06:40. The two agree, so the Start of Dive is accepted.
    const QString startOfDive = LogLineBuilder::format23(0x03, 5000 * 4096)
                                    .word(10, 7)
                                    .dateTime(16, 2021, 3, 5, 11, 6, 40)
                                    .word(40, 1000)
                                    .text();
    const QStringList lines
        = {powerOn, at(0x06, 1030, 1100), at(0x06, 1062, 1200), startOfDive, at(0x06, 5001, 1300)};
    RecordFixtureBuilder memory;
    memory.addCatalogueBlock(0xBC, 7, QByteArray::fromHex("050318DC00070115"));
    const QString path = writeLog(m_dir, QStringLiteral("frc.ccl"),
                                  lines.join('\n').toUtf8() + '\n' + memory.text());
    VyLog log;
    QCOMPARE(log.loadFile(path), 0);
    QList<double> ambient;
    for (const LogSample *s : log.currentSession()->samples()) {
        // Only PPO2 samples are collected, so the Power On and Start of Dive samples do not affect
        // the compared list.
        if (s->m_sourceRecordType == 0x06)
            ambient << s->m_ambientPressure;
    }
    // 1062 s was rejected; the Start of Dive (consistent with the Power On: 4000 s both by
    // clock and counter) re-based the window, so 5001 s is accepted.
    QCOMPARE(ambient, QList<double>({1100, 1300}));
    // The accepted Start of Dive is recorded on the session.
    QVERIFY(log.currentSession()->hadStartOfDive());
}

void tst_VyLog::format1IgnoresCounter()
{
    DiveLogBuilder builder(1);
    DiveLogBuilder::Dive dive;
    dive.sampleInterval = 10;
    dive.warmRestartAt = 600;
    dive.durationSeconds = 1800;
    builder.addDive(dive);
    const QString path = writeLog(m_dir, QStringLiteral("f1.ccl"), builder.text());
    VyLog log;
    QCOMPARE(log.loadFile(path), 0);
    QCOMPARE(log.loggingFormat(), 1);
    int ppo2 = 0;
    // Format 1 has no counter window, so none of the builder's PPO2 records is rejected; the
    // restart at 600 s must not drop any either.
    for (const LogSample *s : log.currentSession()->samples())
        ppo2 += s->m_hasPpo2Record && s->m_sourceRecordType == 0x06 ? 1 : 0;
    QCOMPARE(ppo2, builder.truth().first().ppo2Records);
    // Dive time and maximum depth are expected exactly as the builder wrote them.
    QCOMPARE(log.information().m_diveTime, 1800.0);
    QCOMPARE(log.information().m_maxDepth, builder.truth().first().maxDepth);
}

void tst_VyLog::reloadStartsAfresh()
{
    VyLog log;
    // reload returns -1 when no file name is set. The missing ".txt" file is refused as code 6
    // before it is opened, so no name is set and reload stays at -1.
    QCOMPARE(log.reload(), -1);
    QCOMPARE(log.loadFile(m_dir.filePath(QStringLiteral("missing.txt"))), 6);
    QCOMPARE(log.reload(), -1);

    DiveLogBuilder builder(3);
    // addSurfaceSession returns the builder, so calls can be chained.
    builder.addSurfaceSession(120).addSurfaceSession(120);
    const QString path = writeLog(m_dir, QStringLiteral("reload.ccl"), builder.text());
    QCOMPARE(log.loadFile(path), 0);
    const int lines = int(log.lines().size());
    QCOMPARE(log.sessionCount(), 2);
    // reload reads the same path into a fresh model, so the session and line counts equal the
    // first load's instead of doubling.
    QCOMPARE(log.reload(), 0);
    QCOMPARE(log.sessionCount(), 2);
    QCOMPARE(int(log.lines().size()), lines);
    QCOMPARE(log.fileName(), path);
    QVERIFY(log.isLoadFinished());
}

void tst_VyLog::setCurrentSessionClamps()
{
    DiveLogBuilder builder(2);
    builder.addSurfaceSession(60).addSurfaceSession(60).addSurfaceSession(60);
    const QString path = writeLog(m_dir, QStringLiteral("three.ccl"), builder.text());
    VyLog log;
    QCOMPARE(log.loadFile(path), 0);
    // Indexes are clamped to the valid range: below 0 gives the first session, past the end gives
    // the last.
    log.setCurrentSession(-3);
    QCOMPARE(log.currentSessionIndex(), 0);
    QCOMPARE(log.currentSession(), log.sessions().at(0));
    log.setCurrentSession(99);
    QCOMPARE(log.currentSessionIndex(), 2);
    QCOMPARE(log.currentSession(), log.sessions().at(2));

    VyLog empty;
    // With no sessions, no index can be clamped into range, so the index stays -1 and
    // currentSession() is null.
    empty.setCurrentSession(1);
    QCOMPARE(empty.currentSessionIndex(), -1);
    QVERIFY(!empty.currentSession());
}

void tst_VyLog::controllerLogging()
{
    VyLog before;
    // A VyLog that has loaded nothing has no controller logging.
    QVERIFY(!before.hasControllerLogging());

    struct Case
    {
        QByteArray version; // display code version bytes 5-7
        bool expected;
    };
    // Colour display: from 7.001.000.
    for (const Case &c :
         {Case {QByteArray::fromHex("070099"), false}, Case {QByteArray::fromHex("070100"), true},
          Case {QByteArray::fromHex("080212"), true}}) {
        // Version 8 needs a format-3 session and version 7 a format-2 one, so each file loads.
        DiveLogBuilder builder(c.version.at(0) == 8 ? 3 : 2);
        builder.addSurfaceSession(60);
        RecordFixtureBuilder memory;
        memory.addCatalogueBlock(0xBC, 7, QByteArray::fromHex("050318DC00") + c.version);
        // The second block is the same in each case, so only the version decides the expected
        // result.
        memory.addCatalogueBlock(0xB2, 13);
        QByteArray bytes;
        for (const QString &line : builder.sessionLines())
            bytes += line.toUtf8() + '\n';
        // The same file name is overwritten in each case, and a fresh VyLog loads it, so no state
        // carries over.
        const QString path = writeLog(m_dir, QStringLiteral("ctl.ccl"), bytes + memory.text());
        VyLog log;
        QCOMPARE(log.loadFile(path), 0);
        QCOMPARE(log.hasControllerLogging(), c.expected);
    }
}

void tst_VyLog::modifiedFlagIsSetAtOnce()
{
    DiveLogBuilder builder(3);
    builder.addDive(DiveLogBuilder::Dive());
    const QString path = writeLog(m_dir, QStringLiteral("modified.ccl"), builder.text());
    VyLog log;
    QCOMPARE(log.loadFile(path), 0);
    // The spy is connected after the load, so only signals from the later edits are counted.
    QSignalSpy spy(&log, &VyLog::sendModified);
    QVERIFY(!log.isModified());
    // information() returns a reference the test can edit, and the edit marks the log modified at
    // once, with one signal carrying true.
    log.information().setDiveSite(QStringLiteral("Wreck"));
    QVERIFY(log.isModified());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toBool(), true);
    // An edit through the session's gas management emits again, even though the log is already
    // modified.
    log.currentSession()->gasManagement().setPressureIn(1, 180);
    QCOMPARE(spy.count(), 2);
    // A new load starts unmodified.
    QCOMPARE(log.reload(), 0);
    QVERIFY(!log.isModified());
}

void tst_VyLog::tracesFollowTheMessageLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    const QStringList milestones = {QStringLiteral("VyLog::loadFile() Loading file"),
                                    QStringLiteral("VyLog::loadFile() Loading completed")};
    const QStringList passes
        = {QStringLiteral("Load conversion completed"), QStringLiteral("Load first pass starting"),
           QStringLiteral("VyLog::loadFile() Main load pass completing"),
           QStringLiteral("VyLog::loadFile() Gas load pass completed")};
    // Level 0 prints none of these traces, level 1 prints only the start and end of the load, and
    // level 2 also prints each pass.
    QTest::newRow("standard") << 0 << QStringList() << milestones + passes;
    QTest::newRow("detailed") << 1 << milestones << passes;
    QTest::newRow("full") << 2 << milestones + passes << QStringList();
}

void tst_VyLog::tracesFollowTheMessageLevel()
{
    QFETCH(int, level);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    DiveLogBuilder builder(2);
    builder.addSurfaceSession(60);
    const QString path = writeLog(m_dir, QStringLiteral("traces.ccl"), builder.text());
    VyLog log;
    log.setMessageLevel(level);
    // The list is cleared and the handler installed just before loadFile, then removed before any
    // QCOMPARE. A failing check returns early, so the handler would otherwise stay installed for
    // later tests.
    capturedMessages.clear();
    qInstallMessageHandler(capturingHandler);
    const int result = log.loadFile(path);
    qInstallMessageHandler(nullptr);
    QCOMPARE(result, 0);
    const QString all = capturedMessages.join(QLatin1Char('\n'));
    for (const QString &text : present)
        QVERIFY2(all.contains(text), qPrintable(text));
    for (const QString &text : absent)
        QVERIFY2(!all.contains(text), qPrintable(text));
    if (level == 2)
        QVERIFY(all.contains(QRegularExpression(QStringLiteral("\\d+\\.\\d{3} \\(s\\)"))));
}

void tst_VyLog::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("mayLoad");

    DiveLogBuilder builder(3);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 600;
    builder.addSurfaceSession(60).addDive(dive);
    const QByteArray text = builder.text();
    const QByteArray binary = builder.binary();
    const QByteArray secured = builder.secured();

    // Each cut length truncates both containers, from almost nothing to all but the last byte;
    // none of them may load.
    for (int cut : {1, 7, 100, 1000, int(binary.size()) / 2, int(binary.size()) - 1}) {
        QTest::addRow("binary cut at %d", cut) << binary.left(cut) << false;
        QTest::addRow("secured cut at %d", cut) << secured.left(cut) << false;
    }
    // A text log cut inside a line fails its check; cut at a line end it may load.
    QTest::newRow("text cut in a line") << text.left(text.size() / 2 + 5) << true;
    // A few leading bytes and 64 zero bytes are too short or too empty to hold a valid file.
    QTest::newRow("secured marker only") << QByteArray::fromHex("F35346") << false;
    QTest::newRow("binary zeros") << QByteArray(64, '\0') << false;

    // The fixed seed makes the random rows the same on every run. bounded(2, 4000) gives lengths
    // from 2 to 3999.
    QRandomGenerator random(20240305);
    for (int i = 0; i < 6; ++i) {
        // Each random file is filled byte by byte over the full 0–255 range.
        QByteArray bytes(int(random.bounded(2, 4000)), '\0');
        for (char &c : bytes)
            c = char(random.bounded(256));
        QTest::addRow("random %d", i) << bytes << false;
    }
    // Lines of wrong lengths with correct check pairs: decoders ignore them.
    QStringList lines;
    // 8 lengths × 11 types give 88 lines. Lines of 10 characters or more also get a 6-character
    // hex field at position 2.
    for (int length : {4, 6, 20, 34, 40, 64, 68, 200}) {
        for (int type : {0x00, 0x03, 0x06, 0x08, 0x0D, 0x1C, 0x7F, 0xB0, 0xB1, 0xD0, 0x85})
            lines << (length >= 10 ? LogLineBuilder(type, length).hex(2, 0x123456, 6).text()
                                   : LogLineBuilder(type, length).text());
    }
    QTest::newRow("wrong lengths") << lines.join('\n').toUtf8() << true;
    // Text that is not hex where numbers are expected.
    QTest::newRow("not hex") << QByteArray("00ZZ\nGG00\n0000\n\r\n\xff\xfe") << true;
}

void tst_VyLog::damagedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, mayLoad);
    // Warnings from damaged input are silenced during the load, and the default handler is
    // restored before the checks.
    qInstallMessageHandler(quietHandler);
    const QString path = writeLog(m_dir, QStringLiteral("damaged.ccl"), content);
    VyLog log;
    const int result = log.loadFile(path);
    qInstallMessageHandler(nullptr);
    // Whatever the input, the result is one of the codes 0 to 7 and the load finishes.
    QVERIFY(result >= 0 && result <= 7);
    QVERIFY(log.isLoadFinished());
    // Every failure comes with an error text.
    if (result != 0)
        QVERIFY(!log.errorText().isEmpty());
    if (!mayLoad)
        QVERIFY(result != 0);
    QCOMPARE(log.isLoaded(), result == 0);
    // currentSession() is non-null exactly when the index is 0 or more, even after a failed load.
    QCOMPARE(log.currentSession() != nullptr, log.currentSessionIndex() >= 0);
}

void tst_VyLog::damagedRecords_data()
{
    // Record files whose whole-file checksum is right but whose records are damaged, in each
    // container: a record's own CRC, and payloads that the record readers reject.
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("result");

    DiveLogBuilder builder(3);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 600;
    dive.sampleInterval = 5;
    builder.addDive(dive);
    builder.addDiveInformation(QStringLiteral("Site"), QStringLiteral("Boat"));
    builder.addDanEntry(0x5A444430, QByteArray("5Coral"));
    // The intact file is the baseline: the same records load with code 0.
    const RecordFixtureBuilder good = builder.recordFile();
    QTest::newRow("intact") << good.binary() << 0;
    // Each record in turn gets a bad CRC while the whole-file checksum stays correct.
    for (int index = 0; index < good.recordCount(); ++index) {
        RecordFixtureBuilder damaged = builder.recordFile();
        damaged.corruptRecordCrc(index);
        // A damaged record is dropped. Without the header the rows are read as format 1 and
        // fail its Power On boundary; without the dive rows nothing valid is left.
        const int result = index == 0 ? 7 : (index == 1 ? 3 : 0);
        QTest::addRow("record %d CRC", index) << damaged.binary() << result;
    }
    // Each entry adds one raw record of the given type and payload to an otherwise good file.
    const struct
    {
        const char *name;
        quint16 type;
        QByteArray payload;
    } Malformed[] = {
        {"dive rows: seed only", 32, QByteArray(2, '\x01')},
        {"user line longer than its record", 33, QByteArray::fromHex("8000000050414243")},
        {"memory block: no address", 16, QByteArray(3, '\x02')},
        {"DAN entry longer than its record", 34, QByteArray::fromHex("5A44443000000099")},
        {"unknown record type", 77, QByteArray(40, 'u')},
        {"empty header", 0, QByteArray()},
    };
    for (const auto &m : Malformed) {
        RecordFixtureBuilder file = builder.recordFile();
        file.addRawRecord(m.type, m.payload);
        // -1 means any result code is accepted; damagedRecords then checks only that the result,
        // the error text and the loaded state agree.
        QTest::newRow(m.name) << file.binary() << -1;
    }
}

void tst_VyLog::damagedRecords()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, result);
    qInstallMessageHandler(quietHandler);
    // Each row is tried plain and secured. secure() wraps the same plain bytes, so both containers
    // must give the same result.
    for (bool secured : {false, true}) {
        const QByteArray bytes = secured
            ? RecordFixtureBuilder::secure(plain, RecordFixtureBuilder::defaultIv())
            : plain;
        const QString path = writeLog(m_dir, QStringLiteral("records.ccl"), bytes);
        VyLog log;
        const int loaded = log.loadFile(path);
        QVERIFY(loaded >= 0 && loaded <= 7);
        // Rows with -1 skip the exact comparison.
        if (result >= 0)
            QCOMPARE(loaded, result);
        // The kind of file is still known when the records themselves fail to load.
        QCOMPARE(log.fileKind(), secured ? 3 : 2);
        // The error text is empty exactly when the load succeeds.
        QCOMPARE(log.errorText().isEmpty(), loaded == 0);
        QCOMPARE(log.isLoaded(), loaded == 0);
    }
    qInstallMessageHandler(nullptr);
}

// The tests need no GUI, so they run under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_VyLog)
#include "tst_vylog.moc"
