/*
 * Gives the shared file-list dialog its verification texts and settings keys, and connects it to
 * the log worker: the chosen files and abort requests leave as signals, and the worker's messages,
 * progress and completion come back through the slots.
 */
#include "app/verifyuddfdialog.h"

// The two settings keys keep this dialog's last folder and window place apart from those of any
// other file-list dialog.
VerifyUDDFDialog::VerifyUDDFDialog(QWidget *parent)
    : UddfFileListDialog(
        {QStringLiteral("VerifyUDDFDialog"), QStringLiteral("Verify UDDF Files"),
         QStringLiteral("SELECT FILES(S)"), QStringLiteral("CLOSE"), QStringLiteral("ABORT"),
         QStringLiteral("SELECT FILE(S)"), QStringLiteral("Vy UDDF Files (*.uddf)"),
         "Settings/Verify UDDF Default Directory", "Settings/Geometry Verify UDDF"},
        parent)
{
}

void VerifyUDDFDialog::verifyUddfMessage(QString message)
{
    appendMessage(message);
}

void VerifyUDDFDialog::verifyUddfProgress(double progress)
{
    setProgress(progress);
}

void VerifyUDDFDialog::verifyUddfCompleted()
{
    setCompleted();
}

// The list leaves unchanged; the worker does the checking.
void VerifyUDDFDialog::requestFiles(const QStringList &files)
{
    emit workerVerifyUddf(files);
}

void VerifyUDDFDialog::requestAbort()
{
    emit workerVerifyUddfAbort();
}
