// A log's folder as the window and the log worker see it: the case-insensitive listing of
// "*.ccl" files with the log's neighbours, and the files Next and Previous step to, which are
// also the only files the worker preloads (neighbours with the same serial-number prefix, or none
// on both sides).

#include "logmodel/neighbourplan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_NeighbourPlan : public QObject
{
    Q_OBJECT

private slots:
    void listing_data();
    void listing();
    void steps_data();
    void steps();
};

// Rows give the current file and the expected next and previous paths, empty where there is none;
// the listing is the same for every row.
void tst_NeighbourPlan::listing_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("previous");

    // Listing order: "A.ccl", "a.ccl", "b.ccl", "c.CCL" (case ignored, equal names by case).
    QTest::newRow("first") << "A.ccl"
                           << "a.ccl"
                           << "";
    QTest::newRow("same name other case") << "a.ccl"
                                          << "b.ccl"
                                          << "A.ccl";
    QTest::newRow("middle") << "b.ccl"
                            << "c.CCL"
                            << "a.ccl";
    QTest::newRow("last") << "c.CCL"
                          << ""
                          << "b.ccl";
    // A current file absent from the listing, whether missing or hidden, behaves as if it came
    // before the first entry: next is the first file and previous is empty.
    QTest::newRow("not listed") << "gone.ccl"
                                << "A.ccl"
                                << "";
    QTest::newRow("hidden is not listed") << ".hidden.ccl"
                                          << "A.ccl"
                                          << "";
}

void tst_NeighbourPlan::listing()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(QString, previous);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder mixes name cases, a hidden file, a non-ccl file and, below, a directory named
    // like a log, so the listing must keep only the four visible .ccl files.
    for (const char *name : {"b.ccl", "A.ccl", "c.CCL", ".hidden.ccl", "notes.txt", "a.ccl"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.ccl")));

    // Expected paths are built from the cleaned absolute folder path so they compare equal to the
    // plan's own strings.
    const QString base = QDir::cleanPath(QDir(dir.path()).absolutePath()) + u'/';
    const NeighbourPlan plan(base + current);
    QCOMPARE(plan.files(),
             QStringList({base + "A.ccl", base + "a.ccl", base + "b.ccl", base + "c.CCL"}));
    QCOMPARE(plan.next(), next.isEmpty() ? QString() : base + next);
    QCOMPARE(plan.previous(), previous.isEmpty() ? QString() : base + previous);

    // A folder holding one log gives position 0 and no neighbour in either direction.
    QTemporaryDir lone;
    const QString only = QDir::cleanPath(lone.filePath(QStringLiteral("only.ccl")));
    QFile file(only);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const NeighbourPlan alone(only);
    QCOMPARE(alone.position(), 0);
    QVERIFY(alone.next().isEmpty());
    QVERIFY(alone.previous().isEmpty());
}

// Each row checks both step directions against the six-file listing described below.
void tst_NeighbourPlan::steps_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("nextStep");
    QTest::addColumn<QString>("previousStep");

    // Listing: "11A000001_a.ccl", "11A000001_B.CCL", "11a000001_c.ccl", "22B000002_d.ccl",
    // "plain_e.ccl", "Plain_f.ccl" (the lower-case "11a..." is no serial number).
    QTest::newRow("first, same serial next") << "11A000001_a.ccl"
                                             << "11A000001_B.CCL"
                                             << "";
    QTest::newRow("next has no serial") << "11A000001_B.CCL"
                                        << ""
                                        << "11A000001_a.ccl";
    // Having no serial, this file cannot step to its serial-bearing neighbours on either side.
    QTest::newRow("no serial, neighbours with one") << "11a000001_c.ccl"
                                                    << ""
                                                    << "";
    QTest::newRow("other serial both sides") << "22B000002_d.ccl"
                                             << ""
                                             << "";
    QTest::newRow("no serial both, mixed case") << "plain_e.ccl"
                                                << "Plain_f.ccl"
                                                << "";
    QTest::newRow("last") << "Plain_f.ccl"
                          << ""
                          << "plain_e.ccl";
    // Files not in the listing, including those with another extension, get no steps, unlike next
    // and previous in the listing test.
    QTest::newRow("not listed steps nowhere") << "gone.ccl"
                                              << ""
                                              << "";
    QTest::newRow("other extension steps nowhere") << "notes.txt"
                                                   << ""
                                                   << "";
}

void tst_NeighbourPlan::steps()
{
    QFETCH(QString, current);
    QFETCH(QString, nextStep);
    QFETCH(QString, previousStep);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name :
         {"Plain_f.ccl", "22B000002_d.ccl", "11A000001_B.CCL", "notes.txt", "11a000001_c.ccl",
          "plain_e.ccl", "11A000001_a.ccl", "11A000001_z.ccl.bak"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString base = QDir::cleanPath(QDir(dir.path()).absolutePath()) + u'/';
    const NeighbourPlan plan(base + current);
    // The .bak and .txt files are left out, leaving six logs.
    QCOMPARE(plan.files().size(), 6);
    QCOMPARE(plan.nextStep(), nextStep.isEmpty() ? QString() : base + nextStep);
    QCOMPARE(plan.previousStep(), previousStep.isEmpty() ? QString() : base + previousStep);

    // The same answer from a listing taken beforehand.
    const NeighbourPlan listed(NeighbourPlan::listFolder(dir.path()), base + current);
    QCOMPARE(listed.nextStep(), plan.nextStep());
    QCOMPARE(listed.previousStep(), plan.previousStep());
}

QTEST_GUILESS_MAIN(tst_NeighbourPlan)
#include "tst_neighbourplan.moc"
