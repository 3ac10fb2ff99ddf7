// The dive directory's stepping rules without a window: which file Next and Previous load, when
// the serial-number rule blocks a step to an existing neighbour, the shown log's folder listing and
// the folder the up button goes to.

#include "app/foldersteps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_FolderSteps : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void listing();
    void upFolder();
};

void tst_FolderSteps::steps_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("nextBlocked");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<bool>("previousBlocked");

    // Listing: two dives of one unit, one of another, one without a serial number.
    QTest::newRow("first of a unit") << "11A000001_a.ccl"
                                     << "11A000001_b.ccl" << false << "" << false;
    QTest::newRow("between units") << "11A000001_b.ccl"
                                   << "" << true << "11A000001_a.ccl" << false;
    QTest::newRow("other unit, both sides blocked") << "22B000002_c.ccl"
                                                    << "" << true << "" << true;
    QTest::newRow("last, no serial") << "plain_d.ccl"
                                     << "" << false << "" << true;
    // A file that is not listed has no step either way; Next is not "blocked" by a first file.
    QTest::newRow("not listed") << "gone.ccl"
                                << "" << false << "" << false;
}

void tst_FolderSteps::steps()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(bool, nextBlocked);
    QFETCH(QString, previous);
    QFETCH(bool, previousBlocked);

    const QStringList files {"/d/11A000001_a.ccl", "/d/11A000001_b.ccl", "/d/22B000002_c.ccl",
                             "/d/plain_d.ccl"};
    const NeighbourPlan plan(files, "/d/" + current);
    const auto withFolder
        = [](const QString &name) { return name.isEmpty() ? QString() : "/d/" + name; };

    const FolderSteps::Step forward = FolderSteps::step(plan, FolderSteps::Next);
    QCOMPARE(forward.file, withFolder(next));
    QCOMPARE(forward.blocked, nextBlocked);
    const FolderSteps::Step back = FolderSteps::step(plan, FolderSteps::Previous);
    QCOMPARE(back.file, withFolder(previous));
    QCOMPARE(back.blocked, previousBlocked);
}

void tst_FolderSteps::listing()
{
    // No file shown: no listing, not the working folder's.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QFile stray(work.filePath(QStringLiteral("stray.ccl")));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    const QStringList none = FolderSteps::listing(QString());
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(none.isEmpty());

    // A shown file: the logs of its folder, itself included, other files left out.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"b.ccl", "a.ccl", "notes.txt"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString base = QDir::cleanPath(QDir(dir.path()).absolutePath()) + u'/';
    QCOMPARE(FolderSteps::listing(base + "b.ccl"), QStringList({base + "a.ccl", base + "b.ccl"}));
}

void tst_FolderSteps::upFolder()
{
    // The up button only goes to folders that exist.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString parent = QDir::cleanPath(QDir(dir.path()).absolutePath());
    QVERIFY(QDir(parent).mkdir(QStringLiteral("logs")));
    const QString computer = QStringLiteral("My Computer");

    QCOMPARE(FolderSteps::upFolder(parent + "/logs", computer), parent);
    QCOMPARE(FolderSteps::upFolder(QStringLiteral("/"), computer), computer);
    QCOMPARE(FolderSteps::upFolder(computer, computer), computer);
}

QTEST_GUILESS_MAIN(tst_FolderSteps)
#include "tst_foldersteps.moc"
