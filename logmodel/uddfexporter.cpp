#include "logmodel/uddfexporter.h"

#include "core/deviceids.h"
#include "core/helpers.h"
#include "logmodel/logdiveheader.h"
#include "logmodel/logmemoryimage.h"
#include "logmodel/logtext.h"
#include "logmodel/uddfprofilewriter.h"
#include "logmodel/uddfwaypoint.h"
#include "logmodel/uddfwriter.h"
#include "logmodel/vyloggasmanagement.h"
#include "logmodel/vyloginformation.h"
#include "logmodel/vylogsession.h"

#include "core/safefilewriter.h"

#include <QList>
#include <QStringList>

#include <utility>

namespace {

const QString UddfVersion = QStringLiteral("3.3.0");
const QString GeneratorName = QStringLiteral("Vy LumiVane");
const QString GeneratorVersion = QStringLiteral("2.0.6.1");
const QString NamesComment
    = QStringLiteral("First and Last names are not known so using <lastname> element");
const QString ScrubberComment = QStringLiteral(
    "In <scrubber> elements the dimensionless value is a 6 bit integer corresponding to the Vy "
    "Caloriq visualisation LSB at the scrubber inlet");
const QString OpenFailedText = QStringLiteral("Unable to open the target UDDF file");
const QString WriteFailedText = QStringLiteral("Unable to write the target UDDF file");

constexpr double KelvinAtZeroCelsius = 273.15;
constexpr double PascalPerBar = 100000.0;
constexpr double PascalPerMbar = 100.0;
constexpr double SecondsPerMinute = 60.0;
constexpr double GasTolerance = 0.001;
// Serial number texts start with a four-character prefix that the document leaves out.
constexpr int SerialPrefixLength = 4;
constexpr int Co2SensorFittedBit = 0x20;
constexpr int ScrubberMonitorFittedBit = 0x40;

const QString HandsetName = QStringLiteral("Handset");
// The summary's lowest temperature when no dive sample gave one.
constexpr double NoTemperature = 999.0;

struct Unit
{
    const char *id;
    const char *name;
    // The device whose code version is the unit's software, and the id of that entry.
    int deviceId;
    const char *softwareId;
};

// The units the events of the profile name: an info's ref must name an element of the document,
// or a validating reader refuses the file, so each unit is declared as a piece of equipment with
// its name (see writeUnit).
constexpr Unit Units[] = {{"c1", "Controller 1", DeviceIds::Controller1, "c1_version"},
                          {"c2", "Controller 2", DeviceIds::Controller2, "c2_version"},
                          {"display", "Display", DeviceIds::ColourDisplay, "display_version"}};

struct Sensor
{
    const char *id;
    const char *name;
};

constexpr Sensor Sensors[] = {{"o2sensor_c1_1", "C1 cell 1"}, {"o2sensor_c1_2", "C1 cell 2"},
                              {"o2sensor_c1_3", "C1 cell 3"}, {"o2sensor_c2_1", "C2 cell 1"},
                              {"o2sensor_c2_2", "C2 cell 2"}, {"o2sensor_c2_3", "C2 cell 3"}};
// Batteries, the timer and the scrubber monitor are declared by their id alone.
constexpr const char *BatteryIds[]
    = {"battery_c1_1", "battery_c1_2", "battery_c2_1", "battery_c2_2"};

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

// The reader of a document ignores a text of XML whitespace only; such a text is left out.
bool hasText(const QString &text)
{
    return !UddfVerificationText::isXmlWhitespace(text);
}

// An equipment element with its id and name.
void writeNamedElement(UddfWriter &w, const QString &element, const QString &id,
                       const QString &name)
{
    w.writeStartElement(element);
    w.writeAttribute(QStringLiteral("id"), id);
    w.writeTextElement(QStringLiteral("name"), name);
    w.writeEndElement();
}

// An equipment piece without content.
void writeIdElement(UddfWriter &w, const QString &element, const QString &id)
{
    w.writeEmptyElement(element);
    w.writeAttribute(QStringLiteral("id"), id);
}

QString dateTimeText(const LogDateTime &dateTime)
{
    return dateTime.isValid() ? UddfWriter::dateTimeText(dateTime.dateTime()) : QString();
}

// The date of the code the log holds for a device; invalid when the log has no code-version block
// for it (or one without a date).
QDate softwareDate(const LogMemoryImage &image, int deviceId)
{
    return UddfExporter::codeDate(image.codeDateText(deviceId));
}

// A unit of the rebreather, written as a dive computer or as another piece of equipment.
struct UnitEntry
{
    QString id;
    QString name;
    // The serial number; written only when hasSerial is set (even when empty).
    QString serial;
    bool hasSerial = false;
    int deviceId = 0;
    QString softwareId;
};

// A dive computer carries exactly one "softwareupdate" with the version and date of its code.
// Where the log holds no code-version block for the unit there is neither, and none is made up:
// such a unit is written as "variouspieces", which needs no software and whose id the events can
// still name.
void writeUnit(UddfWriter &w, const LogMemoryImage &image, const UnitEntry &unit, bool computer)
{
    w.writeStartElement(computer ? QStringLiteral("divecomputer")
                                 : QStringLiteral("variouspieces"));
    w.writeAttribute(QStringLiteral("id"), unit.id);
    w.writeTextElement(QStringLiteral("name"), unit.name);
    if (unit.hasSerial)
        w.writeTextElement(QStringLiteral("serialnumber"), unit.serial);
    if (computer) {
        w.writeStartElement(QStringLiteral("softwareupdate"));
        w.writeAttribute(QStringLiteral("id"), unit.softwareId);
        w.writeTextElement(QStringLiteral("softwareversion"), image.codeVersionText(unit.deviceId));
        w.writeTextElement(QStringLiteral("datetime"),
                           UddfWriter::dateText(softwareDate(image, unit.deviceId))
                               + QStringLiteral("T00:00:00"));
        w.writeEndElement();
    }
    w.writeEndElement();
}

} // namespace

UddfExporter::UddfExporter(const VyLogSession &session, const VyLogInformation &information,
                           const VyLogInformation &summary, const LogMemoryImage &image,
                           int loggingFormat)
    : m_session(session),
      m_information(information),
      m_summary(summary),
      m_image(image),
      m_loggingFormat(loggingFormat)
{
}

QString UddfExporter::xmlId(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    QString id;
    id.reserve(trimmed.size() + 1);
    for (const QChar ch : trimmed) {
        const char16_t u = ch.unicode();
        const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
        const bool other = (u >= '0' && u <= '9') || u == '.' || u == '-';
        if (id.isEmpty() && !letter)
            id += u'_';
        id += letter || other ? ch : QChar(u'_');
    }
    return id;
}

QDate UddfExporter::codeDate(const QString &text)
{
    const QStringList parts = text.split(u'/');
    if (parts.size() != 3)
        return QDate();
    return QDate(parts.at(2).toInt(), parts.at(1).toInt(), parts.at(0).toInt());
}

bool UddfExporter::holdsDive(const VyLogSession &session)
{
    return !session.diveHeaders().isEmpty() && session.diveHeaders().first()->m_hasStartOfDive;
}

UddfExporter::Result UddfExporter::exportTo(const QString &targetPath, bool anonymous)
{
    m_errorText.clear();
    if (!holdsDive(m_session))
        return NoDive;
    // Buffered for the stream writer; commit() flushes and checks before it replaces the target.
    SafeFileWriter file(targetPath, SafeFileWriter::Mode::Buffered);
    file.setTextMode(true);
    if (!file.open()) {
        m_errorText = file.targetRefused() ? file.errorString() : OpenFailedText;
        qWarning().noquote() << OpenFailedText << targetPath << file.errorString();
        return OpenFailed;
    }
    if (!write(file.device(), anonymous) || !file.commit()) {
        file.cancel();
        m_errorText = WriteFailedText;
        qWarning().noquote() << WriteFailedText << targetPath << file.errorString();
        return WriteFailed;
    }
    return Written;
}

bool UddfExporter::write(QIODevice *device, bool anonymous)
{
    if (!holdsDive(m_session))
        return false;
    UddfWriter w(device);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("uddf"));
    w.writeAttribute(QStringLiteral("version"), UddfVersion);
    writeGenerator(w);
    bool scrubberMonitor = false;
    writeDiver(w, anonymous, scrubberMonitor);
    writeDiveSite(w);
    writeGasDefinitions(w);
    writeProfileData(w, scrubberMonitor);
    w.writeStartElement(QStringLiteral("applicationdata"));
    w.writeStartElement(QStringLiteral("vycorvane"));
    w.writeVerificationCode();
    w.writeEndDocument();
    return !w.hasError();
}

void UddfExporter::writeGenerator(UddfWriter &w) const
{
    w.writeStartElement(QStringLiteral("generator"));
    w.writeTextElement(QStringLiteral("name"), GeneratorName);
    w.writeTextElement(QStringLiteral("type"), QStringLiteral("logbook"));
    w.writeStartElement(QStringLiteral("manufacturer"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("vy_corvane"));
    w.writeTextElement(QStringLiteral("name"), QStringLiteral("Corvane Ltd."));
    w.writeEndElement();
    w.writeTextElement(QStringLiteral("version"), GeneratorVersion);
    const QDateTime generated = m_generated.isValid() ? m_generated : QDateTime::currentDateTime();
    w.writeTextElement(QStringLiteral("datetime"), UddfWriter::dateTimeText(generated));
    w.writeEndElement();
}

// A "personal" element: the names are not known apart, so the whole name goes in lastname
// after an empty firstname.
void UddfExporter::writePersonal(UddfWriter &w, const QString &name, bool known)
{
    w.writeStartElement(QStringLiteral("personal"));
    if (known)
        w.writeComment(NamesComment);
    w.writeTextElement(QStringLiteral("firstname"), QString());
    w.writeTextElement(QStringLiteral("lastname"), known ? name : QString());
    w.writeEndElement();
}

void UddfExporter::writeDiver(UddfWriter &w, bool anonymous, bool &scrubberMonitor) const
{
    w.writeStartElement(QStringLiteral("diver"));
    w.writeStartElement(QStringLiteral("owner"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("owner"));
    writePersonal(w, m_image.ownerName(DeviceIds::MonoDisplay), !anonymous);

    // The handset, then the units that raise the events of the profile. Those whose software the
    // log knows come first as dive computers; the others follow the rebreather, where the schema
    // places other equipment.
    QList<UnitEntry> units;
    UnitEntry handset;
    handset.id = xmlId(m_image.idText(DeviceIds::MonoDisplay), QStringLiteral("divecomputer"));
    handset.name = HandsetName;
    handset.serial = m_image.serialText(DeviceIds::MonoDisplay).mid(SerialPrefixLength);
    handset.hasSerial = true;
    handset.deviceId = DeviceIds::ColourDisplay;
    handset.softwareId = QStringLiteral("displayversion");
    units << handset;
    for (const Unit &unit : Units) {
        UnitEntry entry;
        entry.id = str(unit.id);
        entry.name = str(unit.name);
        entry.deviceId = unit.deviceId;
        entry.softwareId = str(unit.softwareId);
        units << entry;
    }
    const auto softwareKnown
        = [this](const UnitEntry &unit) { return softwareDate(m_image, unit.deviceId).isValid(); };

    w.writeStartElement(QStringLiteral("equipment"));
    for (const UnitEntry &unit : std::as_const(units)) {
        if (softwareKnown(unit))
            writeUnit(w, m_image, unit, true);
    }

    w.writeStartElement(QStringLiteral("rebreather"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("rebreather"));
    w.writeTextElement(QStringLiteral("name"), QStringLiteral("Rebreather"));
    for (const char *battery : BatteryIds)
        writeIdElement(w, QStringLiteral("battery"), str(battery));
    const int fitted = m_summary.m_equipmentFlags;
    if (fitted & Co2SensorFittedBit)
        writeNamedElement(w, QStringLiteral("co2sensor"), QStringLiteral("co2sensor"),
                          QStringLiteral("CO2 sensor"));
    for (const Sensor &sensor : Sensors)
        writeNamedElement(w, QStringLiteral("o2sensor"), str(sensor.id), str(sensor.name));
    scrubberMonitor = (fitted & ScrubberMonitorFittedBit) != 0;
    if (scrubberMonitor) {
        writeIdElement(w, QStringLiteral("scrubbermonitor"), QStringLiteral("caloriq"));
        w.writeComment(ScrubberComment);
    }
    writeIdElement(w, QStringLiteral("timerdevice"), QStringLiteral("elapsed_on_time"));
    w.writeEndElement(); // rebreather
    for (const UnitEntry &unit : std::as_const(units)) {
        if (!softwareKnown(unit))
            writeUnit(w, m_image, unit, false);
    }
    w.writeEndElement(); // equipment
    w.writeEndElement(); // owner

    w.writeStartElement(QStringLiteral("buddy"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("buddy1"));
    writePersonal(w, partnerText(), hasText(partnerText()));
    w.writeEndElement();
    w.writeEndElement(); // diver
}

// The texts as the saved log holds them: an edited text the log cannot keep as typed is written
// as it reads back from the log, so an export made before the log is opened again says the same
// as one made after.
QString UddfExporter::partnerText() const
{
    return LogText::stored(m_information.partner());
}

QString UddfExporter::diveSiteText() const
{
    return LogText::stored(m_information.diveSite());
}

QString UddfExporter::locationText() const
{
    return LogText::stored(m_information.location());
}

QString UddfExporter::notesText() const
{
    return LogText::stored(m_information.notes());
}

bool UddfExporter::hasSite() const
{
    return hasText(diveSiteText()) || hasText(locationText());
}

// A site needs a name: without a Dive Site text and a Location there is no site to write (and
// the dive links to none). A Location without a Dive Site keeps its site with an empty name,
// so the place the user entered is not lost.
void UddfExporter::writeDiveSite(UddfWriter &w) const
{
    if (!hasSite())
        return;
    w.writeStartElement(QStringLiteral("divesite"));
    w.writeStartElement(QStringLiteral("site"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("site1"));
    w.writeTextElement(QStringLiteral("name"),
                       hasText(diveSiteText()) ? diveSiteText() : QString());
    if (hasText(locationText())) {
        w.writeStartElement(QStringLiteral("geography"));
        w.writeTextElement(QStringLiteral("location"), locationText());
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
}

void UddfExporter::writeGasDefinitions(UddfWriter &w) const
{
    const VyLogGasManagement &gases = m_session.gasManagement();
    const unsigned mixes = UddfWaypoint::definedMixes(gases);
    // A log without mixes has no gas definitions.
    if (!mixes)
        return;
    w.writeStartElement(QStringLiteral("gasdefinitions"));
    for (int gas = 1; gas <= UddfWaypoint::Mixes; ++gas) {
        if (!(mixes & (1u << (gas - 1))))
            continue;
        const int o2 = gases.m_o2Percent[gas];
        const int he = gases.m_hePercent[gas];
        const int n2 = 100 - o2 - he;
        w.writeStartElement(QStringLiteral("mix"));
        w.writeAttribute(QStringLiteral("id"), UddfWaypoint::mixId(gas));
        w.writeTextElement(QStringLiteral("name"), GasMixName(o2, he).toLower());
        w.writeTextElement(QStringLiteral("o2"), UddfWriter::fixed(o2 / 100.0, 3));
        if (!ApproxEqual(n2, 0.0, GasTolerance))
            w.writeTextElement(QStringLiteral("n2"), UddfWriter::fixed(n2 / 100.0, 3));
        if (!ApproxEqual(he, 0.0, GasTolerance))
            w.writeTextElement(QStringLiteral("he"), UddfWriter::fixed(he / 100.0, 3));
        w.writeEndElement();
    }
    w.writeEndElement();
}

void UddfExporter::writeProfileData(UddfWriter &w, bool scrubberMonitor) const
{
    const LogDiveHeader &header = *m_session.diveHeaders().first();
    w.writeStartElement(QStringLiteral("profiledata"));
    w.writeStartElement(QStringLiteral("repetitiongroup"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("rg1"));

    w.writeStartElement(QStringLiteral("dive"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("dive"));
    w.writeStartElement(QStringLiteral("informationbeforedive"));
    if (hasSite()) {
        w.writeEmptyElement(QStringLiteral("link"));
        w.writeAttribute(QStringLiteral("ref"), QStringLiteral("site1"));
    }
    if (hasText(partnerText())) {
        w.writeEmptyElement(QStringLiteral("link"));
        w.writeAttribute(QStringLiteral("ref"), QStringLiteral("buddy1"));
    }
    // A dive number is a positive count; a header without one leaves it out.
    if (m_summary.m_logDiveNumber > 0)
        w.writeTextElement(QStringLiteral("divenumber"),
                           QString::number(m_summary.m_logDiveNumber));
    w.writeTextElement(QStringLiteral("datetime"), dateTimeText(m_summary.m_diveDateTime));
    w.writeTextElement(QStringLiteral("airtemperature"),
                       UddfWriter::fixed(m_summary.m_airTemperature + KelvinAtZeroCelsius, 1));
    // Whole seconds since the previous dive; without a known (and earlier) previous end the
    // interval is unknown, which the standard writes as infinity.
    w.writeStartElement(QStringLiteral("surfaceintervalbeforedive"));
    const bool datesKnown
        = header.m_previousDiveEndTime.isValid() && m_session.startOfDiveDateTime().isValid();
    const qint64 passed = datesKnown
        ? LogDateTime::secondsBetween(header.m_previousDiveEndTime, m_session.startOfDiveDateTime())
        : -1;
    if (passed >= 0)
        w.writeTextElement(QStringLiteral("passedtime"), QString::number(passed));
    else
        w.writeEmptyElement(QStringLiteral("infinity"));
    w.writeEndElement();
    const double surfaceMbar
        = m_loggingFormat == 1 ? header.m_postAmbientPressure : header.m_startSurfacePressure;
    w.writeTextElement(QStringLiteral("surfacepressure"),
                       UddfWriter::fixed(surfaceMbar * PascalPerMbar, 1));
    w.writeEndElement(); // informationbeforedive

    // A format-1 log records the water temperature only in the records of its scrubber
    // monitor; the samples of one without them hold no temperature.
    const bool temperatures = m_loggingFormat >= 2 || header.m_hasScrubberRecord;
    w.writeStartElement(QStringLiteral("samples"));
    UddfProfileWriter profile(w, scrubberMonitor,
                              UddfWaypoint::definedMixes(m_session.gasManagement()),
                              m_session.startOfDiveTime(), m_session.endOfDiveTime());
    profile.setTemperatureRecorded(temperatures);
    profile.writeSamples(m_session.samples());
    w.writeEndElement(); // samples

    w.writeStartElement(QStringLiteral("informationafterdive"));
    w.writeTextElement(QStringLiteral("diveduration"), UddfWriter::fixed(m_summary.m_diveTime, 1));
    w.writeTextElement(QStringLiteral("greatestdepth"), UddfWriter::fixed(m_summary.m_maxDepth, 1));
    w.writeTextElement(QStringLiteral("highestpo2"),
                       UddfWriter::fixed(m_summary.m_highestPpo2 * PascalPerBar, 1));
    // A summary without dive samples has no lowest temperature.
    if (temperatures && m_summary.m_lowestTemperature < NoTemperature)
        w.writeTextElement(
            QStringLiteral("lowesttemperature"),
            UddfWriter::fixed(m_summary.m_lowestTemperature + KelvinAtZeroCelsius, 1));
    w.writeStartElement(QStringLiteral("timer"));
    w.writeAttribute(QStringLiteral("ref"), QStringLiteral("elapsed_on_time"));
    w.writeCharacters(UddfWriter::shortest(m_summary.m_elapsedOnTime * SecondsPerMinute));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("notes"));
    w.writeStartElement(QStringLiteral("para"));
    w.writeCharacters(notesText(), false);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement(); // informationafterdive
    w.writeEndElement(); // dive
    w.writeEndElement(); // repetitiongroup
    w.writeEndElement(); // profiledata
}
