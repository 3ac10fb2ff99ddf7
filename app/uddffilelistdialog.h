#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

namespace Ui {
class UddfFileListDialog;
}

// What the batch conversion and the verification dialogs share: a file chooser that opens as
// soon as the dialog runs, the list handed on for the log worker to process, its message lines,
// a progress bar, and the select button that reads "ABORT" while the worker is busy. The folder
// of the first chosen file is offered again next time; the dialog's place is remembered too.
class UddfFileListDialog : public QDialog
{
    Q_OBJECT

public:
    // The texts and settings keys that tell the two dialogs apart.
    struct Texts
    {
        QString objectName;
        QString title;
        QString selectText; // the form's text of the select button
        QString closeText;
        QString busyText; // the select button while busy
        QString idleText; // and when idle again
        QString filter;
        const char *folderKey;
        const char *geometryKey;
    };

    ~UddfFileListDialog() override;

    bool isBusy() const { return m_busy; }

public slots:
    void on_selectFileButton_clicked();
    void on_closeBtn_clicked();

protected:
    UddfFileListDialog(const Texts &texts, QWidget *parent);

    void showEvent(QShowEvent *event) override;

    void appendMessage(const QString &message);
    void setProgress(double progress);
    void setCompleted();
    void updateButtons();

    // Hands the chosen files on, or asks the running list to stop.
    virtual void requestFiles(const QStringList &files) = 0;
    virtual void requestAbort() = 0;

    Ui::UddfFileListDialog *ui;
    QString m_folder;
    bool m_busy = false;

private:
    Texts m_texts;
};
