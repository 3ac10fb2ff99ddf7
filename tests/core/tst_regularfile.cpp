// Files a user or a unit can name are read only when they are regular files within a bound: a
// pipe without a writer, a device and a file past the bound are refused before a byte is read,
// without waiting, and without being opened at all; what is read is opened once.

#include "core/regularfile.h"
#include "tests/support/openwatch.h"
#include "tests/support/pseudoterminal.h"

#include <QtTest>

#include <optional>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

// Tests RegularFile's open, readAll and refusedText against kinds of path built on the spot.
// Outcomes travel as int in the data columns, and every comparison casts the enum to int to match.
class tst_RegularFile : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void refusedTexts();
    void refusedWithoutOpening_data();
    void refusedWithoutOpening();
    void openFailureSaysWhy();

private:
    // Shared by every outcomes row. Each row names its path after its kind, so rows never reuse a
    // path.
    QTemporaryDir m_dir;
};

void tst_RegularFile::outcomes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    // The bound is inclusive: ten bytes against a bound of 10 read, while eleven bytes are
    // TooLarge.
    QTest::newRow("file at the bound") << "file 10" << int(RegularFile::Outcome::Read);
    QTest::newRow("empty file") << "file 0" << int(RegularFile::Outcome::Read);
    QTest::newRow("file past the bound") << "file 11" << int(RegularFile::Outcome::TooLarge);
    // Its size comes from resize, so no data is written; the refusal rests on the reported size
    // alone.
    QTest::newRow("sparse file past the bound") << "sparse" << int(RegularFile::Outcome::TooLarge);
    // The link is followed, so a link to a five-byte file reads like the file itself, while a link
    // to a device is NotRegular.
    QTest::newRow("link to a file") << "link" << int(RegularFile::Outcome::Read);
    QTest::newRow("pipe without a writer") << "fifo" << int(RegularFile::Outcome::NotRegular);
    QTest::newRow("link to an endless device") << "device" << int(RegularFile::Outcome::NotRegular);
    // A folder fails to open, like a missing path, rather than being NotRegular.
    QTest::newRow("folder") << "folder" << int(RegularFile::Outcome::OpenFailed);
    QTest::newRow("missing") << "missing" << int(RegularFile::Outcome::OpenFailed);
}

void tst_RegularFile::outcomes()
{
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    constexpr qint64 Bound = 10;
    QVERIFY(m_dir.isValid());
    // Spaces become underscores, so "file 10" is created as file_10.
    const QString path = m_dir.filePath(QString(kind).replace(QLatin1Char(' '), QLatin1Char('_')));
    QByteArray content;
    if (kind.startsWith(QLatin1String("file ")) || kind == QLatin1String("link")) {
        // "file N" gets N bytes parsed after the five-character prefix ("file 11" gives 11); the
        // link's target always gets 5.
        content = QByteArray(kind == QLatin1String("link") ? 5 : kind.mid(5).toInt(), 'a');
        QFile file(kind == QLatin1String("link") ? path + QStringLiteral(".target") : path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
        // Closed before linking and reading, so the written bytes are on disk.
        file.close();
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(file.fileName(), path));
    } else if (kind == QLatin1String("sparse")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(RegularFile::MaxLogBytes + 1));
    } else if (kind == QLatin1String("fifo")) {
        // No writer ever opens this pipe; a blocking read would hang the test, so the refusal
        // shows nothing waited on it.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir.path()).mkdir(QFileInfo(path).fileName()));
    }
    // The sparse file is MaxLogBytes + 1 long, one byte past its bound; every other kind uses 10.
    const qint64 bound = kind == QLatin1String("sparse") ? RegularFile::MaxLogBytes : Bound;

    QFile opened;
    QCOMPARE(int(RegularFile::open(path, bound, &opened)), outcome);
    QCOMPARE(opened.isOpen(), outcome == int(RegularFile::Outcome::Read));
    // The sentinel shows readAll leaves the buffer as it was on every outcome but Read.
    QByteArray bytes("untouched");
    QCOMPARE(int(RegularFile::readAll(path, bound, &bytes)), outcome);
    QCOMPARE(bytes, outcome == int(RegularFile::Outcome::Read) ? content : QByteArray("untouched"));
}

void tst_RegularFile::refusedTexts()
{
    QCOMPARE(RegularFile::refusedText(RegularFile::Outcome::NotRegular, RegularFile::MaxLogBytes),
             QStringLiteral("Not a regular file: a device or a pipe is not read"));
    QCOMPARE(RegularFile::refusedText(RegularFile::Outcome::TooLarge, RegularFile::MaxLogBytes),
             QStringLiteral("File too large: more than 256 MiB is not read"));
    // OpenFailed has no refusal text, whatever the bound.
    QVERIFY(RegularFile::refusedText(RegularFile::Outcome::OpenFailed, 1).isEmpty());
}

void tst_RegularFile::refusedWithoutOpening_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    // How many times the path is opened during one open call.
    QTest::addColumn<int>("opens");
    QTest::newRow("file within the bound, opened once")
        << "file" << int(RegularFile::Outcome::Read) << 1;
    QTest::newRow("sparse file past the bound")
        << "sparse" << int(RegularFile::Outcome::TooLarge) << 0;
    // A ".ccl" link to a serial port's terminal: opening it would set the port's lines.
    QTest::newRow("link to a terminal") << "terminal" << int(RegularFile::Outcome::NotRegular) << 0;
    QTest::newRow("pipe without a writer") << "fifo" << int(RegularFile::Outcome::NotRegular) << 0;
    QTest::newRow("folder") << "folder" << int(RegularFile::Outcome::OpenFailed) << 0;
}

void tst_RegularFile::refusedWithoutOpening()
{
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    QFETCH(int, opens);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The ".ccl" suffix matches the kind of link the terminal row describes.
    const QString path = dir.filePath(kind + QStringLiteral(".ccl"));
    // Only the terminal row creates it, and it lives to the end of the test, so the link keeps a
    // live target.
    std::optional<PseudoTerminal> terminal;
    if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("0123456789"), qint64(10));
    } else if (kind == QLatin1String("sparse")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(RegularFile::MaxLogBytes + 1));
    } else if (kind == QLatin1String("terminal")) {
        // The test's own pseudo-terminal stands in for the port.
        terminal.emplace();
        QVERIFY(terminal->isOpen());
        QVERIFY(QFile::link(terminal->path(), path));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // This branch serves the folder row.
        QVERIFY(QDir(dir.path()).mkdir(QFileInfo(path).fileName()));
    }

    // Watching starts after setup, so only RegularFile's own opens are counted.
    OpenWatch watch(path);
    QVERIFY(watch.isWatching());
    QFile file;
    QCOMPARE(int(RegularFile::open(path, RegularFile::MaxLogBytes, &file)), outcome);
    // Refused kinds count zero: type and size are judged before any open.
    QCOMPARE(watch.opens(), opens);
    QCOMPARE(file.isOpen(), outcome == int(RegularFile::Outcome::Read));
    // Closed first so readAll must open the path itself; the count then doubles, 1 to 2 for the
    // file and 0 to 0 for the rest.
    file.close();
    QByteArray bytes;
    QCOMPARE(int(RegularFile::readAll(path, RegularFile::MaxLogBytes, &bytes)), outcome);
    QCOMPARE(watch.opens(), 2 * opens);
}

// What a plain open would say about a file that does not open.
void tst_RegularFile::openFailureSaysWhy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file;
    // Filled by open with the system's error text; the second call overwrites it.
    QString reason;
    // The bound of 10 never comes into play, since neither path opens.
    QCOMPARE(int(RegularFile::open(dir.filePath(QStringLiteral("none.ccl")), 10, &file,
                                   QIODevice::ReadOnly, &reason)),
             int(RegularFile::Outcome::OpenFailed));
    QCOMPARE(reason, QStringLiteral("No such file or directory"));
    QCOMPARE(int(RegularFile::open(dir.path(), 10, &file, QIODevice::ReadOnly, &reason)),
             int(RegularFile::Outcome::OpenFailed));
    QCOMPARE(reason, QStringLiteral("Is a directory"));
}

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(tst_RegularFile)
#include "tst_regularfile.moc"
