/*
 * Holds the diver's dive information (texts, conditions, dive types, position) and the dive's
 * summary values, and converts the information to and from log lines. A single table,
 * InformationLines, maps each information record type to its kind and member. decodeLine,
 * shownText, lineText, writtenLine, lines and isTextRecord all look up that table, so a new record
 * needs one row there. The setters pass through storeText, storeCode and storePosition, which emit
 * modified only on a real change, while decodeLine and clear write fields without emitting. A
 * condition code indexes both the English report tables and the translated choice lists, so their
 * entries must keep the same order.
 */
#include "logmodel/vyloginformation.h"

#include "core/helpers.h"
#include "core/recordtypes.h"
#include "logmodel/logtext.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// A line is its type pair, the payload and the check pair.
constexpr int TypeChars = 2;
// Two type characters plus two check characters.
constexpr int LineOverhead = 4;
// A condition line: type pair, one code pair, check pair.
constexpr int CodeLineLength = 6;
// Flags 0-18 need 42 characters; the DPV flag, added later, 44.
constexpr int FlagsLineLength = 42;
constexpr int FullFlagsLineLength = 44;
constexpr int PositionPartCount = 10;
// A position payload whose bytes 1-3 are all below this carries degrees, minutes and seconds as
// binary bytes rather than as text.
constexpr int BytePositionLimit = 32;
// Two positions closer than a millionth of a degree count as the same, so re-entering the shown
// value does not mark the log changed.
constexpr double PositionTolerance = 0.000001;

// English names for the printed report, indexed by the stored code; for example, weather code 2 is
// "Mist".
const char *const WeatherTexts[] = {"Clear", "Cloudy", "Mist", "Rain", "Snow"};
const char *const WindDirectionTexts[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
const char *const WindSpeedTexts[] = {
    "Force 0, 0-1 Knots",   "Force 1, 1-3 Knots",   "Force 2, 3-6 Knots",   "Force 3, 6-10 Knots",
    "Force 4, 10-15 Knots", "Force 5, 15-21 Knots", "Force 6, 21-27 Knots", "Force 7, 27-33 Knots",
    "Force 8, 33-40 Knots", "Force 9, 40-47 Knots", "Force 10+, 47 Knots+",
};
const char *const SeaStateTexts[]
    = {"Calm", "Smooth", "Slight", "Moderate", "Rough", "Very Rough", "High"};

// Indexed by dive-type flag, so the order must follow the flags; the static_assert below checks
// only the count.
const char *const DiveTypeNames[] = {
    QT_TRANSLATE_NOOP("VyLogInformation", "Sea"),
    QT_TRANSLATE_NOOP("VyLogInformation", "River"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Lake / Quarry"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Cave"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Reef"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Wall"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Wreck"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Drift"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Shore"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Education"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Instruction"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Night"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Search"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Recovery"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Research"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Photo"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Sight Seeing"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Ice"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Other"),
    QT_TRANSLATE_NOOP("VyLogInformation", "DPV"),
};
static_assert(sizeof(DiveTypeNames) / sizeof(DiveTypeNames[0]) == VyLogInformation::DiveTypeCount,
              "one name per dive-type flag");

// The entries of the form's condition lists. The printed report names the codes in its own
// words (above).
const char *const WeatherChoices[] = {
    QT_TRANSLATE_NOOP("VyLogInformation", "Clear"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Cloudy"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Mist / Fog"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Rain"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Snow"),
};
const char *const WindDirectionChoices[] = {
    QT_TRANSLATE_NOOP("VyLogInformation", "N"), QT_TRANSLATE_NOOP("VyLogInformation", "NE"),
    QT_TRANSLATE_NOOP("VyLogInformation", "E"), QT_TRANSLATE_NOOP("VyLogInformation", "SE"),
    QT_TRANSLATE_NOOP("VyLogInformation", "S"), QT_TRANSLATE_NOOP("VyLogInformation", "SW"),
    QT_TRANSLATE_NOOP("VyLogInformation", "W"), QT_TRANSLATE_NOOP("VyLogInformation", "NW"),
};
// The speeds are spaced so that the knots line up in the list.
const char *const WindSpeedChoices[] = {
    QT_TRANSLATE_NOOP("VyLogInformation", "Force 0        0 - 1 Knots"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Force 1        1 - 3 Knots"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Force 2        3 - 6 Knots"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Force 3        6 - 10 Knots"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Force 4      10 - 15 Knots"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Force 5      15 - 21 Knots"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Force 6      21 - 27 Knots"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Force 7      27 - 33 Knots"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Force 8      33 - 40 Knots"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Force 9      40 - 47 Knots"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Force 10+ 47 Knots+"),
};
const char *const SeaStateChoices[] = {
    QT_TRANSLATE_NOOP("VyLogInformation", "Calm"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Smooth"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Slight"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Moderate"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Rough"),
    QT_TRANSLATE_NOOP("VyLogInformation", "Very Rough"),
    QT_TRANSLATE_NOOP("VyLogInformation", "High"),
};

// Translated in the same "VyLogInformation" context that QT_TRANSLATE_NOOP marked, and built
// afresh on each call so the list follows the current language.
template<std::size_t N>
QStringList translatedList(const char *const (&table)[N])
{
    QStringList list;
    list.reserve(qsizetype(N));
    for (const char *entry : table)
        list << QCoreApplication::translate("VyLogInformation", entry);
    return list;
}

template<std::size_t N>
QString tableText(const char *const (&table)[N], int code)
{
    // A code outside the table gives an empty text; for example, weather code 5 finds nothing in a
    // table of five entries.
    return code >= 0 && code < int(N) ? QString::fromLatin1(table[code]) : QString();
}

// The names, translated once at first use.
const QStringList &diveTypeNames()
{
    // The static is built once, so a language change after the first call does not reach these
    // names.
    static const QStringList names = [] {
        QStringList list;
        for (const char *name : DiveTypeNames)
            list << QCoreApplication::translate("VyLogInformation", name);
        return list;
    }();
    return names;
}

// The byte of the hex pair at `pos`; 0 when the pair is missing or not hexadecimal.
int pairValue(const QString &text, int pos)
{
    // Both digits must lie inside the text: in "8A1" the pair at 2 reads as 0.
    if (pos < 0 || pos + 1 >= text.size())
        return 0;
    const int high = HexDigitValue(text.at(pos).unicode());
    const int low = HexDigitValue(text.at(pos + 1).unicode());
    // "3F" gives 0x3F = 63; "G1" gives 0.
    return (high < 0 || low < 0) ? 0 : (high << 4) | low;
}

// A degrees, minutes or seconds part of a position text; 0 when it is no finite number.
double positionNumber(const QString &part)
{
    bool ok = false;
    const double value = part.trimmed().toDouble(&ok);
    // " 12.3" gives 12.3; " N" or "inf" gives 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

QString typeText(int type)
{
    // Two upper-case hex digits, so 0xA0 gives "A0".
    return ToHex(quint64(type), 2);
}

// The code of a condition line: its one payload pair. A line of any other length holds no code:
// loading leaves the condition as it was, and nothing is shown for the line.
std::optional<int> lineCode(const QString &line)
{
    if (line.size() != CodeLineLength)
        return std::nullopt;
    // The code is the byte at characters 2-3: a payload pair "03" gives code 3.
    return pairValue(line, TypeChars);
}

} // namespace

VyLogInformation::VyLogInformation(QObject *parent) : QObject(parent) { }

void VyLogInformation::clear()
{
    // Clearing does not emit modified.
    m_location.clear();
    m_diveSite.clear();
    m_visibility.clear();
    m_partner.clear();
    m_diveBoat.clear();
    m_diveNumber.clear();
    m_otherText.clear();
    m_notes.clear();
    // Code 0 selects the first entry of each condition list.
    m_weather = m_windDirection = m_windSpeed = m_seaState = 0;
    m_diveTypeFlags.fill(false);
    m_latitude = m_longitude = 0;

    m_surfaceInterval = 0;
    m_peakCns = m_peakOtu = m_gfLow = m_gfHigh = m_conservatism = 0;
    m_highestC1Ppo2 = m_lowestC1Ppo2 = m_highestC2Ppo2 = m_lowestC2Ppo2 = 0;
    m_highestPpo2 = m_lowestPpo2 = m_peakSetpoint = 0;
    m_maxDepth = m_averageDepth = m_maxAmbientPressure = 0;
    m_airTemperature = m_atmosphericPressure = m_lowestTemperature = m_diveTime = 0;
    m_durationText1.clear();
    m_durationText2.clear();
    m_diveTimeText.clear();
    m_surfaceIntervalText.clear();
    m_totalTimeSwitchedOn = m_totalDiveTime = m_elapsedOnTime = 0;
    m_logDiveNumber = m_absorbentType = m_equipmentFlags = 0;
    m_alarmCounters.fill(0);
    // The summary flag and the restart flags are reset too, so a cleared object reports no
    // summary.
    m_summaryPresent = m_coldRestartSeen = m_warmRestartSeen = false;
    m_diveDateTime.clear();
}

bool VyLogInformation::diveTypeFlag(int index) const
{
    // An index outside 0 to DiveTypeCount - 1 reads as unset.
    return index >= 0 && index < DiveTypeCount && m_diveTypeFlags[index];
}

void VyLogInformation::storeText(QString &field, const QString &text)
{
    // No signal is sent when the text is unchanged, so storing the shown text again does not mark
    // the log changed.
    if (field == text)
        return;
    field = text;
    emit modified(true);
}

void VyLogInformation::storeCode(int &field, int code)
{
    if (field == code)
        return;
    field = code;
    emit modified(true);
}

void VyLogInformation::storePosition(double &field, double degrees)
{
    // NaN or infinite input is ignored, and a difference below PositionTolerance counts as no
    // change.
    if (!std::isfinite(degrees) || std::fabs(degrees - field) < PositionTolerance)
        return;
    field = degrees;
    emit modified(true);
}

void VyLogInformation::setLocation(const QString &text)
{
    storeText(m_location, text);
}

void VyLogInformation::setDiveSite(const QString &text)
{
    storeText(m_diveSite, text);
}

void VyLogInformation::setVisibility(const QString &text)
{
    storeText(m_visibility, text);
}

void VyLogInformation::setPartner(const QString &text)
{
    storeText(m_partner, text);
}

void VyLogInformation::setDiveBoat(const QString &text)
{
    storeText(m_diveBoat, text);
}

void VyLogInformation::setDiveNumber(const QString &text)
{
    storeText(m_diveNumber, text);
}

void VyLogInformation::setOtherText(const QString &text)
{
    storeText(m_otherText, text);
}

void VyLogInformation::setNotes(const QString &text)
{
    storeText(m_notes, text);
}

void VyLogInformation::setWeather(int code)
{
    storeCode(m_weather, code);
}

void VyLogInformation::setWindDirection(int code)
{
    storeCode(m_windDirection, code);
}

void VyLogInformation::setWindSpeed(int code)
{
    storeCode(m_windSpeed, code);
}

void VyLogInformation::setSeaState(int code)
{
    storeCode(m_seaState, code);
}

void VyLogInformation::setDiveTypeFlag(int index, bool set)
{
    // An out-of-range index or an unchanged flag gives no change and no signal.
    if (index < 0 || index >= DiveTypeCount || m_diveTypeFlags[index] == set)
        return;
    m_diveTypeFlags[index] = set;
    emit modified(true);
}

void VyLogInformation::setLatitude(double degrees)
{
    storePosition(m_latitude, degrees);
}

void VyLogInformation::setLongitude(double degrees)
{
    storePosition(m_longitude, degrees);
}

QString VyLogInformation::weatherText() const
{
    return tableText(WeatherTexts, m_weather);
}

QString VyLogInformation::windDirectionText() const
{
    return tableText(WindDirectionTexts, m_windDirection);
}

QString VyLogInformation::windSpeedText() const
{
    return tableText(WindSpeedTexts, m_windSpeed);
}

QString VyLogInformation::seaStateText() const
{
    return tableText(SeaStateTexts, m_seaState);
}

QString VyLogInformation::diveTypeText() const
{
    QStringList entries;
    // Flags below DiveTypeOther use their translated names in flag order; the Other and DPV
    // entries are added after them.
    for (int i = 0; i < DiveTypeOther; ++i) {
        if (m_diveTypeFlags[i])
            entries << diveTypeNames().at(i);
    }
    // The diver's own word stands for "Other".
    if (m_diveTypeFlags[DiveTypeOther])
        entries << m_otherText;
    // DPV is always last: with Sea, Other (text "Pier") and DPV set, the result is "Sea, Pier,
    // DPV".
    if (m_diveTypeFlags[DiveTypeDpv])
        entries << diveTypeNames().at(DiveTypeDpv);
    return entries.join(QStringLiteral(", "));
}

QString VyLogInformation::latLongText() const
{
    QString text;
    // LatLongText fills the string passed to it.
    LatLongText(m_latitude, m_longitude, text);
    return text;
}

QString VyLogInformation::textLine(const QString &type, const QString &text)
{
    // One byte a character, as stored logs hold their texts; what Latin-1 has no byte for is
    // stored in its plain form or as "?", never as another character (see LogText).
    const QByteArray bytes = LogText::bytes(text);
    QString line = type;
    line.reserve(type.size() + 2 * bytes.size() + 2);
    // Two upper-case hex digits per byte, so "Ab" becomes "4162".
    line += QLatin1String(bytes.toHex().toUpper());
    return line + LineChecksumHex(line);
}

QString VyLogInformation::numberLine(const QString &type, int code)
{
    // The code as two hex digits after the type: code 3 gives the type followed by "03".
    const QString line = type + ToHex(quint64(qint64(code)), 2);
    return line + LineChecksumHex(line);
}

QString VyLogInformation::locationLine() const
{
    return writtenLine(RecordType::InfoLocation);
}

QString VyLogInformation::diveSiteLine() const
{
    return writtenLine(RecordType::InfoDiveSite);
}

QString VyLogInformation::visibilityLine() const
{
    return writtenLine(RecordType::InfoVisibility);
}

QString VyLogInformation::partnerLine() const
{
    return writtenLine(RecordType::InfoPartner);
}

QString VyLogInformation::diveBoatLine() const
{
    return writtenLine(RecordType::InfoDiveBoat);
}

QString VyLogInformation::latLongLine() const
{
    return writtenLine(RecordType::InfoLatLong);
}

QString VyLogInformation::weatherLine() const
{
    return writtenLine(RecordType::InfoWeather);
}

QString VyLogInformation::windDirectionLine() const
{
    return writtenLine(RecordType::InfoWindDirection);
}

QString VyLogInformation::windSpeedLine() const
{
    return writtenLine(RecordType::InfoWindSpeed);
}

QString VyLogInformation::seaStateLine() const
{
    return writtenLine(RecordType::InfoSeaState);
}

QString VyLogInformation::diveTypeFlagsLine() const
{
    return writtenLine(RecordType::InfoDiveTypeFlags);
}

QString VyLogInformation::otherTextLine() const
{
    return writtenLine(RecordType::InfoOtherText);
}

QString VyLogInformation::notesLine() const
{
    return writtenLine(RecordType::InfoNotes);
}

QString VyLogInformation::diveNumberLine() const
{
    return writtenLine(RecordType::InfoDiveNumber);
}

QStringList VyLogInformation::conditionChoices(Condition condition)
{
    switch (condition) {
    case Condition::Weather:
        return translatedList(WeatherChoices);
    case Condition::WindDirection:
        return translatedList(WindDirectionChoices);
    case Condition::WindSpeed:
        return translatedList(WindSpeedChoices);
    case Condition::SeaState:
        return translatedList(SeaStateChoices);
    }
    // Reached only for a value outside the four conditions.
    return QStringList();
}

// Every dive-information line, in the order of their record types (0x8A has no line).
const VyLogInformation::InformationLine VyLogInformation::InformationLines[] = {
    {RecordType::InfoLocation, LineKind::Text, &VyLogInformation::m_location, nullptr, {}},
    {RecordType::InfoDiveSite, LineKind::Text, &VyLogInformation::m_diveSite, nullptr, {}},
    {RecordType::InfoVisibility, LineKind::Text, &VyLogInformation::m_visibility, nullptr, {}},
    {RecordType::InfoPartner, LineKind::Text, &VyLogInformation::m_partner, nullptr, {}},
    {RecordType::InfoDiveBoat, LineKind::Text, &VyLogInformation::m_diveBoat, nullptr, {}},
    {RecordType::InfoLatLong, LineKind::Position, nullptr, nullptr, {}},
    {RecordType::InfoWeather, LineKind::Code, nullptr, &VyLogInformation::m_weather,
     Condition::Weather},
    {RecordType::InfoWindDirection, LineKind::Code, nullptr, &VyLogInformation::m_windDirection,
     Condition::WindDirection},
    {RecordType::InfoWindSpeed, LineKind::Code, nullptr, &VyLogInformation::m_windSpeed,
     Condition::WindSpeed},
    {RecordType::InfoSeaState, LineKind::Code, nullptr, &VyLogInformation::m_seaState,
     Condition::SeaState},
    {RecordType::InfoDiveTypeFlags, LineKind::DiveTypeFlags, nullptr, nullptr, {}},
    {RecordType::InfoOtherText, LineKind::Text, &VyLogInformation::m_otherText, nullptr, {}},
    {RecordType::InfoNotes, LineKind::Text, &VyLogInformation::m_notes, nullptr, {}},
    {RecordType::InfoDiveNumber, LineKind::Text, &VyLogInformation::m_diveNumber, nullptr, {}},
};

// A linear search of the table; returns null for any type without a row.
const VyLogInformation::InformationLine *VyLogInformation::informationLine(int recordType)
{
    for (const InformationLine &line : InformationLines) {
        if (line.type == recordType)
            return &line;
    }
    return nullptr;
}

QString VyLogInformation::lineText(const InformationLine &line) const
{
    const QString type = typeText(line.type);
    switch (line.kind) {
    case LineKind::Text:
        // Reads the QString member that the row points at.
        return textLine(type, this->*line.text);
    case LineKind::Position:
        // Written in the text form that LatLongText produces, the same form decodePosition splits.
        return textLine(type, latLongText());
    case LineKind::Code:
        return numberLine(type, this->*line.code);
    case LineKind::DiveTypeFlags: {
        QString text = type;
        // Every flag is written, "01" when set and "00" when clear, so a written line carries all
        // DiveTypeCount flags and decodeLine reads every one of them back.
        for (bool flag : m_diveTypeFlags)
            text += flag ? QStringLiteral("01") : QStringLiteral("00");
        return text + LineChecksumHex(text);
    }
    }
    return QString();
}

QString VyLogInformation::writtenLine(int recordType) const
{
    const InformationLine *line = informationLine(recordType);
    // An unknown record type gives an empty line.
    return line ? lineText(*line) : QString();
}

QStringList VyLogInformation::lines() const
{
    QStringList list;
    // One line per table row, in table order.
    for (const InformationLine &line : InformationLines)
        list << lineText(line);
    return list;
}

bool VyLogInformation::isTextRecord(int recordType)
{
    const InformationLine *line = informationLine(recordType);
    // Position lines count as text because their payload is text, read by payloadText like the
    // others.
    return line && (line->kind == LineKind::Text || line->kind == LineKind::Position);
}

// The bytes between the type pair and the check pair, one Latin-1 character each; a digit left
// over after the last whole pair reads as a byte of its own (HexToLatin1).
QString VyLogInformation::payloadText(const QString &line)
{
    // A line of 8 characters has a 4-character payload, characters 2-5; a line of 4 characters or
    // fewer has none.
    const qsizetype length = line.size() - LineOverhead;
    return length > 0 ? HexToLatin1(line.mid(TypeChars, length)) : QString();
}

std::optional<QString> VyLogInformation::shownText(int recordType, const QString &line)
{
    const InformationLine *entry = informationLine(recordType);
    if (!entry)
        return std::nullopt;
    switch (entry->kind) {
    case LineKind::Text:
    case LineKind::Position:
        return payloadText(line);
    case LineKind::Code:
        // A code past the end of the list gives an empty text, as QStringList::value does, rather
        // than no value.
        if (const std::optional<int> code = lineCode(line))
            return conditionChoices(entry->condition).value(*code);
        return std::nullopt;
    case LineKind::DiveTypeFlags:
        // Flag lines are never shown as text.
        return std::nullopt;
    }
    return std::nullopt;
}

void VyLogInformation::decodeLine(int recordType, const QString &line)
{
    const InformationLine *entry = informationLine(recordType);
    if (!entry || line.size() < LineOverhead)
        return; // not an information line, or not even a type and a check pair
    switch (entry->kind) {
    case LineKind::Text:
        // Loading writes the member directly and emits no modified.
        this->*entry->text = payloadText(line);
        return;
    case LineKind::Position:
        // decodePosition may leave both coordinates untouched when the payload is in binary form.
        decodePosition(line);
        return;
    case LineKind::Code:
        // A line of the wrong length keeps the code already held.
        if (const std::optional<int> code = lineCode(line))
            this->*entry->code = *code;
        return;
    case LineKind::DiveTypeFlags: {
        if (line.size() < FlagsLineLength)
            return;
        // A 42- or 43-character line has no DPV flag, so that flag keeps its value; 44 or more
        // reads every flag.
        const int count = line.size() >= FullFlagsLineLength ? DiveTypeCount : DiveTypeDpv;
        for (int i = 0; i < count; ++i)
            m_diveTypeFlags[i] = pairValue(line, TypeChars + 2 * i) != 0;
        return;
    }
    }
}

void VyLogInformation::decodePosition(const QString &line)
{
    // The payload without its type and check pairs, still in hex.
    const QString payload = line.mid(TypeChars, line.size() - LineOverhead);
    bool byteForm = true;
    // A text position holds printable characters here, and those are 32 or more, so only a binary
    // payload passes all three tests.
    for (int pair = 1; pair <= 3; ++pair)
        byteForm = byteForm && pairValue(payload, 2 * pair) < BytePositionLimit;
    if (byteForm)
        return; // binary degrees, minutes and seconds: no position is taken from them

    // "51° 30' 12.3'' N, 0° 7' 39.9'' W": the single quote matches before the doubled one, so
    // each seconds mark leaves an empty part and the hemisphere is the part after it.
    static const QRegularExpression separators(QStringLiteral("(,|\u00B0|'|'')"));
    const QStringList parts = payloadText(line).split(separators);
    // "51° 30' 12.3'' N, 0° 7' 39.9'' W" splits into ten parts: "51", " 30", " 12.3", "", " N", "
    // 0", " 7", " 39.9", "", " W". Fewer parts means the text is no position, and both coordinates
    // return to 0.
    if (parts.size() < PositionPartCount) {
        m_latitude = 0;
        m_longitude = 0;
        return;
    }
    // Parts 0-2 and 5-7 hold the numbers; parts 4 and 9 are the hemisphere texts passed to
    // DmsToDegrees.
    m_latitude = DmsToDegrees(positionNumber(parts[0]), positionNumber(parts[1]),
                              positionNumber(parts[2]), parts[4]);
    m_longitude = DmsToDegrees(positionNumber(parts[5]), positionNumber(parts[6]),
                               positionNumber(parts[7]), parts[9]);
}

quint64 VyLogInformation::alarmMask() const
{
    quint64 mask = 0;
    // Bit i is set when alarm counter i is above zero: counters 0, 3, 0, 1 give 0b1010 = 10.
    for (int i = 0; i < AlarmCount; ++i) {
        if (m_alarmCounters[i] > 0)
            mask |= quint64(1) << i;
    }
    return mask;
}
