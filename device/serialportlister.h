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

// A port with the key that orders it: its number (the name from the fourth character on, three
// digits, "xxx" when there is none), name, description and system location joined by "~~~".
struct SortedSerialPort
{
    QString key;
    SerialPortEntry entry;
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
    // The ports by key (case-sensitive): numbered ports in numeric order up to 999, the others
    // after them. The port search tries them in this order and the connection dialog lists them
    // so.
    static QList<SortedSerialPort> sorted(const QList<SerialPortEntry> &ports);

private:
    static QList<SerialPortEntry> systemPorts();
    static QList<SerialPortEntry> extraPorts();
};
