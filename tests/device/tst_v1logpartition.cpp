// Cutting a first-generation log image into dives, on small images written record by record: the
// mono ring and its pointer, the colour image, restarts under water and at the surface, dives
// sharing a power-on, logs that end inside a dive, and images that are damaged, short or hold more
// dives than the tables.

#include "device/v1logpartition.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Tests for V1LogPartition, which cuts a log image into dives. Each test builds an image with
// imageOf and hands the raw bytes to V1LogPartition with a size, a start pointer and a display
// type, then calls run(). The results are read back through dives(), count(), diveRows(),
// incompleteLog(), logEndAddress() and tableFull(). tableOf turns the dive table into the compact
// strings that the data rows expect. The random-image test only checks that every scan ends and
// cuts whole records.
constexpr int Filler = 0x06; // a sample record: no role in the scan

// An image of `size` bytes of sample records with the records a layout names: "PO@40" (a Power On
// block, surface pressure), "PO@40:2000" (with that pressure), "SOD@80", "EOD@100", "PD@140";
// positions in hex.
QByteArray imageOf(int size, const QString &layout)
{
    // Bytes outside any record stay zero. Only the start of each whole 16-byte record gets Filler,
    // so for size 0x20F the loop stops at 0x200 (0x210 > 0x20F) and the trailing 15 bytes stay
    // zero.
    QByteArray image(size, '\0');
    for (int at = 0; at + 16 <= size; at += 16)
        image[at] = char(Filler);
    // Increments once per Start of Dive, so each start in one image gets a different first date
    // byte.
    int day = 1;
    for (const QString &item : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Captures the kind, a hex position and an optional decimal value after a colon. Only PO
        // reads the value.
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("^(\\w+)@([0-9A-Fa-f]+)(?::(\\d+))?$")).match(item);
        Q_ASSERT(m.hasMatch());
        const int at = m.captured(2).toInt(nullptr, 16);
        const QString kind = m.captured(1);
        if (kind == QLatin1String("PO")) {
            image[at] = 0x00;
            const int pressure = m.captured(3).isEmpty() ? 1013 : m.captured(3).toInt();
            // Pressure is stored high byte first at offsets 26 and 27 of the block, for example
            // 1013 = 0x03F5 gives 0x03, 0xF5. Only these two writes wrap modulo the size, so a
            // block near the end of a ring image puts its pressure at the start.
            image[(at + 26) % size] = char(pressure >> 8);
            image[(at + 27) % size] = char(pressure);
        } else if (kind == QLatin1String("POST")) {
            image[at] = 0x01;
            image[at + 15] = char(0x41);
        } else if (kind == QLatin1String("SOD")) {
            // Byte order follows the nameTexts data: day, month, year - 2000, hour, minute,
            // second.
            const char when[6] = {char(day++), 5, 23, 14, 2, 33};
            image[at] = 0x03;
            for (int i = 0; i < 6; ++i)
                image[at + 1 + i] = when[i];
        } else if (kind == QLatin1String("EOD")) {
            image[at] = 0x08;
        } else if (kind == QLatin1String("PD")) {
            image[at] = char(0x7F);
        }
    }
    return image;
}

// Upper case without leading zeros, so the result matches data strings such as "FF80" and "0".
QString hexOf(quint32 v)
{
    return QString::number(v, 16).toUpper();
}

// "dataStart/sod/finish" per dive, blank separated.
QString tableOf(const V1LogPartition &p)
{
    // An image with no dives yields an empty string, which equals the QString() expected by such
    // rows.
    QStringList out;
    for (const V1LogPartition::Dive &d : p.dives())
        out << hexOf(d.dataStart) + QLatin1Char('/') + hexOf(d.sodAddress) + QLatin1Char('/')
                + hexOf(d.finishAddress);
    return out.join(QLatin1Char(' '));
}

} // namespace

class tst_V1LogPartition : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the image (colour flag, size, start pointer, layout), the expected dive
    // table, whether the log ends inside a dive, and the expected logEndAddress().
    void scan_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::addColumn<int>("size");
        QTest::addColumn<quint32>("pointer");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("dives");
        QTest::addColumn<bool>("incomplete");
        QTest::addColumn<quint32>("logEnd");

        // The scan starts at 0x4000 and wraps past 0x10000 to 0, so the second dive finishes at
        // 80, below its own start FF80. The log end stays at the pointer.
        QTest::newRow("mono ring from its pointer, round the end and back")
            << false << 0x10000 << 0x4000u
            << "PO@4040 SOD@4080 EOD@4200 PD@4240 PO@FF80 SOD@FFC0 EOD@40 PD@80"
            << "4040/4080/4240 FF80/FFC0/80" << false << 0x4000u;
        // run() still succeeds with an empty table, and the log end is the unaligned pointer
        // 0x4010 itself.
        QTest::newRow("mono pointer off the 64-byte grid finds nothing")
            << false << 0x10000 << 0x4010u << "PO@4040 SOD@4080 EOD@4200 PD@4240" << QString()
            << false << 0x4010u;
        QTest::newRow("colour image from start to end")
            << true << 0x400 << 0u << "PO@0 SOD@40 EOD@100 PD@140 PO@180 SOD@1C0 EOD@300 PD@340"
            << "0/40/140 180/1C0/340" << false << 0x400u;
        // The stray EOD at 20 comes before any Start of Dive. The log end is then reported as
        // 0x100, the next Power On.
        QTest::newRow("end of dive before any dive makes the next power on the end")
            << true << 0x400 << 0u << "PO@0 EOD@20 PO@100 SOD@140 EOD@200 PD@240"
            << "100/140/240" << false << 0x100u;
        QTest::newRow("power on off the grid: ignored outside, examined inside a dive")
            << true << 0x400 << 0u << "PO@10 PO@40 SOD@80 PO@110:2000 EOD@180 PD@1C0"
            << "40/80/1C0" << false << 0x400u;
        // The first dive finishes at 130, one record before the surface Power On at 140, not at
        // its Power Down at 100.
        QTest::newRow("power off then power on at the surface ends the dive")
            << true << 0x400 << 0u << "PO@0 SOD@40 PD@100 PO@140 SOD@180 EOD@200 PD@240"
            << "0/40/130 140/180/240" << false << 0x400u;
        QTest::newRow("power off then power on under water goes on")
            << true << 0x400 << 0u << "PO@0 SOD@40 PD@100 PO@140:2000 EOD@200 PD@240"
            << "0/40/240" << false << 0x400u;
        // The second dive has no Power On of its own, so its data start equals its Start of Dive
        // at 140.
        QTest::newRow("end of dive then start of dive: two dives of one power-on")
            << true << 0x400 << 0u << "PO@0 SOD@40 EOD@100 SOD@140 EOD@200 PD@240"
            << "0/40/130 140/140/240" << false << 0x400u;
        // With no EOD, the finish is the last record 1F0 of the 0x200 image and the log is flagged
        // incomplete.
        QTest::newRow("log ends inside a dive") << true << 0x200 << 0u << "PO@0 SOD@40"
                                                << "0/40/1F0" << true << 0x200u;
        QTest::newRow("no start of dive after the last power on")
            << true << 0x400 << 0u << "PO@0 SOD@40 EOD@100 PD@140 PO@180"
            << "0/40/140" << false << 0x400u;
        QTest::newRow("two power-ons without a dive join the next")
            << true << 0x400 << 0u << "PO@0 PO@40 SOD@80 EOD@100 PD@140"
            << "0/80/140" << false << 0x400u;
        QTest::newRow("power off in the last block looks round, not past the end")
            << true << 0x200 << 0u << "PO@0 SOD@40 PD@1F0"
            << "0/40/1F0" << true << 0x200u;
        // 0x20F bytes hold 0x20 whole records, so the log end is 0x200.
        QTest::newRow("size rounded down to whole records")
            << true << 0x20F << 0u << "PO@0 SOD@40 EOD@100 PD@140"
            << "0/40/140" << false << 0x200u;
    }
    void scan()
    {
        QFETCH(bool, colour);
        QFETCH(int, size);
        QFETCH(quint32, pointer);
        QFETCH(QString, layout);
        QFETCH(QString, dives);
        QFETCH(bool, incomplete);
        QFETCH(quint32, logEnd);

        const QByteArray image = imageOf(size, layout);
        V1LogPartition p(reinterpret_cast<const unsigned char *>(image.constData()),
                         quint32(image.size()), pointer,
                         colour ? V1LogPartition::Colour : V1LogPartition::Mono);
        // run() succeeds even when it finds no dives, as in the off-grid row.
        QVERIFY(p.run());
        QCOMPARE(tableOf(p), dives);
        QCOMPARE(p.incompleteLog(), incomplete);
        QCOMPARE(p.logEndAddress(), logEnd);
    }

    void refusedStarts_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::addColumn<int>("size");
        QTest::addColumn<quint32>("pointer");
        // Both mono pointers are at or past the 0x10000 image size.
        QTest::newRow("erased mono pointer") << false << 0x10000 << 0xFEFFFFu;
        QTest::newRow("mono pointer at the size") << false << 0x10000 << 0x10000u;
        QTest::newRow("empty image") << true << 0 << 0u;
        // 48 bytes is refused, while the 64-byte images in arbitraryImagesEnd must run.
        QTest::newRow("image smaller than a power-on block") << true << 48 << 0u;
    }
    void refusedStarts()
    {
        QFETCH(bool, colour);
        QFETCH(int, size);
        QFETCH(quint32, pointer);
        const QByteArray image = imageOf(size, QString());
        V1LogPartition p(reinterpret_cast<const unsigned char *>(image.constData()),
                         quint32(image.size()), pointer,
                         colour ? V1LogPartition::Colour : V1LogPartition::Mono);
        QVERIFY(!p.run());
        QCOMPARE(p.count(), 0);
    }

    // Every image ends its scan and reads only inside the image (the sanitizer build checks the
    // reads, each image an exact-size heap copy).
    void arbitraryImagesEnd()
    {
        // Fixed seed, so the same images come up on every run.
        QRandomGenerator random(7);
        const int sizes[] = {64, 80, 0x100, 0x3F0, 0x1000};
        for (int size : sizes) {
            for (int round = 0; round < 40; ++round) {
                std::vector<unsigned char> image(size_t(size), 0);
                // Mostly the four record types the scan acts on.
                for (int at = 0; at < size; ++at) {
                    // Record starts mostly get type bytes the scan acts on, plus Filler and 0xFF.
                    // All other bytes are random.
                    const unsigned char kinds[] = {0x00, 0x03, 0x08, 0x7F, 0x06, 0xFF};
                    image[size_t(at)]
                        = at % 16 == 0 ? kinds[random.bounded(6)] : quint8(random.bounded(256));
                }
                // The pointer is 16-aligned but often off the 64-byte grid. Sizes 80 and 0x3F0 are
                // not multiples of 64 either.
                const quint32 pointer = quint32(random.bounded(size)) & ~15u;
                for (const auto display : {V1LogPartition::Mono, V1LogPartition::Colour}) {
                    V1LogPartition p(image.data(), quint32(size), pointer, display);
                    QVERIFY(p.run());
                    for (int k = 0; k < p.count(); ++k)
                        QVERIFY(p.diveRows(k).size() % 16 == 0);
                }
            }
        }
    }

    // The last argument caps the table at two dives, while four are written.
    void tableFullStopsBeforeTheFirstDiveLeftOut()
    {
        const QByteArray image
            = imageOf(0x500,
                      "PO@0 SOD@40 EOD@80 PD@C0 PO@100 SOD@140 EOD@180 PD@1C0 PO@200 SOD@240 "
                      "EOD@280 PD@2C0 PO@300 SOD@340 EOD@380 PD@3C0");
        V1LogPartition p(reinterpret_cast<const unsigned char *>(image.constData()),
                         quint32(image.size()), 0, V1LogPartition::Colour, false, 2);
        QVERIFY(p.run());
        QCOMPARE(p.count(), 2);
        QVERIFY(p.tableFull());
        // The last file ends just before the Start of Dive that did not fit.
        QCOMPARE(p.logEndAddress(), 0x240u);
        // The second dive runs from its Power On at 0x100 up to, not including, the third Start of
        // Dive at 0x240.
        QCOMPARE(p.diveRows(1), image.mid(0x100, 0x240 - 0x100));
    }

    void diveFilesRunToTheNextStartOfDive()
    {
        const QByteArray image
            = imageOf(0x400, "PO@0 SOD@40 EOD@100 PD@140 PO@180 SOD@1C0 EOD@300 PD@340");
        V1LogPartition p(reinterpret_cast<const unsigned char *>(image.constData()), 0x400, 0,
                         V1LogPartition::Colour);
        QVERIFY(p.run());
        // The first dive's rows run past its Power Down to include the next Start of Dive record
        // at 1C0, ending at 0x1D0. The last dive runs to the end of the image.
        QCOMPARE(p.diveRows(0), image.left(0x1D0));
        QCOMPARE(p.diveRows(1), image.mid(0x180));
    }

    // Both dives share the Power On at 0. The second one gets no Power On of its own.
    void laterDiveOfASessionBorrowsThePowerOnRecords()
    {
        const QByteArray image
            = imageOf(0x400, "PO@0 POST@10 SOD@40 EOD@100 SOD@140 EOD@200 PD@240");
        V1LogPartition p(reinterpret_cast<const unsigned char *>(image.constData()), 0x400, 0,
                         V1LogPartition::Colour);
        QVERIFY(p.run());
        QCOMPARE(p.count(), 2);
        QVERIFY(p.startsWithPowerOn(0));
        QVERIFY(!p.startsWithPowerOn(1));
        int from = -1;
        // from reports the image offset of the borrowed records, here 0.
        const QByteArray rows = p.diveRows(1, &from);
        QCOMPARE(from, 0);
        QByteArray supplement = image.left(0x40);
        supplement[0x10 + 15] = char(0x42); // the Post record's last byte, one on
        QCOMPARE(rows.left(0x40), supplement);
        // After the 0x40-byte supplement come the dive's own rows, from its Start of Dive at 0x140
        // to the end.
        QCOMPARE(rows.mid(0x40), image.mid(0x140));
        // The first dive borrows nothing.
        p.diveRows(0, &from);
        QCOMPARE(from, -1);
    }

    void monoEndMarkerZeroEndsTheLastDiveAtTheTop()
    {
        const QByteArray image = imageOf(0x1000, "PO@F00 SOD@F40 EOD@FC0");
        V1LogPartition p(reinterpret_cast<const unsigned char *>(image.constData()), 0x1000, 0,
                         V1LogPartition::Mono);
        QVERIFY(p.run());
        QCOMPARE(p.count(), 1);
        // With no Power Down, the single dive's rows run from its Power On at F00 up to the top of
        // the 0x1000 image.
        QCOMPARE(p.diveRows(0), image.mid(0xF00));
    }

    void nameTexts_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("name");
        // Start of Dive: day, month, year - 2000, hour, minute, second.
        QTest::newRow("valid") << QByteArray::fromHex("031105170E0221") << "230517_140233";
        // The out-of-range field is still printed as is, here 0x0D as 13, and "_Invalid" is
        // appended.
        QTest::newRow("month 13") << QByteArray::fromHex("03110D170E0221")
                                  << "231317_140233_Invalid";
        QTest::newRow("hour 25") << QByteArray::fromHex("03110517190221")
                                 << "230517_250233_Invalid";
    }
    void nameTexts()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, name);
        QCOMPARE(
            V1LogPartition::nameTextOf(reinterpret_cast<const unsigned char *>(record.constData())),
            name);
    }
};

// A test main that needs no GUI application object.
QTEST_GUILESS_MAIN(tst_V1LogPartition)
#include "tst_v1logpartition.moc"
