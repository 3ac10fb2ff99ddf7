/*
 * Wraps Qt's application object so that a platform file-open event becomes the openFile signal,
 * and gathers static start-up helpers that main() calls in turn. These helpers register fonts with
 * a single warning for the whole run, write every screen's geometry, DPI and orientation to the
 * debug log, and pick a splash bitmap from the available screen size. None of the helpers keeps
 * state between calls.
 */
#include "app/myapplication.h"

#include <QDebug>
#include <QFile>
#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QMessageBox>
#include <QScreen>

QString g_applicationName;

namespace {

// The switch names each value of the enum, so only a value outside it reaches the final return.
const char *orientationName(Qt::ScreenOrientation orientation)
{
    switch (orientation) {
    case Qt::PrimaryOrientation:
        return "Primary";
    case Qt::PortraitOrientation:
        return "Portrait";
    case Qt::LandscapeOrientation:
        return "Landscape";
    case Qt::InvertedPortraitOrientation:
        return "Inverted portrait";
    case Qt::InvertedLandscapeOrientation:
        return "Inverted landscape";
    }
    return "Unknown orientation";
}

} // namespace

// argc goes by reference because QApplication keeps it and needs it to outlive the object.
MyApplication::MyApplication(int &argc, char **argv) : QApplication(argc, argv) { }

bool MyApplication::event(QEvent *e)
{
    // The file name is handed on through openFile before Qt's default handling sees the event.
    if (e->type() == QEvent::FileOpen) {
        const QString fileName = static_cast<QFileOpenEvent *>(e)->file();
        qDebug().noquote() << "Open file in MyApplication" << fileName;
        emit openFile(fileName);
    }
    // The event goes on to Qt's own handling in every case.
    return QApplication::event(e);
}

// The folder is joined to each name with no separator, so it must carry its own: "fonts/" and
// "a.ttf" give "fonts/a.ttf".
int MyApplication::loadFonts(const QString &folder, const QStringList &fileNames)
{
    int failures = 0;
    for (const QString &name : fileNames) {
        QFile file(folder + name);
        bool loaded = false;
        if (file.open(QIODevice::ReadOnly))
            loaded = QFontDatabase::addApplicationFontFromData(file.readAll()) != -1;
        // Only a failed file goes on to the counter and the warning below.
        if (loaded)
            continue;
        // One box for the whole run is enough to tell the user; start-up goes on regardless.
        if (failures++ == 0)
            QMessageBox::warning(nullptr, QStringLiteral("Vy LumiVane"),
                                 QStringLiteral("Unable to load font OpenSans."));
    }
    // The count of files not registered; an empty list gives 0 and shows no box.
    return failures;
}

void MyApplication::logScreens()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // With no screen the primary may be null, and an empty name is logged instead.
    const QScreen *primary = QGuiApplication::primaryScreen();
    qDebug() << "Number of screens:" << screens.size();
    qDebug() << "Primary screen:" << (primary ? primary->name() : QString());
    for (const QScreen *screen : screens)
        logScreen(screen);
}

// The screen must be non-null; the sizes are read from it again for each line rather than kept.
void MyApplication::logScreen(const QScreen *screen)
{
    const QRect available = screen->availableGeometry();
    const QRect availableVirtual = screen->availableVirtualGeometry();
    const QRect geometry = screen->geometry();
    const QRect virtualGeometry = screen->virtualGeometry();
    // Physical size is in millimetres, as the unit in its log line says.
    const QSizeF physical = screen->physicalSize();

    qDebug() << "Information for screen:" << screen->name();
    qDebug() << "  Available geometry:" << available.x() << available.y() << available.width()
             << "x" << available.height();
    qDebug() << "  Available size:" << screen->availableSize().width() << "x"
             << screen->availableSize().height();
    qDebug() << "  Available virtual geometry:" << availableVirtual.x() << availableVirtual.y()
             << availableVirtual.width() << "x" << availableVirtual.height();
    qDebug() << "  Available virtual size:" << screen->availableVirtualSize().width() << "x"
             << screen->availableVirtualSize().height();
    qDebug() << "  Depth:" << screen->depth() << "bits";
    qDebug() << "  Geometry:" << geometry.x() << geometry.y() << geometry.width() << "x"
             << geometry.height();
    qDebug() << "  Logical DPI:" << screen->logicalDotsPerInch();
    qDebug() << "  Logical DPI X:" << screen->logicalDotsPerInchX();
    qDebug() << "  Logical DPI Y:" << screen->logicalDotsPerInchY();
    qDebug() << "  Orientation:" << orientationName(screen->orientation());
    qDebug() << "  Physical DPI:" << screen->physicalDotsPerInch();
    qDebug() << "  Physical DPI X:" << screen->physicalDotsPerInchX();
    qDebug() << "  Physical DPI Y:" << screen->physicalDotsPerInchY();
    qDebug() << "  Physical size:" << physical.width() << "x" << physical.height() << "mm";
    qDebug() << "  Primary orientation:" << orientationName(screen->primaryOrientation());
    qDebug() << "  Refresh rate:" << screen->refreshRate() << "Hz";
    qDebug() << "  Size:" << screen->size().width() << "x" << screen->size().height();
    qDebug() << "  Virtual geometry:" << virtualGeometry.x() << virtualGeometry.y()
             << virtualGeometry.width() << "x" << virtualGeometry.height();
    qDebug() << "  Virtual size:" << screen->virtualSize().width() << "x"
             << screen->virtualSize().height();
}

// Worked through the thresholds: 1920x1080 gives Small, because 1920 is below 2048; 3840x2160
// gives Medium, because 3840 is below 4097; and 5120x2880 gives Large.
QString MyApplication::splashFileFor(const QSize &availableSize)
{
    struct Splash
    {
        const char *logText;
        const char *file;
    };
    // The entries are static, so the reference chosen below stays valid and no copy is made.
    static constexpr Splash Small = {"Loading Small Splash", ":/Images/VyLumiVaneSplashSmall.bmp"};
    static constexpr Splash Medium
        = {"Loading Medium Splash", ":/Images/VyLumiVaneSplashMedium.bmp"};
    static constexpr Splash Large = {"Loading Large Splash", ":/Images/VyLumiVaneSplashLarge.bmp"};

    const int w = availableSize.width();
    const int h = availableSize.height();
    // Either side below a threshold is enough to drop a size: 2560x1080 is Small because its
    // height is below 1200.
    const Splash &splash = (w < MediumSplashMinWidth || h < MediumSplashMinHeight) ? Small
        : (w < LargeSplashMinWidth || h < LargeSplashMinHeight)                    ? Medium
                                                                                   : Large;
    qDebug() << "Screen Size" << availableSize << splash.logText;
    // The resource paths are plain ASCII, so Latin-1 converts them as they stand.
    return QString::fromLatin1(splash.file);
}
