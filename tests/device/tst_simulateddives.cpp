// The dives the simulated rebreather of `scripts/run --simulated-rebreather` serves, downloaded
// as the README's road downloads them and opened: each is a rebreather dive its owner would
// recognise, with cells reading close to a setpoint that changes with the phase of the dive,
// diluent and bail-out gases with a switch between them, water temperature, batteries,
// decompression, oxygen exposure, tissue loadings and one short alarm, and the five differ.

#include "downloadtestrig.h"

#include "core/recordtypes.h"
#include "diveview/tissuepressurechart.h"
#include "logmodel/logsample.h"
#include "logmodel/tissuetracker.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogbattery.h"
#include "logmodel/vylogsession.h"
#include "tests/support/devicesim/simscenario.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <qcustomplot.h>

#include <array>
#include <cmath>
#include <tuple>

namespace {

// The partial pressures of oxygen (bar) a diver can breathe: below the first one hypoxia, above
// the second the risk of an oxygen convulsion.
constexpr double BreathableOxygenLow = 0.18;
constexpr double BreathableOxygenHigh = 1.6;

// The six cells' readings in hundredths of a bar, C1 then C2.
using CellReadings = std::array<int, 2 * LogSample::Cells>;

// A battery gauge's state of charge and capacities as the raw record view decodes its line.
struct GaugeText
{
    double full = -1;
    double remaining = -1;
    double charge = -1;
};

GaugeText gaugeText(const QString &decoded)
{
    static const QRegularExpression fields(
        QStringLiteral("Full Cap (\\d+) mAH, Cap (\\d+) mAH, SOC (\\d+) %"));
    const QRegularExpressionMatch match = fields.match(decoded);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toDouble(), match.captured(2).toDouble(),
            match.captured(3).toDouble()};
}

// Air as the diver breathes it before the dive: its nitrogen fraction.
constexpr double AirNitrogen = 0.79;
// How far a recorded tissue loading may lie from the one the program tracks over the samples
// (the cells' drift about the loop's oxygen, the readings' rounding).
constexpr double TrackedTolerance = 0.03;

// How far a cell may read from its setpoint: a few hundredths of drift.
constexpr double CellTolerance = 0.1;
// How long the loop takes to follow a change of setpoint, during which the cells lag behind.
constexpr double SetpointSettleSeconds = 120;

struct DiveSummary
{
    QString file;
    double maxDepth = 0;
    double minutes = 0;
    // The cells at each second into the dive.
    QHash<int, CellReadings> cells;
};

} // namespace

class tst_SimulatedDives : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        QSettings().clear();
        downloadTheRoadsDives();
    }

    void downloadedDivesLookLikeRebreatherDives()
    {
        QList<DiveSummary> dives;
        int divesWithStops = 0;
        for (const QString &name : std::as_const(m_files)) {
            const QString path = m_folder.filePath(name);
            VyLog log;
            QCOMPARE(log.loadFile(path), 0);
            const VyLogSession *session = log.currentSession();
            QVERIFY2(session, qPrintable(name));

            DiveSummary summary;
            summary.file = name;
            QSet<int> setpoints; // hundredths of a bar
            QSet<int> gases; // O2 * 1000 + He, with 100000 added in open circuit
            bool openCircuit = false;
            bool ceiling = false;
            int alarmSamples = 0;
            int diveSamples = 0;
            double lastCns = 0;
            double firstBattery = -1;
            double lastBattery = -1;
            double coldest = 100;
            double warmest = -100;
            int middle = -1;
            double setpointChanged = -SetpointSettleSeconds;
            double lastSetpoint = -1;
            const QList<LogSample *> &samples = session->samples();
            for (int i = 0; i < samples.size(); ++i) {
                const LogSample &s = *samples.at(i);
                if (!s.m_hasPpo2Record || s.depth() < 1.0)
                    continue;
                ++diveSamples;
                if (middle < 0 && s.m_time > session->startOfDiveTime() + 600)
                    middle = i;
                summary.maxDepth = std::max(summary.maxDepth, s.depth());
                const double setpoint = s.m_setpoint;
                QVERIFY2(setpoint >= 0.4 && setpoint <= 1.6,
                         qPrintable(QStringLiteral("%1 at %2 s: setpoint %3")
                                        .arg(name)
                                        .arg(s.m_time)
                                        .arg(setpoint)));
                setpoints.insert(qRound(setpoint * 100));
                if (setpoint != lastSetpoint) {
                    setpointChanged = s.m_time;
                    lastSetpoint = setpoint;
                }
                const bool settled = s.m_time - setpointChanged >= SetpointSettleSeconds;
                for (int cell = 0; settled && cell < LogSample::Cells; ++cell) {
                    for (const double reading :
                         {double(s.m_cellPpo2C1[cell]), double(s.m_cellPpo2C2[cell])}) {
                        QVERIFY2(std::abs(reading - setpoint) <= CellTolerance,
                                 qPrintable(QStringLiteral("%1 at %2 s: cell %3 reads %4 at "
                                                           "setpoint %5")
                                                .arg(name)
                                                .arg(s.m_time)
                                                .arg(cell + 1)
                                                .arg(reading)
                                                .arg(setpoint)));
                    }
                }
                const int o2 = qRound(double(s.m_gasInUseO2));
                const int he = qRound(double(s.m_gasInUseHe));
                QVERIFY2(o2 >= 10 && o2 + he <= 100,
                         qPrintable(QStringLiteral("%1 at %2 s: gas %3/%4")
                                        .arg(name)
                                        .arg(s.m_time)
                                        .arg(o2)
                                        .arg(he)));
                gases.insert(o2 * 1000 + he + (s.isOpenCircuit() ? 100000 : 0));
                openCircuit = openCircuit || s.isOpenCircuit();
                const double temperature = s.m_ambientTemperature;
                coldest = std::min(coldest, temperature);
                warmest = std::max(warmest, temperature);
                QVERIFY2(
                    s.batteryVoltage(0) > 3.0,
                    qPrintable(
                        QStringLiteral("%1: battery %2 V").arg(name).arg(s.batteryVoltage(0))));
                ceiling = ceiling || s.decoCeiling() > 0;
                alarmSamples += s.errorFlags() != 0;
                lastCns = s.cnsPercent();
                if (s.isOpenCircuit()) {
                    // Bailed out, the diver breathes the gas itself at the depth's pressure.
                    const double ppo2 = o2 / 100.0 * double(s.m_ambientPressure) / 1000.0;
                    QVERIFY2(ppo2 >= BreathableOxygenLow && ppo2 <= BreathableOxygenHigh,
                             qPrintable(QStringLiteral("%1 at %2 s, %3 m: bailed out to %4/%5, "
                                                       "%6 bar of oxygen")
                                            .arg(name)
                                            .arg(s.m_time - session->startOfDiveTime())
                                            .arg(s.depth(), 0, 'f', 1)
                                            .arg(o2)
                                            .arg(he)
                                            .arg(ppo2, 0, 'f', 2)));
                }
                CellReadings readings {};
                for (int cell = 0; cell < LogSample::Cells; ++cell) {
                    readings[size_t(cell)] = qRound(double(s.m_cellPpo2C1[cell]) * 100);
                    readings[size_t(cell + LogSample::Cells)]
                        = qRound(double(s.m_cellPpo2C2[cell]) * 100);
                }
                summary.cells.insert(qRound(s.m_time - session->startOfDiveTime()), readings);
                if (firstBattery < 0)
                    firstBattery = s.batteryVoltage(0);
                lastBattery = s.batteryVoltage(0);
            }
            // The batteries run down over the dive.
            QVERIFY2(lastBattery < firstBattery,
                     qPrintable(QStringLiteral("%1: battery %2 V at the start, %3 V at the end")
                                    .arg(name)
                                    .arg(firstBattery)
                                    .arg(lastBattery)));
            // The fuel gauges, in the model and as the raw record view reads them: a state of
            // charge within 0-100 % that falls, and no more charge left than the battery holds.
            QStringList gauges;
            double lastCharge[2] = {101, 101};
            int gaugeLines = 0;
            for (const QString &line : log.lines()) {
                const int type = line.left(2).toInt(nullptr, 16);
                if (type != RecordType::BatteryGauge1 && type != RecordType::BatteryGauge2)
                    continue;
                const int gauge = type - RecordType::BatteryGauge1;
                const GaugeText text = gaugeText(log.decodeRecord(line));
                ++gaugeLines;
                if (text.charge < 0 || text.charge > 100 || text.remaining > text.full
                    || text.charge > lastCharge[gauge])
                    gauges << log.decodeRecord(line);
                lastCharge[gauge] = text.charge;
            }
            QVERIFY2(gaugeLines >= 4, qPrintable(name));
            QVERIFY2(gauges.isEmpty(),
                     qPrintable(name + QStringLiteral(": ") + gauges.join(QStringLiteral("; "))));
            const OwnedList<VyLogBattery> &batteries = session->batteries();
            QVERIFY2(batteries.size() >= 4, qPrintable(name));
            for (int i = 0; i < batteries.size(); ++i) {
                const VyLogBattery &battery = *batteries.at(i);
                QVERIFY(battery.m_stateOfCharge > 0 && battery.m_stateOfCharge <= 100);
                QVERIFY(battery.m_remainingCapacity <= battery.m_fullCapacity);
            }
            summary.minutes = (session->endOfDiveTime() - session->startOfDiveTime()) / 60;
            const QString facts = QStringLiteral("%1: %2 m, %3 min, setpoints %4, %5 gases")
                                      .arg(name)
                                      .arg(summary.maxDepth, 0, 'f', 1)
                                      .arg(summary.minutes, 0, 'f', 0)
                                      .arg(setpoints.size())
                                      .arg(gases.size());
            QVERIFY2(diveSamples >= 100, qPrintable(facts));
            // A low setpoint on the way down and up, a high one at depth.
            QVERIFY2(setpoints.size() >= 2, qPrintable(facts));
            // The diluent, then a bail-out to open circuit and back.
            QVERIFY2(gases.size() >= 2 && openCircuit, qPrintable(facts));
            QVERIFY2(coldest >= 2 && warmest <= 32 && warmest > coldest, qPrintable(facts));
            QVERIFY2(lastCns > 0, qPrintable(facts));
            // One short alarm: a few samples, not the dive.
            QVERIFY2(alarmSamples > 0 && alarmSamples < diveSamples / 10, qPrintable(facts));
            QVERIFY(middle >= 0);
            const VyLogSession::TissueLoadings tissues = session->sampleTissues(middle);
            QVERIFY2(tissues.nitrogen[0] > 0, qPrintable(facts));
            divesWithStops += ceiling;
            dives << summary;
        }

        QSet<int> depths;
        QSet<int> lengths;
        for (const DiveSummary &dive : dives) {
            depths.insert(qRound(dive.maxDepth));
            lengths.insert(qRound(dive.minutes));
        }
        // Each dive's cells read their own values: two dives do not show the same six readings
        // at most of the seconds they have in common.
        for (int a = 0; a < dives.size(); ++a) {
            for (int b = a + 1; b < dives.size(); ++b) {
                int common = 0;
                int same = 0;
                for (auto it = dives.at(a).cells.cbegin(); it != dives.at(a).cells.cend(); ++it) {
                    const auto other = dives.at(b).cells.constFind(it.key());
                    if (other == dives.at(b).cells.cend())
                        continue;
                    ++common;
                    same += other.value() == it.value();
                }
                QVERIFY2(common > 100 && same < common / 4,
                         qPrintable(QStringLiteral("%1 and %2: the same cells at %3 of %4 seconds")
                                        .arg(dives.at(a).file, dives.at(b).file)
                                        .arg(same)
                                        .arg(common)));
            }
        }

        QCOMPARE(depths.size(), 5);
        QCOMPARE(lengths.size(), 5);
        QVERIFY2(divesWithStops >= 2, qPrintable(QString::number(divesWithStops)));
    }

    // The tissue records of each dive follow what the dive breathes: the diver starts saturated
    // with air at the surface, takes up helium only where a gas has helium, and the recorded
    // loadings are those of the depths, gases and oxygen the samples show, tracked from that
    // start; a dive without stops keeps every compartment under its limit all along.
    void tissuesFollowTheDivesGasesAndDepths()
    {
        int heliumDives = 0;
        int noStopDives = 0;
        for (const QString &name : std::as_const(m_files)) {
            VyLog log;
            QCOMPARE(log.loadFile(m_folder.filePath(name)), 0);
            const VyLogSession *session = log.currentSession();
            QVERIFY2(session && session->tissuesKnown(), qPrintable(name));
            const QList<LogSample *> &samples = session->samples();
            const auto inDive = [session](const LogSample &s) {
                return s.m_time >= session->startOfDiveTime()
                    && s.m_time < session->endOfDiveTime();
            };
            // Where a failure was found: the log, the time into the dive and the depth.
            const auto where = [&name, session](const LogSample &s, int compartment) {
                return QStringLiteral("%1 at %2 s, %3 m, compartment %4")
                    .arg(name)
                    .arg(s.m_time - session->startOfDiveTime())
                    .arg(s.depth(), 0, 'f', 1)
                    .arg(compartment + 1);
            };
            const auto recorded = [](const LogSample &s) {
                return s.m_tissueSource == LogSample::TissuesOwn && s.state().m_tissueN2[0] > 0;
            };
            bool helium = false;
            bool stops = false;
            int first = -1;
            for (int i = 0; i < samples.size(); ++i) {
                const LogSample &s = *samples.at(i);
                if (!inDive(s))
                    continue;
                helium = helium || s.m_gasInUseHe > 0;
                stops = stops || s.decoCeiling() > 0;
                if (first < 0 && recorded(s))
                    first = i;
            }
            QVERIFY2(first >= 0, qPrintable(name));
            heliumDives += helium;

            // At the start of the dive: saturated with air at the surface.
            const LogSample &start = *samples.at(first);
            const double surface = start.m_decoSurfacePressure;
            QVERIFY2(surface > 900, qPrintable(name));
            const double saturated = AirNitrogen * (surface - TissueTracker::WaterVapourPressure);
            double nitrogen[TissueTracker::CompartmentCount];
            double heliumLoad[TissueTracker::CompartmentCount];
            for (int c = 0; c < TissueTracker::CompartmentCount; ++c) {
                nitrogen[c] = start.state().m_tissueN2[c];
                heliumLoad[c] = start.state().m_tissueHe[c];
                QVERIFY2(std::abs(nitrogen[c] - saturated) < 10 && heliumLoad[c] == 0,
                         qPrintable(QStringLiteral("%1, compartment %2 at the start: %3 mbar of "
                                                   "nitrogen and %4 of helium")
                                        .arg(name)
                                        .arg(c + 1)
                                        .arg(nitrogen[c])
                                        .arg(heliumLoad[c])));
            }

            // Along the dive: every recorded loading is what the profile and gases give.
            double deepest = 0;
            double fastestHelium = 0;
            double fastestNitrogen = 0;
            for (int i = first + 1; i < samples.size() && inDive(*samples.at(i)); ++i) {
                const LogSample &q = *samples.at(i - 1);
                const LogSample &r = *samples.at(i);
                const TissueTracker::BreathingGas gas = TissueTracker::breathingGas(
                    q.m_gasInUseO2, q.m_gasInUseHe, !q.isOpenCircuit(), true,
                    (q.ppo2(3) + r.ppo2(3)) / 2);
                QVERIFY(TissueTracker::advance(nitrogen, heliumLoad, r.m_time - q.m_time,
                                               (q.m_ambientPressure + r.m_ambientPressure) / 2, gas,
                                               nitrogen, heliumLoad));
                deepest = std::max(deepest, r.depth());
                const VyLogSession::TissueLoadings loadings = session->sampleTissues(i);
                fastestNitrogen = std::max(fastestNitrogen, loadings.nitrogen[0]);
                fastestHelium = std::max(fastestHelium, loadings.helium[0]);
                for (int c = 0; c < TissueTracker::CompartmentCount; ++c) {
                    // Without helium in any gas, none in any compartment.
                    QVERIFY2(helium || loadings.helium[c] == 0,
                             qPrintable(QStringLiteral("%1: %2 mbar of helium, breathing none")
                                            .arg(where(r, c))
                                            .arg(loadings.helium[c])));
                    if (recorded(r)) {
                        for (const auto &[load, tracked, gasName] :
                             {std::tuple(loadings.nitrogen[c], nitrogen[c], "nitrogen"),
                              std::tuple(loadings.helium[c], heliumLoad[c], "helium")}) {
                            QVERIFY2(std::abs(load - tracked) <= TrackedTolerance * tracked + 10,
                                     qPrintable(QStringLiteral("%1: %2 mbar of %3 recorded, the "
                                                               "dive's gases give %4")
                                                    .arg(where(r, c))
                                                    .arg(load, 0, 'f', 0)
                                                    .arg(QLatin1String(gasName))
                                                    .arg(tracked, 0, 'f', 0)));
                        }
                    }
                    if (!stops) {
                        // The tissue chart's bars stay under the limit line.
                        const TissuePressureChart::Column column
                            = TissuePressureChart::percentOfLimit(c, loadings.nitrogen[c],
                                                                  loadings.helium[c], surface,
                                                                  r.state().m_gfHigh);
                        QVERIFY2(column.nitrogen + column.helium < 100,
                                 qPrintable(QStringLiteral("%1: %2 % of its limit in a dive "
                                                           "without stops")
                                                .arg(where(r, c))
                                                .arg(column.nitrogen + column.helium, 0, 'f', 0)));
                    }
                }
            }
            // At depth the fast compartment takes up the gases breathed.
            QVERIFY2(deepest > 10 && fastestNitrogen > saturated, qPrintable(name));
            QVERIFY2(!helium || fastestHelium > 300, qPrintable(name));
            noStopDives += !stops;
        }
        // The road's dives: air and a trimix diluent, with and without stops.
        QVERIFY(heliumDives >= 1 && heliumDives < m_files.size());
        QVERIFY(noStopDives >= 1);
    }

private:
    // Downloads the dives of the README's road from the simulated rebreather into m_folder, as
    // the download dialog does.
    void downloadTheRoadsDives()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        // Seeded before the worker connects: seeding holds the simulator, and a presence check of
        // the worker's that waited for it past its time-out would end the connection.
        QString error;
        QVERIFY2(
            SimScenario::applyFile(
                QStringLiteral(VY_DEVICESIM_SCENARIOS "/simulated-rebreather.scn"), sim, &error),
            qPrintable(error));
        // The scenario paces the line as the real one is; the dives are the same without.
        sim.setLink(SimLinkProfile::immediate());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));

        QVERIFY(rig.readLogBook(false));
        QCOMPARE(rig.logBook()->Count(), 5);
        rig.logBook()->SelectAll();
        QVERIFY(rig.selectionChanged());
        QVERIFY(rig.download(m_folder.path()));
        m_files
            = QDir(m_folder.path()).entryList({QStringLiteral("*.ccl")}, QDir::Files, QDir::Name);
        QCOMPARE(m_files.size(), 5);
    }

    QTemporaryDir m_folder;
    QStringList m_files; // the downloaded logs' names, in order
};

QTEST_GUILESS_MAIN(tst_SimulatedDives)
#include "tst_simulateddives.moc"
