#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QEvent;
class Ui_DownloadV1Dialog;
class WorkerC;

// Downloads the whole log memory of a handset that logs in the first-generation layout. The
// worker plans the download for the chosen folder (and, on the colour display, the FULL DOWNLOAD
// option), then reads the memory, keeps its image and a download history and splits it into one
// ".ccl" file per dive; the dialog shows progress, the time estimate and the worker's messages.
// A plan that cannot be made leaves DOWNLOAD and BROWSE disabled until the dialog is closed; a
// folder the download cannot write into is named, with the reason, before the memory is read.
class DownloadV1Dialog : public QDialog
{
    Q_OBJECT

public:
    explicit DownloadV1Dialog(QWidget *parent = nullptr);
    ~DownloadV1Dialog() override;

    void setWorker(WorkerC *worker) { m_worker = worker; }

    // The platform's folder chooser by default; an empty result means cancelled.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &start)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    // Written by the opener before the dialog runs; this dialog does not read them.
    bool m_siUnits = false;
    int m_messageLevel = 0;

signals:
    void PrepareDownload(QString downloadDir, bool fullDownload);
    void DownloadData(QString downloadDir);

public slots:
    bool OnInitDialog();
    void PrepareDownloadResult(bool result, QString msg);
    void DownloadProgress(int progress);
    void DownloadResult(bool result, QString msg);
    void DownloadMsg(QString msg, bool overwriteLastString);
    void DownloadTimeEstimate(int seconds);
    void CommsDisconnected();

protected:
    bool event(QEvent *event) override;

public slots:
    void accept() override;
    void reject() override;

private slots:
    void on_dirBtn_clicked();
    void on_closeBtn_clicked();
    void on_downloadBtn_clicked();
    void ProgressLabelUpdate();
    void on_fullDownLoadCheck_clicked();
    void on_dirEdit_textChanged(QString arg1);
    void on_dirEdit_editingFinished();

private:
    enum ButtonState { StateDownload = 1, StateAbort = 2, StateAborting = 3 };

    void updateButtons();
    void setBusyCursor(bool busy);
    void requestPlan();

    Ui_DownloadV1Dialog *form;
    WorkerC *m_worker = nullptr;
    QString m_downloadDir;
    int m_estimatedSeconds = 0;
    int m_buttonState = StateDownload;
    bool m_busy = false;
    bool m_failed = false;
    bool m_aborted = false; // the last download ended on an abort
    bool m_planReceived = false;
    FolderChooser m_chooseFolder;
};
