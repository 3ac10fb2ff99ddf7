#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

class QScreen;
class QSize;

// A copy of the application name, taken right after the application object is built. The
// device code compares it when it fills the creator field of the files a download writes.
extern QString g_applicationName;

// The program's application object: Qt's, plus the platform's file-open event (a log opened
// from the desktop while the program runs) turned into a signal for the main window. The steps
// of start-up that main() takes on it are here too, so that they can be tried one by one.
class MyApplication : public QApplication
{
    Q_OBJECT

public:
    MyApplication(int &argc, char **argv);

    // Below either of these the small splash is shown.
    static constexpr int MediumSplashMinWidth = 2048;
    static constexpr int MediumSplashMinHeight = 1200;
    // Above both of these the large one.
    static constexpr int LargeSplashMinWidth = 4097;
    static constexpr int LargeSplashMinHeight = 2305;

    // Registers the fonts in the folder, in the order given. The first font that cannot be read
    // or registered shows one warning box; the others fail quietly. Returns how many failed.
    static int loadFonts(const QString &folder, const QStringList &fileNames);

    // Describes every screen in the diagnostic log.
    static void logScreens();

    // The splash bitmap that suits a screen of this available size, with the log line that says
    // which one is loaded.
    static QString splashFileFor(const QSize &availableSize);

signals:
    void openFile(QString fileName);

protected:
    bool event(QEvent *e) override;

private:
    static void logScreen(const QScreen *screen);
};
