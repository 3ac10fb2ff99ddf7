// The files Next and Previous step to, which are also the only files the log worker preloads:
// neighbours in the case-insensitive listing of "*.ccl" files, and only across names with the
// same serial-number prefix (or none on both sides).

#include "logmodel/neighbourplan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_NeighbourPlan : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
};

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
