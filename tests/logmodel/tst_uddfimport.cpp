// UDDF exports of generated logs read back as another logbook would: each file is validated
// against a schema of the UDDF 3.3.0 elements the program writes (element order, required
// children, cardinalities, value types), by xmllint, with every reference naming an id of the
// document, and imported by an independent reader (tests/support/uddf/uddf_import.py), which
// must find exactly one dive with its site, buddy, notes, duration, gas, mode and setpoint
// switches and the events of every unit at their times, and nothing the log did not record.

#include "logmodel/logtext.h"
#include "logmodel/uddfverifier.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/hangbound.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/python.h"
#include "tests/support/uddf/uddfschemacheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>

namespace {

constexpr double KelvinAtZeroCelsius = 273.15;

using B = DiveLogBuilder;

// An event a builder's alarm raises, as the document names it: the unit that raised it (the
// name of the element its ref names), its level and type, and the UDDF alarm keyword.
struct Event
{
    B::Alarm alarm;
    QString unit;
    QString level;
    QString type;
    QString keyword;
};

// Events by flag byte and bit, from the event table of the UDDF export.
Event raisedEvent(int startSecond, int durationSeconds, int flagByte, int bit)
{
    struct Row
    {
        int flagByte;
        int bit;
        const char *unit;
        const char *level;
        const char *type;
        const char *keyword;
    };
    static const Row Rows[] = {
        {B::ErrorsC1, 3, "Controller 1", "c", "ppo2_warning", "error"},
        {B::ErrorsC1, 4, "Controller 1", "c", "cell_warning", "error"},
        {B::ErrorsC1, 5, "Controller 1", "a", "battery_low", "error"},
        {B::ErrorsC2, 3, "Controller 2", "c", "ppo2_warning", "error"},
        {B::ErrorsC2, 5, "Controller 2", "a", "battery_low", "error"},
        {B::DisplayErrorsA, 0, "Display", "c", "ascent_fast", "ascent"},
        {B::DisplayErrorsA, 1, "Display", "c", "ceiling_violation", "deco"},
        {B::DisplayErrorsA, 4, "Display", "c", "scrubber_alert", "error"},
        {B::DisplayErrorsB, 4, "Display", "w", "scrubber_alarm", "error"},
        {B::DisplayErrorsC, 2, "Display", "c", "gas_density_alert", "error"},
    };
    for (const Row &row : Rows) {
        if (row.flagByte == flagByte && row.bit == bit)
            return {{startSecond, durationSeconds, flagByte, bit},
                    QString::fromLatin1(row.unit),
                    QString::fromLatin1(row.level),
                    QString::fromLatin1(row.type),
                    QString::fromLatin1(row.keyword)};
    }
    return {};
}

struct ExportCase
{
    int format = 3;
    DiveLogBuilder::Dive dive;
    // Sessions before the dive: a switch-on at the surface, or a dive.
    bool surfaceBefore = false;
    bool diveBefore = false;
    bool anonymous = false;
    // The memory image holds the code versions of both controllers (the display's is always
    // there): the controllers are dive computers with their software, else other equipment.
    bool controllerCode = false;
    QString partner = QStringLiteral("Sam Buddy");
    QString site = QStringLiteral("HMS Scylla");
    QString location = QStringLiteral("Plymouth Sound");
    QString notes = QStringLiteral("Good visibility.");
    // Expected O2 fractions of the defined mixes, by id.
    std::map<QString, double> mixes;
    // Expected switches: divetime and mix id.
    QList<QPair<double, QString>> switches;
    // Divetimes of the switches to open circuit.
    QList<double> bailOuts;
    // Expected setpoints written: divetime and bar.
    QList<QPair<double, double>> setpoints = {{0.0, 1.3}};
    // The events of the dive's alarms, in the order of the event table.
    QList<Event> events;
    // The waypoints carry the water temperature.
    bool temperatures = true;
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

// A format-2 or -3 case: the builder's mixes, on diluent 1 from the start.
ExportCase case23(int format, const DiveLogBuilder::Dive &d)
{
    ExportCase c;
    c.format = format;
    c.dive = d;
    c.mixes = builderMixes(!d.gasSwitches.isEmpty());
    c.switches = {{0.0, QStringLiteral("diluent_01")}};
    return c;
}

// A format-1 case: no gas mixes, no temperatures without a scrubber monitor.
ExportCase case1(const DiveLogBuilder::Dive &d)
{
    ExportCase c;
    c.format = 1;
    c.dive = d;
    c.temperatures = d.scrubberMonitor;
    return c;
}

// Bail-out and switches of gas and setpoint on a format-3 dive of 30 minutes, with three
// alarms of three units that overlap from 400 to 420 s.
ExportCase bailOutDive()
{
    DiveLogBuilder::Dive d = dive(1800, 45.0, 5);
    // Onto the 50 % mix, a bail-out onto oxygen, back onto the diluent, still open.
    d.gasSwitches = {{600, 1, false}, {1200, 2, true}, {1500, 0, true}};
    d.setpointChanges = {{420, 1.0}, {900, 1.4}};
    const QList<Event> events
        = {raisedEvent(300, 120, B::ErrorsC1, 5), raisedEvent(360, 120, B::ErrorsC2, 3),
           raisedEvent(400, 30, B::DisplayErrorsA, 0)};
    for (const Event &e : events)
        d.alarms << e.alarm;
    ExportCase c = case23(3, d);
    c.switches = {{0.0, QStringLiteral("diluent_01")},
                  {600.0, QStringLiteral("diluent_02")},
                  {1200.0, QStringLiteral("diluent_03")},
                  {1500.0, QStringLiteral("diluent_01")}};
    c.bailOuts = {1200.0};
    c.setpoints = {{0.0, 1.3}, {420.0, 1.0}, {900.0, 1.4}};
    c.events = events;
    return c;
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

// A tool's run: seconds of work on the largest export under the sanitizers on a loaded machine;
// only a hang takes longer.
constexpr int ToolMs = 120000;

// Runs a tool to its end, its standard output to `out`: empty when it ended with exit code 0,
// else which tool did not and how (with what it wrote to its standard error).
QString run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    const QString what = QStringLiteral("%1 %2").arg(program, arguments.join(u' '));
    const HangBound::Step step(what);
    QProcess process;
    process.start(program, arguments);
    const int bound = HangBound::ms(ToolMs);
    if (!process.waitForFinished(bound)) {
        process.kill();
        process.waitForFinished(HangBound::ms(5000));
        return QStringLiteral("%1 did not end within %2 ms").arg(what).arg(bound);
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 failed (exit code %2): %3")
            .arg(what)
            .arg(process.exitCode())
            .arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return {};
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

// Each item of the reader's list as one text, its fields joined by blanks.
QStringList joined(const QJsonArray &items)
{
    QStringList texts;
    for (const QJsonValue &item : items) {
        QStringList fields;
        for (const QJsonValue &field : item.toArray())
            fields << (field.isDouble() ? QString::number(field.toDouble()) : field.toString());
        texts << fields.join(u' ');
    }
    return texts;
}

// The element a unit of the events is declared as: a dive computer when the log holds its
// software, else other equipment. The display's code version is in every log.
QString unitElement(const QString &unit, bool controllerCode)
{
    return unit == u"Display" || controllerCode ? QStringLiteral("divecomputer")
                                                : QStringLiteral("variouspieces");
}

// The events and alarm keywords on the waypoints of a dive sampled every `step` seconds: each
// event on every waypoint while its flag was set, the keywords once per waypoint.
void expectedEvents(const QList<Event> &events, int step, bool controllerCode, QStringList *infos,
                    QStringList *keywords)
{
    int last = 0;
    for (const Event &e : events)
        last = std::max(last, e.alarm.startSecond + e.alarm.durationSeconds);
    for (int t = 0; t < last; t += step) {
        QStringList atTime;
        for (const Event &e : events) {
            if (t < e.alarm.startSecond || t >= e.alarm.startSecond + e.alarm.durationSeconds)
                continue;
            *infos << QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(t)
                          .arg(unitElement(e.unit, controllerCode), e.unit, e.level, e.type);
            if (!atTime.contains(e.keyword))
                atTime << e.keyword;
        }
        for (const QString &keyword : atTime)
            *keywords << QStringLiteral("%1 %2").arg(t).arg(keyword);
    }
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
        if (TestPython::executable().isEmpty())
            QFAIL("python3 is missing");
        m_schema = QFINDTESTDATA("../support/uddf/uddf_export.xsd");
        m_reader = QFINDTESTDATA("../support/uddf/uddf_import.py");
        QVERIFY(!m_schema.isEmpty());
        QVERIFY(!m_reader.isEmpty());
    }

    void exportsImport_data()
    {
        QTest::addColumn<ExportCase>("c");
        {
            // Texts a logbook must take over exactly: markup, quotes, non-ASCII, a line feed. The
            // document holds them as the log stores them: the dashes plain, the tick a "?".
            ExportCase c = case1(dive(1200, 30.0, 10));
            c.partner = QStringLiteral("José Müller-Søby");
            c.site = QStringLiteral("Ærø <Wreck> & \"Reef\"");
            c.location = QStringLiteral("Øresund – Helsingør");
            c.notes = QStringLiteral("<b>Great</b> dive & 12 °C — \"no\" current ✓\n"
                                     "Second line 'here'.");
            QTest::newRow("format 1 with site, buddy and notes in markup and non-ASCII") << c;
        }
        {
            DiveLogBuilder::Dive d = dive(1200, 30.0, 10);
            d.scrubberMonitor = true;
            QTest::newRow("format 1 with a scrubber monitor") << case1(d);
        }
        {
            ExportCase c = case23(2, dive(900, 20.0, 10));
            c.diveBefore = true;
            c.anonymous = true;
            QTest::newRow("second dive of the day, anonymous") << c;
        }
        {
            ExportCase c = case23(2, DiveLogBuilder::multiLevelDive(2));
            c.mixes = builderMixes(true);
            c.switches = {{0.0, QStringLiteral("diluent_01")},
                          {1300.0, QStringLiteral("diluent_02")},
                          {2600.0, QStringLiteral("diluent_01")}};
            c.bailOuts = {2000.0};
            c.events = {raisedEvent(700, 40, B::ErrorsC1, 4),
                        raisedEvent(1500, 60, B::ErrorsC2, 5),
                        raisedEvent(2100, 90, B::DisplayErrorsA, 1),
                        raisedEvent(3300, 30, B::DisplayErrorsA, 4),
                        raisedEvent(3900, 120, B::DisplayErrorsB, 4),
                        raisedEvent(4500, 60, B::DisplayErrorsC, 2)};
            QTest::newRow("format 2 multi-level") << c;
        }
        QTest::newRow("format 3, two hours of 1 s samples") << case23(3, dive(7200, 32.0, 1));
        {
            const ExportCase c = bailOutDive();
            QTest::newRow("format 3 with bail-out, switches and three overlapping alarms") << c;
        }
        {
            ExportCase c = bailOutDive();
            c.anonymous = true;
            QTest::newRow("the same, anonymous") << c;
        }
        {
            ExportCase c = bailOutDive();
            c.partner.clear();
            c.site.clear();
            c.location.clear();
            c.notes.clear();
            QTest::newRow("the same with no dive information entered") << c;
        }
        {
            ExportCase c = bailOutDive();
            c.controllerCode = true;
            c.anonymous = true;
            QTest::newRow("the same with the controllers' code versions, anonymous") << c;
        }
        {
            ExportCase c = case1(dive(1200, 30.0, 10));
            c.controllerCode = true;
            c.site.clear();
            c.location.clear();
            QTest::newRow("format 1 with the controllers' code versions, no site") << c;
        }
        {
            ExportCase c = case23(2, dive(900, 20.0, 10));
            c.site.clear();
            QTest::newRow("a location without a site name") << c;
        }
        QTest::newRow("format 1") << case1(dive(1200, 30.0, 10));
        QTest::newRow("format 2") << case23(2, dive(1200, 30.0, 10));
        {
            ExportCase c = case23(3, dive(900, 20.0, 10));
            c.surfaceBefore = true;
            c.partner.clear();
            c.location.clear();
            QTest::newRow("first dive of the day, no partner or location") << c;
        }
    }

    // Every export verifies and is valid against the schema once the namespace is declared on a
    // copy (the export itself carries none), every ref naming an id of the document. A site is
    // written, and linked, only when one was entered; a unit is a dive computer only with the
    // software the log holds for it.
    void exportsAreValid_data() { exportsImport_data(); }

    void exportsAreValid()
    {
        QFETCH(ExportCase, c);
        const Exported exported = exportCase(c);
        QVERIFY(!exported.path.isEmpty());
        UddfVerifier verifier;
        QVERIFY(verifier.verify(exported.path));
        QVERIFY(verifier.verified());
        const QByteArray complaints = validate(exported.path);
        QVERIFY2(complaints.isEmpty(), complaints.constData());

        const QByteArray xml = readFile(exported.path);
        const bool site = !c.site.isEmpty() || !c.location.isEmpty();
        QCOMPARE(xml.count("<site "), site ? 1 : 0);
        QCOMPARE(xml.count("<link ref=\"site1\"/>"), site ? 1 : 0);
        QCOMPARE(xml.count("<softwareupdate "), c.controllerCode ? 4 : 2);
        QCOMPARE(xml.count("<variouspieces "), c.controllerCode ? 0 : 2);
    }

    void exportsImport()
    {
        QFETCH(ExportCase, c);
        const Exported exported = exportCase(c);
        QVERIFY(!exported.path.isEmpty());
        const QString path = exported.path;
        const DiveLogBuilder::SessionTruth &truth = exported.truth;
        QByteArray json;
        const QString reading = run(TestPython::executable(), {"-I", m_reader, path}, &json);
        QVERIFY2(reading.isEmpty(), qPrintable(reading));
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
        QCOMPARE(d.value(QLatin1String("site")).toString(), LogText::stored(c.site));
        QCOMPARE(d.value(QLatin1String("location")).toString(), LogText::stored(c.location));
        QCOMPARE(d.value(QLatin1String("location")).isNull(), c.location.isEmpty());
        QCOMPARE(d.value(QLatin1String("buddy")).toString(), LogText::stored(c.partner));
        QCOMPARE(d.value(QLatin1String("buddy")).isNull(), c.partner.isEmpty());
        QCOMPARE(d.value(QLatin1String("notes")).toString(), LogText::stored(c.notes));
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

        // Gas, mode and setpoint switches at the times of their samples.
        const QJsonArray switches = d.value(QLatin1String("switches")).toArray();
        QCOMPARE(switches.size(), c.switches.size());
        for (qsizetype i = 0; i < switches.size(); ++i) {
            QCOMPARE(switches.at(i).toArray().at(0).toDouble(), c.switches.at(i).first);
            QCOMPARE(switches.at(i).toArray().at(1).toString(), c.switches.at(i).second);
        }
        const QJsonArray modes = d.value(QLatin1String("modes")).toArray();
        QCOMPARE(modes.first().toArray().at(1).toString(), QStringLiteral("closedcircuit"));
        QCOMPARE(modes.first().toArray().at(0).toDouble(), 0.0);
        QCOMPARE(times(modes, QStringLiteral("opencircuit")), c.bailOuts);
        QStringList setpoints;
        for (const auto &setpoint : c.setpoints)
            setpoints << QStringLiteral("%1 %2").arg(setpoint.first).arg(setpoint.second * 1e5);
        QCOMPARE(joined(d.value(QLatin1String("setpoints")).toArray()), setpoints);

        // Every event of every unit on every waypoint while its flag was set, and the alarm
        // keywords they raise.
        QStringList infos;
        QStringList keywords;
        expectedEvents(c.events, c.dive.sampleInterval, c.controllerCode, &infos, &keywords);
        QCOMPARE(joined(d.value(QLatin1String("events")).toArray()), infos);
        QCOMPARE(joined(d.value(QLatin1String("alarms")).toArray()), keywords);

        // What was not measured is not written: format 1 logs no temperature without a scrubber
        // monitor, and no gradient factors.
        const int measured = c.temperatures ? int(waypoints.size()) : 0;
        QCOMPARE(d.value(QLatin1String("temperatures")).toInt(), measured);
        QCOMPARE(d.value(QLatin1String("lowesttemperature")).isNull(), !c.temperatures);
        if (c.temperatures) {
            const double lowest = truth.lowestTemperature + KelvinAtZeroCelsius;
            QVERIFY(qAbs(d.value(QLatin1String("lowesttemperature")).toDouble() - lowest) < 0.051);
            QVERIFY(qAbs(d.value(QLatin1String("coldest")).toDouble() - lowest) < 0.051);
        }
        QCOMPARE(d.value(QLatin1String("gradientfactors")).toInt() > 0, c.format != 1);
    }

    // The waypoints of the dive with three alarms of three units that overlap, child by child:
    // while all three are raised, each waypoint carries the alarm keyword of each once and one
    // info per unit, naming the unit by its id; the units are dive computers of the document
    // with their software when the log holds it, else other equipment with their name alone.
    void overlappingAlarmsElementByElement_data()
    {
        QTest::addColumn<bool>("controllerCode");
        QTest::newRow("controllers' software unknown") << false;
        QTest::newRow("controllers' software known") << true;
    }

    void overlappingAlarmsElementByElement()
    {
        QFETCH(bool, controllerCode);
        ExportCase c = bailOutDive();
        c.controllerCode = controllerCode;
        const Exported exported = exportCase(c);
        QVERIFY(!exported.path.isEmpty());
        const QByteArray complaints = validate(exported.path);
        QVERIFY2(complaints.isEmpty(), complaints.constData());
        const QByteArray xml = readFile(exported.path);

        QMap<QString, QStringList> units; // id: children
        QMap<QString, QStringList> byTime; // divetime: children of its waypoint
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == u"divecomputer" || reader.name() == u"variouspieces") {
                const QString id = reader.attributes().value(QLatin1String("id")).toString();
                units.insert(id, QStringList {reader.name().toString()} + children(reader));
            } else if (reader.name() == u"waypoint") {
                const QStringList items = children(reader);
                const QString time = items.filter(QRegularExpression(QStringLiteral("^divetime ")))
                                         .value(0)
                                         .mid(9);
                byTime.insert(time, items);
            }
        }
        QVERIFY(!reader.hasError());

        const QString controller = controllerCode ? QStringLiteral("divecomputer")
                                                  : QStringLiteral("variouspieces");
        QCOMPARE(units.value(QStringLiteral("c1")),
                 controllerCode
                     ? (QStringList {controller, "name Controller 1",
                                     "softwareupdate id=c1_version"})
                     : (QStringList {controller, "name Controller 1"}));
        QCOMPARE(units.value(QStringLiteral("c2")),
                 controllerCode
                     ? (QStringList {controller, "name Controller 2",
                                     "softwareupdate id=c2_version"})
                     : (QStringList {controller, "name Controller 2"}));
        QCOMPARE(units.value(QStringLiteral("display")).mid(0, 2),
                 (QStringList {"divecomputer", "name Display"}));
        QVERIFY2(units.value(QStringLiteral("display"))
                     .value(2)
                     .startsWith(QStringLiteral("softwareupdate id=display_version")),
                 qPrintable(units.value(QStringLiteral("display")).join(u'|')));

        const QStringList overlap = byTime.value(QStringLiteral("410.0"));
        QStringList names;
        for (const QString &item : overlap)
            names << item.section(u' ', 0, 0);
        QCOMPARE(names,
                 (QStringList {"alarm",
                               "alarm",
                               "batteryvoltage",
                               "batteryvoltage",
                               "batteryvoltage",
                               "batteryvoltage",
                               "cns",
                               "depth",
                               "divetime",
                               "info",
                               "info",
                               "info",
                               "otu",
                               "temperature",
                               "gradientfactor",
                               "ppo2",
                               "ppo2",
                               "ppo2",
                               "ppo2",
                               "ppo2",
                               "ppo2"}));
        QCOMPARE(overlap.mid(0, 2), (QStringList {"alarm error", "alarm ascent"}));
        QCOMPARE(overlap.mid(8, 4),
                 (QStringList {"divetime 410.0", "info ref=c1 level=a type=battery_low",
                               "info ref=c2 level=c type=ppo2_warning",
                               "info ref=display level=c type=ascent_fast"}));

        // Before and after the overlap, the units raised alone or in pairs.
        const auto infosAt = [&byTime](const QString &time) {
            return byTime.value(time).filter(QRegularExpression(QStringLiteral("^(info|alarm) ")));
        };
        QCOMPARE(infosAt(QStringLiteral("395.0")),
                 (QStringList {"alarm error", "info ref=c1 level=a type=battery_low",
                               "info ref=c2 level=c type=ppo2_warning"}));
        QCOMPARE(
            infosAt(QStringLiteral("425.0")),
            (QStringList {"alarm error", "alarm ascent", "info ref=c2 level=c type=ppo2_warning",
                          "info ref=display level=c type=ascent_fast"}));
        QCOMPARE(infosAt(QStringLiteral("480.0")), QStringList());
    }
    // Documents of the earlier layouts keep verifying, and an edit still breaks them; so do the
    // documents written now. The first layout had a placeholder dive before the dive, the
    // summary before the profile, waypoints in the order depth, time, settings, cells,
    // batteries, temperature, gradient factors, CNS, OTU, times, events; the second gave
    // batteries and the timer a name, declared the units of the events without their software
    // and listed the events of one moment in one info.
    void layoutsVerifyAndDetectEdits_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("first layout") << 1;
        QTest::newRow("named equipment, events of one moment in one info") << 2;
        QTest::newRow("current export") << 0;
    }

    void layoutsVerifyAndDetectEdits()
    {
        QFETCH(int, layout);
        QString path;
        if (layout > 0) {
            path = m_dir.filePath(QStringLiteral("layout-%1.uddf").arg(layout));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (layout == 1)
                writePreviousLayout(&file);
            else
                writeNamedEquipmentLayout(&file);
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
        const QString computing
            = run(TestPython::executable(), {"-I", QFINDTESTDATA("uddf_code.py"), path}, &codes);
        QVERIFY2(computing.isEmpty(), qPrintable(computing));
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

    // The children of the current element, one text each: the name, its attributes as
    // name=value, then its text.
    static QStringList children(QXmlStreamReader &reader)
    {
        QStringList items;
        while (reader.readNextStartElement()) {
            QStringList fields {reader.name().toString()};
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                fields << attribute.name().toString() + u'=' + attribute.value().toString();
            const QString text
                = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            if (!text.isEmpty())
                fields << text;
            items << fields.join(u' ');
        }
        return items;
    }

    // What keeps the document from validating against the test schema, once the UDDF
    // namespace is declared on a copy (xmllint's complaints, references that name no id);
    // empty when it is valid.
    QByteArray validate(const QString &path) const
    {
        const QByteArray xml = readFile(path);
        if (!xml.contains("\n<uddf version=\"3.3.0\">\n"))
            return "no root without a namespace";
        return UddfSchemaCheck::complaints(xml, m_schema, HangBound::ms(ToolMs));
    }

    // A small dive as the exports wrote it before the units of its events were dive computers
    // with their software, code included.
    static void writeNamedEquipmentLayout(QIODevice *device)
    {
        UddfWriter w(device);
        const auto named = [&w](const QString &element, const QString &id, const QString &name) {
            w.writeStartElement(element);
            w.writeAttribute(QStringLiteral("id"), id);
            w.writeTextElement(QStringLiteral("name"), name);
            w.writeEndElement();
        };
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("uddf"));
        w.writeAttribute(QStringLiteral("version"), QStringLiteral("3.3.0"));
        w.writeStartElement(QStringLiteral("diver"));
        w.writeStartElement(QStringLiteral("owner"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("owner"));
        w.writeStartElement(QStringLiteral("equipment"));
        for (const char *unit : {"c1", "c2", "display"})
            named(QStringLiteral("divecomputer"), QLatin1String(unit), QStringLiteral("Unit"));
        w.writeStartElement(QStringLiteral("rebreather"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("rebreather"));
        w.writeTextElement(QStringLiteral("name"), QStringLiteral("Rebreather"));
        named(QStringLiteral("battery"), QStringLiteral("battery_c1_1"),
              QStringLiteral("C1 battery 1"));
        named(QStringLiteral("timerdevice"), QStringLiteral("elapsed_on_time"),
              QStringLiteral("Elapsed on time"));
        w.writeEndElement(); // rebreather
        w.writeEndElement(); // equipment
        w.writeEndElement(); // owner
        w.writeEndElement(); // diver
        w.writeStartElement(QStringLiteral("profiledata"));
        w.writeStartElement(QStringLiteral("repetitiongroup"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("rg1"));
        w.writeStartElement(QStringLiteral("dive"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("dive"));
        w.writeStartElement(QStringLiteral("samples"));
        const double depths[] = {0.0, 6.2, 0.0};
        for (int i = 0; i < 3; ++i) {
            w.writeStartElement(QStringLiteral("waypoint"));
            if (i == 1)
                w.writeTextElement(QStringLiteral("alarm"), QStringLiteral("error"));
            w.writeTextElement(QStringLiteral("depth"), UddfWriter::fixed(depths[i], 1));
            w.writeTextElement(QStringLiteral("divetime"), UddfWriter::fixed(10.0 * i, 1));
            if (i == 1) {
                w.writeEmptyElement(QStringLiteral("info"));
                w.writeAttribute(QStringLiteral("ref"), QStringLiteral("c1 c2 display"));
                w.writeAttribute(QStringLiteral("level"), QStringLiteral("a c c"));
                w.writeAttribute(QStringLiteral("type"),
                                 QStringLiteral("battery_low ppo2_warning ascent_fast"));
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
        const char *tag = QTest::currentDataTag();
        const QString name = QString::fromLatin1(tag ? tag : QTest::currentTestFunction())
                                 .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                                          QStringLiteral("_"));
        DiveLogBuilder built(c.format);
        if (c.controllerCode)
            built.addControllerCodeVersions();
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
        log.information().setNotes(c.notes);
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
