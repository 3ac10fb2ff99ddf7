#include "logmodel/uddfverificationtext.h"

#include <algorithm>

namespace {

// The fixed salt of writer and reader.
constexpr char Salt[] = "KWZ";
constexpr int SaltLength = 3;
// The first digest covers the text and the salt; each of the others the salt and the previous
// digest's hex digits.
constexpr int ChainedDigests = 233;
constexpr int DigestBytes = 32;
// Fragments are gathered into blocks of this size before they reach the digest.
constexpr std::size_t FlushThreshold = 64 * 1024;

void toHex(const unsigned char *digest, char *out)
{
    static const char Digits[] = "0123456789abcdef";
    for (int i = 0; i < DigestBytes; ++i) {
        out[2 * i] = Digits[digest[i] >> 4];
        out[2 * i + 1] = Digits[digest[i] & 0x0F];
    }
}

} // namespace

UddfVerificationText::UddfVerificationText()
{
    clear();
}

void UddfVerificationText::clear()
{
    Sha2Init(256, m_state);
    m_pending.clear();
    m_size = 0;
}

void UddfVerificationText::append(QStringView fragment)
{
    const qsizetype start = qsizetype(m_pending.size());
    m_pending.resize(m_pending.size() + std::size_t(fragment.size()));
    char *out = m_pending.data() + start;
    for (const QChar ch : fragment)
        *out++ = ch.unicode() > 0xFF ? '?' : static_cast<char>(ch.unicode());
    m_size += fragment.size();
    if (m_pending.size() >= FlushThreshold)
        flush();
}

void UddfVerificationText::appendAttribute(QStringView name, QStringView value)
{
    append(name);
    append(value);
}

void UddfVerificationText::flush()
{
    // Sha256Update takes a 32-bit length; the threshold keeps each block far below it.
    Sha256Update(m_pending.data(), static_cast<std::uint32_t>(m_pending.size()), m_state);
    m_pending.clear();
}

QString UddfVerificationText::code() const
{
    Sha2State state = m_state;
    Sha256Update(m_pending.data(), static_cast<std::uint32_t>(m_pending.size()), state);
    Sha256Update(Salt, SaltLength, state);
    unsigned char digest[DigestBytes];
    Sha256Final(digest, state);

    char link[SaltLength + CodeLength];
    std::copy(Salt, Salt + SaltLength, link);
    for (int i = 0; i < ChainedDigests; ++i) {
        toHex(digest, link + SaltLength);
        Sha2Init(256, state);
        Sha256Update(link, sizeof link, state);
        Sha256Final(digest, state);
    }
    char hex[CodeLength];
    toHex(digest, hex);
    return QString::fromLatin1(hex, CodeLength);
}

QString UddfVerificationText::code(const QString &text)
{
    UddfVerificationText verification;
    verification.append(text);
    return verification.code();
}

bool UddfVerificationText::isXmlWhitespace(QStringView text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u != u' ' && u != u'\t' && u != u'\n' && u != u'\r')
            return false;
    }
    return true;
}
