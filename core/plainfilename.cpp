#include "core/plainfilename.h"

#include <QString>

namespace {

constexpr char Replacement = '_';
constexpr char KeptPunctuation[] = "-_.,()+&'!#@$%=[]{}~^ ";

bool isKept(char32_t code)
{
    if (QChar::isSurrogate(code))
        return false;
    if (QChar::isLetterOrNumber(code))
        return true;
    if (code >= 0x80)
        return false;
    for (const char *p = KeptPunctuation; *p; ++p) {
        if (code == char32_t(*p))
            return true;
    }
    return false;
}

int utf8Length(char32_t code)
{
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

} // namespace

namespace PlainFileName {

QString fromText(const QString &text)
{
    QString name;
    name.reserve(text.size());
    int bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        char32_t code = text.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(code) && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        const bool keep = isKept(code) && !(name.isEmpty() && code == U'.');
        const int length = keep ? utf8Length(code) : 1;
        if (bytes + length > MaxBytes)
            break;
        if (keep)
            name.append(QStringView(text).mid(i, units));
        else
            name.append(QLatin1Char(Replacement));
        bytes += length;
        i += units;
    }
    if (name.isEmpty())
        name = QLatin1Char(Replacement);
    return name;
}

} // namespace PlainFileName
