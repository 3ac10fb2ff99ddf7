/*
 * Checks MemoryRegionRequest from outside. Set gives a request its area type, device id, memory
 * kind, start, length and a buffer, and every other call is tested against that state.
 * PlanTransfer is driven by a table of lengths, addresses and read modes, and must split an area
 * into block and single reads. Other slots check refusals without a buffer or when skipped, the
 * Describe text, type names and predicates, bounded buffer writes, GetTarget and ShrinkLength.
 * FreeData drops the buffer: planning and GetTarget are then refused while Describe still works.
 */
#include "core/memoryregionrequest.h"

#include <QtTest>

#include <memory>

class tst_MemoryRegionRequest : public QObject
{
    Q_OBJECT

private slots:
    void planTransfer_data();
    void planTransfer();
    void planTransferRefusesWithoutBufferOrWhenSkipped();
    void describe_data();
    void describe();
    void typeNames();
    void typeTests();
    void buffer();
    void getTarget();
    void shrinkLength();
};

// Each row gives the expected block and single read counts for one area. The rows show that a
// single read covers up to 64 bytes and a block up to 2048 bytes in multiples of 64, and that a
// last piece of 64 bytes or less goes as a single read. So 100 bytes is a block of 64 and a single
// of 36, while 64 bytes alone is one single.
void tst_MemoryRegionRequest::planTransfer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("useBlockReads");
    QTest::addColumn<int>("blockReads");
    QTest::addColumn<int>("singleReads");

    const int logData = MemoryRegionDisplayLogData;
    const int sysVars = MemoryRegionDisplaySysVars;

    // 2 x 2048, one block of 896 (904 rounded down to 64s), one single of 8.
    QTest::newRow("5000 bytes") << sysVars << 0 << 5000 << true << 3 << 1;
    QTest::newRow("2048 bytes") << sysVars << 0 << 2048 << true << 1 << 0;
    // 2112 is 2048 plus 64; the 64 left over is not made into a block but read singly.
    QTest::newRow("2112 bytes") << sysVars << 0 << 2112 << true << 1 << 1;
    QTest::newRow("100 bytes") << sysVars << 0 << 100 << true << 1 << 1;
    QTest::newRow("64 bytes") << sysVars << 0 << 64 << true << 0 << 1;
    QTest::newRow("128 bytes") << sysVars << 0 << 128 << true << 1 << 0;
    QTest::newRow("1 byte") << sysVars << 0 << 1 << true << 0 << 1;
    // 4160 is 2 x 2048 + 64, so two blocks and one single.
    QTest::newRow("4160 bytes") << sysVars << 0 << 4160 << true << 2 << 1;

    // Without block reads every 64 bytes, or part of them, costs one single read: 130 bytes is 64
    // + 64 + 2, three reads, and 5000 bytes rounds up to 79.
    QTest::newRow("130 bytes, single reads") << sysVars << 0 << 130 << false << 0 << 3;
    QTest::newRow("128 bytes, single reads") << sysVars << 0 << 128 << false << 0 << 2;
    QTest::newRow("5000 bytes, single reads") << sysVars << 0 << 5000 << false << 0 << 79;
    QTest::newRow("1 byte, single reads") << sysVars << 0 << 1 << false << 0 << 1;

    // Empty and negative lengths still plan successfully, with no reads at all.
    QTest::newRow("length 0") << sysVars << 0 << 0 << true << 0 << 0;
    QTest::newRow("length 0, single reads") << sysVars << 0 << 0 << false << 0 << 0;
    QTest::newRow("negative length") << sysVars << 0 << -5 << true << 0 << 0;

    // Log data of the colour display wraps at the end of its Profile memory.
    QTest::newRow("wrap") << logData << 0x1FFF000 << 0x2000 << true << 4 << 0;
    QTest::newRow("wrap, single reads") << logData << 0x1FFF000 << 0x2000 << false << 0 << 128;
    // Each run is planned on its own: run 1 of 96 bytes is one block of 64 and a single of 32,
    // run 2 of 4000 bytes one block of 2048, one of 1920 and a single of 32.
    QTest::newRow("wrap, uneven runs") << logData << 0x1FFFFA0 << 0x1000 << true << 3 << 2;
    // 0x1FFE000 + 0x2000 ends exactly at 0x2000000, so there is no wrap, and one run of 8192 bytes
    // gives four blocks.
    QTest::newRow("last byte at end") << logData << 0x1FFE000 << 0x2000 << true << 4 << 0;
    // 0x1FFFF9C + 0x64 also ends exactly at 0x2000000: one run of 100 bytes, a block of 64 and a
    // single of 36.
    QTest::newRow("last byte at end, uneven") << logData << 0x1FFFF9C << 0x64 << true << 1 << 1;
    // Ending one byte short of 0x2000000 is likewise one run of four blocks.
    QTest::newRow("not reaching end") << logData << 0x1FFDFFF << 0x2000 << true << 4 << 0;
    // A log-data area that starts at or past the end has nothing to read, yet planning still
    // succeeds.
    QTest::newRow("starts at end") << logData << 0x2000000 << 0x100 << true << 0 << 0;
    QTest::newRow("starts beyond end") << logData << 0x2400000 << 0x100 << false << 0 << 0;
    // Only log data wraps; another area passing the same address is one run.
    QTest::newRow("other type passing end") << sysVars << 0x1FFFFA0 << 0x1000 << true << 2 << 0;
    // 0x7FFFFF00 + 0x1000 would overflow int; for log data the start already lies past the end, so
    // no reads are planned.
    QTest::newRow("int overflow of start + length")
        << logData << 0x7FFFFF00 << 0x1000 << true << 0 << 0;
    // For a type that does not wrap, the address plays no part, and 0x1000 bytes plan as two
    // blocks despite the overflowing sum.
    QTest::newRow("other type, int overflow") << sysVars << 0x7FFFFF00 << 0x1000 << true << 2 << 0;
}

void tst_MemoryRegionRequest::planTransfer()
{
    QFETCH(int, type);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, useBlockReads);
    QFETCH(int, blockReads);
    QFETCH(int, singleReads);

    MemoryRegionRequest request;
    request.Set(type, 0xBC, 6, start, length);
    // Outputs start at -1 so the comparisons prove PlanTransfer wrote every one of them.
    int reads = -1;
    int blocks = -1;
    int singles = -1;
    QVERIFY(request.PlanTransfer(useBlockReads, reads, blocks, singles));
    QCOMPARE(blocks, blockReads);
    QCOMPARE(singles, singleReads);
    // The total read count is always the sum of the two kinds.
    QCOMPARE(reads, blockReads + singleReads);
}

void tst_MemoryRegionRequest::planTransferRefusesWithoutBufferOrWhenSkipped()
{
    // Outputs start at 7 to show that a refused plan resets them to 0.
    int reads = 7;
    int blocks = 7;
    int singles = 7;

    MemoryRegionRequest unset;
    // A default request has no buffer, so planning is refused.
    QVERIFY(!unset.PlanTransfer(true, reads, blocks, singles));
    QCOMPARE(reads, 0);
    QCOMPARE(blocks, 0);
    QCOMPARE(singles, 0);

    MemoryRegionRequest skipped;
    skipped.Set(MemoryRegionC1SysVars, 0xB2, 2, 0, 256);
    skipped.Fill(0xFF);
    // Skipping refuses the plan even though the request has a buffer. Clearing the flag lets the
    // same request plan again: 256 bytes as four single reads of 64.
    skipped.SetSkip(true);
    QVERIFY(skipped.IsSkipped());
    reads = blocks = singles = 7;
    QVERIFY(!skipped.PlanTransfer(false, reads, blocks, singles));
    QCOMPARE(reads + blocks + singles, 0);
    skipped.SetSkip(false);
    QVERIFY(skipped.PlanTransfer(false, reads, blocks, singles));
    QCOMPARE(singles, 4);

    // Freeing the buffer makes planning fail again, with the outputs zeroed.
    skipped.FreeData();
    reads = blocks = singles = 7;
    QVERIFY(!skipped.PlanTransfer(false, reads, blocks, singles));
    QCOMPARE(reads + blocks + singles, 0);
}

void tst_MemoryRegionRequest::describe_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("deviceId");
    QTest::addColumn<int>("memoryKind");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("line");

    // Each expected line joins the type name, the device and memory names, then start and length
    // as eight hex digits with a 0x prefix. The rows tie 0xB2 to Controller 1, 0xBC to Display
    // Colour, kind 1 to Flash and kind 6 to Profile.
    QTest::newRow("C1 code version")
        << 8 << 0xB2 << 1 << 0x200000 << 8
        << "C1 Code Version, Controller 1, Memory Flash, Start 0x00200000, Length 0x00000008";
    QTest::newRow("display log data")
        << 6 << 0xBC << 6 << 0x10000 << 0x1FF0000
        << "Display Log Data, Display Colour, Memory Profile, Start 0x00010000, Length "
           "0x01FF0000";
    // An unlisted device id and memory kind fall back to Unknown Device ID and Unknown Memory
    // rather than failing.
    QTest::newRow("unknown device and kind")
        << 17 << 0xB6 << 9 << 0 << 2
        << "C2 Boot Loader Version, Unknown Device ID, Memory Unknown Memory, Start "
           "0x00000000, Length 0x00000002";
    QTest::newRow("type out of range")
        << 18 << 0xB0 << 2 << 0xFFFFFFF << 0
        << "Undefined, Display, Memory Eeprom, Start 0x0FFFFFFF, Length 0x00000000";
    // A start of -1 is printed as its 32-bit pattern, 0xFFFFFFFF.
    QTest::newRow("negative start") << 0 << 0xB4 << 3 << -1 << 16
                                    << "Display Sys Info - Magic Number, Controller 2, Memory "
                                       "Ram, Start 0xFFFFFFFF, Length 0x00000010";
}

void tst_MemoryRegionRequest::describe()
{
    QFETCH(int, type);
    QFETCH(int, deviceId);
    QFETCH(int, memoryKind);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, line);

    MemoryRegionRequest request;
    request.Set(type, quint8(deviceId), quint8(memoryKind), start, length);
    QCOMPARE(request.Describe(), line);
    // The line does not depend on the buffer.
    request.FreeData();
    QCOMPARE(request.Describe(), line);
}

void tst_MemoryRegionRequest::typeNames()
{
    const char *const names[] = {
        "Display Sys Info - Magic Number",
        "Display Code Version",
        "Display Sys Vars",
        "Display Sys Vars Extended",
        "Display Log Book",
        "Display Log Book EEPROM",
        "Display Log Data",
        "C1 Sys Info - Magic Number",
        "C1 Code Version",
        "C1 Sys Vars",
        "C1 Log Data",
        "C2 Sys Info - Magic Number",
        "C2 Code Version",
        "C2 Sys Vars",
        "C2 Log Data",
        "Display Boot Loader Version",
        "C1 Boot Loader Version",
        "C2 Boot Loader Version",
    };
    // Type numbers 0 to 17 index the name table in order; -1 and 18 lie outside it and name
    // Undefined.
    for (int type = 0; type < int(std::size(names)); ++type)
        QCOMPARE(MemoryRegionTypeName(type), QString::fromLatin1(names[type]));
    QCOMPARE(MemoryRegionTypeName(-1), QStringLiteral("Undefined"));
    QCOMPARE(MemoryRegionTypeName(18), QStringLiteral("Undefined"));

    // A request never Set has type -1, zero start and length, and unknown device and memory in its
    // description.
    const MemoryRegionRequest unset;
    QCOMPARE(unset.RequestType(), -1);
    QCOMPARE(unset.Describe(),
             QStringLiteral("Undefined, Unknown Device ID, Memory Unknown Memory, Start "
                            "0x00000000, Length 0x00000000"));
}

void tst_MemoryRegionRequest::typeTests()
{
    // The loop runs from -1 to 18 so both out-of-range values must answer false to every
    // predicate; only types 10 and 14 count as controller log data.
    for (int type = -1; type <= 18; ++type) {
        MemoryRegionRequest request;
        request.Set(type, 0xBC, 1, 0, 1);
        QCOMPARE(request.IsDisplayCodeVersion(), type == 1);
        QCOMPARE(request.IsDisplayLogBook(), type == 4);
        QCOMPARE(request.IsDisplayLogData(), type == 6);
        QCOMPARE(request.IsControllerLogData(), type == 10 || type == 14);
    }
    const MemoryRegionRequest unset;
    QVERIFY(!unset.IsDisplayCodeVersion() && !unset.IsDisplayLogBook() && !unset.IsDisplayLogData()
            && !unset.IsControllerLogData());
}

void tst_MemoryRegionRequest::buffer()
{
    MemoryRegionRequest request;
    // A new request has no buffer.
    QVERIFY(!request.Data());
    request.Fill(0x11); // no buffer: nothing happens
    request.SetByte(0x22, 0); // likewise
    request.FreeData(); // and freeing nothing is harmless

    // Set allocates a buffer of the given length, 8 bytes here.
    request.Set(MemoryRegionDisplayCodeVersion, 0xBC, 1, 0x100, 8);
    QVERIFY(request.Data());
    request.Fill(0xFF);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(request.Data()), 8), QByteArray(8, '\xFF'));

    // Writes land only at offsets 0 to 7. The expected bytes 00 FF FF FF FF 07 FF 03 show offsets
    // 0, 5 and 7 changed and all three out-of-range writes, including the one far past the end,
    // dropped.
    request.SetByte(0x07, 5);
    request.SetByte(0x00, 0);
    request.SetByte(0x03, 7);
    request.SetByte(0xAA, 8); // one past the end: ignored
    request.SetByte(0xAA, -1); // before the start: ignored
    request.SetByte(0xAA, 1 << 30);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(request.Data()), 8),
             QByteArray::fromHex("00FFFFFFFF07FF03"));

    // Freeing twice in a row is allowed; the second call finds no buffer.
    request.FreeData();
    QVERIFY(!request.Data());
    request.FreeData();

    // A zero-length area has a buffer (so it can be planned) but no bytes to touch.
    MemoryRegionRequest empty;
    empty.Set(MemoryRegionDisplaySysVars, 0xBC, 2, 0, 0);
    QVERIFY(empty.Data());
    empty.Fill(0x00);
    empty.SetByte(0x01, 0);

    // Deleting a request that still holds its buffer releases it (checked by the sanitizer).
    auto owned = std::make_unique<MemoryRegionRequest>();
    owned->Set(MemoryRegionDisplayLogData, 0xBC, 6, 0x10000, 0x1FF0000);
    owned->Fill(0xFF);
    owned.reset();
}

void tst_MemoryRegionRequest::getTarget()
{
    quint8 deviceId = 0x12;
    int memoryKind = 34;
    int start = 56;
    int length = 78;

    MemoryRegionRequest request;
    // Without a buffer GetTarget returns false and leaves all four outputs as they were.
    QVERIFY(!request.GetTarget(deviceId, memoryKind, start, length));
    QCOMPARE(deviceId, quint8(0x12));
    QCOMPARE(memoryKind, 34);
    QCOMPARE(start, 56);
    QCOMPARE(length, 78);

    // Once Set, GetTarget reports the device, kind, start and length exactly as given.
    request.Set(MemoryRegionC2LogData, 0xB4, 1, 0x4800, 0x3800);
    QVERIFY(request.GetTarget(deviceId, memoryKind, start, length));
    QCOMPARE(deviceId, quint8(0xB4));
    QCOMPARE(memoryKind, 1);
    QCOMPARE(start, 0x4800);
    QCOMPARE(length, 0x3800);

    // After FreeData the target is refused again although the values were set, so GetTarget
    // depends on the buffer; the new sentinels show nothing is written.
    request.FreeData();
    deviceId = 0;
    memoryKind = start = length = -1;
    QVERIFY(!request.GetTarget(deviceId, memoryKind, start, length));
    QCOMPARE(deviceId, quint8(0));
    QCOMPARE(memoryKind, -1);
    QCOMPARE(start, -1);
    QCOMPARE(length, -1);
}

void tst_MemoryRegionRequest::shrinkLength()
{
    MemoryRegionRequest request;
    request.Set(MemoryRegionDisplayLogData, 0xBC, 6, 0x10000, 0x1000);
    request.ShrinkLength(0x2000); // growing is refused: the buffer would be too short
    // A negative length is refused as well, so the length stays 0x1000.
    request.ShrinkLength(-1);
    quint8 deviceId = 0;
    int memoryKind = 0;
    int start = 0;
    int length = 0;
    QVERIFY(request.GetTarget(deviceId, memoryKind, start, length));
    QCOMPARE(length, 0x1000);

    // Shrinking to 100 keeps the buffer but narrows the area that SetByte and planning see.
    request.ShrinkLength(100);
    QVERIFY(request.GetTarget(deviceId, memoryKind, start, length));
    QCOMPARE(length, 100);
    request.SetByte(0x55, 100); // now outside the area
    request.Fill(0x00);
    QCOMPARE(request.Data()[100], static_cast<unsigned char>(0)); // zeroed by Set, untouched
    int reads = 0;
    int blocks = 0;
    int singles = 0;
    // 100 bytes plan as a block of 64 and a single of 36, the same as the 100-byte row of the
    // planning table.
    QVERIFY(request.PlanTransfer(true, reads, blocks, singles));
    QCOMPARE(blocks, 1);
    QCOMPARE(singles, 1);
}

QTEST_GUILESS_MAIN(tst_MemoryRegionRequest)
#include "tst_memoryregionrequest.moc"
