/*
 * Holds the process-wide display options and announces changes: each setter compares the new value
 * with the stored one and emits its signal only when they differ, so repeating a value sends
 * nothing.
 */
#include "core/displayoptions.h"

#include <algorithm>

DisplayOptions &DisplayOptions::instance()
{
    static DisplayOptions options;
    return options;
}

void DisplayOptions::setUnitsSI(bool unitsSI)
{
    // exchange stores the new value and returns the old one in one step, so two threads setting
    // the same value emit at most one signal.
    if (m_unitsSI.exchange(unitsSI, std::memory_order_relaxed) != unitsSI)
        emit unitsChanged(unitsSI);
}

void DisplayOptions::setGasManagementDefaults(const QList<GasManagementDefault> &rows)
{
    const auto same = [](const GasManagementDefault &a, const GasManagementDefault &b) {
        return a.maxPressure == b.maxPressure && a.cylinderSizeSI == b.cylinderSizeSI
            && a.cylinderSizeImperial == b.cylinderSizeImperial;
    };
    // The four-iterator std::equal also compares lengths, so a list of another size always counts
    // as changed.
    if (std::equal(rows.cbegin(), rows.cend(), m_gasManagementDefaults.cbegin(),
                   m_gasManagementDefaults.cend(), same))
        return;
    m_gasManagementDefaults = rows;
    emit gasManagementDefaultsChanged();
}
