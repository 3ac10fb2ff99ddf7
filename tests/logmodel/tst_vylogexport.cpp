// A loaded log's exports beside its file: the UDDF document and the controller-logging CSV.

#include "core/safefilewriter.h"
#include "logmodel/controllerlogcsv.h"
#include "logmodel/uddfverifier.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/recordfixtures/recordfixturebuilder.h"
#include "tests/support/uddf/uddfschemacheck.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts of every element of that name, in document order.
QStringList elementTexts(const QByteArray &xml, const QString &name)
{
    QStringList texts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == name)
            texts.append(reader.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    return texts;
}

// Two dives of different depth and length after a switch-on at the surface.
DiveLogBuilder twoDives(int format)
{
    DiveLogBuilder log(format);
    log.addSurfaceSession(300);
    DiveLogBuilder::Dive first;
    first.durationSeconds = 2400;
    first.maxDepth = 42.0;
    log.addDive(first);
    DiveLogBuilder::Dive second;
    second.durationSeconds = 1260;
    second.maxDepth = 18.0;
    log.addDive(second);
    log.addDiveInformation(QStringLiteral("Eddystone"), QStringLiteral("Sea Sprite"));
    log.addGasRecord(1, 12.0, 210.0, 60.0);
    return log;
}

bool verifies(const QString &path)
{
    UddfVerifier verifier;
    return verifier.verify(path) && verifier.verified();
}

template<typename Fn>
auto underFileSizeLimit(rlim_t bytes, Fn fn)
{
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    const auto result = fn();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return result;
}

} // namespace

class tst_VyLogExport : public QObject
{
    Q_OBJECT

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each session exports with its own samples and its own summary figures; the document
    // verifies and is well-formed XML.
    void exportedSessionVerifies_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("session");
        QTest::addColumn<bool>("anonymous");
        for (int format : {1, 2, 3}) {
            QTest::addRow("format %d, first dive", format) << format << 1 << false;
            QTest::addRow("format %d, second dive", format) << format << 2 << false;
            QTest::addRow("format %d, anonymous", format) << format << 2 << true;
        }
    }
    void exportedSessionVerifies()
    {
        QFETCH(int, format);
        QFETCH(int, session);
        QFETCH(bool, anonymous);
        const DiveLogBuilder built = twoDives(format);
        const QString file = path(
            QStringLiteral("dives%1%2%3.ccl").arg(format).arg(session).arg(anonymous ? "a" : ""));
        QVERIFY(built.writeText(file));
        VyLog log;
        QCOMPARE(log.loadFile(file), int(VyLog::LoadOk));
        const int shownAtLoad = log.currentSessionIndex();
        const double summaryDepth = log.information().m_maxDepth;
        log.setCurrentSession(session);

        QCOMPARE(log.exportUddf(anonymous), int(VyLog::UddfWritten));
        const QString target = UddfWriter::fileNameFor(file);
        QCOMPARE(target, path(QFileInfo(file).completeBaseName() + QStringLiteral(".uddf")));
        QVERIFY(verifies(target));
        if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            QCOMPARE(QProcess::execute(QStringLiteral("xmllint"), {"--noout", target}), 0);

        const QByteArray xml = readFile(target);
        const DiveLogBuilder::SessionTruth &truth = built.truth().at(session);
        QCOMPARE(elementTexts(xml, QStringLiteral("greatestdepth")),
                 QStringList {UddfWriter::fixed(truth.maxDepth, 1)});
        QCOMPARE(elementTexts(xml, QStringLiteral("diveduration")),
                 QStringList {UddfWriter::fixed(truth.diveTimeSeconds, 1)});
        QCOMPARE(elementTexts(xml, QStringLiteral("divenumber")),
                 QStringList {QString::number(truth.diveNumber)});
        QCOMPARE(elementTexts(xml, QStringLiteral("location")).size(), 0);
        QCOMPARE(elementTexts(xml, QStringLiteral("name")).contains(QStringLiteral("Eddystone")),
                 true);
        QVERIFY(elementTexts(xml, QStringLiteral("waypoint")).size() > 10);
        // The owner's and the buddy's names, empty where nothing is known; only a name that
        // is written carries the comment, and an anonymous export writes none of the owner's.
        const QStringList lastNames = elementTexts(xml, QStringLiteral("lastname"));
        QCOMPARE(lastNames.size(), 2);
        QCOMPARE(xml.count("First and Last names are not known"), anonymous ? 0 : 1);
        // The export reads the log and changes nothing in it.
        QCOMPARE(log.information().m_maxDepth, summaryDepth);
        QCOMPARE(log.defaultSessionIndex(), shownAtLoad);
        QVERIFY(!log.isModified());
    }

    // A log of power-ons at the surface holds no dive: no document is written, not even over an
    // older one, and the result says why.
    void divelessLogWritesNothing_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("sessions");
        for (int format : {1, 2, 3}) {
            QTest::addRow("format %d, one power-on", format) << format << 1;
            QTest::addRow("format %d, two power-ons", format) << format << 2;
        }
    }
    void divelessLogWritesNothing()
    {
        QFETCH(int, format);
        QFETCH(int, sessions);
        DiveLogBuilder built(format);
        for (int i = 0; i < sessions; ++i)
            built.addSurfaceSession(300);
        const QString file = path(QStringLiteral("surface%1%2.ccl").arg(format).arg(sessions));
        QVERIFY(built.writeText(file));
        const QString target = UddfWriter::fileNameFor(file);
        QVERIFY(RecordFixtureBuilder::writeFile(target, "older export\n"));
        VyLog log;
        QCOMPARE(log.loadFile(file), int(VyLog::LoadOk));

        QCOMPARE(log.exportUddf(false), int(VyLog::UddfNoDive));
        QCOMPARE(readFile(target), QByteArray("older export\n"));
        QVERIFY(QFile::remove(target));
        QCOMPARE(log.exportUddf(true), int(VyLog::UddfNoDive));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(log.uddfSession(), nullptr);
    }

    // A power-on at the surface in a log with dives is never written as a dive: with it on show
    // the document describes the log's newest dive, complete and valid, with that dive's number,
    // date and depth, each reference naming an element of the document.
    void surfaceSessionLeftOut_data()
    {
        QTest::addColumn<int>("format");
        for (int format : {1, 2, 3})
            QTest::addRow("format %d", format) << format;
    }
    void surfaceSessionLeftOut()
    {
        QFETCH(int, format);
        const QString schema = QFINDTESTDATA("../support/uddf/uddf_export.xsd");
        QVERIFY(!schema.isEmpty());
        const DiveLogBuilder built = twoDives(format);
        QVERIFY(!built.truth().at(0).dive);
        const QString file = path(QStringLiteral("surfacefirst%1.ccl").arg(format));
        QVERIFY(built.writeText(file));
        VyLog log;
        QCOMPARE(log.loadFile(file), int(VyLog::LoadOk));
        log.information().setPartner(QStringLiteral("Sam"));
        log.information().setLocation(QStringLiteral("Plymouth"));
        log.setCurrentSession(0);

        QCOMPARE(log.exportUddf(false), int(VyLog::UddfWritten));
        const QString target = UddfWriter::fileNameFor(file);
        const QByteArray xml = readFile(target);
        const QByteArray complaints = UddfSchemaCheck::complaints(xml, schema);
        QVERIFY2(complaints.isEmpty(), complaints.constData());
        QVERIFY(verifies(target));

        const DiveLogBuilder::SessionTruth &newest = built.truth().at(2);
        QCOMPARE(elementTexts(xml, QStringLiteral("dive")).size(), 1);
        QCOMPARE(elementTexts(xml, QStringLiteral("divenumber")),
                 QStringList {QString::number(newest.diveNumber)});
        QVERIFY(newest.diveNumber > 0);
        QCOMPARE(elementTexts(xml, QStringLiteral("datetime")).last(),
                 UddfWriter::dateTimeText(newest.startOfDive));
        QCOMPARE(elementTexts(xml, QStringLiteral("greatestdepth")),
                 QStringList {UddfWriter::fixed(newest.maxDepth, 1)});
        QCOMPARE(elementTexts(xml, QStringLiteral("diveduration")),
                 QStringList {UddfWriter::fixed(newest.diveTimeSeconds, 1)});
        // The dive links to the site and the buddy the document declares.
        QVERIFY(xml.contains("<link ref=\"site1\"/>"));
        QVERIFY(xml.contains("<link ref=\"buddy1\"/>"));
        // The shown session stays the one on show.
        QCOMPARE(log.currentSessionIndex(), 0);
        QCOMPARE(log.uddfSession(), log.sessions().at(2));
    }

    // A dive whose Start of Dive carries the number 0 is a dive all the same: it is written,
    // valid, without a dive number rather than with one the schema refuses.
    void diveNumberedZero_data()
    {
        QTest::addColumn<int>("format");
        for (int format : {1, 2, 3})
            QTest::addRow("format %d", format) << format;
    }
    void diveNumberedZero()
    {
        QFETCH(int, format);
        const QString schema = QFINDTESTDATA("../support/uddf/uddf_export.xsd");
        QVERIFY(!schema.isEmpty());
        DiveLogBuilder built(format);
        built.setNextDiveNumber(0);
        DiveLogBuilder::Dive dive;
        dive.durationSeconds = 900;
        dive.maxDepth = 21.0;
        built.addDive(dive);
        QCOMPARE(built.truth().at(0).diveNumber, 0);
        const QString file = path(QStringLiteral("numberzero%1.ccl").arg(format));
        QVERIFY(built.writeText(file));
        VyLog log;
        QCOMPARE(log.loadFile(file), int(VyLog::LoadOk));

        QCOMPARE(log.exportUddf(false), int(VyLog::UddfWritten));
        const QString target = UddfWriter::fileNameFor(file);
        const QByteArray xml = readFile(target);
        const QByteArray complaints = UddfSchemaCheck::complaints(xml, schema);
        QVERIFY2(complaints.isEmpty(), complaints.constData());
        QVERIFY(verifies(target));
        QCOMPARE(elementTexts(xml, QStringLiteral("divenumber")), QStringList());
        QCOMPARE(elementTexts(xml, QStringLiteral("datetime")).last(),
                 UddfWriter::dateTimeText(built.truth().at(0).startOfDive));
        QCOMPARE(elementTexts(xml, QStringLiteral("greatestdepth")),
                 QStringList {UddfWriter::fixed(21.0, 1)});
    }

    // Nothing is written for a log that is not loaded.
    void notLoadedWritesNothing()
    {
        VyLog log;
        QCOMPARE(log.exportUddf(false), int(VyLog::UddfNotWritten));
        QVERIFY(!log.exportControllerLogs());
        const QString file = path(QStringLiteral("missing.ccl"));
        QVERIFY(log.loadFile(file) != VyLog::LoadOk);
        QCOMPARE(log.exportUddf(false), int(VyLog::UddfNotWritten));
        QVERIFY(!QFile::exists(path(QStringLiteral("missing.uddf"))));
    }

    // A target that cannot be written is reported with its text; an older export stays.
    void failedExport_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("errorText");
        QTest::addRow("target is a folder") << false
                                            << "%1 is a link or a special file, not a "
                                               "regular file: it was not replaced.";
        QTest::addRow("full disk") << true << "Unable to write the target UDDF file";
    }
    void failedExport()
    {
        QFETCH(bool, fullDisk);
        QFETCH(QString, errorText);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("dive.ccl"));
        QVERIFY(twoDives(2).writeText(file));
        VyLog log;
        QCOMPARE(log.loadFile(file), int(VyLog::LoadOk));
        const QString target = dir.filePath(QStringLiteral("dive.uddf"));
        int result = 0;
        if (fullDisk) {
            QVERIFY(RecordFixtureBuilder::writeFile(target, "older export\n"));
            result = underFileSizeLimit(4096, [&log] { return log.exportUddf(false); });
            QCOMPARE(readFile(target), QByteArray("older export\n"));
        } else {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dive.uddf")));
            result = log.exportUddf(false);
        }
        QCOMPARE(result, int(VyLog::UddfNotWritten));
        QCOMPARE(log.errorText(),
                 errorText.contains(QLatin1String("%1")) ? errorText.arg(target) : errorText);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("dive.ccl"), QStringLiteral("dive.uddf")}));
    }

    // The controller-logging CSV goes beside the log under its fixed name, in the log's format.
    void controllerLogs()
    {
        for (int format : {2, 3}) {
            const QString file = path(QStringLiteral("logging%1.ccl").arg(format));
            RecordFixtureBuilder records = twoDives(format).recordFile();
            QByteArray memory(0x3800, '\xFF');
            // A start-of-dive record of the controller's log (kind 100).
            const char record[16] = {100, 0, 0x10, 0, 0, 0, 0, 0, 0x01, 0x02, 5, 3, 24, 9, 30, 0};
            memory.replace(0, 16, QByteArray(record, 16));
            records.addCatalogueBlock(0xB2, 13, memory);
            QVERIFY(records.writeText(file));
            VyLog log;
            QCOMPARE(log.loadFile(file), int(VyLog::LoadOk));
            QVERIFY(log.exportControllerLogs());
            const QString csv = path(QStringLiteral("logging%1-ControllerLogs.csv").arg(format));
            QCOMPARE(ControllerLogCsv::fileName(file), csv);
            const QByteArray text = readFile(csv);
            QCOMPARE(text, ControllerLogCsv::text(log.memoryImage(), format).toUtf8());
            QVERIFY(text.startsWith("Controller 1\nRecord ID, FRC,Byte 01"));
        }
    }

    void controllerLogsUnwritable()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("dive.ccl"));
        QVERIFY(twoDives(2).writeText(file));
        VyLog log;
        QCOMPARE(log.loadFile(file), int(VyLog::LoadOk));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dive-ControllerLogs.csv")));
        // A failed UDDF export first: the CSV failure must leave its own text, not that one.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dive.uddf")));
        QCOMPARE(log.exportUddf(false), int(VyLog::UddfNotWritten));
        QCOMPARE(log.errorText(),
                 SafeFileWriter::refusedText(dir.filePath(QStringLiteral("dive.uddf"))));
        QVERIFY(!log.exportControllerLogs());
        QCOMPARE(
            log.errorText(),
            SafeFileWriter::refusedText(dir.filePath(QStringLiteral("dive-ControllerLogs.csv"))));
        // A file that cannot be written for another reason keeps the general text.
        QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("dive-ControllerLogs.csv")));
        QVERIFY(!underFileSizeLimit(100, [&log] { return log.exportControllerLogs(); }));
        QCOMPARE(log.errorText(), QStringLiteral("Unable to write the controller logging file"));
    }

    // A log whose load failed keeps its file name, but its CSV is not written: an earlier
    // export beside it stays as it was.
    void controllerLogsOfFailedLoad()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("dive.ccl"));
        QVERIFY(twoDives(2).writeText(file));
        VyLog log;
        QCOMPARE(log.loadFile(file), int(VyLog::LoadOk));
        QVERIFY(log.exportControllerLogs());
        const QString csv = dir.filePath(QStringLiteral("dive-ControllerLogs.csv"));
        const QByteArray earlier = readFile(csv);
        QVERIFY(!earlier.isEmpty());

        // The same file with a wrong check pair on a sample row: the load stops there.
        QList<QByteArray> lines = readFile(file).split('\n');
        const auto sample = std::find_if(lines.begin(), lines.end(), [](const QByteArray &line) {
            return line.startsWith("06");
        });
        QVERIFY(sample != lines.end());
        sample->back() = sample->back() == '0' ? '1' : '0';
        QVERIFY(RecordFixtureBuilder::writeFile(file, lines.join('\n')));
        QCOMPARE(log.loadFile(file), int(VyLog::LoadLineChecksum));
        QCOMPARE(log.fileName(), file);
        QVERIFY(!log.exportControllerLogs());
        QCOMPARE(log.errorText(),
                 QStringLiteral("Controller logging not exported: no log is loaded"));
        QCOMPARE(readFile(csv), earlier);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_VyLogExport)
#include "tst_vylogexport.moc"
