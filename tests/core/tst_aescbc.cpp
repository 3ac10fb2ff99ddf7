/*
 * Checks AesCbc, an AES-256 CBC cipher whose key and IV are set once, against known vectors and
 * against OpenSSL deciphering the same bytes with padding removal turned off. Encrypt is expected
 * to add 1 to 16 pad bytes, each holding the pad length, so its output is always a multiple of 16
 * and is a whole block longer when the input already is one. Decrypt is held to a lenient rule: it
 * looks only at the last byte and strips that many bytes when the value is 1 to 16. It refuses
 * empty input and lengths that are not multiples of 16, leaving the bytes as they were. The last
 * two tests show that a key or IV of the wrong length is ignored and that repeated calls on one
 * object give the same output.
 */
#include "core/aescbc.h"

#include <QByteArray>
#include <QtTest>

#include <openssl/evp.h>

namespace {

// Turns hex text into bytes, e.g. "0a0b" gives the two bytes 0x0a and 0x0b.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

// Returns the cipher by value, so each test works on its own object with the given key and IV.
AesCbc cipherWith(const QByteArray &key, const QByteArray &iv)
{
    AesCbc aes;
    aes.SetKey(bytes(key), int(key.size()));
    aes.SetIv(bytes(iv), int(iv.size()));
    return aes;
}

// Deciphers with OpenSSL directly and no padding removal: an independent view of the ciphertext.
QByteArray rawDecrypt(const QByteArray &cipher, const QByteArray &key, const QByteArray &iv)
{
    // A buffer as long as the cipher text is enough, because with padding off nothing is added or
    // removed; it is cut to the count OpenSSL reports as written.
    QByteArray plain(cipher.size(), '\0');
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    int tail = 0;
    EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv));
    // Padding stays off, so the pad bytes Encrypt added are still in the output for padding() to
    // inspect.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(plain.data()), &written,
                      bytes(cipher), int(cipher.size()));
    EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char *>(plain.data()) + written, &tail);
    EVP_CIPHER_CTX_free(context);
    plain.resize(written + tail);
    return plain;
}

// Key and IV shared by every test except fips197Vector.
const QByteArray TestKey = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray TestIv = hex("000102030405060708090a0b0c0d0e0f");

} // namespace

class tst_AesCbc : public QObject
{
    Q_OBJECT

private slots:
    void fips197Vector();
    void sp80038aCbcVector();
    void padding_data();
    void padding();
    void lenientPaddingRemoval_data();
    void lenientPaddingRemoval();
    void undecipherableLengthsUnchanged_data();
    void undecipherableLengthsUnchanged();
    void wrongKeyAndIvLengthsIgnored();
    void callsDoNotChain();
};

void tst_AesCbc::fips197Vector()
{
    // FIPS-197 appendix C.3: one block under AES-256. With a zero IV the first CBC block is the
    // plain block cipher.
    const QByteArray key = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    QByteArray data = hex("00112233445566778899aabbccddeeff");
    // An all-zero 16-byte IV.
    AesCbc aes = cipherWith(key, QByteArray(16, '\0'));
    QVERIFY(aes.Encrypt(data));
    // A whole 16-byte block still gains a full pad block, 16 bytes in and 32 out.
    QCOMPARE(data.size(), 32);
    QCOMPARE(data.left(16).toHex(), QByteArray("8ea2b7ca516745bfeafc49904b496089"));
    QVERIFY(aes.Decrypt(data));
    QCOMPARE(data.toHex(), QByteArray("00112233445566778899aabbccddeeff"));
}

void tst_AesCbc::sp80038aCbcVector()
{
    // NIST SP 800-38A F.2.5, CBC-AES256.Encrypt.
    const QByteArray plain = hex("6bc1bee22e409f96e93d7e117393172a"
                                 "ae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52ef"
                                 "f69f2445df4f9b17ad2b417be66c3710");
    const QByteArray cipher = hex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"
                                  "9cfc4e967edb808d679f777bc6702c7d"
                                  "39f23369a9d9bacfa530e26304231461"
                                  "b2eb05e2c39be9fcda6c19078c6a9d1b");
    AesCbc aes = cipherWith(TestKey, TestIv);
    QByteArray data = plain;
    QVERIFY(aes.Encrypt(data));
    // 64 bytes in and 80 out: the four vector blocks plus one pad block.
    QCOMPARE(data.size(), 80);
    QCOMPARE(data.left(64), cipher);
    QVERIFY(aes.Decrypt(data));
    QCOMPARE(data, plain);

    // The vector's own last plain byte is 0x10, so the lenient rule strips a whole block from it.
    QByteArray vectorOnly = cipher;
    QVERIFY(aes.Decrypt(vectorOnly));
    QCOMPARE(vectorOnly, plain.left(48));
}

void tst_AesCbc::padding_data()
{
    QTest::addColumn<int>("plainLength");
    QTest::addColumn<int>("cipherLength");
    QTest::addColumn<int>("padValue");
    // Each row gives plain length, cipher length and pad byte value; e.g. 20 bytes pad to 32 with
    // twelve bytes of 12, and 32 bytes gain sixteen bytes of 16.
    QTest::newRow("empty") << 0 << 16 << 16;
    QTest::newRow("20 bytes") << 20 << 32 << 12;
    QTest::newRow("31 bytes") << 31 << 32 << 1;
    QTest::newRow("32 bytes") << 32 << 48 << 16;
    QTest::newRow("1000 bytes") << 1000 << 1008 << 8;
}

void tst_AesCbc::padding()
{
    QFETCH(int, plainLength);
    QFETCH(int, cipherLength);
    QFETCH(int, padValue);
    QByteArray plain(plainLength, '\0');
    for (int i = 0; i < plainLength; ++i)
        plain[i] = char(i * 37 + 5);
    QByteArray data = plain;
    const AesCbc aes = cipherWith(TestKey, TestIv);
    QVERIFY(aes.Encrypt(data));
    QCOMPARE(data.size(), cipherLength);

    const QByteArray raw = rawDecrypt(data, TestKey, TestIv);
    QCOMPARE(raw.left(plainLength), plain);
    // Every byte after the plain text must equal the pad length.
    QCOMPARE(raw.mid(plainLength), QByteArray(cipherLength - plainLength, char(padValue)));

    QVERIFY(aes.Decrypt(data));
    QCOMPARE(data, plain);
}

void tst_AesCbc::lenientPaddingRemoval_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("keptLength");
    // Only the last byte is looked at: 03 drops three bytes whatever the two before it hold.
    QTest::newRow("last 03, others not padding") << hex("000102030405060708090a0b0c0dee03") << 13;
    // A last byte of 0x10 removes all 16 bytes, while 0x00 and any value above 0x10 remove
    // nothing.
    QTest::newRow("last 10 drops the block") << QByteArray(16, '\x10') << 0;
    QTest::newRow("last 00 keeps all") << hex("000102030405060708090a0b0c0d0e00") << 16;
    QTest::newRow("last 11 keeps all") << hex("000102030405060708090a0b0c0d0e11") << 16;
    QTest::newRow("last ff keeps all") << QByteArray(32, '\xff') << 32;
}

void tst_AesCbc::lenientPaddingRemoval()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, keptLength);
    // Encipher without padding so the plain text ends exactly as given.
    AesCbc aes = cipherWith(TestKey, TestIv);
    QByteArray data = plain;
    QVERIFY(aes.Encrypt(data));
    // Every plain length here is a multiple of 16, so Encrypt appended one whole pad block;
    // dropping that last cipher block leaves the earlier blocks decipherable, since CBC deciphers
    // each block from itself and the block before it.
    data.chop(16);
    QVERIFY(aes.Decrypt(data));
    // E.g. the 03 row keeps 13 of its 16 bytes.
    QCOMPARE(data, plain.left(keptLength));
}

void tst_AesCbc::undecipherableLengthsUnchanged_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    // Empty input and lengths that are not multiples of 16 must be refused with the bytes left as
    // they were.
    QTest::newRow("15 bytes") << QByteArray(15, 'a');
    QTest::newRow("33 bytes") << QByteArray(33, 'b');
}

void tst_AesCbc::undecipherableLengthsUnchanged()
{
    QFETCH(QByteArray, data);
    const QByteArray before = data;
    QVERIFY(!cipherWith(TestKey, TestIv).Decrypt(data));
    QCOMPARE(data, before);
}

void tst_AesCbc::wrongKeyAndIvLengthsIgnored()
{
    AesCbc reference = cipherWith(TestKey, TestIv);
    AesCbc tried = cipherWith(TestKey, TestIv);
    // A 16-byte key, an 8-byte IV and null pointers are each expected to be ignored, so the cipher
    // keeps TestKey and TestIv and matches the reference's output.
    const QByteArray shortKey(16, '\x42');
    const QByteArray shortIv(8, '\x42');
    tried.SetKey(bytes(shortKey), 16);
    tried.SetIv(bytes(shortIv), 8);
    tried.SetKey(nullptr, 32);
    tried.SetIv(nullptr, 16);
    QByteArray a("same text either way");
    QByteArray b = a;
    QVERIFY(reference.Encrypt(a));
    QVERIFY(tried.Encrypt(b));
    QCOMPARE(b, a);
}

void tst_AesCbc::callsDoNotChain()
{
    const AesCbc aes = cipherWith(TestKey, TestIv);
    QByteArray first("one and the same block of text");
    QByteArray second = first;
    QVERIFY(aes.Encrypt(first));
    QVERIFY(aes.Encrypt(second));
    // Same object, same input, same output: the IV is not carried forward from one call's last
    // cipher block to the next.
    QCOMPARE(second, first);
}

// Runs the slots under a QCoreApplication, since no GUI is needed.
QTEST_GUILESS_MAIN(tst_AesCbc)
#include "tst_aescbc.moc"
