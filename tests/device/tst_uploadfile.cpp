// Loading update files: the two forms, the refusals with their exact texts, malformed and
// hostile record lines, loaded images against the generator's, and the worker's announcement of
// a loaded file (description, device check, time estimate) against the simulated rebreather.

#include "device/uploaddata.h"
#include "device/uploadfilereader.h"
#include "tests/device/workerharness.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simrig.h"
#include "tests/support/updatefiles/updatefilebuilder.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using B = UpdateFileBuilder;

// Expected refusal for a text file that is not in the secured form, compared character for
// character with the worker's result.
const QString OldFormat = "~~~The file selected is an old file format that is no longer "
                          "supported~~~Please download the latest version from the Vy website "
                          "with the filename suffix _S";

// One data record (type 0) at the given address, built by the generator so that its byte count and
// checksum are right.
QString data(quint32 address, const QByteArray &bytes)
{
    return B::hexRecord(0, address, bytes);
}

// Deterministic bytes for a seed, so the same call builds a file's data and the bytes a test
// expects back; for example, bytes(4) appears in closedBlock and again in tenBlocksFit.
QByteArray bytes(int n, int seed = 1)
{
    return B::pseudoRandom(n, quint32(seed));
}

// A C1 block of four code bytes, closed.
QStringList closedBlock()
{
    return {B::blockHeaderLine(B::C1), data(0x2100, bytes(4)), B::endRecord()};
}

// Writes count as two upper-case hex digits over characters 1 and 2, the byte-count field, and
// keeps the old checksum; for example, 0x10 becomes "10".
QString withCount(const QString &record, int count)
{
    QString line = record;
    line.replace(1, 2, QString::number(count, 16).rightJustified(2, '0').toUpper());
    return line;
}

struct Loaded
{
    bool ok = false;
    QString failure;
};

// Resets the model and sets its file type before reading, so each call starts from an empty model,
// typed as firmware (1003) unless another type is given.
Loaded loadLines(const QStringList &lines, UploadData &model, int fileType = 1003)
{
    model.Reset();
    model.m_fileType = fileType;
    Loaded result;
    result.ok = UploadFileReader::loadRecordLines(lines, model, result.failure);
    return result;
}

} // namespace

class tst_UploadFile : public QObject
{
    Q_OBJECT

private:
    // One directory serves the whole run; the files written into it go when the QTemporaryDir is
    // destroyed.
    QTemporaryDir m_dir;
    WorkerHarness m_harness;
    // The worker's signals as text, in arrival order: "msg <line>", "estimate <seconds>" and
    // "result <true|false> <text>".
    QStringList m_events;

    // Returns the full path, or an empty string when the generator cannot write the file.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        if (!B::writeFile(path, content))
            return QString();
        return path;
    }

    // Clears the event list, starts the harness and connects the three announcement signals. The
    // harness receiver is the context object of these connections, so the lambdas run in its
    // thread and the connections end when it is destroyed.
    bool startWorker()
    {
        m_events.clear();
        if (!m_harness.start())
            return false;
        QObject *r = m_harness.receiver.get();
        connect(m_harness.worker, &WorkerC::UploadUploadFileMsg, r,
                [this](const QString &msg) { m_events << "msg " + msg; });
        connect(m_harness.worker, &WorkerC::UploadUploadTimeEstimate, r,
                [this](int seconds) { m_events << QStringLiteral("estimate %1").arg(seconds); });
        connect(m_harness.worker, &WorkerC::UploadLoadUploadFileResult, r,
                [this](bool ok, const QString &msg) {
                    m_events << QStringLiteral("result %1 %2").arg(ok ? "true" : "false", msg);
                });
        return true;
    }

    // Seeds the simulator as the chosen rig, optionally with a bridge identity, then starts the
    // simulator and the worker and opens the port. It waits up to 20 s for the harness to log
    // "open true", then for the worker to go idle; any failed step returns false.
    bool connectTo(DeviceSimulator &sim, SimRig::Kind rig, int bridgeKind = 0)
    {
        SimRig::seedStandard(sim, rig);
        // A bridgeKind of 0 leaves the bridge as seeding set it; the estimates rows use 1 for
        // Bluetooth.
        if (bridgeKind)
            sim.setBridgeIdentity(bridgeKind, 3);
        if (!sim.start() || !startWorker())
            return false;
        m_harness.open(sim.portPath());
        return QTest::qWaitFor([this] { return m_harness.events.contains("open true"); }, 20000)
            && m_harness.waitIdle();
    }

    // Asks the worker to load the file and waits for its one result; returns every event.
    QStringList load(const QString &path)
    {
        // Clearing first keeps a previous load's events out of this load's list.
        m_events.clear();
        // The request goes by slot name through the worker's meta-object and runs in the worker's
        // thread.
        QMetaObject::invokeMethod(m_harness.worker, "UploadLoadUploadFile", Q_ARG(QString, path));
        // The wait ends only on a result, so messages and estimates announced before it stay in
        // the list. After 20 s without a result the test gets {"no result"}, which no expected
        // list contains.
        const bool answered = QTest::qWaitFor(
            [this] { return !m_events.isEmpty() && m_events.last().startsWith("result"); }, 20000);
        return answered ? m_events : QStringList {"no result"};
    }

    // Keeps only the result lines, for tests that do not check the messages or the estimate.
    static QStringList results(const QStringList &events)
    {
        return events.filter(QRegularExpression("^result "));
    }

    // Stores the per-page write times the worker uses for its estimate: the Bluetooth time on a
    // Bluetooth bridge, the short time otherwise. cleanup clears them after each test.
    static void setTimes(double shortTime, double bluetoothTime)
    {
        QSettings settings;
        settings.setValue("Settings/Upload Short Write Time", shortTime);
        settings.setValue("Settings/Upload BT Write Time", bluetoothTime);
    }

    // Checks the loaded model against what the generator put in the file. Slots must be present
    // exactly for the generator's blocks. Then, block by block, it compares the device, the code
    // range, the page flags, each image and the flags of the optional parts.
    static void compareWithGenerator(const UploadData &model, const B &builder)
    {
        const QList<B::Block> &blocks = builder.blocks();
        for (int i = 0; i < UploadData::SlotCount; ++i)
            QCOMPARE(model.m_slots[i].m_blockPresent, i < blocks.size());
        for (int i = 0; i < blocks.size(); ++i) {
            const B::Block &b = blocks[i];
            const UploadData::Slot &s = model.m_slots[i];
            QCOMPARE(s.m_deviceId, b.deviceId);
            QCOMPARE(s.m_codeStart, b.codeStart());
            QCOMPARE(s.m_codeEnd, b.codeEnd());
            const QByteArray image = b.codeImage();
            const QSet<int> pages = b.dataPages();
            // One flag per 64-byte page of the code image, rounded up: 130 bytes give (130 + 63) /
            // 64 = 3 flags.
            QCOMPARE(s.m_pageUsed.size(), (image.size() + 63) / 64);
            for (int p = 0; p < s.m_pageUsed.size(); ++p) {
                // A page is flagged exactly when the generator put data into it. Flagged pages are
                // compared one at a time, so a mismatch is reported at the first wrong page before
                // the whole image is compared.
                QCOMPARE(bool(s.m_pageUsed.at(p)), pages.contains(p));
                if (pages.contains(p))
                    QCOMPARE(s.m_code.mid(p * 64, 64), image.mid(p * 64, 64));
            }
            QCOMPARE(s.m_code, image);
            QCOMPARE(s.m_idPresent, !b.id.isEmpty());
            QCOMPARE(s.m_id, b.id);
            QCOMPARE(s.m_configPresent, !b.config.isEmpty());
            QCOMPARE(s.m_config, b.config);
            QCOMPARE(s.m_eepromPresent, !b.eeprom.isEmpty());
            if (!b.eeprom.isEmpty()) {
                QCOMPARE(s.m_eeprom, b.eepromImage());
                // Each of the 1024 EEPROM bytes must be marked used exactly when some run in the
                // generator's map covers it. Runs are keyed by start offset, so 4 bytes at 0x10
                // mark bytes 16 to 19.
                for (int e = 0; e < 1024; ++e) {
                    bool written = false;
                    for (auto it = b.eeprom.cbegin(); it != b.eeprom.cend(); ++it)
                        written
                            |= quint32(e) >= it.key() && quint32(e) < it.key() + it.value().size();
                    QCOMPARE(bool(s.m_eepromUsed.at(e)), written);
                }
            }
            QCOMPARE(s.m_spiPresent, !b.spi.isEmpty());
            if (!b.spi.isEmpty()) {
                QCOMPARE(s.m_spiStart, b.spiStart());
                QCOMPARE(s.m_spi, b.spiImage());
                // SPI page counts round up like the code pages: 257 bytes make 5 pages.
                QCOMPARE(s.m_spiPageCount, int((b.spiImage().size() + 63) / 64));
            }
        }
    }

private slots:
    // The organisation and application names fix where QSettings keeps its values, so setTimes and
    // cleanup work on the same settings.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        QVERIFY(m_dir.isValid());
    }
    // Stops the harness after every test and clears the settings, so times written by estimates do
    // not reach later tests. The stop result is checked only after clearing, so the settings are
    // cleared even when stopping fails.
    void cleanup()
    {
        const bool stopped = m_harness.stop();
        QSettings().clear();
        QVERIFY(stopped);
    }

    // --- Lines of the record-file form -----------------------------------------------------

    void malformedLines_data()
    {
        // Each row is a list of record lines and the exact failure; line numbers count from 0 over
        // every line given, title lines included.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("failure");
        const QString h = B::blockHeaderLine(B::C1);
        const QString d = data(0x2100, bytes(4));
        const QString e = B::endRecord();
        const auto U = [](quint32 upper) { return B::upperAddressRecord(upper); };

        QStringList eleven;
        for (int i = 0; i < 11; ++i)
            eleven << closedBlock();
        QTest::newRow("eleven blocks") << eleven << "Invalid upload file. Too many blocks line 30";
        // Only a block header opens a block, so neither a data record nor an end record may come
        // first.
        QTest::newRow("data before the first block header")
            << QStringList {d, h, d, e} << "Invalid upload file. Data outside a block line 0";
        QTest::newRow("end record before the first block header")
            << QStringList {e, h, d, e} << "Invalid upload file. Data outside a block line 0";
        QTest::newRow("data after the end record")
            << QStringList {h, d, e, d, h, d, e}
            << "Invalid upload file. Data outside a block line 3";
        // The ID area runs from 0x200000 to 0x200007; eight bytes from offset 4 would end at
        // 0x20000B.
        QTest::newRow("ID bytes past 0x200007")
            << QStringList {h, U(0x200000), data(0x0004, bytes(8)), e}
            << "Invalid upload file. Address outside area line 2";
        // Address 0x210000 falls in no area at all.
        QTest::newRow("ID area under a higher upper address")
            << QStringList {h, U(0x210000), data(0x0000, bytes(1)), e}
            << "Invalid upload file. Address outside area line 2";
        // The configuration area holds 14 bytes, 0x300000 to 0x30000D; two bytes from 0x30000D
        // would reach 0x30000E.
        QTest::newRow("configuration bytes past 0x30000D")
            << QStringList {h, U(0x300000), data(0x000D, bytes(2)), e}
            << "Invalid upload file. Address outside area line 2";
        // The EEPROM area takes offsets 0 to 0x3FF from 0xF00000, so offset 0x400 is one past its
        // end.
        QTest::newRow("EEPROM byte at 1024")
            << QStringList {h, U(0xF00000), data(0x0400, bytes(1)), e}
            << "Invalid upload file. Address outside area line 2";
        // Sixteen bytes from 0x1FFFF8 end at 0x200007. The record starts in the code area but ends
        // in the ID area, and the whole record is refused.
        QTest::newRow("code running into the ID area")
            << QStringList {h, U(0x1F0000), data(0xFFF8, bytes(16)), e}
            << "Invalid upload file. Address outside area line 2";
        // Likewise, 0xEFFFF8 plus 16 crosses 0xF00000, where the EEPROM area begins.
        QTest::newRow("SPI running into the EEPROM")
            << QStringList {h, U(0xEF0000), data(0xFFF8, bytes(16)), e}
            << "Invalid upload file. Address outside area line 2";
        // 0xFFFFFFF8 plus 16 passes 2^32 and would come back as 0x7 in 32 bits; the record is
        // still refused.
        QTest::newRow("address that wraps")
            << QStringList {h, U(0xFFFF0000), data(0xFFF8, bytes(16)), e}
            << "Invalid upload file. Address outside area line 2";
        QTest::newRow("block without end record before the next")
            << QStringList {h, d, h, d, e} << "Invalid upload file. Missing end record line 2";
        QTest::newRow("last block without end record")
            << QStringList {h, d} << "Invalid upload file. Missing end record line 2";
        QTest::newRow("blank line")
            << QStringList {h, d, "", e} << "Invalid upload file. Blank line 2";
        // Seven characters after the colon cannot hold a record's fields.
        QTest::newRow("line too short for a record")
            << QStringList {h, ":0021000", e} << "Invalid upload file. Bad record line 1";
        // A byte count of 16 on a line carrying four data bytes runs past the end of the line.
        QTest::newRow("byte count beyond the line")
            << QStringList {h, withCount(d, 0x10), e} << "Invalid upload file. Bad record line 1";
        // A count of 8 on a line carrying 16 bytes fits within the line, so the length check
        // passes and the checksum check refuses it.
        QTest::newRow("byte count short of the data")
            << QStringList {h, withCount(data(0x2100, QByteArray(16, '\x11')), 0x08), e}
            << "Invalid upload file. Bad checksum line 1";
        QString badSum = d;
        // Switches the last checksum digit between '0' and '1', so it always differs from the
        // correct one.
        badSum[badSum.size() - 1] = badSum.endsWith('0') ? '1' : '0';
        QTest::newRow("wrong checksum")
            << QStringList {h, badSum, e} << "Invalid upload file. Bad checksum line 1";
        // Unlike a data byte (see toleratedRecords), a checksum that is not hexadecimal is
        // refused.
        QTest::newRow("checksum that is not hexadecimal")
            << QStringList {h, d.left(d.size() - 2) + "G0", e}
            << "Invalid upload file. Bad checksum line 1";
        // Type 04 with a count of 0 has no upper-address word to read.
        QTest::newRow("upper address without its word")
            << QStringList {h, ":00000004FC", e} << "Invalid upload file. Bad record line 1";
        QTest::newRow("title line counts as a line")
            << QStringList {B::co2SensorTitle(), h, d, ""} << "Invalid upload file. Blank line 3";
    }
    // Only the failure text is checked; what the model holds after a refusal is not.
    void malformedLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, failure);
        UploadData model;
        const Loaded loaded = loadLines(lines, model);
        QVERIFY(!loaded.ok);
        QCOMPARE(loaded.failure, failure);
    }

    // Thirty lines make ten blocks: every slot is filled and holds the same four code bytes.
    void tenBlocksFit()
    {
        QStringList lines;
        for (int i = 0; i < 10; ++i)
            lines << closedBlock();
        UploadData model;
        const Loaded loaded = loadLines(lines, model);
        QVERIFY2(loaded.ok, qPrintable(loaded.failure));
        for (const UploadData::Slot &s : model.m_slots) {
            QVERIFY(s.m_blockPresent);
            QCOMPARE(s.m_code, bytes(4));
        }
    }

    void toleratedRecords()
    {
        // Lower-case digits, a first character other than ':', a title line among the records,
        // record types 02, 03 and 05 (checked, then ignored), and a data byte that is not
        // hexadecimal (it reads as 0, and so does its checksum share).
        QString other = data(0x2104, bytes(4, 2)).toLower();
        // Any first character is accepted in place of ':'.
        other[0] = 'X';
        // ":01210800ZZD6" is one data byte at 0x2108. 0x01 + 0x21 + 0x08 + 0x00 = 0x2A, and 0x100
        // − 0x2A = 0xD6, so with ZZ read as 0 the checksum holds.
        const QStringList lines = {
            B::blockHeaderLine(B::C1),
            data(0x2100, bytes(4)),
            B::titleLine("whatever"),
            other,
            B::hexRecord(2, 0, QByteArray::fromHex("1000")),
            B::hexRecord(3, 0, QByteArray::fromHex("00001000")),
            B::hexRecord(5, 0, QByteArray::fromHex("00001000")),
            ":01210800ZZD6",
            B::endRecord(),
        };
        UploadData model;
        const Loaded loaded = loadLines(lines, model);
        QVERIFY2(loaded.ok, qPrintable(loaded.failure));
        const UploadData::Slot &s = model.m_slots[0];
        // The range runs from the first to the last data byte, 0x2100 to 0x2108: 4 + 4 + 1 = 9
        // bytes in one page. Records of types 02, 03 and 05 add nothing to it.
        QCOMPARE(s.m_codeStart, 0x2100u);
        QCOMPARE(s.m_codeEnd, 0x2108u);
        QCOMPARE(s.m_code, bytes(4) + bytes(4, 2) + QByteArray(1, '\0'));
        QCOMPARE(s.m_pageUsed, QByteArray(1, '\1'));
    }

    void upperAddressCarriesOn()
    {
        // The ID area first, then code again under a new upper address of 0; the second block
        // keeps the upper address the first one ended with.
        const QStringList lines = {
            B::blockHeaderLine(B::C1), B::upperAddressRecord(0x200000), data(0x0000, bytes(8, 3)),
            B::upperAddressRecord(0),  data(0x2100, bytes(16, 4)),      B::endRecord(),
            B::blockHeaderLine(B::C2), data(0x2110, bytes(16, 5)),      B::endRecord(),
        };
        UploadData model;
        const Loaded loaded = loadLines(lines, model);
        QVERIFY2(loaded.ok, qPrintable(loaded.failure));
        // Bytes read under upper address 0x200000 land in the ID area, and bytes read under 0 land
        // in the code image.
        QCOMPARE(model.m_slots[0].m_id, bytes(8, 3));
        QCOMPARE(model.m_slots[0].m_code, bytes(16, 4));
        QCOMPARE(model.m_slots[1].m_deviceId, B::C2);
        // The second block's start comes from its own first record at 0x2110, read under the
        // carried-over upper address 0.
        QCOMPARE(model.m_slots[1].m_codeStart, 0x2110u);
        QCOMPARE(model.m_slots[1].m_code, bytes(16, 5));
    }

    void recordAcrossAPageFlagsBothPages()
    {
        // Sixteen bytes from page offset 56: eight in the first page, eight in the second.
        const QStringList lines = {B::blockHeaderLine(B::C1), data(0x2100, bytes(1)),
                                   data(0x2100 + 56, bytes(16)), B::endRecord()};
        UploadData model;
        QVERIFY(loadLines(lines, model).ok);
        // The single byte at 0x2100 fixes the code start. 0x2100 + 56 is then offset 56 of page 0,
        // and the sixteen bytes reach offset 71, inside page 1.
        QCOMPARE(model.m_slots[0].m_pageUsed, QByteArray("\1\1", 2));
    }

    // --- Loaded images against the generator ----------------------------------------------

    void imagesMatchTheGenerator_data()
    {
        // which picks a generator case; the other columns vary the record size, the letter case
        // and a title line before the first block.
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("recordSize");
        QTest::addColumn<bool>("lowerCase");
        QTest::addColumn<bool>("title");
        QTest::newRow("mono firmware") << 0 << 16 << false << false;
        QTest::newRow("colour firmware with SPI, 32-byte lower-case records")
            << 1 << 32 << true << false;
        QTest::newRow("C1 firmware, 7-byte records after a title line") << 2 << 7 << false << true;
        QTest::newRow("C2 firmware, 255-byte records") << 3 << 255 << false << false;
        QTest::newRow("display and both controllers in one file") << 4 << 16 << false << false;
        QTest::newRow("CO2 sensor with configuration and EEPROM") << 5 << 16 << false << false;
        QTest::newRow("user information") << 6 << 16 << true << false;
    }
    void imagesMatchTheGenerator()
    {
        QFETCH(int, which);
        QFETCH(int, recordSize);
        QFETCH(bool, lowerCase);
        QFETCH(bool, title);
        B builder;
        switch (which) {
        case 0:
            builder = B::firmware(B::MonoDisplay, 120, 11);
            break;
        case 1:
            builder = B::firmware(B::ColourDisplay, 200, 12);
            break;
        case 2:
            builder = B::firmware(B::C1, 150, 13);
            break;
        case 3:
            builder = B::firmware(B::C2, 60, 14);
            break;
        case 4: {
            builder = B::firmware(B::MonoDisplay, 80, 15);
            for (int device : {B::C1, B::C2}) {
                B::Block &b = builder.addBlock(device);
                // Each controller gets code runs from the start of its own firmware range, seeded
                // by its device value, and the same ID area.
                b.code = B::codeRuns(B::firmwareRange(device).first, 50, quint32(device));
                b.id = B::idArea(QDate(2022, 7, 1), {0x01, 0x00, 0x07, 0x01, 0x00});
            }
            break;
        }
        case 5:
            builder = B::co2Sensor(100, 16);
            break;
        default:
            builder = B::userInfo(B::ColourDisplay, 17);
            break;
        }
        // setRecordSize returns the builder, so the calls chain.
        builder.setRecordSize(recordSize).setLowerCase(lowerCase);
        if (title)
            builder.setTitleLine(B::titleLine("Firmware"));
        // The secured form is what loadFile reads back; the plain record form is refused (see
        // refusals).
        const QString path = write(QStringLiteral("image%1.ccr").arg(which), builder.securedFile());
        QVERIFY(!path.isEmpty());

        UploadData model;
        QString failure;
        QVERIFY2(UploadFileReader::loadFile(path, model, failure), qPrintable(failure));
        // The loaded model must also pass Validate; on failure, its text is shown.
        QVERIFY2(model.Validate(), qPrintable(model.m_errorText));
        compareWithGenerator(model, builder);
    }

    void fixFlagIsTaken()
    {
        // A fix file may start below 0x2100, where C1 firmware otherwise has to begin; the model
        // keeps 0x2000 and still passes Validate.
        B builder = B::firmware(B::C1, 10, 3);
        builder.setFix(true);
        // A fix may start anywhere: its first record lies below the firmware range.
        builder.block(0).code.insert(0x2000, bytes(8));
        const QString path = write("fix.ccr", builder.securedFile());
        UploadData model;
        QString failure;
        QVERIFY2(UploadFileReader::loadFile(path, model, failure), qPrintable(failure));
        QVERIFY(model.m_fix);
        QCOMPARE(model.m_slots[0].m_codeStart, 0x2000u);
        QVERIFY(model.Validate());
        compareWithGenerator(model, builder);
    }

    // --- The colour-theme text form -------------------------------------------------------

    void themeText_data()
    {
        // Theme text rows: whether loadFile accepts the text, and the two names it should yield.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("name1");
        QTest::addColumn<QString>("name2");
        const QByteArray colours = B::themeColours(9);
        QTest::newRow("CR LF lines") << B::themeText("Reef", "Night", colours) << true << "Reef"
                                     << "Night";
        QTest::newRow("LF lines") << B::themeText("Kelp", "Wreck", colours, "\n") << true << "Kelp"
                                  << "Wreck";
        QByteArray fiveFields = B::themeText("A", "B", colours);
        // Without ",End" the name line has five fields; the load still succeeds, but both names
        // read empty.
        fiveFields.replace(",End", "");
        QTest::newRow("five name fields") << fiveFields << true << ""
                                          << "";
        QByteArray shortColours = B::themeText("A", "B", colours);
        shortColours.chop(5); // the last field and the line end
        // With one colour field short, the load is refused.
        QTest::newRow("127 colour fields") << shortColours << false << ""
                                           << "";
    }
    void themeText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        const QString path = write("theme.ccr", text);
        UploadData model;
        QString failure;
        QCOMPARE(UploadFileReader::loadFile(path, model, failure), ok);
        if (!ok) {
            QCOMPARE(failure, QString("~~~Invalid upload data"));
            return;
        }
        // The theme form loads as type 1007, with the colours exactly as generated.
        QCOMPARE(model.GetFileType(), 1007);
        QTEST(model.m_theme1Name, "name1");
        QTEST(model.m_theme2Name, "name2");
        QCOMPARE(model.m_themeColours, B::themeColours(9));
    }

    void titleKinds_data()
    {
        // known is DetectUploadFileType's answer; fileType is set only when the title's device
        // fits its kind, and stays -1 otherwise.
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("fileType");
        QTest::newRow("CO2 sensor") << B::co2SensorTitle("B6") << true << 1005;
        QTest::newRow("ATE") << B::co2SensorTitle("BE") << true << 1006;
        // A known kind with a device it does not take: the function answers true but leaves
        // fileType at -1.
        QTest::newRow("sensor kind, other device") << B::co2SensorTitle("B2") << true << -1;
        QTest::newRow("colour theme") << B::colourThemeTitle() << true << 1007;
        QTest::newRow("theme kind, other device")
            << B::titleLine("434F4C4F55525448454D4EB0") << true << -1;
        QTest::newRow("anything else") << B::titleLine("466972") << false << -1;
    }
    // Every row is a title line and none is a block header. Both checks are exact in length: a
    // header one character short, or a title one character longer, fails.
    void titleKinds()
    {
        QFETCH(QString, title);
        QVERIFY(WorkerCTestSeam::IsTitleLine(title));
        QVERIFY(!WorkerCTestSeam::IsBlockHeaderLine(title));
        int fileType = -1;
        QTEST(WorkerCTestSeam::DetectUploadFileType(title, fileType), "known");
        QTEST(fileType, "fileType");
        const QString header = B::blockHeaderLine(B::MonoDisplay);
        QVERIFY(WorkerCTestSeam::IsBlockHeaderLine(header));
        QVERIFY(!WorkerCTestSeam::IsBlockHeaderLine(header.left(135)));
        QVERIFY(!WorkerCTestSeam::IsTitleLine(title + "x"));
    }

    // --- The worker's load request --------------------------------------------------------

    void refusals_data()
    {
        // Each row gives a file name, its content and the exact event list; most refusals announce
        // nothing before the result.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("events");

        const QByteArray firmware = B::firmware(B::MonoDisplay, 20).securedFile();
        const QByteArray header = B::uploadHeader(B::KindFirmware, false);
        const QByteArray payload = B::uploadPayload(closedBlock());
        // Flips one bit of the middle byte of a secured file; the load then fails just as a plain
        // record file does.
        QByteArray corrupted = firmware;
        corrupted[corrupted.size() / 2] = char(corrupted.at(corrupted.size() / 2) ^ 0x01);
        const auto refused
            = [](const QString &text) { return QStringList {"result false " + text}; };

        // The extension is checked first, whatever the content. Case does not matter: sensor.CCR
        // and firmware.Ccr both get past it.
        QTest::newRow("suffix .ccx")
            << "firmware.ccx" << firmware << refused("Invalid file extension");
        QTest::newRow("no suffix") << "firmware" << firmware << refused("Invalid file extension");
        // An empty file gets the same text as a missing one (see missingFileIsRefused).
        QTest::newRow("empty file") << "empty.ccr" << QByteArray() << refused("Invalid file type");
        // Text that is not in the secured form gets the old-format refusal, with or without a
        // title line.
        QTest::newRow("text without a title line")
            << "notes.ccr" << QByteArray(":10000000\r\n") << refused(OldFormat);
        QTest::newRow("text with a CO2-sensor title")
            << "sensor.CCR" << (B::co2SensorTitle() + "\r\n").toLatin1() << refused(OldFormat);
        QTest::newRow("plain record file")
            << "plain.ccr" << B::firmware(B::MonoDisplay, 20).plainFile()
            << refused("~~~Unable to load the data file");
        QTest::newRow("secured file with a changed byte")
            << "corrupt.ccr" << corrupted << refused("~~~Unable to load the data file");
        // Kind 4 is refused at once, while the unused kind loads and is refused later by
        // validation.
        QTest::newRow("update kind 4")
            << "kind4.ccr" << B::recordFile(B::uploadHeader(4, false), {payload})
            << refused("~~~File is not a valid upload type");
        QTest::newRow("no upload-data record") << "nodata.ccr" << B::recordFile(header, {})
                                               << refused("~~~Unable to locate the upload data");
        // A payload that cannot be split into lines.
        QTest::newRow("upload data that does not split")
            << "split.ccr" << B::recordFile(header, {QByteArray::fromHex("00054142")})
            << refused("~~~Invalid upload data");
        QTest::newRow("blank line")
            << "blank.ccr" << B::recordFile(header, {B::uploadPayload(closedBlock() << "")})
            << refused("Invalid upload file. Blank line 3");
        // Validation refuses with the same texts that Validate produces in the model's own tests.
        QTest::newRow("unused update kind with a block")
            << "unused.ccr" << B::recordFile(B::uploadHeader(B::KindUnused, false), {payload})
            << refused("Invalid device for this file type");
        QTest::newRow("CO2 file with a C1 block")
            << "co2.ccr" << B::recordFile(B::uploadHeader(B::KindCo2Sensor, false), {payload})
            << refused("Invalid device for this file type");
        // With no rebreather connected, the description is still announced first; then the device
        // check fails and the refusal follows, with no estimate sent.
        QTest::newRow("firmware, no rebreather connected")
            << "firmware.Ccr" << firmware
            << QStringList {"msg ",
                            "msg Firmware Upgrade",
                            "msg ",
                            "msg Display Mono, 05/03/21, 01.00.07.00.03",
                            "msg Error, Incompatible display connected",
                            "result false Upload not permitted~~~"};
    }
    // The worker runs without a simulator, so no device is connected.
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QVERIFY(startWorker());
        const QString path = write(name, content);
        QVERIFY(!path.isEmpty());
        QTEST(load(path), "events");
    }

    void missingFileIsRefused()
    {
        QVERIFY(startWorker());
        // A missing file gets the same text as an empty one.
        QCOMPARE(load(m_dir.filePath("absent.ccr")),
                 QStringList {"result false Invalid file type"});
    }

    // A loaded firmware file is announced line by line, then the estimate, then success. The page
    // count is the flagged code pages plus the SPI pages rounded up; with no times set, each page
    // takes 0.13 s, and the estimate is at least one second.
    void loadedFileIsAnnounced()
    {
        DeviceSimulator sim;
        QVERIFY(connectTo(sim, SimRig::ColourRig));
        const B builder = B::firmware(B::ColourDisplay, 30, 5);
        const QString path = write("colour.ccr", builder.securedFile());
        int blocks = int(builder.blocks().first().dataPages().size());
        blocks += int((builder.blocks().first().spiImage().size() + 63) / 64);
        const QStringList expected = {
            "msg ",
            "msg Firmware Upgrade",
            "msg ",
            "msg Display Colour, 05/03/21, 01.00.07.00.03",
            QStringLiteral("estimate %1").arg(qMax(1, int(blocks * 0.13))),
            "result true ",
        };
        QCOMPARE(load(path), expected);
        // A second load replaces the first: a refused file leaves no success behind.
        QCOMPARE(results(load(m_dir.filePath("absent.ccr"))),
                 QStringList {"result false Invalid file type"});
    }

    // Each row gives the rig, the file and the device check's message, which is the event just
    // before the refusal.
    void deviceCheck_data()
    {
        QTest::addColumn<int>("rig");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message"); // the device check's message, empty when it passes

        const QByteArray theme = B::themeText("Reef", "Night", B::themeColours(1));
        QTest::newRow("colour firmware, mono display")
            << int(SimRig::MonoRig) << B::firmware(B::ColourDisplay, 10).securedFile()
            << "Error, Code is for a Colour display - Mono display connected";
        QTest::newRow("mono firmware, colour display")
            << int(SimRig::ColourRig) << B::firmware(B::MonoDisplay, 10).securedFile()
            << "Error, Code is for a mono display - Colour display connected";
        // A theme needs the colour display, so a mono rig is refused with that display named as
        // missing.
        QTest::newRow("theme, mono display")
            << int(SimRig::MonoRig) << theme << "Missing device - Display Colour";
        QTest::newRow("theme, colour display") << int(SimRig::ColourRig) << theme << QString();
        // Controller firmware and CO2 sensor code both pass on a mono rig.
        QTest::newRow("controller firmware, mono display")
            << int(SimRig::MonoRig) << B::firmware(B::C2, 10).securedFile() << QString();
        QTest::newRow("user information, colour display")
            << int(SimRig::ColourRig) << B::userInfo(B::ColourDisplay).securedFile() << QString();
        QTest::newRow("CO2 sensor code")
            << int(SimRig::MonoRig) << B::co2Sensor().securedFile() << QString();
    }
    void deviceCheck()
    {
        QFETCH(int, rig);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        DeviceSimulator sim;
        QVERIFY(connectTo(sim, SimRig::Kind(rig)));
        const QStringList events = load(write("check.ccr", content));
        if (message.isEmpty()) {
            // A passing check leaves exactly one result: true, with no text.
            QCOMPARE(results(events), QStringList {"result true "});
        } else {
            QCOMPARE(results(events), QStringList {"result false Upload not permitted~~~"});
            QCOMPARE(events.at(events.size() - 2), "msg " + message);
        }
    }

    // The load's check asks the units themselves: a unit that stopped answering since the
    // rebreather was identified counts as gone, and the device record says so.
    void deviceCheckProbesTheUnits_data()
    {
        // gone is the unit that stops answering after identification; 0xBC is the ID the device
        // model's tests use for the colour display.
        QTest::addColumn<int>("gone");
        QTest::addColumn<QString>("message");
        QTest::newRow("display gone")
            << 0xBC << QStringLiteral("Error, Incompatible display connected");
        // Losing the second controller does not block colour firmware, yet the unit still reads as
        // absent afterwards.
        QTest::newRow("second controller gone") << 0xB4 << QString();
    }
    void deviceCheckProbesTheUnits()
    {
        QFETCH(int, gone);
        QFETCH(QString, message);
        DeviceSimulator sim;
        QVERIFY(connectTo(sim, SimRig::ColourRig));
        bool identified = false;
        // The device record lives in the worker's thread. A blocking queued call runs the lambda
        // there and waits for it, so the lambda may capture locals by reference.
        QMetaObject::invokeMethod(
            m_harness.worker,
            [&] { identified = WorkerCTestSeam(m_harness.worker).rbData()->GetPresent(gone); },
            Qt::BlockingQueuedConnection);
        // The unit must be present before it goes; otherwise the final check would prove nothing.
        QVERIFY(identified);
        // From here on, the simulator stops answering for that unit.
        sim.setPresent(std::uint8_t(gone), false);

        const QStringList events
            = load(write("probe.ccr", B::firmware(B::ColourDisplay, 10).securedFile()));
        if (message.isEmpty()) {
            QCOMPARE(results(events), QStringList {"result true "});
        } else {
            QCOMPARE(results(events), QStringList {"result false Upload not permitted~~~"});
            QCOMPARE(events.at(events.size() - 2), "msg " + message);
        }
        bool present = true;
        QMetaObject::invokeMethod(
            m_harness.worker,
            [&] { present = WorkerCTestSeam(m_harness.worker).rbData()->GetPresent(gone); },
            Qt::BlockingQueuedConnection);
        // The load's check has updated the device record, so the unit now reads as absent.
        QVERIFY(!present);
    }

    // Each row sets the link, both per-page times, the file and the expected seconds, int(pages ×
    // time) but at least 1: 300 × 0.13 = 39, 300 × 0.1 = 30, 300 × 0.0049 = 1.47 gives 1, and (3 +
    // 5) × 0.75 = 6.
    void estimates_data()
    {
        QTest::addColumn<int>("bridgeKind"); // 0 serial, 1 Bluetooth
        QTest::addColumn<double>("shortTime");
        QTest::addColumn<double>("bluetoothTime");
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("seconds");

        // 300 contiguous pages for the mono display.
        QTest::newRow("300 pages over Bluetooth at 0.13 s") << 1 << 0.5 << 0.13 << 0 << 39;
        QTest::newRow("300 pages over a serial link at 0.1 s") << 0 << 0.1 << 0.9 << 0 << 30;
        QTest::newRow("300 pages over a serial link at 0.0049 s") << 0 << 0.0049 << 0.9 << 0 << 1;
        // Colour firmware: 3 flagged code pages and 5 SPI pages.
        QTest::newRow("code and SPI pages over Bluetooth") << 1 << 0.1 << 0.75 << 1 << 6;
        // The theme rows fit a count of two pages: 2 × 0.13 = 0.26 truncates to 0 and is raised to
        // 1, while 2 × 2.6 = 5.2 gives 5.
        QTest::newRow("colour theme at the default times") << 0 << 0.13 << 0.13 << 2 << 1;
        QTest::newRow("colour theme over Bluetooth at 2.6 s") << 1 << 0.13 << 2.6 << 2 << 5;
    }
    void estimates()
    {
        QFETCH(int, bridgeKind);
        QFETCH(double, shortTime);
        QFETCH(double, bluetoothTime);
        QFETCH(int, which);
        setTimes(shortTime, bluetoothTime);
        QByteArray content;
        if (which == 0) {
            B builder;
            // 300 × 64 bytes from 0x4100, the mono firmware start, make 300 contiguous pages.
            builder.addBlock(B::MonoDisplay).code.insert(0x4100, bytes(300 * 64));
            content = builder.securedFile();
        } else if (which == 1) {
            B builder;
            B::Block &b = builder.addBlock(B::ColourDisplay);
            // Pages 0, 1 and 2: the services relocation block and two bytes of code.
            QByteArray code = bytes(130);
            // The first ServicesLength bytes become the services block; the 130 bytes from 0x1000
            // fill offsets 0–63, 64–127 and 128–129.
            code.replace(0, B::ServicesLength, B::servicesBlock(B::colourServices(3)));
            b.code.insert(0x1000, code);
            b.spi.insert(0x10000, bytes(257)); // five SPI pages
            content = builder.securedFile();
        } else {
            content = B::themeText("Reef", "Night", B::themeColours(2));
        }
        DeviceSimulator sim;
        // Mono firmware needs the mono rig to pass the device check; the colour firmware and the
        // theme need the colour rig.
        QVERIFY(connectTo(sim, which == 0 ? SimRig::MonoRig : SimRig::ColourRig, bridgeKind));
        const QStringList events = load(write("estimate.ccr", content));
        QCOMPARE(results(events), QStringList {"result true "});
        // The event reads "estimate N"; mid(9) drops "estimate " and leaves N, and an absent event
        // reads as 0.
        QTEST(events.filter("estimate ").value(0).mid(9).toInt(), "seconds");
    }
};

// Runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(tst_UploadFile)
#include "tests/support/workercseam.h"
#include "tst_uploadfile.moc"
