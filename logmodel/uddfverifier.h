#pragma once

#include "logmodel/uddfverificationtext.h"

#include <QString>
#include <QtGlobal>

class QIODevice;

// Reads a UDDF document back, rebuilds the verification text of the data it carries, recomputes
// the verification code and compares it with the code stored in the document. One object serves
// one call of verify; its owner then reads verified, version and errorText.
//
// What the text covers: every attribute (name, then value) in document order, the root's only
// through a non-empty "version", and the text of every element without child elements; not
// covered are element names, comments, whitespace between elements, the text of "para" (the
// notes) and the code itself. An element's text is all of its character data together (CDATA
// sections and fragments split by comments included), so the value another reader of the file sees
// is the value that was checked.
class UddfVerifier
{
public:
    // The largest file that is read. The export of a day-long dive at one waypoint a second is
    // about 95 MiB (some 1.1 kB a waypoint); a larger file is no export of a log, and reading it
    // would only take the worker's time and memory.
    static constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;

    UddfVerifier();

    // True when the whole file was read as XML without error; then verified() tells whether the
    // stored code matched. False when the file cannot be opened, when its first element is not
    // "uddf" (errorText() stays empty) or on malformed XML; verified() is then false, even when a
    // code before the fault matched. A pipe, a device and a file larger than MaxFileBytes are
    // refused with RegularFile's texts before anything is read (a file that grows past the bound
    // while it is read, once the bound is reached); the file is opened once, and only when it is
    // a regular file within the bound.
    bool verify(const QString &fileName);
    // The same for a device already open for reading.
    bool verify(QIODevice &device);

    bool verified() const { return m_verified; }
    QString version() const { return m_version; }
    QString errorText() const { return m_errorText; }
    // The text of the last "verificationcode" element read.
    QString storedCode() const { return m_storedCode; }

private:
    void reset();
    // Reads the document; more than byteLimit bytes of the device (-1: no bound) end the read
    // with the text of a file that is too large.
    bool read(QIODevice &device, qint64 byteLimit);

    bool m_rootSeen = false;
    bool m_collecting = false;
    bool m_inCode = false;
    bool m_verified = false;
    bool m_skipText = false;
    QString m_currentText;
    QString m_storedCode;
    UddfVerificationText m_gatheredText;
    QString m_errorText;
    QString m_version;
};
