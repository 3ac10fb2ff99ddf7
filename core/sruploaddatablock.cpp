/*
 * Reads the upload payload entry by entry, each a two-byte big-endian length followed by that many
 * Latin-1 characters.
 */
#include "core/sruploaddatablock.h"

#include <QStringList>

namespace {

constexpr int EntryHeaderLength = 2;

} // namespace

SRUploadDataBlock::SRUploadDataBlock() = default;

SRUploadDataBlock::~SRUploadDataBlock() = default;

bool SRUploadDataBlock::GetLines(QStringList &lines) const
{
    const char *payload = m_data.constData() + m_payloadOffset;
    const int size = m_payloadLength;
    int position = 0;
    // A single trailing byte is ignored. For example, bytes 00 03 61 62 63 give "abc", and a zero
    // length appends an empty line.
    while (size - position >= EntryHeaderLength) {
        const int n = (static_cast<unsigned char>(payload[position]) << 8)
            | static_cast<unsigned char>(payload[position + 1]);
        position += EntryHeaderLength;
        if (n > size - position)
            return false;
        lines.append(QString::fromLatin1(payload + position, n));
        position += n;
    }
    return true;
}
