/*
 * Runs the vy-logdecode program as a separate process on logs built in a temporary folder, and
 * checks its exit code, standard output and standard error. printsGeneratedLog builds a log with
 * DiveLogBuilder, runs the program and compares its output line by line with a committed text.
 * printsTheChosenConditions first loads the log with VyLog, sets the four condition codes through
 * VyLogInformation and saves it, then parses the program's " | "-separated lines. runTool starts
 * and waits for every run.
 */
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/hangbound.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// vy-logdecode, run as a program on generated logs: its output is compared with committed
// texts (tests/logmodel/logdecode/). Set VY_WRITE_EXPECTED to a folder to have the test write
// what the program printed there, for review after a deliberate change of a decoded text.
class TestLogDecodeTool : public QObject
{
    Q_OBJECT

private slots:
    void printsGeneratedLog_data();
    void printsGeneratedLog();
    void printsTheChosenConditions_data();
    void printsTheChosenConditions();
    void refusesMissingLog();

private:
    // Holds the result of one run. exitCode stays -1 when the process does not finish normally,
    // and no test accepts -1.
    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    static Run runTool(const QStringList &arguments);
};

TestLogDecodeTool::Run TestLogDecodeTool::runTool(const QStringList &arguments)
{
    QProcess tool;
    // VY_LOGDECODE_TOOL is a path string supplied at build time.
    tool.start(QStringLiteral(VY_LOGDECODE_TOOL), arguments);
    Run run;
    // A run that times out, fails to start or crashes returns the default Run with empty output.
    // The test then fails on the exit code instead of reading a half-written stream.
    if (!tool.waitForFinished(HangBound::ms(120000)) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = tool.exitCode();
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

// One row is format 1 with no options; the other is format 3 with --data and --all. Each has its
// own committed text.
void TestLogDecodeTool::printsGeneratedLog_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expectedName");

    QTest::newRow("format 1") << 1 << QStringList() << QStringLiteral("format1.txt");
    QTest::newRow("format 3, with data and memory lines")
        << 3 << QStringList {QStringLiteral("--data"), QStringLiteral("--all")}
        << QStringLiteral("format3-data-all.txt");
}

void TestLogDecodeTool::printsGeneratedLog()
{
    QFETCH(int, format);
    QFETCH(QStringList, options);
    QFETCH(QString, expectedName);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("generated.ccl"));
    DiveLogBuilder builder(format);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 40;
    dive.maxDepth = 6.0;
    // Format-1 dives are sampled every second and the others every ten seconds.
    dive.sampleInterval = format == 1 ? 1 : 10;
    dive.surfaceBeforeSeconds = 10;
    dive.surfaceAfterSeconds = 10;
    builder.addDive(dive);
    builder.addDiveInformation(QStringLiteral("Reef 100%"), QStringLiteral("Boat"));
    QVERIFY(builder.writeText(path));

    // The log path goes last, after any options.
    const Run run = runTool(options + QStringList {path});
    QCOMPARE(run.exitCode, 0);
    // A sound log prints no complaint: the loader's traces (this first dive's Start of Dive has
    // no previous dive's end) stay out of the tool's output.
    QVERIFY2(run.err.isEmpty(), run.err.constData());

    const QByteArray writeTo = qgetenv("VY_WRITE_EXPECTED");
    // The printed text is written before the comparison, so the new file exists even when the
    // comparison fails.
    if (!writeTo.isEmpty()) {
        QFile file(QString::fromLocal8Bit(writeTo) + QLatin1Char('/') + expectedName);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(run.out) == run.out.size());
    }
    QFile expected(QStringLiteral(VY_LOGDECODE_EXPECTED) + QLatin1Char('/') + expectedName);
    QVERIFY2(expected.open(QIODevice::ReadOnly), qPrintable(expected.fileName()));
    const QList<QByteArray> expectedLines = expected.readAll().split('\n');
    const QList<QByteArray> printedLines = run.out.split('\n');
    // Lines are compared one by one up to the shorter length, so a failure names the first line
    // that differs. The line counts are compared only afterwards, to catch lines missing or added
    // at the end.
    for (int i = 0; i < std::min(expectedLines.size(), printedLines.size()); ++i)
        QCOMPARE(printedLines.at(i), expectedLines.at(i));
    QCOMPARE(printedLines.size(), expectedLines.size());
}

// The weather, wind and sea the diver chose on the Dive Information form, saved by the program,
// print as the form shows them (the log holds only the entry's index).
void TestLogDecodeTool::printsTheChosenConditions_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QStringList>("shown");
    // Each row gives the weather, wind direction, wind speed and sea state codes, and the text the
    // program must print for each. The last valid codes are 4, 7, 10 and 6, so 5, 8, 11 and 7 are
    // each one past the end of their list.
    QTest::newRow("the first entries, as a new log has them")
        << QList<int> {0, 0, 0, 0}
        << QStringList {"Clear", "N", "Force 0        0 - 1 Knots", "Calm"};
    QTest::newRow("other entries")
        << QList<int> {2, 3, 7, 5}
        << QStringList {"Mist / Fog", "SE", "Force 7      27 - 33 Knots", "Very Rough"};
    QTest::newRow("the last entries")
        << QList<int> {4, 7, 10, 6} << QStringList {"Snow", "NW", "Force 10+ 47 Knots+", "High"};
    // A code beyond the list shows no entry on the form.
    QTest::newRow("codes beyond the lists")
        << QList<int> {5, 8, 11, 7} << QStringList {"", "", "", ""};
}

void TestLogDecodeTool::printsTheChosenConditions()
{
    QFETCH(QList<int>, codes);
    QFETCH(QStringList, shown);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("conditions.ccl"));
    DiveLogBuilder builder(3);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 40;
    dive.sampleInterval = 10;
    builder.addDive(dive);
    QVERIFY(builder.writeText(path));
    {
        VyLog log;
        QCOMPARE(log.loadFile(path), int(VyLog::LoadOk));
        VyLogInformation &info = log.information();
        info.setWeather(codes.at(0));
        info.setWindDirection(codes.at(1));
        info.setWindSpeed(codes.at(2));
        info.setSeaState(codes.at(3));
        QVERIFY(log.saveFile(false));
    }

    const Run run = runTool({path});
    QCOMPARE(run.exitCode, 0);
    // The names are in the same order as codes and shown, so index i links a record to its
    // expected text.
    const QStringList records = {"Weather", "Wind Dir", "Wind Speed", "Sea State"};
    QStringList printed(records.size());
    QList<int> found(records.size(), 0);
    for (const QByteArray &line : run.out.split('\n')) {
        const QStringList columns = QString::fromUtf8(line).split(QStringLiteral(" | "));
        // Only a line that splits into exactly three columns counts, with the record name in the
        // middle column and its value in the last. Any other line is passed over.
        const qsizetype i = columns.size() == 3 ? records.indexOf(columns.at(1)) : -1;
        if (i >= 0) {
            printed[i] = columns.at(2);
            ++found[i];
        }
    }
    QStringList wrong;
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Each record must be printed exactly once. Every mismatch is collected, so one failure
        // reports all four records.
        if (found.at(i) != 1)
            wrong << QStringLiteral("%1: %2 lines printed").arg(records.at(i)).arg(found.at(i));
        else if (printed.at(i) != shown.at(i))
            wrong << QStringLiteral("%1: printed \"%2\", the form shows \"%3\"")
                         .arg(records.at(i), printed.at(i), shown.at(i));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

// A path to a file that does not exist makes the program exit with 1, print nothing on standard
// output and name the failure on standard error. A call with no path also exits with 1.
void TestLogDecodeTool::refusesMissingLog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Run missing = runTool({dir.filePath(QStringLiteral("none.ccl"))});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.out.isEmpty());
    QVERIFY(missing.err.contains("cannot load"));

    const Run noArgument = runTool({});
    QCOMPARE(noArgument.exitCode, 1);
}

QTEST_GUILESS_MAIN(TestLogDecodeTool)
#include "tst_logdecodetool.moc"
