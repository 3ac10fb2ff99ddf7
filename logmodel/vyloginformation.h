#pragma once

#include "logmodel/logdatetime.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What the diver tells about a dive (place, company, conditions, kinds of dive, notes) as the
// log's dive-information lines carry it, plus the summary figures of the session the log shows.
// Edits through the setters emit modified(true); loading and clearing emit nothing.
class VyLogInformation : public QObject
{
    Q_OBJECT

public:
    static constexpr int DiveTypeCount = 20;
    static constexpr int AlarmCount = 40;

    // Dive-type flag indexes with a meaning of their own.
    static constexpr int DiveTypeOther = 18;
    static constexpr int DiveTypeDpv = 19;

    explicit VyLogInformation(QObject *parent = nullptr);

    void clear();

    // --- The diver's information -------------------------------------------------------------
    const QString &location() const { return m_location; }
    const QString &diveSite() const { return m_diveSite; }
    const QString &visibility() const { return m_visibility; }
    const QString &partner() const { return m_partner; }
    const QString &diveBoat() const { return m_diveBoat; }
    const QString &diveNumber() const { return m_diveNumber; }
    const QString &otherText() const { return m_otherText; }
    const QString &notes() const { return m_notes; }
    int weather() const { return m_weather; }
    int windDirection() const { return m_windDirection; }
    int windSpeed() const { return m_windSpeed; }
    int seaState() const { return m_seaState; }
    // False for an index outside 0-19.
    bool diveTypeFlag(int index) const;
    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }

    void setLocation(const QString &text);
    void setDiveSite(const QString &text);
    void setVisibility(const QString &text);
    void setPartner(const QString &text);
    void setDiveBoat(const QString &text);
    void setDiveNumber(const QString &text);
    void setOtherText(const QString &text);
    void setNotes(const QString &text);
    void setWeather(int code);
    void setWindDirection(int code);
    void setWindSpeed(int code);
    void setSeaState(int code);
    // An index outside 0-19 is ignored.
    void setDiveTypeFlag(int index, bool set);
    // Changes smaller than a millionth of a degree are not edits.
    void setLatitude(double degrees);
    void setLongitude(double degrees);

    QString weatherText() const;
    QString windDirectionText() const;
    QString windSpeedText() const;
    QString seaStateText() const;
    QString diveTypeText() const;
    QString latLongText() const;

    // --- Dive-information lines ----------------------------------------------------------------
    QString locationLine() const;
    QString diveSiteLine() const;
    QString visibilityLine() const;
    QString partnerLine() const;
    QString diveBoatLine() const;
    QString latLongLine() const;
    QString weatherLine() const;
    QString windDirectionLine() const;
    QString windSpeedLine() const;
    QString seaStateLine() const;
    QString diveTypeFlagsLine() const;
    QString otherTextLine() const;
    QString notesLine() const;
    QString diveNumberLine() const;
    // Every line above, in the order of their record types, as a saved log holds them.
    QStringList lines() const;

    static QString textLine(const QString &type, const QString &text);
    static QString numberLine(const QString &type, int code);

    // Applies one dive-information line (record types 0x80-0x8E); emits nothing.
    void decodeLine(int recordType, const QString &line);

    // --- Reading one line as the Dive Information form shows it -------------------------------
    // The four conditions the diver picks from a list; the stored code is the index of the entry.
    enum class Condition { Weather, WindDirection, WindSpeed, SeaState };
    // The entries of a condition's list as the form shows them, in the current language.
    static QStringList conditionChoices(Condition condition);
    // Whether a record type holds a text the diver typed: Location, Dive Site, Visibility,
    // Partner, Dive Boat, Lat/Long, the "Other" dive type, Notes and Dive Number.
    static bool isTextRecord(int recordType);
    // What the form shows for one dive-information line: the text of a text line, read as the
    // log is loaded (its characters between the type pair and the check pair, each pair one
    // Latin-1 character, a last single digit one of its own), the entry a
    // condition line's code picks (empty for a code outside the list). No value for every other
    // line, nor for a condition line of the wrong length, which loading ignores.
    static std::optional<QString> shownText(int recordType, const QString &line);

    // Bit i set when alarm counter i (0-39) is above 0.
    quint64 alarmMask() const;

    // --- Summary of the shown session, written by the log's summary ----------------------------
    int m_surfaceInterval = 0; // seconds; -1 when the summary has no valid interval
    double m_peakCns = 0;
    double m_peakOtu = 0;
    double m_gfLow = 0;
    double m_gfHigh = 0;
    double m_conservatism = 0;
    double m_highestC1Ppo2 = 0;
    double m_lowestC1Ppo2 = 0;
    double m_highestC2Ppo2 = 0;
    double m_lowestC2Ppo2 = 0;
    double m_highestPpo2 = 0; // of the controller in use
    double m_lowestPpo2 = 0;
    double m_peakSetpoint = 0;
    double m_maxDepth = 0;
    double m_averageDepth = 0;
    double m_maxAmbientPressure = 0;
    double m_airTemperature = 0;
    double m_atmosphericPressure = 0;
    double m_lowestTemperature = 0;
    double m_diveTime = 0;
    QString m_durationText1;
    QString m_durationText2;
    QString m_diveTimeText;
    QString m_surfaceIntervalText;
    int m_totalTimeSwitchedOn = 0; // minutes
    int m_totalDiveTime = 0; // minutes
    int m_elapsedOnTime = 0; // minutes
    int m_logDiveNumber = 0;
    int m_absorbentType = 0;
    int m_equipmentFlags = 0;
    std::array<int, AlarmCount> m_alarmCounters {};
    bool m_summaryPresent = false;
    bool m_coldRestartSeen = false;
    bool m_warmRestartSeen = false;
    LogDateTime m_diveDateTime;

signals:
    void modified(bool modified);

private:
    void storeText(QString &field, const QString &text);
    void storeCode(int &field, int code);
    void storePosition(double &field, double degrees);
    void decodePosition(const QString &line);

    // How a dive-information line carries its value.
    enum class LineKind {
        Text, // a text the diver typed
        Position, // the position, typed as a text and read into the latitude and longitude
        Code, // the index of the entry the diver chose from a condition's list
        DiveTypeFlags, // one pair a dive-type flag
    };
    // One dive-information line: its record type, how it carries its value and where the value
    // lives. Reading, writing and showing a line all look it up here.
    struct InformationLine
    {
        int type;
        LineKind kind;
        QString VyLogInformation::*text; // the field of a Text line
        int VyLogInformation::*code; // the field of a Code line
        Condition condition; // the list a Code line's code picks its entry from
    };
    static const InformationLine InformationLines[];
    static const InformationLine *informationLine(int recordType);
    static QString payloadText(const QString &line);
    QString lineText(const InformationLine &line) const;
    QString writtenLine(int recordType) const;

    QString m_location;
    QString m_diveSite;
    QString m_visibility;
    QString m_partner;
    QString m_diveBoat;
    QString m_diveNumber;
    QString m_otherText;
    QString m_notes;
    int m_weather = 0;
    int m_windDirection = 0;
    int m_windSpeed = 0;
    int m_seaState = 0;
    std::array<bool, DiveTypeCount> m_diveTypeFlags {};
    double m_latitude = 0;
    double m_longitude = 0;
};
