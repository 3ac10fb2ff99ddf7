#pragma once

#include <QList>
#include <QString>

#include <functional>

// One serial port as the port search and the port-count watch see it.
struct SerialPortEntry
{
    QString portName;
    QString description;
    QString systemLocation;
};

// The one place where the program lists serial ports. In production the system's ports come from
// QSerialPortInfo; tests put a source of their own in its place. Ports named in the environment
// variable VY_EXTRA_SERIAL_PORTS (paths separated by ":") are listed as well, so the program can
// be pointed at a pseudo-terminal such as the device simulator's, which QSerialPortInfo does not
// list.
class SerialPortLister
{
public:
    using Source = std::function<QList<SerialPortEntry>()>;
    static constexpr const char *ExtraPortsVariable = "VY_EXTRA_SERIAL_PORTS";

    static QList<SerialPortEntry> availablePorts();
    // Replaces the system's ports; an empty source restores QSerialPortInfo. Thread-safe.
    static void setSource(Source source);

private:
    static QList<SerialPortEntry> systemPorts();
    static QList<SerialPortEntry> extraPorts();
};
