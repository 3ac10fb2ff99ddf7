#include "logmodel/uddfprofilewriter.h"

#include "core/helpers.h"
#include "logmodel/logsample.h"
#include "logmodel/uddfwriter.h"

namespace {

constexpr double UnknownTime = -1.0;
constexpr double OpenWindowEnd = 999999.0;
// Settings closer than this to the last written value count as unchanged.
constexpr double SettingTolerance = 0.001;
// Waypoints closer than this in time and depth count as the same point.
constexpr double DuplicateTolerance = 0.0001;
// The surface points before and after the profile lie this far from their neighbour.
constexpr double SurfaceStep = 0.001;
// Bits of the suppression mask; events of higher bits are never suppressed.
constexpr int SuppressibleBits = 24;

struct EventRow
{
    int bit;
    const char *ref;
    const char *level;
    const char *type;
};

// Bits 31 and 33 raise no event.
constexpr EventRow EventTable[] = {
    {0, "c1", "w", "cell_01_invalid"},
    {1, "c1", "w", "cell_02_invalid"},
    {2, "c1", "w", "cell_03_invalid"},
    {3, "c1", "c", "ppo2_warning"},
    {4, "c1", "c", "cell_warning"},
    {5, "c1", "a", "battery_low"},
    {6, "c1", "w", "oxygen_low"},
    {7, "c1", "w", "oxygen_high"},
    {8, "c2", "w", "cell_01_invalid"},
    {9, "c2", "w", "cell_02_invalid"},
    {10, "c2", "w", "cell_03_invalid"},
    {11, "c2", "c", "ppo2_warning"},
    {12, "c2", "c", "cell_warning"},
    {13, "c2", "a", "battery_low"},
    {14, "c2", "w", "oxygen_low"},
    {15, "c2", "w", "oxygen_high"},
    {16, "display", "c", "ascent_fast"},
    {17, "display", "c", "ceiling_violation"},
    {18, "display", "a", "cns_exposure"},
    {19, "display", "a", "otu_exposure"},
    {20, "display", "c", "scrubber_alert"},
    {21, "display", "a", "dive_start_error"},
    {22, "display", "c", "co2_alert"},
    {23, "display", "w", "deco_missed"},
    {24, "display", "w", "oc_oxygen_high"},
    {25, "display", "w", "oc_oxygen_low"},
    {26, "display", "e", "depth_sensor_intermittent"},
    {27, "display", "e", "depth_sensor_failed"},
    {28, "display", "w", "scrubber_alarm"},
    {29, "display", "w", "co2_alarm"},
    {30, "display", "w", "depth_alarm"},
    {32, "display", "c", "deco_alarm"},
    {34, "display", "c", "gas_density_alert"},
    {35, "display", "w", "gas_density_alarm"},
};

const char *const CellRefs[UddfWaypoint::Cells]
    = {"o2sensor_c1_1", "o2sensor_c1_2", "o2sensor_c1_3",
       "o2sensor_c2_1", "o2sensor_c2_2", "o2sensor_c2_3"};
const char *const BatteryRefs[UddfWaypoint::Batteries]
    = {"battery_c1_1", "battery_c1_2", "battery_c2_1", "battery_c2_2"};

bool isUnknown(double time)
{
    return ApproxEqual(time, UnknownTime, SettingTolerance);
}

} // namespace

UddfProfileWriter::UddfProfileWriter(UddfWriter &writer, bool scrubberMonitor,
                                     unsigned definedMixes, double startOfDiveTime,
                                     double endOfDiveTime)
    : m_writer(writer),
      m_scrubber(scrubberMonitor),
      m_definedMixes(definedMixes),
      m_start(startOfDiveTime),
      m_end(endOfDiveTime)
{
    if (isUnknown(m_start) || isUnknown(m_end)) {
        m_start = 0.0;
        m_end = OpenWindowEnd;
    }
}

void UddfProfileWriter::writeSamples(const QList<LogSample *> &samples)
{
    for (const LogSample *sample : samples)
        if (sample)
            addSample(*sample);
    finish();
}

void UddfProfileWriter::addSample(const LogSample &sample)
{
    const double t = sample.m_time;
    if (!(t >= m_start && t <= m_end))
        return;
    m_working = UddfWaypoint::fromSample(sample, m_start, m_definedMixes);

    if (m_working.depth > 0 && m_first) {
        UddfWaypoint surface = m_working;
        surface.depth = 0.0;
        writeUddfWaypoints(surface, true);
        m_working.divetime += SurfaceStep;
        m_first = false;
    }
    if (ApproxEqual(m_working.divetime, m_lastDivetime, DuplicateTolerance)
        && ApproxEqual(m_working.depth, m_lastDepth, DuplicateTolerance)) {
        m_pending = true;
        return;
    }
    writeUddfWaypoints(m_working, m_first);
    m_first = false;
    m_pending = false;
    m_lastDivetime = m_working.divetime;
    m_lastDepth = m_working.depth;
}

void UddfProfileWriter::finish()
{
    if (m_pending) {
        writeUddfWaypoints(m_working, false);
        m_pending = false;
    }
    if (m_working.depth > 0) {
        UddfWaypoint surface = m_working;
        surface.depth = 0.0;
        surface.divetime += SurfaceStep;
        writeUddfWaypoints(surface, false);
    }
}

void UddfProfileWriter::writeValue(const QString &name, const QString &attribute,
                                   const QString &value, const QString &text)
{
    m_writer.writeStartElement(name);
    m_writer.writeAttribute(attribute, value);
    m_writer.writeCharacters(text);
    m_writer.writeEndElement();
}

void UddfProfileWriter::writeUddfWaypoints(const UddfWaypoint &w, bool first)
{
    if (first) {
        m_lastDivemode.clear();
        m_lastSwitchmix.clear();
        m_lastSetpoint = m_lastGfHigh = m_lastGfLow = -1.0;
    }
    m_writer.writeStartElement(QStringLiteral("waypoint"));
    m_writer.writeTextElement(QStringLiteral("depth"), UddfWriter::fixed(w.depth, 1));
    m_writer.writeTextElement(QStringLiteral("divetime"), UddfWriter::fixed(w.divetime, 1));
    if (w.divemode != m_lastDivemode) {
        m_writer.writeEmptyElement(QStringLiteral("divemode"));
        m_writer.writeAttribute(QStringLiteral("type"), w.divemode);
        m_lastDivemode = w.divemode;
    }
    // Only a mix the document defines is referred to; an unknown diluent keeps the last one.
    if (!w.switchmix.isEmpty() && w.switchmix != m_lastSwitchmix) {
        m_writer.writeEmptyElement(QStringLiteral("switchmix"));
        m_writer.writeAttribute(QStringLiteral("ref"), w.switchmix);
        m_lastSwitchmix = w.switchmix;
    }
    if (!ApproxEqual(w.setpo2, m_lastSetpoint, SettingTolerance)) {
        writeValue(QStringLiteral("setpo2"), QStringLiteral("setby"), QStringLiteral("computer"),
                   UddfWriter::fixed(w.setpo2, 1));
        m_lastSetpoint = w.setpo2;
    }
    for (int i = 0; i < UddfWaypoint::Cells; ++i)
        writeValue(QStringLiteral("ppo2"), QStringLiteral("ref"), QLatin1String(CellRefs[i]),
                   UddfWriter::fixed(w.ppo2[std::size_t(i)], 1));
    for (int i = 0; i < UddfWaypoint::Batteries; ++i)
        writeValue(QStringLiteral("batteryvoltage"), QStringLiteral("ref"),
                   QLatin1String(BatteryRefs[i]), UddfWriter::fixed(w.battery[std::size_t(i)], 1));
    m_writer.writeTextElement(QStringLiteral("temperature"), UddfWriter::fixed(w.temperature, 1));
    if (!ApproxEqual(w.setgfhigh, m_lastGfHigh, SettingTolerance)) {
        m_writer.writeTextElement(QStringLiteral("setgfhigh"), UddfWriter::fixed(w.setgfhigh, 2));
        m_lastGfHigh = w.setgfhigh;
    }
    if (!ApproxEqual(w.setgflow, m_lastGfLow, SettingTolerance)) {
        m_writer.writeTextElement(QStringLiteral("setgflow"), UddfWriter::fixed(w.setgflow, 2));
        m_lastGfLow = w.setgflow;
    }
    m_writer.writeTextElement(QStringLiteral("gradientfactor"),
                              UddfWriter::fixed(w.gradientfactor, 2));
    m_writer.writeTextElement(QStringLiteral("cns"), UddfWriter::fixed(w.cns, 2));
    m_writer.writeTextElement(QStringLiteral("otu"), UddfWriter::fixed(w.otu, 1));
    if (w.nodecotime > 0) {
        m_writer.writeTextElement(QStringLiteral("nodecotime"), UddfWriter::fixed(w.nodecotime, 1));
    } else if (w.timetosurface > 0) {
        m_writer.writeTextElement(QStringLiteral("timetosurface"),
                                  UddfWriter::fixed(w.timetosurface, 1));
        m_writer.writeEmptyElement(QStringLiteral("decostop"));
        m_writer.writeAttribute(QStringLiteral("kind"), QStringLiteral("mandatory"));
        m_writer.writeAttribute(QStringLiteral("decodepth"), UddfWriter::fixed(w.decostopDepth, 1));
        m_writer.writeAttribute(QStringLiteral("duration"),
                                UddfWriter::fixed(w.decostopDuration, 1));
    }
    if (m_scrubber) {
        m_writer.writeStartElement(QStringLiteral("scrubber"));
        m_writer.writeAttribute(QStringLiteral("ref"), QStringLiteral("caloriq"));
        m_writer.writeAttribute(QStringLiteral("units"), QString());
        m_writer.writeCharacters(QString::number(w.scrubber));
        m_writer.writeEndElement();
    }
    for (const EventRow &row : EventTable)
        writeUddfEvents(w, row.bit, QLatin1String(row.ref), QLatin1String(row.level),
                        QLatin1String(row.type));
    m_writer.writeEndElement();
}

void UddfProfileWriter::writeUddfEvents(const UddfWaypoint &w, int bit, const QString &ref,
                                        const QString &level, const QString &type)
{
    if (bit < 0 || bit > 63)
        return;
    const quint64 mask = quint64(1) << bit;
    if (!(w.errorFlags & mask))
        return;
    const bool suppressed = bit < SuppressibleBits && (w.statusFlags & mask);
    m_writer.writeEmptyElement(QStringLiteral("info"));
    m_writer.writeAttribute(QStringLiteral("ref"), ref);
    m_writer.writeAttribute(QStringLiteral("level"), level);
    m_writer.writeAttribute(QStringLiteral("type"),
                            suppressed ? type + QStringLiteral("_suppressed") : type);
}
