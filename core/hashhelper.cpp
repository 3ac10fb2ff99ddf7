/*
 * Computes a CRC-32 or a SHA-2 digest of a caller-owned byte buffer or a text. The setters only
 * store values; SetInputKind and SetBitLength replace unsupported values with text input and 256
 * bits. Result dispatches on the algorithm to Crc32 or Sha2Hex.
 */
#include "core/hashhelper.h"

#include "core/crc32static.h"
#include "core/helpers.h"
#include "core/sha2.h"

namespace {

constexpr int CrcHexDigits = 8;
constexpr int MaxDigestBytes = 64;

bool isSupportedBitLength(int bits)
{
    return bits == 256 || bits == 384 || bits == 512;
}

// One Latin-1 byte per UTF-16 unit, '?' for a unit outside Latin-1, so the digest always covers
// exactly as many bytes as the text has units (surrogate halves included).
QByteArray latin1Bytes(const QString &text)
{
    // Sizing the array to the unit count lets the loop write straight into it. For example, "é€"
    // gives the byte 0xE9 and then '?'.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar ch : text)
        *out++ = ch.unicode() > 0xFF ? '?' : static_cast<char>(ch.unicode());
    return bytes;
}

} // namespace

HashHelper::HashHelper() = default;

void HashHelper::SetAlgorithm(int algorithm)
{
    m_algorithm = algorithm;
}

void HashHelper::SetData(const char *bytes, int length)
{
    SetData(reinterpret_cast<const unsigned char *>(bytes), length);
}

void HashHelper::SetData(const unsigned char *bytes, int length)
{
    m_data = bytes;
    m_length = length;
}

void HashHelper::SetInputKind(int kind)
{
    // Only kinds 1 to 3 are kept; for example, 5 falls back to text input.
    m_inputKind = (kind >= InputText && kind <= InputBuffer) ? kind : InputText;
}

void HashHelper::SetText(const QString &text)
{
    m_text = text;
}

void HashHelper::SetBitLength(int bits)
{
    m_bitLength = isSupportedBitLength(bits) ? bits : 256;
}

std::uint32_t HashHelper::Crc32()
{
    if (m_algorithm != AlgorithmCrc32)
        return 0;
    std::uint32_t crc = 0;
    // Input kind 2 matches neither branch, so the CRC stays at its starting 0.
    if (m_inputKind == InputBuffer)
        Crc32Static::BufferCrc32(m_data, m_length, crc);
    else if (m_inputKind == InputText)
        Crc32Static::StringCrc32(m_text, crc);
    return crc;
}

QString HashHelper::Result()
{
    m_result.clear();
    if (m_algorithm == AlgorithmCrc32)
        return ToHex(Crc32(), CrcHexDigits);
    if (m_algorithm == AlgorithmSha2)
        return Sha2Hex();
    return QString();
}

QString HashHelper::Sha2Hex()
{
    m_result.clear();
    Sha2State state;
    Sha2Init(m_bitLength, state);
    // 384 and 512 bits both run the SHA-512 engine, and Sha512Final is given the output length in
    // bytes (48 or 64).
    const bool wide = m_bitLength != 256;

    const unsigned char *bytes = nullptr;
    int length = 0;
    QByteArray latin1;
    // An unset or empty buffer, or input kind 2, leaves bytes null with length 0, so an empty
    // message is digested.
    if (m_inputKind == InputBuffer && m_data != nullptr && m_length > 0) {
        bytes = m_data;
        length = m_length;
    } else if (m_inputKind == InputText) {
        latin1 = latin1Bytes(m_text);
        bytes = reinterpret_cast<const unsigned char *>(latin1.constData());
        length = int(latin1.size());
    }

    unsigned char digest[MaxDigestBytes];
    if (wide) {
        Sha512Update(bytes, static_cast<std::uint64_t>(length), state);
        Sha512Final(digest, state, m_bitLength / 8);
    } else {
        Sha256Update(bytes, static_cast<std::uint32_t>(length), state);
        Sha256Final(digest, state);
    }

    static const char Digits[] = "0123456789abcdef";
    // n is 32, 48 or 64 bytes, giving 64, 96 or 128 hex digits.
    const int n = m_bitLength / 8;
    m_result.reserve(2 * n);
    for (int i = 0; i < n; ++i) {
        m_result += QLatin1Char(Digits[digest[i] >> 4]);
        m_result += QLatin1Char(Digits[digest[i] & 0x0F]);
    }
    return m_result;
}
