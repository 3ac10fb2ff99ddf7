/*
 * Checks the export of controller logging memory to CSV text. ControllerLogCsv::sectionText turns
 * a byte reader into a titled section with one line per 16-byte record, text joins both
 * controllers' sections from a LogMemoryImage, and fileName and write put that text into a file
 * beside the log. Records are given as hex text, packed by recordBytes and served through reader,
 * so a section can be built without a memory image. The date tests feed their records into one
 * section in order, because a record's date cell depends on the start-of-dive or resynch record
 * read before it. The file tests use a temporary directory, permission changes and a file-size
 * limit to make writing fail.
 */
#include "core/deviceids.h"
#include "logmodel/controllerlogcsv.h"
#include "logmodel/logmemoryimage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// One controller's logging region: 0x3800 bytes hold 896 records of 16 bytes, which is the number
// of record lines each section must have.
constexpr int LogRegionSize = 0x3800;
constexpr int RecordsPerController = LogRegionSize / 16;

// Joins the records and strips blanks before decoding, so groups may be spaced freely and one
// record may be split over several strings.
QByteArray recordBytes(const QStringList &records)
{
    return QByteArray::fromHex(records.join(QString()).remove(u' ').toLatin1());
}

ControllerLogCsv::ByteReader reader(const QByteArray &bytes)
{
    // Captures the bytes by value, so the reader stays usable after the caller's array is gone.
    return [bytes](int pos) {
        // Positions outside the array read as 0, which is how a short final record gets its
        // missing bytes as zeros (see memoryNotAMultipleOf16).
        return pos >= 0 && pos < bytes.size() ? quint8(bytes.at(pos)) : quint8(0);
    };
}

// The record lines of a section (title and header dropped).
QStringList recordLines(const QStringList &records, int loggingFormat)
{
    const QByteArray bytes = recordBytes(records);
    const QString text = ControllerLogCsv::sectionText(QStringLiteral("C"), int(bytes.size()),
                                                       reader(bytes), loggingFormat);
    // Skips the title and header lines and keeps one line per given record.
    return text.split(u'\n').mid(2, records.size());
}

// The date cell of a record line (the 20th cell).
QString dateCell(const QString &line)
{
    // value() gives an empty string when a line has fewer than 20 cells, so a short line fails the
    // comparison instead of crashing.
    return line.split(u',').value(19);
}

// A memory-image log line pair carrying a controller's whole logging memory.
QString withCheck(const QString &pairs)
{
    // The check is the XOR of every hex pair read as a byte, appended as two upper-case digits:
    // for "0102" it is 01 ^ 02 = 03, giving "010203".
    int x = 0;
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        x ^= pairs.mid(i, 2).toInt(nullptr, 16);
    return pairs + QStringLiteral("%1").arg(x, 2, 16, QLatin1Char('0')).toUpper();
}

void loadLogMemory(LogMemoryImage &image, int deviceId, const QByteArray &memory)
{
    // Device, memory kind 1 (flash), the 8-digit address of the logging memory.
    const QString address = withCheck(QStringLiteral("B0") + QString::number(deviceId, 16).toUpper()
                                      + QStringLiteral("01") + QStringLiteral("00004800"));
    // The data line carries the whole memory as upper-case hex pairs after "B1", so the image
    // receives the region exactly as built in the test.
    image.loadMemoryBlock(
        address, withCheck(QStringLiteral("B1") + QString::fromLatin1(memory.toHex().toUpper())));
}

// The line an all-zero record gives: counter 0.000, sixteen 0x00 bytes, no dive number, and
// 01/01/2017 with nothing added.
const QString ZeroLine = QStringLiteral("0x00,0.000") + QStringLiteral(",0x00").repeated(16)
    + QStringLiteral(",,01/01/2017 0:00:00");

} // namespace

class tst_ControllerLogCsv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A German default locale writes decimal commas, so the dots expected below show that the
        // text does not follow the default locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void headerLine()
    {
        QCOMPARE(ControllerLogCsv::headerLine(),
                 QStringLiteral("Record ID, FRC,Byte 01,Byte 02,Byte 03,Byte 04,Byte 05,Byte 06,"
                                "Byte 07,Byte 08,Byte 09,Byte 10,Byte 11,Byte 12,Byte 13,Byte 14,"
                                "Byte 15,Byte 16,Dive Number,Date / Time,Sensor 1,Sensor 2,"
                                "Sensor 3,O2 Avg,Battery 1,Battery 2,Errors,Config Flags,"
                                "Status Flags,Cell Validation,System Validation"));
    }

    void exampleLine()
    {
        // Counter bytes 00 10 00 00 read little-endian are 0x1000 = 4096, shown as 1.000 s and
        // added to 01/01/2017 as 0:00:01; sensor bytes 0x5A, 0x5B, 0x5C, 0x5B read 0.90 to 0.92
        // and battery bytes 0x90, 0x94 read 3.6 and 3.7.
        const QStringList lines = recordLines({"66 00100000 5A5B5C5B 9094 0001020304"}, 2);
        QCOMPARE(lines.value(0),
                 QStringLiteral("0x66,1.000,0x66,0x00,0x10,0x00,0x00,0x5A,0x5B,0x5C,0x5B,0x90,"
                                "0x94,0x00,0x01,0x02,0x03,0x04,,01/01/2017 0:00:01,0.90,0.91,"
                                "0.92,0.91,3.6,3.7,0x00,0x01,0x02,0x03,0x04"));
    }

    void otherKinds_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("line");
        // A start-of-dive record fills the dive number cell (0x019C = 412) and its own date, and
        // has no sensor cells.
        QTest::newRow("start of dive")
            << "63 00100000 019C 0C031A 0A141E 000000"
            << "0x63,1.000,0x63,0x00,0x10,0x00,0x00,0x01,0x9C,0x0C,0x03,0x1A,0x0A,0x14,0x1E,"
               "0x00,0x00,0x00,412,12/03/2026 10:20:30";
        QTest::newRow("kind 101")
            << "65 00300000 0102030405060708090A0B"
            << "0x65,3.000,0x65,0x00,0x30,0x00,0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,"
               "0x09,0x0A,0x0B,,01/01/2017 0:00:03";
        // An erased slot shows 0xFFFFFFFF / 4096 rounded to 1048576.000 and leaves both the dive
        // number and the date empty.
        QTest::newRow("erased slot")
            << QString(32, u'F')
            << "0xFF,1048576.000" + QStringLiteral(",0xFF").repeated(16) + ",,";
    }

    void otherKinds()
    {
        QFETCH(QString, record);
        QFETCH(QString, line);
        // Each row is a single record, so no earlier anchor affects its date.
        QCOMPARE(recordLines({record}, 1).value(0), line);
    }

    // The date cells of a sequence of records, each read after those before it.
    void dates_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("dates");

        // Counter 0x0000A000 = 40960, that is 10 s; its date is 12/03/2026 10:00:00, the anchor
        // the later rows count from.
        const QString sod = QStringLiteral("63 00A00000 0001 0C031A 0A0000 000000"); // at 10 s
        // With no start of dive read yet, the counter 0x00078800 = 120.5 s is added to 01/01/2017
        // and cut to 0:02:00.
        QTest::newRow("before the first start of dive")
            << 1 << QStringList {"66 00880700 0000000000000000000000"} // 120.5 s
            << QStringList {"01/01/2017 0:02:00"};
        // Dates are the anchor's time plus the counter difference cut to whole seconds: 20.9 s −
        // 10 s gives 10:00:10, and 10.5 s − 10 s gives 10:00:00.
        QTest::newRow("start of dive anchors, differences cut to whole seconds")
            << 1
            << QStringList {sod, "66 664E0100 0000000000000000000000", // 20.9 s
                            "66 00A80000 0000000000000000000000"} // 10.5 s
            << QStringList {"12/03/2026 10:00:00", "12/03/2026 10:00:10", "12/03/2026 10:00:00"};
        // A counter of 0 against the anchor's 10 s gives a difference of −10 s and a time before
        // the anchor.
        QTest::newRow("counter below the anchor's gives an earlier time")
            << 2 << QStringList {sod, "66 00000000 0000000000000000000000"}
            << QStringList {"12/03/2026 10:00:00", "12/03/2026 9:59:50"};
        // The end-of-dive record takes its date from the anchor (11 s gives 10:00:01, not the
        // 23:00 in its own bytes), and the next record still counts from the start of dive: 12 s
        // gives 10:00:02.
        QTest::newRow("end of dive does not move the anchor")
            << 1
            << QStringList {sod, "68 00B00000 0001 0D031A 170000 000000",
                            "66 00C00000 0000000000000000000000"}
            << QStringList {"12/03/2026 10:00:00", "12/03/2026 10:00:01", "12/03/2026 10:00:02"};
        // A resynch record shows its own date, 11:00:00, and becomes the new anchor, so the 12 s
        // counter after it gives 11:00:01 rather than 10:00:02.
        QTest::newRow("resynch moves the anchor")
            << 1
            << QStringList {sod, "64 00B00000 0001 0C031A 0B0000 000000",
                            "66 00C00000 0000000000000000000000"}
            << QStringList {"12/03/2026 10:00:00", "12/03/2026 11:00:00", "12/03/2026 11:00:01"};
        // An unwritten or stalled stretch repeats one count: each record still gets its date,
        // and one after an anchor that moved to the same count gets the new anchor's.
        QTest::newRow("records at one count, then an anchor at that count")
            << 1
            << QStringList {sod, "66 00A00000 0000000000000000000000",
                            "66 00A00000 0000000000000000000000",
                            "64 00A00000 0001 0C031A 0B0000 000000",
                            "66 00A00000 0000000000000000000000"}
            << QStringList {"12/03/2026 10:00:00", "12/03/2026 10:00:00", "12/03/2026 10:00:00",
                            "12/03/2026 11:00:00", "12/03/2026 11:00:00"};
        // A start of dive with zero date bytes gives no valid anchor, so every record up to the
        // next valid start of dive shows "Invalid Date Time", even the end-of-dive record that has
        // a date of its own.
        QTest::newRow("invalid anchor until the next valid one")
            << 1
            << QStringList {"63 00A00000 0001 000000 000000 000000",
                            "66 00B00000 0000000000000000000000",
                            "68 00B00000 0001 0C031A 0A0000 000000", sod,
                            "66 00B00000 0000000000000000000000"}
            << QStringList {"Invalid Date Time", "Invalid Date Time", "Invalid Date Time",
                            "12/03/2026 10:00:00", "12/03/2026 10:00:01"};
        // Format 3: 48-bit counters and the dive number and date two bytes further on; the
        // dates still count on between the 32-bit counters of bytes 1-4.
        QTest::newRow("format 3 layout")
            << 3
            << QStringList {"63 00A000000200 0001 0C031A 0A0000 00",
                            "66 00F00000 0000000000000000000000"}
            << QStringList {"12/03/2026 10:00:00", "12/03/2026 10:00:05"};
    }

    void dates()
    {
        QFETCH(int, format);
        QFETCH(QStringList, records);
        QFETCH(QStringList, dates);
        QStringList cells;
        // All records go into one section, so each is read after those before it, as the anchors
        // need.
        for (const QString &line : recordLines(records, format))
            cells << dateCell(line);
        QCOMPARE(cells, dates);
    }

    void format3RecordsReadWithTheirLayout()
    {
        // The six counter bytes read little-endian are 0x00020000A000 = 8589975552, that is
        // 2097162.000 s; bytes 7-8, 0x019C, give dive number 412.
        const QStringList lines = recordLines({"63 00A000000200 019C 0C031A 0A0000 00"}, 3);
        const QStringList cells = lines.value(0).split(u',');
        // The whole 48-bit counter, the dive number of bytes 7-8.
        QCOMPARE(cells.value(1), QStringLiteral("2097162.000"));
        QCOMPARE(cells.value(18), QStringLiteral("412"));
    }

    void memoryNotAMultipleOf16()
    {
        // The second record is only 3 bytes, 19 bytes in all; the reader supplies zeros for its
        // other 13.
        const QByteArray bytes = recordBytes({"66 00100000 5A5B5C5B 9094 0001020304", "65 001000"});
        const QStringList lines = ControllerLogCsv::sectionText(QStringLiteral("Controller 1"),
                                                                int(bytes.size()), reader(bytes), 1)
                                      .split(u'\n');
        QCOMPARE(lines.size(), 5); // title, header, two records, the empty text after the last end
        QCOMPARE(lines.at(0), QStringLiteral("Controller 1"));
        QCOMPARE(lines.at(3),
                 QStringLiteral("0x65,1.000,0x65,0x00,0x10,0x00")
                     + QStringLiteral(",0x00").repeated(12)
                     + QStringLiteral(",,01/01/2017 0:00:01"));
        // The text ends with a newline, so split leaves an empty last entry.
        QCOMPARE(lines.at(4), QString());
    }

    void bothControllers()
    {
        LogMemoryImage image;
        // Unused slots stay 0xFF like erased memory, so every record after the first two is an
        // erased slot.
        QByteArray memory(LogRegionSize, '\xFF');
        memory.replace(0, 16, recordBytes({"63 00A00000 0001 0C031A 0A0000 000000"}));
        memory.replace(16, 16, recordBytes({"66 00100000 5A5B5C5B 9094 0001020304"}));
        // Only controller 1 gets memory; text still exports a section for controller 2.
        loadLogMemory(image, DeviceIds::Controller1, memory);
        QVERIFY(image.hasController1Logging());
        QVERIFY(!image.hasController2Logging());

        const QStringList lines = ControllerLogCsv::text(image, 1).split(u'\n');
        // Two sections of title, header and 896 records, plus the empty entry after the final
        // newline: 2 × 898 + 1 = 1797.
        QCOMPARE(lines.size(), 2 * (2 + RecordsPerController) + 1);
        QCOMPARE(lines.at(0), QStringLiteral("Controller 1"));
        QCOMPARE(lines.at(1), ControllerLogCsv::headerLine());
        QVERIFY(lines.at(2).startsWith(QStringLiteral("0x63,10.000,")));
        QVERIFY(lines.at(3).endsWith(QStringLiteral(",0.90,0.91,0.92,0.91,3.6,3.7,0x00,0x01,"
                                                    "0x02,0x03,0x04")));
        // The sensor record's counter is 1 s, 9 s before the start of dive at 10 s, so it is
        // 10:00:00 − 9 s.
        QCOMPARE(dateCell(lines.at(3)), QStringLiteral("12/03/2026 9:59:51"));
        // The last record line of the first section is an erased slot.
        QCOMPARE(lines.at(2 + RecordsPerController - 1),
                 QStringLiteral("0xFF,1048576.000") + QStringLiteral(",0xFF").repeated(16)
                     + QStringLiteral(",,"));

        // The controller without its memory: a full section of all-zero records.
        const int c2 = 2 + RecordsPerController;
        QCOMPARE(lines.at(c2), QStringLiteral("Controller 2"));
        QCOMPARE(lines.at(c2 + 1), ControllerLogCsv::headerLine());
        for (int i = c2 + 2; i < c2 + 2 + RecordsPerController; ++i)
            QCOMPARE(lines.at(i), ZeroLine);
        QCOMPARE(lines.last(), QString());
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("csv");
        // The ".ccl" suffix is replaced by "-ControllerLogs.csv" in the same folder.
        QTest::newRow("plain") << "/data/logs/dive.ccl"
                               << "/data/logs/dive-ControllerLogs.csv";
        // Dots inside the base name stay; only the final suffix is replaced.
        QTest::newRow("dots in the name") << "/data/logs/2024.05.06 dive.ccl"
                                          << "/data/logs/2024.05.06 dive-ControllerLogs.csv";
        // A name without a folder gets "./" in front.
        QTest::newRow("relative") << "dive.ccl"
                                  << "./dive-ControllerLogs.csv";
    }

    void fileName()
    {
        QFETCH(QString, log);
        QFETCH(QString, csv);
        QCOMPARE(ControllerLogCsv::fileName(log), csv);
    }

    void writesTheText()
    {
        LogMemoryImage image;
        const QString path
            = ControllerLogCsv::fileName(m_dir.filePath(QStringLiteral("written.ccl")));
        QVERIFY(ControllerLogCsv::write(image, 2, path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file read as UTF-8 must equal text for the same image and format.
        QCOMPARE(QString::fromUtf8(file.readAll()), ControllerLogCsv::text(image, 2));
    }

    void unwritableTargets()
    {
        // A path below a regular file can never be created.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        // A regular file named blocker, so blocker/x-ControllerLogs.csv names a path whose folder
        // is a file and cannot be opened.
        QFile block(blocker);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        LogMemoryImage image;
        QVERIFY(
            !ControllerLogCsv::write(image, 1, blocker + QStringLiteral("/x-ControllerLogs.csv")));

        if (geteuid() == 0)
            return; // permissions do not stop the superuser
        QDir(m_dir.path()).mkdir(QStringLiteral("readonly"));
        const QString folder = m_dir.filePath(QStringLiteral("readonly"));
        // Read and search but no write, so no file can be made inside the folder.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(
            !ControllerLogCsv::write(image, 1, folder + QStringLiteral("/a-ControllerLogs.csv")));
        // Write permission is restored so the temporary directory can be removed; the check after
        // it shows the failed write left no partial or temporary file.
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(QDir(folder).isEmpty());
    }

    // A disk that fills up while writing (a file-size limit of a few KB stands in for it):
    // failure is reported and the previous export stays as it was.
    void fullDiskKeepsTheOldFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("full-ControllerLogs.csv"));
        const QByteArray old("previous export\n");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(old), old.size());
        }
        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Ignoring SIGXFSZ makes a write past the file-size limit fail with an error instead of
        // ending the test process.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // 8 KB is far below the 1797-line text, so the write has to fail part-way.
        limited.rlim_cur = 8 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        LogMemoryImage image;
        const bool written = ControllerLogCsv::write(image, 1, path);
        // Limit and handler are restored before any QVERIFY, because a failed check returns from
        // the slot and would leave them in place.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!written);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        // Hidden files are listed too, so any leftover file whose name starts with the target's
        // would show up here.
        QCOMPARE(QDir(m_dir.path())
                     .entryList({QStringLiteral("full-ControllerLogs.csv*")},
                                QDir::Files | QDir::Hidden),
                 QStringList {QStringLiteral("full-ControllerLogs.csv")});
    }

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_ControllerLogCsv)
#include "tst_controllerlogcsv.moc"
