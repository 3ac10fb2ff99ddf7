#pragma once

// What the download and upload dialog tests share: the application as the program sets it up
// (settings store, pictures, the application style sheet) and the dialogs' buttons by name.

#include "resources/vyresources.h"
#include "session/connectdialog.h"

#include <QApplication>
#include <QPushButton>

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

} // namespace TransferDialogRig
