#include "core/plainfilename.h"
#include "core/safefilewriter.h"
#include "tests/support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

// A folder in memory where the machine has one: many writes there cost no disk syncs.
QString quickFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

mode_t permissions(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777
                                                                      : mode_t(0);
}

} // namespace

class TestSafeFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void writesNewAndReplacesRegularFiles();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void streamWriterFailureIsSeenAtCommit();
    void permissionsAreKept();
    void linkSwappedInIsNeverFollowed();
    void singleLinkCheck();
    void plainFileNames_data();
    void plainFileNames();
    void plainFileNameIsCutAtTheByteLimit();
    void plainFileNameKeepsItsTail_data();
    void plainFileNameKeepsItsTail();
};

void TestSafeFileWriter::writesNewAndReplacesRegularFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dive.ccl"));
    QString error;
    QVERIFY(SafeFileWriter::writeFile(path, "first", &error));
    QCOMPARE(contents(path), QByteArray("first"));
    QVERIFY(SafeFileWriter::writeFile(path, "second, longer", &error));
    QCOMPARE(contents(path), QByteArray("second, longer"));
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("dive.ccl")});
}

void TestSafeFileWriter::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file outside") << QStringLiteral("link");
    QTest::newRow("dangling link") << QStringLiteral("dangling");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("named pipe") << QStringLiteral("fifo");
}

void TestSafeFileWriter::refusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString target = dir.filePath(QStringLiteral("dive.ccl"));
    const QString outside = elsewhere.filePath(QStringLiteral("victim"));
    if (kind == QLatin1String("link")) {
        QVERIFY(putFile(outside, "keep me"));
        QVERIFY(QFile::link(outside, target));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(outside, target));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dive.ccl")));
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    }

    QCOMPARE(SafeFileWriter::targetKind(target), SafeFileWriter::TargetKind::NotRegular);
    SafeFileWriter writer(target);
    QVERIFY(!writer.open());
    QVERIFY(writer.targetRefused());
    QVERIFY(writer.errorString().contains(QDir::toNativeSeparators(target)));
    QVERIFY(!writer.write("bytes"));
    QVERIFY(!writer.commit());
    QString error;
    QVERIFY(!SafeFileWriter::writeFile(target, "bytes", &error));
    QCOMPARE(error, SafeFileWriter::refusedText(target));

    // Nothing was written through the name, and nothing was left beside it.
    if (kind == QLatin1String("link"))
        QCOMPARE(contents(outside), QByteArray("keep me"));
    if (kind == QLatin1String("dangling"))
        QVERIFY(!QFile::exists(outside));
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("dive.ccl")});
    QCOMPARE(SafeFileWriter::targetKind(target), SafeFileWriter::TargetKind::NotRegular);
}

void TestSafeFileWriter::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("buffered");
    QTest::newRow("unbuffered") << false;
    QTest::newRow("buffered") << true;
}

void TestSafeFileWriter::failedWriteKeepsTheOldFile()
{
    QFETCH(bool, buffered);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("theme.thm"));
    QVERIFY(putFile(path, "old contents"));
    const QByteArray big(64 * 1024, 'x');
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.isActive());
        SafeFileWriter writer(
            path, buffered ? SafeFileWriter::Mode::Buffered : SafeFileWriter::Mode::Unbuffered);
        QVERIFY(writer.open());
        const bool wrote = writer.write(big);
        QVERIFY(buffered || !wrote);
        QVERIFY(!writer.commit());
        QVERIFY(!writer.errorString().isEmpty());
    }
    QCOMPARE(contents(path), QByteArray("old contents"));
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("theme.thm")});
}

void TestSafeFileWriter::streamWriterFailureIsSeenAtCommit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.uddf"));
    QVERIFY(putFile(path, "old export"));
    {
        FileSizeLimit limit(1000);
        QVERIFY(limit.isActive());
        SafeFileWriter writer(path, SafeFileWriter::Mode::Buffered);
        QVERIFY(writer.open());
        // Less than the device's buffer: the failure can only show in the final flush.
        QTextStream out(writer.device());
        out << QByteArray(3000, 'y');
        out.flush();
        QVERIFY(!writer.commit());
    }
    QCOMPARE(contents(path), QByteArray("old export"));
}

void TestSafeFileWriter::permissionsAreKept()
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("shared.thm"));
    QVERIFY(putFile(kept, "old"));
    QCOMPARE(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    QVERIFY(SafeFileWriter::writeFile(kept, "new"));
    QCOMPARE(contents(kept), QByteArray("new"));
    QCOMPARE(permissions(kept), mode_t(0640));

    // A new file gets what the process's mask leaves of read and write for everyone.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const QString fresh = dir.filePath(QStringLiteral("fresh.thm"));
    QVERIFY(SafeFileWriter::writeFile(fresh, "new"));
    QCOMPARE(permissions(fresh), mode_t(0666 & ~mask));
}

void TestSafeFileWriter::linkSwappedInIsNeverFollowed()
{
    // Another thread puts a link to a file outside the folder under the target's name and takes
    // it away again, over and over, while the file is written many times: whenever the link
    // appears, between the writer's check and its rename, nothing is written through it.
    constexpr int Writes = 20000;
    QTemporaryDir dir(quickFolder() + QStringLiteral("/vy-race-XXXXXX"));
    QTemporaryDir elsewhere(quickFolder() + QStringLiteral("/vy-outside-XXXXXX"));
    QVERIFY(dir.isValid() && elsewhere.isValid());
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    QVERIFY(putFile(victim, "keep me"));
    const QString target = dir.filePath(QStringLiteral("dive.ccl"));
    const QByteArray victimName = QFile::encodeName(victim);
    const QByteArray targetName = QFile::encodeName(target);

    std::atomic<bool> stop {false};
    std::atomic<int> linksMade {0};
    std::thread swapper([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            if (::symlink(victimName.constData(), targetName.constData()) == 0)
                linksMade.fetch_add(1, std::memory_order_relaxed);
            ::unlink(targetName.constData());
        }
    });
    int written = 0;
    for (int i = 0; i < Writes; ++i)
        written += SafeFileWriter::writeFile(target, "dive " + QByteArray::number(i)) ? 1 : 0;
    stop = true;
    swapper.join();

    QCOMPARE(contents(victim), QByteArray("keep me"));
    QCOMPARE(entries(elsewhere.path()), QStringList {QStringLiteral("victim")});
    QVERIFY(written > 0);
    QVERIFY(linksMade.load() > 0);
    // The refused and the interrupted writes left no temporary behind.
    const QStringList left = entries(dir.path());
    QVERIFY2(left.isEmpty() || left == QStringList {QStringLiteral("dive.ccl")},
             qPrintable(left.join(QStringLiteral(", "))));
    qInfo("%d of %d writes went through; the link was put in %d times", written, Writes,
          linksMade.load());
}

void TestSafeFileWriter::singleLinkCheck()
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString plain = dir.filePath(QStringLiteral("plain.log"));
    QVERIFY(putFile(plain, "log"));
    QVERIFY(SafeFileWriter::isSingleLinkRegularFile(plain));

    const QString outside = elsewhere.filePath(QStringLiteral("secret"));
    QVERIFY(putFile(outside, "secret"));
    const QString hard = dir.filePath(QStringLiteral("hard.log"));
    QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(hard).constData()),
             0);
    QVERIFY(!SafeFileWriter::isSingleLinkRegularFile(hard));

    const QString soft = dir.filePath(QStringLiteral("soft.log"));
    QVERIFY(QFile::link(plain, soft));
    QVERIFY(!SafeFileWriter::isSingleLinkRegularFile(soft));
    QVERIFY(!SafeFileWriter::isSingleLinkRegularFile(dir.filePath(QStringLiteral("none.log"))));
    QVERIFY(!SafeFileWriter::isSingleLinkRegularFile(dir.path()));
}

void TestSafeFileWriter::plainFileNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("ordinary serial") << QStringLiteral("10234") << QStringLiteral("10234");
    QTest::newRow("letters, space, dash")
        << QStringLiteral("VY-2 Serial 07") << QStringLiteral("VY-2 Serial 07");
    QTest::newRow("climbing out") << QStringLiteral("../../../../x")
                                  << QStringLiteral("_._.._.._.._x");
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QStringLiteral("_etc_passwd");
    QTest::newRow("back slashes") << QStringLiteral("..\\..\\x") << QStringLiteral("_._.._x");
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("_");
    QTest::newRow("hidden") << QStringLiteral(".profile") << QStringLiteral("_profile");
    QTest::newRow("empty") << QString() << QStringLiteral("_");
    QTest::newRow("control and NUL") << QStringLiteral("ab\ncd") + QChar(0) + QStringLiteral("\x7f")
                                     << QStringLiteral("ab_cd__");
    QTest::newRow("windows reserved")
        << QStringLiteral("a<b>c:d\"e|f?g*h") << QStringLiteral("a_b_c_d_e_f_g_h");
    QTest::newRow("other scripts kept")
        << QStringLiteral("Blå tema Ω") << QStringLiteral("Blå tema Ω");
    QTest::newRow("theme punctuation kept") << QStringLiteral("Night (red) & green, v2.1")
                                            << QStringLiteral("Night (red) & green, v2.1");
    QTest::newRow("device name") << QStringLiteral("CON") << QStringLiteral("_CON");
    QTest::newRow("device name, any case and extension")
        << QStringLiteral("nul .ccl") << QStringLiteral("_nul .ccl");
    QTest::newRow("numbered device") << QStringLiteral("com7") << QStringLiteral("_com7");
    QTest::newRow("device name within a name")
        << QStringLiteral("CONSOLE") << QStringLiteral("CONSOLE");
    QTest::newRow("lone surrogate")
        << QString(QChar(0xD800)) + QStringLiteral("x") << QStringLiteral("_x");
}

void TestSafeFileWriter::plainFileNames()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(PlainFileName::fromText(text), name);
}

void TestSafeFileWriter::plainFileNameIsCutAtTheByteLimit()
{
    const QString name = PlainFileName::fromText(QString(300, QChar(0x00E9))); // two bytes each
    QCOMPARE(name.toUtf8().size(), PlainFileName::MaxBytes);
    QCOMPARE(PlainFileName::fromText(QString(500, QLatin1Char('a'))).size(),
             PlainFileName::MaxBytes);
}

void TestSafeFileWriter::plainFileNameKeepsItsTail_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("name");
    const QString date = QStringLiteral("_240317_094502");
    const int room = PlainFileName::MaxBytes - int(date.size());
    QTest::newRow("short text") << QStringLiteral("12C345678901") << date
                                << QStringLiteral("12C345678901_240317_094502");
    QTest::newRow("long text is cut, the tail not")
        << QString(300, QLatin1Char('a')) << date << QString(room, QLatin1Char('a')) + date;
    // Two bytes each: the cut leaves whole characters only.
    QTest::newRow("two-byte characters")
        << QString(300, QChar(0x00E9)) << date << QString(room / 2, QChar(0x00E9)) + date;
    // Three bytes each: 186 bytes of room hold 62 characters.
    QTest::newRow("three-byte characters")
        << QString(300, QChar(0x4E2D)) << date << QString(room / 3, QChar(0x4E2D)) + date;
    // Four bytes each (a surrogate pair): 46 characters, never half a pair.
    const QString letter = QStringLiteral("\U00020BB7");
    QTest::newRow("four-byte characters")
        << letter.repeated(300) << date << letter.repeated(room / 4) + date;
    QTest::newRow("unsafe tail made plain")
        << QStringLiteral("SN") << QStringLiteral("_a/../b") << QStringLiteral("SN_a_.._b");
    QTest::newRow("empty text, hidden tail")
        << QString() << QStringLiteral(".ccl") << QStringLiteral("_ccl");
    QTest::newRow("device name across text and tail")
        << QStringLiteral("nul") << QStringLiteral(".ccl") << QStringLiteral("_nul.ccl");
    QTest::newRow("tail beyond the limit is cut with the text")
        << QStringLiteral("SN") << QString(250, QLatin1Char('t'))
        << QStringLiteral("SN") + QString(PlainFileName::MaxBytes - 2, QLatin1Char('t'));
}

void TestSafeFileWriter::plainFileNameKeepsItsTail()
{
    QFETCH(QString, text);
    QFETCH(QString, tail);
    QFETCH(QString, name);
    const QString made = PlainFileName::fromText(text, tail);
    QCOMPARE(made, name);
    QVERIFY(made.toUtf8().size() <= PlainFileName::MaxBytes + 1); // "_" before a device name
    QCOMPARE(QString::fromUtf8(made.toUtf8()), made);
}

QTEST_GUILESS_MAIN(TestSafeFileWriter)
#include "tst_safefilewriter.moc"
