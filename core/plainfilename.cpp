#include "core/plainfilename.h"

#include <QString>

#include <limits>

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

// Names Windows keeps for its devices, whatever their extension: a file called "CON.ccl" or
// "nul" cannot be made there, or opens the device instead.
bool isDeviceName(const QString &name)
{
    QStringView stem = QStringView(name).left(name.indexOf(QLatin1Char('.')));
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    static const char *const Devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *device : Devices) {
        if (stem.compare(QLatin1String(device), Qt::CaseInsensitive) == 0)
            return true;
    }
    // COM1-COM9 and LPT1-LPT9.
    return stem.size() == 4 && stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9')
        && (stem.left(3).compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0
            || stem.left(3).compare(QLatin1String("LPT"), Qt::CaseInsensitive) == 0);
}

int utf8Length(char32_t code)
{
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Appends the kept characters of `text` to `name` (the others as Replacement) while the name
// stays within `maxBytes` bytes of UTF-8 (counted in `bytes`); stops before the first character
// that would not fit, so a cut falls on a character boundary. With `startsName` a "." that would
// be the name's first character becomes Replacement.
void appendPlain(QString &name, int &bytes, QStringView text, int maxBytes, bool startsName)
{
    for (qsizetype i = 0; i < text.size();) {
        char32_t code = text.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(code) && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        const bool keep = isKept(code) && !(startsName && name.isEmpty() && code == U'.');
        const int length = keep ? utf8Length(code) : 1;
        if (bytes + length > maxBytes)
            break;
        if (keep)
            name.append(text.mid(i, units));
        else
            name.append(QLatin1Char(Replacement));
        bytes += length;
        i += units;
    }
}

} // namespace

namespace PlainFileName {

QString fromText(const QString &text)
{
    return fromText(text, QString());
}

QString fromText(const QString &text, const QString &tail)
{
    // The tail is made plain on its own first, to learn how many bytes it leaves the text.
    QString plainTail;
    int tailBytes = 0;
    appendPlain(plainTail, tailBytes, tail, std::numeric_limits<int>::max(), false);

    QString name;
    name.reserve(text.size() + tail.size());
    int bytes = 0;
    if (tailBytes > MaxBytes) {
        appendPlain(name, bytes, QString(text + tail), MaxBytes, true);
    } else {
        appendPlain(name, bytes, text, MaxBytes - tailBytes, true);
        if (name.isEmpty())
            appendPlain(name, bytes, tail, MaxBytes, true); // a leading "." is no longer kept
        else
            name += plainTail;
    }
    if (name.isEmpty() || isDeviceName(name))
        name.prepend(QLatin1Char(Replacement));
    return name;
}

} // namespace PlainFileName
