// Shows the detail tabs that the main window does not create (the raw record view, the
// controller logging view, ...) over one log:
//
//   vy-auxtabs [LOG]                          a window with one page per tab
//   vy-auxtabs --screenshots DIR [--prefix P] LOG
//                                             saves DIR/P<tab>.png for every tab and exits
//
// Exit status: 0 shown or saved, 1 the log could not be loaded or a picture not saved.

#include "auxtabsharness.h"

#include "resources/vyresources.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    VyResources::initialise();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the detail tabs over a log."));
    parser.addHelpOption();
    const QCommandLineOption shotsOption(QStringLiteral("screenshots"),
                                         QStringLiteral("Save a picture of every tab and exit."),
                                         QStringLiteral("folder"));
    const QCommandLineOption prefixOption(QStringLiteral("prefix"),
                                          QStringLiteral("Start of the picture names."),
                                          QStringLiteral("prefix"));
    parser.addOption(shotsOption);
    parser.addOption(prefixOption);
    parser.addPositionalArgument(QStringLiteral("log"), QStringLiteral("A \".ccl\" log."),
                                 QStringLiteral("[LOG]"));
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    AuxTabsHarness window;
    if (!arguments.isEmpty() && !window.openLog(arguments.constFirst())) {
        std::fprintf(stderr, "vy-auxtabs: %s\n", qPrintable(window.errorText()));
        return 1;
    }
    window.show();
    if (parser.isSet(shotsOption)) {
        if (arguments.isEmpty()) {
            std::fprintf(stderr, "vy-auxtabs: --screenshots needs a log\n");
            return 1;
        }
        const QStringList written
            = window.saveScreenshots(parser.value(shotsOption), parser.value(prefixOption));
        for (const QString &path : written)
            std::printf("%s\n", qPrintable(path));
        return written.size() == window.tabCount() ? 0 : 1;
    }
    return app.exec();
}
