#pragma once

#include "themes/deviceslot.h"
#include "themes/themelist.h"
#include "themes/themevalidity.h"

#include <array>
#include <QColor>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUndoCommand>

class ClickableLabel;
class QComboBox;
class PreviewScenes;
class QGraphicsView;
class QListWidgetItem;
class QUndoStack;
class QWidget;
class WorkerC;
class WorkerFence;

namespace Ui {
class ThemeDesigner;
}

// The theme designer: the theme list, the colour regions of the current theme with their
// colour buttons, the standard colours and the colour dialog, undo and redo of every colour
// change, the legibility markers, and the previews of the display's screen pages. Its Upload tab
// holds the serial-port row and reads and writes the colour display's two custom slots through
// the device worker; while it is open it answers the worker's questions.
//
// Besides themedesigner.cpp: theme files, the theme folder and the save question in
// themedesigner_files.cpp; the Upload tab's slot lists, its read of the display's slots and its
// upload in themedesigner_slots.cpp; the serial-port row, the port search and the answers to the
// worker's questions in themedesigner_port.cpp.
class ThemeDesigner : public QDialog
{
    Q_OBJECT

public:
    ThemeDesigner(WorkerC *worker, int messageLevel, QWidget *parent = nullptr);
    ~ThemeDesigner() override;

    // What the dialog shows; read by the window and by tests.
    const ThemeList &themes() const { return m_themes; }
    int currentTheme() const { return m_currentTheme; }
    int selectedRegion() const { return m_selectedRegion; }
    bool isModified() const { return m_modified; }
    bool currentValid() const { return m_currentValid; }
    PreviewScenes *previews() const { return m_previews; }
    QUndoStack *undoStack() const { return m_undoStack; }
    const QColor &standardColour(int index) const
    {
        return m_standardColours.at(std::size_t(index));
    }

    // Makes a theme current (the caller keeps the index inside the list): its edits start afresh,
    // the list, the selected region's colour, the markers, buttons and previews follow it.
    void selectTheme(int index);
    bool selectThemeByName(const QString &name);
    // Rebuilds the theme list (built-in and file themes, sorted) and makes the item of that name
    // current; returns its row, -1 when no item has it.
    int fillThemeList(const QString &nameToSelect);

    // The colour region being edited: -1 for none, else 0 to 20.
    void selectRegion(int region);
    // Stores a colour in a theme and refreshes what depends on it (the undo commands' work).
    void applyColour(int theme, int region, const QColor &colour);
    QColor themeColour(int theme, int region) const;
    void updateColourButtons();
    void updateButtons();

    // The theme folder: scanning it, switching to another one.
    QString themeDirectory() const { return m_themeDirectory; }
    int loadThemeDirectory(const QString &nameToSelect);
    void setThemeDirectory(const QString &folder);

    // Theme files. A save that cannot write its file keeps the edits and the modified mark and
    // tells the user; a cancelled file dialog changes nothing.
    enum class SaveResult { Cancelled, Failed, Saved, SavedAs };
    SaveResult saveTheme(bool saveAs, int *row);
    void reloadThemeFile();
    bool saveDeviceThemeAs(int slot, QString *name);
    // Before leaving a modified theme: 0 stay (cancelled, or the save failed), 1 go on, 2 saved
    // under a new name, which is now current (row receives its list row).
    int askSaveModified(bool withCancel, int *row);

    // The Upload tab's slot lists and what each slot holds.
    const DeviceSlot &deviceSlot(int slot) const { return slot == 1 ? m_custom1 : m_custom2; }
    void fillCustomCombos();

    // The closing path shared by CLOSE and Escape.
    void reject() override;

    // The serial-port row: the selected port, the link state as the worker last reported it.
    QString comPort() const { return m_comPort; }
    QString comPortName() const { return m_comPortName; }
    int connectionStatus() const { return m_connectionStatus; }
    bool isSearching() const { return m_searching; }
    bool OpenComPort();
    bool closeComPort();
    void fillComPortList();
    bool selectComPort(const QString &port, bool remember);
    void updateStatusStr(int status, const QString &serialNo);

    static const QString SettingsGeometryKey; // "Settings/Geometry Theme Designer"
    static const QString SettingsThemeDirectoryKey; // "Settings/Theme Directory"
    static const QString SettingsComPortKey; // "Settings/Connect/Com Port"
    static const QString SettingsComPortNameKey; // "Settings/Connect/Com Port Name"
    static QString defaultThemeDirectory();

signals:
    void workerCOpenComPort(QString comPort, QString comPortName, bool identifyBridge);
    void workerCCloseComPort();
    void workerCSetMessageLevel(int messageLevel);
    void comPortSearchStart();
    void commsDisconnected();
    void getCustomColors();
    void setCustomColours(bool custom1, bool custom2, QByteArray colors);
    // Reaches the worker's thread after the requests sent before it (see readSettled).
    void workerFencePing();

public slots:
    void openComPortResult(bool result);
    void closeComPortResult(bool result);
    void connectionStatusResult(int status, QString serialno);
    void askCancelNextConnectQuestion(QString deviceDetail);
    void askYesNoQuestion(QString question);
    void askYesNoCancelQuestion(QString question);
    void askYesYesToAllNoNoToAllQuestion(QString question);
    void askYesConfirmation();
    void comPortSearchReselect(QString str);
    void comPortSearchAccepted(QString portLocation, QString str);
    void comPortSearchCancelled();
    void comPortSearchAborted();
    void comPortSearchFinished();
    void getCustomColorsResult(QByteArray colors);
    void setCustomColorsResult(bool result);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void numberOfComPortsChanged();
    void readSettled();
    void on_searchBtn_clicked();
    void on_statusBtn_clicked();
    void on_comPortCombo_currentIndexChanged(int index);
    void on_tabWidget_tabBarClicked(int index);
    void on_uploadBtn_clicked();
    void on_closeBtn_clicked();
    void on_undoBtn_clicked();
    void on_redoBtn_clicked();
    void on_pushButtonMoreColors_clicked();
    void on_listWidgetThemes_currentItemChanged(QListWidgetItem *current,
                                                QListWidgetItem *previous);
    void on_saveBtn_clicked();
    void on_saveAsBtn_clicked();
    void on_deleteBtn_clicked();
    void on_directoryBtn_clicked();
    void on_saveAs1Btn_clicked();
    void on_saveAs2Btn_clicked();
    void on_checkBoxCustom1_stateChanged(int state);
    void on_checkBoxCustom2_stateChanged(int state);
    void on_comboBoxCustom1_currentIndexChanged(int index);
    void on_comboBoxCustom2_currentIndexChanged(int index);
    void revertSelection();
    void onRegionSelectorColor(int region);
    void onRegionSelectorLabel(int region);
    void onStandardColorLabel(int color);

private:
    void applyLook();
    void buildWidgetLists();
    void connectColourClicks();
    void setUpPreviews();
    void readSettings();
    void writeSettings() const;
    void updateWindowTitle();
    void checkCurrentTheme();
    void updateValidityMarkers();
    void pushColour(const QColor &colour);
    QString askThemeFilePath();
    void showSaveFailure(const QString &error);
    bool saveSlotAs(DeviceSlot &slot);
    void fillCustomCombo(QComboBox *combo, DeviceSlot &slot);
    void enableSlot(DeviceSlot &slot, bool on);
    void chooseForSlot(DeviceSlot &slot, const QComboBox *combo);
    void updateUploadPreviews();
    void connectWorker();
    void stopWorkerTraffic();
    bool portOpen() const;
    bool colourDisplayPresent() const;
    bool linkUp() const;
    void readDeviceSlots();
    void requestDeviceSlots();
    void showDeviceStatus();
    void searchEnded();
    // Stores the answer of the question the worker waits on and lets it go on.
    void answerWorker(int response);

    Ui::ThemeDesigner *ui;
    WorkerC *m_worker; // not owned; the device controls come with the serial-port row
    int m_messageLevel;

    ThemeList m_themes;
    int m_currentTheme = 0;
    QString m_currentThemeName;
    QString m_currentThemeFile;
    bool m_currentBuiltIn = false;
    bool m_currentValid = true;
    bool m_themeChosen = false;
    bool m_modified = false;
    int m_selectedRegion = -1;
    QColor m_regionColour = QColor(0, 0, 0);
    std::array<bool, ThemeValidity::CheckCount> m_checkFailed {};

    QString m_themeDirectory;
    int m_revertRow = -1;
    DeviceSlot m_custom1 {1};
    DeviceSlot m_custom2 {2};
    QString m_comPort;
    QString m_comPortName;
    int m_connectionStatus = 1;
    bool m_searching = false;
    bool m_reopenPort = false;
    bool m_readColoursAfterOpen = false;
    bool m_readPending = false; // slots asked for, no reply yet
    WorkerFence *m_fence = nullptr; // on the worker's thread

    QUndoStack *m_undoStack = nullptr;
    std::array<QColor, 21> m_standardColours;
    QList<ClickableLabel *> m_colourButtons;
    QList<ClickableLabel *> m_regionLabels;
    QList<ClickableLabel *> m_standardColourLabels;
    QList<QWidget *> m_standardFrames;
    QList<QGraphicsView *> m_views;
    PreviewScenes *m_previews = nullptr;
};

// One colour change of one region of one theme, undone by putting the old colour back.
class changeColorCommand : public QUndoCommand
{
public:
    changeColorCommand(ThemeDesigner *designer, int theme, int region, const QColor &newColour,
                       QUndoCommand *parent = nullptr);
    ~changeColorCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 1; }

private:
    void setTextFromNewColour();

    ThemeDesigner *m_designer;
    int m_theme;
    int m_region;
    QColor m_oldColour;
    QColor m_newColour;
};
