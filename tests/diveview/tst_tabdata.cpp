// The data page over logs built from stated record lines: the header texts in each unit and
// battery mode, the rows of the dive window (both ends included), the numbers' decimal point
// under another locale, and the exact text the copy button puts on the clipboard.

#include "core/displayoptions.h"
#include "diveview/tabdata.h"
#include "linelog.h"
#include "logmodel/vylogsession.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace SessionLines;

namespace {

// A PPO2 record with every field the page shows: ambient pressure (mbar), temperature (tenths of
// a degree), controller 1 cells base, base + 2, base + 4 and measured base + 2, controller 2
// cells base + 1, base + 3, base + 5 and measured base + 3 (hundredths of a bar), batteries
// battery, battery - 4, - 8, - 12 (fortieths of a volt), setpoint (hundredths), CNS and OTU (%).
struct Ppo2Fields
{
    int ambient;
    int temperatureTenths;
    int cellBase;
    int battery;
    int setpoint;
    int cns;
    int otu;
};

QString ppo2(double seconds, const Ppo2Fields &f)
{
    LogLineBuilder b = f23(0x06, seconds);
    b.word(10, f.ambient).word(14, f.temperatureTenths);
    for (int i = 0; i < 3; ++i)
        b.byte(18 + 2 * i, f.cellBase + 2 * i).byte(32 + 2 * i, f.cellBase + 1 + 2 * i);
    b.byte(24, f.cellBase + 2).byte(38, f.cellBase + 3);
    b.byte(26, f.battery).byte(28, f.battery - 4).byte(40, f.battery - 8).byte(42, f.battery - 12);
    return b.byte(58, f.setpoint).byte(60, f.cns).byte(62, f.otu).text();
}

const Ppo2Fields atTen {2000, 215, 128, 160, 130, 5, 6};
const Ppo2Fields atFifteen {2500, 190, 100, 140, 70, 7, 8};

// Switched on without a dive: two samples, at 10 s and 20 s.
QStringList twoSampleLines()
{
    return {f23Stamp(2, 0x00, 0, 0), ppo2(10, atTen), ppo2(20, atFifteen),
            f23Stamp(2, 0x7F, 30, 30)};
}

// A dive from 60 s to 70 s between samples at the surface (10 s, 75 s, 80 s).
QStringList diveLines()
{
    return {f23Stamp(2, 0x00, 0, 0),
            ppo2(10, {1013, 215, 100, 160, 70, 1, 2}),
            f23StartOfDive(60, 7, 1, 60, 1013),
            f23Configuration(60, InDive),
            ppo2(65, atTen),
            f23EndOfDive(70, 7, 1, 70, 10, 1000),
            f23Configuration(75, 0),
            ppo2(80, atFifteen),
            f23Stamp(2, 0x7F, 120, 120)};
}

QStringList headerOf(const QTreeWidget *tree)
{
    QStringList texts;
    for (int column = 0; column < tree->columnCount(); ++column)
        texts << tree->headerItem()->text(column);
    return texts;
}

QStringList rowOf(const QTreeWidget *tree, int row)
{
    QStringList texts;
    for (int column = 0; column < tree->columnCount(); ++column)
        texts << tree->topLevelItem(row)->text(column);
    return texts;
}

} // namespace

class tst_TabData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void headerTexts_data();
    void headerTexts();
    void rowsOfTheDiveWindow();
    void valuesInEachUnit_data();
    void valuesInEachUnit();
    void pointWhateverTheLocale();
    void copiesTheTable();
    void noLogShowsTheHeaderOnly();
    void rowsKeepWhatTheyWereListedFrom();

private:
    QTreeWidget *tree() const { return m_tab->findChild<QTreeWidget *>(QStringLiteral("data")); }
    QTemporaryDir m_dir;
    QSharedPointer<VyLog> m_twoSamples;
    QSharedPointer<VyLog> m_dive;
    std::unique_ptr<tabData> m_tab;
};

void tst_TabData::initTestCase()
{
    QCOMPARE(ProgramLook::apply(), QString());
    m_twoSamples = LineLog::load(twoSampleLines(), m_dir.filePath(QStringLiteral("two.ccl")));
    m_dive = LineLog::load(diveLines(), m_dir.filePath(QStringLiteral("dive.ccl")));
    QVERIFY(m_twoSamples && m_dive);
    QCOMPARE(m_twoSamples->currentSession()->sampleCount(), 2);
    QCOMPARE(m_twoSamples->currentSession()->startOfDiveTime(), -1.0);
}

void tst_TabData::init()
{
    DisplayOptions::instance().setUnitsSI(true);
    m_tab = std::make_unique<tabData>();
    m_tab->resize(1100, 300);
    QVERIFY(tree());
}

void tst_TabData::cleanup()
{
    m_tab.reset();
    QLocale::setDefault(QLocale::c());
    DisplayOptions::instance().setUnitsSI(true);
}

void tst_TabData::headerTexts_data()
{
    QTest::addColumn<bool>("metric");
    QTest::addColumn<bool>("batteryPercent");
    QTest::addColumn<QStringList>("texts");
    const QStringList ppo2
        = {"PPO2 Setpoint (Bar)",  "PPO2 C1 Cell 1 (Bar)",   "PPO2 C1 Cell 2 (Bar)",
           "PPO2 C1 Cell 3 (Bar)", "PPO2 C1 Measured (Bar)", "PPO2 C2 Cell 1 (Bar)",
           "PPO2 C2 Cell 2 (Bar)", "PPO2 C2 Cell 3 (Bar)",   "PPO2 C2 Measured (Bar)"};
    const QStringList exposure = {"OTU Exposure (%)", "CNS Exposure (%)"};
    const QStringList volts = {"C1 Battery 1 (Volts)", "C1 Battery 2 (Volts)",
                               "C2 Battery 1 (Volts)", "C2 Battery 2 (Volts)"};
    const QStringList percent
        = {"C1 Battery 1 (%)", "C1 Battery 2 (%)", "C2 Battery 1 (%)", "C2 Battery 2 (%)"};
    QTest::newRow("metric") << true << false
                            << QStringList({"Dive Time (s)", "Depth (m)"}) + ppo2 + volts
            + QStringList {"Ambient Temp. (°C)"} + exposure
            + QStringList {"Deco Ceiling (m)", "Gradient Factor"};
    QTest::newRow("imperial") << false << false
                              << QStringList({"Dive Time (s)", "Depth (ft)"}) + ppo2 + volts
            + QStringList {"Ambient Temp. (°F)"} + exposure
            + QStringList {"Deco Ceiling (ft)", "Gradient Factor"};
    QTest::newRow("battery percent") << true << true
                                     << QStringList({"Dive Time (s)", "Depth (m)"}) + ppo2 + percent
            + QStringList {"Ambient Temp. (°C)"} + exposure
            + QStringList {"Deco Ceiling (m)", "Gradient Factor"};
}

void tst_TabData::headerTexts()
{
    QFETCH(bool, metric);
    QFETCH(bool, batteryPercent);
    QFETCH(QStringList, texts);
    QCOMPARE(texts.size(), 20);
    DisplayOptions::instance().setUnitsSI(metric);
    m_tab->setBatteryPercent(batteryPercent);
    m_tab->setHeader();
    QCOMPARE(headerOf(tree()), texts);
    // Each column is wide enough for its header.
    for (int column = 0; column < 20; ++column)
        QVERIFY(tree()->columnWidth(column) > 20);
}

void tst_TabData::rowsOfTheDiveWindow()
{
    m_tab->setLog(m_dive);
    m_tab->update();
    // The session has samples before (10 s) and after (75 s, 80 s) the dive; the dive's own are
    // the Start of Dive's and the configuration's at 60 s, the PPO2 record's at 65 s and the
    // End of Dive's at 70 s.
    QCOMPARE(tree()->topLevelItemCount(), 4);
    QStringList times;
    for (int row = 0; row < 4; ++row)
        times << tree()->topLevelItem(row)->text(0);
    QCOMPARE(times, QStringList({"0.0", "0.0", "5.0", "10.0"}));
    // 2000 mbar over the dive's surface pressure of 1013 mbar: 9.87 m.
    QCOMPARE(rowOf(tree(), 2).at(1), QStringLiteral("9.9"));
    // Cells and headers are centred both ways.
    const int centred = int(Qt::AlignHCenter | Qt::AlignVCenter);
    for (int column : {0, 11, 19}) {
        QCOMPARE(tree()->topLevelItem(3)->textAlignment(column), centred);
        QCOMPARE(tree()->headerItem()->textAlignment(column), centred);
    }
    WidgetPicture::save(m_tab.get(), QStringLiteral("data-tab"));
}

void tst_TabData::valuesInEachUnit_data()
{
    QTest::addColumn<bool>("metric");
    QTest::addColumn<bool>("batteryPercent");
    QTest::addColumn<QStringList>("first");
    // 10 m; ceiling: no ceiling pressure, 30 mbar allowance = 0.3 m; 21.5 degrees.
    QTest::newRow("metric volts") << true << false
                                  << QStringList({"10.0",  "10.0", "1.30", "1.28", "1.30",
                                                  "1.32",  "1.30", "1.29", "1.31", "1.33",
                                                  "1.31",  "4.00", "3.90", "3.80", "3.70",
                                                  "21.50", "6.0",  "5.0",  "0.3",  "0"});
    // 10 m x 3.2568 = 32.568 ft, 0.3 m = 0.977 ft, 21.5 x 1.8 + 32 = 70.7 degrees.
    QTest::newRow("imperial percent")
        << false << true << QStringList({"10.0", "32.6",  "1.30", "1.28", "1.30", "1.32", "1.30",
                                         "1.29", "1.31",  "1.33", "1.31", "4.0",  "3.9",  "3.8",
                                         "3.7",  "70.70", "6.0",  "5.0",  "1.0",  "0"});
}

void tst_TabData::valuesInEachUnit()
{
    QFETCH(bool, metric);
    QFETCH(bool, batteryPercent);
    QFETCH(QStringList, first);
    DisplayOptions::instance().setUnitsSI(metric);
    m_tab->setBatteryPercent(batteryPercent);
    m_tab->setLog(m_twoSamples);
    m_tab->update();
    QCOMPARE(tree()->topLevelItemCount(), 2);
    QCOMPARE(rowOf(tree(), 0), first);
    // Without a dive the samples keep their own times.
    QCOMPARE(tree()->topLevelItem(1)->text(0), QStringLiteral("20.0"));
}

void tst_TabData::pointWhateverTheLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    m_tab->setLog(m_twoSamples);
    m_tab->update();
    QCOMPARE(rowOf(tree(), 1).mid(0, 3), QStringList({"20.0", "15.0", "0.70"}));
}

void tst_TabData::copiesTheTable()
{
    m_tab->setLog(m_twoSamples);
    m_tab->update();
    QGuiApplication::clipboard()->clear();
    auto *button = m_tab->findChild<QPushButton *>(QStringLiteral("dataCopyToClipboard"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Copy To Clipboard"));
    button->click();
    const QString expected = QStringLiteral(
        "Dive Time (s)\tDepth (m)\tPPO2 Setpoint (Bar)\tPPO2 C1 Cell 1 (Bar)\t"
        "PPO2 C1 Cell 2 (Bar)\tPPO2 C1 Cell 3 (Bar)\tPPO2 C1 Measured (Bar)\t"
        "PPO2 C2 Cell 1 (Bar)\tPPO2 C2 Cell 2 (Bar)\tPPO2 C2 Cell 3 (Bar)\t"
        "PPO2 C2 Measured (Bar)\tC1 Battery 1 (Volts)\tC1 Battery 2 (Volts)\t"
        "C2 Battery 1 (Volts)\tC2 Battery 2 (Volts)\tAmbient Temp. (°C)\tOTU Exposure (%)\t"
        "CNS Exposure (%)\tDeco Ceiling (m)\tGradient Factor\n"
        "10.0\t10.0\t1.30\t1.28\t1.30\t1.32\t1.30\t1.29\t1.31\t1.33\t1.31\t4.00\t3.90\t3.80\t"
        "3.70\t21.50\t6.0\t5.0\t0.3\t0\n"
        "20.0\t15.0\t0.70\t1.00\t1.02\t1.04\t1.02\t1.01\t1.03\t1.05\t1.03\t3.50\t3.40\t3.30\t"
        "3.20\t19.00\t8.0\t7.0\t0.3\t0");
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), expected);

    // Without rows the header line alone.
    m_tab->setLog({});
    m_tab->update();
    button->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected.section(QLatin1Char('\n'), 0, 0));
}

void tst_TabData::noLogShowsTheHeaderOnly()
{
    m_tab->setLog(m_twoSamples);
    m_tab->update();
    QCOMPARE(tree()->topLevelItemCount(), 2);
    // A log that did not load lists nothing; neither does no log.
    m_tab->setLog(QSharedPointer<VyLog>::create());
    m_tab->update();
    QCOMPARE(tree()->topLevelItemCount(), 0);
    QCOMPARE(tree()->columnCount(), 20);
    QVERIFY(!QGuiApplication::overrideCursor());
    m_tab->setLog({});
    m_tab->update();
    QCOMPARE(tree()->topLevelItemCount(), 0);
    QCOMPARE(tree()->headerItem()->text(19), QStringLiteral("Gradient Factor"));
}

void tst_TabData::rowsKeepWhatTheyWereListedFrom()
{
    // A log of this test alone: once the page is handed another, only the rows hold it.
    QSharedPointer<VyLog> log
        = LineLog::load(twoSampleLines(), m_dir.filePath(QStringLiteral("own.ccl")));
    QVERIFY(log);
    m_tab->setLog(log);
    m_tab->update();
    const QStringList metric = rowOf(tree(), 0);
    QCOMPARE(metric.at(1), QStringLiteral("10.0"));

    // Rows write their cells when asked, in the units of their listing: a change of units shows
    // at the next update, not before; the rows outlive the page's hold on their log.
    DisplayOptions::instance().setUnitsSI(false);
    m_tab->setLog(m_dive);
    log.reset();
    QCOMPARE(rowOf(tree(), 0), metric);
    QCOMPARE(rowOf(tree(), 1).at(0), QStringLiteral("20.0"));
    QCOMPARE(tree()->topLevelItem(0)->textAlignment(5), int(Qt::AlignHCenter | Qt::AlignVCenter));

    m_tab->update();
    QCOMPARE(tree()->topLevelItemCount(), 4);
    QCOMPARE(rowOf(tree(), 2).at(1), QStringLiteral("32.1"));
}

QTEST_MAIN(tst_TabData)
#include "tst_tabdata.moc"
