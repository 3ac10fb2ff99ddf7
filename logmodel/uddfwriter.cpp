/*
 * Wraps QXmlStreamWriter so that each attribute value and text passes through xmlText before it is
 * written, and the same cleaned string is appended to the verification text. writeVerificationCode
 * then emits the code of everything gathered so far. Comments, the code element and excluded or
 * whitespace-only texts are written without being gathered.
 */
#include "logmodel/uddfwriter.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace {

constexpr int IndentBlanks = 4;

bool isXmlChar(char32_t c)
{
    // Below 0x20, only tab, line feed and carriage return are legal XML 1.0 characters.
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r';
    // A lone surrogate half is no character; xmlText copies a valid pair before it reaches this
    // test.
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

bool needsCleaning(const QString &text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // This pre-check also flags tab and line feed, so a multi-line text takes the slow path
        // even when nothing gets dropped.
        if (u < 0x20 || (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE)
            return true;
    }
    return false;
}

} // namespace

UddfWriter::UddfWriter(QIODevice *device) : m_xml(device)
{
    m_xml.setAutoFormatting(true);
    m_xml.setAutoFormattingIndent(IndentBlanks);
}

void UddfWriter::writeStartDocument()
{
    m_xml.writeStartDocument(QStringLiteral("1.0"));
}

void UddfWriter::writeEndDocument()
{
    m_xml.writeEndDocument();
}

void UddfWriter::writeStartElement(const QString &name)
{
    m_xml.writeStartElement(name);
}

void UddfWriter::writeEndElement()
{
    m_xml.writeEndElement();
}

void UddfWriter::writeEmptyElement(const QString &name)
{
    m_xml.writeEmptyElement(name);
}

void UddfWriter::writeAttribute(const QString &name, const QString &value)
{
    const QString clean = xmlText(value);
    m_xml.writeAttribute(name, clean);
    // The cleaned value, not the raw one, is both written and gathered.
    m_verification.appendAttribute(name, clean);
}

void UddfWriter::writeTextElement(const QString &name, const QString &text, bool excluded)
{
    const QString clean = xmlText(text);
    // An element without content is written self-closing.
    if (clean.isEmpty())
        m_xml.writeEmptyElement(name);
    else
        m_xml.writeTextElement(name, clean);
    // A whitespace-only text is written but not gathered, just as the verifier skips it at the
    // element's end.
    if (!excluded && !UddfVerificationText::isXmlWhitespace(clean))
        m_verification.append(clean);
}

void UddfWriter::writeCharacters(const QString &text, bool verified)
{
    const QString clean = xmlText(text);
    m_xml.writeCharacters(clean);
    if (verified && !UddfVerificationText::isXmlWhitespace(clean))
        m_verification.append(clean);
}

void UddfWriter::writeComment(const QString &text)
{
    m_xml.writeComment(text);
}

void UddfWriter::writeVerificationCode()
{
    // The code bypasses xmlText and the gathering, since the verifier leaves the text of this
    // element out.
    m_xml.writeTextElement(QStringLiteral("verificationcode"), m_verification.code());
}

QString UddfWriter::fileNameFor(const QString &logFileName)
{
    const QFileInfo info(logFileName);
    // Only the last suffix is dropped: "/logs/dive.a.log" gives "/logs/dive.a.uddf", and a bare
    // "dive.log" gives "./dive.uddf".
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".uddf");
}

QString UddfWriter::fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString UddfWriter::shortest(double value)
{
    // 0.1 gives "0.1" rather than "0.10000000000000001", and QString::number ignores the system
    // locale.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString UddfWriter::dateTimeText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    return dateTime.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QString UddfWriter::dateText(const QDate &date)
{
    if (!date.isValid())
        return QString();
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString UddfWriter::xmlText(const QString &text)
{
    if (!needsCleaning(text))
        return text;
    QString clean;
    clean.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        // A valid pair is copied whole. A high surrogate without a low one falls through to
        // isXmlChar and is dropped.
        if (ch.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            clean += ch;
            clean += text.at(++i);
            continue;
        }
        // "a\r\nb" and "a\rb" both become "a\nb".
        if (ch == u'\r') {
            // CR LF and a lone CR both end a line.
            if (i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            clean += u'\n';
            continue;
        }
        // A dropped character leaves no placeholder, so "a\x01b" becomes "ab".
        if (isXmlChar(ch.unicode()))
            clean += ch;
    }
    return clean;
}
