/*
 * Builds the combo's items from the lister's sorted ports and reads back or changes its selection.
 * Item text joins name and description with NameSeparator, which currentName splits on again, and
 * item data holds the system location that fill and select look up.
 */
#include "session/portcombo.h"

#include "device/serialportlister.h"

#include <QComboBox>
#include <QDebug>
#include <QSignalBlocker>

namespace {

const QString NameSeparator = QStringLiteral(" - ");

} // namespace

void PortCombo::fill(QComboBox *combo, const QString &location)
{
    const QList<SortedSerialPort> ports
        = SerialPortLister::sorted(SerialPortLister::availablePorts());
    qInfo().noquote() << "Available com ports";
    for (const SortedSerialPort &port : ports)
        qInfo().noquote() << port.key;

    // Blocked until the function returns, so clearing and refilling emit no index changes.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const SortedSerialPort &port : ports) {
        QString text = port.entry.portName;
        if (!port.entry.description.isEmpty())
            text += NameSeparator + port.entry.description;
        combo->addItem(text, port.entry.systemLocation);
    }
    // findData gives -1 for a location no longer listed, which leaves no item selected.
    combo->setCurrentIndex(combo->findData(location));
}

QString PortCombo::currentName(const QComboBox *combo)
{
    // section keeps the text before the first separator.
    return combo->currentText().section(NameSeparator, 0, 0);
}

void PortCombo::select(QComboBox *combo, const QString &location, bool remember, QString &comPort,
                       QString &comPortName)
{
    if (remember)
        combo->blockSignals(true);
    combo->setCurrentIndex(combo->findData(location));
    if (remember) {
        comPort = combo->currentData().toString();
        comPortName = currentName(combo);
        combo->blockSignals(false);
    }
}
