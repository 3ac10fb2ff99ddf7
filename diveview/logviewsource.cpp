/*
 * Gives the replica and panel a read of one session sample at a time, copied field by field into a
 * ViewSample, plus index lookup by time and diluent search. It also gathers display-unit facts
 * from the log's memory image. A null session makes every query report empty: 0 samples, index 0,
 * no sample, diluent -1.
 */
#include "diveview/logviewsource.h"

#include "core/deviceids.h"
#include "logmodel/logsample.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"

namespace {

// Same value as LogProfileSource::ppo2RecordType; both views must agree on which samples count as
// PPO2 records.
constexpr int ppo2RecordType = 6;
// masterModeBit and setpointFlagBit share the value 0x20 but test different bytes: the
// controllers' status flags and mode flags B.
constexpr quint8 masterModeBit = 0x20;
constexpr quint8 setpointFlagBit = 0x20;
constexpr quint8 missedDecoBit = 0x80;
// Byte offset handed to displayEepromByte; its result fills displayEepromByte23.
constexpr int eepromLowSetpointByte = 23;

} // namespace

ViewSource::~ViewSource() = default;

int LogViewSource::sampleCount() const
{
    return m_session ? int(m_session->samples().size()) : 0;
}

int LogViewSource::sampleIndexAtTime(double seconds) const
{
    return m_session ? m_session->sampleIndexAtTime(seconds) : 0;
}

bool LogViewSource::sampleAt(int index, ViewSample *out) const
{
    const LogSample *s = m_session ? m_session->sampleAt(index) : nullptr;
    // Returns false for a missing session or index and leaves out untouched; out must not be null.
    if (!s)
        return false;
    out->time = s->m_time;
    out->ppo2Record = s->m_sourceRecordType == ppo2RecordType;
    out->depth = s->depth();
    out->maxDepth = s->maxDepth();
    out->decoCeiling = s->decoCeiling();
    out->ttsMinutes = s->ttsMinutes();
    out->diluentIndex = s->diluentIndex();
    out->gasO2 = s->m_gasInUseO2;
    out->gasHe = s->m_gasInUseHe;
    out->openCircuit = s->isOpenCircuit();
    out->setpoint = s->m_setpoint;
    // Four battery voltages, indices 0 to 3, and below, eight PPO2 readings, indices 0 to 7.
    for (int b = 0; b < 4; ++b)
        out->battery[b] = s->batteryVoltage(b);
    out->batteryPercent = s->m_boosterBatteries;
    for (int p = 0; p < 8; ++p)
        out->ppo2[p] = s->ppo2(p);
    // The sample numbers controllers 1 and 2; the array stores them at 0 and 1.
    out->controllerStatus[0] = s->controllerStatus(1);
    out->controllerStatus[1] = s->controllerStatus(2);
    // Each flag is true when its masked bit is set, for example a status byte of 0x21 gives master
    // mode.
    out->masterModeC1 = s->m_statusFlagsC1 & masterModeBit;
    out->masterModeC2 = s->m_statusFlagsC2 & masterModeBit;
    out->setpointFlag = s->m_modeFlagsB & setpointFlagBit;
    out->missedDeco = s->m_displayErrorsA & missedDecoBit;
    out->devices = s->m_probeActivity;
    out->switches = s->m_switches;
    out->configuration = s->state().m_configOptions;
    out->hasConfiguration = s->state().m_hasConfiguration;
    out->depthSwitch = s->m_setpointState != 0;
    return true;
}

int LogViewSource::findDiluent(int o2Percent, int hePercent) const
{
    // -1 stands for no diluent when there is no session.
    return m_session ? m_session->gasManagement().findDiluent(o2Percent, hePercent) : -1;
}

DisplayUnit LogViewSource::displayUnit(const VyLog &log)
{
    const LogMemoryImage &image = log.memoryImage();
    DisplayUnit unit;
    unit.firmwareVersion = log.firmwareVersion();
    // A colour display is recognised only by the display's device id.
    unit.colourDisplay = image.displayId() == DeviceIds::ColourDisplay;
    unit.displaySysInfoBit7 = image.sysInfoBit7(image.displayId());
    unit.c1SysInfoBit0 = image.controllerSysInfoBit0(DeviceIds::Controller1);
    unit.hasDisplayEeprom = image.hasDisplayEeprom();
    unit.displayEepromByte23 = image.displayEepromByte(eepromLowSetpointByte);
    return unit;
}
