#pragma once

// The record types a session acts on (the first hex pair of a log line).
namespace SessionRecordTypes {

enum : int {
    PowerOn = 0,
    Post = 1,
    CalibComb = 2,
    StartOfDive = 3,
    Caloriq1 = 4,
    Ppo2 = 6,
    ModeChange = 7,
    EndOfDive = 8,
    GasMixes = 9,
    GasPress = 10,
    TimeStamp = 11,
    Deco = 12,
    Configuration = 13,
    FrcTimestamp = 16,
    Continuation = 19,
    ScrubberTemp = 20, // "Caloriq 1B" in format 1
    GasMixesEx = 25,
    GasPressEx = 26,
    TimeStampUw = 27,
    WarmRestart = 28,
    ColdRestart = 29,
    DiverId = 32,
    TissueN1 = 33,
    TissueH3 = 38,
    SolenoidC1 = 48,
    SolenoidC2 = 49,
    SolenoidInjt = 50, // "Solenoid C1 P" in format 1
    SolenoidC2P = 51,
    Co2Test = 64,
    BatteryGauge1 = 65,
    BatteryGauge2 = 66,
    Ppo2Booster = 70,
    CalibO2 = 82,
    CalibCo2 = 83,
    DpsCoeff = 88,
    DpsMeas = 89,
    PowerOff = 127,
    FirstGasRecord = 160,
    LastGasRecord = 172,
};

} // namespace SessionRecordTypes
