#ifndef VY_DIVEVIEW_VIEWSAMPLE_H
#define VY_DIVEVIEW_VIEWSAMPLE_H

#include <QtGlobal>

// What the handset-screen replica and the active-data panel read of one sample of the session on
// show. The log model fills it from its samples; tests fill it directly.
struct ViewSample
{
    double time = 0; // seconds on the session's clock
    bool ppo2Record = true; // made by a PPO2 (or PPO2 Booster) record
    double depth = 0; // metres
    double maxDepth = 0; // the Deco record's maximum depth, metres
    double decoCeiling = 0; // metres
    int ttsMinutes = 0;
    int diluentIndex = -1;
    double gasO2 = 21; // percent of the gas in use
    double gasHe = 0;
    bool openCircuit = false;
    double setpoint = 0; // bar
    double battery[4] = {}; // C1 battery 1, C1 battery 2, C2 battery 1, C2 battery 2
    bool batteryPercent = false; // the battery values are states of charge
    double ppo2[8] = {}; // 0-2 C1 cells, 4-6 C2 cells
    int controllerStatus[2] = {}; // master-battery code of C1 and C2 (0-3)
    bool masterModeC1 = false;
    bool masterModeC2 = false;
    bool setpointFlag = false;
    bool missedDeco = false;
    quint8 devices = 0; // bits 0-5 scrubber gauge, bit 6 Caloriq probe, bit 7 CO2 sensor
    quint8 switches = 0;
    quint8 configuration = 0;
    bool hasConfiguration = false;
    bool depthSwitch = false;

    // 2 when C1 is not the master and C2 is, else 1.
    int masterController() const { return !masterModeC1 && masterModeC2 ? 2 : 1; }
};

// The session on show, sample by sample, with its gas table.
class ViewSource
{
public:
    virtual ~ViewSource();
    virtual int sampleCount() const = 0;
    // The last sample whose time is below `seconds`, or the first when none is.
    virtual int sampleIndexAtTime(double seconds) const = 0;
    // False for a missing sample.
    virtual bool sampleAt(int index, ViewSample *sample) const = 0;
    // The diluent number (0-based) of a mix in the session's gas table, -1 when unknown.
    virtual int findDiluent(int o2Percent, int hePercent) const = 0;
};

// The facts of the logging handset that the replica's glyphs depend on.
struct DisplayUnit
{
    int firmwareVersion = 0; // major x 1000000 + minor x 1000 + patch
    bool colourDisplay = false;
    bool displaySysInfoBit7 = false;
    bool c1SysInfoBit0 = false;
    bool hasDisplayEeprom = false;
    int displayEepromByte23 = 0;
};

#endif // VY_DIVEVIEW_VIEWSAMPLE_H
