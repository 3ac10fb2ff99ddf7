#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

// A reading that the log records as a small integer in steps of 1/Steps (a byte of hundredths of
// a bar, a word of tenths of a degree), kept as that integer instead of a double. The decoders
// divide the integer by Steps to get the value; reading the field does the same division, so it
// gives back the very double that the decoder made, in a quarter or an eighth of the room.
//
// The field reads and writes as a double. A written value is rounded to the nearest step and
// kept within the integer's range; values that are not whole steps belong in a double field.
template<typename Raw, int Steps>
class ScaledField
{
public:
    constexpr ScaledField() = default;
    ScaledField(double value) { *this = value; }

    ScaledField &operator=(double value)
    {
        double steps = std::nearbyint(value * Steps);
        constexpr double Lowest = double(std::numeric_limits<Raw>::min());
        constexpr double Highest = double(std::numeric_limits<Raw>::max());
        if (!(steps >= Lowest)) // also NaN
            steps = Lowest;
        if (steps > Highest)
            steps = Highest;
        m_raw = Raw(steps);
        Q_ASSERT(std::abs(double(*this) - value) < 1e-6);
        return *this;
    }
    operator double() const { return Steps == 1 ? double(m_raw) : m_raw / double(Steps); }

    // The recorded integer: what the decoders write.
    Raw raw() const { return m_raw; }
    void setRaw(int raw) { m_raw = Raw(raw); }

private:
    Raw m_raw = 0;
};

// A reading the log records as a whole number (a byte or a word), kept as a float: every
// recorded value is exact in it, a value written from elsewhere keeps its fraction to a float's
// precision, and a NaN stays a NaN. Reads and writes as a double.
class FloatField
{
public:
    constexpr FloatField() = default;
    FloatField(double value) { *this = value; }

    FloatField &operator=(double value)
    {
        m_value = float(value);
        return *this;
    }
    operator double() const { return m_value; }

    void setRaw(int raw) { m_value = float(raw); }

private:
    float m_value = 0;
};

// A controller's measured PPO2 in bar: one cell's reading in hundredths of a bar, or the mean of
// two cells' readings (the vote of the older logging format), kept as those readings. Reading
// the field computes the value as the vote does, so it is the very double the vote gave. Reads
// and writes as a double; a written value is taken as one reading, rounded to a hundredth.
class Ppo2Field
{
public:
    constexpr Ppo2Field() = default;
    Ppo2Field(double value) { *this = value; }

    Ppo2Field &operator=(double value)
    {
        m_first = ScaledField<quint16, 100>(value);
        m_mean = false;
        return *this;
    }
    operator double() const
    {
        if (!m_mean)
            return m_first;
        return (double(m_first) + m_second / 100.0) / 2.0;
    }

    void setReading(int hundredths)
    {
        m_first.setRaw(hundredths);
        m_mean = false;
    }
    void setMean(int firstHundredths, int secondHundredths)
    {
        m_first.setRaw(firstHundredths);
        m_second = quint8(secondHundredths);
        m_mean = true;
    }

private:
    ScaledField<quint16, 100> m_first;
    quint8 m_second = 0;
    bool m_mean = false;
};
