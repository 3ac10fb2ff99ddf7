// The window's options: read from the settings store once at construction, written back once at
// close, and changed one by one from the settings dialog.

#include "app/mainwindow.h"

#include "app/settingsdialog.h"
#include "app/settingsstore.h"
#include "app/windowquestions.h"
#include "app/windowsettings.h"
#include "core/displayoptions.h"
#include "core/settingswriter.h"
#include "ui_mainwindow.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSettings>

void MainWindow::readSettings()
{
    // A first start writes a default into the store, whole or not at all, before anything else
    // can write there: a value stored afterwards (by a dialog opened at once) is never overwritten
    // by the default. A later start has nothing to write.
    // The writer stays until the close, which so writes only what this window changed: a key
    // another copy of the program changed meanwhile and this one left alone keeps that change.
    m_settingsWriter = std::make_unique<SettingsWriter>();
    SettingsWriter &writer = *m_settingsWriter;
    QSettings &settings = writer.settings();
    const QScreen *screen = QGuiApplication::primaryScreen();
    MainWindowSettings &options = *m_options;
    options.read(settings, screen ? screen->availableSize() : QSize());
    m_traces.read(settings);
    writer.commit();

    m_messageLevel = options.messageLevel;
    m_language = options.language;

    if (!options.mainState.isEmpty())
        restoreState(options.mainState, 0);
    if (options.mainPosition)
        move(*options.mainPosition);
    if (options.mainSize)
        resize(*options.mainSize);

    m_diveDirectoryFloating = options.diveDirectoryFloating;
    m_diveDirectoryVisible = options.diveDirectoryVisible;
}

void MainWindow::writeSettings()
{
    MainWindowSettings &options = *m_options;
    options.messageLevel = m_messageLevel;
    options.language = m_language;
    options.fileTreeRoot = m_treeRoot;
    options.mainState = saveState(0);
    options.mainPosition = pos();
    options.mainSize = size();
    options.diveDirectoryFloating = m_diveDirectoryFloating;
    options.diveDirectoryVisible = m_diveDirectoryVisible;

    if (!m_settingsWriter)
        m_settingsWriter = std::make_unique<SettingsWriter>();
    SettingsWriter &writer = *m_settingsWriter;
    writer.keepOwn(MainWindowSettings::ownKeys());
    QSettings &settings = writer.settings();
    // The trace keys go first, so that the dump written after the options lists them too.
    m_traces.write(settings);
    options.write(settings);
    // A store that could not be written whole is not lost in silence; a failure the user was
    // told of already (by a dialog's write) is not told again.
    if (!writer.commit(SettingsWriter::Notice::Caller) && SettingsWriter::claimFailureNotice())
        WindowQuestions::tell(this,
                              SettingsStore::failureText(writer.fileName(), writer.errorString()));
}

void MainWindow::dumpSettings(QSettings &settings)
{
    MainWindowSettings::dumpSettings(settings);
}

void MainWindow::newUnits(bool unitsSI)
{
    DisplayOptions::instance().setUnitsSI(unitsSI);
    retranslate();
    updateAll(true, false);
}

void MainWindow::newTissuePressureUnits(bool absolute)
{
    m_options->tissuePressuresAbsolute = absolute;
    updateTissuePressures(m_cursorTime);
}

void MainWindow::newShowAlarmMarkers(bool show)
{
    if (m_options->showAlarmMarkers == show)
        return;
    m_options->showAlarmMarkers = show;
    loadCustomPlot(true, true);
}

void MainWindow::newShowAlarmLabels(bool show)
{
    if (m_options->showAlarmLabels == show)
        return;
    m_options->showAlarmLabels = show;
    drawCursor(m_cursorTime, 0);
}

void MainWindow::newAutoScaleYAxis(bool autoScale)
{
    if (m_options->autoScaleYAxis == autoScale)
        return;
    m_options->autoScaleYAxis = autoScale;
    if (autoScale)
        ui->customPlot->replot();
}

void MainWindow::newHideErrorFlags(bool hide)
{
    if (m_options->hideErrorFlags == hide)
        return;
    m_options->hideErrorFlags = hide;
    loadCustomPlot(true, true);
}

void MainWindow::newShowPowerMarkers(bool show)
{
    if (m_showPowerMarkers == show)
        return;
    m_showPowerMarkers = show;
    loadCustomPlot(true, true);
}

void MainWindow::newShowEventMarkers(bool show)
{
    if (m_showEventMarkers == show)
        return;
    m_showEventMarkers = show;
    loadCustomPlot(true, true);
}

void MainWindow::newRestrictToCurrentSerialNum(bool restrictTo)
{
    if (m_restrictToCurrentSerialNum == restrictTo)
        return;
    m_restrictToCurrentSerialNum = restrictTo;
    updateControls();
}

void MainWindow::newBackgroundStyle(bool gradient, QColor start, QColor finish)
{
    m_options->backgroundGradient = gradient;
    m_options->backgroundStart = start.rgba();
    m_options->backgroundFinish = finish.rgba();
    setChartBackground(ui->customPlot);
    ui->customPlot->replot();
}

void MainWindow::newAnonymise(bool anonymise)
{
    if (m_anonymise == anonymise)
        return;
    m_anonymise = anonymise;
    setSaveControlsEnabled(isWindowModified() || m_anonymise);
    updateControls();
    updateSessionInfo();
    updateWindowTitle();
}

void MainWindow::newAnonymiseShowDateTime(bool dateTime)
{
    if (m_anonymiseShowDateTime == dateTime)
        return;
    m_anonymiseShowDateTime = dateTime;
    updateControls();
    updateSessionInfo();
    updateWindowTitle();
}

void MainWindow::newDownloadUddf(bool downloadUddf)
{
    if (m_options->downloadUddf == downloadUddf)
        return;
    m_options->downloadUddf = downloadUddf;
    // The device worker reads it at download time, so the change is stored at once.
    SettingsWriter writer;
    MainWindowSettings::writeDownloadUddf(writer.settings(), downloadUddf);
}

void MainWindow::newDiveDirectoryFloating(bool floating)
{
    if (m_diveDirectoryFloating == floating)
        return;
    m_diveDirectoryFloating = floating;
    setDirTreeVisible();
}

void MainWindow::settings()
{
    SettingsDialog dialog;
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    dialog.setModal(true);

    const MainWindowSettings &options = *m_options;
    dialog.setLanguage(m_language);
    dialog.setUnits(DisplayOptions::instance().unitsSI());
    dialog.setTissuePressureAbsolute(options.tissuePressuresAbsolute);
    dialog.setShowAlarmMarkers(options.showAlarmMarkers);
    dialog.setShowAlarmLabels(options.showAlarmLabels);
    dialog.setAutoScaleYAxis(options.autoScaleYAxis);
    dialog.setHideErrorFlags(options.hideErrorFlags);
    dialog.setShowPowerMarkers(m_showPowerMarkers);
    dialog.setShowEventMarkers(m_showEventMarkers);
    dialog.setRestrictToCurrentSerialNum(m_restrictToCurrentSerialNum);
    dialog.setBackgroundStyle(options.backgroundGradient, QColor::fromRgba(options.backgroundStart),
                              QColor::fromRgba(options.backgroundFinish));
    dialog.setAnonymise(m_anonymise);
    dialog.setAnonymiseShowDateTime(m_anonymiseShowDateTime);
    dialog.setDownloadUddf(options.downloadUddf);
    dialog.setDiveDirectoryFloating(m_diveDirectoryFloating);

    connect(&dialog, &SettingsDialog::loadLanguage, this, &MainWindow::loadLanguage);
    connect(&dialog, &SettingsDialog::newUnits, this, &MainWindow::newUnits);
    connect(&dialog, &SettingsDialog::newTissuePressureUnits, this,
            &MainWindow::newTissuePressureUnits);
    connect(&dialog, &SettingsDialog::newShowAlarmMarkers, this, &MainWindow::newShowAlarmMarkers);
    connect(&dialog, &SettingsDialog::newShowAlarmLabels, this, &MainWindow::newShowAlarmLabels);
    connect(&dialog, &SettingsDialog::newAutoScaleYAxis, this, &MainWindow::newAutoScaleYAxis);
    connect(&dialog, &SettingsDialog::newHideErrorFlags, this, &MainWindow::newHideErrorFlags);
    connect(&dialog, &SettingsDialog::newShowPowerMarkers, this, &MainWindow::newShowPowerMarkers);
    connect(&dialog, &SettingsDialog::newShowEventMarkers, this, &MainWindow::newShowEventMarkers);
    connect(&dialog, &SettingsDialog::newRestrictToCurrentSerialNum, this,
            &MainWindow::newRestrictToCurrentSerialNum);
    connect(&dialog, &SettingsDialog::newBackgroundStyle, this, &MainWindow::newBackgroundStyle);
    connect(&dialog, &SettingsDialog::newAnonymise, this, &MainWindow::newAnonymise);
    connect(&dialog, &SettingsDialog::newAnonymiseShowDateTime, this,
            &MainWindow::newAnonymiseShowDateTime);
    connect(&dialog, &SettingsDialog::newDownloadUddf, this, &MainWindow::newDownloadUddf);

    dialog.exec();
    if (dialog.m_diveDirectoryFloating != m_diveDirectoryFloating) {
        m_diveDirectoryFloating = dialog.m_diveDirectoryFloating;
        setDirTreeVisible();
    }
    activateWindow();
}
