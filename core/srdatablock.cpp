/*
 * Copies a payload and serves its bytes past m_headerLength, reading 0 for any index outside the
 * payload.
 */
#include "core/srdatablock.h"

SRDataBlock::SRDataBlock() = default;

SRDataBlock::~SRDataBlock() = default;

bool SRDataBlock::SetData(const unsigned char *data, int length)
{
    if (!data || length < 0)
        return false;
    m_data = QByteArray(reinterpret_cast<const char *>(data), length);
    // A header longer than the data gives a payload length of 0, not a negative one.
    m_payloadLength = qMax(0, length - m_headerLength);
    return true;
}

unsigned char SRDataBlock::PayloadByte(int index) const
{
    if (index < 0 || index >= m_payloadLength)
        return 0;
    return static_cast<unsigned char>(m_data.at(m_payloadOffset + index));
}
