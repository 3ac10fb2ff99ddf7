// The backup file of a colour display's log-book area: its bytes (checked against zlib's CRC-32),
// its name made of the serial number, what it refuses to take as a backup, and the test of an
// area that a reversion left part-way.

#include "device/logbookbackup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

namespace {

// The two areas are filled so that they differ at every byte: 3i+1 and 5i+2 differ by 2i+1, which
// is odd and so never a multiple of 256. areaLeftPartWay relies on this to tell which area each
// byte came from.
LogBookBackup sample()
{
    LogBookBackup backup;
    backup.serialNumber = QStringLiteral("12C345678901");
    backup.original = QByteArray(LogBookBackup::Length, '\0');
    backup.written = QByteArray(LogBookBackup::Length, '\0');
    for (int i = 0; i < LogBookBackup::Length; ++i) {
        backup.original[i] = char(i * 3 + 1);
        backup.written[i] = char(i * 5 + 2);
    }
    return backup;
}

// Computes the CRC-32 through zlib, starting from 0, independently of toBytes. This gives a
// reference to check the file's trailer against, and lets refused_data build trailers that pass.
quint32 zlibCrc(const QByteArray &bytes)
{
    return quint32(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

} // namespace

class tst_LogBookBackup : public QObject
{
    Q_OBJECT

private slots:
    void layout()
    {
        LogBookBackup backup = sample();
        // Sets the flag that byte 9 carries (0x01 in the expected header below), so the round trip
        // also covers it.
        backup.restored = true;
        const QByteArray bytes = backup.toBytes();
        const int serial = 12;
        // Worked size: the 8-byte magic, the version, flags and serial-length bytes (3), 12 serial
        // bytes, a 6-byte fixed field, the two 0x300 areas and the 4-byte CRC come to 1569 bytes.
        QCOMPARE(bytes.size(), 8 + 3 + serial + 6 + 2 * 0x300 + 4);
        // The serial-length byte 0x0C equals the 12 bytes of "12C345678901", which is why the
        // serial slice starts at offset 11.
        QCOMPARE(bytes.left(11), QByteArray("VYLBBACK\x01\x01\x0C", 11));
        QCOMPARE(bytes.mid(11, serial), QByteArray("12C345678901"));
        // fromBytes refuses a file whose third byte here differs from these fixed bytes (the
        // "another address" row).
        QCOMPARE(bytes.mid(11 + serial, 6).toHex(), QByteArray("000001000300"));
        QCOMPARE(bytes.mid(17 + serial, 0x300), backup.original);
        QCOMPARE(bytes.mid(17 + serial + 0x300, 0x300), backup.written);
        const QByteArray body = bytes.left(bytes.size() - 4);
        // The CRC covers every byte before it and is stored big-endian.
        QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + body.size()), zlibCrc(body));

        LogBookBackup read;
        QVERIFY(LogBookBackup::fromBytes(bytes, &read));
        QCOMPARE(read.serialNumber, backup.serialNumber);
        QCOMPARE(read.original, backup.original);
        QCOMPARE(read.written, backup.written);
        QVERIFY(read.restored);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = sample().toBytes();
        const auto resealed = [](QByteArray bytes) {
            bytes.chop(4);
            const quint32 crc = zlibCrc(bytes);
            for (int i = 3; i >= 0; --i)
                bytes.append(char(crc >> (8 * i)));
            return bytes;
        };
        // Left unsealed on purpose: only the CRC can catch a single flipped bit in the area data.
        QByteArray flipped = good;
        flipped[100] = char(flipped.at(100) ^ 0x01);
        QByteArray otherVersion = good;
        otherVersion[8] = 2;
        QByteArray unknownFlag = good;
        unknownFlag[9] = 0x02;
        QByteArray otherAddress = good;
        otherAddress[11 + 12 + 2] = 0x02;
        QByteArray longSerial = good;
        // A length byte of 65 is one more than the largest one toBytes writes (64, see
        // longSerialCutAtACharacter).
        longSerial[10] = char(65);
        QByteArray notUtf8 = good;
        notUtf8[11] = char(0xC3); // a lead byte followed by an ASCII digit
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a byte changed") << flipped;
        // Dropping the last byte breaks the trailer as well as the length.
        QTest::newRow("cut short") << good.left(good.size() - 1);
        // chop(4) in resealed removes four of the five 'x' bytes. That leaves the old CRC plus one
        // 'x' in the body, so the file is exactly one byte too long under a valid CRC.
        QTest::newRow("one byte more") << resealed(good + QByteArray(5, 'x'));
        QTest::newRow("another magic") << resealed(QByteArray("VYLBBACX") + good.mid(8));
        QTest::newRow("another version") << resealed(otherVersion);
        QTest::newRow("an unknown flag") << resealed(unknownFlag);
        QTest::newRow("another address") << resealed(otherAddress);
        QTest::newRow("serial longer than allowed") << resealed(longSerial);
        QTest::newRow("serial not UTF-8") << resealed(notUtf8);
    }
    void refused()
    {
        QFETCH(QByteArray, bytes);
        LogBookBackup read;
        QVERIFY(!LogBookBackup::fromBytes(bytes, &read));
    }

    // A serial number longer than the file holds is cut before a whole character, so the file
    // still reads back.
    void longSerialCutAtACharacter()
    {
        LogBookBackup backup = sample();
        // U+00E9 takes two bytes in UTF-8, so 40 of them are 80 bytes. The cap of 64 bytes holds
        // exactly 32 characters.
        backup.serialNumber = QString(40, QChar(0xE9)); // 80 bytes in UTF-8
        const QByteArray bytes = backup.toBytes();
        QCOMPARE(int(quint8(bytes.at(10))), 64);
        LogBookBackup read;
        QVERIFY(LogBookBackup::fromBytes(bytes, &read));
        QCOMPARE(read.serialNumber, QString(32, QChar(0xE9)));

        // With a leading '1' the text is 81 bytes long. Byte 64 would split the 32nd U+00E9 (its
        // bytes are 63 and 64), so the serial is cut to 63 bytes: '1' plus 31 characters.
        backup.serialNumber = QLatin1Char('1') + QString(40, QChar(0xE9));
        QVERIFY(LogBookBackup::fromBytes(backup.toBytes(), &read));
        QCOMPARE(read.serialNumber, QLatin1Char('1') + QString(31, QChar(0xE9)));
    }

    void fileNameIsPlain_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        QTest::newRow("ordinary") << "12C345678901"
                                  << "12C345678901_LogBookBackup.dat";
        // Trace: both slashes become underscores, and so does the leading dot, while the second
        // dot stays as it is.
        QTest::newRow("separators") << "../12/34"
                                    << "_._12_34_LogBookBackup.dat";
        // An empty serial still yields a part of one underscore before the suffix, giving a double
        // underscore.
        QTest::newRow("empty") << ""
                               << "__LogBookBackup.dat";
    }
    void fileNameIsPlain()
    {
        QFETCH(QString, serial);
        QFETCH(QString, name);
        QCOMPARE(LogBookBackup::fileName(QStringLiteral("/logs"), serial), "/logs/" + name);
    }

    void savedAndLoaded()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folder is made when missing.
        const QString path
            = LogBookBackup::fileName(dir.filePath("Vy/Vy Log Files"), "12C345678901");
        const LogBookBackup backup = sample();
        QString error;
        QVERIFY2(backup.save(path, &error), qPrintable(error));
        LogBookBackup read;
        QVERIFY(LogBookBackup::load(path, &read));
        // Comparing the serialised bytes checks every field at once, including the restored flag.
        QCOMPARE(read.toBytes(), backup.toBytes());

        // A link under the name is neither read nor written through.
        const QString link = dir.filePath("link_LogBookBackup.dat");
        // The link points at a valid backup, so the refusals below come from the link itself, not
        // from the content.
        QVERIFY(QFile::link(path, link));
        QVERIFY(!LogBookBackup::load(link, &read));
        QVERIFY(!backup.save(link, &error));
        // A file that does not exist fails to load rather than yielding an empty backup.
        QVERIFY(!LogBookBackup::load(dir.filePath("missing.dat"), &read));
    }

    void areaLeftPartWay()
    {
        const LogBookBackup backup = sample();
        QByteArray area = backup.original;
        // Each byte of the area is compared with the same byte of both saved areas. Any mix is
        // accepted as long as every byte matches one of them.
        QVERIFY(backup.isOriginalOrWritten(area));
        // Replaces bytes 0x40-0xBF with the written ones, as a reversion stopped part-way would
        // leave them.
        area.replace(0x40, 0x80, backup.written.mid(0x40, 0x80));
        QVERIFY(backup.isOriginalOrWritten(area));
        QVERIFY(backup.isOriginalOrWritten(backup.written));
        // A byte the unit wrote since.
        area[0x200] = char(0xEE);
        QVERIFY(!backup.isOriginalOrWritten(area));
        // One byte short of 0x300: an area of the wrong length is refused even though every byte
        // present matches.
        QVERIFY(!backup.isOriginalOrWritten(backup.original.left(0x2FF)));
    }
};

QTEST_GUILESS_MAIN(tst_LogBookBackup)
#include "tst_logbookbackup.moc"
