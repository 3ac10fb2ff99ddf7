// The dive view's sample table, gas page and tissue chart in the real main window: the pages
// list the shown log when they are chosen, follow a change of units, hold nothing while a load
// is pending or after "No" at the save prompt, and the tissue chart follows the cursor in both
// of its modes, also while its tab is not chosen. Pictures of each go to the test output for a
// person to look at.

#include "app/logdocument.h"
#include "app/mainwindow.h"
#include "core/displayoptions.h"
#include "diveview/diveviewlog.h"
#include "diveview/profilechart.h"
#include "diveview/tabdata.h"
#include "diveview/tabgasmanagement.h"
#include "diveview/tissuepressurechart.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"
#include "tests/support/guitest/chartmouse.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "ui_mainwindow.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <qcustomplot.h>

namespace {

constexpr double dil1Litres = 12.0;
constexpr double dil1In = 210.0;
constexpr double dil1Out = 60.0;

// A half-hour dive to 30 m with a sample every 10 s, tissue records every minute and a gas
// record for diluent 1.
DiveLogBuilder tissueDive(double maxDepth)
{
    DiveLogBuilder builder(3);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 1800;
    dive.maxDepth = maxDepth;
    dive.sampleInterval = 10;
    dive.tissueRecords = true;
    builder.addDive(dive);
    builder.addGasRecord(1, dil1Litres, dil1In, dil1Out);
    return builder;
}

// The largest value of a column of the table.
double columnMaximum(const QTreeWidget *tree, int column)
{
    double maximum = -1;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        maximum = std::max(maximum, tree->topLevelItem(i)->text(column).toDouble());
    return maximum;
}

QVector<double> barValues(const QCPBars *bars)
{
    QVector<double> values;
    for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it)
        values << it->value;
    return values;
}

} // namespace

class tst_MainWindowDiveTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pagesFollowLogAndUnits();
    void pendingLoadHandsNoLog();
    void noAtPromptDetachesPages();
    void tissueChartFollowsCursor_data();
    void tissueChartFollowsCursor();
    void tissueChartShownLater();

private:
    void openAndWait(MainWindow &window, const QString &path);
    static QTreeWidget *table(MainWindow &window);
    static QDoubleSpinBox *gasBox(MainWindow &window, const char *name);
    static QLabel *gasLabel(MainWindow &window, const char *name);
    QTemporaryDir m_dir;
};

void tst_MainWindowDiveTabs::initTestCase()
{
    const QString failures = ProgramLook::apply();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void tst_MainWindowDiveTabs::init()
{
    QSettings().clear();
    DisplayOptions::instance().setUnitsSI(true);
}

void tst_MainWindowDiveTabs::cleanup()
{
    DisplayOptions::instance().setUnitsSI(true);
}

void tst_MainWindowDiveTabs::openAndWait(MainWindow &window, const QString &path)
{
    window.autoOpenFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->log()
                                 && window.m_document->log()->fileName() == path,
                             20000);
}

QTreeWidget *tst_MainWindowDiveTabs::table(MainWindow &window)
{
    return window.m_tabData->findChild<QTreeWidget *>(QStringLiteral("data"));
}

QDoubleSpinBox *tst_MainWindowDiveTabs::gasBox(MainWindow &window, const char *name)
{
    return window.m_tabGasManagement->findChild<QDoubleSpinBox *>(QLatin1String(name));
}

QLabel *tst_MainWindowDiveTabs::gasLabel(MainWindow &window, const char *name)
{
    return window.m_tabGasManagement->findChild<QLabel *>(QLatin1String(name));
}

void tst_MainWindowDiveTabs::pagesFollowLogAndUnits()
{
    const QString path = m_dir.filePath(QStringLiteral("pages.ccl"));
    QVERIFY(tissueDive(30.0).writeText(path));
    MainWindow window;
    window.resize(1400, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The two pages follow the window's own tabs, labelled as the user sees them.
    QTabWidget *tabs = window.ui->tabWidgetMain;
    QCOMPARE(tabs->indexOf(window.m_tabData), window.m_tabDataIndex);
    QCOMPARE(tabs->tabText(window.m_tabDataIndex), QStringLiteral("Data"));
    const int gasIndex = tabs->indexOf(window.m_tabGasManagement);
    QCOMPARE(gasIndex, window.m_tabDataIndex + 1);
    QCOMPARE(tabs->tabText(gasIndex), QStringLiteral("Gas Management"));
    QCOMPARE(tabs->count(), gasIndex + 1);
    QTreeWidget *tree = table(window);
    QVERIFY(tree);
    QCOMPARE(tree->columnCount(), tabData::ColumnCount);

    openAndWait(window, path);
    QVERIFY(window.m_document->isValid());
    QCOMPARE(window.m_tabData->log(), window.m_document->log());
    QCOMPARE(window.m_tabGasManagement->log(), window.m_document->log());
    // The table is filled only once it is chosen.
    QCOMPARE(tree->topLevelItemCount(), 0);
    // The gas page is refreshed with every load: the logged diluent cylinder and its gas used.
    QCOMPARE(gasBox(window, "pressureInDil1")->value(), dil1In);
    QCOMPARE(gasBox(window, "pressureOutDil1")->value(), dil1Out);
    QCOMPARE(gasLabel(window, "gasUsedDil1")->text(),
             QString::number(dil1Litres * (dil1In - dil1Out), 'f', 1));

    tabs->setCurrentIndex(window.m_tabDataIndex);
    // The samples of the dive, every 10 s from its start to its end (the start and end records
    // add rows of their own at those two times).
    QStringList times;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        times << tree->topLevelItem(i)->text(0);
    times.removeDuplicates();
    QStringList expected;
    for (int second = 0; second <= 1800; second += 10)
        expected << QString::number(second) + QStringLiteral(".0");
    QCOMPARE(times, expected);
    const int rows = tree->topLevelItemCount();
    QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Depth (m)"));
    QCOMPARE(columnMaximum(tree, 1), 30.0);
    QVERIFY(!WidgetPicture::save(&window, QStringLiteral("i22-data-tab-metric")).isEmpty());

    // A change of units while the table is on show: at once, depths in feet (3.2568 ft per m).
    window.newUnits(false);
    QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Depth (ft)"));
    QCOMPARE(columnMaximum(tree, 1), 97.7);
    QCOMPARE(tree->topLevelItemCount(), rows);

    // The gas page in imperial units: pressures in psi.
    tabs->setCurrentIndex(gasIndex);
    QCOMPARE(gasBox(window, "pressureInDil1")->value(), std::round(dil1In * 14.50377));
    QVERIFY(gasLabel(window, "labelPressureIn")->text().contains(QStringLiteral("psi")));
    QVERIFY(!WidgetPicture::save(&window, QStringLiteral("i22-gas-tab-imperial")).isEmpty());

    // Back to metric with the gas page on show: the table is out of date until it is chosen.
    window.newUnits(true);
    QCOMPARE(gasBox(window, "pressureInDil1")->value(), dil1In);
    QVERIFY(!gasLabel(window, "labelPressureIn")->text().contains(QStringLiteral("psi")));
    QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Depth (ft)"));
    tabs->setCurrentIndex(window.m_tabDataIndex);
    QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Depth (m)"));
    QCOMPARE(columnMaximum(tree, 1), 30.0);
    tabs->setCurrentIndex(gasIndex);
    QVERIFY(!WidgetPicture::save(&window, QStringLiteral("i22-gas-tab-metric")).isEmpty());
}

void tst_MainWindowDiveTabs::pendingLoadHandsNoLog()
{
    const QString first = m_dir.filePath(QStringLiteral("a-first.ccl"));
    const QString second = m_dir.filePath(QStringLiteral("b-second.ccl"));
    QVERIFY(tissueDive(30.0).writeText(first));
    QVERIFY(tissueDive(20.0).writeText(second));
    MainWindow window;
    openAndWait(window, first);
    const QSharedPointer<VyLog> firstLog = window.m_document->log();
    window.ui->tabWidgetMain->setCurrentIndex(window.m_tabDataIndex);
    QTreeWidget *tree = table(window);
    QVERIFY(tree->topLevelItemCount() > 0);

    // The request is out; its result has not come back yet.
    window.autoOpenFile(second);
    QVERIFY(window.m_document->isLoadPending());
    QVERIFY(!window.m_tabData->log());
    QVERIFY(!window.m_tabGasManagement->log());
    QCOMPARE(tree->topLevelItemCount(), 0);
    // An edit on the gas page in that time reaches neither log.
    gasBox(window, "pressureInDil1")->setValue(150);
    QCOMPARE(firstLog->currentSession()->gasManagement().m_pressureIn[1], dil1In);
    QVERIFY(!firstLog->isModified());

    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending(), 20000);
    QCOMPARE(window.m_document->log()->fileName(), second);
    QCOMPARE(window.m_tabData->log(), window.m_document->log());
    QCOMPARE(window.m_tabGasManagement->log(), window.m_document->log());
    // The new log's table, as the data page is on show.
    QCOMPARE(columnMaximum(tree, 1), 20.0);
    QCOMPARE(gasBox(window, "pressureInDil1")->value(), dil1In);
}

void tst_MainWindowDiveTabs::noAtPromptDetachesPages()
{
    const QString path = m_dir.filePath(QStringLiteral("prompt.ccl"));
    QVERIFY(tissueDive(30.0).writeText(path));
    MainWindow window;
    openAndWait(window, path);
    emit window.ui->lineEdit_Location->textEdited(QStringLiteral("Edited"));
    QVERIFY(window.isWindowModified());

    ModalResponder responder;
    responder.clickButton(QStringLiteral("noBtn"));
    QVERIFY(window.close(true));
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(!window.m_tabData->log());
    QVERIFY(!window.m_tabGasManagement->log());
    window.ui->tabWidgetMain->setCurrentIndex(window.m_tabDataIndex);
    QCOMPARE(table(window)->topLevelItemCount(), 0);
}

void tst_MainWindowDiveTabs::tissueChartFollowsCursor_data()
{
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QString>("unitText");
    QTest::addColumn<QString>("picture");
    QTest::newRow("mbar") << true << "(mBar)"
                          << "i22-tissue-chart-absolute";
    QTest::newRow("percent of limit") << false << "(% OF LIMIT)"
                                      << "i22-tissue-chart-percent";
}

void tst_MainWindowDiveTabs::tissueChartFollowsCursor()
{
    QFETCH(bool, absolute);
    QFETCH(QString, unitText);
    QFETCH(QString, picture);
    const QString path = m_dir.filePath(QStringLiteral("tissues.ccl"));
    QVERIFY(tissueDive(30.0).writeText(path));
    MainWindow window;
    window.resize(1400, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openAndWait(window, path);
    // The mode is switched as the settings dialog does, with the log on show.
    window.newTissuePressureUnits(absolute);
    window.ui->tabWidgetSubLeft->setCurrentWidget(window.ui->tabSubTissuePressures);

    QCustomPlot *plot = window.ui->customPlot;
    QCustomPlot *tissuePlot = window.ui->customPlotTissuePressures;
    TissuePressureChart *chart = TissuePressureChart::forPlot(tissuePlot);
    const VyLogSession *session = window.m_diveViewLog->log()->currentSession();
    const ProfileChart &profile = *window.m_profileChart;
    const auto cursorAt = [&](double seconds) {
        ChartMouse::move(plot,
                         QPoint(int(std::lround(plot->xAxis->coordToPixel(seconds))),
                                plot->axisRect()->center().y()));
        return profile.cursorTime();
    };

    QVector<double> previous;
    for (const double seconds : {300.0, 1500.0}) {
        const double at = cursorAt(seconds);
        QVERIFY2(std::abs(at - seconds) < 30, qPrintable(QString::number(at)));
        const VyLogSession::TissueLoadings tissues
            = session->sampleTissues(session->sampleIndexAtTime(at + profile.timeOffset()));
        const QVector<double> nitrogen = barValues(chart->nitrogenBars());
        QCOMPARE(nitrogen.size(), TissuePressureChart::Compartments);
        for (int i = 0; i < TissuePressureChart::Compartments; ++i) {
            QVERIFY(nitrogen.at(i) > 0);
            if (absolute) {
                QCOMPARE(nitrogen.at(i), tissues.nitrogen[i]);
            } else {
                // A share of the compartment's limit, which lies well above its own pressure.
                QVERIFY(nitrogen.at(i) < tissues.nitrogen[i]);
                QVERIFY(nitrogen.at(i) < 200);
            }
        }
        // The bars move with the cursor: the fast compartment has taken up gas at depth.
        if (!previous.isEmpty())
            QVERIFY(nitrogen.at(0) != previous.at(0));
        previous = nitrogen;
    }
    QVERIFY(tissuePlot->yAxis->label().endsWith(unitText));
    // The 100 % line only when relative to the limit.
    QCOMPARE(tissuePlot->itemCount(), absolute ? 0 : 1);
    QVERIFY(!WidgetPicture::save(&window, picture).isEmpty());
}

// A tissue chart whose tab was not chosen while a log was opened and the cursor moved shows,
// once chosen, what a chart on show all along shows; so does one whose details were closed.
void tst_MainWindowDiveTabs::tissueChartShownLater()
{
    const QString path = m_dir.filePath(QStringLiteral("later.ccl"));
    QVERIFY(tissueDive(30.0).writeText(path));
    enum Shown { AllAlong, TabChosenLater, DetailsReopened };
    QList<QImage> pictures;
    for (const Shown shown : {AllAlong, TabChosenLater, DetailsReopened}) {
        MainWindow window;
        window.resize(1400, 900);
        window.ui->tabWidgetSubLeft->setCurrentWidget(
            shown == AllAlong ? window.ui->tabSubTissuePressures : window.ui->tabSubActiveData);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (shown == DetailsReopened) {
            window.ui->tabWidgetSubLeft->setCurrentWidget(window.ui->tabSubTissuePressures);
            window.setShowProfileDetails(false);
        }
        openAndWait(window, path);
        QCustomPlot *plot = window.ui->customPlot;
        ChartMouse::move(plot,
                         QPoint(int(std::lround(plot->xAxis->coordToPixel(1500))),
                                plot->axisRect()->center().y()));
        if (shown == TabChosenLater)
            window.ui->tabWidgetSubLeft->setCurrentWidget(window.ui->tabSubTissuePressures);
        if (shown == DetailsReopened)
            window.setShowProfileDetails(true);
        QCustomPlot *tissues = window.ui->customPlotTissuePressures;
        QVERIFY(tissues->isVisible());
        QVERIFY(!barValues(TissuePressureChart::forPlot(tissues)->nitrogenBars()).isEmpty());
        pictures << tissues->grab().toImage();
    }
    QCOMPARE(pictures.at(1), pictures.at(0));
    QCOMPARE(pictures.at(2), pictures.at(0));
}

VY_WINDOW_TEST_MAIN(tst_MainWindowDiveTabs)
#include "tst_mainwindow_divetabs.moc"
