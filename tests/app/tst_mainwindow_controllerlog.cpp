// Extract Controller Logging in the main window, on a log whose record file carries the first
// controller's logging memory: the CSV beside the log lists every 16-byte record of that memory,
// raw and decoded, with dates counted from the start-of-dive record; the window reports the
// save. The expected rows are written out here from the record layout, not by the exporter.

#include "app/mainwindow.h"
#include "tests/support/guitest/modalresponder.h"
#include "tests/support/guitest/windowtestmain.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The controller's logging memory as the record file's catalogue block holds it (device 0xB2,
// item 13), all erased but for one dive: its start (kind 99), one sensor record (kind 102) and
// its end (kind 104). Time-stamped records of logging format 3 carry a 48-bit counter in bytes
// 1-6 (1/4096 s, least significant byte first), the dive number in bytes 7-8 (most significant
// first), then day, month, year - 2000, hour, minute and second.
QByteArray loggingMemory()
{
    QByteArray memory(0x3800, '\xFF');
    const quint8 start[16] = {99, 0x00, 0x10, 0, 0, 0, 0, 0x00, 0x07, 5, 3, 24, 9, 30, 15, 0};
    // Cells 0.98, 1.01, 0.99 bar, average 0.99; batteries 160/40 and 156/40 V; five flag bytes.
    const quint8 sensor[16] = {102, 0x00, 0xB0, 0, 0, 98, 101, 99, 99, 160, 156, 1, 2, 3, 7, 15};
    const quint8 end[16] = {104, 0x00, 0x70, 0x04, 0, 0, 0, 0x00, 0x07, 5, 3, 24, 9, 31, 25, 0};
    memory.replace(0, 16, QByteArray(reinterpret_cast<const char *>(start), 16));
    memory.replace(16, 16, QByteArray(reinterpret_cast<const char *>(sensor), 16));
    memory.replace(32, 16, QByteArray(reinterpret_cast<const char *>(end), 16));
    return memory;
}

QString headerLine()
{
    QString line = QStringLiteral("Record ID, FRC");
    for (int i = 1; i <= 16; ++i)
        line += QStringLiteral(",Byte %1").arg(i, 2, 10, QLatin1Char('0'));
    return line
        + QStringLiteral(",Dive Number,Date / Time,Sensor 1,Sensor 2,Sensor 3,O2 Avg,Battery 1,"
                         "Battery 2,Errors,Config Flags,Status Flags,Cell Validation,"
                         "System Validation");
}

QStringList expectedLines(int records)
{
    QStringList lines = {QStringLiteral("Controller 1"), headerLine(),
                         // Counter 4096 ticks: 1 s; dates count from this record.
                         QStringLiteral("0x63,1.000,0x63,0x00,0x10,0x00,0x00,0x00,0x00,0x00,0x07,"
                                        "0x05,0x03,0x18,0x09,0x1E,0x0F,0x00,7,05/03/2024 9:30:15"),
                         // 11 s: ten seconds after the start.
                         QStringLiteral("0x66,11.000,0x66,0x00,0xB0,0x00,0x00,0x62,0x65,0x63,0x63,"
                                        "0xA0,0x9C,0x01,0x02,0x03,0x07,0x0F,,05/03/2024 9:30:25,"
                                        "0.98,1.01,0.99,0.99,4.0,3.9,0x01,0x02,0x03,0x07,0x0F"),
                         // 0x47000 ticks: 71 s.
                         QStringLiteral("0x68,71.000,0x68,0x00,0x70,0x04,0x00,0x00,0x00,0x00,0x07,"
                                        "0x05,0x03,0x18,0x09,0x1F,0x19,0x00,7,05/03/2024 9:31:25")};
    // Erased slots: the kind, a counter of all ones and the raw bytes, nothing decoded.
    QString erased = QStringLiteral("0xFF,1048576.000");
    for (int i = 0; i < 16; ++i)
        erased += QStringLiteral(",0xFF");
    erased += QStringLiteral(",,");
    for (int i = 3; i < records; ++i)
        lines << erased;
    // The second controller's memory is not in the file: its section lists as many records, all
    // zero, dated from the first of January 2017 as nothing starts a dive there.
    lines << QStringLiteral("Controller 2") << headerLine();
    QString zero = QStringLiteral("0x00,0.000");
    for (int i = 0; i < 16; ++i)
        zero += QStringLiteral(",0x00");
    zero += QStringLiteral(",,01/01/2017 0:00:00");
    for (int i = 0; i < records; ++i)
        lines << zero;
    return lines;
}

} // namespace

class tst_MainWindowControllerLog : public QObject
{
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }
    void extractWritesTheRecords();
};

void tst_MainWindowControllerLog::extractWritesTheRecords()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("logging.ccl"));
    DiveLogBuilder builder = DiveLogBuilder::shortDive();
    RecordFixtureBuilder records = builder.recordFile();
    const QByteArray memory = loggingMemory();
    records.addCatalogueBlock(0xB2, 13, memory);
    QVERIFY(records.writeText(path));

    MainWindow window;
    QAction *extract = nullptr;
    const QList<QAction *> actions = window.findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == QStringLiteral("Extract Controller Logging"))
            extract = action;
    }
    QVERIFY(extract);
    QVERIFY(!extract->isEnabled());
    window.autoOpenFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(extract->isEnabled(), 20000);

    ModalResponder responder;
    responder.when(QStringLiteral("ok")).clickButton(QStringLiteral("okBtn"));
    extract->trigger();
    QVERIFY2(responder.errors().isEmpty(), qPrintable(responder.errors().join("; ")));
    QVERIFY(responder.allStepsDone());
    QVERIFY(responder.seen().constFirst().labels.contains(
        QStringLiteral("Controller Logging File logging-ControllerLogs.csv Saved Ok")));

    QFile csv(dir.filePath(QStringLiteral("logging-ControllerLogs.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    const QStringList lines = text.chopped(1).split(QLatin1Char('\n'));
    const QStringList expected = expectedLines(int(memory.size() / 16));
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines.at(i), expected.at(i));
}

VY_WINDOW_TEST_MAIN(tst_MainWindowControllerLog)
#include "tst_mainwindow_controllerlog.moc"
