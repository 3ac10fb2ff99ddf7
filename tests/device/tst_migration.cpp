// The colour display's conversions across the logging change at code 7.00.03 (its log book and
// system variables, as bytes and against a simulated display) and the upgrade history an upload
// adds to.

#include "downloadtestrig.h"

#include "device/logbookmigration.h"
#include "device/uploaddata.h"

#include <QtTest>

namespace {

// The address in the unit's flash where upgradeHistory pokes and peeks the 64-byte history.
constexpr quint32 HistoryAddress = 0x2080; // a controller's item 2

// The date and time fields are fixed except the last one, which follows the dive number. The two
// trailing values are derived from the dive, so each dive's entry is distinct and its position can
// be checked.
QByteArray oldEntryOf(int dive)
{
    const int when[6] = {17, 5, 23, 14, 2, dive % 60};
    return LogBookMigration::oldEntry(dive, when, 600 + dive, 1200 + dive);
}

// An old log book with these dive numbers first and empty entries (number 0) after them.
QByteArray oldBook(const QList<int> &dives)
{
    QByteArray book;
    for (int dive : dives)
        book += oldEntryOf(dive);
    // leftJustified only pads and never truncates here. The zero bytes form the entries with dive
    // number 0 that migration skips.
    return book.leftJustified(LogBookMigration::OldLogBookSize, '\0');
}

// System variables in the old layout with six consistent three-byte groups at 0x18-0x29.
QByteArray oldSystemVariables()
{
    QByteArray v(256, '\0');
    // A background pattern, so that bytes no table moves can be recognised after conversion.
    for (int i = 0; i < 256; ++i)
        v[i] = char(i * 5 + 3);
    const int pairs[6][2] = {{10, 20}, {21, 35}, {30, 30}, {0, 100}, {50, 1}, {33, 33}};
    for (int g = 0; g < 6; ++g) {
        v[0x18 + 3 * g] = char(pairs[g][0]);
        v[0x18 + 3 * g + 1] = char(pairs[g][1]);
        // The third byte makes each group sum to 100. For example {21, 35} gets 44 (0x2C), which
        // revertSystemVariables rebuilds at 0x1D below.
        v[0x18 + 3 * g + 2] = char(100 - pairs[g][0] - pairs[g][1]);
    }
    // With this value at 0x4A-0x4B, the "without" row expects 0x35 0x01, one more in the low byte.
    v[0x4A] = char(0x34);
    v[0x4B] = char(0x01);
    return v;
}

QByteArray idOf(std::uint8_t major, std::uint8_t minor, std::uint8_t patch)
{
    // Only the three version bytes vary. The test then depends solely on how that version compares
    // with the current code number.
    return SimRig::versionBlock(QDate(2023, 1, 2), {0x01, 0x00, major, minor, patch}, 8);
}

} // namespace

class tst_Migration : public QObject
{
    Q_OBJECT

private:
    // A colour-display firmware of the given code version in slot 0, the display's current
    // version set as identification would.
    static void prepare(DownloadTestRig &rig, int currentNumber, const QByteArray &newId)
    {
        rig.onWorker([&] {
            // Runs inside onWorker, so the worker's data is touched from its own thread.
            WorkerCTestSeam seam(rig.worker);
            seam.rbData()->SetCodeVersion(0xBC, QStringLiteral("current"), currentNumber);
            UploadData &u = *seam.uploadData();
            // Reset clears anything a previous test left in the upload, so slot 0 is the only
            // firmware slot filled.
            u.Reset();
            u.m_fileType = UploadData::FileTypeFirmware;
            u.m_slots[0].m_deviceId = 0xBC;
            u.m_slots[0].m_blockPresent = true;
            u.m_slots[0].m_idPresent = true;
            u.m_slots[0].m_id = newId;
        });
    }

    // A colour display with dives numbered from 100, seven hours apart, the first in log-book
    // slot `firstSlot`.
    static SimDiveDisplay displayWith(int dives, int firstSlot)
    {
        SimDiveDisplay display;
        // A first slot near the end of the ring (2040 or 2030 below) makes the dives wrap past
        // slot 0.
        display.setNextEntrySlot(firstSlot);
        const QDateTime first(QDate(2024, 3, 1), QTime(9, 15, 0));
        for (int i = 0; i < dives; ++i) {
            SimDive dive = SimDiveDisplay::makeDive(100 + i, first.addSecs(3600 * 7 * i), 2);
            // Depths whose metres do not hold the centimetres exactly in binary.
            dive.depthCentimetres = i % 2 ? 57 : 29;
            display.addDive(dive);
        }
        return display;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
        // A reversion keeps a backup of the log-book area beside the download history.
        QVERIFY(m_folder.isValid());
        QSettings().setValue(QStringLiteral("Settings/Download Directory"), m_folder.path());
    }

    void logBookMigratesInDiveOrder()
    {
        // The 0xFFFF entry and the zero-filled entries are left out, and the rest come out sorted
        // by dive number: 3, 7, 12.
        const QByteArray old = oldBook({7, 3, 0xFFFF, 12});
        const LogBookMigration::MigratedLogBook book = LogBookMigration::migrateLogBook(old);
        QCOMPARE(book.count, 3);
        QCOMPARE(book.lastDiveNumber, 12);
        QCOMPARE(book.bytes.size(), 1536);
        // Three 32-byte entries fill 96 bytes. The rest of the 1536-byte area is filled with 0xFF.
        QCOMPARE(book.bytes.mid(96), QByteArray(1536 - 96, char(0xFF)));
        const QList<int> order = {3, 7, 12};
        for (int i = 0; i < 3; ++i) {
            const QByteArray o = oldEntryOf(order.at(i));
            // Worked layout of one 32-byte entry: 0x70, old bytes 0-1, a zero, old bytes 2-7,
            // eight zeros, old bytes 8-11 and ten 0xFF bytes. That is 1+2+1+6+8+4+10 = 32.
            const QByteArray expected = QByteArray(1, char(0x70)) + o.mid(0, 2)
                + QByteArray(1, '\0') + o.mid(2, 6) + QByteArray(8, '\0') + o.mid(8, 4)
                + QByteArray(10, char(0xFF));
            QCOMPARE(book.bytes.mid(32 * i, 32).toHex(), expected.toHex());
        }
        // Nothing to migrate: an empty new log book.
        const LogBookMigration::MigratedLogBook empty
            = LogBookMigration::migrateLogBook(oldBook({}));
        QCOMPARE(empty.count, 0);
        QCOMPARE(empty.bytes, QByteArray(1536, char(0xFF)));
    }

    void systemVariables_data()
    {
        QTest::addColumn<bool>("migrated");
        QTest::addColumn<QByteArray>("pointer"); // bytes 5-6
        QTest::addColumn<QByteArray>("lastDive"); // bytes 0x4A-0x4B
        QTest::newRow("with a migrated log book")
            << true << QByteArray::fromHex("0060") << QByteArray::fromHex("0D00");
        QTest::newRow("without") << false << QByteArray::fromHex("0000")
                                 << QByteArray::fromHex("3501");
    }
    void systemVariables()
    {
        QFETCH(bool, migrated);
        QFETCH(QByteArray, pointer);
        QFETCH(QByteArray, lastDive);
        const QByteArray old = oldSystemVariables();
        // The 12 and 96 match the last dive and byte size that logBookMigratesInDiveOrder obtains
        // from a three-dive book.
        const QByteArray n = LogBookMigration::migrateSystemVariables(old, migrated, 12, 96);
        // Bytes 1-4 are set to the same fixed value in both rows.
        QCOMPARE(n.mid(1, 4).toHex(), QByteArray("00010000"));
        QCOMPARE(n.mid(5, 2).toHex(), pointer.toHex());
        QCOMPARE(n.mid(0x4A, 2).toHex(), lastDive.toHex());
        // The group (21, 35, 44) at 0x1B becomes the pair at 0x1A.
        QCOMPARE(n.mid(0x1A, 2).toHex(), QByteArray("1523"));
        QCOMPARE(n.mid(0x24, 6).toHex(), QByteArray("150015001500"));
        QCOMPARE(quint8(n.at(0x7B)), quint8(0x02));
        // Bytes no table names stay.
        QCOMPARE(n.at(0x50), old.at(0x50));

        // Back again: what the tables moved returns to its place.
        const QByteArray back = LogBookMigration::revertSystemVariables(n, false, 0, 0);
        QCOMPARE(back.mid(7, 8).toHex(), old.mid(7, 8).toHex());
        QCOMPARE(back.mid(0x13, 0x17).toHex(), old.mid(0x13, 0x17).toHex());
        // The third byte is recomputed: 100 − 0x15 − 0x23 = 44 = 0x2C, the same as the original
        // group.
        QCOMPARE(back.mid(0x1B, 3).toHex(), QByteArray("15232c"));
    }

    void revertedPointerAndDive()
    {
        const QByteArray n
            = LogBookMigration::migrateSystemVariables(oldSystemVariables(), true, 12, 96);
        // Worked: pointer 0x2F0 plus the 0x100 where the old book starts gives 03 F0. Dive 40 is
        // stored as 0x28 without the +1 that migration adds.
        const QByteArray back = LogBookMigration::revertSystemVariables(n, true, 40, 0x2F0);
        QCOMPARE(back.mid(5, 2).toHex(), QByteArray("03f0"));
        QCOMPARE(back.mid(0x4A, 2).toHex(), QByteArray("2800"));
        // The six bytes that migration placed at 0x24 return to 0x73.
        QCOMPARE(back.mid(0x73, 6).toHex(), n.mid(0x24, 6).toHex());
    }

    void displayConversions_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QByteArray>("newId");
        QTest::addColumn<bool>("logBookResult");
        QTest::addColumn<bool>("logBookWritten");
        QTest::addColumn<bool>("eepromWritten");
        QTest::newRow("upwards: migration")
            << 7000002 << idOf(0x07, 0x00, 0x03) << true << true << true;
        QTest::newRow("downwards: an empty log book reverted")
            << 7000003 << idOf(0x07, 0x00, 0x02) << true << true << true;
        QTest::newRow("same side: nothing")
            << 7000003 << idOf(0x07, 0x01, 0x00) << true << false << false;
    }
    void displayConversions()
    {
        QFETCH(int, current);
        QFETCH(QByteArray, newId);
        QFETCH(bool, logBookResult);
        QFETCH(bool, logBookWritten);
        QFETCH(bool, eepromWritten);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        const QByteArray old = oldBook({7, 3, 0xFFFF, 12});
        const QByteArray vars = oldSystemVariables();
        sim.poke(SimBus::ColourDisplay, SimBus::Eeprom, 0x100, old);
        sim.poke(SimBus::ColourDisplay, SimBus::Eeprom, 0, vars);
        // Read before the conversion, so rows that leave the profile area alone can be compared
        // against it.
        const QByteArray profileBefore = sim.peek(SimBus::ColourDisplay, SimBus::Profile, 0, 1536);
        prepare(rig, current, newId);

        bool logBook = false;
        bool eeprom = false;
        bool migrated = false;
        int last = 0;
        int pointer = 0;
        rig.onWorker([&] {
            WorkerCTestSeam seam(rig.worker);
            // MigrateLogBook fills migrated, last and pointer, and MigrateEeprom takes them, so
            // the two calls must run in this order.
            logBook = seam.MigrateLogBook(0, migrated, last, pointer);
            eeprom = seam.MigrateEeprom(0, migrated, last, pointer);
        });
        QCOMPARE(logBook, logBookResult);
        // MigrateEeprom succeeds in every row, even the one that writes nothing.
        QVERIFY(eeprom);
        QCOMPARE(migrated, logBookWritten);
        const QByteArray profile = sim.peek(SimBus::ColourDisplay, SimBus::Profile, 0, 1536);
        const bool upwards = current < 7000003;
        QCOMPARE(profile,
                 logBookWritten && upwards ? LogBookMigration::migrateLogBook(old).bytes
                                           : profileBefore);
        // Reverting a log book without dives empties the old one.
        QCOMPARE(sim.peek(SimBus::ColourDisplay, SimBus::Eeprom, 0x100, 768),
                 logBookWritten && !upwards ? QByteArray(768, '\0') : old);
        const QByteArray stored = sim.peek(SimBus::ColourDisplay, SimBus::Eeprom, 0, 256);
        QByteArray expected = vars;
        if (eepromWritten)
            expected = upwards ? LogBookMigration::migrateSystemVariables(vars, true, 12, 96)
                               : LogBookMigration::revertSystemVariables(vars, true, 0, -16);
        QCOMPARE(stored.toHex(), expected.toHex());
    }

    // The new log book read back into the old one: oldest dive first, at most 48, the pointer at
    // the newest entry and the last dive number in the system variables.
    void reversionOfTheLogBook_data()
    {
        QTest::addColumn<int>("bridge");
        QTest::addColumn<int>("dives");
        QTest::addColumn<int>("firstSlot");
        QTest::addColumn<bool>("eepromEntry");
        QTest::newRow("a unit that never logged") << int(SimBus::UsbHandset) << 0 << 0 << false;
        QTest::newRow("serial reads") << int(SimBus::UsbHandset) << 5 << 0 << false;
        QTest::newRow("block reads, wrapped log book")
            << int(SimBus::BluetoothHandset) << 12 << 2040 << false;
        QTest::newRow("newest dive still in the EEPROM entry")
            << int(SimBus::UsbHandset) << 3 << 0 << true;
        QTest::newRow("more dives than the old log book holds")
            << int(SimBus::UsbHandset) << 53 << 0 << false;
        QTest::newRow("wrapped, more than it holds")
            << int(SimBus::BluetoothHandset) << 70 << 2030 << false;
    }
    void reversionOfTheLogBook()
    {
        QFETCH(int, bridge);
        QFETCH(int, dives);
        QFETCH(int, firstSlot);
        QFETCH(bool, eepromEntry);
        SimDiveDisplay display = displayWith(dives, firstSlot);
        // Puts the newest dive in the display's EEPROM entry rather than in the ring.
        display.setEepromEntry(eepromEntry);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, bridge));
        display.seed(sim);
        const QByteArray varsBefore = sim.peek(SimBus::ColourDisplay, SimBus::Eeprom, 0, 256);
        // A current version above the new one, so this is a reversion.
        prepare(rig, 7000004, idOf(0x07, 0x00, 0x02));

        bool logBook = false;
        bool eeprom = false;
        bool migrated = false;
        int last = 0;
        int pointer = 0;
        rig.onWorker([&] {
            WorkerCTestSeam seam(rig.worker);
            logBook = seam.MigrateLogBook(0, migrated, last, pointer);
            eeprom = seam.MigrateEeprom(0, migrated, last, pointer);
        });
        QVERIFY(logBook);
        QVERIFY(eeprom);
        QVERIFY(migrated);
        // The old book holds 48 entries of 16 bytes (768 bytes). With more dives, only the newest
        // 48 are expected.
        const int kept = qMin(dives, 48);
        // Worked: 12 dives numbered from 100 give last dive 111. With no dives it is 0.
        QCOMPARE(last, dives > 0 ? 100 + dives - 1 : 0);
        QCOMPARE(pointer, 16 * kept - 16);
        QCOMPARE(sim.peek(SimBus::ColourDisplay, SimBus::Eeprom, 0x100, 768).toHex(),
                 display.oldLayoutLogBook().toHex());
        const QByteArray vars = sim.peek(SimBus::ColourDisplay, SimBus::Eeprom, 0, 256);
        // Worked: five dives give 0x100 + 64 = 0x140, stored with the high byte at 5 and the low
        // byte at 6.
        const int oldPointer = 0x100 + 16 * kept - 16;
        QCOMPARE(quint8(vars.at(5)), quint8(oldPointer >> 8));
        QCOMPARE(quint8(vars.at(6)), quint8(oldPointer));
        QCOMPARE(quint8(vars.at(0x4A)) + 256 * quint8(vars.at(0x4B)), last);
        // Everything from 0x80 on stays exactly as it was before the reversion.
        QCOMPARE(vars.mid(0x80), varsBefore.mid(0x80));
    }

    // A log-book pointer that lands inside an entry (one being written) makes the entry before
    // that one the newest, whatever the offset inside; inside the first entry that is the last
    // entry of the ring, so a wrapped book reads on from there.
    void reversionFromAPointerInsideAnEntry_data()
    {
        QTest::addColumn<int>("dives");
        QTest::addColumn<int>("firstSlot");
        QTest::addColumn<int>("bookPointer");
        QTest::addColumn<QList<int>>("order"); // dive numbers of the old book, oldest first
        QTest::newRow("half-way into the entry after the newest")
            << 5 << 0 << 5 * 32 + 16 << QList<int>({100, 101, 102, 103, 104});
        QTest::newRow("a few bytes into the newest entry")
            << 5 << 0 << 4 * 32 + 8 << QList<int>({100, 101, 102, 103});
        // Slots 2040 .. 2047 hold dives 100 .. 107, slots 0 .. 3 dives 108 .. 111.
        QTest::newRow("inside the first entry of a wrapped book")
            << 12 << 2040 << 16
            << QList<int>({108, 109, 110, 111, 100, 101, 102, 103, 104, 105, 106, 107});
    }
    void reversionFromAPointerInsideAnEntry()
    {
        QFETCH(int, dives);
        QFETCH(int, firstSlot);
        QFETCH(int, bookPointer);
        QFETCH(QList<int>, order);
        SimDiveDisplay display = displayWith(dives, firstSlot);
        display.overrideLogBookPointer(bookPointer);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        display.seed(sim);
        prepare(rig, 7000004, idOf(0x07, 0x00, 0x02));

        bool logBook = false;
        bool migrated = false;
        int last = 0;
        int pointer = 0;
        rig.onWorker([&] {
            logBook = WorkerCTestSeam(rig.worker).MigrateLogBook(0, migrated, last, pointer);
        });
        QVERIFY(logBook);
        QVERIFY(migrated);
        QCOMPARE(last, order.last());
        // Worked: twelve entries give a pointer of 16·12 − 16 = 176.
        QCOMPARE(pointer, 16 * int(order.size()) - 16);
        // Each dive's old entry as a book of every dive, oldest first, would hold it.
        const QByteArray all = display.oldLayoutLogBook();
        QByteArray expected;
        for (int dive : order)
            expected += all.mid(16 * (dive - 100), 16);
        QCOMPARE(sim.peek(SimBus::ColourDisplay, SimBus::Eeprom, 0x100, 768).toHex(),
                 expected.leftJustified(768, '\0').toHex());
    }

    void unconfirmedEepromWriteFails()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        prepare(rig, 7000002, idOf(0x07, 0x00, 0x03));
        // Writes to 0x40-0x7F are dropped, so reading back the system variables does not match
        // what was sent.
        sim.ignoreWrites(SimBus::ColourDisplay, SimBus::Eeprom, 0x40, 0x7F);
        bool eeprom = true;
        // migrated is false, so only the system variables are written.
        rig.onWorker([&] { eeprom = WorkerCTestSeam(rig.worker).MigrateEeprom(0, false, 0, 0); });
        QVERIFY(!eeprom);
    }

    void upgradeHistory_data()
    {
        QTest::addColumn<int>("usedBefore");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("usedAfter");
        QTest::newRow("first firmware") << 0 << int(UploadData::FileTypeFirmware) << true << 1;
        QTest::newRow("user information") << 5 << int(UploadData::FileTypeUserInfo) << true << 6;
        QTest::newRow("full history drops its first")
            << 21 << int(UploadData::FileTypeFirmware) << true << 21;
        QTest::newRow("no history kept for other files")
            << 3 << int(UploadData::FileTypeCo2Sensor) << false << 3;
    }
    void upgradeHistory()
    {
        QFETCH(int, usedBefore);
        QFETCH(int, fileType);
        QFETCH(bool, result);
        QFETCH(int, usedAfter);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        // Unused space is 0xFF. Each used entry takes three bytes, with its index as the last
        // byte.
        QByteArray history(64, char(0xFF));
        for (int i = 0; i < usedBefore; ++i) {
            history[3 * i] = char(0xFE);
            history[3 * i + 1] = char(0x10);
            history[3 * i + 2] = char(i);
        }
        sim.poke(0xB2, SimBus::Flash, HistoryAddress, history);
        // Days since 2000-01-01, written high byte first after the marker byte.
        const int days = int(QDate(2000, 1, 1).daysTo(QDate::currentDate()));
        const QByteArray today
            = QByteArray(1, char(fileType == 1001 ? 0xFA : 0xFE)) + char(days >> 8) + char(days);

        for (int round = 0; round < 2; ++round) { // the same file twice on one day: one entry
            // Starts at the opposite of the expected result, so the comparison proves that the
            // call assigned it.
            bool done = !result;
            rig.onWorker(
                [&] { done = WorkerCTestSeam(rig.worker).UpdateUpgradeHistory(0xB2, fileType); });
            QCOMPARE(done, result);
        }
        const QByteArray after = sim.peek(0xB2, SimBus::Flash, HistoryAddress, 64);
        if (!result) {
            // For a type without history, the flash is left byte for byte as it was.
            QCOMPARE(after, history);
            return;
        }
        QCOMPARE(after.mid(3 * (usedAfter - 1), 3).toHex(), today.toHex());
        // After the newest entry, the space up to byte 62 stays 0xFF. Byte 63 lies outside the 21
        // three-byte entries.
        QCOMPARE(after.mid(3 * usedAfter, 63 - 3 * usedAfter),
                 QByteArray(63 - 3 * usedAfter, char(0xFF)));
        QCOMPARE(quint8(after.at(63)), quint8(0));
        const int kept = qMin(usedBefore, 20);
        // Worked: with 21 entries used, the first is dropped. The old entries 1-20 move to the
        // first 60 bytes, and today's entry goes at index 20.
        QCOMPARE(after.left(3 * kept), history.mid(usedBefore > 20 ? 3 : 0, 3 * kept));
    }

private:
    // Set as the download directory in initTestCase. It lives for the whole test case, so backup
    // files written by reversions land inside it.
    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(tst_Migration)
#include "tst_migration.moc"
