/*
 * Classifies and splits the lines of a log file. textLines turns UTF-8 bytes into lines without
 * their line endings, and headerLineKind tells program version, date and time header lines from
 * record lines. The date-time parsers read six consecutive two-character hex fields into a
 * LogDateTime, and the optional variant clears it for an all-zero field. recordTypeName maps a
 * record type number to its display name in logging format 1 or in formats 2 and 3, from a static
 * table searched on every call.
 */
#include "logmodel/loglineformat.h"

#include "logmodel/logdatetime.h"
#include "logmodel/loglinefields.h"

#include <QStringList>

#include <algorithm>

namespace {

// Prefixes of a program version line, tested in this order.
const char *const ProgramPrefixes[] = {
    "Kel Test Suite Version",  "Vy Parlex Version",   "Vy Tetherly Version",
    "Vy Brinehold PC Version", "Vy LumiVane Version",
};

// A null name means the type has no name in that format, and recordTypeName then returns an empty
// QString.
struct RecordTypeName
{
    int type;
    const char *format1; // nullptr: no name in logging format 1
    const char *format23; // nullptr: no name in logging formats 2 and 3
};

// Searched linearly by recordTypeName; the first entry with a matching type is used.
const RecordTypeName RecordTypeNames[] = {
    {0x00, "Power On", "Power On"},
    {0x01, "Post", "Post"},
    {0x02, "Calib. Comb", "Calib. Comb."},
    {0x03, "Start of Dive", "Start of Dive"},
    {0x04, "Caloriq 1", nullptr},
    {0x06, "PPO2", "PPO2"},
    {0x07, "Mode Change", nullptr},
    {0x08, "End of Dive", "End of Dive"},
    {0x09, "Gas Mixes", "Gas Mixes"},
    {0x0A, "Gas Press.", "Gas Press."},
    {0x0B, "Time Stamp", nullptr},
    {0x0C, "Deco", "Deco"},
    {0x0D, "Configuration", "Configuration"},
    {0x10, nullptr, "FRC Timestamp"},
    {0x13, "Continuation ", "Continuation "},
    {0x14, "Caloriq 1B", "Scrubber Temp"},
    {0x19, "Gas Mixes Ex", nullptr},
    {0x1A, "Gas Press. Ex", nullptr},
    {0x1B, "Time Stamp UW", nullptr},
    {0x1C, "Warm Restart", "Warm Restart"},
    {0x1D, "Cold Restart", "Cold Restart"},
    {0x20, "Diver ID", nullptr},
    {0x21, nullptr, "Tissue N1"},
    {0x22, nullptr, "Tissue N2"},
    {0x23, nullptr, "Tissue N3"},
    {0x24, nullptr, "Tissue H1"},
    {0x25, nullptr, "Tissue H2"},
    {0x26, nullptr, "Tissue H3"},
    {0x30, "Solenoid C1", nullptr},
    {0x31, "Solenoid C2", nullptr},
    {0x32, "Solenoid C1 P", "Solenoid Injt"},
    {0x33, "Solenoid C2 P", nullptr},
    {0x40, "CO2 Test", "CO2 Test"},
    {0x41, nullptr, "Battery Gge 1"},
    {0x42, nullptr, "Battery Gge 2"},
    {0x46, nullptr, "PPO2 Booster"},
    {0x52, nullptr, "Calib. O2"},
    {0x53, nullptr, "Calib. CO2"},
    {0x58, nullptr, "DPS Coeff"},
    {0x59, nullptr, "DPS Meas"},
    {0x70, nullptr, "Log Record"},
    {0x7F, "Power Off", "Power Off"},
    {0x80, "Location", "Location"},
    {0x81, "Dive Site", "Dive Site"},
    {0x82, "Visibility", "Visibility"},
    {0x83, "Partner", "Partner"},
    {0x84, "Dive Boat", "Dive Boat"},
    {0x85, "Lat Long", "Lat Long"},
    {0x86, "Weather", "Weather"},
    {0x87, "Wind Dir", "Wind Dir"},
    {0x88, "Wind Speed", "Wind Speed"},
    {0x89, "Sea State", "Sea State"},
    {0x8A, "Dive Type", "Dive Type"},
    {0x8B, "Dive Type (F)", "Dive Type (F)"},
    {0x8C, "Other Text", "Other Text"},
    {0x8D, "Notes", "Notes"},
    {0x8E, "Dive Number", nullptr},
    {0xA0, "Oxygen", "Oxygen"},
    {0xA1, "Diluent 0", "Diluent 0"},
    {0xA2, "Diluent 1", "Diluent 1"},
    {0xA3, "Diluent 2", "Diluent 2"},
    {0xA4, "Diluent 3", "Diluent 3"},
    {0xA5, "Diluent 4", "Diluent 4"},
    {0xA6, "Diluent 5", "Diluent 5"},
    {0xA7, "Diluent 6", "Diluent 6"},
    {0xA8, "Diluent 7", "Diluent 7"},
    {0xA9, "Diluent 8", "Diluent 8"},
    {0xAA, "Diluent 9", "Diluent 9"},
    {0xAB, "Diluent 10", "Diluent 10"},
    {0xAC, "Diluent 11", "Diluent 11"},
    {0xB0, "Sys Data Addr", "Sys Data Addr"},
    {0xB1, "Sys Data", "Sys Data"},
};

const QStringList &programPrefixes()
{
    // Built once, on the first call, from the Latin-1 prefixes and kept for the program's
    // lifetime; C++ makes this static initialisation run only once even across threads.
    static const QStringList prefixes = [] {
        QStringList list;
        for (const char *prefix : ProgramPrefixes)
            list.append(QString::fromLatin1(prefix));
        return list;
    }();
    return prefixes;
}

} // namespace

namespace LogLineFormat {

int headerLineKind(const QString &line)
{
    // Record lines start with a hex digit; only a few first characters can open a header line.
    if (line.isEmpty())
        return NotHeaderLine;
    // For example "Date ..." gives DateLine, "Vy Parlex Version ..." gives ProgramVersionLine, and
    // a record line such as "3A..." gives NotHeaderLine at once. Only lines opening with K or V
    // reach the prefix search.
    switch (line.front().unicode()) {
    case u'K':
    case u'V':
        break;
    case u'D':
        return line.startsWith(QLatin1String("Date")) ? DateLine : NotHeaderLine;
    case u'T':
        return line.startsWith(QLatin1String("Time")) ? TimeLine : NotHeaderLine;
    default:
        return NotHeaderLine;
    }
    for (const QString &prefix : programPrefixes()) {
        if (line.startsWith(prefix))
            return ProgramVersionLine;
    }
    if (line.startsWith(QLatin1String("Date")))
        return DateLine;
    if (line.startsWith(QLatin1String("Time")))
        return TimeLine;
    return NotHeaderLine;
}

bool isBlankLine(const QString &line)
{
    // An empty line counts as blank, since all_of holds over an empty range.
    return std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.isSpace(); });
}

QStringList textLines(const QByteArray &bytes)
{
    // Invalid UTF-8 sequences are replaced during conversion rather than failing the split.
    const QString text = QString::fromUtf8(bytes);
    QStringList lines;
    // The count of '\n' bytes plus one is an upper bound on the number of lines.
    lines.reserve(bytes.count('\n') + 1);
    qsizetype start = 0;
    // A trailing newline makes no empty final line: "a\nb\n" gives two lines, "a\n\nb" gives three
    // with an empty middle one, and empty input gives an empty list.
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        qsizetype stop = end;
        // Only a single '\r' directly before the '\n' (or before the end) is dropped; any other
        // '\r' stays in the line.
        if (stop > start && text.at(stop - 1) == QLatin1Char('\r'))
            --stop;
        lines.append(text.mid(start, stop - start));
        start = end + 1;
    }
    return lines;
}

void parseLineDateTime(const QString &text, LogDateTime &out)
{
    parseLineDateTimeAt(text, 0, out);
}

void parseLineDateTimeAt(const QString &line, int position, LogDateTime &out)
{
    using LogLineFields::byteField;
    // The six bytes are consecutive from `position`: day, month, year, hour, minute, second, each
    // two hex characters, so "0C" is 12. A field that is not hex or runs past the line reads as 0.
    const int day = byteField(line, position);
    const int month = byteField(line, position + 2);
    const int year = byteField(line, position + 4);
    const int hour = byteField(line, position + 6);
    const int minute = byteField(line, position + 8);
    const int second = byteField(line, position + 10);
    out.set(year, month, day, hour, minute, second);
}

void parseOptionalLineDateTimeAt(const QString &line, int position, LogDateTime &out)
{
    constexpr int FieldLength = 12;
    const QStringView field = QStringView(line).mid(position, FieldLength);
    // Only a full twelve '0' characters clears the value; a field cut short by the end of the line
    // falls through to the parser, where its missing bytes read as 0.
    if (field.size() == FieldLength
        && std::all_of(field.begin(), field.end(), [](QChar c) { return c == QLatin1Char('0'); })) {
        out.clear();
        return;
    }
    parseLineDateTimeAt(line, position, out);
}

QString recordTypeName(int recordType, int loggingFormat)
{
    for (const RecordTypeName &entry : RecordTypeNames) {
        if (entry.type != recordType)
            continue;
        // Any logging format other than 1 takes the names for formats 2 and 3.
        const char *name = loggingFormat == 1 ? entry.format1 : entry.format23;
        return name ? QString::fromLatin1(name) : QString();
    }
    return QString();
}

} // namespace LogLineFormat
