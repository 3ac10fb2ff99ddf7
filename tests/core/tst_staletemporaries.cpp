// What a killed save leaves beside its target: the names our writer gives its temporaries, and
// their removal from a folder when no running save holds them and they are old enough, while
// every other file, a user's backup under any name, stays. A folder under a writer's name goes
// only when it holds exactly a settings writer's own files, and only whole; nothing of another
// account goes, whoever cleans (root too).

#include "core/privatefolder.h"
#include "core/safefilewriter.h"
#include "core/staletemporaries.h"
#include "tests/support/forkedchild.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Everything in a folder, hidden or not, folders too.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                               | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

bool chown(const QString &path, const ForkedChild::User &user)
{
    return ::lchown(QFile::encodeName(path).constData(), user.uid, user.gid) == 0;
}

bool chmod(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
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
    void writersFileNames_data();
    void writersFileNames();
    void usersFolderOfAWritersNameStays();
    void anotherAccountsStays_data();
    void anotherAccountsStays();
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

void TestStaleTemporaries::writersFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("writers");
    QTest::newRow("the working copy") << "store.conf" << true;
    QTest::newRow("the toolkit's lock of it") << "store.conf.lock" << true;
    QTest::newRow("the toolkit's lock while it takes a stale one over")
        << "store.conf.lock.rmlock" << true;
    QTest::newRow("the toolkit's save file") << "store.conf.QOhsju" << true;
    QTest::newRow("a copy checked") << "check-1.conf" << true;
    QTest::newRow("a later copy checked") << "check-120.conf" << true;
    QTest::newRow("a user's backup") << "store.conf.bak" << false;
    QTest::newRow("a user's backup, seven letters") << "store.conf.backups" << false;
    QTest::newRow("six characters with a digit") << "store.conf.Qh5sju" << false;
    QTest::newRow("a backup of the lock") << "store.conf.lock.bak" << false;
    QTest::newRow("the copy's name, longer") << "store.confs" << false;
    QTest::newRow("a user's notes") << "check-notes.txt" << false;
    QTest::newRow("a check without a number") << "check-.conf" << false;
    QTest::newRow("a check with letters") << "check-1a.conf" << false;
    QTest::newRow("a check's backup") << "check-1.conf.bak" << false;
    QTest::newRow("anything else") << "notes.txt" << false;
}

void TestStaleTemporaries::writersFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, writers);
    QCOMPARE(PrivateFolder::isWritersFileName(QFile::encodeName(name).constData()), writers);
}

// A folder under a settings writer's name that holds what no writer makes (a user's backup of a
// store and notes beside it) is the user's: a save in the folder beside it and the clean-up at
// start keep it whole.
void TestStaleTemporaries::usersFolderOfAWritersNameStays()
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString store = folder.filePath(QStringLiteral("VyLumiVane.conf"));
    const QString name = StaleTemporaries::newTemporaryName(QStringLiteral("VyLumiVane.conf"));
    QVERIFY(folder.mkdir(name));
    const QStringList usersFiles {QStringLiteral("check-notes.txt"),
                                  QStringLiteral("store.conf.bak")};
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-3);
    for (const QString &file : usersFiles)
        QVERIFY(putFile(folder.filePath(name + QLatin1Char('/') + file), longAgo));

    QVERIFY(SafeFileWriter::writeFile(folder.filePath(QStringLiteral("dive.ccl")), "dive"));
    QVERIFY(SafeFileWriter::writeFile(store, "[Settings]\nA=1\n"));
    QCOMPARE(StaleTemporaries::removeLeftOverOf(store), 0);
    QCOMPARE(entries(folder.filePath(name)), usersFiles);
    QCOMPARE(entries(dir.path()), QStringList({name, "VyLumiVane.conf", "dive.ccl"}));
}

void TestStaleTemporaries::anotherAccountsStays_data()
{
    QTest::addColumn<QString>("cleaner");
    QTest::newRow("root's save beside another user's leftovers") << "root";
    QTest::newRow("another user's save, root's folder in a sticky folder") << "sticky";
    QTest::newRow("the user's clean-up, its own folder in a read-only folder") << "read-only";
}

// What a clean-up may not take whole it leaves whole: root's save leaves another user's killed
// temporary and private folder (root may open them, but they are not root's); another user's save
// leaves root's folder of a writer's name in a sticky folder (it may open and empty it, but not
// remove it); a user's clean-up in a folder it may not change leaves its own private folder there
// as it is.
void TestStaleTemporaries::anotherAccountsStays()
{
    QFETCH(QString, cleaner);
    if (::geteuid() != 0)
        QSKIP("only root can make files of another user and run a process as one");
    const ForkedChild::User nobody = ForkedChild::Nobody;
    QTemporaryDir dir;
    QVERIFY(chmod(dir.path(), 0755));
    const QString shared = QDir(dir.path()).filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    const QDir folder(shared);
    const QString store = folder.filePath(QStringLiteral("VyLumiVane.conf"));
    QVERIFY(putFile(store, QDateTime::currentDateTime()));
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-3);
    const QString privateFolder
        = folder.filePath(StaleTemporaries::newTemporaryName(QStringLiteral("VyLumiVane.conf")));
    QVERIFY(QDir().mkdir(privateFolder));
    const QString copy = QDir(privateFolder).filePath(QStringLiteral("store.conf"));
    QVERIFY(putFile(copy, longAgo));
    const QString temporary
        = folder.filePath(StaleTemporaries::newTemporaryName(QStringLiteral("VyLumiVane.conf")));
    QVERIFY(putFile(temporary, longAgo));

    ForkedChild::Body clean;
    std::optional<ForkedChild::User> as;
    if (cleaner == QLatin1String("root")) {
        // Another user's, left by its killed writers in a folder both may write.
        QVERIFY(chmod(shared, 0777));
        for (const QString &path : {privateFolder, copy, temporary})
            QVERIFY(chown(path, nobody));
        QVERIFY(chmod(privateFolder, 0700));
        clean
            = [&store](ForkedChild &) { return SafeFileWriter::writeFile(store, "root") ? 0 : 1; };
    } else if (cleaner == QLatin1String("sticky")) {
        // Root's, in a folder open to all with the sticky bit, as /tmp is.
        QVERIFY(chmod(shared, 01777));
        QVERIFY(chmod(privateFolder, 0777));
        QVERIFY(chmod(copy, 0666));
        QVERIFY(chmod(temporary, 0666));
        const QString dive = folder.filePath(QStringLiteral("dive.ccl"));
        clean = [dive](ForkedChild &) { return SafeFileWriter::writeFile(dive, "nobody") ? 0 : 1; };
        as = nobody;
    } else {
        // The user's own, in a folder of its own it made read-only since.
        for (const QString &path : {shared, store, privateFolder, copy, temporary})
            QVERIFY(chown(path, nobody));
        QVERIFY(chmod(privateFolder, 0700));
        QVERIFY(chmod(shared, 0555));
        clean = [&store](ForkedChild &) { return StaleTemporaries::removeLeftOverOf(store); };
        as = nobody;
    }
    const QStringList before = entries(shared);

    ForkedChild child(clean, as);
    QVERIFY(child.isStarted());
    const int result = child.wait();
    QCOMPARE(result, 0);
    QStringList after = entries(shared);
    after.removeAll(QStringLiteral("dive.ccl"));
    QCOMPARE(after, before);
    QCOMPARE(entries(privateFolder), QStringList {QStringLiteral("store.conf")});
    QVERIFY(chmod(shared, 0755));
}

QTEST_GUILESS_MAIN(TestStaleTemporaries)
#include "tst_staletemporaries.moc"
