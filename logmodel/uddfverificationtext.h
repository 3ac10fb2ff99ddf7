#pragma once

#include <QString>
#include <QStringView>

#include "core/sha2.h"

#include <string>

// The verification text of a UDDF document and its verification code, shared by the writer that
// builds the text while it writes a document and by the verifier that rebuilds it from a file.
//
// The text is never kept: every fragment is turned into its Latin-1 bytes (one byte per UTF-16
// unit,
// '?' for a unit outside Latin-1, as HashHelper digests texts) and fed straight into the first
// SHA-256 digest, so a document of any size costs a fixed amount of memory. The code is the
// chain of 234 digests over that text and the salt.
class UddfVerificationText
{
public:
    static constexpr int CodeLength = 64;

    UddfVerificationText();

    // Forgets everything appended so far.
    void clear();

    void append(QStringView fragment);
    // An attribute adds its name, then its value.
    void appendAttribute(QStringView name, QStringView value);

    // The number of characters appended since the last clear.
    qint64 size() const { return m_size; }

    // The code of the text appended so far; the text can keep growing afterwards.
    QString code() const;

    // The code of one whole text.
    static QString code(const QString &text);

    // XML whitespace: blank, tab, line feed and carriage return. A text made only of these (or
    // empty) is left out of the verification text on both sides.
    static bool isXmlWhitespace(QStringView text);

private:
    void flush();

    Sha2State m_state;
    std::string m_pending;
    qint64 m_size = 0;
};
