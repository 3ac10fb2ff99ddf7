/*
 * Passes the chosen files and abort requests to the log worker as signals, and feeds the worker's
 * messages, progress and completion back into the file-list dialog; while m_busy is set, neither
 * Escape nor closing the window ends it.
 */
#include "app/batchuddfdialog.h"

#include <QCloseEvent>

// The base dialog takes its object name, texts, file filter and two settings keys from this list.
BatchUDDFDialog::BatchUDDFDialog(QWidget *parent)
    : UddfFileListDialog({QStringLiteral("BatchUDDFDialog"), tr("Batch Process UDDF Files"),
                          tr("&SELECT FILES(S)"), tr("&CLOSE"), tr("ABORT"), tr("SELECT FILE(S)"),
                          tr("Vy Log Files (*.ccl)"), "Settings/Batch UDDF Default Directory",
                          "Settings/Geometry Batch UDDF"},
                         parent)
{
}

void BatchUDDFDialog::reject()
{
    // Escape while the worker runs: the list goes on, and so does the dialog.
    if (!m_busy)
        UddfFileListDialog::reject();
}

void BatchUDDFDialog::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open while a run is under way.
    if (m_busy) {
        event->ignore();
        return;
    }
    UddfFileListDialog::closeEvent(event);
}

void BatchUDDFDialog::batchProcessUddfMessage(QString message)
{
    appendMessage(message);
}

void BatchUDDFDialog::batchProcessUddfProgress(double progress)
{
    setProgress(progress);
}

void BatchUDDFDialog::batchProcessUddfCompleted()
{
    setCompleted();
}

void BatchUDDFDialog::requestFiles(const QStringList &files)
{
    emit workerBatchProcessUddf(files);
}

void BatchUDDFDialog::requestAbort()
{
    emit workerBatchProcessUddfAbort();
}
