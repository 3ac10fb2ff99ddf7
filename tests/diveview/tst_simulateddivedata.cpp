// The data page over the dives of the simulated rebreather (`scripts/run --simulated-rebreather`,
// the README's road), built as the simulator builds them: a dive's rows begin with its Start of
// Dive and the change to dive mode written with it, end with its End of Dive and the change back,
// and between them list the readings on the unit's beat, one row each, with a second row where a
// change of mode (the bail-out and the return to the loop) was written with a reading. No reading
// shares the second the dive starts or ends.

#include "diveview/tabdata.h"
#include "logmodel/vylog.h"
#include "logmodel/vylogsession.h"
#include "tests/support/guitest/programlook.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// The simulator's dives: one a day from 1 June 2024, each starting at 08:00 in the logging
// format of its colour display.
constexpr int Format = 2;
const QDateTime FirstStart(QDate(2024, 6, 1), QTime(8, 0));
constexpr int Interval = 10;

QStringList column(const QTreeWidget *tree, int column)
{
    QStringList texts;
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        texts << tree->topLevelItem(row)->text(column);
    return texts;
}

QString seconds(int value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

class tst_SimulatedDiveData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(ProgramLook::apply(), QString());
        DiveLogBuilder log(Format);
        log.setNextDiveNumber(1);
        for (int i = 0; i < DiveLogBuilder::LogBookDives; ++i) {
            const DiveLogBuilder::Dive dive = DiveLogBuilder::logBookDive(i);
            QCOMPARE(dive.sampleInterval, Interval);
            const int surfaceBefore = dive.surfaceBeforeSeconds / Interval * Interval;
            log.setNextPowerOn(FirstStart.addDays(i).addSecs(-surfaceBefore));
            log.addDive(dive);
            m_durations << log.truth().last().diveTimeSeconds;
            QList<int> changes;
            bool openCircuit = false;
            for (const DiveLogBuilder::GasSwitch &change : dive.gasSwitches) {
                if (change.openCircuit != openCircuit)
                    changes << change.second;
                openCircuit = change.openCircuit;
            }
            m_modeChanges << changes;
        }
        const QString path = m_dir.filePath(QStringLiteral("dives.ccl"));
        QVERIFY(log.writeText(path));
        m_log = QSharedPointer<VyLog>::create();
        QCOMPARE(m_log->loadFile(path), int(VyLog::LoadOk));
        QCOMPARE(m_log->sessions().size(), DiveLogBuilder::LogBookDives);
    }

    void rowTimes_data()
    {
        QTest::addColumn<int>("dive");
        for (int i = 0; i < DiveLogBuilder::LogBookDives; ++i)
            QTest::addRow("%d June", i + 1) << i;
    }
    void rowTimes()
    {
        QFETCH(int, dive);
        m_log->setCurrentSession(dive);
        tabData tab;
        tab.setLog(m_log);
        tab.update();
        const auto *tree = tab.findChild<QTreeWidget *>(QStringLiteral("data"));
        const QStringList times = column(tree, 0);
        const QStringList depths = column(tree, 1);
        const int duration = m_durations.at(dive);
        const int rows = int(times.size());

        // The Start of Dive and the change to dive mode; then the first reading, under water.
        QCOMPARE(times.mid(0, 3), QStringList({"0.0", "0.0", seconds(Interval)}));
        QVERIFY2(depths.at(2).toDouble() > 1.0, qPrintable(depths.at(2)));
        // The last reading, still under water, then the End of Dive at 0.9 m (the log model's
        // depth for it) and the change back.
        QCOMPARE(times.mid(rows - 3),
                 QStringList({seconds(duration - Interval), seconds(duration), seconds(duration)}));
        QVERIFY2(depths.at(rows - 3).toDouble() > 0, qPrintable(depths.at(rows - 3)));
        QCOMPARE(depths.mid(rows - 2), QStringList({"0.9", "0.9"}));
        // Between them the readings, one each interval, and the changes of mode.
        QStringList between;
        for (int t = Interval; t < duration; t += Interval) {
            between << seconds(t);
            if (m_modeChanges.at(dive).contains(t))
                between << seconds(t);
        }
        QCOMPARE(m_modeChanges.at(dive).size(), 2);
        QCOMPARE(times.mid(2, rows - 4), between);
    }

private:
    QTemporaryDir m_dir;
    QSharedPointer<VyLog> m_log;
    QList<int> m_durations;
    QList<QList<int>> m_modeChanges; // seconds into each dive
};

QTEST_MAIN(tst_SimulatedDiveData)
#include "tst_simulateddivedata.moc"
