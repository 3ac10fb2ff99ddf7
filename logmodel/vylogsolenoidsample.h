#pragma once

// One second of a controller's solenoid activity. A session keeps thousands of them in blocks
// (BlockStore), so the members are defined here, where the compiler sees that destroying one
// does nothing.
class VyLogSolenoidSample
{
public:
    VyLogSolenoidSample() = default;
    virtual ~VyLogSolenoidSample() = default;

    void set(bool state, double time)
    {
        m_state = state;
        m_time = time;
    }

    double m_time = 0;
    bool m_state = false;
};
