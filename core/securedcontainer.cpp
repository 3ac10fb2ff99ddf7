/*
 * Seals and opens the secured container under one fixed key and digest constant. wrapWithIv
 * ciphers a copy of the plain file and lays out marker, IV, ciphertext and digest constant in one
 * buffer. It then digests that whole buffer and writes the digest over the constant. sealDigest
 * rebuilds the same input from a finished file, so checkDigest matches what wrap computed. unwrap
 * and unwrapInPlace do not check the digest, so checkDigest has to run first; they strip marker
 * and trailer and decipher with the IV at the head.
 */
#include "core/securedcontainer.h"

#include "core/aescbc.h"
#include "core/fixedvalues.h"
#include "core/randomsource.h"

#include <QString>

#include <openssl/evp.h>

namespace {

constexpr unsigned char MarkerBytes[SecuredContainer::MarkerLength] = {0xF3, 0x53, 0x46, 0x01};
constexpr int IdentifyingMarkerLength = 3;

// Four bytes per word: eight words make the 32 bytes used for the key and the digest constant.
QByteArray bytesOfWords(const std::uint32_t *words, int count)
{
    QByteArray bytes(4 * count, '\0');
    VyFixedValues::wordsToBytes(words, count, reinterpret_cast<unsigned char *>(bytes.data()));
    return bytes;
}

// SHA-256 of `head` followed by `tail`, fed to the digest in pieces so the file is not copied.
// OpenSSL's digest: a secured log is digested on every load, and its code is several times
// faster than a portable one.
QByteArray sha256(const char *head, qsizetype headLength, const QByteArray &tail = QByteArray())
{
    QByteArray digest(SecuredContainer::DigestLength, Qt::Uninitialized);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    if (ok && headLength > 0)
        ok = EVP_DigestUpdate(context, head, size_t(headLength)) == 1;
    if (ok && !tail.isEmpty())
        ok = EVP_DigestUpdate(context, tail.constData(), size_t(tail.size())) == 1;
    unsigned int length = 0;
    ok = ok
        && EVP_DigestFinal_ex(context, reinterpret_cast<unsigned char *>(digest.data()), &length)
            == 1
        && length == unsigned(SecuredContainer::DigestLength);
    EVP_MD_CTX_free(context);
    // A digest that could not be computed matches no file.
    if (!ok)
        digest.fill('\0');
    return digest;
}

// Deciphers the IV and ciphertext of a container into the plain file. An undecipherable length
// stays as it is, IV removed, and fails the plain file's checksum later.
void decipher(QByteArray *content)
{
    const QByteArray keyBytes = SecuredContainer::key();
    AesCbc aes;
    aes.SetKey(reinterpret_cast<const unsigned char *>(keyBytes.constData()), AesCbc::KeyLength);
    // The IV is read from the first bytes of `content` before remove drops them, so this order is
    // needed.
    aes.SetIv(reinterpret_cast<const unsigned char *>(content->constData()), AesCbc::IvLength);
    content->remove(0, SecuredContainer::IvLength);
    aes.Decrypt(*content);
}

} // namespace

QByteArray SecuredContainer::marker()
{
    return QByteArray(reinterpret_cast<const char *>(MarkerBytes), MarkerLength);
}

QByteArray SecuredContainer::key()
{
    return bytesOfWords(VyFixedValues::SecuredKey, 8);
}

QByteArray SecuredContainer::digestConstant()
{
    return bytesOfWords(VyFixedValues::SecuredDigestConstant, 8);
}

bool SecuredContainer::hasMarker(const QByteArray &data)
{
    // Only the first three marker bytes are compared; the fourth may hold any value.
    return data.size() >= IdentifyingMarkerLength
        && data.startsWith(QByteArray::fromRawData(reinterpret_cast<const char *>(MarkerBytes),
                                                   IdentifyingMarkerLength));
}

QByteArray SecuredContainer::sealDigest(const QByteArray &file)
{
    // The empty result never equals a 32-byte stored trailer.
    if (file.size() < DigestLength)
        return QByteArray();
    // For a 100-byte file, bytes 0 to 67 are digested and then the 32-byte constant, the same 100
    // bytes wrapWithIv digested.
    return sha256(file.constData(), file.size() - DigestLength, digestConstant());
}

bool SecuredContainer::wrap(const QByteArray &plain, QByteArray *secured)
{
    QByteArray iv(IvLength, '\0');
    // Only the low byte of each draw is kept.
    for (int i = 0; i < IvLength; ++i)
        iv[i] = static_cast<char>(VyRandom::next() & 0xFF);
    return wrapWithIv(plain, iv, secured);
}

bool SecuredContainer::wrapWithIv(const QByteArray &plain, const QByteArray &iv,
                                  QByteArray *secured)
{
    // On a null output or an IV of the wrong length, `*secured` is left untouched.
    if (!secured || iv.size() != IvLength)
        return false;
    const QByteArray keyBytes = key();
    AesCbc aes;
    aes.SetKey(reinterpret_cast<const unsigned char *>(keyBytes.constData()), AesCbc::KeyLength);
    aes.SetIv(reinterpret_cast<const unsigned char *>(iv.constData()), AesCbc::IvLength);
    // Encrypt works in place, so it gets a copy and `plain` stays as given.
    QByteArray cipher = plain;
    if (!aes.Encrypt(cipher))
        return false;
    QByteArray file;
    file.reserve(OverheadLength + cipher.size());
    file.append(marker()).append(iv).append(cipher).append(digestConstant());
    // The constant still fills the trailer, so this is exactly the input sealDigest rebuilds
    // later.
    const QByteArray digest = sha256(file.constData(), file.size());
    if (digest.size() != DigestLength)
        return false;
    file.replace(file.size() - DigestLength, DigestLength, digest);
    *secured = file;
    return true;
}

bool SecuredContainer::checkDigest(const QByteArray &file, QString *error)
{
    // OverheadLength is 52 (4 + 16 + 32), so a container with an empty ciphertext passes this size
    // check.
    if (file.size() < OverheadLength) {
        if (error)
            *error = QStringLiteral("File too small for a secured file");
        return false;
    }
    const QByteArray stored = file.right(DigestLength);
    if (sealDigest(file) != stored) {
        if (error)
            *error = QStringLiteral("SHA256 mismatch");
        return false;
    }
    return true;
}

bool SecuredContainer::unwrap(const QByteArray &file, QByteArray *plain)
{
    // The digest is not checked here; a tampered file is deciphered all the same.
    if (!plain || file.size() < OverheadLength)
        return false;
    // For a 100-byte file this keeps 64 bytes from offset 4: the 16-byte IV and 48 bytes of
    // ciphertext.
    QByteArray content = file.mid(IvOffset, file.size() - IvOffset - DigestLength);
    decipher(&content);
    *plain = std::move(content);
    return true;
}

bool SecuredContainer::unwrapInPlace(QByteArray *file)
{
    if (!file || file->size() < OverheadLength)
        return false;
    // Dropping the trailer and the marker leaves the IV at the front, where decipher reads it.
    file->chop(DigestLength);
    file->remove(0, IvOffset);
    decipher(file);
    return true;
}
