#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class Ui_UploadDialog;

// Writes an update file (".ccr": firmware, code, configuration or colour theme) to the rebreather:
// the user chooses the file, the device worker loads and checks it and describes it with a time
// estimate, and UPLOAD has the worker write it while the dialog shows progress and the worker's
// messages. It knows the worker only through signals. It cannot be closed while an upload runs.
class UploadDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UploadDialog(QWidget *parent = nullptr);
    ~UploadDialog() override;

    // The platform's file dialog by default; tests put their own answer in its place. Given the
    // folder to start in (empty: the dialog's own default); an empty result means cancelled.
    using FileChooser = std::function<QString(const QString &startFolder)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // Written by the opener before the dialog runs; this dialog does not read it.
    int m_messageLevel = 0;

signals:
    void LoadUploadFile(QString filename);
    void UploadFile();

public slots:
    void LoadUploadFileResult(bool result, QString msg);
    void UploadFileProgress(double progress);
    void UploadFileResult(bool result, QString msg);
    void UploadFileMsg(QString msg);
    void UploadTimeEstimate(int seconds);
    void CommsDisconnected();
    void accept() override;
    void reject() override;

private slots:
    void on_closeBtn_clicked();
    void on_selectBtn_clicked();
    void on_uploadBtn_clicked();
    void ProgressLabelUpdate();

private:
    void updateButtons();
    void setBusyCursor(bool busy, bool processEvents = true);

    Ui_UploadDialog *form;
    bool m_fileLoading = false;
    bool m_fileLoaded = false;
    bool m_uploading = false;
    int m_estimatedSeconds = 0;
    FileChooser m_chooseFile;
};
