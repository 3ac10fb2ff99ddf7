// UDDF exports of generated logs read back as another logbook would: each file is validated
// against a schema of the UDDF 3.3.0 elements the program writes (element order, required
// children, value types, references that resolve) and imported by an independent reader
// (tests/support/uddf/uddf_import.py), which must find exactly one dive with its site, buddy,
// duration, gas switches and alarms, and nothing the log did not record.

#include "logmodel/uddfverifier.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

const QString UddfNamespace = QStringLiteral("http://www.streit.cc/uddf/3.3/");

struct ExportCase
{
    int format = 3;
    DiveLogBuilder::Dive dive;
    // Sessions before the dive: a switch-on at the surface, or a dive.
    bool surfaceBefore = false;
    bool diveBefore = false;
    bool anonymous = false;
    QString partner = QStringLiteral("Sam Buddy");
    QString site = QStringLiteral("HMS Scylla");
    QString location = QStringLiteral("Plymouth Sound");
    // Expected O2 fractions of the defined mixes, by id.
    std::map<QString, double> mixes;
    // Expected switches: divetime and mix id.
    QList<QPair<double, QString>> switches;
};

DiveLogBuilder::Dive dive(int seconds, double depth, int interval)
{
    DiveLogBuilder::Dive d;
    d.durationSeconds = seconds;
    d.maxDepth = depth;
    d.sampleInterval = interval;
    return d;
}

// The mixes of the builder's formats 2 and 3: gas 1 21/35, gas 2 50 %, the others empty slots.
std::map<QString, double> builderMixes(bool withOxygen)
{
    std::map<QString, double> mixes {{QStringLiteral("diluent_01"), 0.21},
                                     {QStringLiteral("diluent_02"), 0.5}};
    if (withOxygen)
        mixes[QStringLiteral("diluent_03")] = 1.0;
    return mixes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// Runs a tool to its end; its exit code, -1 when it did not run.
int run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr,
        QByteArray *err = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    return process.exitCode();
}

QList<double> times(const QJsonArray &pairs, const QString &keyword = QString())
{
    QList<double> result;
    for (const QJsonValue &pair : pairs) {
        const QJsonArray item = pair.toArray();
        if (keyword.isEmpty() || item.at(1).toString() == keyword)
            result << item.at(0).toDouble();
    }
    return result;
}

QList<double> range(int from, int to, int step)
{
    QList<double> result;
    for (int t = from; t < to; t += step)
        result << t;
    return result;
}

} // namespace

Q_DECLARE_METATYPE(ExportCase)

class tst_UddfImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            QFAIL("xmllint is missing: scripts/setup installs libxml2-utils");
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QFAIL("python3 is missing");
        m_schema = QFINDTESTDATA("../support/uddf/uddf_export.xsd");
        m_reader = QFINDTESTDATA("../support/uddf/uddf_import.py");
        QVERIFY(!m_schema.isEmpty());
        QVERIFY(!m_reader.isEmpty());
    }

    void exportsImport_data()
    {
        QTest::addColumn<ExportCase>("c");
        for (int format : {1, 2, 3}) {
            ExportCase c;
            c.format = format;
            c.dive = dive(1200, 30.0, 10);
            // Format-1 logs carry no gas mixes.
            if (format > 1) {
                c.mixes = builderMixes(false);
                c.switches = {{0.0, QStringLiteral("diluent_01")}};
            }
            QTest::addRow("format %d", format) << c;
        }
        {
            ExportCase c;
            c.dive = dive(2400, 42.0, 2);
            c.mixes = builderMixes(false);
            c.switches = {{0.0, QStringLiteral("diluent_01")}};
            QTest::newRow("multi-level dive") << c;
        }
        {
            ExportCase c;
            c.format = 2;
            c.dive = dive(1800, 45.0, 5);
            // Onto the 50 % mix, a bail-out onto oxygen, back onto the diluent, still open.
            c.dive.gasSwitches = {{600, 1, false}, {1200, 2, true}, {1500, 0, true}};
            c.mixes = builderMixes(true);
            c.switches = {{0.0, QStringLiteral("diluent_01")},
                          {600.0, QStringLiteral("diluent_02")},
                          {1200.0, QStringLiteral("diluent_03")},
                          {1500.0, QStringLiteral("diluent_01")}};
            QTest::newRow("bail-out with three gas switches") << c;
        }
        {
            ExportCase c;
            c.dive = dive(1200, 30.0, 5);
            using B = DiveLogBuilder;
            // Fast ascent, a C1 battery alarm and a ceiling violation overlapping in time.
            c.dive.alarms = {{300, 120, B::DisplayErrorsA, 0},
                             {360, 120, B::ErrorsC1, 5},
                             {400, 30, B::DisplayErrorsA, 1}};
            c.mixes = builderMixes(false);
            c.switches = {{0.0, QStringLiteral("diluent_01")}};
            QTest::newRow("overlapping alarms") << c;
        }
        {
            ExportCase c;
            c.dive = dive(900, 20.0, 10);
            c.anonymous = true;
            c.mixes = builderMixes(false);
            c.switches = {{0.0, QStringLiteral("diluent_01")}};
            QTest::newRow("anonymous export") << c;
        }
        {
            ExportCase c;
            c.dive = dive(900, 20.0, 10);
            c.surfaceBefore = true;
            c.partner.clear();
            c.location.clear();
            c.mixes = builderMixes(false);
            c.switches = {{0.0, QStringLiteral("diluent_01")}};
            QTest::newRow("first dive of the day, no partner or location") << c;
        }
        {
            ExportCase c;
            c.dive = dive(900, 20.0, 10);
            c.diveBefore = true;
            c.mixes = builderMixes(false);
            c.switches = {{0.0, QStringLiteral("diluent_01")}};
            QTest::newRow("second dive of the day") << c;
        }
    }

    // Every export verifies and is valid against the schema once the namespace is declared on a
    // copy; the export itself carries none.
    void exportsAreValid_data() { exportsImport_data(); }

    void exportsAreValid()
    {
        QFETCH(ExportCase, c);
        const Exported exported = exportCase(c);
        QVERIFY(!exported.path.isEmpty());
        UddfVerifier verifier;
        QVERIFY(verifier.verify(exported.path));
        QVERIFY(verifier.verified());

        QByteArray xml = readFile(exported.path);
        QVERIFY(xml.contains("\n<uddf version=\"3.3.0\">\n"));
        xml.replace("\n<uddf version=",
                    "\n<uddf xmlns=\"" + UddfNamespace.toLatin1() + "\" version=");
        const QString copy = exported.path + QStringLiteral("-ns.xml");
        QVERIFY(writeFile(copy, xml));
        QByteArray lintErrors;
        const int lint = run(QStringLiteral("xmllint"), {"--noout", "--schema", m_schema, copy},
                             nullptr, &lintErrors);
        QVERIFY2(lint == 0, lintErrors.left(2000).constData());
    }

    void exportsImport()
    {
        QFETCH(ExportCase, c);
        const Exported exported = exportCase(c);
        QVERIFY(!exported.path.isEmpty());
        const QString path = exported.path;
        const DiveLogBuilder::SessionTruth &truth = exported.truth;
        QByteArray json;
        QByteArray readerErrors;
        QCOMPARE(run(QStringLiteral("python3"), {"-I", m_reader, path}, &json, &readerErrors), 0);
        const QJsonObject doc = QJsonDocument::fromJson(json).object();
        QCOMPARE(doc.value(QLatin1String("unresolved")).toArray(), QJsonArray());
        QCOMPARE(doc.value(QLatin1String("duplicated")).toArray(), QJsonArray());

        // The mixes: gases with oxygen only.
        const QJsonArray mixes = doc.value(QLatin1String("mixes")).toArray();
        QCOMPARE(int(mixes.size()), int(c.mixes.size()));
        for (const QJsonValue &mix : mixes) {
            const QString id = mix.toArray().at(0).toString();
            QVERIFY2(c.mixes.count(id), qPrintable(id));
            QCOMPARE(mix.toArray().at(1).toDouble(), c.mixes.at(id));
        }

        const QJsonArray dives = doc.value(QLatin1String("dives")).toArray();
        QCOMPARE(dives.size(), 1);
        const QJsonObject d = dives.at(0).toObject();
        QCOMPARE(d.value(QLatin1String("number")).toString(), QString::number(truth.diveNumber));
        QCOMPARE(d.value(QLatin1String("site")).toString(), c.site);
        QCOMPARE(d.value(QLatin1String("location")).toString(), c.location);
        QCOMPARE(d.value(QLatin1String("location")).isNull(), c.location.isEmpty());
        QCOMPARE(d.value(QLatin1String("buddy")).toString(), c.partner);
        QCOMPARE(d.value(QLatin1String("buddy")).isNull(), c.partner.isEmpty());
        QCOMPARE(d.value(QLatin1String("duration")).toDouble(), double(truth.diveTimeSeconds));
        if (c.diveBefore) {
            const qint64 gap = exported.previousEnd.secsTo(truth.startOfDive);
            QCOMPARE(d.value(QLatin1String("surfaceinterval")).toDouble(), double(gap));
        } else {
            QCOMPARE(d.value(QLatin1String("surfaceinterval")).toString(),
                     QStringLiteral("infinity"));
        }

        // The profile: at the surface at both ends, time strictly rising, the depths of the
        // dive and no point that only records a pressure at the surface.
        const QJsonArray waypoints = d.value(QLatin1String("waypoints")).toArray();
        QVERIFY(waypoints.size() >= truth.diveTimeSeconds / c.dive.sampleInterval);
        QCOMPARE(waypoints.first().toArray().at(1).toDouble(), 0.0);
        QCOMPARE(waypoints.last().toArray().at(1).toDouble(), 0.0);
        QVERIFY(waypoints.last().toArray().at(0).toDouble() <= truth.diveTimeSeconds + 0.01);
        QVERIFY(waypoints.last().toArray().at(0).toDouble() >= truth.diveTimeSeconds - 0.01);
        double deepest = 0;
        for (qsizetype i = 0; i < waypoints.size(); ++i) {
            const double time = waypoints.at(i).toArray().at(0).toDouble();
            const double depth = waypoints.at(i).toArray().at(1).toDouble();
            deepest = std::max(deepest, depth);
            if (i > 0)
                QVERIFY2(time > waypoints.at(i - 1).toArray().at(0).toDouble(),
                         qPrintable(QString::number(time)));
            if (i > 0 && i + 1 < waypoints.size() && depth > 0) {
                const bool alone = waypoints.at(i - 1).toArray().at(1).toDouble() == 0
                    && waypoints.at(i + 1).toArray().at(1).toDouble() == 0;
                QVERIFY2(!alone, qPrintable(QStringLiteral("blip at %1 s").arg(time)));
            }
        }
        QCOMPARE(deepest, truth.maxDepth);

        // Gas switches at the times of their samples, onto the mix logged.
        const QJsonArray switches = d.value(QLatin1String("switches")).toArray();
        QCOMPARE(switches.size(), c.switches.size());
        for (qsizetype i = 0; i < switches.size(); ++i) {
            QCOMPARE(switches.at(i).toArray().at(0).toDouble(), c.switches.at(i).first);
            QCOMPARE(switches.at(i).toArray().at(1).toString(), c.switches.at(i).second);
        }
        const QJsonArray modes = d.value(QLatin1String("modes")).toArray();
        QCOMPARE(modes.first().toArray().at(1).toString(), QStringLiteral("closedcircuit"));
        QCOMPARE(modes.first().toArray().at(0).toDouble(), 0.0);
        if (!c.dive.gasSwitches.isEmpty()) {
            QCOMPARE(times(modes, QStringLiteral("opencircuit")), QList<double> {1200.0});
        } else {
            QCOMPARE(times(modes, QStringLiteral("opencircuit")), QList<double>());
        }

        // Alarms on every waypoint while their flag was set.
        const QJsonArray alarms = d.value(QLatin1String("alarms")).toArray();
        const int step = c.dive.sampleInterval;
        if (c.dive.alarms.isEmpty()) {
            QCOMPARE(alarms.size(), 0);
        } else {
            QCOMPARE(times(alarms, QStringLiteral("ascent")), range(300, 420, step));
            QCOMPARE(times(alarms, QStringLiteral("error")), range(360, 480, step));
            QCOMPARE(times(alarms, QStringLiteral("deco")), range(400, 430, step));
        }

        // What was not measured is not written: format 1 logs no temperature and no
        // gradient factors.
        const int measured = c.format == 1 ? 0 : int(waypoints.size());
        QCOMPARE(d.value(QLatin1String("temperatures")).toInt(), measured);
        QCOMPARE(d.value(QLatin1String("lowesttemperature")).isNull(), c.format == 1);
        QCOMPARE(d.value(QLatin1String("gradientfactors")).toInt() > 0, c.format != 1);
    }

    // Documents of the earlier layout (a placeholder dive before the dive, the summary before
    // the profile, waypoints in the order depth, time, settings, cells, batteries, temperature,
    // gradient factors, CNS, OTU, times, events) keep verifying, and an edit still breaks them;
    // so do the documents written now.
    void layoutsVerifyAndDetectEdits_data()
    {
        QTest::addColumn<bool>("previousLayout");
        QTest::newRow("previous layout") << true;
        QTest::newRow("current export") << false;
    }

    void layoutsVerifyAndDetectEdits()
    {
        QFETCH(bool, previousLayout);
        QString path;
        if (previousLayout) {
            path = m_dir.filePath(QStringLiteral("previous-layout.uddf"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            writePreviousLayout(&file);
        } else {
            ExportCase c;
            c.dive = dive(600, 18.0, 10);
            path = exportCase(c).path;
        }
        QVERIFY(!path.isEmpty());
        UddfVerifier verifier;
        QVERIFY(verifier.verify(path));
        QVERIFY(verifier.verified());
        QCOMPARE(verifier.version(), QStringLiteral("3.3.0"));
        // The independent computation agrees with the stored code.
        QByteArray codes;
        QCOMPARE(
            run(QStringLiteral("python3"), {"-I", QFINDTESTDATA("uddf_code.py"), path}, &codes), 0);
        const QList<QByteArray> pair = codes.trimmed().split(' ');
        QCOMPARE(pair.size(), 2);
        QCOMPARE(pair.at(0), pair.at(1));

        // One depth of the profile changed by a tenth of a metre.
        QByteArray xml = readFile(path);
        const qsizetype at = xml.indexOf("<depth>", xml.indexOf("<samples>") + 1);
        QVERIFY(at > 0);
        const qsizetype digit = xml.indexOf('<', at + 7) - 1;
        xml[digit] = xml.at(digit) == '9' ? '8' : char(xml.at(digit) + 1);
        const QString tampered = path + QStringLiteral("-tampered.uddf");
        QVERIFY(writeFile(tampered, xml));
        UddfVerifier again;
        QVERIFY(again.verify(tampered));
        QVERIFY(!again.verified());
    }

private:
    // A small dive as the earlier layout wrote it, code included.
    static void writePreviousLayout(QIODevice *device)
    {
        UddfWriter w(device);
        const auto value = [&w](const QString &name, const QString &attribute,
                                const QString &attributeValue, const QString &text) {
            w.writeStartElement(name);
            w.writeAttribute(attribute, attributeValue);
            w.writeCharacters(text);
            w.writeEndElement();
        };
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("uddf"));
        w.writeAttribute(QStringLiteral("version"), QStringLiteral("3.3.0"));
        w.writeStartElement(QStringLiteral("generator"));
        w.writeTextElement(QStringLiteral("name"), QStringLiteral("Vy LumiVane"));
        w.writeTextElement(QStringLiteral("datetime"), QStringLiteral("2025-11-02T08:00:00"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("gasdefinitions"));
        w.writeStartElement(QStringLiteral("mix"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("diluent_01"));
        w.writeTextElement(QStringLiteral("o2"), QStringLiteral("0.210"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("profiledata"));
        w.writeStartElement(QStringLiteral("repetitiongroup"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("rg1"));
        w.writeStartElement(QStringLiteral("dive"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("previous_dive"));
        w.writeStartElement(QStringLiteral("informationbeforedive"));
        w.writeStartElement(QStringLiteral("surfaceintervalbeforedive"));
        w.writeEmptyElement(QStringLiteral("infinity"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("dive"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("dive"));
        w.writeStartElement(QStringLiteral("informationbeforedive"));
        w.writeTextElement(QStringLiteral("divenumber"), QStringLiteral("7"));
        w.writeTextElement(QStringLiteral("datetime"), QStringLiteral("2025-11-01T10:20:30"));
        w.writeStartElement(QStringLiteral("surfaceintervalbeforedive"));
        w.writeTextElement(QStringLiteral("passedtime"), QStringLiteral("0.0"));
        w.writeEndElement();
        w.writeTextElement(QStringLiteral("surfacepressure"), QStringLiteral("101300.0"));
        w.writeTextElement(QStringLiteral("airtemperature"), QStringLiteral("291.1"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("informationafterdive"));
        w.writeTextElement(QStringLiteral("diveduration"), QStringLiteral("20.0"));
        w.writeTextElement(QStringLiteral("greatestdepth"), QStringLiteral("6.2"));
        w.writeStartElement(QStringLiteral("notes"));
        w.writeStartElement(QStringLiteral("para"));
        w.writeCharacters(QStringLiteral("Old file."), false);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("samples"));
        const double depths[] = {0.0, 6.2, 0.9};
        for (int i = 0; i < 3; ++i) {
            w.writeStartElement(QStringLiteral("waypoint"));
            w.writeTextElement(QStringLiteral("depth"), UddfWriter::fixed(depths[i], 1));
            w.writeTextElement(QStringLiteral("divetime"), UddfWriter::fixed(10.0 * i, 1));
            if (i == 0) {
                w.writeEmptyElement(QStringLiteral("divemode"));
                w.writeAttribute(QStringLiteral("type"), QStringLiteral("closedcircuit"));
                w.writeEmptyElement(QStringLiteral("switchmix"));
                w.writeAttribute(QStringLiteral("ref"), QStringLiteral("diluent_01"));
                value(QStringLiteral("setpo2"), QStringLiteral("setby"), QStringLiteral("computer"),
                      QStringLiteral("130000.0"));
            }
            value(QStringLiteral("ppo2"), QStringLiteral("ref"), QStringLiteral("o2sensor_c1_1"),
                  QStringLiteral("129000.0"));
            value(QStringLiteral("batteryvoltage"), QStringLiteral("ref"),
                  QStringLiteral("battery_c1_1"), QStringLiteral("3.6"));
            w.writeTextElement(QStringLiteral("temperature"), QStringLiteral("273.1"));
            w.writeTextElement(QStringLiteral("gradientfactor"), QStringLiteral("0.00"));
            w.writeTextElement(QStringLiteral("cns"), QStringLiteral("0.01"));
            w.writeTextElement(QStringLiteral("otu"), QStringLiteral("0.0"));
            w.writeTextElement(QStringLiteral("nodecotime"), QStringLiteral("5940.0"));
            if (i == 1) {
                w.writeEmptyElement(QStringLiteral("info"));
                w.writeAttribute(QStringLiteral("ref"), QStringLiteral("display"));
                w.writeAttribute(QStringLiteral("level"), QStringLiteral("c"));
                w.writeAttribute(QStringLiteral("type"), QStringLiteral("ascent_fast"));
            }
            w.writeEndElement();
        }
        w.writeEndElement(); // samples
        w.writeEndElement(); // dive
        w.writeEndElement(); // repetitiongroup
        w.writeEndElement(); // profiledata
        w.writeStartElement(QStringLiteral("applicationdata"));
        w.writeStartElement(QStringLiteral("vycorvane"));
        w.writeVerificationCode();
        w.writeEndDocument();
    }

    struct Exported
    {
        QString path; // empty when the export failed
        DiveLogBuilder::SessionTruth truth;
        QDateTime previousEnd;
    };

    // Builds the case's log, loads it, sets the user's texts and exports the dive.
    Exported exportCase(const ExportCase &c)
    {
        Exported exported;
        const QString name = QString::fromLatin1(QTest::currentDataTag())
                                 .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                                          QStringLiteral("_"));
        DiveLogBuilder built(c.format);
        if (c.surfaceBefore)
            built.addSurfaceSession(600);
        if (c.diveBefore)
            built.addDive(dive(600, 15.0, 10));
        built.addDive(c.dive);
        const int session = int(built.truth().size()) - 1;
        exported.truth = built.truth().at(session);
        if (session > 0)
            exported.previousEnd = built.truth().at(session - 1).endOfDive;
        const QString logPath = m_dir.filePath(name + QStringLiteral(".ccl"));
        if (!built.writeText(logPath))
            return exported;

        VyLog log;
        if (log.loadFile(logPath) != VyLog::LoadOk)
            return exported;
        log.setCurrentSession(session);
        log.information().setPartner(c.partner);
        log.information().setDiveSite(c.site);
        log.information().setLocation(c.location);
        if (log.exportUddf(c.anonymous) == VyLog::UddfWritten)
            exported.path = UddfWriter::fileNameFor(logPath);
        return exported;
    }

    QTemporaryDir m_dir;
    QString m_schema;
    QString m_reader;
};

QTEST_GUILESS_MAIN(tst_UddfImport)
#include "tst_uddfimport.moc"
