/*
 * Checks FilterItems against QDataStream. Encoding a list of int must give the same bytes the
 * stream writes, and decoding must give the list back. Malformed input must decode to no codes.
 * The settings helpers must store those bytes under a key and read them back.
 */
#include "auxtabs/filteritems.h"

#include <QDataStream>
#include <QSettings>
#include <QTest>

// The stored form of a filter choice must stay what Qt's data stream writes for a list of int,
// so choices written by earlier versions read back.
class tst_FilterItems : public QObject
{
    Q_OBJECT

private:
    // This is the reference form: a QDataStream at its default version and byte order, writing the
    // whole list.
    static QByteArray streamed(const QList<int> &codes)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << codes;
        return bytes;
    }

private slots:
    void matchesDataStream_data()
    {
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("empty") << QList<int>();
        QTest::newRow("one") << QList<int> {999};
        // The list covers zero, -1 and both ends of the int range. The lowest is written as
        // -2147483647 - 1 because 2147483648 does not fit an int literal.
        QTest::newRow("mixed") << QList<int> {0, 28, 29, 127, 16, -1, 2147483647, -2147483647 - 1};
    }
    void matchesDataStream()
    {
        QFETCH(QList<int>, codes);
        const QByteArray bytes = FilterItems::encode(codes);
        QCOMPARE(bytes, streamed(codes));
        QCOMPARE(FilterItems::decode(bytes), codes);
    }

    void exactBytes()
    {
        // The bytes are a big-endian 32-bit count of 2, then 5 and 999 (0x3E7), four bytes each.
        QCOMPARE(FilterItems::encode({5, 999}).toHex(), QByteArray("0000000200000005000003e7"));
    }

    // Unreadable values give no codes; an announced huge count is refused before allocating.
    void unreadable_data()
    {
        // Each row either stops before a count or a code is complete, or announces more codes than
        // the bytes after it hold.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("short count") << QByteArray::fromHex("000000");
        QTest::newRow("truncated code") << QByteArray::fromHex("00000002000000050000");
        QTest::newRow("missing code") << QByteArray::fromHex("0000000200000005");
        QTest::newRow("huge count") << QByteArray::fromHex("7fffffff00000005");
        QTest::newRow("largest count") << QByteArray::fromHex("ffffffff");
        QTest::newRow("extended count") << QByteArray::fromHex("fffffffe0000000000000001");
    }
    void unreadable()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(FilterItems::decode(bytes).isEmpty());
    }

    void throughSettings()
    {
        QSettings settings;
        const QString key = QStringLiteral("Settings/Decode Filter Items Qt6");
        FilterItems::write(settings, key, {3, 19, 8});
        QCOMPARE(settings.value(key).toByteArray(), streamed({3, 19, 8}));
        QCOMPARE(FilterItems::read(settings, key), QList<int>({3, 19, 8}));
        // A stored count of 9 with no codes after it reads as an empty list, as does a removed
        // key.
        settings.setValue(key, QByteArray::fromHex("00000009"));
        QVERIFY(FilterItems::read(settings, key).isEmpty());
        settings.remove(key);
        QVERIFY(FilterItems::read(settings, key).isEmpty());
    }

    void codeText()
    {
        // 999 reads as Undefined; the other codes read as 0x followed by two upper-case hex
        // digits.
        QCOMPARE(FilterItems::codeText(999), QStringLiteral("Undefined"));
        QCOMPARE(FilterItems::codeText(5), QStringLiteral("0x05"));
        QCOMPARE(FilterItems::codeText(127), QStringLiteral("0x7F"));
    }
};

QTEST_GUILESS_MAIN(tst_FilterItems)
#include "tst_filteritems.moc"
