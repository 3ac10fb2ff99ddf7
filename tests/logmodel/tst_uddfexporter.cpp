/*
 * Checks UddfExporter against a format-2 dive built in memory from hand-made log lines, mostly by
 * exporting it to a file or buffer and reading the XML back with QXmlStreamReader. The helpers
 * fill a VyLogInformation with fixed values and the texts of a Texts record, and add code-version
 * blocks to a LogMemoryImage. Other helpers collect element texts or equipment units in document
 * order. Several exports are checked against the schema in the test data through UddfSchemaCheck,
 * and UddfVerifier shows which edits of a written file it still accepts. The failure paths covered
 * are a session without dives, a target that cannot be opened and a file-size limit reached while
 * writing.
 */
#include "tst_vylogsession_lines.h"

#include "logmodel/logdiveheader.h"
#include "logmodel/logmemoryimage.h"
#include "logmodel/logsample.h"
#include "logmodel/uddfexporter.h"
#include "logmodel/uddfverifier.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vyloggasmanagement.h"
#include "logmodel/vyloginformation.h"
#include "logmodel/vylogsession.h"
#include "tests/support/hangbound.h"
#include "tests/support/logfixtures/loglinebuilder.h"
#include "tests/support/python.h"
#include "tests/support/uddf/uddfschemacheck.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace SessionLines;

namespace {

// A multi-level format-2 dive: down to 20 m, a stage at 12 m, up; dive 412.
std::unique_ptr<VyLogSession> multiLevelDive()
{
    // finish is called once all lines are fed; the mixes are set on the session's gas management
    // only afterwards.
    auto session = std::make_unique<VyLogSession>(nullptr, 2, Format2Firmware, nullptr);
    feed(*session,
         {f23Stamp(2, 0, 0, 0), f23StartOfDive(60, 412, 1, 60, 1000), f23Configuration(60, InDive),
          f23Ppo2(100, 1500), f23Ppo2(200, 3000), f23Ppo2(210, 3000), f23Ppo2(300, 2200),
          f23Ppo2(400, 1400), f23EndOfDive(450, 412, 1, 450, 390, 2000), f23Configuration(450, 0),
          f23Stamp(2, 0x7F, 500, 500)});
    session->finish();
    VyLogGasManagement &gases = session->gasManagement();
    // Each row is slot, O2 % and He %; slots 1, 3 and 4 come out as diluent_01, diluent_03 and
    // diluent_04 in gasDefinitions.
    const int mixes[][3] = {{1, 21, 0}, {3, 100, 0}, {4, 21, 35}};
    for (const auto &mix : mixes) {
        gases.m_mixPresent[mix[0]] = true;
        gases.m_o2Percent[mix[0]] = mix[1];
        gases.m_hePercent[mix[0]] = mix[2];
    }
    return session;
}

// The texts every export uses unless a test overrides them; tests set them blank, odd or missing
// to see what is left out or rewritten.
struct Texts
{
    QString partner = QStringLiteral("Sam Buddy");
    QString site = QStringLiteral("HMS Scylla");
    QString location = QStringLiteral("Plymouth Sound");
    QString notes = QStringLiteral("Good visibility.");
};

void fillInformation(VyLogInformation &info, const Texts &texts)
{
    info.setPartner(texts.partner);
    info.setDiveSite(texts.site);
    info.setLocation(texts.location);
    info.setNotes(texts.notes);
    info.m_logDiveNumber = 412;
    // The arguments are year less 2000, month, day, hour, minute and second; the export writes
    // this value as the dive's datetime.
    info.m_diveDateTime.set(20, 6, 1, 10, 1, 0);
    info.m_diveTime = 390;
    info.m_maxDepth = 20.0;
    // Exported in pascal: 1.32 bar gives 132000.0.
    info.m_highestPpo2 = 1.32;
    // Exported in kelvin: 11.85 + 273.15 = 285.0.
    info.m_lowestTemperature = 11.85;
    info.m_airTemperature = 18.0;
    // Exported as the timer in seconds: 1234 * 60 = 74040.
    info.m_elapsedOnTime = 1234;
}

QString readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty string, which the comparisons that follow then fail on.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeAll(const QString &path, const QString &text)
{
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    // True only if the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// The texts of every element with the given name, in document order.
QStringList elementTexts(const QString &xml, const QString &name)
{
    QStringList texts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        // IncludeChildElements keeps the text of nested elements instead of stopping with an
        // error.
        if (reader.isStartElement() && reader.name() == name)
            texts << reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return texts;
}

int count(const QString &xml, const QString &name)
{
    return int(elementTexts(xml, name).size());
}

bool verifies(const QString &path)
{
    UddfVerifier verifier;
    // Both must hold: verify ran without failing and the file was found verified.
    return verifier.verify(path) && verifier.verified();
}

// Puts a code-version block of the device (day, month, year - 2000, code type, version bytes)
// into the image.
void addCodeVersion(LogMemoryImage &image, int device, const QByteArray &bytes)
{
    // A 0xB0 line naming the device, then a 0xB1 line carrying the version bytes from byte 2, its
    // length growing by 2 per byte. For 06 05 18 CC 00 02 01 07, the day is 6, the month 5 and the
    // year 0x18 (24), and the version text is CC.00.02.01.07, as equipmentOfTheEvents checks.
    image.loadMemoryBlock(
        LogLineBuilder(0xB0, 16).byte(2, device).byte(4, 1).hex(6, 0x200000, 8).text(),
        LogLineBuilder(0xB1, 4 + 2 * int(bytes.size())).bytes(2, bytes).text());
}

// Each unit of the equipment as "element id: children", in document order.
QStringList unitsOf(const QString &xml)
{
    QStringList units;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // Only these two kinds of unit are collected; every other start element is skipped.
        if (reader.readNext() != QXmlStreamReader::StartElement
            || (reader.name() != u"divecomputer" && reader.name() != u"variouspieces"))
            continue;
        const QString element = reader.name().toString();
        QString text = element + u' '
            + reader.attributes().value(QLatin1String("id")).toString() + u':';
        // Reads up to the unit's own end tag, adding the name of each element inside, nested ones
        // included.
        while (reader.readNext() != QXmlStreamReader::EndElement || reader.name() != element) {
            if (reader.isStartElement())
                text += u' ' + reader.name().toString();
        }
        units << text;
    }
    return units;
}

} // namespace

class tst_UddfExporter : public QObject
{
    Q_OBJECT

private slots:
    // German uses a decimal comma, so making it the default checks that numbers such as 20.0 are
    // written the same whatever the locale.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // xmllint must be on the path; without it the whole run fails rather than skipping checks.
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            QFAIL("xmllint is missing: scripts/setup installs libxml2-utils");
        m_schema = QFINDTESTDATA("../support/uddf/uddf_export.xsd");
        QVERIFY(!m_schema.isEmpty());
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    // Checks the header, the unit conversions and the names of a full export of the multi-level
    // dive.
    void exportedDiveVerifies()
    {
        const QString path = exportDive(QStringLiteral("dive.uddf"));
        QVERIFY(!path.isEmpty());
        QVERIFY(verifies(path));
        const QString xml = readAll(path);
        // The file must start with the declaration and the UDDF version, and indent by four
        // spaces.
        QVERIFY(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<uddf "
                                              "version=\"3.3.0\">\n    <generator>")));
        QCOMPARE(elementTexts(xml, QStringLiteral("divenumber")), QStringList {"412"});
        QCOMPARE(elementTexts(xml, QStringLiteral("greatestdepth")), QStringList {"20.0"});
        QCOMPARE(elementTexts(xml, QStringLiteral("highestpo2")), QStringList {"132000.0"});
        QCOMPARE(elementTexts(xml, QStringLiteral("lowesttemperature")), QStringList {"285.0"});
        QCOMPARE(elementTexts(xml, QStringLiteral("timer")), QStringList {"74040"});
        QCOMPARE(elementTexts(xml, QStringLiteral("surfacepressure")), QStringList {"100000.0"});
        // The first datetime comes from setGeneratedDateTime in exportDive, so its text is fixed.
        QCOMPARE(elementTexts(xml, QStringLiteral("datetime")).value(0),
                 QStringLiteral("2026-03-14T09:26:53"));
        // The generator's, then the dive's (the memory image gave no code date).
        QCOMPARE(elementTexts(xml, QStringLiteral("datetime")).value(1),
                 QStringLiteral("2020-06-01T10:01:00"));
        QVERIFY(count(xml, QStringLiteral("waypoint")) >= 4);
        // The owner's lastname comes first and is empty; the buddy's holds the partner text.
        QCOMPARE(elementTexts(xml, QStringLiteral("lastname")),
                 QStringList({QString(), QStringLiteral("Sam Buddy")}));
        QCOMPARE(elementTexts(xml, QStringLiteral("location")),
                 QStringList {QStringLiteral("Plymouth Sound")});

        // The log holds no code version of any unit.
        const QByteArray complaints = UddfSchemaCheck::complaints(xml.toUtf8(), m_schema);
        QVERIFY2(complaints.isEmpty(), complaints.constData());
        // Runs only when Python is available. The script must print two 64-character codes for the
        // file, and they must agree.
        if (!TestPython::executable().isEmpty()) {
            QProcess script;
            script.start(TestPython::executable(), {"-I", QFINDTESTDATA("uddf_code.py"), path});
            QVERIFY(script.waitForFinished(HangBound::ms(120000)));
            const QStringList codes
                = QString::fromLatin1(script.readAllStandardOutput()).trimmed().split(u' ');
            QCOMPARE(codes.size(), 2);
            QCOMPARE(codes.at(0).size(), 64);
            QCOMPARE(codes.at(0), codes.at(1));
        }
    }

    // Edits to dive values, ids or the dive date-time must fail verification; notes, comment text
    // and indentation may change without it.
    void edits_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("verified");
        QTest::newRow("depth") << "<greatestdepth>20.0<"
                               << "<greatestdepth>21.0<" << false;
        QTest::newRow("attribute") << "id=\"diluent_03\""
                                   << "id=\"diluent_02\"" << false;
        QTest::newRow("dive date-time") << "2020-06-01T10:01:00"
                                        << "2020-06-01T10:02:00" << false;
        QTest::newRow("notes") << "Good visibility."
                               << "Murky." << true;
        QTest::newRow("comment") << "<!--First and Last"
                                 << "<!--Edited" << true;
        QTest::newRow("indentation") << "\n        "
                                     << "\n  " << true;
    }

    void edits()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, verified);
        const QString path = exportDive(QStringLiteral("edited.uddf"));
        QString xml = readAll(path);
        // The replaced text must be there, or the row would test an unedited file.
        QVERIFY(xml.contains(from));
        xml.replace(from, to);
        QVERIFY(writeAll(path, xml));
        QCOMPARE(verifies(path), verified);
    }

    // An anonymous export empties the owner's names but keeps the buddy's name, the location and
    // the notes.
    void anonymousExport()
    {
        const QString path = exportDive(QStringLiteral("anonymous.uddf"), true);
        QVERIFY(verifies(path));
        const QString xml = readAll(path);
        QVERIFY(xml.contains(QStringLiteral("<owner id=\"owner\">\n            <personal>\n"
                                            "                <firstname/>\n"
                                            "                <lastname/>\n"
                                            "            </personal>")));
        QCOMPARE(elementTexts(xml, QStringLiteral("lastname")),
                 QStringList({QString(), QStringLiteral("Sam Buddy")}));
        // The names comment stands before the buddy's name only.
        QCOMPARE(xml.count(QStringLiteral("First and Last names")), 1);
        QVERIFY(xml.indexOf(QStringLiteral("First and Last names")) > xml.indexOf(u"<buddy"));
        QCOMPARE(count(xml, QStringLiteral("location")), 1);
        QCOMPARE(elementTexts(xml, QStringLiteral("para")), QStringList {"Good visibility."});
        const QByteArray complaints = UddfSchemaCheck::complaints(xml.toUtf8(), m_schema);
        QVERIFY2(complaints.isEmpty(), complaints.constData());
    }

    void blankTextsAreLeftOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        QTest::newRow("tab and line feed") << QStringLiteral("\t\n");
    }

    // Blank partner, site and location texts count as absent. The buddy gets empty names, and
    // there is no geography, no site and nothing linked.
    void blankTextsAreLeftOut()
    {
        QFETCH(QString, text);
        Texts texts;
        texts.partner = texts.site = texts.location = text;
        const QString path = exportDive(QStringLiteral("blank.uddf"), false, texts);
        QVERIFY(verifies(path));
        const QString xml = readAll(path);
        QCOMPARE(elementTexts(xml, QStringLiteral("lastname")),
                 QStringList({QString(), QString()}));
        QCOMPARE(count(xml, QStringLiteral("geography")), 0);
        QVERIFY(xml.contains(QStringLiteral("<buddy id=\"buddy1\">\n            <personal>\n"
                                            "                <firstname/>\n"
                                            "                <lastname/>\n")));
        // No buddy and no site: nothing to link.
        QCOMPARE(count(xml, QStringLiteral("divesite")), 0);
        QCOMPARE(count(xml, QStringLiteral("link")), 0);
        const QByteArray complaints = UddfSchemaCheck::complaints(xml.toUtf8(), m_schema);
        QVERIFY2(complaints.isEmpty(), complaints.constData());
    }

    // A text typed with characters the log cannot keep is written as the saved log holds it, so
    // an export made before the log is opened again says what one made after says. A control
    // character is one of those: written as "?", not dropped; a tab is kept.
    void textsAsTheLogStoresThem()
    {
        Texts texts;
        // Curly quotes become straight ones and the 0x01 control character becomes ?.
        texts.partner = QStringLiteral("Sam \u201CBuddy\u201D\u0001");
        texts.site = QStringLiteral("Wreck \u2013 Thistle");
        // é is kept; the euro sign and the escape character each become ?.
        texts.location = QStringLiteral("Caf\u00E9 \u20AC\u001B");
        // The ellipsis becomes three dots and the apostrophe a straight one; the tab stays and the
        // trailing NUL becomes ?.
        texts.notes = QStringLiteral("Cold\u2026 it\u2019s\tfine\u0000");
        const QString path = exportDive(QStringLiteral("typed.uddf"), false, texts);
        QVERIFY(verifies(path));
        const QString xml = readAll(path);
        QCOMPARE(elementTexts(xml, QStringLiteral("lastname")),
                 QStringList({QString(), QStringLiteral("Sam \"Buddy\"?")}));
        QCOMPARE(elementTexts(xml, QStringLiteral("name")).contains(u"Wreck - Thistle"), true);
        QCOMPARE(elementTexts(xml, QStringLiteral("location")),
                 QStringList {QStringLiteral("Caf\u00E9 ??")});
        QCOMPARE(elementTexts(xml, QStringLiteral("para")),
                 QStringList {QStringLiteral("Cold... it's\tfine?")});
    }

    // A site needs a name: the document has a site, linked from the dive, when a Dive Site or a
    // Location was entered; a Location alone keeps its site with an empty name.
    void siteOnlyWhenEntered_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected"); // site: name, location; empty: no site
        QTest::newRow("site and location") << "HMS Scylla"
                                           << "Plymouth Sound"
                                           << "name=HMS Scylla location=Plymouth Sound";
        QTest::newRow("site only") << "HMS Scylla" << QString() << "name=HMS Scylla";
        QTest::newRow("location only") << QString() << "Plymouth Sound"
                                       << "name= location=Plymouth Sound";
        QTest::newRow("neither") << QString() << QString() << QString();
        // Blanks alone count as no site.
        QTest::newRow("blank site, no location") << " \t" << QString() << QString();
    }

    void siteOnlyWhenEntered()
    {
        QFETCH(QString, site);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        Texts texts;
        texts.site = site;
        texts.location = location;
        const QString path = exportDive(QStringLiteral("site.uddf"), false, texts);
        QVERIFY(verifies(path));
        const QString xml = readAll(path);
        QStringList sites;
        QXmlStreamReader reader(xml);
        // For each site, its children except geography are collected as name=text and joined by
        // spaces.
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"site")
                continue;
            QStringList fields;
            while (!(reader.readNext() == QXmlStreamReader::EndElement && reader.name() == u"site"))
                if (reader.isStartElement() && reader.name() != u"geography")
                    fields << reader.name().toString() + u'=' + reader.readElementText();
            sites << fields.join(u' ');
        }
        // There is at most one site, one divesite and one link to site1, and none of them when
        // nothing was entered.
        QCOMPARE(sites, expected.isEmpty() ? QStringList() : QStringList {expected});
        QCOMPARE(count(xml, QStringLiteral("divesite")), expected.isEmpty() ? 0 : 1);
        QCOMPARE(xml.count(QStringLiteral("<link ref=\"site1\"/>")), expected.isEmpty() ? 0 : 1);
        const QByteArray complaints = UddfSchemaCheck::complaints(xml.toUtf8(), m_schema);
        QVERIFY2(complaints.isEmpty(), complaints.constData());
    }

    // A dive computer carries its software with the software's date; a unit whose code version
    // the log does not hold is written as other equipment with its name, after the rebreather,
    // and no software record or date is made up for it. The events still name every unit.
    void unitsBySoftware_data()
    {
        QTest::addColumn<bool>("display");
        QTest::addColumn<bool>("controllers");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no code version")
            << false << false
            << QStringList {"variouspieces divecomputer: name serialnumber",
                            "variouspieces c1: name", "variouspieces c2: name",
                            "variouspieces display: name"};
        QTest::newRow("the display's only")
            << true << false
            << QStringList {"divecomputer divecomputer: name serialnumber softwareupdate "
                            "softwareversion datetime",
                            "divecomputer display: name softwareupdate softwareversion datetime",
                            "variouspieces c1: name", "variouspieces c2: name"};
        QTest::newRow("the controllers' only")
            << false << true
            << QStringList {"divecomputer c1: name softwareupdate softwareversion datetime",
                            "divecomputer c2: name softwareupdate softwareversion datetime",
                            "variouspieces divecomputer: name serialnumber",
                            "variouspieces display: name"};
    }

    void unitsBySoftware()
    {
        QFETCH(bool, display);
        QFETCH(bool, controllers);
        QFETCH(QStringList, expected);
        LogMemoryImage image;
        if (controllers) {
            // 0xB2 and 0xB4 carry the versions of c1 and c2, and 0xBC that of the display, as
            // equipmentOfTheEvents shows.
            addCodeVersion(image, 0xB2, QByteArray::fromHex("060518CC00020107"));
            addCodeVersion(image, 0xB4, QByteArray::fromHex("0B0617CC00020003"));
        }
        if (display)
            addCodeVersion(image, 0xBC, QByteArray::fromHex("010219DC00080212"));

        auto session = multiLevelDive();
        // Events of all three units at once.
        for (LogSample *sample : session->samples()) {
            if (sample && sample->m_time >= 200 && sample->m_time <= 300) {
                sample->m_errorsC1 = 0x20;
                sample->m_errorsC2 = 0x08;
                sample->m_displayErrorsA = 0x01;
            }
        }
        VyLogInformation info;
        fillInformation(info, Texts());
        // The same information is passed twice; the last argument is the log format.
        UddfExporter exporter(*session, info, info, image, 2);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(exporter.write(&buffer, true));
        const QString xml = QString::fromUtf8(buffer.data());

        QCOMPARE(unitsOf(xml), expected);
        // Units without software follow the rebreather element.
        QVERIFY(xml.indexOf(QStringLiteral("</rebreather>"))
                < xml.indexOf(QStringLiteral("<variouspieces ")));
        // With the display's version, both the handset divecomputer and the display carry
        // software; with the controllers' versions, c1 and c2 do: 2 in each case.
        QCOMPARE(count(xml, QStringLiteral("softwareupdate")),
                 (display ? 2 : 0) + (controllers ? 2 : 0));
        QCOMPARE(count(xml, QStringLiteral("softwareversion")),
                 count(xml, QStringLiteral("softwareupdate")));
        for (const char *ref : {"<info ref=\"c1\"", "<info ref=\"c2\"", "<info ref=\"display\""})
            QVERIFY2(xml.contains(QLatin1String(ref)), ref);
        const QByteArray complaints = UddfSchemaCheck::complaints(buffer.data(), m_schema);
        QVERIFY2(complaints.isEmpty(), complaints.constData());
    }

    // Only slots marked present are defined. Nitrogen is what oxygen and helium leave (21/35 gives
    // 0.440), and a zero fraction is left out, as oxygen and air show.
    void gasDefinitions()
    {
        const QString xml = readAll(exportDive(QStringLiteral("gases.uddf")));
        QXmlStreamReader reader(xml);
        QStringList mixes;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == u"mix") {
                QString mix = reader.attributes().value(QLatin1String("id")).toString();
                // readNextStartElement stops at the mix's end tag, so only its direct children are
                // read.
                while (reader.readNextStartElement())
                    mix += u' ' + reader.name().toString() + u'=' + reader.readElementText();
                mixes << mix;
            }
        }
        QCOMPARE(
            mixes,
            QStringList({"diluent_01 name=air o2=0.210 n2=0.790", "diluent_03 name=oxygen o2=1.000",
                         "diluent_04 name=21/35 o2=0.210 n2=0.440 he=0.350"}));
    }

    // 0x20 adds a CO2 sensor, 0x40 a scrubber monitor, and 0x60 both.
    void equipmentFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("co2Sensors");
        QTest::addColumn<bool>("scrubber");
        QTest::newRow("none") << 0 << 0 << false;
        QTest::newRow("CO2 sensor") << 0x20 << 1 << false;
        QTest::newRow("scrubber monitor") << 0x40 << 0 << true;
        QTest::newRow("both") << 0x60 << 1 << true;
    }

    void equipmentFlags()
    {
        QFETCH(int, flags);
        QFETCH(int, co2Sensors);
        QFETCH(bool, scrubber);
        // exportDive reads this field; it is reset at once so that later slots export with no
        // flags.
        m_equipmentFlags = flags;
        const QString path = exportDive(QStringLiteral("equipment.uddf"));
        m_equipmentFlags = 0;
        QVERIFY(verifies(path));
        const QString xml = readAll(path);
        QCOMPARE(count(xml, QStringLiteral("co2sensor")), co2Sensors);
        QCOMPARE(count(xml, QStringLiteral("scrubbermonitor")), scrubber ? 1 : 0);
        // count matches element names exactly, so scrubbermonitor is not counted here; with a
        // monitor, each waypoint carries one scrubber value.
        QCOMPARE(count(xml, QStringLiteral("scrubber")),
                 scrubber ? count(xml, QStringLiteral("waypoint")) : 0);
    }

    // The units that events name (c1, c2, display) are dive computers with the software of
    // their unit; batteries, timer and scrubber monitor are declared by their id alone.
    void equipmentOfTheEvents()
    {
        LogMemoryImage image;
        addCodeVersion(image, 0xB2, QByteArray::fromHex("060518CC00020107"));
        addCodeVersion(image, 0xB4, QByteArray::fromHex("0B0617CC00020003"));
        addCodeVersion(image, 0xBC, QByteArray::fromHex("010219DC00080212"));
        QCOMPARE(image.codeVersionText(0xB2), QStringLiteral("CC.00.02.01.07"));

        auto session = multiLevelDive();
        VyLogInformation info;
        fillInformation(info, Texts());
        info.m_equipmentFlags = 0x40;
        UddfExporter exporter(*session, info, info, image, 2);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // false: not anonymous, so the owner's names are written.
        QVERIFY(exporter.write(&buffer, false));
        const QString xml = QString::fromUtf8(buffer.data());

        QStringList computers;
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == u"divecomputer") {
                QString text = reader.attributes().value(QLatin1String("id")).toString();
                // Collects each element name, each attribute value after @ and each non-blank text
                // after =, up to the computer's end tag.
                while (reader.readNext() != QXmlStreamReader::EndElement
                       || reader.name() != u"divecomputer") {
                    if (reader.isStartElement()) {
                        text += u' ' + reader.name().toString();
                        for (const QXmlStreamAttribute &attribute : reader.attributes())
                            text += u'@' + attribute.value().toString();
                    } else if (reader.isCharacters() && !reader.isWhitespace()) {
                        text += u'=' + reader.text().toString();
                    }
                }
                computers << text;
            }
            // Pieces declared by their id, with any children they have.
            if (reader.name() == u"battery" || reader.name() == u"timerdevice"
                || reader.name() == u"scrubbermonitor") {
                QString text = reader.name().toString() + u' '
                    + reader.attributes().value(QLatin1String("id")).toString();
                // readNextStartElement returns false at the piece's end tag; skipCurrentElement
                // steps over each child's contents.
                while (reader.readNextStartElement()) {
                    text += u' ' + reader.name().toString();
                    reader.skipCurrentElement();
                }
                computers << text;
            }
        }
        // Malformed XML would end the loop early and shorten the list, so the reader must finish
        // without error.
        QVERIFY(!reader.hasError());
        const QByteArray complaints = UddfSchemaCheck::complaints(buffer.data(), m_schema);
        QVERIFY2(complaints.isEmpty(), complaints.constData());
        QCOMPARE(
            computers,
            (QStringList {"divecomputer name=Handset serialnumber softwareupdate@displayversion "
                          "softwareversion=DC.00.08.02.12 datetime=2025-02-01T00:00:00",
                          "c1 name=Controller 1 softwareupdate@c1_version "
                          "softwareversion=CC.00.02.01.07 datetime=2024-05-06T00:00:00",
                          "c2 name=Controller 2 softwareupdate@c2_version "
                          "softwareversion=CC.00.02.00.03 datetime=2023-06-11T00:00:00",
                          "display name=Display softwareupdate@display_version "
                          "softwareversion=DC.00.08.02.12 datetime=2025-02-01T00:00:00",
                          "battery battery_c1_1", "battery battery_c1_2", "battery battery_c2_1",
                          "battery battery_c2_2", "scrubbermonitor caloriq",
                          "timerdevice elapsed_on_time"}));
    }

    void surfacePressureByFormat()
    {
        auto session = multiLevelDive();
        LogDiveHeader *header = session->diveHeaders().first();
        header->m_postAmbientPressure = 1005;
        header->m_startSurfacePressure = 1012;
        VyLogInformation info;
        fillInformation(info, Texts());
        LogMemoryImage image;
        // Format 1 takes the header's post-dive ambient pressure, 1005 mbar written as 100500.0
        // Pa; formats 2 and 3 take the start surface pressure, 1012 mbar written as 101200.0.
        for (int format : {1, 2, 3}) {
            UddfExporter exporter(*session, info, info, image, format);
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(exporter.write(&buffer, false));
            QCOMPARE(
                elementTexts(QString::fromUtf8(buffer.data()), QStringLiteral("surfacepressure")),
                QStringList {format == 1 ? "100500.0" : "101200.0"});
        }
    }

    // Whole seconds since the previous dive; an unknown or impossible interval is infinite,
    // never a made-up 0 s.
    void surfaceInterval_data()
    {
        QTest::addColumn<int>("secondsBefore"); // previous end before the start; 0: unknown
        QTest::addColumn<QString>("expected");
        QTest::newRow("an hour") << 3600 << "passedtime=3600";
        QTest::newRow("unknown previous end") << 0 << "infinity";
        QTest::newRow("previous end after the start") << -60 << "infinity";
    }

    void surfaceInterval()
    {
        QFETCH(int, secondsBefore);
        QFETCH(QString, expected);
        auto session = multiLevelDive();
        const QDateTime start = session->startOfDiveDateTime().dateTime();
        QVERIFY(start.isValid());
        LogDiveHeader *header = session->diveHeaders().first();
        // Cleared first so that the 0 row has no previous end at all.
        header->m_previousDiveEndTime.clear();
        if (secondsBefore != 0) {
            const QDateTime end = start.addSecs(-secondsBefore);
            // The year is stored less 2000.
            header->m_previousDiveEndTime.set(end.date().year() - 2000, end.date().month(),
                                              end.date().day(), end.time().hour(),
                                              end.time().minute(), end.time().second());
        }
        VyLogInformation info;
        fillInformation(info, Texts());
        LogMemoryImage image;
        UddfExporter exporter(*session, info, info, image, 2);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(exporter.write(&buffer, false));
        const QString xml = QString::fromUtf8(buffer.data());
        QStringList found;
        for (const QString &passed : elementTexts(xml, QStringLiteral("passedtime")))
            found << QStringLiteral("passedtime=") + passed;
        // Each infinity element counts once, so an export with both forms, or with either form
        // twice, fails the comparison.
        for (int i = 0; i < count(xml, QStringLiteral("infinity")); ++i)
            found << QStringLiteral("infinity");
        // Exactly one of the two forms must appear.
        QCOMPARE(found, QStringList {expected});
    }

    // A summary without dive samples has no lowest temperature (its 999 degrees is no reading),
    // and a format-1 log none at all.
    void lowestTemperatureOnlyWhenMeasured_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("lowest");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("measured") << 2 << 11.85 << QStringList {"285.0"};
        // 999 is the summary's start value, not a reading, so nothing is written.
        QTest::newRow("no dive samples") << 3 << 999.0 << QStringList {};
        // A format-1 log writes no lowest temperature, even for 0.0.
        QTest::newRow("format 1") << 1 << 0.0 << QStringList {};
    }

    void lowestTemperatureOnlyWhenMeasured()
    {
        QFETCH(int, format);
        QFETCH(double, lowest);
        QFETCH(QStringList, expected);
        auto session = multiLevelDive();
        VyLogInformation info;
        fillInformation(info, Texts());
        info.m_lowestTemperature = lowest;
        LogMemoryImage image;
        UddfExporter exporter(*session, info, info, image, format);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(exporter.write(&buffer, false));
        QCOMPARE(
            elementTexts(QString::fromUtf8(buffer.data()), QStringLiteral("lowesttemperature")),
            expected);
    }

    void divelessSessionWritesNothing()
    {
        // A fresh session fed no lines has no dive.
        VyLogSession session(nullptr, 2, Format2Firmware, nullptr);
        VyLogInformation info;
        LogMemoryImage image;
        UddfExporter exporter(session, info, info, image, 2);
        const QString path = m_dir.filePath(QStringLiteral("none.uddf"));
        QCOMPARE(exporter.exportTo(path, false), UddfExporter::NoDive);
        // NoDive is returned before any file is created.
        QVERIFY(!QFile::exists(path));
    }

    void unopenableTarget()
    {
        // A regular file used as a folder in the target path makes opening fail.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QVERIFY(writeAll(blocker, QStringLiteral("x")));
        auto session = multiLevelDive();
        VyLogInformation info;
        LogMemoryImage image;
        UddfExporter exporter(*session, info, info, image, 2);
        QCOMPARE(exporter.exportTo(blocker + QStringLiteral("/dive.uddf"), false),
                 UddfExporter::OpenFailed);
        QCOMPARE(exporter.errorText(), QStringLiteral("Unable to open the target UDDF file"));
    }

    // A disk that fills while writing (a file-size limit stands in for it): reported as a
    // failure, the previous export left as it was.
    void fullDiskKeepsTheOldFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("full.uddf"));
        QVERIFY(writeAll(path, QStringLiteral("previous export\n")));
        auto session = multiLevelDive();
        VyLogInformation info;
        fillInformation(info, Texts());
        LogMemoryImage image;
        UddfExporter exporter(*session, info, info, image, 2);

        // The current limits are saved so they can be put back.
        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // SIGXFSZ ends the process by default; while it is ignored, a write past the limit fails
        // instead.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // 2048 bytes is below the size of the export, so it cannot be written whole.
        limited.rlim_cur = 2048;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const UddfExporter::Result result = exporter.exportTo(path, false);
        // The limit and handler are restored before any check, since a failing QCOMPARE returns
        // from the slot.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(result, UddfExporter::WriteFailed);
        QCOMPARE(exporter.errorText(), QStringLiteral("Unable to write the target UDDF file"));
        QCOMPARE(readAll(path), QStringLiteral("previous export\n"));
        // No other file starting with full.uddf is left behind in the folder.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("full.uddf*")}, QDir::Files),
                 QStringList {QStringLiteral("full.uddf")});
    }

    // Blanks become underscores, an empty or blank text gives the fallback name, a leading digit
    // gets a _ in front, and markup and non-ASCII characters are replaced by _.
    void xmlIds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id");
        QTest::newRow("plain") << "VyCCR_A1"
                               << "VyCCR_A1";
        QTest::newRow("blanks") << "Vy CCR 12"
                                << "Vy_CCR_12";
        QTest::newRow("empty") << ""
                               << "divecomputer";
        QTest::newRow("blanks only") << "   "
                                     << "divecomputer";
        QTest::newRow("leading digit") << "12AB"
                                       << "_12AB";
        QTest::newRow("markup and non-ASCII") << "<Zoë>"
                                              << "__Zo__";
    }

    void xmlIds()
    {
        QFETCH(QString, text);
        QFETCH(QString, id);
        QCOMPARE(UddfExporter::xmlId(text, QStringLiteral("divecomputer")), id);
    }

    // A day/month/year text becomes a date; an empty text, too few parts or a day the month does
    // not have gives an invalid date, written as empty.
    void codeDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("date");
        QTest::newRow("day/month/year") << "06/05/2024"
                                        << "2024-05-06";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("two parts") << "06/05"
                                   << "";
        QTest::newRow("impossible") << "31/02/2024"
                                    << "";
    }

    void codeDates()
    {
        QFETCH(QString, text);
        QFETCH(QString, date);
        QCOMPARE(UddfWriter::dateText(UddfExporter::codeDate(text)), date);
    }

private:
    // Exports the multi-level dive to a file of the test folder; the path, or empty on failure.
    QString exportDive(const QString &name, bool anonymous = false, const Texts &texts = Texts())
    {
        auto session = multiLevelDive();
        VyLogInformation info;
        fillInformation(info, texts);
        info.m_equipmentFlags = m_equipmentFlags;
        LogMemoryImage image;
        UddfExporter exporter(*session, info, info, image, 2);
        // Fixing the generation time keeps the first datetime element the same on every run, as
        // exportedDiveVerifies expects.
        exporter.setGeneratedDateTime(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
        const QString path = m_dir.filePath(name);
        // Any result but Written gives an empty path, which the callers' QVERIFY or file reads
        // then catch.
        return exporter.exportTo(path, anonymous) == UddfExporter::Written ? path : QString();
    }

    QTemporaryDir m_dir;
    // The path of the schema that initTestCase finds in the test data.
    QString m_schema;
    // Equipment flags for exportDive; only equipmentFlags sets them, and it puts them back to 0
    // after its export.
    int m_equipmentFlags = 0;
};

QTEST_GUILESS_MAIN(tst_UddfExporter)
#include "tst_uddfexporter.moc"
