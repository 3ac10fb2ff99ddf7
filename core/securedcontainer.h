#pragma once

#include <QByteArray>

QT_BEGIN_NAMESPACE
class QString;
QT_END_NAMESPACE

// The secured container around a plain record file:
//   marker F3 53 46 01 (4) | IV (16) | AES-256-CBC ciphertext of the PKCS#7-padded plain file |
//   SHA-256 (32) of the whole file computed with the digest constant in the digest's place.
// The record-file loader and saver and the device worker's download writers all go through here,
// so every secured file is written and read with the same key and constant.
class SecuredContainer
{
public:
    static constexpr int MarkerLength = 4;
    static constexpr int IvOffset = MarkerLength;
    static constexpr int IvLength = 16;
    static constexpr int CipherOffset = IvOffset + IvLength;
    static constexpr int DigestLength = 32;
    // Marker, IV and digest: the smallest container that can be checked.
    static constexpr int OverheadLength = CipherOffset + DigestLength;

    // The four marker bytes; the first three identify a secured file.
    static QByteArray marker();
    static QByteArray key();
    static QByteArray digestConstant();

    // True when `data` begins with the three identifying marker bytes.
    static bool hasMarker(const QByteArray &data);

    // The whole secured file for a plain record file, with an IV drawn from the program's random
    // source. False only when the cipher fails.
    static bool wrap(const QByteArray &plain, QByteArray *secured);
    // The same with a given IV (16 bytes).
    static bool wrapWithIv(const QByteArray &plain, const QByteArray &iv, QByteArray *secured);

    // Checks the digest trailer of a whole secured file; on failure `error` gets the reason.
    static bool checkDigest(const QByteArray &file, QString *error);

    // Deciphers the content of a secured file (whose digest was checked) into the plain record
    // file. A file too short to hold a container yields false; a ciphertext whose length is not a
    // positive multiple of the block length is passed on undeciphered, so that the plain file's
    // own checksum rejects it.
    static bool unwrap(const QByteArray &file, QByteArray *plain);
    // The same in the file's own storage: `file` becomes the plain record file.
    static bool unwrapInPlace(QByteArray *file);

    // SHA-256 of `file` with its last 32 bytes taken as the digest constant.
    static QByteArray sealDigest(const QByteArray &file);
};
