/*
 * Defines the solenoid sample's destructor and its setter of state and time.
 */
#include "logmodel/vylogsolenoidsample.h"

VyLogSolenoidSample::~VyLogSolenoidSample() = default;

void VyLogSolenoidSample::set(bool state, double time)
{
    m_state = state;
    m_time = time;
}
