#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class Ui_ProcessCCXDialog;

// Lets the user pick memory images (".ccx" files) and hands them on for processing through
// ProcessCCXFiles; whoever creates the dialog connects that signal to a processor, and the
// processor's messages and result to ProcessCCXMsg and ProcessCCXResult. While a list is being
// processed the dialog cannot be closed.
class ProcessCCXDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProcessCCXDialog(QWidget *parent = nullptr);
    ~ProcessCCXDialog() override;

    void accept() override;
    void reject() override;

    // How the files are chosen; tests put a chooser of their own in its place. The default
    // opens a file dialog starting in the given folder and returns the chosen paths, empty when
    // cancelled.
    using FileChooser = std::function<QStringList(const QString &folder)>;
    void setFileChooser(FileChooser chooser) { m_chooseFiles = std::move(chooser); }

signals:
    void ProcessCCXFiles(QStringList ccxFiles);

public slots:
    void on_selectBtn_clicked();
    void on_closeBtn_clicked();
    bool OnInitDialog();
    void ProcessCCXResult(bool result, QString msg);
    void ProcessCCXMsg(QString msg);

private:
    friend class tst_ProcessCCXDialog;

    void setArrowCursors();
    static QStringList chooseWithDialog(const QString &folder);

    Ui_ProcessCCXDialog *form;
    QString m_directory;
    bool m_busy = false;
    FileChooser m_chooseFiles = &ProcessCCXDialog::chooseWithDialog;
};
