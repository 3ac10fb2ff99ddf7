/*
 * Builds an editor grid of ten cylinder rows from widgets found by name, fills it from the current
 * session's gas table or from the stored per-row defaults, and writes the user's edits back. The
 * constructor gathers the widgets into parallel lists indexed by row, then sets ranges and
 * defaults with signals blocked and applies the units. update() refreshes names, values and gas
 * used, also with signals blocked, so the values it loads never come back as edits. The generated
 * slots pass each editor's valueChanged to a column handler with its row; the handler checks
 * editable(), writes the table, stores cylinder values as defaults and recomputes gas used.
 * Pressures are held in bar and shown in psi in imperial mode.
 */
#include "diveview/tabgasmanagement.h"

#include "core/displayoptions.h"
#include "core/helpers.h"
#include "logmodel/vylog.h"
#include "logmodel/vyloggasmanagement.h"
#include "logmodel/vylogsession.h"

#include "ui_tabgasmanagement.h"

#include <QDoubleSpinBox>
#include <QLabel>

#include <array>
#include <type_traits>

namespace {

// The editors' names end in the row's gas.
const std::array<const char *, tabGasManagement::Rows> rowSuffixes
    = {"O2", "Dil1", "Dil2", "Dil3", "Dil4", "Dil5", "Dil6", "Dil7", "Dil8", "Dil9"};

// A row the stored defaults do not hold.
constexpr GasManagementDefault fallbackDefault {5800, 50, 450};

// Range, precision and step that applyRange gives a spin box; the lower bound is always 0.
struct EditorRange
{
    double maximum;
    int decimals;
    double step;
};
// Working pressure is only shown in imperial mode, so its range is in psi.
constexpr EditorRange maxPressureRange {5800, 0, 10};
constexpr EditorRange litresRange {50, 1, 0.5};
constexpr EditorRange cubicFeetRange {450, 1, 1};
constexpr EditorRange barRange {400, 0, 1};
constexpr EditorRange psiRange {5800, 0, 10};

// Width of the horizontal spacer in imperial mode, where the working-pressure column shows; in SI
// the spacer shrinks to 0.
constexpr int maxPressureSpacerImperial = 20;
constexpr int spacerHeight = 20;
// Row 0's oxygen percentage outside 0 to this limit is shown as Error.
constexpr int percentLimit = 100;

// The cylinder values a row's defaults keep, in the order of GasManagementDefault.
enum DefaultField { MaxPressureField = 0, CylinderSizeSIField = 1, CylinderSizeIField = 2 };

// QDoubleSpinBox clamps its current value into a new range, so a range should be set before the
// values it must hold.
void applyRange(QDoubleSpinBox *box, const EditorRange &range)
{
    box->setRange(0, range.maximum);
    box->setDecimals(range.decimals);
    box->setSingleStep(range.step);
}

// The stored list may hold fewer than Rows entries, or none: with 3 stored entries, row 5 gets
// fallbackDefault, i.e. working pressure 5800, 50 litres and 450 cubic feet.
GasManagementDefault defaultOfRow(int row)
{
    const QList<GasManagementDefault> &rows = DisplayOptions::instance().gasManagementDefaults();
    return row >= 0 && row < rows.size() ? rows.at(row) : fallbackDefault;
}

// Read on every call, so each handler and the gas-used sum use the units in force at that moment.
bool unitsMetric()
{
    return DisplayOptions::instance().unitsSI();
}

} // namespace

// Ranges are applied before the default values so that the values are not clamped to the form's
// own ranges. Signals stay blocked so these loads do not reach the change handlers.
tabGasManagement::tabGasManagement(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::tabGasManagement>())
{
    ui->setupUi(this);
    // Must run first: every later step indexes the widget lists by row.
    buildRowLists();
    blockEditorSignals(true);
    for (int row = 0; row < Rows; ++row) {
        applyRange(m_maxPressures.at(row), maxPressureRange);
        applyRange(m_cylinderSizesSI.at(row), litresRange);
        applyRange(m_cylinderSizesI.at(row), cubicFeetRange);
        const GasManagementDefault defaults = defaultOfRow(row);
        m_maxPressures.at(row)->setValue(defaults.maxPressure);
        m_cylinderSizesSI.at(row)->setValue(defaults.cylinderSizeSI);
        m_cylinderSizesI.at(row)->setValue(defaults.cylinderSizeImperial);
        m_gasNames.at(row)->clear();
        m_gasUsed.at(row)->clear();
    }
    blockEditorSignals(false);
    // Shows the columns and sets the pressure ranges for the current units choice.
    setUnits();
}

tabGasManagement::~tabGasManagement() = default;

void tabGasManagement::buildRowLists()
{
    // Fills each list in the order of rowSuffixes, so index i is the same row in every list, e.g.
    // "pressureIn" + "Dil3" lands at index 3. The widget type comes from the list's element type,
    // so findChild only matches a QLabel or a QDoubleSpinBox as the list needs.
    const auto find = [this](auto &list, const char *prefix) {
        using Widget = std::remove_pointer_t<typename std::decay_t<decltype(list)>::value_type>;
        for (const char *suffix : rowSuffixes) {
            const QString name = QLatin1String(prefix) + QLatin1String(suffix);
            list.append(findChild<Widget *>(name));
            // In a debug build a name missing from the form stops here.
            Q_ASSERT(list.constLast());
        }
    };
    find(m_gasNames, "gasName");
    find(m_maxPressures, "maxPressure");
    find(m_cylinderSizesSI, "cylinderSizeSI");
    find(m_cylinderSizesI, "cylinderSizeI");
    find(m_pressuresIn, "pressureIn");
    find(m_pressuresOut, "pressureOut");
    find(m_gasUsed, "gasUsed");
}

// The session is taken at the time of the call, so a later change of session needs another setLog.
// The table is held by QPointer and reads as null once that object is destroyed.
void tabGasManagement::setLog(const QSharedPointer<VyLog> &log)
{
    m_log = log;
    VyLogSession *session = log ? log->currentSession() : nullptr;
    m_gasManagement = session ? &session->gasManagement() : nullptr;
}

// Only the spin boxes are blocked: the labels have no valueChanged signal.
void tabGasManagement::blockEditorSignals(bool block)
{
    for (const QList<QDoubleSpinBox *> *list :
         {&m_maxPressures, &m_cylinderSizesSI, &m_cylinderSizesI, &m_pressuresIn,
          &m_pressuresOut}) {
        for (QDoubleSpinBox *box : *list)
            box->blockSignals(block);
    }
}

// Working pressure and cubic feet only matter to the imperial gas-used sum, so those columns and
// their headers hide in SI, and the litre column hides in imperial. Pressure editors switch
// between 0-400 bar and 0-5800 psi.
void tabGasManagement::setUnits()
{
    const bool si = unitsMetric();
    for (int row = 0; row < Rows; ++row) {
        m_maxPressures.at(row)->setVisible(!si);
        m_cylinderSizesI.at(row)->setVisible(!si);
        m_cylinderSizesSI.at(row)->setVisible(si);
        applyRange(m_pressuresIn.at(row), si ? barRange : psiRange);
        applyRange(m_pressuresOut.at(row), si ? barRange : psiRange);
    }
    ui->labelPressureIn->setText(si ? tr("Pressure In\n(Bar)") : tr("Pressure In\n(psi)"));
    ui->labelPressureOut->setText(si ? tr("Pressure Out\n(Bar)") : tr("Pressure Out\n(psi)"));
    ui->labelGasUsed->setText(si ? tr("Gas Used\n(Liter)") : tr("Gas Used\n(cf)"));
    ui->labelMaxWorkingPressure->setVisible(!si);
    ui->labelCylinderSizeI->setVisible(!si);
    ui->labelCylinderSizeSI->setVisible(si);
    ui->horizontalSpacer->changeSize(si ? 0 : maxPressureSpacerImperial, spacerHeight,
                                     QSizePolicy::Fixed, QSizePolicy::Minimum);
    // The grid has to recompute its geometry before the spacer's new size takes effect.
    ui->gridLayout->invalidate();
}

// With no loaded log or no gas table, only the units are applied and the editors keep their
// previous values.
void tabGasManagement::update()
{
    blockEditorSignals(true);
    setUnits();
    const VyLogGasManagement *gas = m_gasManagement.data();
    if (!m_log || !m_log->isLoaded() || !gas) {
        blockEditorSignals(false);
        return;
    }
    // Row 0 is the oxygen cylinder and is named by its percentage alone: 100 shows "100%", while
    // -1 or 101 show "Error".
    const int oxygen = gas->m_o2Percent[0];
    m_gasNames.at(0)->setText(oxygen < 0 || oxygen > percentLimit
                                  ? QStringLiteral("Error")
                                  : QStringLiteral("%1%").arg(oxygen));
    // Diluent rows are named from both their oxygen and helium percentages.
    for (int row = 1; row < Rows; ++row)
        m_gasNames.at(row)->setText(
            GasMixName(double(gas->m_o2Percent[row]), double(gas->m_hePercent[row])));
    // Gas used is worked out after signals are unblocked, from the values the editors now hold.
    loadValues();
    blockEditorSignals(false);
    for (int row = 0; row < Rows; ++row)
        updateGasUsed(row);
}

// Pressures are stored in bar and multiplied by PsiPerBar for imperial: 200 bar gives 2900.754,
// shown as 2901 at the editor's 0 decimals. Working pressure and cylinder sizes are stored as
// shown. With a null table, every row gets its defaults and zero pressures.
void tabGasManagement::loadValues()
{
    const VyLogGasManagement *gas = m_gasManagement.data();
    const double pressureFactor = unitsMetric() ? 1.0 : PsiPerBar;
    for (int row = 0; row < Rows; ++row) {
        if (gas && gas->m_valuesPresent[row]) {
            m_maxPressures.at(row)->setValue(gas->m_maxPressure[row]);
            m_cylinderSizesSI.at(row)->setValue(gas->m_cylinderSizeSI[row]);
            m_cylinderSizesI.at(row)->setValue(gas->m_cylinderSizeI[row]);
            m_pressuresIn.at(row)->setValue(gas->m_pressureIn[row] * pressureFactor);
            m_pressuresOut.at(row)->setValue(gas->m_pressureOut[row] * pressureFactor);
        } else {
            const GasManagementDefault defaults = defaultOfRow(row);
            m_maxPressures.at(row)->setValue(defaults.maxPressure);
            m_cylinderSizesSI.at(row)->setValue(defaults.cylinderSizeSI);
            m_cylinderSizesI.at(row)->setValue(defaults.cylinderSizeImperial);
            m_pressuresIn.at(row)->setValue(0);
            m_pressuresOut.at(row)->setValue(0);
        }
    }
}

// SI: litres × bar used, e.g. 12 L from 200 to 50 bar gives "1800.0". Imperial: cubic feet × psi
// used ÷ working pressure, e.g. 80 cf at 3000 psi from 3000 to 1000 psi gives "53.3". Equal
// pressures give "0.0", and a higher out than in shows "Error".
void tabGasManagement::updateGasUsed(int row)
{
    if (row < 0 || row >= Rows)
        return;
    const double in = m_pressuresIn.at(row)->value();
    const double out = m_pressuresOut.at(row)->value();
    QLabel *label = m_gasUsed.at(row);
    if (out > in) {
        label->setText(QStringLiteral("Error"));
        return;
    }
    if (unitsMetric()) {
        label->setText(QString::number(m_cylinderSizesSI.at(row)->value() * (in - out), 'f', 1));
        return;
    }
    // The cylinder's cubic feet are its free gas at the working pressure: without one there is
    // nothing to scale by.
    const double workingPressure = m_maxPressures.at(row)->value();
    if (workingPressure <= 0) {
        label->setText(QStringLiteral("Error"));
        return;
    }
    label->setText(
        QString::number(m_cylinderSizesI.at(row)->value() * (in - out) / workingPressure, 'f', 1));
}

// While this is false (e.g. during construction or before setLog), the handlers ignore every edit.
bool tabGasManagement::editable(int row) const
{
    return row >= 0 && row < Rows && m_log && m_log->isLoaded() && m_gasManagement;
}

// Pads the stored list to Rows entries with fallbackDefault so that rows[row] exists. The field
// index picks a member through a pointer-to-member table whose order matches DefaultField. Callers
// pass a row already accepted by editable().
void tabGasManagement::storeDefault(int row, int field, double value)
{
    QList<GasManagementDefault> rows = DisplayOptions::instance().gasManagementDefaults();
    while (rows.size() < Rows)
        rows.append(fallbackDefault);
    GasManagementDefault &entry = rows[row];
    double GasManagementDefault::*const fields[]
        = {&GasManagementDefault::maxPressure, &GasManagementDefault::cylinderSizeSI,
           &GasManagementDefault::cylinderSizeImperial};
    entry.*fields[field] = value;
    // The whole list is written back, the padding included.
    DisplayOptions::instance().setGasManagementDefaults(rows);
}

// The exact-equality check keeps a value the table already holds from being written again or
// stored as a default.
void tabGasManagement::maxPressureChanged(int row, double value)
{
    if (!editable(row) || value == m_gasManagement->m_maxPressure[row])
        return;
    m_gasManagement->setMaxPressure(row, value);
    storeDefault(row, MaxPressureField, value);
    // Gas used depends on the working pressure in imperial mode.
    updateGasUsed(row);
}

void tabGasManagement::cylinderSizeSIChanged(int row, double value)
{
    if (!editable(row) || value == m_gasManagement->m_cylinderSizeSI[row])
        return;
    m_gasManagement->setCylinderSizeSI(row, value);
    storeDefault(row, CylinderSizeSIField, value);
    updateGasUsed(row);
}

void tabGasManagement::cylinderSizeIChanged(int row, double value)
{
    if (!editable(row) || value == m_gasManagement->m_cylinderSizeI[row])
        return;
    m_gasManagement->setCylinderSizeI(row, value);
    storeDefault(row, CylinderSizeIField, value);
    updateGasUsed(row);
}

// The shown value is turned into bar before comparing and storing, e.g. 2900 psi becomes about
// 199.95 bar. Gas used is recomputed either way, because it reads the editors.
void tabGasManagement::pressureInChanged(int row, double value)
{
    if (!editable(row))
        return;
    const double bar = unitsMetric() ? value : value / PsiPerBar;
    if (bar != m_gasManagement->m_pressureIn[row])
        m_gasManagement->setPressureIn(row, bar);
    updateGasUsed(row);
}

// Same conversion and order as pressureInChanged, for the end-of-dive pressure.
void tabGasManagement::pressureOutChanged(int row, double value)
{
    if (!editable(row))
        return;
    const double bar = unitsMetric() ? value : value / PsiPerBar;
    if (bar != m_gasManagement->m_pressureOut[row])
        m_gasManagement->setPressureOut(row, bar);
    updateGasUsed(row);
}

// Each editor's slot hands its value to the handler of its column with the row its name ends in.
#define VY_GAS_ROW_SLOTS(suffix, row) \
    void tabGasManagement::on_maxPressure##suffix##_valueChanged(double value) \
    { \
        maxPressureChanged(row, value); \
    } \
    void tabGasManagement::on_cylinderSizeSI##suffix##_valueChanged(double value) \
    { \
        cylinderSizeSIChanged(row, value); \
    } \
    void tabGasManagement::on_cylinderSizeI##suffix##_valueChanged(double value) \
    { \
        cylinderSizeIChanged(row, value); \
    } \
    void tabGasManagement::on_pressureIn##suffix##_valueChanged(double value) \
    { \
        pressureInChanged(row, value); \
    } \
    void tabGasManagement::on_pressureOut##suffix##_valueChanged(double value) \
    { \
        pressureOutChanged(row, value); \
    }

// Each suffix is paired with its own index in rowSuffixes, so the slots and buildRowLists agree on
// which row an editor is.
VY_GAS_ROW_SLOTS(O2, 0)
VY_GAS_ROW_SLOTS(Dil1, 1)
VY_GAS_ROW_SLOTS(Dil2, 2)
VY_GAS_ROW_SLOTS(Dil3, 3)
VY_GAS_ROW_SLOTS(Dil4, 4)
VY_GAS_ROW_SLOTS(Dil5, 5)
VY_GAS_ROW_SLOTS(Dil6, 6)
VY_GAS_ROW_SLOTS(Dil7, 7)
VY_GAS_ROW_SLOTS(Dil8, 8)
VY_GAS_ROW_SLOTS(Dil9, 9)

#undef VY_GAS_ROW_SLOTS
