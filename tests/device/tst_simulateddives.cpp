// The dives the simulated rebreather of `scripts/run --simulated-rebreather` serves, downloaded
// as the README's road downloads them and opened: each is a rebreather dive its owner would
// recognise, with cells reading close to a setpoint that changes with the phase of the dive,
// diluent and bail-out gases with a switch between them, water temperature, batteries,
// decompression, oxygen exposure, tissue loadings and one short alarm, and the five differ.

#include "downloadtestrig.h"

#include "logmodel/logsample.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"
#include "tests/support/devicesim/simscenario.h"

#include <QDir>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// How far a cell may read from its setpoint: a few hundredths of drift.
constexpr double CellTolerance = 0.1;
// How long the loop takes to follow a change of setpoint, during which the cells lag behind.
constexpr double SetpointSettleSeconds = 120;

struct DiveSummary
{
    QString file;
    double maxDepth = 0;
    double minutes = 0;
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
    }

    void downloadedDivesLookLikeRebreatherDives()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        QString error;
        QVERIFY2(
            SimScenario::applyFile(
                QStringLiteral(VY_DEVICESIM_SCENARIOS "/simulated-rebreather.scn"), sim, &error),
            qPrintable(error));
        // The scenario paces the line as the real one is; the dives are the same without.
        sim.setLink(SimLinkProfile::immediate());

        QVERIFY(rig.readLogBook(false));
        QCOMPARE(rig.logBook()->Count(), 5);
        rig.logBook()->SelectAll();
        QVERIFY(rig.selectionChanged());
        QTemporaryDir folder;
        QVERIFY(rig.download(folder.path()));
        const QStringList files
            = QDir(folder.path()).entryList({QStringLiteral("*.ccl")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 5);

        QList<DiveSummary> dives;
        int divesWithStops = 0;
        for (const QString &name : files) {
            const QString path = folder.filePath(name);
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
        QCOMPARE(depths.size(), 5);
        QCOMPARE(lengths.size(), 5);
        QVERIFY2(divesWithStops >= 2, qPrintable(QString::number(divesWithStops)));
    }
};

QTEST_GUILESS_MAIN(tst_SimulatedDives)
#include "tst_simulateddives.moc"
