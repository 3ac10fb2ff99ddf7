// Writing an update file into simulated units block by block: only the pages that hold file
// data, the ID and EEPROM areas, the code marked valid after everything else, absent units,
// colour themes, failures part-way, and the write times learnt afterwards.

#include "downloadtestrig.h"

#include "core/helpers.h"
#include "device/uploaddata.h"
#include "tests/support/devicesim/simframe.h"

#include <QtTest>

namespace {

constexpr quint32 CodeStart = 0x2100; // the controllers' code

struct Write
{
    int device;
    int command; // base command: 2 flash, 4 EEPROM
    quint32 address;
    QByteArray data;

    bool operator==(const Write &other) const
    {
        return device == other.device && command == other.command && address == other.address
            && data == other.data;
    }
};

// The writes the units received, in order. A write sent again at once, because its reply or the
// read that checks it came late or not at all, counts once: on a loaded machine the simulated
// unit can miss a reply's time, and these tests are about what is written, not how often the
// line is tried.
QList<Write> writesOf(DeviceSimulator &sim)
{
    QList<Write> out;
    for (const QByteArray &raw : sim.recorder().frames(SimRecorder::In)) {
        const int command = quint8(raw.at(5)) & 0x3F;
        if (command != 2 && command != 4 && command != 6)
            continue;
        const auto b = [&raw](int i) { return quint32(quint8(raw.at(i))); };
        const Write write {int(b(4)), command, (b(6) << 16) | (b(7) << 8) | b(8),
                           raw.mid(10, int(b(9)))};
        if (out.isEmpty() || !(out.last() == write))
            out.append(write);
    }
    return out;
}

// A file of code blocks, one per (device, flagged pages) in slot order, each of `pages` pages
// from the controllers' code start (or `start`); `prepare` sets present areas before the buffers
// are made.
void makeFile(UploadData &u, int type, const QList<QPair<int, QList<int>>> &blocks, int pages,
              const std::function<void(UploadData::Slot &)> &prepare = {},
              quint32 start = CodeStart)
{
    u.m_fileType = type;
    for (int slot = 0; slot < blocks.size(); ++slot) {
        UploadData::Slot &s = u.m_slots[slot];
        s.m_deviceId = blocks.at(slot).first;
        s.m_blockPresent = true;
        s.m_codeStart = start;
        s.m_codeEnd = start + quint32(pages * 64) - 1;
        s.m_codePageCount = pages;
        if (prepare)
            prepare(s);
    }
    QVERIFY(u.AllocateBuffers());
    for (int slot = 0; slot < blocks.size(); ++slot) {
        UploadData::Slot &s = u.m_slots[slot];
        for (int i = 0; i < s.m_code.size(); ++i)
            s.m_code[i] = char(i + slot);
        for (int page : blocks.at(slot).second)
            s.m_pageUsed[page] = 1;
    }
}

QList<quint32> flashPages(const QList<Write> &writes, quint32 from = CodeStart)
{
    QList<quint32> out;
    for (const Write &w : writes) {
        if (w.command == 2 && w.address >= from && w.address < 0x8000)
            out << w.address;
    }
    return out;
}

// The bytes written to the validity byte (EEPROM address 0) of a device, in order.
QByteArray validityWrites(const QList<Write> &writes, int device)
{
    QByteArray out;
    for (const Write &w : writes) {
        if (w.command == 4 && w.device == device && w.address == 0)
            out += w.data;
    }
    return out;
}

} // namespace

class tst_UploadBlocks : public QObject
{
    Q_OBJECT

private:
    struct Outcome
    {
        bool result = false;
        QStringList missing;
        QList<double> progress;
        QStringList messages;
    };

    static Outcome upload(DownloadTestRig &rig, const std::function<void(UploadData &)> &setUp)
    {
        Outcome o;
        QObject receiver;
        QObject::connect(rig.worker, &WorkerC::UploadUploadFileProgress, &receiver,
                         [&o](double p) { o.progress << p; });
        QObject::connect(rig.worker, &WorkerC::UploadUploadFileMsg, &receiver,
                         [&o](const QString &m) { o.messages << m; });
        rig.onWorker([&] {
            WorkerCTestSeam seam(rig.worker);
            UploadData &u = *seam.uploadData();
            u.Reset();
            setUp(u);
            o.result = seam.UploadBlocks(&o.missing);
        });
        // The queued signals were posted before the call returned.
        QCoreApplication::processEvents();
        return o;
    }

    static bool startRig(DeviceSimulator &sim, DownloadTestRig &rig, bool c2Present = true)
    {
        if (!sim.start() || !rig.start(sim, SimBus::UsbHandset, c2Present))
            return false;
        sim.recorder().clear();
        return true;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    }
    void init() { QSettings().clear(); }

    void firmwareBlockIsMarkedValidLast()
    {
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig));
        const Outcome o = upload(rig, [](UploadData &u) {
            makeFile(u, UploadData::FileTypeFirmware, {{0xB2, {0, 1, 5}}}, 8,
                     [](UploadData::Slot &s) {
                         s.m_idPresent = true;
                         s.m_eepromPresent = true;
                     });
            UploadData::Slot &s = u.m_slots[0];
            s.m_id = QByteArray::fromHex("0F0F230100070103");
            s.m_eeprom[0x45] = char(0x5A);
            s.m_eepromUsed[0x45] = 1;
        });
        QVERIFY(o.result);
        QVERIFY(o.missing.isEmpty());
        QCOMPARE(o.progress, QList<double>({1.0 / 3, 2.0 / 3, 1.0}));
        QCOMPARE(o.messages, QStringList({"Writing 3 blocks to " + DeviceTypeName(0xB2)}));
        const QList<Write> writes = writesOf(sim);
        QCOMPARE(flashPages(writes), QList<quint32>({0x2100, 0x2140, 0x2240}));
        QCOMPARE(validityWrites(writes, 0xB2).toHex(), QByteArray("ff00"));
        // Invalid while pages, ID and EEPROM go in; valid after the last of them.
        int lastArea = -1;
        int valid = -1;
        for (int i = 0; i < writes.size(); ++i) {
            const Write &w = writes.at(i);
            if ((w.command == 2 && w.address == 0x200000) || (w.command == 4 && w.address == 0x40))
                lastArea = i;
            if (w.command == 4 && w.address == 0 && w.data == QByteArray(1, '\0'))
                valid = i;
        }
        QVERIFY(lastArea > 0);
        QVERIFY(valid > lastArea);
        // The EEPROM group keeps what the file does not set.
        QByteArray group = sim.peek(0xB2, SimBus::Eeprom, 0x40, 16);
        QCOMPARE(quint8(group.at(5)), quint8(0x5A));
        QByteArray page;
        rig.onWorker([&] {
            page = WorkerCTestSeam(rig.worker).uploadData()->m_slots[0].m_code.mid(320, 64);
        });
        QCOMPARE(sim.peek(0xB2, SimBus::Flash, 0x2240, 64), page);
    }

    void absentUnitIsReportedAndLeavesTheTimes()
    {
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig, false));
        QList<int> all;
        for (int p = 0; p < 30; ++p)
            all << p;
        const Outcome o = upload(rig, [&](UploadData &u) {
            makeFile(u, UploadData::FileTypeFirmware, {{0xB2, all}, {0xB4, all}}, 30);
        });
        QVERIFY(o.result);
        QCOMPARE(o.missing, QStringList({DeviceTypeName(0xB4)}));
        QVERIFY(o.messages.contains("Writing to " + DeviceTypeName(0xB4) + " failed"));
        QCOMPARE(o.progress.last(), 1.0);
        QCOMPARE(flashPages(writesOf(sim)).size(), 30);
        double shortTime = 0;
        rig.onWorker([&] { shortTime = WorkerCTestSeam(rig.worker).uploadShortWriteTime(); });
        QCOMPARE(shortTime, 0.13);
    }

    void userInformationWritesItsFlaggedPages()
    {
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig));
        const Outcome o = upload(rig, [](UploadData &u) {
            makeFile(u, UploadData::FileTypeUserInfo, {{0xB2, {0, 2}}}, 4);
        });
        QVERIFY(o.result);
        const QList<Write> writes = writesOf(sim);
        QCOMPARE(flashPages(writes), QList<quint32>({0x2100, 0x2180}));
        QVERIFY(validityWrites(writes, 0xB2).isEmpty());
    }

    // Who a unit is (its serial number, hardware and owner in its system information) is never
    // changed by code: a code file's pages over those blocks are left out, counted as done and
    // told; a user information file writes the owner's block it is made for. (The upgrade
    // history, the third block, is the upload's own record and is written either way.)
    void systemInformationKeptFromCode_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("fix");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<bool>("kept");
        QTest::newRow("firmware from the system information")
            << int(UploadData::FileTypeFirmware) << false << 0x2000u << true;
        QTest::newRow("fix from the system information")
            << int(UploadData::FileTypeFirmware) << true << 0x2000u << true;
        QTest::newRow("user information over the owner's block")
            << int(UploadData::FileTypeUserInfo) << false << 0x2040u << false;
    }
    void systemInformationKeptFromCode()
    {
        QFETCH(int, type);
        QFETCH(bool, fix);
        QFETCH(quint32, start);
        QFETCH(bool, kept);
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig));
        const QByteArray identity = sim.peek(0xB2, SimBus::Flash, 0x2000, 0x80);
        const QByteArray lastBlock = sim.peek(0xB2, SimBus::Flash, 0x20C0, 0x40);
        QByteArray image;
        const Outcome o = upload(rig, [&](UploadData &u) {
            makeFile(u, type, {{0xB2, {0, 1, 2, 3, 4, 5}}}, 6, {}, start);
            u.m_fix = fix;
            image = u.m_slots[0].m_code;
        });
        QVERIFY(o.result);
        QCOMPARE(o.progress.last(), 1.0);
        const QString told = "The file's data over the system information of "
            + DeviceTypeName(0xB2) + " (its serial number) is not written, the unit keeps its own";
        QCOMPARE(o.messages.contains(told), kept);
        const auto unitAt = [&](quint32 address, int length) {
            return sim.peek(0xB2, SimBus::Flash, address, length);
        };
        const auto imageAt
            = [&](quint32 address, int length) { return image.mid(int(address - start), length); };
        // The code after the system information goes in either way.
        QCOMPARE(unitAt(0x2100, 0x40), imageAt(0x2100, 0x40));
        if (kept) {
            QCOMPARE(unitAt(0x2000, 0x80), identity);
            QCOMPARE(unitAt(0x20C0, 0x40), lastBlock);
            QCOMPARE(QString::fromLatin1(unitAt(0x2000 + 22, 12)), rig.serialNumber);
        } else {
            QCOMPARE(unitAt(0x2040, 0x40), imageAt(0x2040, 0x40));
            QCOMPARE(unitAt(0x2000, 0x40), identity.left(0x40));
        }
    }

    void colourThemes()
    {
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig));
        QByteArray colours(128, '\0');
        for (int i = 0; i < 128; ++i)
            colours[i] = char(i);
        const Outcome o = upload(rig, [&](UploadData &u) {
            u.m_fileType = UploadData::FileTypeColourTheme;
            u.m_themeColours = colours;
        });
        QVERIFY(o.result);
        QCOMPARE(o.progress, QList<double>({0.5, 1.0}));
        const QList<Write> writes = writesOf(sim);
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes.at(0).address, 0x1380u);
        QCOMPARE(writes.at(1).address, 0x13C0u);
        QCOMPARE(sim.peek(0xBC, SimBus::Flash, 0x1380, 128), colours);
    }

    // A page the unit does not take ends the upload; the code stays marked invalid.
    void failurePartWayNeverMarksValid_data()
    {
        QTest::addColumn<bool>("markRepeated");
        QTest::newRow("the mark's reply in time") << false;
        // As on a loaded machine, where a reply can miss its time: the mark is sent again.
        QTest::newRow("the mark's first reply lost") << true;
    }
    void failurePartWayNeverMarksValid()
    {
        QFETCH(bool, markRepeated);
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig));
        sim.addFault(SimFault::drop(-1).onDevice(0xB2).onCommand(2).after(3));
        if (markRepeated)
            sim.addFault(SimFault::drop(1).onDevice(0xB2).onCommand(4).atAddress(0));
        const Outcome o = upload(rig, [](UploadData &u) {
            makeFile(u, UploadData::FileTypeFirmware, {{0xB2, {0, 1, 2, 3, 4, 5}}}, 6);
        });
        QVERIFY(!o.result);
        QVERIFY(o.progress.last() < 1.0);
        int markFrames = 0;
        for (const QByteArray &raw : sim.recorder().frames(SimRecorder::In)) {
            if (quint8(raw.at(4)) == 0xB2 && (quint8(raw.at(5)) & 0x3F) == 4 && raw.at(6) == 0
                && raw.at(7) == 0 && raw.at(8) == 0)
                ++markFrames;
        }
        QCOMPARE(markFrames, markRepeated ? 2 : 1);
        QCOMPARE(validityWrites(writesOf(sim), 0xB2).toHex(), QByteArray("ff"));
        QCOMPARE(sim.peek(0xB2, SimBus::Eeprom, 0, 1).toHex(), QByteArray("ff"));
    }

    void writeTimesLearnt_data()
    {
        QTest::addColumn<bool>("bluetooth");
        QTest::addColumn<int>("writes");
        QTest::addColumn<double>("bt");
        QTest::addColumn<double>("serial");
        QTest::newRow("Bluetooth") << true << 100 << 0.2575 << 0.13;
        QTest::newRow("serial") << false << 100 << 0.13 << 0.2575;
        QTest::newRow("too few writes") << true << 20 << 0.13 << 0.13;
    }
    void writeTimesLearnt()
    {
        QFETCH(bool, bluetooth);
        QFETCH(int, writes);
        QFETCH(double, bt);
        QFETCH(double, serial);
        DeviceSimulator sim;
        DownloadTestRig rig;
        QVERIFY(startRig(sim, rig));
        double btTime = 0;
        double shortTime = 0;
        rig.onWorker([&] {
            WorkerCTestSeam seam(rig.worker);
            seam.uploadBTWriteTime() = 0.13;
            seam.uploadShortWriteTime() = 0.13;
            seam.adaptUploadTimes(qint64(writes) * 300, writes, bluetooth);
            btTime = seam.uploadBTWriteTime();
            shortTime = seam.uploadShortWriteTime();
        });
        QVERIFY(qAbs(btTime - bt) < 1e-9);
        QVERIFY(qAbs(shortTime - serial) < 1e-9);
        if (writes > 20)
            QVERIFY(qAbs(QSettings()
                             .value(bluetooth ? "Settings/Upload BT Write Time"
                                              : "Settings/Upload Short Write Time")
                             .toDouble()
                         - 0.2575)
                    < 1e-9);
    }
};

QTEST_GUILESS_MAIN(tst_UploadBlocks)
#include "tst_uploadblocks.moc"
