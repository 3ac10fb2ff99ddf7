#include "tools/logdecode/informationtext.h"

#include "core/helpers.h"
#include "core/recordtypes.h"
#include "logmodel/loglinedecoder.h"

namespace InformationText {

namespace {

bool isTextRecord(int type)
{
    switch (type) {
    case RecordType::InfoLocation:
    case RecordType::InfoDiveSite:
    case RecordType::InfoVisibility:
    case RecordType::InfoPartner:
    case RecordType::InfoDiveBoat:
    case RecordType::InfoLatLong:
    case RecordType::InfoOtherText:
    case RecordType::InfoNotes:
    case RecordType::InfoDiveNumber:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> of(const QString &line)
{
    constexpr int TypeChars = 2;
    constexpr int CheckChars = 2;
    if (line.size() < TypeChars || !isTextRecord(LogLineDecoder::recordType(line)))
        return std::nullopt;
    const qsizetype length = line.size() - TypeChars - CheckChars;
    if (length <= 0)
        return QString();
    const QString text = HexToLatin1(line.mid(TypeChars, length & ~qsizetype(1)));
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            shown += QLatin1String("\\n");
        else if (u == u'\r')
            shown += QLatin1String("\\r");
        else if (u == u'\t')
            shown += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            shown += QLatin1String("\\x")
                + QString::number(uint(u), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return shown;
}

} // namespace InformationText
