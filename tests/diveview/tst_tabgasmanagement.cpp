// The gas-management page over a log with cylinder records: gas names, columns and pressures in
// each unit, gas used and its errors, edits into the log's gas table and the cylinder defaults,
// and an edit that survives saving and loading the log again.

#include "core/displayoptions.h"
#include "diveview/tabgasmanagement.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloggasmanagement.h"
#include "logmodel/vylogsession.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The expected psi figures are worked out from this factor. For example, 200 bar x 14.50377 =
// 2900.754, which the page shows as the whole number 2901.
constexpr double psiPerBar = 14.50377;

// Diluent 1 (21/35): 12 litres, 200 bar in, 50 bar out; the builder writes 12 x 0.0353147 x 200
// cubic feet and a working pressure of 200 bar in psi. Diluent 2 (50 % nitrox): 3 litres, 180 in,
// 190 out (more out than in).
constexpr double dil1Litres = 12;
constexpr double dil1CubicFeet = 84.76; // 84.755 to the record's hundredths
// This is the divisor in the imperial gas-used figure. It is shown rounded, as 2901, in the
// working-pressure box.
constexpr double dil1WorkingPsi = 2900.76;

// Widget object names are a column name plus this suffix. Row 0 gives "O2" and rows 1 to 9 give
// "Dil1" to "Dil9", so "gasUsed" with row 1 is "gasUsedDil1".
QString suffix(int row)
{
    return row == 0 ? QStringLiteral("O2") : QStringLiteral("Dil%1").arg(row);
}

// Row i holds 3000 + 10i psi, 10 + i litres and 80 + i cubic feet. Row 5 therefore gives the 3050
// and 15.0 that the "no data" case expects.
QList<GasManagementDefault> storedDefaults()
{
    QList<GasManagementDefault> rows;
    for (int i = 0; i < 10; ++i)
        rows.append({3000.0 + 10 * i, 10.0 + i, 80.0 + i});
    return rows;
}

// The lists must have the same length and every field must be exactly equal. Tests call this to
// check that an edit did not write a default.
bool defaultsUnchanged()
{
    const QList<GasManagementDefault> now = DisplayOptions::instance().gasManagementDefaults();
    const QList<GasManagementDefault> stored = storedDefaults();
    if (now.size() != stored.size())
        return false;
    for (int i = 0; i < now.size(); ++i) {
        if (now[i].maxPressure != stored[i].maxPressure
            || now[i].cylinderSizeSI != stored[i].cylinderSizeSI
            || now[i].cylinderSizeImperial != stored[i].cylinderSizeImperial)
            return false;
    }
    return true;
}

} // namespace

// Each test gets a newly written and loaded log and a new page from init. The DisplayOptions
// singleton is shared, so its units and defaults are reset between tests.
class tst_TabGasManagement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void gasNames();
    void columnsByUnits_data();
    void columnsByUnits();
    void valuesAndGasUsed_data();
    void valuesAndGasUsed();
    void imperialWithoutWorkingPressure();
    void editMarksTheLogOnce();
    void smallEditKeepsTheLogButSetsTheDefault();
    void psiEditIsStoredInBar();
    void noLogChangesNothing();
    void editSurvivesSaveAndReload();

private:
    // This returns null if the file does not load or has no current session, so one QVERIFY on the
    // result covers both failures.
    QSharedPointer<VyLog> loadLog() const;
    // findChild returns null for a name that does not exist, and the tests use the result without
    // checking it.
    QDoubleSpinBox *box(const char *column, int row) const
    {
        return m_tab->findChild<QDoubleSpinBox *>(QLatin1String(column) + suffix(row));
    }
    QLabel *label(const char *column, int row) const
    {
        return m_tab->findChild<QLabel *>(QLatin1String(column) + suffix(row));
    }
    QTemporaryDir m_dir;
    QString m_path;
    QSharedPointer<VyLog> m_log;
    std::unique_ptr<tabGasManagement> m_tab;
};

void tst_TabGasManagement::initTestCase()
{
    QCOMPARE(ProgramLook::apply(), QString());
    // The file is rewritten by every init, so a save in one test cannot carry into another.
    m_path = m_dir.filePath(QStringLiteral("gas.ccl"));
}

QSharedPointer<VyLog> tst_TabGasManagement::loadLog() const
{
    auto log = QSharedPointer<VyLog>::create();
    if (log->loadFile(m_path) != VyLog::LoadOk || !log->currentSession())
        return {};
    return log;
}

void tst_TabGasManagement::init()
{
    DisplayOptions::instance().setUnitsSI(true);
    // The defaults are stored before the page is built. Rows without cylinder data show these
    // defaults, as row 5 and the log-less page both check.
    DisplayOptions::instance().setGasManagementDefaults(storedDefaults());
    DiveLogBuilder builder = DiveLogBuilder::shortDive();
    // Only diluents 1 and 2 get cylinder records. Row 0 and rows 3 to 9 have no data.
    builder.addGasRecord(1, dil1Litres, 200, 50).addGasRecord(2, 3, 180, 190);
    QVERIFY(builder.writeText(m_path));
    m_log = loadLog();
    QVERIFY(m_log);
    m_tab = std::make_unique<tabGasManagement>();
    m_tab->resize(818, 469);
    m_tab->setLog(m_log);
    m_tab->update();
}

void tst_TabGasManagement::cleanup()
{
    m_tab.reset();
    m_log.reset();
    // The defaults are not restored here because init stores them again before the next test.
    DisplayOptions::instance().setUnitsSI(true);
}

void tst_TabGasManagement::gasNames()
{
    WidgetPicture::save(m_tab.get(), QStringLiteral("gas-tab-metric"));
    QCOMPARE(label("gasName", 0)->text(), QStringLiteral("100%"));
    QCOMPARE(label("gasName", 1)->text(), QStringLiteral("21/35"));
    QCOMPARE(label("gasName", 2)->text(), QStringLiteral("50% Nx"));
    // An impossible oxygen mix.
    m_log->currentSession()->gasManagement().m_o2Percent[0] = 101;
    m_tab->update();
    QCOMPARE(label("gasName", 0)->text(), QStringLiteral("Error"));
    m_log->currentSession()->gasManagement().m_o2Percent[0] = -1;
    m_tab->update();
    QCOMPARE(label("gasName", 0)->text(), QStringLiteral("Error"));
}

void tst_TabGasManagement::columnsByUnits_data()
{
    QTest::addColumn<bool>("metric");
    QTest::addColumn<double>("pressureMaximum");
    QTest::addColumn<double>("pressureStep");
    QTest::addColumn<QString>("pressureInHeader");
    QTest::addColumn<QString>("gasUsedHeader");
    // The pressure boxes' limit and step follow the units: 400 bar in steps of 1, or 5800 psi in
    // steps of 10.
    QTest::newRow("metric") << true << 400.0 << 1.0 << "Pressure In\n(Bar)"
                            << "Gas Used\n(Liter)";
    QTest::newRow("imperial") << false << 5800.0 << 10.0 << "Pressure In\n(psi)"
                              << "Gas Used\n(cf)";
}

void tst_TabGasManagement::columnsByUnits()
{
    QFETCH(bool, metric);
    QFETCH(double, pressureMaximum);
    QFETCH(double, pressureStep);
    QFETCH(QString, pressureInHeader);
    QFETCH(QString, gasUsedHeader);
    DisplayOptions::instance().setUnitsSI(metric);
    m_tab->update();
    // All ten rows switch together. The working-pressure and cubic-feet boxes show only in
    // imperial units, and the litre box only in metric.
    for (int row = 0; row < 10; ++row) {
        QCOMPARE(box("maxPressure", row)->isVisibleTo(m_tab.get()), !metric);
        QCOMPARE(box("cylinderSizeI", row)->isVisibleTo(m_tab.get()), !metric);
        QCOMPARE(box("cylinderSizeSI", row)->isVisibleTo(m_tab.get()), metric);
        QCOMPARE(box("pressureOut", row)->maximum(), pressureMaximum);
        QCOMPARE(box("pressureIn", row)->singleStep(), pressureStep);
    }
    const auto header
        = [this](const char *name) { return m_tab->findChild<QLabel *>(QLatin1String(name)); };
    QCOMPARE(header("labelMaxWorkingPressure")->isVisibleTo(m_tab.get()), !metric);
    QCOMPARE(header("labelCylinderSizeI")->isVisibleTo(m_tab.get()), !metric);
    QCOMPARE(header("labelCylinderSizeSI")->isVisibleTo(m_tab.get()), metric);
    QCOMPARE(header("labelPressureIn")->text(), pressureInHeader);
    QCOMPARE(header("labelGasUsed")->text(), gasUsedHeader);
    if (!metric)
        WidgetPicture::save(m_tab.get(), QStringLiteral("gas-tab-imperial"));
}

void tst_TabGasManagement::valuesAndGasUsed_data()
{
    QTest::addColumn<bool>("metric");
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::addColumn<QString>("used");
    // 12 l x (200 - 50) bar.
    QTest::newRow("metric") << true << 1 << 200.0 << 50.0 << "1800.0";
    // 200 bar and 50 bar shown as whole psi; cubic feet scaled by the working pressure.
    const double inPsi = std::round(200 * psiPerBar);
    const double outPsi = std::round(50 * psiPerBar);
    QTest::newRow("imperial") << false << 1 << inPsi << outPsi
                              << QString::number(dil1CubicFeet * (inPsi - outPsi) / dil1WorkingPsi,
                                                 'f', 1);
    // Diluent 2 ends with more gas than it started with (190 out against 180 in), so the page
    // gives "Error" rather than a negative volume.
    QTest::newRow("more out than in") << true << 2 << 180.0 << 190.0 << "Error";
    // A row without cylinder data: the defaults and no pressures.
    QTest::newRow("no data") << true << 5 << 0.0 << 0.0 << "0.0";
}

void tst_TabGasManagement::valuesAndGasUsed()
{
    QFETCH(bool, metric);
    QFETCH(int, row);
    QFETCH(double, in);
    QFETCH(double, out);
    QFETCH(QString, used);
    DisplayOptions::instance().setUnitsSI(metric);
    m_tab->update();
    QCOMPARE(box("pressureIn", row)->value(), in);
    QCOMPARE(box("pressureOut", row)->value(), out);
    QCOMPARE(label("gasUsed", row)->text(), used);
    if (row == 5) {
        QCOMPARE(box("cylinderSizeSI", row)->value(), 15.0);
        QCOMPARE(box("maxPressure", row)->value(), 3050.0);
    }
    if (row == 1 && !metric)
        QCOMPARE(box("maxPressure", row)->value(), std::round(dil1WorkingPsi));
}

void tst_TabGasManagement::imperialWithoutWorkingPressure()
{
    DisplayOptions::instance().setUnitsSI(false);
    m_tab->update();
    // With a working pressure of 0 the imperial figure has nothing to divide by, so the page shows
    // "Error".
    box("maxPressure", 1)->setValue(0);
    QCOMPARE(label("gasUsed", 1)->text(), QStringLiteral("Error"));
    // Equal pressures are no error in metric units.
    DisplayOptions::instance().setUnitsSI(true);
    m_tab->update();
    box("pressureOut", 1)->setValue(200);
    QCOMPARE(label("gasUsed", 1)->text(), QStringLiteral("0.0"));
}

void tst_TabGasManagement::editMarksTheLogOnce()
{
    // The spy counts sendModified emissions. Each edit that changes the log emits once, with true.
    QSignalSpy modified(m_log.data(), &VyLog::sendModified);
    QVERIFY(!m_log->isModified());
    // The new size goes into the log and also into default row 1. Gas used becomes 12.5 x (200 -
    // 50) = 1875.0.
    box("cylinderSizeSI", 1)->setValue(12.5);
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.at(0).at(0).toBool(), true);
    QVERIFY(m_log->isModified());
    const VyLogGasManagement &gas = m_log->currentSession()->gasManagement();
    QCOMPARE(gas.m_cylinderSizeSI[1], 12.5);
    QCOMPARE(DisplayOptions::instance().gasManagementDefaults().at(1).cylinderSizeSI, 12.5);
    QCOMPARE(label("gasUsed", 1)->text(), QStringLiteral("1875.0"));

    // A row without data takes the edit and counts as having data from now on.
    QVERIFY(!gas.m_valuesPresent[4]);
    box("pressureIn", 4)->setValue(150);
    QCOMPARE(modified.count(), 2);
    QVERIFY(gas.m_valuesPresent[4]);
    QCOMPARE(gas.m_pressureIn[4], 150.0);
}

void tst_TabGasManagement::smallEditKeepsTheLogButSetsTheDefault()
{
    DisplayOptions::instance().setUnitsSI(false);
    m_tab->update();
    QSignalSpy modified(m_log.data(), &VyLog::sendModified);
    // The record holds 84.76 cubic feet, shown as 84.8; 84.7 is 0.06 away.
    QCOMPARE(box("cylinderSizeI", 1)->value(), 84.8);
    // The change is too small to count as an edit of the log. The log keeps 84.76 and stays
    // unmodified, and only the default takes 84.7.
    box("cylinderSizeI", 1)->setValue(84.7);
    QCOMPARE(modified.count(), 0);
    QVERIFY(!m_log->isModified());
    QCOMPARE(m_log->currentSession()->gasManagement().m_cylinderSizeI[1], dil1CubicFeet);
    QCOMPARE(DisplayOptions::instance().gasManagementDefaults().at(1).cylinderSizeImperial, 84.7);
    // The next refresh shows the record's value again.
    m_tab->update();
    QCOMPARE(box("cylinderSizeI", 1)->value(), 84.8);
}

void tst_TabGasManagement::psiEditIsStoredInBar()
{
    DisplayOptions::instance().setUnitsSI(false);
    m_tab->update();
    // The pressure is stored in bar: 3000 / 14.50377 = 206.84. The next update converts it back to
    // exactly 3000 psi.
    box("pressureIn", 1)->setValue(3000);
    const double bar = m_log->currentSession()->gasManagement().m_pressureIn[1];
    QVERIFY(std::abs(bar - 3000 / psiPerBar) < 1e-9);
    m_tab->update();
    QCOMPARE(box("pressureIn", 1)->value(), 3000.0);
    // Pressures never become defaults.
    QVERIFY(defaultsUnchanged());
}

void tst_TabGasManagement::noLogChangesNothing()
{
    // A page with no log shows the default sizes (10 + row litres) and leaves the gas-name and
    // gas-used labels empty.
    tabGasManagement empty;
    empty.update();
    for (int row = 0; row < 10; ++row) {
        auto *litres
            = empty.findChild<QDoubleSpinBox *>(QStringLiteral("cylinderSizeSI") + suffix(row));
        QCOMPARE(litres->value(), 10.0 + row);
        QVERIFY(
            empty.findChild<QLabel *>(QStringLiteral("gasName") + suffix(row))->text().isEmpty());
        QVERIFY(
            empty.findChild<QLabel *>(QStringLiteral("gasUsed") + suffix(row))->text().isEmpty());
    }
    // Editing a page that has no log leaves the stored defaults as they were.
    empty.findChild<QDoubleSpinBox *>(QStringLiteral("cylinderSizeSIDil3"))->setValue(20);
    QVERIFY(defaultsUnchanged());

    // A log handed back as none detaches the page from its gas table.
    m_tab->setLog({});
    QVERIFY(!m_tab->gasManagement());
    box("cylinderSizeSI", 1)->setValue(30);
    QCOMPARE(m_log->currentSession()->gasManagement().m_cylinderSizeSI[1], dil1Litres);
}

void tst_TabGasManagement::editSurvivesSaveAndReload()
{
    // After the reload, gas used is 15 l x (200 - 60) bar = 2100.0. This shows that both edits
    // were written to the file and not just kept on the page.
    box("cylinderSizeSI", 1)->setValue(15);
    box("pressureOut", 1)->setValue(60);
    // Saving clears the modified flag that the two edits set.
    QVERIFY(m_log->saveFile(false));
    QVERIFY(!m_log->isModified());

    const QSharedPointer<VyLog> reloaded = loadLog();
    QVERIFY(reloaded);
    const VyLogGasManagement &gas = reloaded->currentSession()->gasManagement();
    QCOMPARE(gas.m_cylinderSizeSI[1], 15.0);
    QCOMPARE(gas.m_pressureOut[1], 60.0);
    tabGasManagement page;
    page.setLog(reloaded);
    page.update();
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("gasUsedDil1"))->text(),
             QStringLiteral("2100.0"));
}

QTEST_MAIN(tst_TabGasManagement)
#include "tst_tabgasmanagement.moc"
