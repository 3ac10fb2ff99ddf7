// The test schema of UDDF exports (tests/support/uddf/uddf_export.xsd) is kept as strict as the
// published UDDF 3.3.0 schema on everything the exports write: copies of a valid export, each
// edited to break one rule of the published schema (a required child or attribute removed, a value
// out of its enumeration or type, an element repeated past its limit, a reference that names no
// id), must each be refused. The three differences the schema keeps on purpose are accepted.

#include "logmodel/uddfwriter.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloginformation.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "tests/support/uddf/uddfschemacheck.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

using B = DiveLogBuilder;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The document with the first match of pattern replaced (\1 and the like name its groups);
// empty when the pattern does not match.
QByteArray editFirst(const QByteArray &xml, const QString &pattern, const QString &replacement)
{
    const QString text = QString::fromUtf8(xml);
    const QRegularExpression expression(pattern);
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return {};
    QString replaced = match.captured(0);
    replaced.replace(expression, replacement);
    return (text.left(match.capturedStart(0)) + replaced + text.mid(match.capturedEnd(0)))
        .toUtf8();
}

bool wellFormed(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}


// One edit of the valid export: the first match of pattern becomes replacement.
struct Edit
{
    const char *name;
    const char *pattern;
    const char *replacement;
};

// Edits that break a rule of the published schema on an element or attribute the exports write.
// xmllint refuses each against the test schema.
const Edit SchemaEdits[] = {
    // The root and the generator.
    {"root without generator", R"(\s*<generator>[\s\S]*?</generator>)", ""},
    {"two generators", R"((<generator>[\s\S]*?</generator>))", R"(\1\1)"},
    {"generator without name", R"(\s*<name>Vy LumiVane</name>)", ""},
    {"generator type out of its enumeration", "<type>logbook</type>", "<type>notebook</type>"},
    {"generator datetime not a date-time", R"((<generator>[\s\S]*?<datetime>)[^<]*)",
     R"(\1today)"},
    {"manufacturer without name", R"(\s*<name>Corvane Ltd\.</name>)", ""},
    {"manufacturer without id", R"(<manufacturer id="vy_corvane">)", "<manufacturer>"},
    // The diver.
    {"diver without owner", R"(\s*<owner id="owner">[\s\S]*?</owner>)", ""},
    {"owner without id", R"(<owner id="owner">)", "<owner>"},
    {"owner without personal", R"((<owner id="owner">)\s*<personal>[\s\S]*?</personal>)",
     R"(\1)"},
    {"owner's personal without firstname", R"((<owner[\s\S]*?)<firstname/>)", R"(\1)"},
    {"buddy's personal without lastname", R"(<lastname>Sam Buddy</lastname>)", ""},
    {"buddy without id", R"(<buddy id="buddy1">)", "<buddy>"},
    {"buddy without personal", R"((<buddy id="buddy1">)\s*<personal>[\s\S]*?</personal>)",
     R"(\1)"},
    // The equipment.
    {"dive computer without name", R"(\s*<name>Handset</name>)", ""},
    {"dive computer without id", R"(<divecomputer id="divecomputer">)", "<divecomputer>"},
    {"dive computer without softwareupdate",
     R"((<name>Display</name>)\s*<softwareupdate[\s\S]*?</softwareupdate>)", R"(\1)"},
    {"dive computer with two softwareupdates",
     R"((<softwareupdate id="display_version">[\s\S]*?</softwareupdate>))",
     R"(\1<softwareupdate id="display_again"><softwareversion/>)"
     R"(<datetime>2024-03-05T00:00:00</datetime></softwareupdate>)"},
    {"softwareupdate without datetime",
     R"((<softwareupdate id="display_version">[\s\S]*?)\s*<datetime>[^<]*</datetime>)", R"(\1)"},
    {"softwareupdate without softwareversion",
     R"((<softwareupdate id="display_version">)\s*<softwareversion>[^<]*</softwareversion>)",
     R"(\1)"},
    {"softwareupdate datetime not a date-time",
     R"((<softwareupdate id="display_version">[\s\S]*?<datetime>)[^<]*)", R"(\1March)"},
    {"softwareupdate without id", R"(<softwareupdate id="display_version">)",
     "<softwareupdate>"},
    {"rebreather without name", R"(\s*<name>Rebreather</name>)", ""},
    {"rebreather without id", R"(<rebreather id="rebreather">)", "<rebreather>"},
    {"battery without id", R"(<battery id="battery_c1_1"/>)", "<battery/>"},
    {"battery with content", R"(<battery id="battery_c1_1"/>)",
     R"(<battery id="battery_c1_1">4.0</battery>)"},
    {"co2sensor without name", R"(\s*<name>CO2 sensor</name>)", ""},
    {"co2sensor without id", R"(<co2sensor id="co2sensor">)", "<co2sensor>"},
    {"o2sensor without name", R"(\s*<name>C1 cell 1</name>)", ""},
    {"o2sensor without id", R"(<o2sensor id="o2sensor_c1_1">)", "<o2sensor>"},
    {"scrubbermonitor without id", R"(<scrubbermonitor id="caloriq"/>)", "<scrubbermonitor/>"},
    {"scrubbermonitor with content", R"(<scrubbermonitor id="caloriq"/>)",
     R"(<scrubbermonitor id="caloriq">full</scrubbermonitor>)"},
    {"timerdevice without id", R"(<timerdevice id="elapsed_on_time"/>)", "<timerdevice/>"},
    {"timerdevice with a child", R"(<timerdevice id="elapsed_on_time"/>)",
     R"(<timerdevice id="elapsed_on_time"><name>Timer</name></timerdevice>)"},
    {"other equipment without name", R"(\s*<name>Controller 1</name>)", ""},
    {"other equipment without id", R"(<variouspieces id="c1">)", "<variouspieces>"},
    {"other equipment with a software record", R"((<name>Controller 1</name>))",
     R"(\1<softwareupdate id="c1_version"><softwareversion/>)"
     R"(<datetime>2024-03-05T00:00:00</datetime></softwareupdate>)"},
    {"other equipment before the rebreather",
     R"((<rebreather id="rebreather">[\s\S]*?</rebreather>)(\s*))"
     R"((<variouspieces id="c1">[\s\S]*?</variouspieces>))",
     R"(\3\2\1)"},
    // The site.
    {"site without name", R"(\s*<name>HMS Scylla</name>)", ""},
    {"site with two names", R"((<name>HMS Scylla</name>))", R"(\1\1)"},
    {"site without id", R"(<site id="site1">)", "<site>"},
    {"geography without location", R"(\s*<location>Plymouth Sound</location>)", ""},
    // The gases.
    {"gasdefinitions without mix", R"((<gasdefinitions>)[\s\S]*?(\s*</gasdefinitions>))",
     R"(\1\2)"},
    {"mix without name", R"(\s*<name>21/35</name>)", ""},
    {"mix without id", R"(<mix id="diluent_02">)", "<mix>"},
    {"mix o2 not a number", "<o2>0.210</o2>", "<o2>21%</o2>"},
    // The profile data and the dive.
    {"profiledata without repetitiongroup", R"((<profiledata>)[\s\S]*(\s*</profiledata>))",
     R"(\1\2)"},
    {"repetitiongroup without dive",
     R"((<repetitiongroup id="rg1">)[\s\S]*(\s*</repetitiongroup>))", R"(\1\2)"},
    {"repetitiongroup without id", R"(<repetitiongroup id="rg1">)", "<repetitiongroup>"},
    {"dive without id", R"(<dive id="dive">)", "<dive>"},
    {"dive without informationbeforedive",
     R"(\s*<informationbeforedive>[\s\S]*?</informationbeforedive>)", ""},
    {"dive without informationafterdive",
     R"(\s*<informationafterdive>[\s\S]*?</informationafterdive>)", ""},
    {"link without ref", R"(<link ref="site1"/>)", "<link/>"},
    {"divenumber 0", R"(<divenumber>\d+</divenumber>)", "<divenumber>0</divenumber>"},
    {"informationbeforedive without datetime",
     R"((<divenumber>\d+</divenumber>)\s*<datetime>[^<]*</datetime>)", R"(\1)"},
    {"datetime before divenumber",
     R"((<divenumber>\d+</divenumber>)(\s*)(<datetime>[^<]*</datetime>))", R"(\3\2\1)"},
    {"airtemperature not a number", R"(<airtemperature>[^<]*)", "<airtemperature>warm"},
    {"surface interval neither passed nor infinite",
     R"((<surfaceintervalbeforedive>)\s*<passedtime>\d+</passedtime>)", R"(\1)"},
    {"surface interval both passed and infinite", R"((<passedtime>\d+</passedtime>))",
     R"(\1<infinity/>)"},
    {"infinity with a blank", R"(<passedtime>\d+</passedtime>)", "<infinity> </infinity>"},
    {"passedtime not an integer", R"(<passedtime>(\d+)</passedtime>)",
     R"(<passedtime>\1.5</passedtime>)"},
    // The samples.
    {"samples without waypoint", R"((<samples>)[\s\S]*(\s*</samples>))", R"(\1\2)"},
    {"two depths", "(<depth>0.0</depth>)", R"(\1\1)"},
    {"two divetimes", "(<divetime>0.0</divetime>)", R"(\1\1)"},
    {"divetime before depth", R"((<depth>3\.0</depth>)(\s*)(<divetime>10\.0</divetime>))",
     R"(\3\2\1)"},
    {"depth not a number", R"(<depth>3\.0</depth>)", "<depth>3,0</depth>"},
    {"two cns", R"((<cns>[^<]*</cns>))", R"(\1\1)"},
    {"two otu", R"((<otu>[^<]*</otu>))", R"(\1\1)"},
    {"two setgfhigh", R"((<setgfhigh>[^<]*</setgfhigh>))", R"(\1\1)"},
    {"two setgflow", R"((<setgflow>[^<]*</setgflow>))", R"(\1\1)"},
    {"two timetosurface", R"((<timetosurface>[^<]*</timetosurface>))", R"(\1\1)"},
    {"two nodecotime", R"((<nodecotime>[^<]*</nodecotime>))", R"(\1\1)"},
    {"two temperatures", R"((<temperature>[^<]*</temperature>))", R"(\1\1)"},
    {"two gradientfactor", R"((<gradientfactor>[^<]*</gradientfactor>))", R"(\1\1)"},
    {"two setpo2", R"((<setpo2 [^>]*>[^<]*</setpo2>))", R"(\1\1)"},
    {"setpo2 without setby", R"(<setpo2 setby="computer">)", "<setpo2>"},
    {"setpo2 setby out of its enumeration", R"(setby="computer")", R"(setby="diver")"},
    {"scrubber without units", R"(<scrubber ref="caloriq" units="">)",
     R"(<scrubber ref="caloriq">)"},
    {"scrubber without ref", R"(<scrubber ref="caloriq" units="">)", R"(<scrubber units="">)"},
    {"switchmix without ref", R"(<switchmix ref="diluent_01"/>)", "<switchmix/>"},
    {"switchmix with content", R"(<switchmix ref="diluent_01"/>)",
     R"(<switchmix ref="diluent_01">air</switchmix>)"},
    {"two switchmix", R"((<switchmix ref="diluent_01"/>))", R"(\1\1)"},
    {"batteryvoltage without ref", R"(<batteryvoltage ref="battery_c1_1">)", "<batteryvoltage>"},
    {"divemode type out of its enumeration", R"(<divemode type="closedcircuit"/>)",
     R"(<divemode type="rebreather"/>)"},
    {"two divemodes", R"((<divemode type="closedcircuit"/>))", R"(\1\1)"},
    {"decostop without kind", R"(<decostop kind="mandatory" )", "<decostop "},
    {"decostop kind out of its enumeration", R"(<decostop kind="mandatory")",
     R"(<decostop kind="optional")"},
    {"decostop without decodepth", R"((<decostop [^>]*) decodepth="[^"]*")", R"(\1)"},
    {"decostop without duration", R"((<decostop [^>]*) duration="[^"]*")", R"(\1)"},
    {"alarm out of its enumeration", "<alarm>error</alarm>", "<alarm>battery</alarm>"},
    {"info without ref", R"(<info ref="c1" )", "<info "},
    {"info without level", R"((<info [^>]*) level="[^"]*")", R"(\1)"},
    {"info level out of its enumeration", R"((<info [^>]*) level="[^"]*")", R"(\1 level="x")"},
    {"info with content", R"(<info ([^>]*)/>)", R"(<info \1>battery low</info>)"},
    // The summary after the dive.
    {"informationafterdive without diveduration", R"(\s*<diveduration>[^<]*</diveduration>)", ""},
    {"informationafterdive without greatestdepth", R"(\s*<greatestdepth>[^<]*</greatestdepth>)",
     ""},
    {"two diveduration", R"((<diveduration>[^<]*</diveduration>))", R"(\1\1)"},
    {"two notes", R"((<notes>[\s\S]*?</notes>))", R"(\1\1)"},
    {"notes with a child of another name", R"(<para>([^<]*)</para>)",
     R"(<paragraph>\1</paragraph>)"},
    {"greatestdepth not a number", R"(<greatestdepth>[^<]*)", "<greatestdepth>deep"},
    {"timer without ref", R"(<timer ref="elapsed_on_time">)", "<timer>"},
    // Identifiers.
    {"id with a leading digit", R"(<rebreather id="rebreather">)",
     R"(<rebreather id="1rebreather">)"},
    {"id with a blank", R"(<rebreather id="rebreather">)", R"(<rebreather id="re breather">)"},
    {"id declared twice", R"(<co2sensor id="co2sensor">)", R"(<co2sensor id="rebreather">)"},
};

// Edits that make a reference name no id of the document. xmllint accepts them; the check of
// the references refuses them.
const Edit ReferenceEdits[] = {
    {"link naming no id", R"(<link ref="site1"/>)", R"(<link ref="site9"/>)"},
    {"switchmix naming no id", R"(<switchmix ref="diluent_01"/>)",
     R"(<switchmix ref="diluent_09"/>)"},
    {"ppo2 naming no id", R"(<ppo2 ref="o2sensor_c1_1">)", R"(<ppo2 ref="o2sensor_c9_1">)"},
    {"batteryvoltage naming no id", R"(<batteryvoltage ref="battery_c1_1">)",
     R"(<batteryvoltage ref="battery_c9_1">)"},
    {"scrubber naming no id", R"(<scrubber ref="caloriq")", R"(<scrubber ref="probe")"},
    {"info naming no id", R"(<info ref="c1")", R"(<info ref="c9")"},
    {"timer naming no id", R"(<timer ref="elapsed_on_time">)", R"(<timer ref="stopwatch">)"},
};

} // namespace

class tst_UddfSchema : public QObject
{
    Q_OBJECT

private slots:
    // One export that writes every element and attribute the exports use: a dive after another
    // (passed time), with site, location, buddy and notes, the handset and display as dive
    // computers with their software and the controllers, whose software the log does not hold,
    // as other equipment; a CO2 sensor and a scrubber monitor; decompression stops, gas and
    // setpoint switches, a bail-out and overlapping events of three units.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            QFAIL("xmllint is missing: scripts/setup installs libxml2-utils");
        m_schema = QFINDTESTDATA("../support/uddf/uddf_export.xsd");
        QVERIFY(!m_schema.isEmpty());

        DiveLogBuilder built(3);
        DiveLogBuilder::Dive before;
        before.durationSeconds = 600;
        before.maxDepth = 12.0;
        before.sampleInterval = 10;
        built.addDive(before);
        DiveLogBuilder::Dive d;
        d.durationSeconds = 1800;
        d.maxDepth = 45.0;
        d.sampleInterval = 10;
        d.decompression = true;
        d.scrubberMonitor = true;
        d.gasSwitches = {{600, 1, false}, {1200, 2, true}, {1500, 0, true}};
        d.setpointChanges = {{420, 1.0}, {900, 1.4}};
        d.alarms = {{300, 120, B::ErrorsC1, 5}, {360, 120, B::ErrorsC2, 3},
                    {400, 30, B::DisplayErrorsA, 0}};
        built.addDive(d);
        const QString logPath = m_dir.filePath(QStringLiteral("dive.ccl"));
        QVERIFY(built.writeText(logPath));
        VyLog log;
        QCOMPARE(log.loadFile(logPath), VyLog::LoadOk);
        log.setCurrentSession(1);
        log.information().setPartner(QStringLiteral("Sam Buddy"));
        log.information().setDiveSite(QStringLiteral("HMS Scylla"));
        log.information().setLocation(QStringLiteral("Plymouth Sound"));
        log.information().setNotes(QStringLiteral("Good visibility."));
        QCOMPARE(log.exportUddf(false), int(VyLog::UddfWritten));
        m_xml = readFile(UddfWriter::fileNameFor(logPath));
        const QByteArray complaints = UddfSchemaCheck::complaints(m_xml, m_schema);
        QVERIFY2(complaints.isEmpty(), complaints.constData());
    }

    // Each copy breaks one rule of the published schema and is refused: by xmllint against the
    // test schema, or, for a reference that names no id (which xmllint lets pass), by the check
    // of the references.
    void refusesBrokenRules_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("byReference");
        for (const Edit &edit : SchemaEdits)
            QTest::newRow(edit.name) << QString::fromUtf8(edit.pattern)
                                     << QString::fromUtf8(edit.replacement) << false;
        for (const Edit &edit : ReferenceEdits)
            QTest::newRow(edit.name) << QString::fromUtf8(edit.pattern)
                                     << QString::fromUtf8(edit.replacement) << true;
    }

    void refusesBrokenRules()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(bool, byReference);
        const QByteArray edited = editFirst(m_xml, pattern, replacement);
        QVERIFY2(!edited.isEmpty(), "the edit does not apply to the export");
        QVERIFY(edited != m_xml);
        QVERIFY2(wellFormed(edited), edited.left(200).constData());
        const QByteArray complaints = UddfSchemaCheck::complaints(edited, m_schema);
        if (byReference) {
            QVERIFY2(!complaints.contains("xmllint exit code"), complaints.constData());
            QVERIFY2(complaints.contains("names no id"), complaints.constData());
        } else {
            // No verdict of xmllint (it did not run or end) says so, and blames no schema.
            const QByteArray why = complaints.isEmpty()
                ? QByteArray("the test schema accepts a copy the published schema refuses")
                : "xmllint gave no verdict: " + complaints;
            QVERIFY2(complaints.contains("xmllint exit code"), why.constData());
        }
    }

    // What the published schema refuses but the test schema keeps on purpose, each named in its
    // comments: an export without namespace (accepted once it is declared on a copy), the
    // verification code in applicationdata at the root, and several info in one waypoint.
    void acceptsKeptDifferences()
    {
        QVERIFY(m_xml.contains("\n<uddf version=\"3.3.0\">\n"));
        QVERIFY(m_xml.contains("\n    <applicationdata>\n        <vycorvane>\n"));
        const QRegularExpression twoInfos(QStringLiteral(R"(<info [^>]*/>\s*<info )"));
        QVERIFY(twoInfos.match(QString::fromUtf8(m_xml)).hasMatch());
        QCOMPARE(UddfSchemaCheck::complaints(m_xml, m_schema), QByteArray());

        // Three units at one second: one info each.
        const QByteArray threeInfos = editFirst(
            m_xml, QStringLiteral(R"((<info ref="c1" [^>]*/>))"),
            QStringLiteral(R"(\1<info ref="c2" level="c" type="ppo2_warning"/>)"
                           R"(<info ref="display" level="c" type="ascent_fast"/>)"));
        QVERIFY(!threeInfos.isEmpty());
        QCOMPARE(UddfSchemaCheck::complaints(threeInfos, m_schema), QByteArray());

        QFile schema(m_schema);
        QVERIFY(schema.open(QIODevice::ReadOnly));
        const QByteArray text = schema.readAll();
        for (const char *kept : {"KEPT DIFFERENCE 1", "KEPT DIFFERENCE 2", "KEPT DIFFERENCE 3"})
            QVERIFY2(text.contains(kept), kept);
        QVERIFY(!text.contains("KEPT DIFFERENCE 4"));
    }

private:
    QTemporaryDir m_dir;
    QString m_schema;
    QByteArray m_xml;
};

QTEST_GUILESS_MAIN(tst_UddfSchema)
#include "tst_uddfschema.moc"
