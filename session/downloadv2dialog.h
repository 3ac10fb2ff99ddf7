#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class LogBookV2;
class QTreeWidgetItem;
class Ui_DownloadV2Dialog;
class WorkerC;

// Downloads single dives from a handset that logs in the second-generation layout: the worker
// reads the log book, the dialog lists its dives with a check box each, and the checked dives are
// saved as ".ccl" files in the chosen folder, with progress, a time estimate and the worker's
// messages. A folder the download cannot write into is named, with the reason, before anything is
// read from the unit. While a download runs only ABORT stays usable; the dialog cannot be closed
// until the transfer has ended.
class DownloadV2Dialog : public QDialog
{
    Q_OBJECT

public:
    explicit DownloadV2Dialog(QWidget *parent = nullptr);
    ~DownloadV2Dialog() override;

    void setWorker(WorkerC *worker) { m_worker = worker; }

    // The platform's folder chooser by default; tests put their own answer in its place. Given
    // the folder it starts at; an empty result means cancelled.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &start)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    // The cells of a dive row.
    static QString diveNumberText(int diveNumber);
    static QString startText(const QDateTime &start);
    static QString durationText(int seconds, bool complete);
    static QString depthText(double metres, bool complete, bool siUnits);

    // Depths in metres (true) or in feet and inches; set by the opener before the dialog runs.
    bool m_siUnits = false;

signals:
    void ReadLogBook(bool fullDownload);
    void DownloadData(QString downloadDir);
    void DownloadSelectionChanged();

public slots:
    bool OnInitDialog();
    void ReadLogBookResult(bool result, QString msg);
    void DownloadProgress(int progress);
    void DownloadResult(bool result, QString msg);
    void DownloadMsg(QString msg, bool overwriteLastString);
    void DownloadTimeEstimate(int seconds);
    void CommsDisconnected();
    void accept() override;
    void reject() override;

private slots:
    void on_dirBtn_clicked();
    void on_closeBtn_clicked();
    void on_dirEdit_editingFinished();
    void on_downloadBtn_clicked();
    void on_logBook_itemChanged(QTreeWidgetItem *item, int column);
    void ProgressLabelUpdate();
    void on_allDivesBtn_clicked();
    void on_newDivesBtn_clicked();
    void on_clearDivesBtn_clicked();

private:
    enum ButtonState { StateDownload = 1, StateAbort = 2, StateAborting = 3 };

    void populateLogBook();
    void syncCheckStates();
    void updateButtons();
    void setBusyCursor(bool busy, bool processEvents = true);
    void resizeColumns();
    void selectionButton(const char *debugLine, bool (LogBookV2::*operation)());
    void takeFolder(const QString &folder);
    bool anyRowChecked() const;
    // Neither a transfer nor the overwrite questions are running.
    bool idle() const { return m_buttonState == StateDownload && !m_confirming; }

    Ui_DownloadV2Dialog *form;
    WorkerC *m_worker = nullptr;
    LogBookV2 *m_logBook = nullptr;
    QString m_downloadDir;
    int m_estimatedSeconds = 0;
    int m_buttonState = StateDownload;
    bool m_populating = false;
    bool m_busy = false;
    bool m_downloadStarted = false;
    bool m_failed = false;
    bool m_aborted = false; // the last download ended on an abort
    bool m_confirming = false; // the overwrite questions run their nested event loop
    FolderChooser m_chooseFolder;
};
