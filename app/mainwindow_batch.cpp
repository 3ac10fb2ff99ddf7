// The batch UDDF conversion and the UDDF verification: each dialog hands its list to the log
// worker and shows the worker's lines and progress; while a batch dialog runs, the window
// answers the worker's overwrite questions.

#include "app/mainwindow.h"

#include "app/batchuddfdialog.h"
#include "app/verifyuddfdialog.h"
#include "app/widgets/yesyestoallnonotoall.h"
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

} // namespace

void MainWindow::batchProcessUddf()
{
    BatchUDDFDialog dialog;
    dressDialog(dialog);
    const QMetaObject::Connection connections[] = {
        connect(&dialog, &BatchUDDFDialog::workerBatchProcessUddf, m_workerLV,
                &WorkerLV::batchProcessUddf, Qt::QueuedConnection),
        connect(&dialog, &BatchUDDFDialog::workerBatchProcessUddfAbort, this,
                &MainWindow::batchProcessUddfAbort),
        connect(m_workerLV, &WorkerLV::batchProcessUddfMessage, &dialog,
                &BatchUDDFDialog::batchProcessUddfMessage, Qt::QueuedConnection),
        connect(m_workerLV, &WorkerLV::batchProcessUddfProgress, &dialog,
                &BatchUDDFDialog::batchProcessUddfProgress, Qt::QueuedConnection),
        connect(m_workerLV, &WorkerLV::batchProcessUddfCompleted, &dialog,
                &BatchUDDFDialog::batchProcessUddfCompleted, Qt::QueuedConnection),
        connect(m_workerLV, &WorkerLV::askYesYesToAllNoNoToAllQuestion, this,
                &MainWindow::askYesYesToAllNoNoToAllQuestion, Qt::QueuedConnection),
    };
    dialog.exec();
    for (const QMetaObject::Connection &connection : connections)
        disconnect(connection);
    activateWindow();
}

void MainWindow::verifyUddf()
{
    VerifyUDDFDialog dialog;
    dressDialog(dialog);
    const QMetaObject::Connection connections[] = {
        connect(&dialog, &VerifyUDDFDialog::workerVerifyUddf, m_workerLV, &WorkerLV::verifyUddf,
                Qt::QueuedConnection),
        connect(&dialog, &VerifyUDDFDialog::workerVerifyUddfAbort, this,
                &MainWindow::verifyUddfAbort),
        connect(m_workerLV, &WorkerLV::verifyUddfMessage, &dialog,
                &VerifyUDDFDialog::verifyUddfMessage, Qt::QueuedConnection),
        connect(m_workerLV, &WorkerLV::verifyUddfProgress, &dialog,
                &VerifyUDDFDialog::verifyUddfProgress, Qt::QueuedConnection),
        connect(m_workerLV, &WorkerLV::verifyUddfCompleted, &dialog,
                &VerifyUDDFDialog::verifyUddfCompleted, Qt::QueuedConnection),
        connect(m_workerLV, &WorkerLV::askYesYesToAllNoNoToAllQuestion, this,
                &MainWindow::askYesYesToAllNoNoToAllQuestion, Qt::QueuedConnection),
    };
    dialog.exec();
    for (const QMetaObject::Connection &connection : connections)
        disconnect(connection);
    activateWindow();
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
