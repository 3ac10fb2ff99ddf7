// The device status dialog: the texts and the warning and error borders it gives each unit's
// values, its stored size, and end to end the snapshot the connection dialog's status button
// shows of a simulated rebreather.

#include "session/devicestatus.h"
#include "tests/session/sessionrig.h"
#include "tests/support/guitest/modalresponder.h"

#include <QLabel>
#include <QtTest>

using namespace SessionRig;

namespace {

// The exact style sheet of a warning cell; the checks compare whole strings, so any change of
// spacing or order in the dialog's sheet fails them.
const QString Warning = QStringLiteral(
    "border: 2px solid orange; border-radius: 5px; font: bold 12px; color: white; padding: 3px");
// The same text as Warning but with a red border, marking an error.
const QString Error = QStringLiteral(
    "border: 2px solid red; border-radius: 5px; font: bold 12px; color: white; padding: 3px");

// Suffixes in the order the checks index columns; a label's object name is the unit plus a suffix,
// so "c1" with column 2 gives "c1CodeDate".
const char *const Columns[] = {"Serial", "CodeVersion", "CodeDate", "CodeValidity"};

// Returns null when no label has that name; fields() checks for that, while fromTheStatusButton
// uses the result directly.
QLabel *cell(QWidget *dialog, const QString &unit, int column)
{
    return dialog->findChild<QLabel *>(unit + QLatin1String(Columns[column]));
}

} // namespace

class tst_DeviceStatusDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareApplication(); }
    // Clears stored settings before each test, so a geometry saved in one test cannot size the
    // dialog in another.
    void init() { QSettings().clear(); }

    // The display is absent; C1 carries every kind of mark, C2 the values that mark nothing.
    void fields()
    {
        DeviceStatus dialog;
        // With the display absent, its serial text is ignored and its version cell reads "No
        // Device Detected".
        dialog.m_displayPresent = false;
        dialog.m_displaySerial = QStringLiteral("ignored");
        dialog.m_c1Present = true;
        dialog.m_c1Serial = QStringLiteral("12A111111111");
        dialog.m_c1CodeVersion = QStringLiteral("07.00.03");
        dialog.m_c1CodeDate = QStringLiteral("14/06/2023");
        dialog.m_c1CodeValid = false;
        dialog.m_c2Present = true;
        dialog.m_c2Serial = QStringLiteral("XX - Invalid");
        dialog.m_c2CodeVersion = QStringLiteral("07.00.02");
        dialog.m_c2CodeDate = QStringLiteral("01/02/2022");
        dialog.m_c2CodeValid = true;
        // Twelve entries copied into the dialog; the styles expected below are what updateFields
        // must derive from these values.
        const int statuses[DeviceStatus::StatusEntries] = {3, 3, 3, 3, 2, 3, 1, 3, 0, 1, 2, 5};
        std::copy(std::begin(statuses), std::end(statuses), dialog.m_deviceStatus);
        // Must succeed before any label is read.
        QVERIFY(dialog.updateFields());

        const QStringList expected[] = {
            {"", "No Device Detected", "", ""},
            {"12A111111111", "07.00.03", "14/06/2023", "Invalid"},
            {"XX - Invalid", "07.00.02", "01/02/2022", "Valid"},
        };
        // One row per unit and one column per Columns entry; an empty string means the cell
        // carries no style.
        const QString styles[3][4] = {
            {"", "", "", ""},
            {Warning, Error, "", Error},
            {"", "", Warning, ""},
        };
        const QString units[] = {"display", "c1", "c2"};
        for (int u = 0; u < 3; ++u) {
            for (int c = 0; c < 4; ++c) {
                QLabel *label = cell(&dialog, units[u], c);
                QVERIFY(label);
                // The cell's object name, so a failed check says which cell differs.
                const QByteArray where = (units[u] + QLatin1String(Columns[c])).toLatin1();
                QVERIFY2(label->text() == expected[u].at(c), where);
                QVERIFY2(label->styleSheet() == styles[u][c], where);
            }
        }
    }

    void geometryKeptWhateverCloses_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close button") << false;
        QTest::newRow("escape") << true;
    }
    void geometryKeptWhateverCloses()
    {
        QFETCH(bool, escape);
        {
            DeviceStatus dialog;
            dialog.show();
            dialog.resize(800, 300);
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog.findChild<QPushButton *>("closeBtn"), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        }
        QVERIFY(!QSettings().value("Settings/Geometry Device Status").toByteArray().isEmpty());
        DeviceStatus again;
        // A new dialog reopens at the stored 800 by 300, since init cleared the settings only
        // before the test began.
        QCOMPARE(again.size(), QSize(800, 300));
    }

    // The status button of a connected rebreather shows the worker's snapshot; a controller with
    // a serial number of the wrong form is marked " - Invalid".
    void fromTheStatusButton()
    {
        WorkerHarness harness;
        QVERIFY(harness.start());
        DeviceSimulator sim;
        seed(sim, QStringLiteral("12A345678901"));
        SimUnit odd;
        odd.serialNumber = QStringLiteral("XY0000000001");
        SimRig::seedUnit(sim, SimBus::C2, odd);
        QVERIFY(sim.start());
        setPorts({simulatedPort(QStringLiteral("COM4"), sim)});
        rememberPort(sim.portPath(), QStringLiteral("COM4"));
        ConnectDialog connect(harness.worker);
        connect.show();
        // Connecting to the simulator can take a while, so this waits up to 20 seconds for
        // CONNECTED.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(&connect), QStringLiteral("CONNECTED"), 20000);

        QStringList texts;
        ModalResponder responder;
        // Collects the texts unit by unit in column order, so the index is unit times four plus
        // column: display 0 to 3, c1 4 to 7, c2 8 to 11.
        responder.when(QStringLiteral("DeviceStatus")).run([&texts](QWidget *dialog) {
            for (const QString unit : {"display", "c1", "c2"})
                for (int c = 0; c < 4; ++c)
                    texts << cell(dialog, unit, c)->text();
        });
        // Closing the dialog lets the click on the status button below return.
        responder.clickButton(QStringLiteral("closeBtn"));
        QTest::mouseClick(widget(&connect, "statusBtn"), Qt::LeftButton);
        QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
        QVERIFY(responder.allStepsDone());
        QCOMPARE(texts.size(), 12);
        QCOMPARE(texts.at(0), QStringLiteral("12A345678901"));
        QCOMPARE(texts.at(4), QStringLiteral("12A345678901"));
        // The c2 serial does not have the expected form, so " - Invalid" is appended.
        QCOMPARE(texts.at(8), QStringLiteral("XY0000000001 - Invalid"));
        // Index 3 is the display's code validity.
        QCOMPARE(texts.at(3), QStringLiteral("Valid"));
        QVERIFY(!texts.at(1).isEmpty() && !texts.at(2).isEmpty());
    }
};

QTEST_MAIN(tst_DeviceStatusDialog)
#include "tst_devicestatusdialog.moc"
