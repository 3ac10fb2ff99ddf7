#pragma once

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QTranslator>

#include <memory>

class QCloseEvent;
class QCustomPlot;
class QGraphicsScene;
class QGraphicsView;
class QSettings;
class QShortcut;
class QThread;
class QTimer;
class TraceItem;
class TraceItems;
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
    void workerLVGeneralMessage(QString msg);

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

signals:
    void workerLVLoadFile(QString fileName);
    void workerLVCloseFile(QString fileName);
    void workerLVSetMessageLevel(const int level);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void autoOpenFileWindows();
    void mainTabChanged(int index);
    void PrivateSettings();
    void dirTreeVisibilityChanged(bool visible);
    void onBlink1sTimer();

private:
    friend class tst_MainWindowFrame;

    // Frame and settings.
    void buildDisplayTab();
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

    // Dive directory and log book.
    void setupFileTree();
    void setDirTreeVisible();
    void setupLogBookHeader();
    void updateSessionInfo();

    // Dive view.
    void setupCustomPlot(QCustomPlot *plot);
    void setupTissuePressuresPlot(QCustomPlot *plot);
    void loadCustomPlot(bool keepRange, bool keepCursor);
    void updateAll(bool keepRange, bool keepCursor);
    void updateControls();
    void drawCursor(double time, int flags);
    void drawDisplay(double time);
    void updateActiveData(double time);
    void updateTissuePressures(double time);
    void setChartBackground(QCustomPlot *plot);

    Ui_MainWindow *ui = nullptr;

    QThread *m_workerLVThread = nullptr;
    QThread *m_workerCThread = nullptr;
    WorkerLV *m_workerLV = nullptr;
    WorkerC *m_workerC = nullptr;

    QGraphicsView *m_displayView = nullptr;
    QGraphicsScene *m_displayScene = nullptr;
    int m_tabDataIndex = -1;
    QTimer *m_blinkTimer = nullptr;
    bool m_blink = false;
    QShortcut *m_privateSettingsShortcut = nullptr;

    double m_dpiScale = 1.0;
    QString m_commandLineFile;
    QString m_requestedFile;
    QString m_currentFile;
    QString m_treeRoot;
    int m_messageLevel = 0;
    QString m_language = QStringLiteral("en");
    QTranslator m_appTranslator;
    QTranslator m_qtTranslator;

    // The catalogue the charts draw from, and the trace groups with their own catalogue.
    QList<TraceItem *> m_plotCatalogue;
    std::unique_ptr<TraceItems> m_traceStore;
    int m_secondaryTraceGroup = -1;
    double m_cursorTime = 0.0;

    // The stored options; the members above that have names of their own are copied in after
    // reading and back before writing.
    std::unique_ptr<MainWindowSettings> m_options;
    bool m_diveDirectoryFloating = true;
    bool m_diveDirectoryVisible = false;

    // Options that last only while the program runs.
    bool m_showPowerMarkers = false;
    bool m_showEventMarkers = false;
    bool m_restrictToCurrentSerialNum = false;
    bool m_anonymise = false;
    bool m_anonymiseShowDateTime = false;
};
