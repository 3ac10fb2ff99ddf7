#pragma once

class DownloadV1Dialog;
class DownloadV2Dialog;
class UploadDialog;
class WorkerC;

// The links between a transfer dialog and the device worker: the dialog's requests to the
// worker's slots and the worker's results to the dialog's slots. They last as long as the dialog.
// The connection dialog adds the link that reports a lost connection.
namespace TransferWiring {

void connectToWorker(DownloadV2Dialog *dialog, WorkerC *worker);
void connectToWorker(DownloadV1Dialog *dialog, WorkerC *worker);
void connectToWorker(UploadDialog *dialog, WorkerC *worker);

} // namespace TransferWiring
