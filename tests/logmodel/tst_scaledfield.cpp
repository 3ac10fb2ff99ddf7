// The compact sample fields: every value a decoder can make reads back as the very double it
// made (compared bit for bit), written values round to the field's steps within its range, and
// the fields that keep floats keep fractions and NaN.

#include "logmodel/scaledfield.h"

#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class tst_ScaledField : public QObject
{
    Q_OBJECT

private slots:
    void recordedValuesReadBackExactly();
    void votedPpo2ReadsBackExactly();
    void writtenValuesRoundToSteps_data();
    void writtenValuesRoundToSteps();
    void floatFieldKeepsFractionsAndNaN();
};

// Each recorded integer of the field's range, divided as the decoders divide it.
void tst_ScaledField::recordedValuesReadBackExactly()
{
    for (int raw = 0; raw <= 0xFFFF; ++raw) {
        ScaledField<quint16, 100> cell;
        cell.setRaw(raw);
        QVERIFY2(sameBits(cell, raw / 100.0), qPrintable(QString::number(raw)));
        ScaledField<quint16, 10> co2;
        co2.setRaw(raw);
        QVERIFY(sameBits(co2, raw / 10.0));
        const int signedRaw = qint16(quint16(raw));
        ScaledField<qint16, 10> temperature;
        temperature.setRaw(signedRaw);
        QVERIFY(sameBits(temperature, signedRaw / 10.0));
        // Written from the decoded double, the field keeps the same integer.
        ScaledField<quint16, 100> written(raw / 100.0);
        QCOMPARE(int(written.raw()), raw);
    }
    // Batteries: volts in 1/40 V, or a booster's state of charge, 40 steps a percent.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        ScaledField<quint16, 40> volts;
        volts.setRaw(byte);
        QVERIFY(sameBits(volts, byte / 40.0));
        ScaledField<quint16, 40> charge;
        charge.setRaw(byte * 40);
        QVERIFY(sameBits(charge, byte / 1.0));
        FloatField gas;
        gas.setRaw(byte);
        QVERIFY(sameBits(gas, double(byte)));
    }
    FloatField word;
    word.setRaw(0xFFFF);
    QVERIFY(sameBits(word, 65535.0));
}

// The older format votes a controller's PPO2 as the mean of two cells (or one cell); the field
// gives exactly that mean for every pair of readings.
void tst_ScaledField::votedPpo2ReadsBackExactly()
{
    for (int a = 0; a <= 0xFF; ++a) {
        for (int b = 0; b <= 0xFF; ++b) {
            Ppo2Field measured;
            measured.setMean(a, b);
            QVERIFY(sameBits(measured, (a / 100.0 + b / 100.0) / 2.0));
        }
        Ppo2Field single;
        single.setReading(a);
        QVERIFY(sameBits(single, a / 100.0));
    }
    Ppo2Field written(1.27);
    QVERIFY(sameBits(written, 1.27));
}

void tst_ScaledField::writtenValuesRoundToSteps_data()
{
    QTest::addColumn<double>("written");
    QTest::addColumn<int>("raw");
    QTest::newRow("whole step") << 1.3 << 130;
    QTest::newRow("noise below a step") << 1.3 + 1e-9 << 130;
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("top of the range") << 2.55 << 255;
}

void tst_ScaledField::writtenValuesRoundToSteps()
{
    QFETCH(double, written);
    QFETCH(int, raw);
    ScaledField<quint8, 100> setpoint;
    setpoint = written;
    QCOMPARE(int(setpoint.raw()), raw);
    QCOMPARE(double(setpoint), raw / 100.0);
}

void tst_ScaledField::floatFieldKeepsFractionsAndNaN()
{
    FloatField gas(18.9);
    QCOMPARE(int(double(gas)), 18);
    QVERIFY(std::abs(double(gas) - 18.9) < 1e-5);
    gas = qQNaN();
    QVERIFY(std::isnan(double(gas)));
    FloatField pressure(1013.0);
    QCOMPARE(double(pressure), 1013.0);
}

QTEST_GUILESS_MAIN(tst_ScaledField)
#include "tst_scaledfield.moc"
