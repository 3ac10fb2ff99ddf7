#pragma once

#include <QString>

class QComboBox;

// The serial-port list of the connection dialog and of the theme designer: one item a port, its
// name followed by " - " and its description where it has one, its system location as data.
namespace PortCombo {

// Lists the ports in sorted order, logs their keys under "Available com ports", and selects the
// one at `location` (none when it is gone). The combo's signals stay quiet meanwhile.
void fill(QComboBox *combo, const QString &location);

// The port name of the current item, without its description.
QString currentName(const QComboBox *combo);

// Selects the port at `location`. With `remember`, quietly, and the selection is stored in
// `comPort` and `comPortName`; without, the combo announces the change as a user's choice would.
void select(QComboBox *combo, const QString &location, bool remember, QString &comPort,
            QString &comPortName);

} // namespace PortCombo
