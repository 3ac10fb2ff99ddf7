#pragma once

// What the download and upload dialog tests share: the application as the program sets it up
// (settings store, pictures, the application style sheet), the dialogs' buttons by name, and the
// three transfer dialogs driven alike through the slots the device worker's signals reach.

#include "resources/vyresources.h"
#include "session/connectdialog.h"
#include "session/downloadv1dialog.h"
#include "session/downloadv2dialog.h"
#include "session/uploaddialog.h"

#include <QApplication>
#include <QPushButton>

#include <memory>

namespace TransferDialogRig {

inline void prepareApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    VyResources::initialise();
    qApp->setStyleSheet(ConnectDialog::applicationStyleSheet());
}

inline QPushButton *button(QWidget *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

enum Kind { V2, V1, Upload };

inline std::unique_ptr<QDialog> makeDialog(Kind kind)
{
    switch (kind) {
    case V2:
        return std::make_unique<DownloadV2Dialog>();
    case V1:
        return std::make_unique<DownloadV1Dialog>();
    default:
        return std::make_unique<UploadDialog>();
    }
}

// Sends an estimate as the worker's signal would reach each dialog.
inline void sendEstimate(QDialog *dialog, Kind kind, int seconds)
{
    if (kind == Upload)
        static_cast<UploadDialog *>(dialog)->UploadTimeEstimate(seconds);
    else if (kind == V1)
        static_cast<DownloadV1Dialog *>(dialog)->DownloadTimeEstimate(seconds);
    else
        static_cast<DownloadV2Dialog *>(dialog)->DownloadTimeEstimate(seconds);
}

// Sends a progress (a fraction of the whole) as the worker's signal would reach each dialog.
inline void sendProgress(QDialog *dialog, Kind kind, double fraction)
{
    if (kind == Upload)
        static_cast<UploadDialog *>(dialog)->UploadFileProgress(fraction);
    else if (kind == V1)
        static_cast<DownloadV1Dialog *>(dialog)->DownloadProgress(int(fraction * 100));
    else
        static_cast<DownloadV2Dialog *>(dialog)->DownloadProgress(int(fraction * 100));
}

} // namespace TransferDialogRig
