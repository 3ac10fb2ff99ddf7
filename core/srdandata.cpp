/*
 * Copies a raw DAN payload and turns its length-prefixed entries into checked "D0" text lines, one
 * per entry, which LineAt and the accessors then serve. SetData has to come before ToLines.
 */
#include "core/srdandata.h"

#include "core/helpers.h"
#include "core/recordtypes.h"
#include "core/srlinetext.h"

namespace {

constexpr int SegmentIdLength = 4;

} // namespace

SRDANData::SRDANData() = default;

SRDANData::~SRDANData() = default;

bool SRDANData::SetData(const unsigned char *data, int length)
{
    if (!data || length < 0)
        return false;
    m_data = QByteArray(reinterpret_cast<const char *>(data), length);
    return true;
}

bool SRDANData::ToLines()
{
    m_lines.clear();
    const unsigned char *data = reinterpret_cast<const unsigned char *>(m_data.constData());
    const qint64 size = m_data.size();
    qint64 position = 0;
    // An entry that would run past the end ends the list; the lines before it stand.
    while (size - position >= EntryHeaderLength) {
        // The length follows the four-byte segment id and is held as qint64, so a length near 2^32
        // cannot wrap the bounds check below.
        const qint64 n = GetU32BE(data + position + SegmentIdLength);
        if (n > size - position - EntryHeaderLength)
            break;
        QString line;
        line.reserve(2 * int(n) + 12);
        line.append(QLatin1String("D0"));
        // The check folds in the record type and whatever appendHex returns for the id and for the
        // data. The length field itself never appears in the line.
        unsigned char check = RecordType::DanData;
        check ^= SRLineText::appendHex(line, data + position, SegmentIdLength);
        check ^= SRLineText::appendHex(line, data + position + EntryHeaderLength, n);
        SRLineText::appendCheck(line, check);
        m_lines.append(line);
        position += EntryHeaderLength + n;
    }
    return true;
}

QString SRDANData::LineAt(int index) const
{
    return index >= 0 && index < m_lines.size() ? m_lines.at(index) : QString();
}
