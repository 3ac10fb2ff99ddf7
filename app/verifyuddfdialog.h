#pragma once

#include "app/uddffilelistdialog.h"

// Checks the verification codes of UDDF files on the log worker. The worker asks nothing here,
// so the dialog closes on Escape even while a list runs; the list then runs to its end unseen.
class VerifyUDDFDialog : public UddfFileListDialog
{
    Q_OBJECT

public:
    explicit VerifyUDDFDialog(QWidget *parent = nullptr);

signals:
    void workerVerifyUddf(QStringList files);
    void workerVerifyUddfAbort();

public slots:
    void verifyUddfMessage(QString message);
    void verifyUddfProgress(double progress);
    void verifyUddfCompleted();

protected:
    void requestFiles(const QStringList &files) override;
    void requestAbort() override;
};
