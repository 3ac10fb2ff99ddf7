// The page writers of an upload against a simulated colour rig: the code-validity byte, the
// boot-loader range kept from Bluetooth handsets, flash row heads, SPI sector marks, the logging
// pointer after new code, and images too short for what the writers read from them.

#include "downloadtestrig.h"

#include "device/uploaddata.h"
#include "tests/support/devicesim/simframe.h"

#include <QtTest>

namespace {

constexpr quint32 CodeStart = 0x1000;
// The firmware's own ranges, as its services relocation block names them.
constexpr quint32 SblStart = 0x1400;
constexpr quint32 SblEnd = 0x14FF;
constexpr quint32 TftStart = 0x1500;
constexpr quint32 TftEnd = 0x15C0;
constexpr quint32 NewLogDataStart = 0x20000;

struct Write
{
    int device;
    int kind; // memory kind of the write command
    quint32 address;
    QByteArray data;
};

// The writes that reached the simulator, in order.
QList<Write> writesOf(DeviceSimulator &sim)
{
    static const QMap<int, int> kindOfCommand = {{2, 1}, {4, 2}, {6, 3}, {14, 6}};
    QList<Write> out;
    for (const QByteArray &raw : sim.recorder().frames(SimRecorder::In)) {
        const int command = quint8(raw.at(5)) & 0x3F;
        if (!kindOfCommand.contains(command))
            continue;
        const auto b = [&raw](int i) { return quint32(quint8(raw.at(i))); };
        const quint32 extension = (b(5) & 0x40 ? 0x1000000u : 0) | (b(5) & 0x80 ? 0x2000000u : 0);
        const int length = int(b(9));
        out.append({int(b(4)), kindOfCommand.value(command),
                    extension | (b(6) << 16) | (b(7) << 8) | b(8), raw.mid(10, length)});
    }
    return out;
}

QList<quint32> addressesOf(const QList<Write> &writes, int kind)
{
    QList<quint32> out;
    for (const Write &w : writes) {
        if (w.kind == kind)
            out << w.address;
    }
    return out;
}

void putLE(QByteArray &image, int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        image[offset + i] = char(value >> (8 * i));
}

} // namespace

class tst_ProtectedWrites : public QObject
{
    Q_OBJECT

private:
    // A colour-display firmware block of `bytes` bytes from 0x1000, with its ranges and log data
    // start in the services relocation block, an SPI image when asked.
    static void loadFirmware(WorkerC *worker, int device, qint64 bytes, quint32 spiStart = 0,
                             int spiBytes = 0, bool fix = false,
                             quint32 logDataStart = NewLogDataStart)
    {
        UploadData &u = *WorkerCTestSeam(worker).uploadData();
        u.Reset();
        u.m_fileType = UploadData::FileTypeFirmware;
        u.m_fix = fix;
        UploadData::Slot &s = u.m_slots[0];
        s.m_deviceId = device;
        s.m_blockPresent = true;
        s.m_codeStart = CodeStart;
        s.m_codeEnd = CodeStart + quint32(bytes) - 1;
        s.m_codePageCount = int((bytes + 63) / 64);
        s.m_spiPresent = spiBytes > 0;
        s.m_spiStart = spiStart;
        s.m_spiEnd = spiStart + quint32(spiBytes) - 1;
        s.m_spiPageCount = (spiBytes + 63) / 64;
        QVERIFY(u.AllocateBuffers());
        for (int i = 0; i < s.m_code.size(); ++i)
            s.m_code[i] = char(i * 7 + 1);
        for (int i = 0; i < s.m_spi.size(); ++i)
            s.m_spi[i] = char(i * 3 + 2);
        if (bytes >= 0x80) {
            putLE(s.m_code, 0x6C, logDataStart);
            putLE(s.m_code, 0x70, SblStart);
            putLE(s.m_code, 0x74, SblEnd);
            putLE(s.m_code, 0x78, TftStart);
            putLE(s.m_code, 0x7C, TftEnd);
        }
    }

    static bool onRig(DownloadTestRig &rig, const std::function<bool(WorkerCTestSeam &)> &f)
    {
        bool result = false;
        rig.onWorker([&] {
            WorkerCTestSeam seam(rig.worker);
            result = f(seam);
        });
        return result;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
        QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    }
    void init() { QSettings().clear(); }

    void validityBytes_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QByteArray>("written"); // bytes written to EEPROM address 0, in order
        QTest::addColumn<int>("ramWrites");
        QTest::newRow("colour display through a whole upload")
            << 0xBC << QList<int>({0, 5, 3, 4, 9, 9}) << QByteArray::fromHex("F2FFFBF808") << 3;
        QTest::newRow("controller")
            << 0xB2 << QList<int>({0, 5, 3, 4, 9}) << QByteArray::fromHex("FF00") << 0;
    }
    void validityBytes()
    {
        QFETCH(int, device);
        QFETCH(QList<int>, values);
        QFETCH(QByteArray, written);
        QFETCH(int, ramWrites);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        sim.poke(SimBus::ColourDisplay, SimBus::Eeprom, 0, QByteArray(1, '\0'));
        sim.recorder().clear();
        QVERIFY(onRig(rig, [&](WorkerCTestSeam &seam) {
            loadFirmware(rig.worker, device, 0x400);
            bool ok = true;
            for (int v : values)
                ok = seam.SetCodeValidity(v, 0, 0) && ok;
            return ok;
        }));
        QByteArray bytes;
        int ram = 0;
        for (const Write &w : writesOf(sim)) {
            QCOMPARE(w.device, device);
            if (w.kind == 2) {
                QCOMPARE(w.address, 0u);
                bytes += w.data;
            }
            ram += w.kind == 3 ? 1 : 0;
        }
        QCOMPARE(bytes.toHex(), written.toHex());
        QCOMPARE(ram, ramWrites);
        if (ramWrites > 0)
            QCOMPARE(sim.peek(SimBus::ColourDisplay, SimBus::Ram, 0x2C1, 6).toHex(),
                     QByteArray("000017ffff17"));
    }

    void bootLoaderRangeAndRowHeads_data()
    {
        QTest::addColumn<int>("bridge");
        QTest::addColumn<bool>("sblWritten");
        QTest::newRow("USB handset writes the boot loader") << int(SimBus::UsbHandset) << true;
        QTest::newRow("Bluetooth handset keeps it") << int(SimBus::BluetoothHandset) << false;
    }
    void bootLoaderRangeAndRowHeads()
    {
        QFETCH(int, bridge);
        QFETCH(bool, sblWritten);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, bridge));
        sim.recorder().clear();
        // Pages from a row before the boot loader to the end of the display driver.
        const int first = int(0x1380 - CodeStart) / 64;
        const int last = int(TftEnd - CodeStart) / 64;
        QVERIFY(onRig(rig, [&](WorkerCTestSeam &seam) {
            loadFirmware(rig.worker, 0xBC, 0x1000);
            bool ok = true;
            for (int page = first; page <= last; ++page)
                ok = seam.WriteProtectedBlock(0, page, 1) && ok;
            return ok;
        }));
        const QList<Write> writes = writesOf(sim);
        QList<quint32> expectedFlash;
        for (quint32 a = 0x1380; a <= TftEnd; a += 64) {
            if (sblWritten || a < SblStart || a > SblEnd)
                expectedFlash << a;
        }
        QCOMPARE(addressesOf(writes, 1), expectedFlash);
        for (const Write &w : writes) {
            if (w.kind == 1 && w.address >= SblStart && w.address <= SblEnd)
                QVERIFY(sblWritten);
        }
        // The validity byte: SBL start (only when it is written), TFT start and TFT end.
        QByteArray validity;
        for (const Write &w : writes) {
            if (w.kind == 2)
                validity += w.data;
        }
        QCOMPARE(validity.toHex(), QByteArray(sblWritten ? "fffbf8" : "fbf8"));
        // Page bytes land as in the image.
        QByteArray image;
        rig.onWorker([&] {
            image = WorkerCTestSeam(rig.worker).uploadData()->m_slots[0].m_code.mid(0x540, 64);
        });
        QCOMPARE(sim.peek(SimBus::ColourDisplay, SimBus::Flash, 0x1540, 64), image);
    }

    void rowHeadAfterASkippedFirstHalf()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        sim.recorder().clear();
        // A first page at 0x1040 (second half of the row at 0x1000).
        QVERIFY(onRig(rig, [&](WorkerCTestSeam &seam) {
            loadFirmware(rig.worker, 0xBC, 0x100, 0, 0, true);
            return seam.WriteProtectedBlock(0, 1, 1) && seam.WriteProtectedBlock(0, 3, 1);
        }));
        const QList<Write> writes = writesOf(sim);
        QCOMPARE(addressesOf(writes, 1), QList<quint32>({0x1000, 0x1040, 0x1080, 0x10C0}));
        QByteArray head(64, '\0');
        head[0] = char(0xFF);
        QCOMPARE(writes.at(0).data, head);
        QCOMPARE(writes.at(2).data, head);
    }

    void lastPageSendsItsOwnLength()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        sim.recorder().clear();
        QVERIFY(onRig(rig, [&](WorkerCTestSeam &seam) {
            loadFirmware(rig.worker, 0xB2, 64 * 3 + 20);
            return seam.WriteProtectedBlock(0, 3, 1);
        }));
        const QList<Write> writes = writesOf(sim);
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.first().address, CodeStart + 192);
        QCOMPARE(writes.first().data.size(), 20);
    }

    void spiSectorsBegunOnce()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        sim.recorder().clear();
        // SPI pages from offset 64 of a sector, running into the next sector.
        QVERIFY(onRig(rig, [&](WorkerCTestSeam &seam) {
            loadFirmware(rig.worker, 0xBC, 0x100, 0x20040, 0x1000);
            seam.sectorMark() = 0;
            bool ok = true;
            for (int page = 0; page < 64; ++page)
                ok = seam.WriteSectorBlock(0, page, 6) && ok;
            return ok;
        }));
        const QList<Write> writes = writesOf(sim);
        QCOMPARE(writes.size(), 65);
        QCOMPARE(writes.at(0).address, 0x20000u);
        QCOMPARE(writes.at(0).data, QByteArray(1, char(0xFF)));
        QCOMPARE(writes.at(1).address, 0x20040u);
        // The next sector starts with a page of its own: no mark.
        for (int i = 1; i < writes.size(); ++i)
            QCOMPARE(writes.at(i).data.size(), 64);
    }

    void loggingPointerRaised_data()
    {
        QTest::addColumn<quint32>("current");
        QTest::addColumn<quint32>("after");
        QTest::newRow("below the new start") << 0x18000u << NewLogDataStart;
        QTest::newRow("at the new start") << NewLogDataStart << NewLogDataStart;
        QTest::newRow("above it") << 0x30000u << 0x30000u;
    }
    void loggingPointerRaised()
    {
        QFETCH(quint32, current);
        QFETCH(quint32, after);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        QByteArray pointer(5, '\0');
        pointer[0] = char(0x08);
        for (int i = 0; i < 4; ++i)
            pointer[1 + i] = char(current >> (24 - 8 * i));
        sim.poke(SimBus::ColourDisplay, SimBus::Eeprom, 0, pointer);
        QVERIFY(onRig(rig, [&](WorkerCTestSeam &seam) {
            loadFirmware(rig.worker, 0xBC, 0x400);
            return seam.WriteLoggingPointer(0);
        }));
        const QByteArray stored = sim.peek(SimBus::ColourDisplay, SimBus::Eeprom, 0, 5);
        QCOMPARE(quint8(stored.at(0)), quint8(0x08)); // the validity byte as it was
        QCOMPARE(stored.mid(1).toHex().toUInt(nullptr, 16), after);
    }

    // A log-data start the log-book read would refuse is never written as the logging pointer:
    // the dives stay where the unit and the download find them, and the upload says why. An
    // unset start (an image without one) is the log memory's own start.
    void loggingPointerNeverUnusable_data()
    {
        QTest::addColumn<quint32>("imageStart");
        QTest::addColumn<bool>("result");
        QTest::addColumn<quint32>("after");
        QTest::newRow("off the 2048-byte grid") << 0xEBF9E6ECu << false << 0x18000u;
        QTest::newRow("aligned but past the memory") << 0x2000000u << false << 0x18000u;
        QTest::newRow("below the log memory") << 0x800u << false << 0x18000u;
        QTest::newRow("unset, pointer above the memory's start") << 0xFFFFFFFFu << true << 0x18000u;
    }
    void loggingPointerNeverUnusable()
    {
        QFETCH(quint32, imageStart);
        QFETCH(bool, result);
        QFETCH(quint32, after);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        QByteArray pointer = QByteArray::fromHex("0800018000");
        sim.poke(SimBus::ColourDisplay, SimBus::Eeprom, 0, pointer);
        QStringList messages;
        QObject receiver;
        QObject::connect(rig.worker, &WorkerC::UploadUploadFileMsg, &receiver,
                         [&messages](const QString &m) { messages << m; });
        const bool written = onRig(rig, [&](WorkerCTestSeam &seam) {
            loadFirmware(rig.worker, 0xBC, 0x400, 0, 0, false, imageStart);
            return seam.WriteLoggingPointer(0);
        });
        QCoreApplication::processEvents();
        QCOMPARE(written, result);
        const QByteArray stored = sim.peek(SimBus::ColourDisplay, SimBus::Eeprom, 0, 5);
        QCOMPARE(quint8(stored.at(0)), quint8(0x08));
        QCOMPARE(stored.mid(1).toHex().toUInt(nullptr, 16), after);
        if (!result) {
            const QString hex = QString::number(imageStart, 16).rightJustified(8, '0').toUpper();
            QCOMPARE(messages,
                     QStringList({"Error, the log data start 0x" + hex
                                  + " of the Display Colour code is unusable (outside the log "
                                    "memory or off its 2048-byte grid)~~~Logging pointer left at "
                                    "0x00018000, the dives stay readable"}));
        } else {
            QVERIFY(messages.isEmpty());
        }
    }

    // On flash that erases by row and sector, the row head and the sector byte are what make a
    // page read back as written; without them the page fails its verification.
    void strictFlashNeedsRowHeadsAndSectorStarts_data()
    {
        QTest::addColumn<bool>("marksWritten");
        QTest::newRow("row head and sector byte written") << true;
        QTest::newRow("left out") << false;
    }
    void strictFlashNeedsRowHeadsAndSectorStarts()
    {
        QFETCH(bool, marksWritten);
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        sim.withBus([](SimBus &bus) { bus.setStrictFlash(true); });
        // Earlier code and data everywhere: bits a write alone cannot set again.
        sim.poke(SimBus::ColourDisplay, SimBus::Flash, CodeStart, QByteArray(0x100, '\0'));
        sim.poke(SimBus::ColourDisplay, SimBus::Profile, 0x20000, QByteArray(0x1000, '\0'));
        bool page = false;
        bool spi = false;
        QByteArray code;
        QByteArray spiImage;
        rig.onWorker([&] {
            WorkerCTestSeam seam(rig.worker);
            loadFirmware(rig.worker, 0xBC, 0x100, 0x20040, 0x80, true);
            // Left out: the writer believes the row and the sector already begun.
            seam.flashRowStarted() = !marksWritten;
            seam.sectorMark() = marksWritten ? 0 : 0x20FFF;
            page = seam.WriteProtectedBlock(0, 1, 1); // the second half of the row at 0x1000
            spi = seam.WriteSectorBlock(0, 0, 6);
            code = seam.uploadData()->m_slots[0].m_code.mid(64, 64);
            spiImage = seam.uploadData()->m_slots[0].m_spi.left(64);
        });
        QCOMPARE(page, marksWritten);
        QCOMPARE(spi, marksWritten);
        if (marksWritten) {
            QCOMPARE(sim.peek(SimBus::ColourDisplay, SimBus::Flash, 0x1040, 64), code);
            QCOMPARE(sim.peek(SimBus::ColourDisplay, SimBus::Profile, 0x20040, 64), spiImage);
        }
    }

    // A write the unit does not confirm fails the call.
    void unconfirmedWritesFail()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        sim.addFault(SimFault::drop(-1).onCommand(4)); // EEPROM writes
        sim.addFault(SimFault::drop(-1).onCommand(2)); // flash writes
        bool validity = true;
        bool page = true;
        rig.onWorker([&] {
            WorkerCTestSeam seam(rig.worker);
            loadFirmware(rig.worker, 0xB2, 0x400);
            validity = seam.SetCodeValidity(9, 0, 0);
            page = seam.WriteProtectedBlock(0, 0, 1);
        });
        QVERIFY(!validity);
        QVERIFY(!page);
    }

    // Images that do not reach what the writers read from them: refused, nothing written.
    void imagesTooShort()
    {
        DeviceSimulator sim;
        QVERIFY(sim.start());
        DownloadTestRig rig;
        QVERIFY(rig.start(sim, SimBus::UsbHandset));
        sim.recorder().clear();
        QVERIFY(onRig(rig, [&](WorkerCTestSeam &seam) {
            loadFirmware(rig.worker, 0xBC, 0x60);
            return !seam.WriteProtectedBlock(0, 0, 1) && !seam.WriteLoggingPointer(0)
                && !seam.WriteProtectedBlock(0, 5, 1) && !seam.WriteProtectedBlock(0, -1, 1)
                && !seam.WriteSectorBlock(0, 0, 6);
        }));
        QVERIFY(writesOf(sim).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ProtectedWrites)
#include "tst_protectedwrites.moc"
