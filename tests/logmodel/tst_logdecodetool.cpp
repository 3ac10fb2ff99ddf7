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
    void refusesMissingLog();

private:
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
    tool.start(QStringLiteral(VY_LOGDECODE_TOOL), arguments);
    Run run;
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = tool.exitCode();
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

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
    dive.sampleInterval = format == 1 ? 1 : 10;
    dive.surfaceBeforeSeconds = 10;
    dive.surfaceAfterSeconds = 10;
    builder.addDive(dive);
    builder.addDiveInformation(QStringLiteral("Reef 100%"), QStringLiteral("Boat"));
    QVERIFY(builder.writeText(path));

    const Run run = runTool(options + QStringList {path});
    QCOMPARE(run.exitCode, 0);
    // A sound log prints no complaint: the loader's traces (this first dive's Start of Dive has
    // no previous dive's end) stay out of the tool's output.
    QVERIFY2(run.err.isEmpty(), run.err.constData());

    const QByteArray writeTo = qgetenv("VY_WRITE_EXPECTED");
    if (!writeTo.isEmpty()) {
        QFile file(QString::fromLocal8Bit(writeTo) + QLatin1Char('/') + expectedName);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(run.out) == run.out.size());
    }
    QFile expected(QStringLiteral(VY_LOGDECODE_EXPECTED) + QLatin1Char('/') + expectedName);
    QVERIFY2(expected.open(QIODevice::ReadOnly), qPrintable(expected.fileName()));
    const QList<QByteArray> expectedLines = expected.readAll().split('\n');
    const QList<QByteArray> printedLines = run.out.split('\n');
    for (int i = 0; i < std::min(expectedLines.size(), printedLines.size()); ++i)
        QCOMPARE(printedLines.at(i), expectedLines.at(i));
    QCOMPARE(printedLines.size(), expectedLines.size());
}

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
