#pragma once

#include <QDialog>
#include <QString>

class QEvent;
class QShowEvent;
class Ui_ConnectDialog;
class WorkerC;

// The hub of a device connection. As soon as its event loop runs it asks the device worker to
// open the remembered port; it shows the link status on its status button, lets the user choose a
// port or search every port for a rebreather, opens the clock and device-status dialogs, and,
// while it is open, answers the worker's questions. It reaches the device only through the
// worker's slots and signals and a few guarded direct calls. Its constructor installs the
// application's style sheet, which stays in force for the rest of the process.
class ConnectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectDialog(WorkerC *worker, QWidget *parent = nullptr);
    ~ConnectDialog() override;

    // The translated text of a link status (empty outside 1 to 10); every window that shows the
    // link uses it.
    static QString statusText(int status);
    // The style of a button that shows a link status: with the device-info picture while a unit
    // is connected.
    static QString statusButtonStyle(int status);
    // The application style sheet, with its button kinds chosen by boolean dynamic properties.
    static QString applicationStyleSheet();

signals:
    void workerCOpenComPort(QString comPort, QString comPortName, bool identifyBridge);
    void workerCCloseComPort();
    void workerCSetMessageLevel(int messageLevel);
    void workerCCheckForDevices();
    void comPortSearchStart();
    void commsDisconnected();
    void debugRBData();
    void downloadRefreshRequired(QString filename);

public slots:
    void openComPortResult(bool result);
    void closeComPortResult(bool result);
    void connectionStatusResult(int status, QString serialno);
    void deviceStatusResult(int status);
    void askCancelNextConnectQuestion(QString deviceDetail);
    void askYesNoQuestion(QString question);
    void askYesNoCancelQuestion(QString question);
    void askYesYesToAllNoNoToAllQuestion(QString question);
    void askYesConfirmation();
    void comPortSearchMsg(QString msg);
    void generalMsg(QString msg);
    void comPortSearchAccepted(QString portLocation, QString str);
    void comPortSearchReselect(QString str);
    void comPortSearchFinished();
    void comPortSearchCancelled();
    void comPortSearchAborted();
    void clockSynchRequired(int diffsecs);
    void remoteSupportReconnect();
    void setMessageLevelSlot(int messageLevel);
    void onInitDialog();
    void reject() override;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void numberOfComPortsChanged();
    void on_closeBtn_clicked();
    void on_clockBtn_clicked();
    void on_uploadBtn_clicked();
    void on_downloadBtn_clicked();
    void on_supportBtn_clicked();
    void on_statusBtn_clicked();
    void on_comPortCombo_currentIndexChanged(int index);
    void on_searchBtn_clicked();

private:
    friend class tst_ConnectDialog;

    bool OpenComPort();
    bool closeComPort();
    void refreshPortList();
    void selectComPort(const QString &port, bool remember);
    void updateStatusStr(int status, const QString &serialno);
    void updateButtons();
    void writeSettings();
    void showDeviceStatus();
    void openClock();
    void connectWorker();
    void setWidgetStyles();
    void restoreArrowCursors();
    bool traced() const { return m_messageLevel >= 1; }
    bool displayPresent() const;
    // Stores a question's answer in the worker and lets it go on.
    void answerWorker(int response);

    Ui_ConnectDialog *form;
    WorkerC *workerC;
    QString m_comPort;
    QString m_comPortName;
    QString m_serialNo;
    QString m_styleSheet;
    bool m_reopenComPort = false;
    bool m_searching = false;
    int m_status = 0;
    int m_messageLevel = 0;
};
