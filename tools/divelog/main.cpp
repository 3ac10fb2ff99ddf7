// vy-divelog: writes a generated log to try the program with by hand.
//
//     vy-divelog FILE.ccl [FORMAT]
//
// The log holds one 90-minute multi-level dive to 40 m (format 1, 2 or 3; 3 by default) with
// decompression, tissue, solenoid, battery and scrubber records, gas switches with a bail-out to
// open circuit and back, and alarms in every flag byte of the format.

#include "tests/support/logfixtures/divelogbuilder.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fprintf(stderr, "usage: vy-divelog FILE.ccl [FORMAT]\n");
        return 2;
    }
    bool ok = true;
    const int format = arguments.size() == 3 ? arguments.at(2).toInt(&ok) : 3;
    if (!ok || format < 1 || format > 3) {
        std::fprintf(stderr, "vy-divelog: the format is 1, 2 or 3\n");
        return 2;
    }
    DiveLogBuilder log(format);
    log.addSurfaceSession(300);
    log.addDive(DiveLogBuilder::multiLevelDive(format));
    log.addDiveInformation(QStringLiteral("Eddystone Reef"), QStringLiteral("MV Tamar"));
    if (!log.writeText(arguments.at(1))) {
        std::fprintf(stderr, "vy-divelog: cannot write %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    return 0;
}
