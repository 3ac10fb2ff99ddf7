/*
 * Tests a container that holds a plain record file as a 4-byte marker, a 16-byte IV, AES-256-CBC
 * ciphertext with PKCS#7 padding, and a 32-byte SHA-256 seal. The seal is the hash of the whole
 * container with its last 32 bytes first set to SecuredContainer::digestConstant(). Each case
 * builds a container with SecuredContainer or RecordFixtureBuilder, often writes it under m_dir,
 * and checks it through SecuredContainer or RecordFile, or against the openssl and sha256sum
 * tools. RecordFile::Load is expected to check the seal first and report any failure under a fixed
 * prefix.
 */
#include "core/randomsource.h"
#include "core/recordfile.h"
#include "core/securedcontainer.h"
#include "core/srfileheader.h"
#include "tests/support/recordfixtures/recordfixturebuilder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns an empty array when the file cannot be opened, so a missing output file shows up as a
// content mismatch.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a command line tool; returns its standard output, or a null array when it failed.
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    // Gives the tool 30 seconds; a time-out, a crash or a non-zero exit all give a null array and
    // log the tool's standard error.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

} // namespace

class tst_SecuredContainer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sizes_data();
    void sizes();
    void matchesIndependentBuilder();
    void interopWithOpenSslTools();
    void anyChangedByteFailsLoad_data();
    void anyChangedByteFailsLoad();
    void tooShortToCheck_data();
    void tooShortToCheck();
    void unwrapOfUndecipherableLength();

private:
    // Holds every file the cases write and is removed with the test object.
    QTemporaryDir m_dir;
};

void tst_SecuredContainer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The openssl calls below pass the key as AES-256 key hex, which needs exactly 32 bytes.
    QCOMPARE(SecuredContainer::key().size(), 32);
    QCOMPARE(SecuredContainer::digestConstant().size(), 32);
    // A key equal to the seal's constant would tie the seal to the key.
    QVERIFY(SecuredContainer::key() != SecuredContainer::digestConstant());
}

void tst_SecuredContainer::sizes_data()
{
    QTest::addColumn<int>("plainLength");
    QTest::addColumn<int>("fileLength");
    // The overhead is 52 bytes (4 marker, 16 IV, 32 seal), plus padding up to a whole 16-byte
    // block: 20 bytes pad to 32, so 52 + 32 = 84.
    QTest::newRow("20 bytes") << 20 << 84;
    // A whole block still gains a full block of padding: 32 becomes 48, so 52 + 48 = 100.
    QTest::newRow("32 bytes") << 32 << 100;
    QTest::newRow("4 bytes") << 4 << 68;
}

void tst_SecuredContainer::sizes()
{
    QFETCH(int, plainLength);
    QFETCH(int, fileLength);
    const QByteArray plain(plainLength, '\x21');
    QByteArray secured;
    QVERIFY(SecuredContainer::wrap(plain, &secured));
    QCOMPARE(secured.size(), fileLength);
    QCOMPARE(secured.left(4).toHex(), QByteArray("f3534601"));
    QVERIFY(SecuredContainer::hasMarker(secured));
    QString error;
    QVERIFY(SecuredContainer::checkDigest(secured, &error));
    QByteArray back;
    QVERIFY(SecuredContainer::unwrap(secured, &back));
    QCOMPARE(back, plain);
    // Run last because it replaces `secured` with the plain bytes.
    QVERIFY(SecuredContainer::unwrapInPlace(&secured));
    QCOMPARE(secured, plain);
}

void tst_SecuredContainer::matchesIndependentBuilder()
{
    // The builder enciphers and seals with OpenSSL's own padding and SHA-256.
    const QByteArray plain = RecordFixtureBuilder::secondGenerationDive(40).binary();
    const QByteArray iv = RecordFixtureBuilder::defaultIv();
    QByteArray ours;
    // With the IV fixed, the output is deterministic, so it can be compared byte for byte with the
    // builder's.
    QVERIFY(SecuredContainer::wrapWithIv(plain, iv, &ours));
    QCOMPARE(ours, RecordFixtureBuilder::secure(plain, iv));
}

void tst_SecuredContainer::interopWithOpenSslTools()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    if (openssl.isEmpty() || sha256sum.isEmpty())
        QSKIP("openssl or sha256sum is not installed");

    // A secured log written by RecordFile::Save.
    const QString source = m_dir.filePath(QStringLiteral("interop.ccl"));
    QVERIFY(RecordFixtureBuilder::secondGenerationDive(64).writeBinary(source));
    RecordFile loaded;
    SRFileHeader header;
    QVERIFY(loaded.Load(source, header, RecordFileModePlainLog));
    const QString securedPath = m_dir.filePath(QStringLiteral("interop-secured.ccl"));
    QVERIFY2(loaded.Save(securedPath, 32, false, true), qPrintable(loaded.ErrorText()));
    const QByteArray secured = readFile(securedPath);
    const QByteArray plain = readFile(source); // Save re-scrambles exactly: the same plain file

    const QString cipherPath = m_dir.filePath(QStringLiteral("cipher.bin"));
    // The ciphertext starts after the marker and IV (offset 20) and stops before the seal, which
    // is 52 bytes of overhead in all.
    QVERIFY(RecordFixtureBuilder::writeFile(cipherPath, secured.mid(20, secured.size() - 52)));
    const QByteArray deciphered = runTool(
        openssl,
        {"enc", "-d", "-aes-256-cbc", "-K", QString::fromLatin1(SecuredContainer::key().toHex()),
         "-iv", QString::fromLatin1(secured.mid(4, 16).toHex()), "-in", cipherPath});
    QCOMPARE(deciphered, plain);

    // The same with padding left on, to see the PKCS#7 bytes ourselves.
    const QByteArray raw
        = runTool(openssl,
                  {"enc", "-d", "-aes-256-cbc", "-nopad", "-K",
                   QString::fromLatin1(SecuredContainer::key().toHex()), "-iv",
                   QString::fromLatin1(secured.mid(4, 16).toHex()), "-in", cipherPath});
    // The padding always has 1 to 16 bytes, each holding the count: 70 plain bytes give 70 % 16 =
    // 6, so 10 bytes of value 10; 64 give a full block of 16.
    const int pad = 16 - int(plain.size() % 16);
    QCOMPARE(raw, plain + QByteArray(pad, char(pad)));

    QByteArray sealed = secured;
    // Rebuilding the hashed form lets sha256sum recompute the seal on its own.
    sealed.replace(sealed.size() - 32, 32, SecuredContainer::digestConstant());
    const QString sealedPath = m_dir.filePath(QStringLiteral("sealed.bin"));
    QVERIFY(RecordFixtureBuilder::writeFile(sealedPath, sealed));
    const QByteArray sum = runTool(sha256sum, {sealedPath});
    // sha256sum prints 64 hex digits before the file name.
    QCOMPARE(sum.left(64), secured.right(32).toHex());
}

void tst_SecuredContainer::anyChangedByteFailsLoad_data()
{
    // Each row flips the lowest bit of one byte in a marker, IV, ciphertext or seal region.
    QTest::addColumn<int>("position"); // negative counts from the end
    QTest::newRow("marker first byte") << 0;
    QTest::newRow("marker fourth byte") << 3;
    QTest::newRow("IV") << 11;
    QTest::newRow("first cipher byte") << 20;
    QTest::newRow("middle") << 700;
    // The 33rd byte from the end is the last one before the 32-byte seal.
    QTest::newRow("last cipher byte") << -33;
    QTest::newRow("digest") << -1;
}

void tst_SecuredContainer::anyChangedByteFailsLoad()
{
    QFETCH(int, position);
    QByteArray secured = RecordFixtureBuilder::secondGenerationDive(40).secured();
    const int at = position >= 0 ? position : int(secured.size()) + position;
    secured[at] = char(secured.at(at) ^ 0x01);
    const QString path = m_dir.filePath(QStringLiteral("changed.ccl"));
    QVERIFY(RecordFixtureBuilder::writeFile(path, secured));

    RecordFile file;
    QVERIFY(!file.CheckSHA256(path));
    QCOMPARE(file.ErrorText(), QStringLiteral("SHA256 mismatch"));
    SRFileHeader header;
    QVERIFY(!file.Load(path, header, RecordFileModeSecuredLog));
    QCOMPARE(file.ErrorText(),
             QStringLiteral("Secured file load initial SHA256 check failed - SHA256 mismatch"));
    // A failed seal check must leave no records loaded.
    QCOMPARE(file.RecordCount(), 0);
}

void tst_SecuredContainer::tooShortToCheck_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << 0;
    QTest::newRow("marker only") << 4;
    // 51 is one byte short of the 52-byte overhead, so even an empty payload cannot fit.
    QTest::newRow("51 bytes") << 51;
}

void tst_SecuredContainer::tooShortToCheck()
{
    QFETCH(int, length);
    const QByteArray bytes = RecordFixtureBuilder::secondGenerationDive(4).secured().left(length);
    const QString path = m_dir.filePath(QStringLiteral("short.ccl"));
    QVERIFY(RecordFixtureBuilder::writeFile(path, bytes));
    RecordFile file;
    QVERIFY(!file.CheckSHA256(path));
    QVERIFY(!file.ErrorText().isEmpty());
    SRFileHeader header;
    // The check comes first in this mode too, so the load fails with the same prefix.
    QVERIFY(!file.Load(path, header, RecordFileModeUpload));
    QVERIFY(file.ErrorText().startsWith(
        QStringLiteral("Secured file load initial SHA256 check failed - ")));
}

void tst_SecuredContainer::unwrapOfUndecipherableLength()
{
    // A sealed container whose ciphertext is not whole blocks: the digest holds, the content does
    // not decipher, and loading reports the plain file's checksum failure.
    QByteArray file = SecuredContainer::marker() + RecordFixtureBuilder::defaultIv()
        + QByteArray(17, '\x33') + SecuredContainer::digestConstant();
    // Seals the file as the real writer would, so only the ciphertext's length is wrong.
    file.replace(file.size() - 32, 32, SecuredContainer::sealDigest(file));
    const QString path = m_dir.filePath(QStringLiteral("ragged.ccl"));
    QVERIFY(RecordFixtureBuilder::writeFile(path, file));
    RecordFile records;
    SRFileHeader header;
    QVERIFY(records.CheckSHA256(path));
    QVERIFY(!records.Load(path, header, RecordFileModeSecuredLog));
    // The seal holds, so the load gets past the check; the 17 bytes are then taken as plain
    // content and fail its checksum.
    QCOMPARE(records.ErrorText(), QStringLiteral("Standard Records Checksum failure"));
    // Both ways of unwrapping pass the ciphertext on as it was.
    QByteArray copied;
    QVERIFY(SecuredContainer::unwrap(file, &copied));
    QCOMPARE(copied, QByteArray(17, '\x33'));
    QVERIFY(SecuredContainer::unwrapInPlace(&file));
    QCOMPARE(file, copied);
    // One byte short of the overhead, too short to hold even a marker, IV and seal.
    QByteArray tooShort(SecuredContainer::OverheadLength - 1, '\0');
    QVERIFY(!SecuredContainer::unwrapInPlace(&tooShort));
}

QTEST_GUILESS_MAIN(tst_SecuredContainer)
#include "tst_securedcontainer.moc"
