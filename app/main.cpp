// The program's entry: the diagnostic log first, then the identity that places the settings and
// the log folder, the look, the splash and the main window, then the event loop.

#include "app/diagnosticlog.h"
#include "app/mainwindow.h"
#include "app/myapplication.h"
#include "app/platformmutex.h"
#include "app/quitlatch.h"
#include "app/settingsstore.h"
#include "app/startupcleaning.h"
#include "core/helpers.h"
#include "resources/vyresources.h"

#include <QDebug>
#include <QFont>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

namespace {

const QString ApplicationVersion = QStringLiteral("2.0.6.1");
// The maker's web domain; it places nothing on the platforms served.
const QString OrganisationDomain = QStringLiteral("vy-rebreathers.example");
constexpr int SplashShowMs = 5000;

void setStyle()
{
    // "windowsvista" first, then Fusion: Qt's Linux build has no "windowsvista", so there the
    // factory gives nothing and the windows are drawn in Fusion, a style every Qt build has.
    QStyle *style = QStyleFactory::create(QStringLiteral("windowsvista"));
    if (!style)
        style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (style)
        QApplication::setStyle(style);
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(messageHandler);

    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setOrganizationDomain(OrganisationDomain);
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));

    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Floor);

    MyApplication app(argc, argv);
    g_applicationName = QCoreApplication::applicationName();

    LogBanner(QStringLiteral("Startup"));
    qInfo().noquote() << QStringLiteral("Starting Windows Vy LumiVane")
            + QStringLiteral(" Version ") + ApplicationVersion;

    QCoreApplication::setApplicationVersion(ApplicationVersion);
    QCoreApplication::setAttribute(Qt::AA_DontShowIconsInMenus);
    setStyle();

    // Held until the process ends.
    static const PlatformMutex instanceMutex(QStringLiteral("VyLumiVane"));

    VyResources::initialise();
    MyApplication::loadFonts(VyResources::fontFolder(), VyResources::fontFiles());
    VyResources::installFontSubstitutions();
    QApplication::setFont(QFont(QStringLiteral("Open Sans Light"), 10, QFont::Normal, false));

    MyApplication::logScreens();

    const QScreen *primary = QGuiApplication::primaryScreen();
    const QSize available = primary ? primary->availableSize() : QSize();
    const QPixmap splashPixmap(MyApplication::splashFileFor(available));

    // Lives until the process ends, like the application object.
    auto *splash = new QSplashScreen;
    splash->setPixmap(splashPixmap);

    StartupCleaning::removeStaleFiles();
    SettingsStore::tellFailures();
    MainWindow window;
    QObject::connect(&app, &MyApplication::openFile, &window, &MainWindow::autoOpenFile);

    // The program ends when its window closes, through the one latch below: a close can come as
    // soon as the window is mapped, while the splash's show and the processEvents() below handle
    // the first events and before exec() runs, where the toolkit's own last-window quit does
    // not reach.
    QApplication::setQuitOnLastWindowClosed(false);
    QuitLatch quit;
    QObject::connect(&window, &MainWindow::closed, &quit, &QuitLatch::request);

    window.show();
    splash->show();
    QCoreApplication::processEvents();

    QTimer::singleShot(SplashShowMs, splash, &QSplashScreen::close);

    quit.armAtLoopStart();
    return QApplication::exec();
}
