#pragma once

// What the device worker's download files (workerc_download*.cpp) share. Private to device/.

#include "core/helpers.h"
#include "core/memoryregionrequest.h"

#include <QDebug>
#include <QList>
#include <QString>

namespace WorkerCDownload {

// The memory kind the displays' dive profiles are read with.
constexpr uchar ProfileMemory = 6;
// Catalogue item of a unit's log memory.
constexpr int LogDataItem = 13;

inline QString hex8(quint32 value)
{
    return ToHex(value, 8);
}

inline QString index2(int index)
{
    return QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'));
}

inline void traceAreas(const char *title, const QList<MemoryRegionRequest *> &areas, int from,
                       const QString &format)
{
    qDebug().noquote() << title;
    for (int i = from; i < areas.size(); ++i)
        qDebug().noquote() << format.arg(index2(i), areas.at(i)->Describe());
}

} // namespace WorkerCDownload
