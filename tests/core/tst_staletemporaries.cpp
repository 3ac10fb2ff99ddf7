// What a killed save leaves beside its target: the names of save temporaries, and their removal
// from a folder when they are old enough to belong to no save still running.

#include "core/staletemporaries.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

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
    void removedWhenOldEnough();
};

void TestStaleTemporaries::names_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("ofTarget"); // a temporary of "Deep.thm"
    QTest::addColumn<bool>("withSuffix"); // a temporary of some "*.thm"

    QTest::newRow("letters") << "Deep.thm.aBcDeF" << true << true;
    QTest::newRow("digits") << "Deep.thm.a1B2c3" << true << true;
    QTest::newRow("another theme") << "Night.thm.QwErTy" << false << true;
    QTest::newRow("suffix in capitals") << "Night.THM.QwErTy" << false << true;
    QTest::newRow("the target itself") << "Deep.thm" << false << false;
    QTest::newRow("five characters") << "Deep.thm.aBcDe" << false << false;
    QTest::newRow("seven characters") << "Deep.thm.aBcDeFg" << false << false;
    QTest::newRow("not letters") << "Deep.thm.ab-cd_" << false << false;
    QTest::newRow("no dot") << "Deep.thmaBcDeF" << false << false;
    QTest::newRow("other suffix") << "Deep.txt.aBcDeF" << false << false;
    QTest::newRow("nothing before the suffix") << ".thm.aBcDeF" << false << false;
}

void TestStaleTemporaries::names()
{
    QFETCH(QString, fileName);
    QFETCH(bool, ofTarget);
    QFETCH(bool, withSuffix);
    QCOMPARE(StaleTemporaries::isTemporaryOf(fileName, QStringLiteral("Deep.thm")), ofTarget);
    QCOMPARE(StaleTemporaries::isTemporaryWithSuffix(fileName, QStringLiteral(".thm")), withSuffix);
}

void TestStaleTemporaries::removedWhenOldEnough()
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime cutOff = now.addSecs(-60);
    QVERIFY(putFile(folder.filePath("Deep.thm"), now.addDays(-3)));
    QVERIFY(putFile(folder.filePath("Deep.thm.aBcDeF"), now.addSecs(-120)));
    QVERIFY(putFile(folder.filePath("Night.THM.zYxWvU"), now.addDays(-1)));
    // A save that may still be running in another process.
    QVERIFY(putFile(folder.filePath("Deep.thm.RuNnIn"), now.addSecs(-5)));
    QVERIFY(putFile(folder.filePath("notes.txt.aBcDeF"), now.addDays(-1)));
    QVERIFY(putFile(folder.filePath("Deep.thm.bak"), now.addDays(-1)));
    QVERIFY(folder.mkdir("Sub.thm.aBcDeF"));
    // A link under such a name is left alone, and so is what it points to.
    QTemporaryDir elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath("victim");
    QVERIFY(putFile(victim, now.addDays(-1)));
    QVERIFY(QFile::link(victim, folder.filePath("Link.thm.aBcDeF")));

    QCOMPARE(StaleTemporaries::removeInFolder(dir.path(), QStringLiteral(".thm"), cutOff), 2);
    QStringList left
        = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left,
             QStringList({"Deep.thm", "Deep.thm.RuNnIn", "Deep.thm.bak", "Link.thm.aBcDeF",
                          "Sub.thm.aBcDeF", "notes.txt.aBcDeF"}));
    QVERIFY(QFile::exists(victim));
    QCOMPARE(StaleTemporaries::removeInFolder(QString(), QStringLiteral(".thm"), now), 0);
    QCOMPARE(
        StaleTemporaries::removeInFolder(folder.filePath("missing"), QStringLiteral(".thm"), now),
        0);
}

QTEST_GUILESS_MAIN(TestStaleTemporaries)
#include "tst_staletemporaries.moc"
