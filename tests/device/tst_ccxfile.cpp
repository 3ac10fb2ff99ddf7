// The secured files that downloads write: the header fields, the dive rows and memory blocks as
// they load back, a write that fails part-way leaving the old file in place, and a dive file the
// user made read-only refused with the download's message.

#include "device/downloadfilewriter.h"

#include "core/recordfile.h"
#include "core/srfileheader.h"
#include "core/standardrecord.h"

#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

namespace {

// Firmware bytes for every header; in the expected rows of header_data they are the last four of
// the 19 fixed bytes (08 02 12 after the zero at byte 15).
const unsigned char Firmware[4] = {0x00, 0x08, 0x02, 0x12};

// Loads `path` as a secured log and returns the header's bytes, or an empty array when loading
// fails. A caller that passes `file` keeps the loaded records; otherwise a local RecordFile is
// used and discarded.
QByteArray headerBytes(const QString &path, RecordFile *file = nullptr)
{
    RecordFile own;
    RecordFile &records = file ? *file : own;
    SRFileHeader header;
    if (!records.Load(path, header, RecordFileModeSecuredLog))
        return {};
    return header.Data();
}

} // namespace

class tst_CcxFile : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so the name and version a header row sets do not
    // carry into the next test.
    void init()
    {
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.6.1"));
    }

    void header_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QDateTime>("written");
        QTest::addColumn<bool>("withEntry");
        QTest::addColumn<QByteArray>("expected"); // bytes 0-18

        const QDateTime when(QDate(2023, 5, 17), QTime(14, 2, 33));
        QTest::newRow("this program")
            << "VyLumiVane"
            << "2.0.6.1" << when << true
            << QByteArray::fromHex("0000000205020006011705110e022100080212");
        QTest::newRow("another program, three-part version")
            << "Other"
            << "2.0.6" << when << false
            << QByteArray::fromHex("0000000203000000001705110e022100080212");
        QTest::newRow("date-time not valid")
            << "VyLumiVane Test"
            << "1.2.3.4" << QDateTime() << false
            << QByteArray::fromHex("000000020501020304ffffffffffff00080212");
    }
    void header()
    {
        QFETCH(QString, application);
        QFETCH(QString, version);
        QFETCH(QDateTime, written);
        QFETCH(bool, withEntry);
        QFETCH(QByteArray, expected);
        QCoreApplication::setApplicationName(application);
        QCoreApplication::setApplicationVersion(version);

        // 32 distinct bytes (0x70 to 0x8F), so a shifted or truncated copy in the header would not
        // compare equal.
        QByteArray entry(32, '\0');
        for (int i = 0; i < entry.size(); ++i)
            entry[i] = char(0x70 + i);
        DownloadFileWriter writer;
        writer.addHeader(written, Firmware,
                         withEntry ? reinterpret_cast<const unsigned char *>(entry.constData())
                                   : nullptr);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("h.ccl"));
        QVERIFY(writer.save(path));
        const QByteArray header = headerBytes(path);
        // 19 fixed bytes plus the 32-byte entry area. Without an entry that area is filled with
        // 0xFF.
        QCOMPARE(header.size(), 51);
        QCOMPARE(header.left(19).toHex(), expected.left(19).toHex());
        QCOMPARE(header.mid(19), withEntry ? entry : QByteArray(32, char(0xFF)));
    }

    void rowsAndBlocksLoadBack()
    {
        // 40 rows of 32 bytes with a varying pattern, followed by 64 bytes of 0xFF.
        QByteArray rows;
        for (int i = 0; i < 40 * 32; ++i)
            rows.append(char(i * 7 + 3));
        rows.append(QByteArray(64, char(0xFF)));
        QByteArray memory(300, '\0');
        for (int i = 0; i < memory.size(); ++i)
            memory[i] = char(i);

        DownloadFileWriter writer;
        writer.addHeader(QDateTime::currentDateTime(), Firmware);
        writer.addDiveData(rows);
        // The three numbers come back in the block's payload as b2, 01 and 00 00 20 00: the
        // address as four big-endian bytes, after the record's first four payload bytes.
        writer.addMemoryBlock(0xB2, 1, 0x2000,
                              reinterpret_cast<const unsigned char *>(memory.constData()),
                              int(memory.size()));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("d.ccl"));
        QVERIFY(writer.save(path));

        // Stored scrambled: the plain rows do not appear in the file's records.
        RecordFile file;
        SRFileHeader header;
        QVERIFY(file.Load(path, header, RecordFileModeSecuredLog));
        QCOMPARE(file.LoggingFormat(), 3);
        // One record for each add call, in order. The dive rows are at index 1 and the memory
        // block at index 2.
        QCOMPARE(file.RecordCount(), 3);
        const StandardRecord *dive = file.RecordAt(1);
        QCOMPARE(dive->Type(), quint16(StandardRecordTypeDiveLogData));
        // The first four payload bytes come before the rows, so only the remainder is compared.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(dive->Payload()), dive->PayloadLength())
                     .mid(4),
                 rows);
        const StandardRecord *block = file.RecordAt(2);
        const QByteArray payload(reinterpret_cast<const char *>(block->Payload()),
                                 block->PayloadLength());
        QCOMPARE(payload.mid(4, 6), QByteArray::fromHex("b20100002000"));
        QCOMPARE(payload.mid(10), memory);
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QCOMPARE(bytes.left(4), QByteArray::fromHex("f3534601"));
        // If the first two rows appeared verbatim, the dive data would not have been scrambled on
        // disk.
        QVERIFY(!bytes.contains(rows.left(64)));
    }

    void failedWriteKeepsTheOldFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("old.ccl"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the dive saved last week");
        }
        // 64 KiB is far over the 4 KiB limit set below, so the save has to fail after part of the
        // data is written.
        QByteArray memory(64 * 1024, char(0x5A));
        DownloadFileWriter writer;
        writer.addHeader(QDateTime::currentDateTime(), Firmware);
        writer.addMemoryBlock(0xBC, 6, 0,
                              reinterpret_cast<const unsigned char *>(memory.constData()),
                              int(memory.size()));

        // A disk that fills up part-way: the process may not write files beyond 4 KiB.
        rlimit old {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // test process.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool saved = writer.save(path, &error);
        // The limit and signal handler are restored before any check, because a failing QVERIFY
        // returns early and would otherwise leave them in force for later tests.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);

        QVERIFY(!saved);
        QVERIFY(!error.isEmpty());
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the dive saved last week"));
        // Only the old file remains: the failed save left no partial or temporary file in the
        // folder.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList({"old.ccl"}));
    }

    // Refused whoever runs the download (root too): the file keeps its bytes and permissions,
    // and the download says why.
    void writeProtectedFileIsRefused()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("old.ccl"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the dive saved last week");
        }
        // Read-only for everyone. The save must refuse on this mode itself, not because opening
        // the file fails, since for root an open would succeed.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        DownloadFileWriter writer;
        writer.addHeader(QDateTime::currentDateTime(), Firmware);
        QString error;
        QVERIFY(!writer.save(path, &error));
        QCOMPARE(writer.refused(), SafeFileWriter::Refusal::WriteProtected);
        QCOMPARE(error, SafeFileWriter::refusedText(path, SafeFileWriter::Refusal::WriteProtected));
        QCOMPARE(DownloadFileWriter::notSavedText(QStringLiteral("old.ccl"), writer.refused()),
                 QStringLiteral("old.ccl is write-protected: it was not replaced."));
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The low twelve mode bits are compared, so the save must not have changed the permissions
        // either.
        QCOMPARE(status.st_mode & 07777, mode_t(0444));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the dive saved last week"));
        // Hidden entries are listed too, so a leftover dot-file from the save would make the
        // comparison fail.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"old.ccl"}));
    }
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(tst_CcxFile)
#include "tst_ccxfile.moc"
