#pragma once

#include "logmodel/vylog.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QFile>
#include <QString>

// Log files for the worker's tests, and the few things the tests do to a loaded log.
namespace WorkerLVFixture {

// The load result of writeBrokenLog's file: read to the end without a valid session.
constexpr int BrokenLogResult = 3;

// A valid text log of one dive; `variant` changes the dive, so two variants differ in content.
// `diveSeconds` sets the size: about 70 bytes a second of dive.
inline bool writeLog(const QString &path, int variant, int diveSeconds = 600)
{
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = diveSeconds;
    dive.maxDepth = 20.0 + variant;
    dive.surfaceBeforeSeconds = 30;
    dive.surfaceAfterSeconds = 30;
    return DiveLogBuilder(3).addDive(dive).writeText(path);
}

// A ".ccl" file that opens but holds no valid dive data.
inline bool writeBrokenLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write("FFFF\n") > 0;
}

inline void markModified(VyLog &log)
{
    log.subModified(true);
}

inline int messageLevel(const VyLog &log)
{
    return log.messageLevel();
}

} // namespace WorkerLVFixture

namespace WorkerLVFixture {

// The version the export writes into a UDDF document.
inline const QString UddfVersion = QStringLiteral("3.3.0");

// A copy of a UDDF document with one covered value changed: the first depth of the profile.
inline bool writeTamperedCopy(const QString &source, const QString &copy)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = in.readAll();
    const QByteArray tag = "<depth>";
    const int at = int(data.indexOf(tag));
    if (at < 0)
        return false;
    data.insert(at + tag.size(), '1');
    QFile out(copy);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(data) == data.size();
}

} // namespace WorkerLVFixture
