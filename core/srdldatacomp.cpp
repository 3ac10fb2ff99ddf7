/*
 * Holds a log payload as a four-byte seed followed by rows, and derives a keystream start from the
 * seed through ByteScrambler. It scrambles or unscrambles the rows in place and renders them as
 * checked text lines. SetData, Allocate and NewSeed each recompute m_keystreamStart, which
 * ScrambleRows uses. Seed bytes changed any other way need a ComputeKeystreamStart call before
 * scrambling.
 */
#include "core/srdldatacomp.h"

#include "core/bytescrambler.h"
#include "core/srlinetext.h"

#include <climits>

namespace {

constexpr int FormatOneRowSize = 16;
constexpr int WideRowSize = 32;

bool isRowErased(const unsigned char *row, int length)
{
    for (int i = 0; i < length; ++i) {
        if (row[i] != 0xFF)
            return false;
    }
    return true;
}

// Each row's keystream position is its byte offset plus keystreamStart, so a skipped row leaves
// the rows after it unchanged.
void scrambleRows(unsigned char *payload, int size, int rowSize, int keystreamStart)
{
    const ByteScrambler scrambler;
    for (int row = 0; row < size; row += rowSize) {
        const int length = qMin(rowSize, size - row);
        // Erased rows stay erased, so a reader can still tell where the log ends. A short last
        // row is never taken for an erased one.
        if (length == rowSize && isRowErased(payload + row, length))
            continue;
        scrambler.scramble(payload + row, length, row + keystreamStart);
    }
}

} // namespace

SRDLDataComp::SRDLDataComp() = default;

SRDLDataComp::~SRDLDataComp() = default;

int SRDLDataComp::RowSizeForFormat(int loggingFormat)
{
    // Formats 0 and 1 give 16-byte rows; 2 and any larger value give 32.
    return loggingFormat < 2 ? FormatOneRowSize : WideRowSize;
}

unsigned char SRDLDataComp::byteAt(int index) const
{
    return index >= 0 && index < m_data.size() ? static_cast<unsigned char>(m_data.at(index)) : 0;
}

int SRDLDataComp::PayloadSize() const
{
    return qMax(0, static_cast<int>(m_data.size()) - SeedLength);
}

bool SRDLDataComp::SetData(const unsigned char *data, int length)
{
    if (!data || length < 0)
        return false;
    m_data = QByteArray(reinterpret_cast<const char *>(data), length);
    ComputeKeystreamStart();
    return true;
}

bool SRDLDataComp::Allocate(int payloadSize)
{
    // The upper bound keeps SeedLength + payloadSize within int.
    if (payloadSize < 0 || payloadSize > INT_MAX - SeedLength)
        return false;
    m_data = QByteArray(SeedLength + payloadSize, '\0');
    NewSeed();
    return true;
}

void SRDLDataComp::NewSeed()
{
    if (m_data.size() < SeedLength)
        return;
    ByteScrambler::newPayloadSeed(reinterpret_cast<unsigned char *>(m_data.data()));
    ComputeKeystreamStart();
}

void SRDLDataComp::ComputeKeystreamStart()
{
    // byteAt reads 0 for missing bytes, so a buffer shorter than the seed still yields four seed
    // bytes.
    const unsigned char seed[SeedLength] = {byteAt(0), byteAt(1), byteAt(2), byteAt(3)};
    m_keystreamStart = ByteScrambler::keystreamStart(seed, nullptr);
}

void SRDLDataComp::SetPayloadByte(unsigned char value, int index)
{
    if (index >= 0 && index < PayloadSize())
        m_data[SeedLength + index] = static_cast<char>(value);
}

bool SRDLDataComp::ScrambleRows(int rowSize)
{
    const int size = PayloadSize();
    if (rowSize < 1 || size == 0)
        return true;
    scrambleRows(reinterpret_cast<unsigned char *>(m_data.data()) + SeedLength, size, rowSize,
                 m_keystreamStart);
    return true;
}

void SRDLDataComp::ScrambleRowsOf(unsigned char *data, int length, int rowSize)
{
    // The data must hold the seed and at least one payload byte. The keystream start comes from
    // the data's own first four bytes.
    if (!data || length <= SeedLength || rowSize < 1)
        return;
    scrambleRows(data + SeedLength, length - SeedLength, rowSize,
                 ByteScrambler::keystreamStart(data, nullptr));
}

bool SRDLDataComp::ScrambleForFormat(int loggingFormat)
{
    return ScrambleRows(RowSizeForFormat(loggingFormat));
}

bool SRDLDataComp::ToLines(int loggingFormat)
{
    m_lines.clear();
    const int rowSize = RowSizeForFormat(loggingFormat);
    // A short trailing row is dropped: a 100-byte payload with 32-byte rows gives 3 lines and
    // leaves 4 bytes out. The rows are rendered as stored, whether scrambled or not.
    const int rows = PayloadSize() / rowSize;
    m_lines.reserve(rows);
    const unsigned char *payload
        = reinterpret_cast<const unsigned char *>(m_data.constData()) + SeedLength;
    for (int row = 0; row < rows; ++row)
        m_lines.append(SRLineText::checkedLine(payload + row * rowSize, rowSize));
    return true;
}

QString SRDLDataComp::LineAt(int index) const
{
    return index >= 0 && index < m_lines.size() ? m_lines.at(index) : QString();
}
