#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QByteArray;
QT_END_NAMESPACE

// AES-256 in CBC mode over a whole buffer, in place, with PKCS#7 padding. Every call starts from
// the stored initialisation vector; nothing chains from one call to the next.
class AesCbc
{
public:
    static constexpr int KeyLength = 32;
    static constexpr int IvLength = 16;
    static constexpr int BlockLength = 16;

    AesCbc();
    ~AesCbc();

    // Ignored unless length is exactly KeyLength (IvLength).
    void SetKey(const unsigned char *key, int length);
    void SetIv(const unsigned char *iv, int length);

    // Appends the padding and enciphers the buffer; false (buffer unchanged) when the cipher fails.
    bool Encrypt(QByteArray &data) const;

    // Deciphers a buffer whose length is a positive multiple of the block length, then removes as
    // many trailing bytes as the last byte says when it is 1 to 16 (the other padding bytes are not
    // compared). Any other buffer is left unchanged and false is returned.
    bool Decrypt(QByteArray &data) const;

private:
    unsigned char m_key[KeyLength];
    unsigned char m_iv[IvLength];
};
