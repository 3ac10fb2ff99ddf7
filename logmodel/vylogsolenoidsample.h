#pragma once

// One second of a controller's solenoid activity.
class VyLogSolenoidSample
{
public:
    VyLogSolenoidSample() = default;
    virtual ~VyLogSolenoidSample();

    void set(bool state, double time);

    double m_time = 0;
    bool m_state = false;
};
