/*
 * Converts a log's user-data lines between hex text and binary entries that each carry a type byte
 * and a length prefix. AddLine keeps only lines whose first hex pair is a user record type.
 * BuildBinary packs the kept lines into m_data, and ToLines rebuilds checked lines from m_data.
 * Each of these two writes the member the other reads.
 */
#include "core/srdldatauser.h"

#include "core/helpers.h"
#include "core/recordtypes.h"
#include "core/srlinetext.h"

namespace {

// Value of the hex pair at character `index`; 0 when it does not parse.
unsigned char pairAt(const QString &line, int index)
{
    bool ok = false;
    const unsigned value = QStringView(line).mid(index, 2).toUInt(&ok, 16);
    return ok ? static_cast<unsigned char>(value) : 0;
}

} // namespace

SRDLDataUser::SRDLDataUser() = default;

SRDLDataUser::~SRDLDataUser() = default;

bool SRDLDataUser::AddLine(const QString &line)
{
    bool ok = false;
    const unsigned type = QStringView(line).left(2).toUInt(&ok, 16);
    if (ok && type >= unsigned(RecordType::FirstUserLine)
        && type <= unsigned(RecordType::LastUserLine))
        m_lines.append(line);
    return true;
}

bool SRDLDataUser::BuildBinary()
{
    QByteArray data;
    for (const QString &line : qAsConst(m_lines)) {
        // A line is read as a type pair, then n data pairs, then one trailing pair that is not
        // copied. A 10-character line gives n = 3, with data from characters 2 to 7. Lines under 6
        // characters give n = 0, and an odd last character is ignored.
        const int n = qMax(0, static_cast<int>(line.size()) / 2 - 2);
        unsigned char header[EntryHeaderLength];
        header[0] = pairAt(line, 0);
        PutU32BE(static_cast<quint32>(n), header + 1);
        data.append(reinterpret_cast<const char *>(header), EntryHeaderLength);
        for (int i = 1; i <= n; ++i)
            data.append(static_cast<char>(pairAt(line, 2 * i)));
    }
    m_data = data;
    return true;
}

bool SRDLDataUser::SetData(const unsigned char *data, int length)
{
    if (!data || length < 0)
        return false;
    m_data = QByteArray(reinterpret_cast<const char *>(data), length);
    return true;
}

bool SRDLDataUser::ToLines()
{
    m_lines.clear();
    const unsigned char *data = reinterpret_cast<const unsigned char *>(m_data.constData());
    const qint64 size = m_data.size();
    qint64 position = 0;
    // A damaged entry ends the list; the lines before it stand.
    while (size - position >= EntryHeaderLength) {
        const qint64 n = GetU32BE(data + position + 1);
        if (n > size - position - EntryHeaderLength)
            break;
        QString line;
        line.reserve(2 * int(n) + 4);
        // The line starts with the type byte's hex pair, and the check starts from what
        // appendHexByte returns for it.
        unsigned char check = SRLineText::appendHexByte(line, data[position]);
        check ^= SRLineText::appendHex(line, data + position + EntryHeaderLength, n);
        SRLineText::appendCheck(line, check);
        m_lines.append(line);
        position += EntryHeaderLength + n;
    }
    return true;
}

QString SRDLDataUser::LineAt(int index) const
{
    return index >= 0 && index < m_lines.size() ? m_lines.at(index) : QString();
}
