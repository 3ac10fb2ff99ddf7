#include "serialportlister.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSerialPortInfo>

namespace {

QMutex &sourceMutex()
{
    static QMutex mutex;
    return mutex;
}

SerialPortLister::Source &currentSource()
{
    static SerialPortLister::Source source;
    return source;
}

} // namespace

void SerialPortLister::setSource(Source source)
{
    QMutexLocker lock(&sourceMutex());
    currentSource() = std::move(source);
}

QList<SerialPortEntry> SerialPortLister::systemPorts()
{
    QList<SerialPortEntry> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append({info.portName(), info.description(), info.systemLocation()});
    return ports;
}

QList<SerialPortEntry> SerialPortLister::extraPorts()
{
    QList<SerialPortEntry> ports;
    const QString variable = qEnvironmentVariable(ExtraPortsVariable);
    const QStringList paths = variable.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &path : paths) {
        const QString location = path.trimmed();
        if (!location.isEmpty())
            ports.append({location, QStringLiteral("Extra port"), location});
    }
    return ports;
}

QList<SerialPortEntry> SerialPortLister::availablePorts()
{
    Source source;
    {
        QMutexLocker lock(&sourceMutex());
        source = currentSource();
    }
    QList<SerialPortEntry> ports = source ? source() : systemPorts();
    ports += extraPorts();
    return ports;
}
