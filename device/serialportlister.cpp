/*
 * Lists serial ports for the caller, taking them either from the system or from a replaceable
 * source, and always appends paths named in an environment variable. sorted() orders any such list
 * by a text key that puts ports with numeric suffixes in numeric order. The source is shared by
 * the whole process and guarded by a mutex.
 */
#include "serialportlister.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

// Function-local statics are built on first use, so they exist before any caller locks them.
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

constexpr int PortNumberFrom = 3; // "COM12": the number starts at the fourth character
constexpr int PortNumberDigits = 3;

// "COM12" gives "012" and "COM3" gives "003", so the padded numbers compare as text in numeric
// order. A name whose tail after the third character is not a number gives "xxx", which sorts
// after every run of digits.
QString portNumberText(const QString &portName)
{
    bool ok = false;
    const int number = portName.mid(PortNumberFrom).toInt(&ok);
    if (!ok || number < 0 || portName.size() <= PortNumberFrom)
        return QStringLiteral("xxx");
    return QStringLiteral("%1").arg(number, PortNumberDigits, 10, QLatin1Char('0'));
}

} // namespace

// The fields are kept apart from the key, so a description that happens to hold the separator
// cannot shift them.
QList<SortedSerialPort> SerialPortLister::sorted(const QList<SerialPortEntry> &ports)
{
    static const QString separator = QStringLiteral("~~~");
    QList<SortedSerialPort> order;
    for (const SerialPortEntry &p : ports) {
        const QString key
            = QStringList {portNumberText(p.portName), p.portName, p.description, p.systemLocation}
                  .join(separator);
        order.append({key, p});
    }
    // A stable sort keeps entries with equal keys in their input order.
    std::stable_sort(
        order.begin(), order.end(),
        [](const SortedSerialPort &a, const SortedSerialPort &b) { return a.key < b.key; });
    return order;
}

void SerialPortLister::setSource(Source source)
{
    QMutexLocker lock(&sourceMutex());
    // An empty source makes availablePorts go back to the system's ports.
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
    // Paths are split on the platform's list separator, ';' on Windows and ':' elsewhere. Each
    // trimmed path serves as both the port name and its location.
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
    // The source is copied under the lock and called after the lock is released. A slow source
    // therefore does not hold the lock, and a source that calls setSource does not deadlock.
    Source source;
    {
        QMutexLocker lock(&sourceMutex());
        source = currentSource();
    }
    QList<SerialPortEntry> ports = source ? source() : systemPorts();
    ports += extraPorts();
    return ports;
}
