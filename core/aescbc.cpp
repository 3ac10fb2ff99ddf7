/*
 * Runs OpenSSL's EVP AES-256-CBC with padding turned off and does PKCS#7 padding by hand. Encrypt
 * pads a copy and then enciphers it; Decrypt deciphers in place and then drops the pad. Each call
 * makes a fresh cipher context from the stored key and IV, so SetKey and SetIv must come first;
 * until then both are zero.
 */
#include "core/aescbc.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// EVP takes int lengths; feed large buffers in pieces that stay whole blocks.
constexpr qsizetype MaxPiece = (INT_MAX / AesCbc::BlockLength) * AesCbc::BlockLength;

// Runs the raw cipher (no padding) over `data` in place; `data` is a multiple of the block length.
bool runCipher(unsigned char *data, qsizetype length, const unsigned char *key,
               const unsigned char *iv, bool encrypt)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return false;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
        return false;
    // Padding is off because Encrypt and Decrypt add and strip it themselves, so the buffer must
    // already be whole blocks.
    if (EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return false;
    qsizetype done = 0;
    while (done < length) {
        // Each piece fits an int and is whole blocks. The one context carries the CBC chain across
        // pieces, so splitting does not change the result.
        const int piece = static_cast<int>(qMin(length - done, MaxPiece));
        int written = 0;
        if (EVP_CipherUpdate(context.get(), data + done, &written, data + done, piece) != 1
            || written != piece) {
            return false;
        }
        done += piece;
    }
    int tail = 0;
    unsigned char spare[AesCbc::BlockLength];
    // With padding off and whole blocks, finalisation must produce nothing; a non-zero tail counts
    // as failure.
    return EVP_CipherFinal_ex(context.get(), spare, &tail) == 1 && tail == 0;
}

} // namespace

AesCbc::AesCbc()
{
    std::memset(m_key, 0, sizeof m_key);
    std::memset(m_iv, 0, sizeof m_iv);
}

AesCbc::~AesCbc()
{
    // The key is a secret of the container format: do not leave it on the stack.
    OPENSSL_cleanse(m_key, sizeof m_key);
}

void AesCbc::SetKey(const unsigned char *key, int length)
{
    if (key && length == KeyLength)
        std::memcpy(m_key, key, KeyLength);
}

void AesCbc::SetIv(const unsigned char *iv, int length)
{
    if (iv && length == IvLength)
        std::memcpy(m_iv, iv, IvLength);
}

bool AesCbc::Encrypt(QByteArray &data) const
{
    const qsizetype plainLength = data.size();
    // The pad is always 1 to 16 bytes: 20 bytes get 12 bytes of value 12, and 32 bytes get a full
    // block of 16s.
    const int pad = BlockLength - static_cast<int>(plainLength % BlockLength);
    // The work happens on a copy so that a cipher failure leaves the caller's buffer unchanged.
    QByteArray work = data;
    work.append(pad, static_cast<char>(pad));
    if (!runCipher(reinterpret_cast<unsigned char *>(work.data()), work.size(), m_key, m_iv, true))
        return false;
    data = work;
    return true;
}

bool AesCbc::Decrypt(QByteArray &data) const
{
    if (data.isEmpty() || data.size() % BlockLength != 0)
        return false;
    if (!runCipher(reinterpret_cast<unsigned char *>(data.data()), data.size(), m_key, m_iv, false))
        return false;
    const int last = static_cast<unsigned char>(data.at(data.size() - 1));
    if (last >= 1 && last <= BlockLength)
        data.chop(last);
    return true;
}
