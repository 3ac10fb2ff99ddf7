// The advanced settings behind the hidden key sequence: the diagnostic message level and the
// remote-support server's address.

#include "app/mainwindow.h"

#include "app/privatesettingsdialog.h"
#include "core/settingswriter.h"

#include <QDebug>
#include <QIcon>
#include <QSettings>
#include <QStringList>

namespace {

const char RemoteSupportAddressKey[] = "Settings/Connect/Remote Support IP Address";
const char NoAddress[] = "0.0.0.0";
constexpr int AddressParts = 4;
constexpr int LargestOctet = 255;

// Four decimal parts of 0 to 255, none empty.
bool isCompleteAddress(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != AddressParts)
        return false;
    for (const QString &part : parts) {
        bool number = false;
        const int value = part.toInt(&number);
        if (part.isEmpty() || !number || value < 0 || value > LargestOctet)
            return false;
    }
    return true;
}

QString messageLevelText(int level)
{
    switch (level) {
    case 0:
        return QStringLiteral("Message Level Standard");
    case 1:
        return QStringLiteral("Message Level Detailed");
    case 2:
        return QStringLiteral("Message Level Full");
    default:
        return QStringLiteral("Message Level Unknown");
    }
}

} // namespace

void MainWindow::PrivateSettings()
{
    SettingsWriter writer;
    QSettings &settings = writer.settings();
    const QString address
        = settings.value(QLatin1String(RemoteSupportAddressKey), QLatin1String(NoAddress))
              .toString();

    PrivateSettingsDialog dialog;
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    dialog.setModal(true);
    dialog.setMessageLevel(m_messageLevel);
    dialog.setIpAddress(address);
    if (dialog.exec() == QDialog::Accepted) {
        if (dialog.m_messageLevel != m_messageLevel) {
            m_messageLevel = dialog.m_messageLevel;
            qDebug().noquote() << messageLevelText(m_messageLevel);
            emit workerLVSetMessageLevel(m_messageLevel);
        }
        // The address field shows what it can of a stored text; only a whole address the user
        // actually changed replaces the stored one, so an odd stored text is never rewritten
        // into another odd text.
        if (dialog.m_ipAddress != address && isCompleteAddress(dialog.m_ipAddress))
            settings.setValue(QLatin1String(RemoteSupportAddressKey), dialog.m_ipAddress);
    }
    activateWindow();
}
