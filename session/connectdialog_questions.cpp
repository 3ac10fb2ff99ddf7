// The worker's questions while the connection dialog is open: each is shown in its question
// dialog above every window, and the answer goes to the worker, which waits for it on its own
// thread. Every way of closing a question dialog leaves a defined answer, so the worker is always
// released.

#include "session/connectdialog.h"

#include "widgets/cancelnextconnect.h"
#include "widgets/yesconfirmation.h"
#include "widgets/yesno.h"
#include "widgets/yesnocancel.h"
#include "widgets/yesyestoallnonotoall.h"
#include "device/workerc.h"

#include <QDebug>
#include <QIcon>

namespace {

// Runs a question dialog above every other window and returns its answer.
template<typename Question>
int ask(Question &dialog)
{
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    dialog.setModal(true);
    dialog.exec();
    return dialog.m_response;
}

} // namespace

void ConnectDialog::answerWorker(int response)
{
    workerC->answerQuestion(response);
}

void ConnectDialog::askCancelNextConnectQuestion(QString deviceDetail)
{
    CancelNextConnect dialog;
    dialog.setDeviceDetails(deviceDetail);
    answerWorker(ask(dialog));
}

void ConnectDialog::askYesNoQuestion(QString question)
{
    YesNo dialog;
    dialog.setQuestion(question);
    answerWorker(ask(dialog));
}

void ConnectDialog::askYesNoCancelQuestion(QString question)
{
    YesNoCancel dialog;
    dialog.setQuestion(question);
    qDebug().noquote() << "AskYesNoCancelQuestion - workerC->m_responseToYesNoCancel"
                       << dialog.m_response;
    const int response = ask(dialog);
    answerWorker(response);
    qDebug().noquote() << "AskYesNoCancelQuestion - workerC->m_responseToYesNoCancel" << response;
}

void ConnectDialog::askYesYesToAllNoNoToAllQuestion(QString question)
{
    YesYesToAllNoNoToAll dialog;
    dialog.setQuestion(question);
    answerWorker(ask(dialog));
}

void ConnectDialog::askYesConfirmation()
{
    YesConfirmation dialog;
    qDebug().noquote() << "AskYesConfirmation - workerC->m_responseToYesConfirmation"
                       << dialog.m_response;
    const int response = ask(dialog);
    answerWorker(response);
    qDebug().noquote() << "AskYesConfirmation - workerC->m_responseToYesConfirmation" << response;
}
