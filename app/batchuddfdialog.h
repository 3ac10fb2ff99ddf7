#pragma once

#include "app/uddffilelistdialog.h"

// Converts many logs to UDDF files in one run of the log worker. While the worker is busy the
// dialog cannot be closed: the worker may still ask whether to overwrite a file, and only this
// dialog's run lets the window answer.
class BatchUDDFDialog : public UddfFileListDialog
{
    Q_OBJECT

public:
    explicit BatchUDDFDialog(QWidget *parent = nullptr);

    void reject() override;

signals:
    void workerBatchProcessUddf(QStringList files);
    void workerBatchProcessUddfAbort();

public slots:
    void batchProcessUddfMessage(QString message);
    void batchProcessUddfProgress(double progress);
    void batchProcessUddfCompleted();

protected:
    void closeEvent(QCloseEvent *event) override;
    void requestFiles(const QStringList &files) override;
    void requestAbort() override;
};
