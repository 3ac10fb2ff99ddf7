/*
 * Gives the one-line text the Dive Information form shows for a log line. It takes the line's
 * record type, asks VyLogInformation::shownText for that type's text and escapes control
 * characters; lines the form has no text for give no value.
 */
#include "tools/logdecode/informationtext.h"

#include "logmodel/loglinedecoder.h"
#include "logmodel/vyloginformation.h"

namespace InformationText {

std::optional<QString> of(const QString &line)
{
    constexpr int TypeChars = 2;
    // LogLineDecoder::recordType reads the first two characters, so shorter lines give no value
    // before it is called.
    if (line.size() < TypeChars)
        return std::nullopt;
    const std::optional<QString> text
        = VyLogInformation::shownText(LogLineDecoder::recordType(line), line);
    if (!text)
        return std::nullopt;
    QString shown;
    shown.reserve(text->size());
    // C0 controls and 0x7F-0x9F become \xNN with two uppercase digits, e.g. U+0007 gives "\x07".
    for (const QChar c : *text) {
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
