/*
 * Checks the SHA-2 and CRC-32 code against OpenSSL and zlib as references, using random bytes from
 * seeded generators so each run repeats. SHA-256, -384 and -512 are driven two ways: through
 * HashHelper, configured by setters before Result or Crc32 is read, and straight through Sha2Init
 * and the update and final functions, fed in uneven pieces. The CRC tests cover every alignment
 * and tail, continuation from a start value, and combining two parts. Further tests fix
 * HashHelper's rules for text outside Latin-1, unsupported bit lengths, input kinds and
 * algorithms, empty input, and its constructor defaults.
 */
#include "core/crc32static.h"
#include "core/hashhelper.h"
#include "core/sha2.h"

#include <QtTest>

#include <openssl/evp.h>
#include <zlib.h>

#include <random>

namespace {

// Maps the tested bit lengths to OpenSSL digests; any other value gets SHA-256, the same fallback
// settersFallBack expects from HashHelper.
const EVP_MD *openSslDigest(int bits)
{
    switch (bits) {
    case 384:
        return EVP_sha384();
    case 512:
        return EVP_sha512();
    default:
        return EVP_sha256();
    }
}

// The reference digest, straight from OpenSSL, as lower-case hex.
QString openSslHex(int bits, const QByteArray &bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    // On failure this returns a text that no hex digest can equal, so the comparison fails instead
    // of passing on two empty strings.
    if (!EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &mdLength, openSslDigest(bits),
                    nullptr))
        return QStringLiteral("openssl failed");
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(md), int(mdLength)).toHex());
}

quint32 zlibCrc(const QByteArray &bytes)
{
    // A starting value of 0 gives the CRC of these bytes alone, which is what the Crc32Static
    // results are compared against.
    return quint32(
        crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

QByteArray randomBytes(std::mt19937 &gen, int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(gen() & 0xFF);
    return bytes;
}

QString helperSha(int bits, const QByteArray &bytes)
{
    HashHelper helper;
    // The algorithm, bit length and input kind are set before the data, and Result computes from
    // all of them.
    helper.SetAlgorithm(HashHelper::AlgorithmSha2);
    helper.SetBitLength(bits);
    helper.SetInputKind(HashHelper::InputBuffer);
    helper.SetData(bytes.constData(), int(bytes.size()));
    return helper.Result();
}

QString helperTextSha(const QString &text)
{
    HashHelper helper;
    helper.SetAlgorithm(HashHelper::AlgorithmSha2);
    helper.SetBitLength(256);
    // Text input is hashed from the string under the rules shown in
    // textRulesForCharactersOutsideLatin1, not through SetData.
    helper.SetInputKind(HashHelper::InputText);
    helper.SetText(text);
    return helper.Result();
}

quint32 helperTextCrc(const QString &text)
{
    HashHelper helper;
    helper.SetAlgorithm(HashHelper::AlgorithmCrc32);
    helper.SetInputKind(HashHelper::InputText);
    helper.SetText(text);
    return helper.Crc32();
}

// Feeds the bytes to the core in pieces of the given sizes (cycled) and returns the digest as hex.
QString coreShaInPieces(int bits, const QByteArray &bytes, const QVector<int> &pieces)
{
    Sha2State state;
    // Sha2Init returns nonzero for an unsupported size; the empty string then fails the
    // comparison.
    if (Sha2Init(bits, state) != 0)
        return QString();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    qsizetype left = bytes.size();
    for (int i = 0; left > 0; ++i) {
        // Piece sizes are cycled and the last piece is cut to what is left: with {1, 7, 63, 130,
        // 3} and 300 bytes the pieces are 1, 7, 63, 130, 3, 1, 7, 63 and 25.
        const qsizetype n = std::min<qsizetype>(pieces.at(i % pieces.size()), left);
        // 384 and 512 both go through the 64-bit core; only 256 uses the 32-bit one.
        if (bits == 256)
            Sha256Update(p, std::uint32_t(n), state);
        else
            Sha512Update(p, std::uint64_t(n), state);
        p += n;
        left -= n;
    }
    // Sized for the widest digest; Sha512Final is told bits / 8 bytes, so 384 writes 48 of them.
    unsigned char out[64];
    if (bits == 256)
        Sha256Final(out, state);
    else
        Sha512Final(out, state, bits / 8);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), bits / 8).toHex());
}

} // namespace

class tst_Hashes : public QObject
{
    Q_OBJECT

private slots:
    void shaEqualsOpenSslForEveryShortLength_data()
    {
        QTest::addColumn<int>("bits");
        QTest::newRow("SHA-256") << 256;
        QTest::newRow("SHA-384") << 384;
        QTest::newRow("SHA-512") << 512;
    }

    void shaEqualsOpenSslForEveryShortLength()
    {
        // Lengths 0..300 cross every padding case, including the ones that need an extra block
        // (56..63 bytes left for SHA-256, 112..127 for the wide ones), several blocks over.
        QFETCH(int, bits);
        // Seeded by the bit length, so each row has its own fixed data.
        std::mt19937 gen(static_cast<unsigned>(bits));
        for (int n = 0; n <= 300; ++n) {
            const QByteArray bytes = randomBytes(gen, n);
            const QString expected = openSslHex(bits, bytes);
            QCOMPARE(helperSha(bits, bytes), expected);
            // The same bytes fed in uneven pieces, so partial blocks are carried across calls.
            QCOMPARE(coreShaInPieces(bits, bytes, {1, 7, 63, 130, 3}), expected);
        }
    }

    void shaOfKnownMessages_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QByteArray>("message");
        for (int bits : {256, 384, 512}) {
            const QByteArray name = "SHA-" + QByteArray::number(bits);
            QTest::newRow(name + " abc") << bits << QByteArray("abc");
            QTest::newRow(name + " million a") << bits << QByteArray(1000000, 'a');
        }
    }
    void shaOfKnownMessages()
    {
        QFETCH(int, bits);
        QFETCH(QByteArray, message);
        const QString expected = openSslHex(bits, message);
        QCOMPARE(helperSha(bits, message), expected);
        // Pieces of 4093 bytes are not a multiple of either block size, so most of them end
        // mid-block.
        QCOMPARE(coreShaInPieces(bits, message, {4093}), expected);
    }

    void sha256OfAbcIsThePublishedValue()
    {
        QCOMPARE(
            helperSha(256, "abc"),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    void sha2InitRejectsOtherSizes()
    {
        // Sizes are accepted both in bytes (32, 48, 64) and in bits, and Init returns 0 for each.
        for (int size : {32, 48, 64, 256, 384, 512}) {
            Sha2State state;
            QCOMPARE(Sha2Init(size, state), 0);
        }
        for (int size : {0, 224, 640, -256}) {
            Sha2State state;
            // The fill pattern shows that a refused size leaves the state untouched: digestLength
            // still reads the filled bytes.
            std::memset(&state, 0x5A, sizeof state);
            QCOMPARE(Sha2Init(size, state), 1);
            QCOMPARE(state.digestLength, 0x5A5A5A5A);
        }
    }

    void crcEqualsZlibOnAMebibyte()
    {
        std::mt19937 gen(7);
        const QByteArray bytes = randomBytes(gen, 1 << 20);
        // Starting at 1 shows that BufferCrc32 does not continue from the value passed in: the
        // result still equals zlib's CRC from zero, and the call returns 0 here.
        std::uint32_t crc = 1;
        QCOMPARE(Crc32Static::BufferCrc32(bytes.constData(), int(bytes.size()), crc), 0);
        QCOMPARE(crc, zlibCrc(bytes));

        HashHelper helper;
        // No SetAlgorithm is called: the default is CRC-32 over the buffer, which
        // constructorDefaults also relies on.
        helper.SetData(bytes.constData(), int(bytes.size()));
        QCOMPARE(helper.Crc32(), zlibCrc(bytes));
    }

    void crcEqualsZlibAtEveryAlignmentAndTail()
    {
        std::mt19937 gen(11);
        const QByteArray bytes = randomBytes(gen, 96);
        // Offsets 0..7 move the start through every 8-byte alignment, and lengths 0..96-offset
        // cover every tail, zero bytes included.
        for (int offset = 0; offset < 8; ++offset) {
            for (int n = 0; n + offset <= bytes.size(); ++n) {
                const QByteArray part = bytes.mid(offset, n);
                std::uint32_t crc = 0;
                Crc32Static::BufferCrc32(bytes.constData() + offset, n, crc);
                QCOMPARE(crc, zlibCrc(part));
            }
        }
        // A CRC continued over a split equals the CRC of the whole.
        const std::uint32_t first = Crc32Static::crc32Update(0, bytes.constData(), 37);
        // 37 + 59 = 96, the whole buffer, so passing the first CRC back in as the start value
        // continues it.
        QCOMPARE(Crc32Static::crc32Update(first, bytes.constData() + 37, 59), zlibCrc(bytes));
    }

    // Long runs take the folding road where the processor has it: whole 64-byte blocks, the
    // 16-byte lanes after them and a tail of single bytes, from any start value.
    void crcContinuedEqualsZlibAcrossBlockSizes()
    {
        std::mt19937 gen(13);
        const QByteArray bytes = randomBytes(gen, 4096 + 64);
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        for (int offset : {0, 1, 7, 16, 33}) {
            // The lengths sit on either side of the 64-byte blocks and the 16-byte lanes, e.g. 79
            // = 64 + 15 and 80 = 64 + 16.
            for (int n : {63, 64, 65, 79, 80, 127, 128, 129, 143, 191, 192, 255, 256, 1000, 4096}) {
                // A random start value checks continuation, not only the zero start.
                const std::uint32_t start = gen();
                const std::uint32_t expected = std::uint32_t(crc32_z(start, data + offset, n));
                QCOMPARE(Crc32Static::crc32Update(start, data + offset, std::uint64_t(n)),
                         expected);
            }
        }
    }

    void crcCombineEqualsTheWhole()
    {
        std::mt19937 gen(17);
        const QByteArray bytes = randomBytes(gen, 10000);
        // Splits 0 and 10000 leave one part empty; crc32Combine takes the length of the second
        // part.
        for (int split : {0, 1, 64, 4095, 9999, 10000}) {
            const std::uint32_t a = Crc32Static::crc32Update(0, bytes.constData(), split);
            const std::uint32_t b
                = Crc32Static::crc32Update(0, bytes.constData() + split, bytes.size() - split);
            QCOMPARE(Crc32Static::crc32Combine(a, b, std::uint64_t(bytes.size() - split)),
                     zlibCrc(bytes));
        }
    }

    void crcCheckValue()
    {
        const QByteArray digits("123456789");
        HashHelper bytes;
        bytes.SetAlgorithm(HashHelper::AlgorithmCrc32);
        bytes.SetInputKind(HashHelper::InputBuffer);
        bytes.SetData(digits.constData(), int(digits.size()));
        // The expected CRC-32 of the nine digits; Result prints it as eight upper-case hex digits.
        QCOMPARE(bytes.Crc32(), 0xCBF43926u);
        QCOMPARE(bytes.Result(), QStringLiteral("CBF43926"));

        HashHelper text;
        text.SetAlgorithm(HashHelper::AlgorithmCrc32);
        text.SetInputKind(HashHelper::InputText);
        // ASCII-only text gives the same bytes as the buffer, and so the same CRC.
        text.SetText(QStringLiteral("123456789"));
        QCOMPARE(text.Crc32(), 0xCBF43926u);
        QCOMPARE(text.Result(), QStringLiteral("CBF43926"));
    }

    void crcOfNothingIsZero_data()
    {
        QTest::addColumn<bool>("withData");
        QTest::addColumn<int>("length");
        QTest::newRow("no SetData") << false << 0;
        QTest::newRow("length 0") << true << 0;
        // A negative length counts as no data, like length 0 or no SetData at all.
        QTest::newRow("length -5") << true << -5;
    }
    void crcOfNothingIsZero()
    {
        QFETCH(bool, withData);
        QFETCH(int, length);
        static const char bytes[] = "xyz";
        HashHelper helper;
        if (withData)
            helper.SetData(bytes, length);
        // An empty CRC is 0 and still prints as eight zero digits.
        QCOMPARE(helper.Crc32(), 0u);
        QCOMPARE(helper.Result(), QStringLiteral("00000000"));

        // A SHA-2 digest asked for before (or without) data is the digest of no bytes.
        helper.SetAlgorithm(HashHelper::AlgorithmSha2);
        QCOMPARE(helper.Result(), openSslHex(256, QByteArray()));
    }

    void textRulesForCharactersOutsideLatin1_data()
    {
        // The CRC of a text takes a zero byte for a UTF-16 unit above U+00FF, the SHA-2 digest a
        // question mark; Latin-1 characters stay their one-byte codes (not UTF-8).
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("crcBytes");
        QTest::addColumn<QByteArray>("shaBytes");
        QTest::newRow("plain") << QStringLiteral("Dive 42") << QByteArray("Dive 42")
                               << QByteArray("Dive 42");
        QTest::newRow("latin-1 accents")
            << QStringLiteral("Caf\u00e9 \u00ff") << QByteArray("Caf\xe9 \xff")
            << QByteArray("Caf\xe9 \xff");
        QTest::newRow("greek") << QStringLiteral("a\u03a9b") << QByteArray("a\0b", 3)
                               << QByteArray("a?b");
        QTest::newRow("euro sign only")
            << QStringLiteral("\u20ac") << QByteArray(1, '\0') << QByteArray("?");
        // The two middle UTF-16 units each become their own zero byte or question mark, as the
        // expected bytes show.
        QTest::newRow("surrogate pair") << QString::fromUtf8("x\xF0\x9F\x90\x9Fy")
                                        << QByteArray("x\0\0y", 4) << QByteArray("x??y");
        QTest::newRow("first beyond latin-1")
            << QStringLiteral("\u0100") << QByteArray(1, '\0') << QByteArray("?");
    }
    void textRulesForCharactersOutsideLatin1()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, crcBytes);
        QFETCH(QByteArray, shaBytes);
        // HashHelper and the direct StringCrc32 must apply the same text rule.
        QCOMPARE(helperTextCrc(text), zlibCrc(crcBytes));
        std::uint32_t crc = 0;
        Crc32Static::StringCrc32(text, crc);
        QCOMPARE(crc, zlibCrc(crcBytes));
        QCOMPARE(helperTextSha(text), openSslHex(256, shaBytes));
    }

    void settersFallBack_data()
    {
        QTest::addColumn<int>("bitsSet");
        QTest::addColumn<int>("digits");
        QTest::newRow("256") << 256 << 64;
        QTest::newRow("384") << 384 << 96;
        QTest::newRow("512") << 512 << 128;
        // Bit lengths other than 256, 384 and 512 fall back to 256, giving 64 hex digits; digits *
        // 4 gives the bit length that OpenSSL checks against.
        QTest::newRow("640 becomes 256") << 640 << 64;
        QTest::newRow("224 becomes 256") << 224 << 64;
        QTest::newRow("0 becomes 256") << 0 << 64;
    }
    void settersFallBack()
    {
        QFETCH(int, bitsSet);
        QFETCH(int, digits);
        const QByteArray bytes("rebreather");
        HashHelper helper;
        helper.SetAlgorithm(HashHelper::AlgorithmSha2);
        helper.SetBitLength(bitsSet);
        helper.SetData(bytes.constData(), int(bytes.size()));
        const QString result = helper.Result();
        QCOMPARE(result.size(), digits);
        QCOMPARE(result, openSslHex(digits * 4, bytes));
        // SHA-2 hex comes out in lower case.
        QCOMPARE(result, result.toLower());
    }

    void inputKindOutsideRangeBecomesText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("0") << 0;
        QTest::newRow("4") << 4;
        QTest::newRow("-1") << -1;
    }
    void inputKindOutsideRangeBecomesText()
    {
        QFETCH(int, kind);
        const QByteArray bytes("buffer");
        HashHelper helper;
        helper.SetAlgorithm(HashHelper::AlgorithmSha2);
        // Kinds 0, 4 and -1 are outside the defined input kinds and fall back to text, so the
        // buffer given to SetData is ignored.
        helper.SetInputKind(kind);
        helper.SetData(bytes.constData(), int(bytes.size()));
        helper.SetText(QStringLiteral("text"));
        QCOMPARE(helper.Result(), openSslHex(256, "text"));
    }

    void inputKindTwoReadsNothing()
    {
        const QByteArray bytes("buffer");
        HashHelper helper;
        // InputNone reads neither the buffer nor the text: the CRC is 0 and the digest is that of
        // no bytes.
        helper.SetInputKind(HashHelper::InputNone);
        helper.SetData(bytes.constData(), int(bytes.size()));
        helper.SetText(QStringLiteral("text"));
        QCOMPARE(helper.Crc32(), 0u);
        helper.SetAlgorithm(HashHelper::AlgorithmSha2);
        QCOMPARE(helper.Result(), openSslHex(256, QByteArray()));
    }

    void otherAlgorithmsGiveNothing()
    {
        const QByteArray bytes("abc");
        // Only the CRC-32 and SHA-2 algorithms give output; these other numbers give a zero CRC
        // and an empty Result.
        for (int algorithm : {0, 2, 6, 8}) {
            HashHelper helper;
            helper.SetAlgorithm(algorithm);
            helper.SetData(bytes.constData(), int(bytes.size()));
            QCOMPARE(helper.Crc32(), 0u);
            QVERIFY(helper.Result().isEmpty());
        }
    }

    void resultReadTwiceIsTheSame()
    {
        const QByteArray bytes("twice");
        HashHelper helper;
        helper.SetAlgorithm(HashHelper::AlgorithmSha2);
        helper.SetData(bytes.constData(), int(bytes.size()));
        const QString first = helper.Result();
        QCOMPARE(first.size(), 64);
        // Reading the result does not consume the state: a second Result and Sha2Hex both give the
        // same digits.
        QCOMPARE(helper.Result(), first);
        QCOMPARE(helper.Sha2Hex(), first);
    }

    void constructorDefaults()
    {
        HashHelper helper;
        QCOMPARE(helper.outputStyle(), int(HashHelper::OutputPlainLowerCase));
        // Algorithm 1 over the buffer input by default.
        const QByteArray digits("123456789");
        helper.SetData(digits.constData(), int(digits.size()));
        // The default algorithm and input kind together give the CRC of the buffer.
        QCOMPARE(helper.Crc32(), 0xCBF43926u);
    }
};

QTEST_GUILESS_MAIN(tst_Hashes)
#include "tst_hashes.moc"
