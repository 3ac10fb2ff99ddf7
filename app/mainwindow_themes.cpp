// The window's door to the theme designer.

#include "app/mainwindow.h"
#include "themes/themedesigner.h"

#include <QIcon>

void MainWindow::themeDesigner()
{
    // Built on the stack without a parent: exec() runs its modal loop, and the designer is
    // destroyed when this method returns.
    ThemeDesigner designer(m_workerC, m_messageLevel, nullptr);
    designer.setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint
                            | Qt::MSWindowsFixedSizeDialogHint);
    designer.setWindowIcon(QIcon(QStringLiteral(":/Vy-LV.ico")));
    designer.setModal(true);
    designer.exec();
}
