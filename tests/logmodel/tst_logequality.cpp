// The loaded model and everything written from it stay the same from one version of the loader
// and the sample storage to the next. For a table of generated logs (formats 1-3; text, binary
// and secured; gas switches, bail-out, alarms, a warm restart, a counter wrap, tissue records,
// controller logging memory) the test dumps every accessor the views, summaries and exports read,
// saves the log (plainly and anonymously), exports every session to UDDF and writes the
// controller-logging CSV, and compares SHA-256 digests of all of it with the digests recorded in
// logequality.expected.
//
// VY_EQUALITY_WRITE=1 writes logequality.expected in the source tree instead of comparing (run it
// only on a model known to be right). VY_EQUALITY_CORPUS=<dir>[:<dir>...] with
// VY_EQUALITY_CORPUS_DIGESTS=<file> does the same for every file of fuzz corpora that use the log
// framing: the first run writes the digest file, later runs compare with it.

#include "tests/logmodel/fuzzlogframing.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/logfixtures/tissuelog.h"
#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include "core/randomsource.h"
#include "logmodel/logdiveheader.h"
#include "logmodel/logsample.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"
#include "logmodel/vylogsolenoidsample.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <functional>

namespace {

// Drops every Qt message. initTestCase installs it so that warnings printed while loading and
// exporting do not flood the test output. cleanupTestCase restores the default handler.
void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) { }

// Chart traces the views ask for (numeric and on/off).
const int ValueTraceIds[]
    = {1,   101, 102, 103, 104, 105, 106, 107, 108, 109, 201, 202, 203, 204, 401, 501,
       502, 503, 504, 601, 602, 603, 701, 702, 703, 704, 705, 706, 707, 708, 709, 999};

// Gives an empty array when the file cannot be opened. A missing output and an empty output
// therefore get the same digest, and only the number written in front of some digests tells them
// apart.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the SHA-256 digest as 64 hex characters. The digest never holds a space, which the
// two-space split in parseDigests relies on.
QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Writes one line per sample: raw fields, then " |", then the fixed-size arrays, then " | ", then
// values the sample derives, trace values and set flags. The order of fields is part of every
// digest, so reordering or adding a field changes all recorded digests and the expected file must
// be rewritten.
void dumpSample(QTextStream &out, const LogSample &s, const VyLogSession::TissueLoadings &tissues)
{
    const LogSample::State &state = s.state();
    out << s.firmwareVersion() << ' ' << s.m_sourceRecordType << ' ' << s.loggingFormat() << ' '
        << s.m_surfacePressure << ' ' << s.m_averageAmbientPressure << ' ' << s.m_time << ' '
        << s.m_measuredPpo2C1 << ' ' << s.m_measuredPpo2C2 << ' ' << s.m_setpointState << ' '
        << s.m_probeActivity << ' ' << s.m_ambientTemperature << ' ' << s.m_cns << ' ' << s.m_otu
        << ' ' << s.m_co2 << ' ' << state.m_ts1Connection << ' ' << state.m_i2cConnection << ' '
        << state.m_i2cMissing << ' ' << s.m_ambientPressure << ' ' << s.m_boosterBatteries << ' '
        << s.m_errorsC1 << ' ' << s.m_errorsC2 << ' ' << s.m_displayErrorsA << ' '
        << s.m_displayErrorsB << ' ' << s.m_displayErrorsC << ' ' << s.m_hasPpo2Record << ' '
        << s.m_gasInUseO2 << ' ' << s.m_gasInUseHe << ' ' << s.m_gasInUseByte3 << ' '
        << s.m_setpoint << ' ' << s.m_modeFlagsA << ' ' << s.m_modeFlagsB << ' '
        << s.m_controllerConfigC1 << ' ' << s.m_statusFlagsC1 << ' ' << s.m_controllerConfigC2
        << ' ' << s.m_statusFlagsC2 << ' ' << s.m_errorMaskC1 << ' ' << s.m_errorMaskC2 << ' '
        << s.m_errorMaskDisplay << ' ' << s.m_switches << ' ' << s.m_sampleInterval << ' '
        << state.m_conservatism << ' ' << state.m_oxygenPressure << ' ' << s.m_ttsMinutes << ' '
        << s.m_ceilingPressure << ' ' << s.m_maxCeilingPressure << ' ' << s.m_decoSurfacePressure
        << ' ' << s.m_maxDepthPressure << ' ' << s.m_gradientFactor << ' ' << s.m_diluentSelected
        << ' ' << s.m_hasDecoRecord << ' ' << state.m_hasConfiguration << ' '
        << state.m_configOptions << ' ' << state.m_switchHighToLowDepth << ' '
        << state.m_switchLowToHighDepth << ' ' << state.m_backlightSetting << ' '
        << state.m_backlightBrightness << ' ' << state.m_colourTheme << ' ' << state.m_hudIntensity
        << ' ' << state.m_gfLow << ' ' << state.m_gfHigh << ' ' << state.m_gfBailoutLow << ' '
        << state.m_gfBailoutHigh << ' ' << state.m_gfOpenCircuitLow << ' '
        << state.m_gfOpenCircuitHigh << ' ' << s.m_warmRestartMarker << ' ' << s.m_coldRestartMarker
        << " |";
    for (double v : state.m_scrubberTemperature)
        out << ' ' << v;
    for (int i = 0; i < LogSample::Cells; ++i)
        out << ' ' << s.m_cellPpo2C1[i] << ' ' << s.m_cellPpo2C2[i];
    for (double v : s.m_batteryValue)
        out << ' ' << v;
    for (int i = 0; i < LogSample::Diluents; ++i)
        out << ' ' << state.m_gasO2Percent[i] << ' ' << state.m_gasHePercent[i] << ' '
            << state.m_gasPressure[i];
    for (double v : state.m_co2Test)
        out << ' ' << v;
    // Tissue loadings come from the session (sampleTissues) rather than from the sample itself, so
    // a change in how the session computes them also shows up here.
    for (int i = 0; i < LogSample::Compartments; ++i)
        out << ' ' << tissues.nitrogen[i] << ' ' << tissues.helium[i];
    // These are computed by LogSample from the raw fields above. Dumping both sides tells whether
    // a difference lies in the stored data or in the derivation.
    out << " | " << s.depth() << ' ' << s.decoCeiling() << ' ' << s.maxDepth() << ' '
        << s.gradientFactorPercent() << ' ' << s.controllerStatus(1) << ' ' << s.controllerStatus(2)
        << ' ' << s.controllerInUse() << ' ' << s.isOpenCircuit() << ' ' << s.isInDive() << ' '
        << s.errorFlags() << ' ' << s.statusFlags();
    // 32 trace ids, each asked in metric and non-metric form, give 64 entries per line. The 'v' or
    // 'n' suffix keeps a valid zero apart from an invalid result that also prints 0.
    for (int id : ValueTraceIds) {
        for (bool metric : {true, false}) {
            bool valid = false;
            const double value = s.valueByTraceId(id, metric, valid);
            out << ' ' << value << (valid ? 'v' : 'n');
        }
    }
    // Scans the 511 ids from 900 to 1410 but writes only those with at least one flag set, keeping
    // lines short. An id with only the first flag set is written as "905:10", since the bools
    // stream as 1 and 0.
    for (int id = 900; id <= 1410; ++id) {
        bool first = false;
        bool second = false;
        s.flagByTraceId(id, first, second);
        if (first || second)
            out << ' ' << id << ':' << first << second;
    }
    out << '\n';
}

// Writes a session line, one line per dive header, one per sample, the solenoid lists, counts, gas
// table, time lookups and the session summary, all in a fixed order.
void dumpSession(QTextStream &out, const VyLog &log, const VyLogSession &session)
{
    out << "session " << session.isValid() << ' ' << session.sampleCount() << ' '
        << session.hadStartOfDive() << ' ' << session.startOfDiveTime() << ' '
        << session.endOfDiveTime() << ' ' << session.lastTime() << ' ' << session.maxTissueLoad()
        << ' ' << session.tissuesKnown() << ' '
        << session.powerOnDateTime().dateTime().toString(Qt::ISODate) << ' '
        << session.startOfDiveDateTime().dateTime().toString(Qt::ISODate) << ' '
        << session.endOfDiveDateTime().dateTime().toString(Qt::ISODate) << ' '
        << session.powerOffDateTime().dateTime().toString(Qt::ISODate) << '\n';
    for (const LogDiveHeader *h : session.diveHeaders()) {
        out << "header " << h->m_diveNumber << ' ' << h->m_sequenceNumber << ' '
            << h->m_diveTimeSeconds << ' ' << h->m_maxDepth << ' ' << h->m_atmosphericPressure
            << ' ' << h->m_totalTimeSwitchedOn << ' ' << h->m_hasEndOfDive << ' '
            << h->m_hasPowerOff << ' ' << h->m_endOfDiveSessionTime << ' '
            << h->m_firstMeasuredPpo2C1 << ' ' << h->m_firstSetpoint << '\n';
    }
    for (int i = 0; i < session.sampleCount(); ++i) {
        // A missing sample still writes a line, so the later lines keep their positions and a null
        // is recorded rather than skipped.
        if (const LogSample *sample = session.sampleAt(i))
            dumpSample(out, *sample, session.sampleTissues(i));
        else
            out << "null\n";
    }
    // Both controllers' solenoid lists are written in the same form: the size, then each change as
    // its time with '+' for on and '-' for off.
    for (const auto *list : {&session.solenoidC1(), &session.solenoidC2()}) {
        out << "solenoids " << list->size();
        for (const VyLogSolenoidSample *s : *list)
            out << ' ' << s->m_time << (s->m_state ? '+' : '-');
        out << '\n';
    }
    // Only the counts of batteries and pressure sensors enter the dump, not their contents.
    out << "batteries " << session.batteries().size() << " sensors "
        << session.pressureSensors().size() << '\n';
    const VyLogGasManagement &gas = session.gasManagement();
    for (int g = 0; g < VyLogGasManagement::GasCount; ++g) {
        out << "gas " << gas.m_o2Percent[g] << ' ' << gas.m_hePercent[g] << ' '
            << gas.m_cylinderSizeSI[g] << ' ' << gas.m_pressureIn[g] << ' ' << gas.m_pressureOut[g]
            << ' ' << gas.m_valuesPresent[g] << ' ' << gas.m_mixPresent[g] << '\n';
    }
    // Time lookups over the session and just outside it.
    const double last = std::max(1.0, session.lastTime());
    // Makes 43 lookups from k = -1 to 41. With lastTime 1500 they run from -37.5 to 1537.5 in
    // steps of 37.5. The max with 1.0 keeps an empty session (lastTime 0) spread from -0.025 to
    // 1.025 instead of asking the same time 43 times.
    for (int k = -1; k <= 41; ++k) {
        const double t = last * k / 40.0;
        out << "at " << t << ' ' << session.sampleIndexAtTime(t) << '\n';
    }
    // A fresh VyLogInformation for each session keeps one session's summary from carrying into the
    // next.
    VyLogInformation info;
    int diveSamples = 0;
    log.summariseSession(session, info, diveSamples);
    out << "summary " << diveSamples << ' ' << info.m_diveTime << ' ' << info.m_diveTimeText << ' '
        << info.m_maxDepth << ' ' << info.m_averageDepth << ' ' << info.m_lowestTemperature << ' '
        << info.m_highestPpo2 << ' ' << info.m_peakSetpoint << ' ' << info.m_gfLow;
    for (int count : info.m_alarmCounters)
        out << ' ' << count;
    out << '\n';
}

// The temporary folder a file is loaded from appears in error texts; it is replaced by "<dir>".
QByteArray modelDump(const VyLog &log, const QString &folder)
{
    QByteArray bytes;
    QTextStream out(&bytes);
    // 17 significant digits are enough to write any double so that it reads back exactly, so even
    // a change in the last bit of a computed value changes the digest.
    out.setRealNumberPrecision(17);
    out << "log " << log.isLoaded() << ' ' << log.loggingFormat() << ' ' << log.firmwareVersion()
        << ' ' << log.sessionCount() << ' ' << log.currentSessionIndex() << ' '
        << log.defaultSessionIndex() << ' ' << log.summaryDiveSampleCount() << ' '
        << log.hasControllerLogging() << ' ' << log.fileKind() << ' '
        << QString(log.errorText()).replace(folder, QStringLiteral("<dir>")) << '\n';
    // The loaded text lines are reduced to a count and one digest, which keeps the dump short
    // while still catching any change in them.
    out << "lines " << log.lines().size() << ' ' << digest(log.lines().join('\n').toUtf8()) << '\n';
    out << "warnings " << log.warnings().join('|') << '\n';
    for (const VyLogSession *session : log.sessions())
        dumpSession(out, log, *session);
    const VyLogInformation &info = log.information();
    out << "information " << info.diveSite() << ' ' << info.diveBoat() << ' ' << info.m_diveTime
        << ' ' << info.m_maxDepth << ' ' << info.m_averageDepth << ' ' << info.m_surfaceIntervalText
        << ' ' << info.m_totalTimeSwitchedOn << ' ' << info.m_summaryPresent << ' '
        << info.m_logDiveNumber << '\n';
    const LogMemoryImage &image = log.memoryImage();
    out << "memory " << image.displayId() << ' ' << image.codeVersionText(image.displayId())
        << '\n';
    // Every DAN slot is written, empty ones included, so a value moving between slots is caught.
    for (int slot = 0; slot < DanDataFields::FieldCount; ++slot)
        out << "dan " << log.danData().field(slot) << '\n';
    // QTextStream buffers its output. Without the flush, the returned bytes could miss the end of
    // the dump.
    out.flush();
    return bytes;
}

// The generator's own time stamp is the one part of a UDDF document that changes by the minute,
// and the verification code covers it: both are blanked (the code is a function of the rest).
QByteArray withoutGeneratedTime(const QByteArray &xml)
{
    // The expressions are static, so they are compiled once across all cases.
    static const QRegularExpression stamp(QStringLiteral("<datetime>[^<]*</datetime>"));
    static const QRegularExpression code(
        QStringLiteral("<verificationcode>[^<]*</verificationcode>"));
    QString text = QString::fromUtf8(xml);
    const int generator = int(text.indexOf(QStringLiteral("</generator>")));
    const QRegularExpressionMatch match = stamp.match(text);
    // Only the first <datetime> is blanked, and only when it lies before </generator>. Dive
    // date-times later in the document stay in the digest. If there is no generator element,
    // nothing is blanked.
    if (match.hasMatch() && generator >= 0 && match.capturedStart() < generator)
        text.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("<datetime/>"));
    // Every verification code is blanked, not just the first.
    text.replace(code, QStringLiteral("<verificationcode/>"));
    return text.toUtf8();
}

// Digests of everything one file gives: the model, the exports and the saved files. The file is
// copied into a folder of its own, as every output goes beside it.
QMap<QString, QByteArray> outputsOf(const QByteArray &fileBytes)
{
    QMap<QString, QByteArray> digests;
    // The temporary folder and every output in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.ccl"));
    if (!RecordFixtureBuilder::writeFile(path, fileBytes))
        return digests;
    VyLog log;
    const int result = log.loadFile(path);
    // The load result is recorded before anything else, so files that fail to load still
    // contribute a result and a model digest.
    digests.insert(QStringLiteral("result"), QByteArray::number(result));
    const QByteArray model = modelDump(log, dir.path());
    digests.insert(QStringLiteral("model"), digest(model));
    // VY_EQUALITY_DUMP=<dir> keeps the model dumps, named by their digest, to find a difference.
    const QString dumps = qEnvironmentVariable("VY_EQUALITY_DUMP");
    // The dump is written only when the variable names a folder.
    if (!dumps.isEmpty())
        RecordFixtureBuilder::writeFile(QDir(dumps).filePath(QString::fromLatin1(digest(model))),
                                        model);
    // Exports and saves are tried only on a successful load.
    if (result != VyLog::LoadOk)
        return digests;

    // Exporting switches the current session, so the session the loader chose is remembered and
    // restored before the CSV export and the saves, which then see the same state as a freshly
    // loaded log.
    const int shown = log.currentSessionIndex();
    for (int i = 0; i < log.sessionCount(); ++i) {
        log.setCurrentSession(i);
        for (bool anonymous : {false, true}) {
            // The keys run "uddf0", "uddf0a", "uddf1", "uddf1a", and so on, where "a" marks the
            // anonymous export.
            const QString key = QStringLiteral("uddf%1%2").arg(i).arg(anonymous ? "a" : "");
            const QString target = UddfWriter::fileNameFor(path);
            // Every export goes to the same target name. Removing it first keeps a failed export
            // from digesting the file left by the previous one.
            QFile::remove(target);
            const int written = log.exportUddf(anonymous);
            // The value is the export's return value, a space, then the digest of the file with
            // its generation time blanked.
            digests.insert(key,
                           QByteArray::number(written) + ' '
                               + digest(withoutGeneratedTime(readFile(target))));
        }
    }
    log.setCurrentSession(shown);
    // The CSV is looked for beside the loaded file as log-ControllerLogs.csv. If none is written,
    // the empty-file digest is recorded.
    const bool csv = log.exportControllerLogs();
    digests.insert(QStringLiteral("csv"),
                   QByteArray::number(csv) + ' '
                       + digest(readFile(dir.filePath(QStringLiteral("log-ControllerLogs.csv")))));

    // Seeding before each save means any random values drawn while saving repeat from run to run,
    // so saved files digest the same every time.
    VyRandom::seed(1);
    const bool anonymousSaved = log.saveFile(true);
    digests.insert(QStringLiteral("saved-anonymous"),
                   QByteArray::number(anonymousSaved) + ' '
                       + digest(readFile(VyLog::anonymousFileName(path))));
    // Reseeding makes the plain save start from the same random state however many values the
    // anonymous save drew.
    VyRandom::seed(1);
    const bool saved = log.saveFile(false);
    // The plain save is digested by reading back path, the file that was loaded.
    digests.insert(QStringLiteral("saved"),
                   QByteArray::number(saved) + ' ' + digest(readFile(path)));
    return digests;
}

// Builds a surface session and two dives with a warm restart, three alarms, three gas switches,
// dive information, a gas record and a DAN entry. The format chooses the sample interval; only
// format 3 sets the counter wrap, and only formats above 1 get setLogRecordOf.
DiveLogBuilder richLog(int format)
{
    DiveLogBuilder log(format);
    log.addSurfaceSession(120, 10);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 1500;
    dive.maxDepth = 42.3;
    dive.sampleInterval = format == 1 ? 10 : 2;
    dive.warmRestartAt = 700;
    dive.frcWrap = format == 3;
    dive.alarms = {{200, 40, DiveLogBuilder::ErrorsC1, 1},
                   {500, 30, DiveLogBuilder::DisplayErrorsA, 3},
                   {900, 20, DiveLogBuilder::ErrorsC2, 0}};
    dive.gasSwitches = {{300, 1, false}, {1100, 2, true}, {1300, 0, false}};
    log.addDive(dive);
    DiveLogBuilder::Dive second;
    second.durationSeconds = 600;
    second.maxDepth = 12;
    second.sampleInterval = format == 1 ? 10 : 1;
    log.addDive(second);
    log.addDiveInformation(QStringLiteral("Reef"), QStringLiteral("Boat"));
    log.addGasRecord(1, 3, 200, 120);
    log.addDanEntry(0x5A444430, QByteArray("5Coral"));
    if (format > 1)
        log.setLogRecordOf(1);
    return log;
}

using FileMaker = std::function<QByteArray()>;

// QMap keeps the names sorted, so cases run and their digest lines are written in the same order
// on every run. There are 17 cases: 9 rich, 6 tissues and 2 controllerlogging. Each maker rebuilds
// its builder when called.
QMap<QString, FileMaker> tableOfFiles()
{
    QMap<QString, FileMaker> files;
    for (int format = 1; format <= 3; ++format) {
        const QString name = QStringLiteral("rich%1").arg(format);
        files.insert(name + QStringLiteral("-text"), [format] { return richLog(format).text(); });
        files.insert(name + QStringLiteral("-binary"),
                     [format] { return richLog(format).binary(); });
        files.insert(name + QStringLiteral("-secured"),
                     [format] { return richLog(format).secured(); });
    }
    for (int format = 2; format <= 3; ++format) {
        // The lambda is copied into the three makers below. Each call builds a new DiveLogBuilder,
        // so the text, binary and secured forms come from the same construction.
        const auto tissues = [format] {
            DiveLogBuilder log(format);
            DiveLogBuilder::Dive dive;
            dive.durationSeconds = 1800;
            dive.maxDepth = 50;
            dive.warmRestartAt = 900;
            dive.gasSwitches = {{600, 1, false}, {1500, 2, false}};
            log.addDive(dive);
            return TissueLog::withTissues(log, 45);
        };
        const QString name = QStringLiteral("tissues%1").arg(format);
        files.insert(name + QStringLiteral("-text"), [tissues] { return tissues().text(); });
        files.insert(name + QStringLiteral("-binary"), [tissues] { return tissues().binary(); });
        files.insert(name + QStringLiteral("-secured"), [tissues] { return tissues().secured(); });
    }
    for (int format = 2; format <= 3; ++format) {
        files.insert(QStringLiteral("controllerlogging%1-text").arg(format), [format] {
            RecordFixtureBuilder records = richLog(format).recordFile();
            // Only the first 16 bytes of the block are replaced by the record; the rest stays
            // 0xFF.
            QByteArray memory(0x3800, '\xFF');
            const char record[16] = {100, 0, 0x10, 0, 0, 0, 0, 0, 0x01, 0x02, 5, 3, 24, 9, 30, 0};
            memory.replace(0, 16, QByteArray(record, 16));
            records.addCatalogueBlock(0xB2, 13, memory);
            return records.text();
        });
    }
    return files;
}

// Writes one "name key value" line per entry, in the map's key order.
QByteArray digestLines(const QString &name, const QMap<QString, QByteArray> &digests)
{
    QByteArray text;
    for (auto it = digests.cbegin(); it != digests.cend(); ++it)
        text += name.toUtf8() + ' ' + it.key().toUtf8() + ' ' + it.value() + '\n';
    return text;
}

// Splits each line at its second space. "rich1-text uddf0 1 ab…" gives the key "rich1-text uddf0"
// and the value "1 ab…", so values may hold spaces. Lines with fewer than two spaces, such as the
// trailing empty line, are dropped.
QMap<QString, QByteArray> parseDigests(const QByteArray &text)
{
    QMap<QString, QByteArray> lines;
    for (const QByteArray &line : text.split('\n')) {
        const int split = int(line.indexOf(' ', line.indexOf(' ') + 1));
        if (split > 0)
            lines.insert(QString::fromUtf8(line.left(split)), line.mid(split + 1));
    }
    return lines;
}

// Compares the digest lines of every case with a recorded file, or writes the file.
void compareOrWrite(const QString &path, bool write, const QByteArray &actual)
{
    // In write mode the digests are stored and nothing is compared.
    if (write) {
        QVERIFY(RecordFixtureBuilder::writeFile(path, actual));
        qInfo("wrote %s", qPrintable(path));
        return;
    }
    const QMap<QString, QByteArray> expected = parseDigests(readFile(path));
    // An unreadable or empty expected file fails here instead of passing with nothing to compare.
    QVERIFY2(!expected.isEmpty(), qPrintable(QStringLiteral("no digests in ") + path));
    const QMap<QString, QByteArray> got = parseDigests(actual);
    QStringList differences;
    // A key that is expected but missing gives an empty value from got, which differs from the
    // recorded one, so it is listed too.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (got.value(it.key()) != it.value())
            differences << it.key();
    }
    // Keys found only in the new run are marked " (new)", so adding a case without rewriting the
    // file fails.
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
        if (!expected.contains(it.key()))
            differences << it.key() + QStringLiteral(" (new)");
    }
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QStringLiteral(", "))));
    QCOMPARE(got.size(), expected.size());
}

} // namespace

class TestLogEquality : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qInstallMessageHandler(quietHandler); }
    void cleanupTestCase() { qInstallMessageHandler(nullptr); }

    // The table of generated logs, against the recorded digests.
    void generatedLogs()
    {
        // QFINDTESTDATA gives an empty string when the file is not found.
        const QString expected = QFINDTESTDATA("logequality.expected");
        const bool write = qEnvironmentVariableIsSet("VY_EQUALITY_WRITE");
        // In write mode the path is built from __FILE__, so the new expectations land beside this
        // source rather than in the build folder.
        const QString path = write ? QFileInfo(QString::fromUtf8(__FILE__))
                                         .dir()
                                         .filePath(QStringLiteral("logequality.expected"))
                                   : expected;
        QVERIFY2(write || !path.isEmpty(), "logequality.expected not found");
        QByteArray actual;
        const QMap<QString, FileMaker> files = tableOfFiles();
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            // The case's maker is called to build the file bytes, which are then loaded and
            // digested.
            const QMap<QString, QByteArray> digests = outputsOf(it.value()());
            // Every generated log loads; a failure here would make the comparison hollow.
            QCOMPARE(digests.value(QStringLiteral("result")), QByteArray("0"));
            actual += digestLines(it.key(), digests);
        }
        compareOrWrite(path, write, actual);
    }

    // Fuzz corpora that frame their inputs as log files (see fuzzlogframing.h).
    void fuzzCorpora()
    {
        const QString folders = qEnvironmentVariable("VY_EQUALITY_CORPUS");
        const QString digestFile = qEnvironmentVariable("VY_EQUALITY_CORPUS_DIGESTS");
        if (folders.isEmpty() || digestFile.isEmpty())
            QSKIP("VY_EQUALITY_CORPUS and VY_EQUALITY_CORPUS_DIGESTS not set");
        QByteArray actual;
        int loaded = 0;
        int inputs = 0;
        // Folders are separated by ':'; empty parts, such as from a trailing ':', are ignored.
        for (const QString &folder : folders.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QDir dir(folder);
            // Only files are listed, sorted by name, so the digest lines come out in a stable
            // order.
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
                const QByteArray input = readFile(dir.filePath(name));
                // Empty inputs are skipped and not counted.
                if (input.isEmpty())
                    continue;
                ++inputs;
                // Each raw corpus input is framed as a log file before loading, the same way the
                // fuzz targets frame theirs.
                const QByteArray file = framedLogFile(
                    reinterpret_cast<const std::uint8_t *>(input.constData()), input.size());
                const QMap<QString, QByteArray> digests = outputsOf(file);
                // Files that fail to load still add their digest lines. The count only feeds the
                // message below.
                if (digests.value(QStringLiteral("result")) == "0")
                    ++loaded;
                // Each key is prefixed with the folder's own name, so inputs from different
                // corpora stay apart in the digest file.
                actual += digestLines(QDir(folder).dirName() + '/' + name, digests);
            }
        }
        qInfo("%d inputs, %d load", inputs, loaded);
        // Writes when the digest file does not exist yet and compares when it does, so deleting
        // the file records a new baseline.
        compareOrWrite(digestFile, !QFileInfo::exists(digestFile), actual);
    }
};

// The test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestLogEquality)
#include "tst_logequality.moc"
