// A log name under which no log file stands: a pipe, a link to an endless device, a file larger
// than any log. Opening and saving refuse each one before reading it, say why, and never wait.
// Each load runs on a thread of its own under a time limit, so that a read that would wait for
// ever fails the test (the pipe is then released) instead of hanging it.

#include "core/regularfile.h"
#include "logmodel/vylog.h"
#include "tests/support/heldpipe.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Runs `work` on a thread of its own under the time limit, for a file that holds no pipe.
bool endsInTime(const std::function<void()> &work)
{
    HeldPipe none(QString(), false);
    return none.endsInTime(work);
}

QString notRegularText()
{
    return RegularFile::refusedText(RegularFile::Outcome::NotRegular, RegularFile::MaxLogBytes);
}

QString tooLargeText()
{
    return RegularFile::refusedText(RegularFile::Outcome::TooLarge, RegularFile::MaxLogBytes);
}

} // namespace

class tst_VyLogSpecialFiles : public QObject
{
    Q_OBJECT

private slots:
    void pipeIsRefusedWithoutWaiting()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pipe.ccl"));
        HeldPipe pipe(path);
        QVERIFY(pipe.isHeld());
        VyLog log;
        int result = -1;
        QVERIFY(pipe.endsInTime([&] { result = log.loadFile(path); }));
        QCOMPARE(result, int(VyLog::LoadOpenFailed));
        QCOMPARE(log.errorText(), notRegularText());
        QVERIFY(!log.isLoaded());
    }

    void refusedUnread_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("link to an endless device") << "device" << notRegularText();
        // Sparse: the file takes no room on the disk, yet a whole read would fill the memory.
        QTest::newRow("text log past the bound") << "text" << tooLargeText();
        QTest::newRow("record log past the bound") << "binary" << tooLargeText();
    }
    void refusedUnread()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(kind + QStringLiteral(".ccl"));
        if (kind == QLatin1String("device")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A text log's first line, or a record file's two leading zero bytes.
            file.write(kind == QLatin1String("text") ? QByteArray("VyLumiVane log\n")
                                                     : QByteArray(2, '\0'));
            QVERIFY(file.resize(RegularFile::MaxLogBytes + 1));
        }
        VyLog log;
        int result = -1;
        QVERIFY(endsInTime([&] { result = log.loadFile(path); }));
        QCOMPARE(result, int(VyLog::LoadOpenFailed));
        QCOMPARE(log.errorText(), error);
    }

    // A text log is read again when it is saved: a pipe or an oversized file put under its name
    // meanwhile is refused as the load refuses it, and left as it is.
    void saveRereadsOnlyALogFile_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<QString>("error");
        QTest::newRow("pipe") << true << notRegularText();
        QTest::newRow("past the bound") << false << tooLargeText();
    }
    void saveRereadsOnlyALogFile()
    {
        QFETCH(bool, pipe);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dive.ccl"));
        DiveLogBuilder builder(2);
        builder.addSurfaceSession(300);
        builder.addDive(DiveLogBuilder::Dive());
        QVERIFY(builder.writeText(path));
        VyLog log;
        QCOMPARE(log.loadFile(path), int(VyLog::LoadOk));
        QVERIFY(log.isLoaded());

        QVERIFY(QFile::remove(path));
        HeldPipe held(pipe ? path : QString(), pipe);
        if (pipe) {
            QVERIFY(held.isHeld());
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(RegularFile::MaxLogBytes + 1));
        }
        bool saved = true;
        QVERIFY(held.endsInTime([&] { saved = log.saveFile(false); }));
        QVERIFY(!saved);
        QCOMPARE(log.errorText(), error);
        const QFileInfo left(path);
        QCOMPARE(left.isFile(), !pipe);
        if (!pipe)
            QCOMPARE(left.size(), RegularFile::MaxLogBytes + 1);
    }
};

QTEST_GUILESS_MAIN(tst_VyLogSpecialFiles)
#include "tst_vylogspecialfiles.moc"
