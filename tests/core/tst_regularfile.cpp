// Files a user or a unit can name are read only when they are regular files within a bound: a
// pipe without a writer, a device and a file past the bound are refused before a byte is read,
// without waiting.

#include "core/regularfile.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_RegularFile : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void refusedTexts();

private:
    QTemporaryDir m_dir;
};

void tst_RegularFile::outcomes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    QTest::newRow("file at the bound") << "file 10" << int(RegularFile::Outcome::Read);
    QTest::newRow("empty file") << "file 0" << int(RegularFile::Outcome::Read);
    QTest::newRow("file past the bound") << "file 11" << int(RegularFile::Outcome::TooLarge);
    QTest::newRow("sparse file past the bound") << "sparse" << int(RegularFile::Outcome::TooLarge);
    QTest::newRow("link to a file") << "link" << int(RegularFile::Outcome::Read);
    QTest::newRow("pipe without a writer") << "fifo" << int(RegularFile::Outcome::NotRegular);
    QTest::newRow("link to an endless device") << "device" << int(RegularFile::Outcome::NotRegular);
    QTest::newRow("folder") << "folder" << int(RegularFile::Outcome::OpenFailed);
    QTest::newRow("missing") << "missing" << int(RegularFile::Outcome::OpenFailed);
}

void tst_RegularFile::outcomes()
{
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    constexpr qint64 Bound = 10;
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QString(kind).replace(QLatin1Char(' '), QLatin1Char('_')));
    QByteArray content;
    if (kind.startsWith(QLatin1String("file ")) || kind == QLatin1String("link")) {
        content = QByteArray(kind == QLatin1String("link") ? 5 : kind.mid(5).toInt(), 'a');
        QFile file(kind == QLatin1String("link") ? path + QStringLiteral(".target") : path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
        file.close();
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(file.fileName(), path));
    } else if (kind == QLatin1String("sparse")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(RegularFile::MaxLogBytes + 1));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir.path()).mkdir(QFileInfo(path).fileName()));
    }
    const qint64 bound = kind == QLatin1String("sparse") ? RegularFile::MaxLogBytes : Bound;

    QFile opened;
    QCOMPARE(int(RegularFile::open(path, bound, &opened)), outcome);
    QCOMPARE(opened.isOpen(), outcome == int(RegularFile::Outcome::Read));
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
    QVERIFY(RegularFile::refusedText(RegularFile::Outcome::OpenFailed, 1).isEmpty());
}

QTEST_GUILESS_MAIN(tst_RegularFile)
#include "tst_regularfile.moc"
