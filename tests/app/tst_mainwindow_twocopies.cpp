// Two copies of the program on one settings store, as a user runs them: what one copy's window
// changed keeps the change when the other closes later, each window keeps its own size, and a
// key neither window changed is left as the store has it, whoever wrote it meanwhile.

#include "app/mainwindow.h"
#include "core/settingswriter.h"
#include "tests/support/guitest/windowtestmain.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString SecondaryGroup = QStringLiteral("Settings/Secondary Trace Group");
const QString MainSize = QStringLiteral("Settings/Main Size Qt6");
const QString FileTreeRoot = QStringLiteral("Settings/File Tree Root");
const QString LiPolyBooster = QStringLiteral("Settings/Last Battery Type Was Li-Poly Booster");

// The trace groups as the chart lists them.
constexpr int PpO2Group = 0;
constexpr int DecoGroup = 4;

} // namespace

class tst_MainWindowTwoCopies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eachCopyKeepsOnlyItsOwnChanges();
};

void tst_MainWindowTwoCopies::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
}

void tst_MainWindowTwoCopies::eachCopyKeepsOnlyItsOwnChanges()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString firstRoot = dir.filePath(QStringLiteral("dives"));
    const QString laterRoot = dir.filePath(QStringLiteral("more dives"));
    QVERIFY(QDir().mkpath(firstRoot) && QDir().mkpath(laterRoot));
    {
        QSettings store;
        store.clear();
        store.setValue(SecondaryGroup, DecoGroup);
        store.setValue(MainSize, QSize(1000, 700));
        store.setValue(FileTreeRoot, firstRoot);
        store.setValue(LiPolyBooster, false);
    }

    auto first = std::make_unique<MainWindow>();
    auto second = std::make_unique<MainWindow>();
    first->show();
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(first.get()));
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    const QSize firstSize = first->size();

    // The first copy plots PPO2 beside the depth (the chart's choice, as Tools > Chart Option
    // makes it); the second is made larger.
    QVERIFY(QMetaObject::invokeMethod(first.get(), "onCustomPlotSecondaryGroup",
                                      Q_ARG(int, PpO2Group)));
    second->resize(1300, 850);
    QTRY_COMPARE(second->size(), QSize(1300, 850));
    // Meanwhile a third writer (a dialog of either copy) changes keys neither window touches.
    {
        SettingsWriter other;
        other.settings().setValue(FileTreeRoot, laterRoot);
        other.settings().setValue(LiPolyBooster, true);
        QVERIFY(other.commit());
    }

    QVERIFY(first->close());
    first.reset();
    {
        const QSettings store;
        QCOMPARE(store.value(SecondaryGroup).toInt(), PpO2Group);
        QCOMPARE(store.value(MainSize).toSize(), firstSize);
    }
    QVERIFY(second->close());
    second.reset();

    const QSettings store;
    QCOMPARE(store.value(SecondaryGroup).toInt(), PpO2Group);
    QCOMPARE(store.value(MainSize).toSize(), QSize(1300, 850));
    QCOMPARE(store.value(FileTreeRoot).toString(), laterRoot);
    QCOMPARE(store.value(LiPolyBooster).toBool(), true);
}

VY_WINDOW_TEST_MAIN(tst_MainWindowTwoCopies)
#include "tst_mainwindow_twocopies.moc"
