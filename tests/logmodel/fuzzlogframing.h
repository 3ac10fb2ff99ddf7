#pragma once

// How the log fuzz targets turn an input into a ".ccl" file: the input's first byte chooses the
// framing of the rest, so that every loader path is reached, not only the kind test's rejections.

#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

enum Framing : quint8 {
    AsIs = 0, // the kind test decides
    TextLog = 1, // a text log even when its first bytes would say otherwise
    PlainRecords = 2, // records under a correct whole-file CRC
    SecuredRecords = 3, // such records sealed in the secured container
};
constexpr int FramingCount = 4;

// The file for a fuzz input of at least one byte.
inline QByteArray framedLogFile(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (data[0] % FramingCount) {
    case TextLog:
        // A leading zero byte or the secured marker would make it a record file.
        return body.startsWith('\0') || body.startsWith('\xF3') ? "\n" + body : body;
    case PlainRecords:
        return RecordFixtureBuilder::withCrcTrailer(body);
    case SecuredRecords:
        return RecordFixtureBuilder::secure(RecordFixtureBuilder::withCrcTrailer(body),
                                            RecordFixtureBuilder::defaultIv());
    default:
        return body;
    }
}

inline void writeFramedSeed(const QDir &dir, const QString &name, Framing framing,
                            const QByteArray &body)
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(1, char(framing)) + body);
}
