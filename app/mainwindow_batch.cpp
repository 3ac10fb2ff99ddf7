// The batch UDDF conversion and the UDDF verification: each dialog hands its list to the log
// worker and shows the worker's lines and progress; while a batch dialog runs, the window
// answers the worker's overwrite questions.

#include "app/mainwindow.h"

#include "app/batchuddfdialog.h"
#include "app/verifyuddfdialog.h"
#include "widgets/yesyestoallnonotoall.h"
#include "logmodel/workerlv.h"

#include <QIcon>

namespace {

constexpr Qt::WindowFlags DialogFlags
    = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;

void dressDialog(QDialog &dialog)
{
    dialog.setWindowFlags(DialogFlags);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    dialog.setModal(true);
}

// Runs one of the list dialogs modal: its request goes to the log worker and its abort to the
// window; the worker's lines, progress and completion come back to it, and the worker's overwrite
// questions go to the window while it is open.
template<typename Dialog, typename Request, typename Work, typename Abort, typename Stop,
         typename Line, typename ShowLine, typename Progress, typename ShowProgress,
         typename Completed, typename ShowCompleted>
void runListDialog(MainWindow *window, WorkerLV *worker, Request request, Work work, Abort abort,
                   Stop stop, Line line, ShowLine showLine, Progress progress,
                   ShowProgress showProgress, Completed completed, ShowCompleted showCompleted)
{
    Dialog dialog;
    dressDialog(dialog);
    const QMetaObject::Connection connections[] = {
        QObject::connect(&dialog, request, worker, work, Qt::QueuedConnection),
        QObject::connect(&dialog, abort, window, stop),
        QObject::connect(worker, line, &dialog, showLine, Qt::QueuedConnection),
        QObject::connect(worker, progress, &dialog, showProgress, Qt::QueuedConnection),
        QObject::connect(worker, completed, &dialog, showCompleted, Qt::QueuedConnection),
        QObject::connect(worker, &WorkerLV::askYesYesToAllNoNoToAllQuestion, window,
                         &MainWindow::askYesYesToAllNoNoToAllQuestion, Qt::QueuedConnection),
    };
    dialog.exec();
    for (const QMetaObject::Connection &connection : connections)
        QObject::disconnect(connection);
    window->activateWindow();
}

} // namespace

void MainWindow::batchProcessUddf()
{
    runListDialog<BatchUDDFDialog>(
        this, m_workerLV, &BatchUDDFDialog::workerBatchProcessUddf, &WorkerLV::batchProcessUddf,
        &BatchUDDFDialog::workerBatchProcessUddfAbort, &MainWindow::batchProcessUddfAbort,
        &WorkerLV::batchProcessUddfMessage, &BatchUDDFDialog::batchProcessUddfMessage,
        &WorkerLV::batchProcessUddfProgress, &BatchUDDFDialog::batchProcessUddfProgress,
        &WorkerLV::batchProcessUddfCompleted, &BatchUDDFDialog::batchProcessUddfCompleted);
}

void MainWindow::verifyUddf()
{
    runListDialog<VerifyUDDFDialog>(
        this, m_workerLV, &VerifyUDDFDialog::workerVerifyUddf, &WorkerLV::verifyUddf,
        &VerifyUDDFDialog::workerVerifyUddfAbort, &MainWindow::verifyUddfAbort,
        &WorkerLV::verifyUddfMessage, &VerifyUDDFDialog::verifyUddfMessage,
        &WorkerLV::verifyUddfProgress, &VerifyUDDFDialog::verifyUddfProgress,
        &WorkerLV::verifyUddfCompleted, &VerifyUDDFDialog::verifyUddfCompleted);
}

void MainWindow::batchProcessUddfAbort()
{
    m_workerLV->uddfConversionAbort();
}

void MainWindow::verifyUddfAbort()
{
    m_workerLV->uddfVerificationAbort();
}

void MainWindow::askYesYesToAllNoNoToAllQuestion(QString question)
{
    YesYesToAllNoNoToAll dialog;
    dialog.setWindowFlags(DialogFlags | Qt::WindowStaysOnTopHint);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    dialog.setQuestion(question);
    dialog.setModal(true);
    dialog.exec();
    m_workerLV->answerQuestion(dialog.m_response);
}
