// The dive view in the main window: a generated multi-level dive drawn with its legend, alarm
// markers, summary and alarm list; the cursor locked mid-dive driving the replica and the panel;
// the refresh order of updateAll; the panel and summary cleared with no plot; the enabled
// controls over folder positions and load results. A picture of the window goes to the test
// output (or to $VY_SHOTS_DIR) for a person to look at.

#include "app/logdocument.h"
#include "app/mainwindow.h"
#include "core/displayoptions.h"
#include "diveview/alarmtable.h"
#include "diveview/chartoptionsdialog.h"
#include "diveview/profilechart.h"
#include "diveview/qcpstringlegenditem.h"
#include "diveview/traceitem.h"
#include "diveview/traceitems.h"
#include "logmodel/vylog.h"
#include "tests/support/guitest/chartmouse.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/guitest/widgetpicture.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/hangbound.h"
#include "tests/support/logfixtures/divelogbuilder.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <qcustomplot.h>

class tst_MainWindowDiveView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void showsMultiLevelDive_data();
    void showsMultiLevelDive();
    void noPlotClearsViews();
    void controlsFollowFolderAndLoad_data();
    void controlsFollowFolderAndLoad();
    void failedLoadShowsNoDive();
    void chartOptionsChooseThePlottedGroup();

private:
    void openAndWait(MainWindow &window, const QString &path);
    QTemporaryDir m_dir;
};

void tst_MainWindowDiveView::initTestCase()
{
    const QString failures = ProgramLook::apply();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void tst_MainWindowDiveView::init()
{
    QSettings().clear();
    DisplayOptions::instance().setUnitsSI(true);
}

void tst_MainWindowDiveView::openAndWait(MainWindow &window, const QString &path)
{
    window.autoOpenFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending() && window.m_document->log()
                                 && window.m_document->log()->fileName() == path,
                             20000);
}

void tst_MainWindowDiveView::showsMultiLevelDive_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("picture");
    QTest::newRow("PPO2 group") << 0 << "i21-ppo2-group";
    QTest::newRow("Decompression group") << 4 << "i21-deco-group";
    QTest::newRow("Error Flags group") << 5 << "i21-error-flags-group";
}

void tst_MainWindowDiveView::showsMultiLevelDive()
{
    QFETCH(int, group);
    QFETCH(QString, picture);
    QSettings().setValue(QStringLiteral("Settings/Secondary Trace Group"), group);
    DiveLogBuilder builder(3);
    builder.addSurfaceSession(300);
    builder.addDive(DiveLogBuilder::multiLevelDive(3));
    const QString path = m_dir.filePath(QStringLiteral("multilevel.ccl"));
    QVERIFY(builder.writeText(path));

    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openAndWait(window, path);
    QVERIFY(window.m_document->isValid());

    ProfileChart &chart = *window.m_profileChart;
    QCustomPlot *plot = window.ui->customPlot;
    QVERIFY(chart.plotShown());
    QVERIFY(plot->graphCount() >= 2);
    QVERIFY(plot->legend->visible());
    // The dive's own span: 90 minutes from the start of the dive.
    QCOMPARE(plot->xAxis->range().lower, 0.0);
    QCOMPARE(plot->xAxis->range().upper, 5400.0);
    // Alarms were raised: markers on the depth trace and the dive's list on the summary page.
    QVERIFY(!chart.alarmLayer().onsetTimes().isEmpty());
    const QString alarms = window.ui->textEditSubAlarms->toPlainText();
    QVERIFY2(alarms.contains(QStringLiteral("C1 Cell Warning")), qPrintable(alarms));
    QVERIFY(alarms.contains(QStringLiteral("Ceiling Violation")));
    QVERIFY(!alarms.endsWith(QLatin1Char('\n')));
    // The summary follows the plot (updateAll runs it after the chart rebuild).
    QCOMPARE(window.ui->labelDiveSummary_TotalDiveTime->text().isEmpty(), false);
    QVERIFY(!window.ui->labelDiveSummary_GFLow->isHidden());
    QCOMPARE(window.ui->labelDiveSummary_AverageDepth->text().endsWith(QStringLiteral(" (m)")),
             true);

    // Lock the cursor at 35 minutes, within the ceiling violation, mouse half-way down.
    const double lockAt = 2130;
    const QPoint at(int(std::lround(plot->xAxis->coordToPixel(lockAt))),
                    plot->axisRect()->center().y());
    ChartMouse::move(plot, at);
    ChartMouse::doubleClick(plot, at);
    QVERIFY(chart.cursorLocked());
    QVERIFY2(std::abs(chart.cursorTime() - lockAt) < 10,
             qPrintable(QString::number(chart.cursorTime())));
    // A move elsewhere leaves the locked cursor and the views on their time.
    ChartMouse::move(plot, at + QPoint(200, 0));
    QVERIFY(std::abs(chart.cursorTime() - lockAt) < 10);
    QCOMPARE(window.m_cursorTime, chart.cursorTime());
    QVERIFY(window.ui->labelActiveData_DiveTime->text().startsWith(QStringLiteral("0:35:")));
    QVERIFY2(window.ui->labelActiveData_Gas->text().startsWith(QStringLiteral("GAS")),
             qPrintable(window.ui->labelActiveData_Gas->text()));
    QCOMPARE(window.ui->frameActiveData_CeilingViolation->styleSheet(),
             QString::fromLatin1(AlarmTable::alarmStyle));
    QCOMPARE(window.ui->frameActiveData_CNSExposure->styleSheet(),
             QString::fromLatin1(AlarmTable::noAlarmStyle));

    // The replica shows that moment: the dive time and the gas in use as the handset did.
    QStringList texts;
    const QList<QGraphicsItem *> items = window.m_displayScene->items();
    for (QGraphicsItem *item : items) {
        if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item))
            texts << text->toPlainText();
    }
    QVERIFY2(texts.contains(QStringLiteral("OC")), qPrintable(texts.join(QLatin1Char('|'))));
    if (group == 4) {
        // Decompression readouts: dive time, maximum depth; the DOWN warning in place of the gas.
        QVERIFY2(!texts.filter(QRegularExpression(QStringLiteral("^35:\\d\\d$"))).isEmpty(),
                 qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(texts.contains(QStringLiteral(" 40.0 m")));
        QVERIFY(texts.contains(QStringLiteral("DOWN"))
                || texts.contains(QString(6, QChar(0x2193))));
        // The window's one-second timer alternates the warning's two forms.
        const auto shows = [&window](const QString &text) {
            const QList<QGraphicsItem *> now = window.m_displayScene->items();
            return std::any_of(now.cbegin(), now.cend(), [&text](QGraphicsItem *item) {
                auto *t = qgraphicsitem_cast<QGraphicsTextItem *>(item);
                return t && t->toPlainText() == text;
            });
        };
        const bool blinking = window.m_blink;
        QCOMPARE(shows(QStringLiteral("DOWN")), blinking);
        QTRY_VERIFY_WITH_TIMEOUT(window.m_blink != blinking, 30000);
        QCOMPARE(shows(QStringLiteral("DOWN")), !blinking);
        QCOMPARE(shows(QString(6, QChar(0x2193))), blinking);
    } else {
        // The second controller's cells and label.
        QVERIFY(texts.contains(QStringLiteral("C2")));
    }
    // The legend lists the group's traces with a value each.
    QVERIFY(plot->legend->itemCount() > 2);
    // Value traces read their value at the cursor; flag rows have none.
    const QList<QCPStringLegendItem *> values = chart.legendValueItems();
    QVERIFY(!values.isEmpty());
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(values.at(i)->text().isEmpty(), i >= chart.tracers().size());
    QCOMPARE(window.m_displayScene->sceneRect(), QRectF(-200, -120, 400, 240));

    window.ui->tabWidgetSubLeft->setCurrentWidget(window.ui->tabSubActiveData);
    QString shots = qEnvironmentVariable("VY_SHOTS_DIR");
    QString saved;
    if (!shots.isEmpty()) {
        saved = QDir(shots).filePath(picture + QStringLiteral(".png"));
        QVERIFY(window.grab().save(saved));
        window.ui->tabWidgetSubLeft->setCurrentWidget(window.ui->tabSubSummary);
        QVERIFY(window.grab().save(QDir(shots).filePath(picture + QStringLiteral("-summary.png"))));
    } else {
        saved = WidgetPicture::save(&window, picture);
    }
    QVERIFY(!saved.isEmpty());

    // A second double click frees the cursor.
    ChartMouse::doubleClick(plot, at);
    QVERIFY(!chart.cursorLocked());
}

void tst_MainWindowDiveView::noPlotClearsViews()
{
    MainWindow window;
    QVERIFY(!window.m_profileChart->plotShown());
    window.updateAll(false, false);
    QVERIFY(window.ui->labelActiveData_Depth->text().isEmpty());
    QVERIFY(window.ui->labelDiveSummary_TotalDiveTime->text().isEmpty());
    QVERIFY(window.ui->labelDiveSummary_GFLow->isHidden());
    QVERIFY(window.ui->textEditSubAlarms->toPlainText().isEmpty());
    for (const AlarmTable::Frame &frame : AlarmTable::frames) {
        auto *widget = window.findChild<QFrame *>(QLatin1String(frame.name));
        QVERIFY2(widget, frame.name);
        QCOMPARE(widget->styleSheet(), QString::fromLatin1(AlarmTable::noAlarmStyle));
    }
    // Only the handset's frame is left on the replica.
    QCOMPARE(window.m_displayScene->items().size(), 1);
    // No profile: no context menu.
    QVERIFY(!window.m_profileChart->createContextMenu(&window));
}

void tst_MainWindowDiveView::controlsFollowFolderAndLoad_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    QTest::newRow("only file") << 1 << 0 << false << false;
    QTest::newRow("first of three") << 3 << 0 << false << true;
    QTest::newRow("middle of three") << 3 << 1 << true << true;
    QTest::newRow("last of three") << 3 << 2 << true << false;
}

void tst_MainWindowDiveView::controlsFollowFolderAndLoad()
{
    QFETCH(int, files);
    QFETCH(int, shown);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        paths << dir.filePath(QStringLiteral("dive%1.ccl").arg(i));
        QVERIFY(DiveLogBuilder::shortDive().writeText(paths.last()));
    }
    MainWindow window;
    // Before any log: nothing to print, save or export.
    QVERIFY(!window.m_printGraphicAct->isEnabled());
    QVERIFY(!window.m_saveUddfAct->isEnabled());
    openAndWait(window, paths.at(shown));
    QTRY_COMPARE_WITH_TIMEOUT(window.m_previousBtn->isEnabled(), previous, HangBoundMs);
    QCOMPARE(window.m_nextBtn->isEnabled(), next);
    for (QAction *action : {window.m_printGraphicAct, window.m_printDataAct,
                            window.m_printLogBookAct, window.m_saveUddfAct})
        QVERIFY(action->isEnabled());
    QVERIFY(window.m_printMenu->menuAction()->isEnabled());
    QVERIFY(window.ui->logBookPrintBtn->isEnabled());
    QVERIFY(window.m_saveUddfBtn->isEnabled());
    QVERIFY(window.ui->sessionToolBar->isHidden());
}

void tst_MainWindowDiveView::failedLoadShowsNoDive()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("a-good.ccl"));
    const QString bad = dir.filePath(QStringLiteral("b-bad.ccl"));
    QVERIFY(DiveLogBuilder::shortDive().writeText(good));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a log\n");
    file.close();
    MainWindow window;
    openAndWait(window, good);
    QVERIFY(window.m_profileChart->plotShown());
    QVERIFY(!window.ui->labelActiveData_Depth->text().isEmpty());
    window.autoOpenFile(bad);
    QTRY_VERIFY_WITH_TIMEOUT(!window.m_document->isLoadPending(), 20000);
    QTRY_VERIFY(!window.m_profileChart->plotShown());
    QVERIFY(!window.m_document->isValid());
    // Nothing to print or export; the views are cleared; the folder still has a previous file.
    for (QAction *action : {window.m_printGraphicAct, window.m_printDataAct,
                            window.m_printLogBookAct, window.m_saveUddfAct})
        QVERIFY(!action->isEnabled());
    QVERIFY(!window.ui->logBookPrintBtn->isEnabled());
    QVERIFY(window.ui->labelActiveData_Depth->text().isEmpty());
    QVERIFY(window.ui->labelDiveSummary_TotalDiveTime->text().isEmpty());
    QVERIFY(window.ui->textEditSubAlarms->toPlainText().isEmpty());
    QCOMPARE(window.ui->customPlot->xAxis->label(), QStringLiteral("Dive Time"));
}

// The chart options opened from the Tools menu: the group shown last in the dialog is the one the
// window plots beside the depth once the dialog is closed.
void tst_MainWindowDiveView::chartOptionsChooseThePlottedGroup()
{
    constexpr int ppo2Group = 0;
    constexpr int decoGroup = 4;
    QSettings().setValue(QStringLiteral("Settings/Secondary Trace Group"), ppo2Group);
    DiveLogBuilder builder(3);
    builder.addDive(DiveLogBuilder::multiLevelDive(3));
    const QString path = m_dir.filePath(QStringLiteral("options.ccl"));
    QVERIFY(builder.writeText(path));
    MainWindow window;
    window.resize(1400, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    openAndWait(window, path);
    QVERIFY(window.m_chartOptionsAct->isEnabled());
    QVERIFY(window.m_chartOptionsBtn->isEnabled());

    QCustomPlot *plot = window.ui->customPlot;
    const auto plottedNames = [plot] {
        QStringList names;
        for (int i = 0; i < plot->graphCount(); ++i)
            names << plot->graph(i)->name();
        return names;
    };
    const auto groupNames = [&window](int group) {
        QStringList names;
        for (int id : window.m_traces.store().groupItemIds(group)) {
            if (const TraceItem *item = TraceItems::findItem(window.m_traces.plotCatalogue(), id))
                names << item->name;
        }
        return names;
    };
    const QStringList decoNames = groupNames(decoGroup);
    QVERIFY(!decoNames.isEmpty());
    QVERIFY(!plottedNames().contains(decoNames.constFirst()));

    ModalResponder responder;
    responder.when(QStringLiteral("ChartOptionsDialog")).run([](QWidget *dialog) {
        auto *options = qobject_cast<ChartOptionsDialog *>(dialog);
        QVERIFY(options);
        QVERIFY(QTest::qWaitFor([options] { return options->acceptsGroupChanges(); }, 10000));
        auto *groups = dialog->findChild<QListWidget *>(QStringLiteral("traceGroups"));
        // The list opens on the group plotted now.
        QCOMPARE(groups->currentItem()->data(Qt::UserRole + 1).toInt(), ppo2Group);
        for (int i = 0; i < groups->count(); ++i) {
            if (groups->item(i)->data(Qt::UserRole + 1).toInt() == decoGroup)
                groups->setCurrentRow(i);
        }
    });
    responder.when(QStringLiteral("ChartOptionsDialog")).clickButton(QStringLiteral("closeBtn"));
    window.m_chartOptionsAct->trigger();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());

    QCOMPARE(window.m_traces.secondaryGroup(), decoGroup);
    const QStringList plotted = plottedNames();
    for (const QString &name : decoNames)
        QVERIFY2(plotted.contains(name), qPrintable(name + " not in " + plotted.join(", ")));
    // The chart's drag and zoom stay on the time axis.
    QCOMPARE(plot->axisRect()->rangeDragAxes(Qt::Horizontal).value(0), plot->xAxis);
    QVERIFY(plot->axisRect()->rangeDragAxes(Qt::Vertical).isEmpty());
    QVERIFY(plot->axisRect()->rangeZoomAxes(Qt::Vertical).isEmpty());
}

VY_WINDOW_TEST_MAIN(tst_MainWindowDiveView)
#include "tst_mainwindow_diveview.moc"
