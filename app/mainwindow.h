#pragma once

#include <QColor>
#include <QFileInfo>
#include <QList>
#include <QMainWindow>
#include <QModelIndex>
#include <QPoint>
#include <QSharedPointer>
#include <QString>
#include <QTranslator>

#include "app/logbookrow.h"
#include "diveview/tracesettings.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DirsFirstSortFilterProxyModel;
class DiveViewLog;
class ProfileChart;
class ProfilePreparer;
class ProfileSeries;
class VyLogSession;
class QMouseEvent;
class QPagedPaintDevice;
class QPrinter;
struct QCPRange;
class FileTreeIconProvider;
class LogDocument;
class NeighbourPlan;
class QAction;
class QCheckBox;
class QCloseEvent;
class QResizeEvent;
class QFileSystemModel;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;
class QCustomPlot;
class QGraphicsScene;
class QGraphicsView;
class QSettings;
class SettingsWriter;
class QShortcut;
class QThread;
class QTimer;
class tabData;
class tabGasManagement;
class VyLog;
class Ui_MainWindow;
class WorkerC;
class WorkerLV;
struct MainWindowSettings;

// The program's only top-level window. It owns the two worker threads: thread A runs the log
// worker (loading and caching logs), thread B the device worker (the serial link). Requests go to
// the workers as queued signals and their results come back the same way. The window's other
// concerns (menus, opening logs, the dive directory, the charts) are separate groups of methods
// of this class.
class MainWindow : public QMainWindow
{
    Q_OBJECT
    Q_MOC_INCLUDE(<qcustomplot.h>)

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window title's program text.
    static QString programTitle();

    using QMainWindow::close;

public slots:
    void autoOpenFile(QString fileName);
    void splashClosed();
    void exit();
    void resizeMe();

    void workerLVLoadFileResult(int result, QString fileName, bool inMemory);
    void workerLVReloadFileResult(int result, QString filename);

    // Changes made in the settings dialog; each applies at once.
    void newUnits(bool unitsSI);
    void newTissuePressureUnits(bool absolute);
    void newShowAlarmMarkers(bool show);
    void newShowAlarmLabels(bool show);
    void newAutoScaleYAxis(bool autoScale);
    void newHideErrorFlags(bool hide);
    void newShowPowerMarkers(bool show);
    void newShowEventMarkers(bool show);
    void newRestrictToCurrentSerialNum(bool restrictTo);
    void newBackgroundStyle(bool gradient, QColor start, QColor finish);
    void newAnonymise(bool anonymise);
    void newAnonymiseShowDateTime(bool dateTime);
    void newDownloadUddf(bool downloadUddf);
    void newDiveDirectoryFloating(bool floating);
    void loadLanguage(QString newLanguage, bool initialLoad);

    // The log worker's overwrite question during a batch conversion; the answer goes back to
    // the waiting worker.
    void askYesYesToAllNoNoToAllQuestion(QString question);

signals:
    // The window has accepted a close: the program ends.
    void closed();

    void workerLVLoadFile(QString fileName);
    void workerLVCloseFile(QString fileName);
    void workerLVSetMessageLevel(const int level);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void autoOpenFileWindows();
    void mainTabChanged(int index);
    void PrivateSettings();
    void dirTreeVisibilityChanged(bool visible);
    void onBlink1sTimer();

    // Opening logs.
    void open();
    void openRecentFile();
    void logModified(bool modified);

    // Dive directory and navigation.
    void on_treeView_doubleClicked(const QModelIndex &index);
    void on_upDirBtn_clicked();
    void fileModelDirectoryLoaded(const QString &str);
    void onTreeViewChanged(const QModelIndex &current, const QModelIndex &previous);
    void goToNext();
    void goToPrevious();
    void dirTreeBtnClicked();
    void about();

    // Dive-information editors: each real edit goes to the shown log's information record.
    void on_lineEdit_Location_textEdited(const QString &text);
    void on_lineEdit_DiveSite_textEdited(const QString &text);
    void on_lineEdit_Visibility_textEdited(const QString &text);
    void on_lineEdit_Partner_textEdited(const QString &text);
    void on_lineEdit_DiveBoat_textEdited(const QString &text);
    void on_lineEdit_DiveNumber_textEdited(const QString &text);
    void on_lineEdit_Other_textEdited(const QString &text);
    void on_doubleSpinBox_Lat_valueChanged(double value);
    void on_doubleSpinBox_Lon_valueChanged(double value);
    void on_comboBox_Weather_currentIndexChanged(int index);
    void on_comboBox_WindDirection_currentIndexChanged(int index);
    void on_comboBox_WindSpeed_currentIndexChanged(int index);
    void on_comboBox_SeaState_currentIndexChanged(int index);
    void on_checkBox_Sea_clicked();
    void on_checkBox_River_clicked();
    void on_checkBox_LakeQuarry_clicked();
    void on_checkBox_Cave_clicked();
    void on_checkBox_Reef_clicked();
    void on_checkBox_Wall_clicked();
    void on_checkBox_Wreck_clicked();
    void on_checkBox_Drift_clicked();
    void on_checkBox_Shore_clicked();
    void on_checkBox_Education_clicked();
    void on_checkBox_Instruction_clicked();
    void on_checkBox_Night_clicked();
    void on_checkBox_Search_clicked();
    void on_checkBox_Recovery_clicked();
    void on_checkBox_Research_clicked();
    void on_checkBox_Photo_clicked();
    void on_checkBox_SightSeeing_clicked();
    void on_checkBox_Ice_clicked();
    void on_checkBox_Other_clicked();
    void on_checkBox_DPV_clicked();
    void on_textEdit_Notes_textChanged();

    // The other slots of the main form.
    void on_sessionGotoFirstBtn_clicked();
    void on_sessionGotoPreviousBtn_clicked();
    void on_sessionGotoHomeBtn_clicked();
    void on_sessionGotoNextBtn_clicked();
    void on_sessionGotoLastBtn_clicked();
    void on_showHideDetailsBtn_clicked();
    void on_logBookCopyToClipboard_clicked();
    void on_checkBoxShowAllSlots_stateChanged(int state);
    void on_dockWidgetDirTree_dockLocationChanged(Qt::DockWidgetArea area);

    // Device session (mainwindow_session.cpp): the Connect action and tool-bar button.
    void connectDialog();

    // Saving and exporting (mainwindow_save.cpp).
    void save();
    void saveUddf();
    void extractControllerLogging();
    void savePdf();
    void saveBmp();
    void saveJpg();
    void savePng();

    // Printing (mainwindow_print.cpp).
    void printData();
    void printGraphic();
    void printLogBook();
    void on_logBookPrintBtn_clicked();

    // Batch UDDF conversion and verification (mainwindow_batch.cpp).
    void batchProcessUddf();
    void verifyUddf();
    void batchProcessUddfAbort();
    void verifyUddfAbort();

    // The settings dialog (mainwindow_settings.cpp).
    void settings();

    // Web pages and view choices (mainwindow_views.cpp).
    void gotoHomePage();
    void help();
    void chartOptions();
    void setShowFullProfile(bool show);
    void setShowProfileDetails(bool show);

private:
    friend class tst_MainWindowFrame;
    friend class tst_MainWindowOpen;
    friend class tst_MainWindowLogBook;
    friend class tst_MainWindowDiveInfo;
    friend class tst_MainWindowNavigation;
    friend class tst_MainWindowMenus;
    friend class tst_MainWindowLanguage;
    friend class bench_MainWindow;
    friend class tst_MainWindowSession;
    friend class tst_MainWindowDiveView;
    friend class tst_MainWindowSave;
    friend class tst_MainWindowPrint;
    friend class tst_MainWindowCommands;
    friend class tst_MainWindowDialogs;
    friend class tst_MainWindowDiveTabs;

    // Frame and settings.
    void buildDisplayTab();
    void buildDiveViewTabs();
    void setDiveViewTabsLog(const QSharedPointer<VyLog> &log);
    // Refreshes the sample table when it is out of date and the current page.
    void updateDataTabIfShown();
    void applyStyleSheets();
    void setReadoutMinimumWidths();
    void applyDiveDirectorySettings();
    void connectWorkers();
    void stopWorkers();
    void readSettings();
    void writeSettings();
    void dumpSettings(QSettings &settings);
    void purgeLogFiles();

    // Actions, menus, tool bar, languages.
    void createActions();
    void createMenus();
    void createToolBars();
    void retranslate();
    void switchTranslator(QTranslator &translator, const QString &fileName);

    // Opening logs.
    void loadFile(const QString &fileName);
    bool close(bool allowCancel);
    void updateWindowTitle();
    void setSaveControlsEnabled(bool enabled);
    void setCurrentFile(const QString &fileName);
    void updateRecentFileActions();
    void showLog(const QSharedPointer<VyLog> &log);
    // Shows the document's modified mark in the title and the save controls.
    void showModifiedMark(bool modified);

    // Dive directory and log book.
    void setupFileTree();
    void setDirTreeVisible();
    void setupLogBookHeader();
    // The header labels and the depth column's delegate, without sizing the columns.
    void setLogBookHeaderLabels();
    void updateSessionInfo();
    void setTreeRoot(const QString &path);
    void selectFileInTree(const QString &fileName, bool setRoot);
    void updateDirectoryFileList(const QString &fileName);
    void refreshDirectoryFileList();
    int currentFileIndex();
    // Re-reads the folder listing and places the requested file in it.
    NeighbourPlan folderPlan();
    void loadFileAt(int index);
    static QString serialNumberPrefix(const QString &path);
    void updateDirTreeButton();
    void addLogBookItem(int diveNumber, const QDateTime &start, int durationSeconds,
                        double maxDepth);
    void updateLogBook();
    // The tree emptied, its header set up and `rows` put in at once, sorted as the user chose.
    void fillLogBook(const QVector<LogBookRow> &rows);
    // Columns `first` up to (not with) `last` as wide as their contents plus a little air;
    // returns the column after the last one sized.
    int sizeLogBook(int first, int last);
    QString sessionInfoText(bool shortText) const;

    // Saving and printing.
    // Saves the shown log; a failure is reported and leaves the modified mark.
    bool saveDocument();
    // Asks for a chart file; the chosen file's folder is remembered for the next time.
    QString chooseChartFile(const QString &caption, const QString &filter);
    bool runPrintDialog(QPrinter &printer);
    QString dataReportHtml() const;
    QString logBookReportHtml() const;
    void printDataReport(QPagedPaintDevice *device);
    void printLogBookReport(QPagedPaintDevice *device);
    void printGraphicReport(QPrinter *printer);

    // Dive-information editors.
    void updateDiveInformation();
    void clearDiveInformation();
    void updateLatLongLabel();
    // Stores the state of a dive-type box in the flag the box stands for.
    void storeDiveTypeFlag(QCheckBox *box);
    // While a load is pending the editors take no input, so no edit can reach the log that is
    // about to be replaced without passing the save prompt.
    void setDiveInformationEditable(bool editable);
    // Gives the editors that state once their page is the current tab.
    void applyDiveInformationEditable();
    void goToSession(int index);

    // Dive view: thin calls into the profile chart, the replica, the panels (diveview/).
    void setupCustomPlot(QCustomPlot *plot);
    void setupTissuePressuresPlot(QCustomPlot *plot);
    void loadCustomPlot(bool keepTimeRange, bool keepValueRanges);
    void updateAll(bool keepTimeRange, bool keepValueRanges);
    void updateControls();
    void updateSummary();
    void clearSummary();
    void drawCursor(double x, int mouseY);
    void redrawViewsAt(double x);
    void drawDisplay(double x);
    void updateActiveData(double x);
    void clearActiveData();
    // The active-data panel's alarm frames, in the order of AlarmTable::frames.
    const std::vector<QFrame *> &alarmFrames();
    void updateTissuePressures(double x);
    void setChartBackground(QCustomPlot *plot);
    void applyChartOptions();

    std::unique_ptr<Ui_MainWindow> ui;

    // Thread A (log worker) and thread B (device worker). Each worker is deleted on its own
    // thread when that thread finishes; the pointers below do not own them.
    std::unique_ptr<QThread> m_workerLVThread;
    std::unique_ptr<QThread> m_workerCThread;
    WorkerLV *m_workerLV = nullptr;
    WorkerC *m_workerC = nullptr;

    QGraphicsView *m_displayView = nullptr;
    QGraphicsScene *m_displayScene = nullptr;
    // The dive view's sample table and gas page in tabWidgetMain; the table is refreshed only
    // while it is the current page, so a change marks it out of date until it is shown.
    tabData *m_tabData = nullptr;
    int m_tabDataIndex = -1;
    bool m_tabDataDirty = false;
    // The editors' state as asked for, and as the editors now have it.
    bool m_diveInformationEditable = true;
    bool m_diveInformationEditableApplied = true;
    tabGasManagement *m_tabGasManagement = nullptr;
    QTimer *m_blinkTimer = nullptr;
    bool m_blink = false;
    QShortcut *m_privateSettingsShortcut = nullptr;

    double m_dpiScale = 1.0;
    QString m_commandLineFile;
    QString m_currentFile;
    QString m_treeRoot;
    int m_messageLevel = 0;
    QString m_language = QStringLiteral("en");
    QTranslator m_appTranslator;
    QTranslator m_qtTranslator;

    // The catalogue the charts draw from, the trace groups with their own catalogue and the
    // group plotted beside the depth.
    TraceSettings m_traces;
    double m_cursorTime = 0.0;
    std::vector<QFrame *> m_alarmFrames;
    // The way the show/hide-details arrow points, once it has been set.
    std::optional<bool> m_detailsArrowDown;

    // The stored options; the members above that have names of their own are copied in after
    // reading and back before writing.
    std::unique_ptr<MainWindowSettings> m_options;
    // The store as this window read it at its start: its close writes only what it changed since.
    std::unique_ptr<SettingsWriter> m_settingsWriter;
    bool m_diveDirectoryFloating = true;
    bool m_diveDirectoryVisible = false;

    // Options that last only while the program runs.
    bool m_showPowerMarkers = false;
    bool m_showEventMarkers = false;
    bool m_restrictToCurrentSerialNum = false;
    bool m_anonymise = false;
    bool m_anonymiseShowDateTime = false;
    bool m_showFullProfile = false;

    // The shown log with its request, modified mark and save prompt; it keeps the log alive
    // while the worker's cache may drop or replace it.
    std::unique_ptr<LogDocument> m_document;

    // Actions, menus and tool-bar widgets.
    QAction *m_openAct = nullptr;
    QAction *m_saveAct = nullptr;
    QAction *m_saveUddfAct = nullptr;
    QAction *m_savePdfAct = nullptr;
    QAction *m_saveBmpAct = nullptr;
    QAction *m_saveJpgAct = nullptr;
    QAction *m_savePngAct = nullptr;
    QAction *m_printGraphicAct = nullptr;
    QAction *m_printDataAct = nullptr;
    QAction *m_printLogBookAct = nullptr;
    QAction *m_exitAct = nullptr;
    QAction *m_chartOptionsAct = nullptr;
    QAction *m_connectAct = nullptr;
    QAction *m_batchUddfAct = nullptr;
    QAction *m_verifyUddfAct = nullptr;
    QAction *m_extractControllerLoggingAct = nullptr;
    QAction *m_themeDesignerAct = nullptr;
    QAction *m_settingsAct = nullptr;
    QAction *m_showFullProfileAct = nullptr;
    QAction *m_showDetailsAct = nullptr;
    QAction *m_helpAct = nullptr;
    QAction *m_aboutAct = nullptr;
    QAction *m_recentFileActs[4] = {};
    QAction *m_recentSeparatorAct = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_printMenu = nullptr;
    QMenu *m_toolsMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QToolButton *m_browseBtn = nullptr;
    QToolButton *m_dirTreeBtn = nullptr;
    QToolButton *m_connectBtn = nullptr;
    QToolButton *m_saveBtn = nullptr;
    QToolButton *m_saveUddfBtn = nullptr;
    QToolButton *m_chartOptionsBtn = nullptr;
    QToolButton *m_previousBtn = nullptr;
    QToolButton *m_nextBtn = nullptr;
    QToolButton *m_logoBtn = nullptr;
    QLabel *m_sessionLabel = nullptr;

    // Dive directory.
    QFileSystemModel *m_fileModel = nullptr;
    // Outlives the file model: the window deletes the model first.
    std::unique_ptr<FileTreeIconProvider> m_fileIconProvider;
    DirsFirstSortFilterProxyModel *m_sortProxy = nullptr;
    bool m_folderLoaded = false;
    // The shown log's folder as NeighbourPlan lists it.
    QStringList m_folderList;

    // The theme designer (mainwindow_themes.cpp).
private slots:
    void themeDesigner();
    // --- Dive view: the profile chart's slots, the chart and the log it draws -----------------
private slots:
    void onCustomPlotContextMenuRequest(QPoint pos);
    void onCustomPlotMousePress(QMouseEvent *event);
    void onCustomPlotMouseMove(QMouseEvent *event);
    void onCustomPlotMouseRelease(QMouseEvent *event);
    void onCustomPlotMouseDoubleClick(QMouseEvent *event);
    void onCustomPlotMouseLeave(QEvent *event);
    void onCustomPlotResetZoom();
    void onCustomPlotSecondaryGroup(int item);
    void onCustomPlotXAxisRangeChanged(QCPRange range);
    void onCustomPlotYAxisRangeChanged(QCPRange range);
    void onCustomPlotYAxis2RangeChanged(QCPRange range);
    void onCustomPlotTissuePressuresYAxisRangeChanged(QCPRange range);

private:
    // The profile chart (cursor, zoom, alarm layer) and the log it draws.
    std::unique_ptr<ProfileChart> m_profileChart;
    std::unique_ptr<DiveViewLog> m_diveViewLog;

    // --- A log on its way to the screen (mainwindow_open.cpp) ---------------------------------
    // A load or reload result is shown in steps, each a short stay of the window's thread: the
    // chart's series are worked out off this thread (ProfilePreparer); the chart is then plotted
    // from them, its lines sampled and replotted, each a step of its own; the last step takes the
    // log and refreshes every other view.
    struct LogBookRows;
    struct PendingShow
    {
        QString fileName;
        QSharedPointer<VyLog> log;
        bool reload = false;
        // The preparer's ticket while the series are worked out, else 0.
        quint64 ticket = 0;
        // The steps of this show carry this number; a newer show's steps carry another. Numbers
        // are never used twice.
        quint64 step = 0;
        // The log book's rows, filled off this thread with the chart's series, and how many of
        // its columns are sized.
        std::shared_ptr<LogBookRows> logBook;
        int logBookColumnsSized = 0;
        std::shared_ptr<const ProfileSeries> series;
        // What the steps have drawn of this log ahead of the window taking it: a show that is
        // dropped before its last step gives these views back to the shown log.
        bool logBookDrawn = false;
        bool chartDrawn = false;
    };
    // The rows of a log's log book and the units they are written in.
    struct LogBookRows
    {
        bool metric = true;
        QVector<LogBookRow> rows;
    };
    // The show whose log the tree lists ahead of the window taking the log, in those units.
    struct LogBookAhead
    {
        quint64 show = 0;
        bool metric = true;
    };
    // The show and session the chart draws ahead of the window taking the log: the refresh that
    // takes it then only redraws the views at the cursor.
    struct ChartAhead
    {
        quint64 show = 0;
        int session = -1;
    };
    void prepareShow(const QString &fileName, const QSharedPointer<VyLog> &log, bool reload);
    // Stops the show on its way (its queued steps do nothing) and gives what it drew back to
    // the shown log.
    void dropPendingShow();
    bool showStillWanted(const PendingShow &show) const;
    void profilePrepared(quint64 ticket, const std::shared_ptr<const ProfileSeries> &series);
    void nextShowStep(void (MainWindow::*step)(quint64));
    void runShowStep();
    void fillShownLogBook(quint64 step);
    void sizeShownLogBook(quint64 step);
    void plotShownLog(quint64 step);
    void prepareShownLines(quint64 step);
    void replotShownLog(quint64 step);
    void finishShow(quint64 step);
    ProfilePreparer *profilePreparer();
    PendingShow m_pendingShow;
    quint64 m_showSteps = 0;
    // The show whose log the window took last; 0 when the shown log came another way.
    quint64 m_takenShow = 0;
    ChartAhead m_chartAhead;
    LogBookAhead m_logBookAhead;
    // Each next step waits for this timer, so that the timers and input that are due, and the
    // paint of the step before, are served first.
    QTimer *m_showStepTimer = nullptr;
    void (MainWindow::*m_showStep)(quint64) = nullptr;
    quint64 m_showStepToken = 0;
    // A child of the window, made on first use.
    ProfilePreparer *m_profilePreparer = nullptr;
};
