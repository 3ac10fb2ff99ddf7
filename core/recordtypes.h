#pragma once

// The record types of a log line: the first hex pair of every line of a text log and of the
// controller memory rows the downloads decode. One table for the whole program; the names of the
// types as the user sees them are in logmodel/loglineformat.cpp.
namespace RecordType {

enum : int {
    // Session records: what the units log while they run.
    PowerOn = 0x00,
    Post = 0x01,
    CalibComb = 0x02,
    StartOfDive = 0x03,
    Caloriq1 = 0x04,
    Ppo2 = 0x06,
    ModeChange = 0x07,
    EndOfDive = 0x08,
    GasMixes = 0x09,
    GasPress = 0x0A,
    TimeStamp = 0x0B,
    Deco = 0x0C,
    Configuration = 0x0D,
    FrcTimestamp = 0x10,
    Continuation = 0x13,
    ScrubberTemp = 0x14,
    Caloriq1B = ScrubberTemp, // the same type's name in logging format 1
    GasMixesEx = 0x19,
    GasPressEx = 0x1A,
    TimeStampUw = 0x1B,
    WarmRestart = 0x1C,
    ColdRestart = 0x1D,
    DiverId = 0x20,
    TissueN1 = 0x21,
    TissueN2 = 0x22,
    TissueN3 = 0x23,
    TissueH1 = 0x24,
    TissueH2 = 0x25,
    TissueH3 = 0x26,
    SolenoidC1 = 0x30,
    SolenoidC2 = 0x31,
    SolenoidInjt = 0x32, // "Solenoid C1 P" in logging format 1
    SolenoidC2P = 0x33,
    Co2Test = 0x40,
    BatteryGauge1 = 0x41,
    BatteryGauge2 = 0x42,
    Co2CalibrationFormat1 = BatteryGauge2, // the same type's meaning in logging format 1
    Ppo2Booster = 0x46,
    CalibO2 = 0x52,
    CalibCo2 = 0x53,
    DpsCoeff = 0x58,
    DpsMeas = 0x59,
    LogRecord = 0x70, // the handset's log-book record; no counter
    PowerOff = 0x7F,
    LastSessionRecord = PowerOff,

    // Dive information the user entered, kept in the log file.
    FirstInformation = 0x80,
    InfoLocation = 0x80,
    InfoDiveSite = 0x81,
    InfoVisibility = 0x82,
    InfoPartner = 0x83,
    InfoDiveBoat = 0x84,
    InfoLatLong = 0x85,
    InfoWeather = 0x86,
    InfoWindDirection = 0x87,
    InfoWindSpeed = 0x88,
    InfoSeaState = 0x89,
    InfoDiveTypeFlags = 0x8B,
    InfoOtherText = 0x8C,
    InfoNotes = 0x8D,
    InfoDiveNumber = 0x8E,
    LastInformation = 0x8E,

    // Gas management records.
    FirstGasRecord = 0xA0,
    LastGasRecord = 0xAC,

    // The user's lines (dive information, gas management and the types kept free for them): what
    // a log file carries in its user-data block.
    FirstUserLine = FirstInformation,
    LastUserLine = 0xAF,

    // Copies of unit memory carried in a log file: an address line, then its data lines.
    SysDataAddress = 0xB0,
    SysData = 0xB1,
    // The diver's data for the dive-alert service.
    DanData = 0xD0,

    // A type pair that could not be read.
    Unreadable = 0xFF,
};

} // namespace RecordType
