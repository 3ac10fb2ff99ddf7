#pragma once

#include <QList>
#include <QObject>

#include <atomic>

// The cylinder defaults of one gas row of the gas-management page.
struct GasManagementDefault
{
    double maxPressure = 0.0; // psi
    double cylinderSizeSI = 0.0; // litres
    double cylinderSizeImperial = 0.0; // cubic feet
};

// The options every view shows data by: the units choice and the gas-management page's cylinder
// defaults. One object for the process; the main window sets it (from the settings store at
// start-up and from the settings dialog) and writes it back at close, the views and the window
// read it, and each change is announced.
class DisplayOptions : public QObject
{
    Q_OBJECT

public:
    static DisplayOptions &instance();

    // True metric, false imperial. Read from any thread.
    bool unitsSI() const { return m_unitsSI.load(std::memory_order_relaxed); }
    void setUnitsSI(bool unitsSI);

    // Ten rows (the oxygen cylinder and nine diluents) once the settings have been read. GUI
    // thread only.
    const QList<GasManagementDefault> &gasManagementDefaults() const
    {
        return m_gasManagementDefaults;
    }
    void setGasManagementDefaults(const QList<GasManagementDefault> &rows);

signals:
    void unitsChanged(bool unitsSI);
    void gasManagementDefaultsChanged();

private:
    DisplayOptions() = default;

    std::atomic_bool m_unitsSI {true};
    QList<GasManagementDefault> m_gasManagementDefaults;
};
