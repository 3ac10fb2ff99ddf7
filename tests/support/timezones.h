#pragma once

// Whether the system has a named time zone, for tests of local times that switch the process's
// zone (TZ). The C library reads a zone from its file under /usr/share/zoneinfo (or TZDIR), which
// the tzdata package installs; without that file it takes UTC without a word, and such a test
// would fail as if the program mistook the clock change. There it skips instead, naming the zone
// that is missing (scripts/setup installs tzdata).

#include <QByteArray>
#include <QFileInfo>
#include <QTest>

namespace TimeZones {

inline bool isInstalled(const QByteArray &zone)
{
    QByteArray folder = qgetenv("TZDIR");
    if (folder.isEmpty())
        folder = "/usr/share/zoneinfo";
    return QFileInfo(QString::fromLocal8Bit(folder + '/' + zone)).isFile();
}

inline QByteArray missing(const QByteArray &zone)
{
    return "the time zone " + zone + " is not installed (tzdata: scripts/setup installs it)";
}

} // namespace TimeZones

// Skips the test function where the system lacks the time zone `zone`.
#define VY_SKIP_WITHOUT_TIME_ZONE(zone) \
    do { \
        if (!TimeZones::isInstalled(zone)) \
            QSKIP(TimeZones::missing(zone).constData()); \
    } while (false)
