#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class PrivateSettingsDialog;
}

// The advanced settings, reached only through a hidden key sequence: the diagnostic message
// level, the remote-support server's address, and a button that opens the folder of the
// diagnostic log files. The opener presets the values and reads them back when it was accepted.
class PrivateSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PrivateSettingsDialog(QWidget *parent = nullptr);
    ~PrivateSettingsDialog() override;

    void setMessageLevel(int level);
    void setIpAddress(const QString &address);

    int m_messageLevel = 0; // 0 Standard, 1 Detailed, 2 Full
    QString m_ipAddress; // four parts joined with "."; a part may be empty

private slots:
    void on_okBtn_clicked();
    void on_cancelBtn_clicked();
    void on_showBtn_clicked();

private:
    friend class tst_MainWindowDialogs;

    Ui::PrivateSettingsDialog *ui;
};
