// What a killed save leaves beside its target: the names our writer gives its temporaries, and
// their removal from a folder when no running save holds them and they are old enough, while
// every other file, a user's backup under any name, stays.

#include "core/safefilewriter.h"
#include "core/staletemporaries.h"
#include "tests/support/forkedchild.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Sets a file's last change without opening it (a running writer's temporary may not be ours to
// open for writing).
bool setChanged(const QString &path, const QDateTime &changed)
{
    const qint64 ms = changed.toMSecsSinceEpoch();
    const timespec times[2] = {{time_t(ms / 1000), long(ms % 1000) * 1000000},
                               {time_t(ms / 1000), long(ms % 1000) * 1000000}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool putFile(const QString &path, const QDateTime &changed)
{
    QFile file(path);
    // Written out before the time is set, which a later write would change again.
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1 && file.flush()
        && file.setFileTime(changed, QFileDevice::FileModificationTime);
}

} // namespace

class TestStaleTemporaries : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void newNamesAreRecognised_data();
    void newNamesAreRecognised();
    void removedWhenOldEnough();
    void heldWhileTheSaveRuns();
};

void TestStaleTemporaries::names_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("ofTarget"); // a temporary of "Deep.thm"
    QTest::addColumn<bool>("withSuffix"); // a temporary of some "*.thm"

    QTest::newRow("ours") << ".Deep.thm.vywrite-abcdef012345" << true << true;
    QTest::newRow("ours, another theme") << ".Night.thm.vywrite-0123456789ab" << false << true;
    QTest::newRow("ours, suffix in capitals") << ".Night.THM.vywrite-0123456789ab" << false << true;
    QTest::newRow("ours, another kind") << ".Deep.txt.vywrite-abcdef012345" << false << false;
    QTest::newRow("the target itself") << "Deep.thm" << false << false;
    QTest::newRow("a user's backup") << "Deep.thm.backup" << false << false;
    QTest::newRow("a user's version") << "Deep.thm.2024v1" << false << false;
    QTest::newRow("six letters or digits") << "Deep.thm.aBcDeF" << false << false;
    QTest::newRow("no leading dot") << "Deep.thm.vywrite-abcdef012345" << false << false;
    QTest::newRow("eleven characters") << ".Deep.thm.vywrite-abcdef01234" << false << false;
    QTest::newRow("thirteen characters") << ".Deep.thm.vywrite-abcdef0123456" << false << false;
    QTest::newRow("capitals") << ".Deep.thm.vywrite-ABCDEF012345" << false << false;
    QTest::newRow("nothing before the marker") << "..vywrite-abcdef012345" << false << false;
}

void TestStaleTemporaries::names()
{
    QFETCH(QString, fileName);
    QFETCH(bool, ofTarget);
    QFETCH(bool, withSuffix);
    QCOMPARE(StaleTemporaries::isTemporaryOf(fileName, QStringLiteral("Deep.thm")), ofTarget);
    QCOMPARE(StaleTemporaries::isTemporaryWithSuffix(fileName, QStringLiteral(".thm")), withSuffix);
}

void TestStaleTemporaries::newNamesAreRecognised_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("theme") << "Deep.thm";
    QTest::newRow("settings store") << "VyLumiVane.conf";
    QTest::newRow("other scripts") << QStringLiteral("Blå tema Ω.thm");
    QTest::newRow("longest name") << QString(255, QLatin1Char('a'));
    QTest::newRow("longest name, two bytes a letter") << QString(127, QChar(0x00E9));
}

void TestStaleTemporaries::newNamesAreRecognised()
{
    QFETCH(QString, target);
    const QString name = StaleTemporaries::newTemporaryName(target);
    QVERIFY(StaleTemporaries::isTemporaryOf(name, target));
    QVERIFY(!StaleTemporaries::isTemporaryOf(name, QStringLiteral("Other.thm")));
    QVERIFY(QFile::encodeName(name).size() <= 255);
    QVERIFY(name != StaleTemporaries::newTemporaryName(target));
    // The name can be made in a folder.
    QTemporaryDir dir;
    QFile file(QDir(dir.path()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestStaleTemporaries::removedWhenOldEnough()
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime cutOff = now.addSecs(-60);
    QVERIFY(putFile(folder.filePath("Deep.thm"), now.addDays(-3)));
    QVERIFY(putFile(folder.filePath(".Deep.thm.vywrite-abcdef012345"), now.addSecs(-120)));
    QVERIFY(putFile(folder.filePath(".Night.THM.vywrite-zyxwvu987654"), now.addDays(-1)));
    // A save that may still be running in another process.
    QVERIFY(putFile(folder.filePath(".Deep.thm.vywrite-runnin000000"), now.addSecs(-5)));
    QVERIFY(putFile(folder.filePath(".notes.txt.vywrite-abcdef012345"), now.addDays(-1)));
    // A user's own files, however they are named.
    QVERIFY(putFile(folder.filePath("Deep.thm.bak"), now.addDays(-1)));
    QVERIFY(putFile(folder.filePath("Ocean.thm.backup"), now.addDays(-1)));
    QVERIFY(putFile(folder.filePath("Ocean.thm.2024v1"), now.addDays(-1)));
    QVERIFY(folder.mkdir(".Sub.thm.vywrite-abcdef012345"));
    // A link under such a name is left alone, and so is what it points to.
    QTemporaryDir elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath("victim");
    QVERIFY(putFile(victim, now.addDays(-1)));
    QVERIFY(QFile::link(victim, folder.filePath(".Link.thm.vywrite-abcdef012345")));

    QCOMPARE(StaleTemporaries::removeInFolder(dir.path(), QStringLiteral(".thm"), cutOff), 2);
    QStringList left
        = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left,
             QStringList({".Deep.thm.vywrite-runnin000000", ".Link.thm.vywrite-abcdef012345",
                          ".Sub.thm.vywrite-abcdef012345", ".notes.txt.vywrite-abcdef012345",
                          "Deep.thm", "Deep.thm.bak", "Ocean.thm.2024v1", "Ocean.thm.backup"}));
    QVERIFY(QFile::exists(victim));
    QCOMPARE(StaleTemporaries::removeInFolder(QString(), QStringLiteral(".thm"), now), 0);
    QCOMPARE(
        StaleTemporaries::removeInFolder(folder.filePath("missing"), QStringLiteral(".thm"), now),
        0);
}

// A save running in another process holds its temporary: however old it looks, the clean-up
// leaves it until that process ends, killed in the middle of the save; then it goes.
void TestStaleTemporaries::heldWhileTheSaveRuns()
{
    QTemporaryDir dir;
    const QString theme = QDir(dir.path()).filePath(QStringLiteral("Deep.thm"));
    ForkedChild save([&theme](ForkedChild &child) {
        SafeFileWriter writer(theme);
        if (!writer.open() || !writer.write(QByteArray(4096, 't')))
            return 1;
        child.say("holding");
        child.listen();
        return 0;
    });
    QCOMPARE(save.readLine(), QByteArray("holding"));
    const QStringList held = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(held.size(), 1);
    QVERIFY(StaleTemporaries::isTemporaryOf(held.constFirst(), QStringLiteral("Deep.thm")));
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(setChanged(QDir(dir.path()).filePath(held.constFirst()), now.addDays(-3)));

    QCOMPARE(StaleTemporaries::removeInFolder(dir.path(), QStringLiteral(".thm"), now), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), held);
    QCOMPARE(save.kill(), SIGKILL);
    QCOMPARE(StaleTemporaries::removeInFolder(dir.path(), QStringLiteral(".thm"), now), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestStaleTemporaries)
#include "tst_staletemporaries.moc"
