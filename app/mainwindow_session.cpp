// The device session: the Connect action and tool-bar button open the connection dialog, from
// which every device dialog is reached. While it is open, each log file a download writes is
// reloaded by the log worker when it holds that log.

#include "app/mainwindow.h"

#include "logmodel/workerlv.h"
#include "session/connectdialog.h"

#include <QIcon>

void MainWindow::connectDialog()
{
    ConnectDialog dialog(m_workerC);
    dialog.setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    dialog.setModal(true);
    dialog.setMessageLevelSlot(m_messageLevel);
    const QMetaObject::Connection refresh
        = connect(&dialog, &ConnectDialog::downloadRefreshRequired, m_workerLV,
                  &WorkerLV::downloadRefreshRequired);
    dialog.exec();
    disconnect(refresh);
    activateWindow();
}
