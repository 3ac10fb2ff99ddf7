#include "logmodel/uddfprofilewriter.h"

#include "core/helpers.h"
#include "logmodel/logsample.h"
#include "logmodel/uddfwriter.h"

#include <QStringList>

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
    // The UDDF alarm keyword that fits the event.
    const char *alarm;
};

// Bits 31 and 33 raise no event.
constexpr EventRow EventTable[] = {
    {0, "c1", "w", "cell_01_invalid", "error"},
    {1, "c1", "w", "cell_02_invalid", "error"},
    {2, "c1", "w", "cell_03_invalid", "error"},
    {3, "c1", "c", "ppo2_warning", "error"},
    {4, "c1", "c", "cell_warning", "error"},
    {5, "c1", "a", "battery_low", "error"},
    {6, "c1", "w", "oxygen_low", "error"},
    {7, "c1", "w", "oxygen_high", "error"},
    {8, "c2", "w", "cell_01_invalid", "error"},
    {9, "c2", "w", "cell_02_invalid", "error"},
    {10, "c2", "w", "cell_03_invalid", "error"},
    {11, "c2", "c", "ppo2_warning", "error"},
    {12, "c2", "c", "cell_warning", "error"},
    {13, "c2", "a", "battery_low", "error"},
    {14, "c2", "w", "oxygen_low", "error"},
    {15, "c2", "w", "oxygen_high", "error"},
    {16, "display", "c", "ascent_fast", "ascent"},
    {17, "display", "c", "ceiling_violation", "deco"},
    {18, "display", "a", "cns_exposure", "error"},
    {19, "display", "a", "otu_exposure", "error"},
    {20, "display", "c", "scrubber_alert", "error"},
    {21, "display", "a", "dive_start_error", "error"},
    {22, "display", "c", "co2_alert", "error"},
    {23, "display", "w", "deco_missed", "deco"},
    {24, "display", "w", "oc_oxygen_high", "error"},
    {25, "display", "w", "oc_oxygen_low", "error"},
    {26, "display", "e", "depth_sensor_intermittent", "error"},
    {27, "display", "e", "depth_sensor_failed", "error"},
    {28, "display", "w", "scrubber_alarm", "error"},
    {29, "display", "w", "co2_alarm", "error"},
    {30, "display", "w", "depth_alarm", "error"},
    {32, "display", "c", "deco_alarm", "deco"},
    {34, "display", "c", "gas_density_alert", "error"},
    {35, "display", "w", "gas_density_alarm", "error"},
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

QString UddfProfileWriter::alarmKeyword(int bit)
{
    for (const EventRow &row : EventTable)
        if (row.bit == bit)
            return QLatin1String(row.alarm);
    return QString();
}

void UddfProfileWriter::writeSamples(const QList<LogSample *> &samples)
{
    for (const LogSample *sample : samples)
        if (sample)
            addSample(*sample);
    finish();
}

bool UddfProfileWriter::settingsChanged(const UddfWaypoint &w) const
{
    const UddfWaypoint &current = m_pending ? m_pendingPoint : m_lastWritten;
    if (m_first && !m_pending)
        return true;
    return w.divemode != current.divemode
        || (!w.switchmix.isEmpty() && w.switchmix != current.switchmix)
        || !ApproxEqual(w.setpo2, current.setpo2, SettingTolerance)
        || (w.gradientFactorsKnown
            && (!ApproxEqual(w.setgfhigh, current.setgfhigh, SettingTolerance)
                || !ApproxEqual(w.setgflow, current.setgflow, SettingTolerance)));
}

void UddfProfileWriter::addSample(const LogSample &sample)
{
    const double t = sample.m_time;
    if (!(t >= m_start && t <= m_end))
        return;
    UddfWaypoint w = UddfWaypoint::fromSample(sample, m_start, m_definedMixes);
    w.temperatureKnown = w.temperatureKnown || m_temperatureRecorded;

    if (m_pending && ApproxEqual(w.divetime, m_pendingPoint.divetime, DuplicateTolerance)) {
        // The same moment: a measurement replaces the held one; another record brings its
        // settings to it.
        if (w.measurement) {
            m_pendingPoint = w;
            m_lastMeasuredDepth = w.depth;
        } else {
            m_pendingPoint.divemode = w.divemode;
            if (!w.switchmix.isEmpty())
                m_pendingPoint.switchmix = w.switchmix;
            m_pendingPoint.setpo2 = w.setpo2;
            if (w.gradientFactorsKnown) {
                m_pendingPoint.setgflow = w.setgflow;
                m_pendingPoint.setgfhigh = w.setgfhigh;
                m_pendingPoint.gradientFactorsKnown = true;
            }
        }
        return;
    }
    // A record that is no measurement makes a waypoint only for a change of setting, at the
    // depth last measured.
    if (!w.measurement) {
        if (!settingsChanged(w))
            return;
        w.depth = m_lastMeasuredDepth;
    } else {
        m_lastMeasuredDepth = w.depth;
    }
    // Time runs forward only: a sample before the last written waypoint is left out.
    const bool anyBefore = m_pending || !m_first;
    if (anyBefore && w.divetime < (m_pending ? m_pendingPoint.divetime : m_lastWritten.divetime))
        return;
    flush();
    m_pendingPoint = w;
    m_pending = true;
}

void UddfProfileWriter::flush()
{
    if (!m_pending)
        return;
    m_pending = false;
    UddfWaypoint w = m_pendingPoint;
    if (m_first && w.depth > 0) {
        UddfWaypoint surface = w;
        surface.depth = 0.0;
        writeUddfWaypoints(surface, true);
        w.divetime += SurfaceStep;
        m_first = false;
    }
    writeUddfWaypoints(w, m_first);
    m_first = false;
    m_lastWritten = w;
}

void UddfProfileWriter::finish()
{
    flush();
    if (!m_first && m_lastWritten.depth > 0) {
        UddfWaypoint surface = m_lastWritten;
        surface.depth = 0.0;
        surface.divetime += SurfaceStep;
        writeUddfWaypoints(surface, false);
        m_lastWritten = surface;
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

QString UddfProfileWriter::divetimeText(double divetime)
{
    // One decimal as a rule; more where one would not rise above the last written time (the
    // surface points 0.001 s from their neighbour).
    QString text = UddfWriter::fixed(divetime, 1);
    if (m_lastDivetimeWritten >= 0 && text.toDouble() <= m_lastDivetimeWritten) {
        text = UddfWriter::fixed(divetime, 3);
        if (text.toDouble() <= m_lastDivetimeWritten)
            text = UddfWriter::shortest(divetime);
    }
    m_lastDivetimeWritten = text.toDouble();
    return text;
}

// Children in the order of the UDDF 3.3.0 waypoint.
void UddfProfileWriter::writeUddfWaypoints(const UddfWaypoint &w, bool first)
{
    if (first) {
        m_lastDivemode.clear();
        m_lastSwitchmix.clear();
        m_lastSetpoint = m_lastGfHigh = m_lastGfLow = -1.0;
        m_lastDivetimeWritten = -1.0;
    }
    m_writer.writeStartElement(QStringLiteral("waypoint"));
    writeUddfEvents(w, true);
    for (int i = 0; i < UddfWaypoint::Batteries; ++i)
        writeValue(QStringLiteral("batteryvoltage"), QStringLiteral("ref"),
                   QLatin1String(BatteryRefs[i]), UddfWriter::fixed(w.battery[std::size_t(i)], 1));
    m_writer.writeTextElement(QStringLiteral("cns"), UddfWriter::fixed(w.cns, 2));
    const bool deco = !(w.nodecotime > 0) && w.timetosurface > 0;
    if (deco) {
        m_writer.writeEmptyElement(QStringLiteral("decostop"));
        m_writer.writeAttribute(QStringLiteral("kind"), QStringLiteral("mandatory"));
        m_writer.writeAttribute(QStringLiteral("decodepth"), UddfWriter::fixed(w.decostopDepth, 1));
        m_writer.writeAttribute(QStringLiteral("duration"),
                                UddfWriter::fixed(w.decostopDuration, 1));
    }
    m_writer.writeTextElement(QStringLiteral("depth"), UddfWriter::fixed(w.depth, 1));
    m_writer.writeTextElement(QStringLiteral("divetime"), divetimeText(w.divetime));
    writeUddfEvents(w, false);
    m_writer.writeTextElement(QStringLiteral("otu"), UddfWriter::fixed(w.otu, 1));
    if (w.gradientFactorsKnown) {
        if (!ApproxEqual(w.setgfhigh, m_lastGfHigh, SettingTolerance)) {
            m_writer.writeTextElement(QStringLiteral("setgfhigh"),
                                      UddfWriter::fixed(w.setgfhigh, 2));
            m_lastGfHigh = w.setgfhigh;
        }
        if (!ApproxEqual(w.setgflow, m_lastGfLow, SettingTolerance)) {
            m_writer.writeTextElement(QStringLiteral("setgflow"), UddfWriter::fixed(w.setgflow, 2));
            m_lastGfLow = w.setgflow;
        }
    }
    if (deco)
        m_writer.writeTextElement(QStringLiteral("timetosurface"),
                                  UddfWriter::fixed(w.timetosurface, 1));
    if (m_scrubber) {
        m_writer.writeStartElement(QStringLiteral("scrubber"));
        m_writer.writeAttribute(QStringLiteral("ref"), QStringLiteral("caloriq"));
        m_writer.writeAttribute(QStringLiteral("units"), QString());
        m_writer.writeCharacters(QString::number(w.scrubber));
        m_writer.writeEndElement();
    }
    if (!ApproxEqual(w.setpo2, m_lastSetpoint, SettingTolerance)) {
        writeValue(QStringLiteral("setpo2"), QStringLiteral("setby"), QStringLiteral("computer"),
                   UddfWriter::fixed(w.setpo2, 1));
        m_lastSetpoint = w.setpo2;
    }
    // Only a mix the document defines is referred to; an unknown diluent keeps the last one.
    if (!w.switchmix.isEmpty() && w.switchmix != m_lastSwitchmix) {
        m_writer.writeEmptyElement(QStringLiteral("switchmix"));
        m_writer.writeAttribute(QStringLiteral("ref"), w.switchmix);
        m_lastSwitchmix = w.switchmix;
    }
    if (w.temperatureKnown)
        m_writer.writeTextElement(QStringLiteral("temperature"),
                                  UddfWriter::fixed(w.temperature, 1));
    if (w.divemode != m_lastDivemode) {
        m_writer.writeEmptyElement(QStringLiteral("divemode"));
        m_writer.writeAttribute(QStringLiteral("type"), w.divemode);
        m_lastDivemode = w.divemode;
    }
    m_writer.writeTextElement(QStringLiteral("gradientfactor"),
                              UddfWriter::fixed(w.gradientfactor, 2));
    for (int i = 0; i < UddfWaypoint::Cells; ++i)
        writeValue(QStringLiteral("ppo2"), QStringLiteral("ref"), QLatin1String(CellRefs[i]),
                   UddfWriter::fixed(w.ppo2[std::size_t(i)], 1));
    if (w.nodecotime > 0)
        m_writer.writeTextElement(QStringLiteral("nodecotime"), UddfWriter::fixed(w.nodecotime, 1));
    m_writer.writeEndElement();
}

// With alarms set, one "alarm" per keyword of the events raised (a suppressed event raised
// none); otherwise one "info" per event in table order with the unit, level and type of its
// row. The type gets "_suppressed" when the same bit of the status flags (the suppression
// mask) is set.
void UddfProfileWriter::writeUddfEvents(const UddfWaypoint &w, bool alarms)
{
    if (!w.errorFlags)
        return;
    QStringList keywords;
    for (const EventRow &row : EventTable) {
        const quint64 mask = quint64(1) << row.bit;
        if (!(w.errorFlags & mask))
            continue;
        const bool suppressed = row.bit < SuppressibleBits && (w.statusFlags & mask);
        if (alarms) {
            const QString keyword = QLatin1String(row.alarm);
            if (!suppressed && !keywords.contains(keyword))
                keywords << keyword;
            continue;
        }
        // An info refers to one element of the document: events of one moment from several
        // units are an info each, never one whose ref lists the units.
        m_writer.writeEmptyElement(QStringLiteral("info"));
        m_writer.writeAttribute(QStringLiteral("ref"), QLatin1String(row.ref));
        m_writer.writeAttribute(QStringLiteral("level"), QLatin1String(row.level));
        QString type = QLatin1String(row.type);
        if (suppressed)
            type += QStringLiteral("_suppressed");
        m_writer.writeAttribute(QStringLiteral("type"), type);
    }
    for (const QString &keyword : keywords)
        m_writer.writeTextElement(QStringLiteral("alarm"), keyword);
}
