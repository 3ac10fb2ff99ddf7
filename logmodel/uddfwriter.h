#pragma once

#include "logmodel/uddfverificationtext.h"

#include <QString>
#include <QXmlStreamWriter>

class QDate;
class QDateTime;
class QIODevice;

// Writes a UDDF document and builds its verification text in the same pass: every attribute
// adds its name and value, every text element and verified character content its text, in
// document order, which is exactly what UddfVerifier gathers when it reads the file back.
//
// Texts are made safe for XML 1.0 before they are written and gathered: characters that XML
// cannot carry are dropped and line ends become line feeds (a reader normalises them so), and a
// text of XML whitespace only is written but not gathered, as a reader ignores it. So every
// document written here verifies, whatever the user typed.
//
// Indentation is 4 blanks; an element ended without content is written self-closing. Failures
// of the device are sticky and show in hasError(); the caller checks it (and the commit of its
// save file) before reporting success.
class UddfWriter
{
public:
    explicit UddfWriter(QIODevice *device);

    // The XML declaration (version 1.0, UTF-8).
    void writeStartDocument();
    void writeEndDocument();

    void writeStartElement(const QString &name);
    void writeEndElement();
    // An element without content; attributes written next belong to it.
    void writeEmptyElement(const QString &name);
    // An attribute of the element just started: adds name, then value.
    void writeAttribute(const QString &name, const QString &value);
    // A whole element holding only text; adds the text unless excluded.
    void writeTextElement(const QString &name, const QString &text, bool excluded = false);
    // Character content of the open element; adds it when verified.
    void writeCharacters(const QString &text, bool verified = true);
    // Never part of the verification text.
    void writeComment(const QString &text);

    // The "verificationcode" element holding the code of everything gathered so far; its own
    // text is not gathered.
    void writeVerificationCode();

    const UddfVerificationText &verificationText() const { return m_verification; }
    bool hasError() const { return m_xml.hasError(); }

    // The UDDF file beside a log: the log's folder, "/", its name without the last suffix,
    // ".uddf".
    static QString fileNameFor(const QString &logFileName);

    // Number and date formats of the document, independent of the system locale.
    static QString fixed(double value, int decimals);
    // The shortest text that reads back as exactly the same double.
    static QString shortest(double value);
    // "2024-05-06T10:20:30" (no zone designator); empty for an invalid date-time.
    static QString dateTimeText(const QDateTime &dateTime);
    // "2024-05-06"; empty for an invalid date.
    static QString dateText(const QDate &date);

    // The text as it will stand in the document: without characters XML 1.0 cannot carry (control
    // characters other than tab and line feed, unpaired surrogates, U+FFFE, U+FFFF), with
    // carriage returns and CR LF pairs turned into line feeds.
    static QString xmlText(const QString &text);

private:
    QXmlStreamWriter m_xml;
    UddfVerificationText m_verification;
};
