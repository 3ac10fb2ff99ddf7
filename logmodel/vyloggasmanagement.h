#pragma once

#include <QObject>
#include <QString>

// The thirteen gases of a session (gas 0 oxygen, gases 1-12 diluents 0-11) with their mixes and
// the user's cylinder data. The mixes come from the Gas Mixes records, the cylinder data from the
// gas records the program writes into a saved log and from the user's edits, each of which emits
// `modified` so that the log counts as changed. Fields are read directly.
class VyLogGasManagement : public QObject
{
    Q_OBJECT

public:
    static constexpr int GasCount = 13;
    static constexpr int FirstGasRecordType = 0xA0;
    static constexpr int LastGasRecordType = FirstGasRecordType + GasCount - 1;

    explicit VyLogGasManagement(QObject *parent = nullptr);

    // Every gas back to air in a 2-litre cylinder; the mix-present flags stay as they are.
    void reset();

    void decodeLine(int recordType, const QString &line);
    // The gas record of type 0xA0 + gas for saving; empty for any other type.
    QString gasLineText(int recordType) const;
    // The index 0-11 of the first diluent with exactly this mix, else -1.
    int findDiluent(int o2Percent, int hePercent) const;

    void setCylinderSizeSI(int gas, double litres);
    void setCylinderSizeI(int gas, double cubicFeet);
    void setMaxPressure(int gas, double psi);
    void setPressureIn(int gas, double bar);
    void setPressureOut(int gas, double bar);

    int m_loggingFormat = 1;
    int m_o2Percent[GasCount] = {};
    int m_hePercent[GasCount] = {};
    double m_cylinderSizeSI[GasCount] = {};
    double m_cylinderSizeI[GasCount] = {};
    double m_maxPressure[GasCount] = {};
    double m_pressureIn[GasCount] = {};
    double m_pressureOut[GasCount] = {};
    bool m_valuesPresent[GasCount] = {};
    bool m_mixPresent[GasCount] = {};

signals:
    void modified(bool modified);

private:
    void decodeMixes(const QString &line, int position, int firstGas, int lastGas);
    void decodeGasRecord(int gas, const QString &line);
    void setCylinderValue(double (&values)[GasCount], int gas, double value);
};
