// The web-page commands (home page, online help) and the two view choices: the full profile and
// the details area under the chart.

#include "app/mainwindow.h"

#include "app/mainwindowsettings.h"
#include "widgets/makerinfo.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

namespace {

const char OnlineHelpPage[] = "https://www.vy-corvane.example/help/vylumivane/";

} // namespace

void MainWindow::gotoHomePage()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(MakerInfo::homePage)));
}

void MainWindow::help()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(OnlineHelpPage)));
}

void MainWindow::setShowFullProfile(bool show)
{
    if (show == m_showFullProfile)
        return;
    m_showFullProfile = show;
    m_showFullProfileAct->setChecked(show);
    updateAll(false, false);
}

void MainWindow::setShowProfileDetails(bool show)
{
    if (show == m_options->showProfileDetails)
        return;
    m_options->showProfileDetails = show;
    m_showDetailsAct->setChecked(show);
    updateControls();
}
