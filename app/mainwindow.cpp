#include "app/mainwindow.h"

#include "app/diagnosticlog.h"
#include "app/diveinformationpage.h"
#include "app/filetreeiconprovider.h"
#include "app/logdocument.h"
#include "app/mainwindowsettings.h"
#include "core/displayoptions.h"
#include "core/helpers.h"
#include "core/settingswriter.h"
#include "device/workerc.h"
#include "diveview/diveviewlog.h"
#include "diveview/profilechart.h"
#include "diveview/tabdata.h"
#include "diveview/tabgasmanagement.h"
#include "diveview/traceitems.h"
#include "resources/vyresources.h"
#include "ui_mainwindow.h"

#include "logmodel/workerlv.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

namespace {

const QString ProgramVersion = QStringLiteral("2.0.6.1");

// The logical DPI that the handset replica's drawing is made for.
constexpr double ReferenceDpi = 96.0;
constexpr int BlinkIntervalMs = 1000;
// The replica's smallest size: the handset screen at its native resolution plus a border.
constexpr int DisplayViewMinWidth = 201;
constexpr int DisplayViewMinHeight = 121;
constexpr int DisplayTabMargin = 3;
// Room beside a readout's widest text.
constexpr int ReadoutPadding = 10;

const QString TabPaneStyle
    = QStringLiteral("QTabWidget::pane {border: 1px solid rgb(230,230,230);}");
const QString YellowButtonStyle
    = QStringLiteral("QPushButton {border: none; background-color: rgb(255, 221, 0)}"
                     "QPushButton:hover {background-color: rgb(229, 198, 0)}"
                     "QPushButton:pressed {background-color: rgb(171, 148, 0)}");
const QString WhiteButtonStyle
    = QStringLiteral("QPushButton {border: 1px solid rgb(190, 190, 190); background-color: white}"
                     "QPushButton:hover {background-color: rgb(229, 229, 229)}"
                     "QPushButton:pressed {background-color: rgb(171, 171, 171)}");

// The hidden sequence that opens the advanced settings: Ctrl+Shift+V, then Ctrl+Shift+A.
const QKeySequence PrivateSettingsKeys(QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_V),
                                       QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_A));

int textWidth(const QLabel *label, const QString &text)
{
    return QFontMetrics(label->font()).horizontalAdvance(text) + ReadoutPadding;
}

} // namespace

QString MainWindow::programTitle()
{
    return QStringLiteral("Vy LumiVane v%1").arg(ProgramVersion);
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui_MainWindow>()),
      m_workerLVThread(std::make_unique<QThread>()),
      m_workerCThread(std::make_unique<QThread>()),
      m_options(std::make_unique<MainWindowSettings>()),
      m_document(std::make_unique<LogDocument>(this)),
      m_profileChart(std::make_unique<ProfileChart>()),
      m_diveViewLog(std::make_unique<DiveViewLog>())
{
    VyResources::initialise();
    m_workerLVThread->setObjectName(QStringLiteral("WorkerLV"));
    m_workerCThread->setObjectName(QStringLiteral("WorkerC"));

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_dpiScale = screen->logicalDotsPerInch() / ReferenceDpi;

    // The form also sets the window icon (":/Vy-LV.ico"); reading the icon file once is enough.
    ui->setupUi(this);
    DiveInformationPage(*ui).showConditionChoices();

    ui->frameNoAlarmMaskedOuter->hide();
    ui->sessionToolBar->setStyleSheet(
        QStringLiteral("color: white; background-color: rgb(62, 62, 62)"));

    buildDisplayTab();
    applyStyleSheets();
    readSettings();
    setReadoutMinimumWidths();
    setupLogBookHeader();
    buildDiveViewTabs();
    ui->lineEdit_Other->hide();
    // Notes are kept as plain text; pasted formatting would be lost at the next save anyway.
    ui->textEdit_Notes->setAcceptRichText(false);

    m_workerLV = new WorkerLV;
    m_workerLV->moveToThread(m_workerLVThread.get());
    m_workerC = new WorkerC;
    m_workerC->moveToThread(m_workerCThread.get());

    createActions();
    createMenus();
    createToolBars();
    applyDiveDirectorySettings();

    if (!m_language.isEmpty()) {
        switchTranslator(m_appTranslator, QStringLiteral("vylumivane_%1").arg(m_language));
        switchTranslator(m_qtTranslator, QStringLiteral("qt_%1").arg(m_language));
    }
    retranslate();

    drawDisplay(0);
    m_displayView->setScene(m_displayScene);
    m_displayView->setRenderHint(QPainter::Antialiasing);
    m_displayView->show();
    updateActiveData(0);

    setupFileTree();
    setupCustomPlot(ui->customPlot);
    setupTissuePressuresPlot(ui->customPlotTissuePressures);

    m_privateSettingsShortcut = new QShortcut(PrivateSettingsKeys, this);
    m_privateSettingsShortcut->setContext(Qt::ApplicationShortcut);

    connectWorkers();
    connect(m_document.get(), &LogDocument::modifiedChanged, this, &MainWindow::showModifiedMark);

    setWindowModified(false);
    setSaveControlsEnabled(m_anonymise);
    updateControls();
    updateWindowTitle();

    m_workerLVThread->start(QThread::InheritPriority);
    m_workerCThread->start(QThread::InheritPriority);
    emit workerLVSetMessageLevel(m_messageLevel);

    updateLatLongLabel();

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        m_commandLineFile = arguments.at(1);
        QTimer::singleShot(0, this, &MainWindow::autoOpenFileWindows);
    }
    QTimer::singleShot(0, this, &MainWindow::resizeMe);

    m_blinkTimer = new QTimer(this);
    connect(m_blinkTimer, &QTimer::timeout, this, &MainWindow::onBlink1sTimer);
    m_blinkTimer->start(BlinkIntervalMs);
}

MainWindow::~MainWindow()
{
    // The pages let go of the shown log before the worker that caches it is stopped.
    m_tabData->setLog({});
    m_tabGasManagement->setLog({});
    stopWorkers();
    // The file model asks the icon provider from its own thread; it goes before the provider.
    delete m_fileModel;
    m_fileModel = nullptr;
    ui.reset();
}

void MainWindow::buildDisplayTab()
{
    m_displayScene = new QGraphicsScene(this);

    m_displayView = new QGraphicsView;
    m_displayView->installEventFilter(this);
    m_displayView->setMinimumSize(DisplayViewMinWidth, DisplayViewMinHeight);
    m_displayView->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_displayView->setStyleSheet(QStringLiteral("QGraphicsView {border: none;}"));
    m_displayView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_displayView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(DisplayTabMargin, DisplayTabMargin, DisplayTabMargin,
                               DisplayTabMargin);
    layout->setAlignment(Qt::AlignLeft);
    layout->addWidget(m_displayView);

    auto *page = new QWidget;
    page->setLayout(layout);

    auto *tabs = new QTabWidget;
    tabs->addTab(page, tr("DISPLAY"));
    tabs->setStyleSheet(TabPaneStyle);
    tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui->detailsArea->layout()->addWidget(tabs);
}

// The sample table and the gas page of the dive view, after the window's own tabs.
void MainWindow::buildDiveViewTabs()
{
    m_tabData = new tabData;
    m_tabData->setBatteryPercent(m_options->liPolyBooster);
    m_tabData->setHeader();
    m_tabDataIndex = ui->tabWidgetMain->addTab(m_tabData, tr("Data"));
    m_tabGasManagement = new tabGasManagement(this);
    // The gas page's label stays English in every language.
    ui->tabWidgetMain->addTab(m_tabGasManagement, QStringLiteral("Gas Management"));
}

// Hands the two pages the log on show (null for none) and marks the sample table out of date.
void MainWindow::setDiveViewTabsLog(const QSharedPointer<VyLog> &log)
{
    m_tabData->setLog(log);
    if (log) {
        // The log on show decides whether its batteries are logged as a charge in percent or in
        // volts: the chart, the data tab and the stored setting follow it.
        m_options->liPolyBooster = m_document->hasBoosterBattery();
        m_tabData->setBatteryPercent(m_options->liPolyBooster);
    }
    m_tabGasManagement->setLog(log);
    m_tabDataDirty = true;
}

// The form carries these same sheets, so they are in place before the tab widgets' first pages
// are polished (a sheet set on a widget afterwards polishes its whole subtree again, every page
// of both tab widgets). A sheet is set here only where the form's differs.
void MainWindow::applyStyleSheets()
{
    const auto keep = [](QWidget *widget, const QString &sheet) {
        if (widget->styleSheet() != sheet)
            widget->setStyleSheet(sheet);
    };
    keep(ui->toolBar, QStringLiteral("background-color: rgb(62, 62, 62)"));
    keep(ui->dockWidgetDirTree, QStringLiteral("QDockWidget::title {text-align: center;}"));
    keep(ui->tabWidgetMain, TabPaneStyle);
    keep(ui->tabWidgetSubLeft, TabPaneStyle);
    keep(ui->logBookCopyToClipboard, YellowButtonStyle);
    keep(ui->logBookPrintBtn, YellowButtonStyle);
    keep(ui->showHideDetailsBtn, WhiteButtonStyle);
    // The log book's rows are in the form's fixed-pitch font, its column titles in the window's.
    ui->logBook->header()->setFont(ui->tabLogBook->font());
}

void MainWindow::setReadoutMinimumWidths()
{
    ui->labelActiveData_DiveTime->setMinimumWidth(
        textWidth(ui->labelActiveData_DiveTime, QStringLiteral("123:59:59")));
    ui->labelActiveData_Depth->setMinimumWidth(textWidth(ui->labelActiveData_Depth,
                                                         DisplayOptions::instance().unitsSI()
                                                             ? QStringLiteral("999.9 (m)")
                                                             : QStringLiteral("999.9 (ft)")));
    ui->labelActiveData_AscentRate->setMinimumWidth(
        textWidth(ui->labelActiveData_AscentRate,
                  DisplayOptions::instance().unitsSI() ? QStringLiteral("-99.9 (m/min)")
                                                       : QStringLiteral("-99.9 (ft/min)")));
}

void MainWindow::applyDiveDirectorySettings()
{
    // A hidden directory is hidden before it floats: a dock made floating while visible gets a
    // window of its own at once, which the hide would then take down again, all before the main
    // window is shown.
    if (!m_diveDirectoryVisible) {
        const QSignalBlocker blocker(ui->dockWidgetDirTree);
        ui->dockWidgetDirTree->setVisible(false);
    }
    ui->dockWidgetDirTree->setFloating(m_diveDirectoryFloating);
    const QSignalBlocker blocker(ui->dockWidgetDirTree);
    ui->dockWidgetDirTree->setVisible(m_diveDirectoryVisible);
}

void MainWindow::connectWorkers()
{
    connect(m_workerLVThread.get(), &QThread::finished, m_workerLV, &QObject::deleteLater);
    connect(m_workerLVThread.get(), &QThread::started, m_workerLV, &WorkerLV::onInitDialog);
    connect(m_workerCThread.get(), &QThread::finished, m_workerC, &QObject::deleteLater);
    connect(m_workerCThread.get(), &QThread::started, m_workerC, &WorkerC::InitialiseWorker);
    connect(this, &MainWindow::workerLVLoadFile, m_workerLV, &WorkerLV::loadVyLogFile);
    connect(this, &MainWindow::workerLVCloseFile, m_workerLV, &WorkerLV::closeVyLogFile);
    connect(this, &MainWindow::workerLVSetMessageLevel, m_workerLV, &WorkerLV::setMessageLevel);
    connect(m_workerLV, &WorkerLV::loadFileResult, this, &MainWindow::workerLVLoadFileResult);
    connect(m_workerLV, &WorkerLV::reloadFileResult, this, &MainWindow::workerLVReloadFileResult);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::exit);
    connect(ui->tabWidgetMain, &QTabWidget::currentChanged, this, &MainWindow::mainTabChanged);
    connect(m_privateSettingsShortcut, &QShortcut::activated, this, &MainWindow::PrivateSettings);
    connect(ui->dockWidgetDirTree, &MyDockWidget::effectiveVisibilityChanged, this,
            &MainWindow::dirTreeVisibilityChanged);
}

// Thread A ends before thread B. A worker may be inside a long request or waiting for an answer
// that will never come now: both workers are told to give up first (their aborts are set and any
// question gets its Escape answer), and the requests still queued behind the one in hand are
// dropped, so the waits below end as soon as the request in hand does. Each worker is deleted on
// its own thread as the thread finishes.
void MainWindow::stopWorkers()
{
    if (m_workerC) {
        m_workerC->requestShutdown();
        QCoreApplication::removePostedEvents(m_workerC, QEvent::MetaCall);
    }
    if (m_workerLV) {
        m_workerLV->shutdown();
        QCoreApplication::removePostedEvents(m_workerLV, QEvent::MetaCall);
    }

    m_workerLVThread->quit();
    m_workerLVThread->wait();
    m_workerLV = nullptr;
    m_workerCThread->quit();
    m_workerCThread->wait();
    m_workerC = nullptr;

    m_workerLVThread.reset();
    m_workerCThread.reset();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    LogBanner(QStringLiteral("Shutting down"));
    writeSettings();
    purgeLogFiles();
    event->accept();
    emit closed();
}

void MainWindow::exit()
{
    close(false);
}

void MainWindow::resizeMe()
{
    // The scene's rect is the handset's frame (items may reach past it).
    const QRectF bounds = m_displayScene->sceneRect();
    if (!bounds.isEmpty())
        m_displayView->fitInView(bounds, Qt::KeepAspectRatio);
    m_displayView->centerOn(0, 0);
    m_displayView->adjustSize();
}

void MainWindow::splashClosed()
{
    activateWindow();
    raise();
}

bool MainWindow::event(QEvent *event)
{
    return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
}

void MainWindow::purgeLogFiles()
{
    DiagnosticLog::instance().purgeLogFiles();
}
