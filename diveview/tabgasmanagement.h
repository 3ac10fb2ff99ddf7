#ifndef VY_DIVEVIEW_TABGASMANAGEMENT_H
#define VY_DIVEVIEW_TABGASMANAGEMENT_H

#include "logmodel/vyloggasmanagement.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSharedPointer>

#include <memory>

class QDoubleSpinBox;
class QLabel;
class VyLog;

namespace Ui {
class tabGasManagement;
}

// The "Gas Management" page of the dive view: for the oxygen cylinder and nine diluent cylinders
// of the shown log, the cylinder size, the maximum working pressure, the pressures at the start
// and end of the dive and the gas used that follows from them, in the units chosen.
//
// Edits go straight into the gas table of the session that was current when the log was handed
// over (the table ignores a change of less than 0.1 and marks the log modified otherwise); the
// cylinder values also become the row's defaults (DisplayOptions, kept in the settings between
// runs), which fill the rows the log has no cylinder data for.
//
// The owner hands it the log on show (null while none is, or while a load is pending) and calls
// update() after a load, a change of session, units or language.
class tabGasManagement : public QDialog
{
    Q_OBJECT

public:
    static constexpr int Rows = 10; // the oxygen cylinder and diluents 1-9
    // One bar in psi.
    static constexpr double PsiPerBar = 14.50377;

    explicit tabGasManagement(QWidget *parent = nullptr);
    ~tabGasManagement() override;

    // Holds the log (null allowed) and the gas table of its current session; no refresh.
    void setLog(const QSharedPointer<VyLog> &log);
    QSharedPointer<VyLog> log() const { return m_log; }
    VyLogGasManagement *gasManagement() const { return m_gasManagement.data(); }

    // Units, gas names, editors and gas used from the gas table.
    void update();
    // Columns, headers and editor ranges for the units choice.
    void setUnits();
    void loadValues();
    void updateGasUsed(int row);
    void blockEditorSignals(bool block);

    // Edits of row 0-9, in the units shown.
    void maxPressureChanged(int row, double value);
    void cylinderSizeSIChanged(int row, double value);
    void cylinderSizeIChanged(int row, double value);
    void pressureInChanged(int row, double value);
    void pressureOutChanged(int row, double value);

private slots:
    void on_maxPressureO2_valueChanged(double value);
    void on_cylinderSizeSIO2_valueChanged(double value);
    void on_cylinderSizeIO2_valueChanged(double value);
    void on_pressureInO2_valueChanged(double value);
    void on_pressureOutO2_valueChanged(double value);
    void on_maxPressureDil1_valueChanged(double value);
    void on_cylinderSizeSIDil1_valueChanged(double value);
    void on_cylinderSizeIDil1_valueChanged(double value);
    void on_pressureInDil1_valueChanged(double value);
    void on_pressureOutDil1_valueChanged(double value);
    void on_maxPressureDil2_valueChanged(double value);
    void on_cylinderSizeSIDil2_valueChanged(double value);
    void on_cylinderSizeIDil2_valueChanged(double value);
    void on_pressureInDil2_valueChanged(double value);
    void on_pressureOutDil2_valueChanged(double value);
    void on_maxPressureDil3_valueChanged(double value);
    void on_cylinderSizeSIDil3_valueChanged(double value);
    void on_cylinderSizeIDil3_valueChanged(double value);
    void on_pressureInDil3_valueChanged(double value);
    void on_pressureOutDil3_valueChanged(double value);
    void on_maxPressureDil4_valueChanged(double value);
    void on_cylinderSizeSIDil4_valueChanged(double value);
    void on_cylinderSizeIDil4_valueChanged(double value);
    void on_pressureInDil4_valueChanged(double value);
    void on_pressureOutDil4_valueChanged(double value);
    void on_maxPressureDil5_valueChanged(double value);
    void on_cylinderSizeSIDil5_valueChanged(double value);
    void on_cylinderSizeIDil5_valueChanged(double value);
    void on_pressureInDil5_valueChanged(double value);
    void on_pressureOutDil5_valueChanged(double value);
    void on_maxPressureDil6_valueChanged(double value);
    void on_cylinderSizeSIDil6_valueChanged(double value);
    void on_cylinderSizeIDil6_valueChanged(double value);
    void on_pressureInDil6_valueChanged(double value);
    void on_pressureOutDil6_valueChanged(double value);
    void on_maxPressureDil7_valueChanged(double value);
    void on_cylinderSizeSIDil7_valueChanged(double value);
    void on_cylinderSizeIDil7_valueChanged(double value);
    void on_pressureInDil7_valueChanged(double value);
    void on_pressureOutDil7_valueChanged(double value);
    void on_maxPressureDil8_valueChanged(double value);
    void on_cylinderSizeSIDil8_valueChanged(double value);
    void on_cylinderSizeIDil8_valueChanged(double value);
    void on_pressureInDil8_valueChanged(double value);
    void on_pressureOutDil8_valueChanged(double value);
    void on_maxPressureDil9_valueChanged(double value);
    void on_cylinderSizeSIDil9_valueChanged(double value);
    void on_cylinderSizeIDil9_valueChanged(double value);
    void on_pressureInDil9_valueChanged(double value);
    void on_pressureOutDil9_valueChanged(double value);

private:
    void buildRowLists();
    bool editable(int row) const;
    void storeDefault(int row, int field, double value);

    std::unique_ptr<Ui::tabGasManagement> ui;
    QSharedPointer<VyLog> m_log;
    QPointer<VyLogGasManagement> m_gasManagement;

    QList<QLabel *> m_gasNames;
    QList<QDoubleSpinBox *> m_maxPressures;
    QList<QDoubleSpinBox *> m_cylinderSizesSI;
    QList<QDoubleSpinBox *> m_cylinderSizesI;
    QList<QDoubleSpinBox *> m_pressuresIn;
    QList<QDoubleSpinBox *> m_pressuresOut;
    QList<QLabel *> m_gasUsed;
};

#endif // VY_DIVEVIEW_TABGASMANAGEMENT_H
