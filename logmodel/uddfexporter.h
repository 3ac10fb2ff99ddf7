#pragma once

#include <QDateTime>
#include <QString>

class LogMemoryImage;
class QIODevice;
class UddfWriter;
class VyLogInformation;
class VyLogSession;

// Writes one session of a log as a UDDF 3.3.0 document: generator, owner and equipment, buddy,
// site (when one was entered), gas mixes, the dive (linked to its site and buddy) with its
// profile and summary, and the verification code over all of it. Units whose software the log
// holds are dive computers; the others are other equipment, as UDDF wants a dive computer's
// software with its date. Elements follow the order of the UDDF 3.3.0 schema; the root
// carries no namespace, as logbooks that read the format expect. What the log did not record
// (the temperature of a format-1 log without scrubber monitor, gradient factors never set, mix
// slots without oxygen, a dive number the header does not give) is left out rather than written
// as 0. Only a session that holds a dive is written: a power-on at the surface has no dive date,
// number or depth, and written as a dive it would be no valid document. The log supplies what it
// holds; the exporter reads it and changes nothing.
//
//     UddfExporter exporter(*session, information, summary, *memoryImage, loggingFormat);
//     if (exporter.exportTo(UddfWriter::fileNameFor(fileName), anonymous) != UddfExporter::Written)
//         errorText = exporter.errorText();
class UddfExporter
{
public:
    enum Result {
        Written,
        // The session holds no dive (see holdsDive): nothing is written.
        NoDive,
        // The target could not be opened, or writing or committing it failed; an existing file
        // keeps its old content.
        OpenFailed,
        WriteFailed,
    };

    // information gives the user's texts (location, site, partner, notes), summary the summary
    // figures of this session (the two may be one object). loggingFormat selects the surface
    // pressure of the dive header.
    UddfExporter(const VyLogSession &session, const VyLogInformation &information,
                 const VyLogInformation &summary, const LogMemoryImage &image, int loggingFormat);

    // The generator's date-time; the current local time unless set.
    void setGeneratedDateTime(const QDateTime &dateTime) { m_generated = dateTime; }

    // Writes the document through a save file at targetPath. anonymous leaves out the owner's
    // name (and its comment).
    Result exportTo(const QString &targetPath, bool anonymous);
    // Writes the document to an open device; false when the session holds no dive or the
    // device failed.
    bool write(QIODevice *device, bool anonymous);

    // Whether a session holds a dive the document can describe: its dive header has a Start of
    // Dive, which gives the dive's date, time and number. A session without one is a power-on at
    // the surface.
    static bool holdsDive(const VyLogSession &session);

    // "Unable to open the target UDDF file" or "Unable to write the target UDDF file" after a
    // failed export; empty otherwise.
    QString errorText() const { return m_errorText; }

    // An id attribute value that is a valid XML name: characters other than ASCII letters,
    // digits, ".", "-" and "_" become "_", a first character that cannot start a name gets a
    // "_" before it, and an empty text becomes fallback.
    static QString xmlId(const QString &text, const QString &fallback);
    // A code date "day/month/year" as a date; invalid unless there are three parts.
    static QDate codeDate(const QString &text);

private:
    void writeGenerator(UddfWriter &w) const;
    static void writePersonal(UddfWriter &w, const QString &name, bool known);
    void writeDiver(UddfWriter &w, bool anonymous, bool &scrubberMonitor) const;
    // A Dive Site or a Location was entered: the document has a site and the dive links to it.
    bool hasSite() const;
    // The dive information's texts as the saved log holds them (LogText::stored).
    QString partnerText() const;
    QString diveSiteText() const;
    QString locationText() const;
    QString notesText() const;
    void writeDiveSite(UddfWriter &w) const;
    void writeGasDefinitions(UddfWriter &w) const;
    void writeProfileData(UddfWriter &w, bool scrubberMonitor) const;

    const VyLogSession &m_session;
    const VyLogInformation &m_information;
    const VyLogInformation &m_summary;
    const LogMemoryImage &m_image;
    int m_loggingFormat;
    QDateTime m_generated;
    QString m_errorText;
};
