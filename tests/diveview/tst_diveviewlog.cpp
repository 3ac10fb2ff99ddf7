// The dive view on real logs: a 90-minute multi-level dive written by the log builder in each
// logging format, loaded by the log model and read through DiveViewLog, as the window reads it.
// What the replica and the panel read at chosen times (depth, gas through a bail-out and back,
// ceiling, batteries, tissues, solenoid firings) and the alarm masks of every flag byte.

#include "diveview/activedata.h"
#include "diveview/alarmlayer.h"
#include "diveview/diveviewlog.h"
#include "logmodel/logsample.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <qcustomplot.h>

class tst_DiveViewLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsTheDive_data();
    void readsTheDive();
    void alarmsOfEveryFlagByte_data();
    void alarmsOfEveryFlagByte();

private:
    QSharedPointer<VyLog> load(int format);
    QTemporaryDir m_dir;
    QSharedPointer<VyLog> m_logs[4];
};

void tst_DiveViewLog::initTestCase()
{
    for (int format = 1; format <= 3; ++format) {
        DiveLogBuilder builder(format);
        builder.addDive(DiveLogBuilder::multiLevelDive(format));
        const QString path = m_dir.filePath(QStringLiteral("format%1.ccl").arg(format));
        QVERIFY(builder.writeText(path));
        m_logs[format] = QSharedPointer<VyLog>::create();
        QCOMPARE(m_logs[format]->loadFile(path), int(VyLog::LoadOk));
        QVERIFY(m_logs[format]->currentSession());
    }
}

void tst_DiveViewLog::readsTheDive_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("format 1") << 1;
    QTest::newRow("format 2") << 2;
    QTest::newRow("format 3") << 3;
}

void tst_DiveViewLog::readsTheDive()
{
    QFETCH(int, format);
    DiveViewLog view;
    view.show(m_logs[format], true);
    QVERIFY(view.samples());
    const VyLogSession &session = *m_logs[format]->currentSession();
    const double start = session.startOfDiveTime();
    const ViewSource &samples = *view.samples();
    const auto at = [&](double diveSecond) {
        ViewSample sample;
        [&] {
            QVERIFY(samples.sampleAt(samples.sampleIndexAtTime(start + diveSecond), &sample));
        }();
        return sample;
    };

    // Levels: 40 m at 10 minutes, 30 m at 25, 21 m at 35 (on open circuit), 6 m at 70.
    const ViewSample bottom = at(600);
    QVERIFY(std::abs(bottom.depth - 40) < 0.05);
    QVERIFY(!bottom.openCircuit);
    // Diluent 1: air in format 1, 21/35 in formats 2-3.
    QCOMPARE(int(bottom.gasO2), 21);
    QCOMPARE(int(bottom.gasHe), format == 1 ? 0 : 35);
    QVERIFY(std::abs(at(1500).depth - 30) < 0.05);
    // Diluent 2 from 1300 s, bail-out to open circuit at 2000 s, back on the loop at 2600 s.
    QCOMPARE(int(at(1500).gasO2), 50);
    const ViewSample bailedOut = at(2130);
    QVERIFY(std::abs(bailedOut.depth - 21) < 0.05);
    QVERIFY(bailedOut.openCircuit);
    QCOMPARE(int(bailedOut.gasO2), 50);
    QVERIFY(!at(2700).openCircuit);
    QCOMPARE(int(at(2700).gasO2), 21);
    // Decompression: a ceiling after the deep part, cleared near the end.
    QVERIFY(bailedOut.decoCeiling >= 3);
    QVERIFY(bailedOut.ttsMinutes > 0);
    QCOMPARE(at(5300).decoCeiling, 0.0);
    QCOMPARE(bailedOut.maxDepth, 40.0);
    // Batteries fall from 6.3 V towards 5.9 V; the cells drift around the setpoint.
    QVERIFY(bottom.battery[0] > 5.9 && bottom.battery[0] <= 6.3);
    QVERIFY(at(5000).battery[0] < bottom.battery[0]);
    QVERIFY(std::abs(bottom.ppo2[0] - 1.3) <= 0.031);

    // The panel reads the bail-out gas by its number in the session's gas table (formats 2-3
    // carry the table; format 1 names the mix only).
    ActiveData::Texts texts;
    QVERIFY(ActiveData::compute(samples, 2130, start, true, &texts));
    QCOMPARE(texts.gas, format == 1 ? QStringLiteral("GAS 50%Nx") : QStringLiteral("GAS 2 50%Nx"));
    QCOMPARE(texts.depth, QStringLiteral("21.0 (m)"));

    // Solenoid firings of both controllers while under water.
    QVERIFY(session.solenoidC1().size() > 100);
    QVERIFY(session.solenoidC2().size() > 100);
    if (format >= 2) {
        // Tissues and battery gauges, and the scrubber gauge of the probe.
        const VyLogSession::TissueLoadings deep =
                session.sampleTissues(samples.sampleIndexAtTime(start + 900));
        QVERIFY(deep.nitrogen[0] > deep.nitrogen[15]);
        QVERIFY(deep.helium[0] > 0);
        QVERIFY(session.batteries().size() >= 18);
        QCOMPARE(int(at(100).devices), 0x7F);
        QCOMPARE(int(at(5000).devices) & 0x3F, 0x01);
    }
}

void tst_DiveViewLog::alarmsOfEveryFlagByte_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<double>("second");
    QTest::addColumn<int>("bit");
    for (int format = 1; format <= 3; ++format) {
        const QByteArray f = "format " + QByteArray::number(format);
        QTest::newRow(f + ", C1 Cell Warning") << format << 720.0 << 4;
        QTest::newRow(f + ", C2 Battery Low") << format << 1530.0 << 13;
        QTest::newRow(f + ", Ceiling Violation") << format << 2150.0 << 17;
        QTest::newRow(f + ", Scrubber Alert") << format << 3315.0 << 20;
    }
    // The second display byte: in format 1 it comes with the Mode Change records (not with the
    // PPO2 records), in formats 2-3 with every PPO2 record.
    for (int format = 1; format <= 3; ++format) {
        QTest::newRow("format " + QByteArray::number(format) + ", Scrubber Alarm")
            << format << 3960.0 << 28;
    }
    QTest::newRow("format 2, Gas Density Alert") << 2 << 4530.0 << 34;
    QTest::newRow("format 3, Gas Density Alert") << 3 << 4530.0 << 34;
}

void tst_DiveViewLog::alarmsOfEveryFlagByte()
{
    QFETCH(int, format);
    QFETCH(double, second);
    QFETCH(int, bit);
    DiveViewLog view;
    view.show(m_logs[format], true);
    QCustomPlot plot;
    AlarmLayer alarms;
    const double start = view.profile().diveStartTime();
    alarms.buildAlarmStates(&plot, view.profile(), start);
    quint64 active = 0;
    quint64 suppressed = 0;
    QVERIFY(alarms.alarmMasksAtTime(second, &active, &suppressed));
    QVERIFY2(active & (quint64(1) << bit), qPrintable(QString::number(active, 16)));
    // The dive's own list counts it too.
    QVERIFY(view.alarmMask() & (quint64(1) << bit));
    // And it is not active long before.
    QVERIFY(alarms.alarmMasksAtTime(300, &active, &suppressed));
    QCOMPARE(active & (quint64(1) << bit), quint64(0));
}

QTEST_MAIN(tst_DiveViewLog)
#include "tst_diveviewlog.moc"
