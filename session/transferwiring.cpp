/*
 * Links each transfer dialog to the device worker with typed Qt connections, one overload per kind
 * of dialog: the dialog's request signals go to the worker's matching slots, and the worker's
 * result, progress, message and time-estimate signals come back to the dialog's slots. The two
 * download dialogs share their report links through one template, so both get the same four
 * reports; the upload dialog has its own set. Each overload should run once per dialog, because
 * connect without a unique flag adds a second copy of every link and each signal would then arrive
 * twice.
 */
#include "session/transferwiring.h"

#include "device/workerc.h"
#include "session/downloadv1dialog.h"
#include "session/downloadv2dialog.h"
#include "session/uploaddialog.h"

namespace TransferWiring {

namespace {

// What both download dialogs take from the worker besides their own results.
template<typename Dialog>
void connectDownloadReports(Dialog *dialog, WorkerC *worker)
{
    // Dialog needs slots with these four names that accept what the worker's signals carry; the
    // member-pointer form of connect checks this when the template is instantiated, so a mismatch
    // fails at compile time.
    QObject::connect(worker, &WorkerC::DownloadDownloadProgress, dialog, &Dialog::DownloadProgress);
    QObject::connect(worker, &WorkerC::DownloadDownloadResult, dialog, &Dialog::DownloadResult);
    QObject::connect(worker, &WorkerC::DownloadDownloadMsg, dialog, &Dialog::DownloadMsg);
    QObject::connect(worker, &WorkerC::DownloadDownloadTimeEstimate, dialog,
                     &Dialog::DownloadTimeEstimate);
}

} // namespace

void connectToWorker(DownloadV2Dialog *dialog, WorkerC *worker)
{
    // Requests first: the logbook read, the download itself and each change of the selection go
    // from the dialog to the worker.
    QObject::connect(dialog, &DownloadV2Dialog::ReadLogBook, worker,
                     &WorkerC::DownloadV2ReadLogBook);
    QObject::connect(dialog, &DownloadV2Dialog::DownloadData, worker,
                     &WorkerC::DownloadV2DownloadData);
    QObject::connect(dialog, &DownloadV2Dialog::DownloadSelectionChanged, worker,
                     &WorkerC::DownloadV2DownloadSelectionChanged);
    QObject::connect(worker, &WorkerC::DownloadV2ReadLogBookResult, dialog,
                     &DownloadV2Dialog::ReadLogBookResult);
    // The shared reports come last, after the links that only this version of the dialog has.
    connectDownloadReports(dialog, worker);
}

void connectToWorker(DownloadV1Dialog *dialog, WorkerC *worker)
{
    // The version-1 dialog prepares a download instead of reading a logbook, and its answer comes
    // back through PrepareDownloadResult.
    QObject::connect(dialog, &DownloadV1Dialog::PrepareDownload, worker,
                     &WorkerC::DownloadV1PrepareDownload);
    QObject::connect(dialog, &DownloadV1Dialog::DownloadData, worker,
                     &WorkerC::DownloadV1DownloadData);
    QObject::connect(worker, &WorkerC::DownloadV1PrepareDownloadResult, dialog,
                     &DownloadV1Dialog::PrepareDownloadResult);
    connectDownloadReports(dialog, worker);
}

void connectToWorker(UploadDialog *dialog, WorkerC *worker)
{
    // Loading the chosen file and uploading it are two separate requests, and UploadFile carries
    // no path.
    QObject::connect(dialog, &UploadDialog::LoadUploadFile, worker, &WorkerC::UploadLoadUploadFile);
    QObject::connect(dialog, &UploadDialog::UploadFile, worker, &WorkerC::UploadUploadFile);
    QObject::connect(worker, &WorkerC::UploadLoadUploadFileResult, dialog,
                     &UploadDialog::LoadUploadFileResult);
    QObject::connect(worker, &WorkerC::UploadUploadFileProgress, dialog,
                     &UploadDialog::UploadFileProgress);
    QObject::connect(worker, &WorkerC::UploadUploadFileResult, dialog,
                     &UploadDialog::UploadFileResult);
    QObject::connect(worker, &WorkerC::UploadUploadFileMsg, dialog, &UploadDialog::UploadFileMsg);
    QObject::connect(worker, &WorkerC::UploadUploadTimeEstimate, dialog,
                     &UploadDialog::UploadTimeEstimate);
}

} // namespace TransferWiring
