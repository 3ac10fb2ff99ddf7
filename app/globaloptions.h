#pragma once

#include <QList>

// Process-wide options that the main window reads from the settings store at start-up and writes
// back at close, and that every view reads. They live in their own small library (vy_options) so
// that the views can link them without linking the shell.

// The units choice: true metric, false imperial. Set only by the main window (at start-up and
// when the user changes it in the settings dialog).
extern bool g_unitsSI;

// The cylinder defaults of one gas row of the gas-management page.
struct GasManagementDefault
{
    double maxPressure = 0.0; // psi
    double cylinderSizeSI = 0.0; // litres
    double cylinderSizeImperial = 0.0; // cubic feet
};

// Ten rows (the oxygen cylinder and nine diluents), filled from the settings store at start-up
// and edited by the gas-management page. Used on the GUI thread only.
extern QList<GasManagementDefault> g_gasManagementDefaults;
