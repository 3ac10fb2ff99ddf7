// Requests whose work lives with the download and upload code. Until each of those is in place
// its slot only notes the request, so that the dialogs can be wired to the complete set of
// requests.

#include "workerc.h"

#include "device/kelcomms.h"

#include <QDebug>

namespace {
void notYetAvailable(const char *request)
{
    qDebug().noquote() << "WorkerC::" << request << "() - not available in this build";
}
} // namespace

void WorkerC::UploadUploadFile()
{
    notYetAvailable("UploadUploadFile");
}
