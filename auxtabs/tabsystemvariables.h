#pragma once

#include "core/devicelist.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>

namespace Ui {
class tabSystemVariables;
}

// The system variables of the display, C1 and C2: three groups side by side, each a code-version
// label above a tree. The page holds the names of every byte of the display's EEPROM (1024
// bytes, in the three layouts that display firmware has used) and of a controller's EEPROM (256
// bytes); a byte without a name has an empty name.
class tabSystemVariables : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DisplayBytes = 0x400;
    static constexpr int DisplayLayouts = 3;
    static constexpr int ControllerBytes = 0x100;

    explicit tabSystemVariables(QWidget *parent = nullptr);
    ~tabSystemVariables() override;

    // The name of display byte `address` in `layout` (1 to 3); empty outside the tables.
    QString displayVariableName(int address, int layout) const;
    // The name of controller byte `address`; empty outside the table.
    QString controllerVariableName(int address) const;

private:
    void fillDisplayNames();
    void fillControllerNames();

    std::unique_ptr<Ui::tabSystemVariables> ui;
    DeviceList m_deviceList;
    std::array<std::array<QString, DisplayLayouts>, DisplayBytes> m_displayVariableNames;
    std::array<QString, ControllerBytes> m_controllerVariableNames;
};
