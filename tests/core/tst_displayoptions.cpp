// The display options: each change of the units choice or of the cylinder defaults is announced
// once, and setting what is already there announces nothing.

#include "core/displayoptions.h"

#include <QSignalSpy>
#include <QTest>

class tst_DisplayOptions : public QObject
{
    Q_OBJECT

private slots:
    void unitsChangeAnnouncedOnce();
    void gasDefaultsChangeAnnouncedOnce();
};

void tst_DisplayOptions::unitsChangeAnnouncedOnce()
{
    // The options are one shared instance, so each test first sets a known value before the spy
    // connects; otherwise a change left over from an earlier test would be counted.
    DisplayOptions &options = DisplayOptions::instance();
    options.setUnitsSI(true);
    QSignalSpy changes(&options, &DisplayOptions::unitsChanged);
    // Setting the current value again must emit nothing.
    options.setUnitsSI(true);
    QCOMPARE(changes.size(), 0);
    options.setUnitsSI(false);
    QVERIFY(!options.unitsSI());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), false);
    // Setting false again is silent, so the next true is the second signal.
    options.setUnitsSI(false);
    options.setUnitsSI(true);
    QCOMPARE(changes.size(), 2);
    QVERIFY(options.unitsSI());
}

void tst_DisplayOptions::gasDefaultsChangeAnnouncedOnce()
{
    DisplayOptions &options = DisplayOptions::instance();
    options.setGasManagementDefaults({});
    QSignalSpy changes(&options, &DisplayOptions::gasManagementDefaultsChanged);
    // Ten identical rows; the test reads back row 9's cylinderSizeImperial.
    const QList<GasManagementDefault> rows(10, {3000.0, 11.1, 80.0});
    options.setGasManagementDefaults(rows);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(options.gasManagementDefaults().size(), 10);
    QCOMPARE(options.gasManagementDefaults().at(9).cylinderSizeImperial, 80.0);
    // An equal list emits nothing; changing one field of one row (index 4) is enough to emit.
    options.setGasManagementDefaults(rows);
    QCOMPARE(changes.size(), 1);
    QList<GasManagementDefault> edited = rows;
    edited[4].maxPressure = 3442.0;
    options.setGasManagementDefaults(edited);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(options.gasManagementDefaults().at(4).maxPressure, 3442.0);
}

QTEST_GUILESS_MAIN(tst_DisplayOptions)
#include "tst_displayoptions.moc"
