// Feeds arbitrary device bytes to the log-book parsing: the entries of a 64-entry block as
// records, their texts and file names, their address checks with region addresses taken from the
// input, and the ring's placement of those regions.

#include "device/logbookrecord.h"
#include "device/logbookv2.h"
#include "device/logdataring.h"
#include "tests/support/fuzzing/fuzzseeds.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

quint32 u32At(const QByteArray &bytes, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes.at((offset + i) % bytes.size()));
    return value;
}

// One used entry: dive `number`, its date, its data addresses, duration and depth.
QByteArray entry(int number, int day, quint32 start, quint32 end)
{
    QByteArray e(LogBookRecord::EntrySize, char(0xFF));
    const auto put = [&e](int at, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            e[at + i] = char(value >> (8 * (bytes - 1 - i)));
    };
    e[0] = char(LogBookRecord::UsedEntryId);
    put(1, quint64(number), 2);
    e[3] = 1;
    const char when[6] = {char(day), 6, 24, 10, 30, 5};
    e.replace(4, 6, QByteArray(when, 6));
    put(10, start, 4);
    put(14, end, 4);
    put(18, 3000, 2);
    put(20, 2450, 2);
    return e;
}

// A block with a few dives, the rest erased; and one whose entries overlap and run backwards.
QList<FuzzSeeds::Seed> seeds()
{
    QByteArray block;
    for (int n = 0; n < 5; ++n) {
        const quint32 at = 0x10000 + 0x4000 * quint32(n);
        block += entry(100 + n, 1 + n, at, at + 0x3000);
    }
    QByteArray odd = entry(7, 31, 0x1FFFF00, 0x10020) + entry(7, 0, 0, 0) + entry(65535, 29, 5, 4);
    return {{QStringLiteral("dives"), block}, {QStringLiteral("odd"), odd}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::silenceMessages();
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    QByteArray block(reinterpret_cast<const char *>(data), int(qMin<std::size_t>(size, 4096)));
    const QByteArray input = block;
    block = block.leftJustified(LogBookRecord::BlockSize, char(0xFF), true);
    const auto *bytes = reinterpret_cast<const unsigned char *>(block.constData());

    // The entries the input fills and the erased one after them (the rest of the block is erased
    // entries like it), and the indices either side of the block.
    const int filled
        = std::min(int(input.size() + LogBookRecord::EntrySize - 1) / LogBookRecord::EntrySize,
                   LogBookRecord::EntriesPerBlock - 1);
    std::vector<int> entries;
    for (int entry = -1; entry <= filled; ++entry)
        entries.push_back(entry);
    entries.push_back(LogBookRecord::EntriesPerBlock);
    LogBookV2 book;
    for (const int entry : entries) {
        const int index = book.AddRecord();
        book.SetRecordData(index, bytes, entry);
        LogBookRecord *r = book.GetRecord(index);
        const int o = (entry & 63) * 8;
        r->SetPreDiveStart(u32At(input, o));
        r->SetPreDiveEnd(u32At(input, o + 1));
        r->SetPostDiveStart(u32At(input, o + 2));
        r->SetPostDiveEnd(u32At(input, o + 3));
        (void)r->SummaryText();
        (void)r->MemorySlotText();
        (void)r->NextFileName();

        // Whatever the addresses, a region placed in the ring never reaches past its end.
        const quint32 start = LogDataRing::DefaultStart;
        const quint32 length = LogDataRing::regionLength(r->PreStart(), r->PreEnd(), start);
        if (LogDataRing::place(r->PreStart()) >= start && LogDataRing::place(r->PreEnd()) >= start
            && length > LogDataRing::MemoryEnd - start) {
            std::abort();
        }
    }
    book.SelectNew();
    book.SelectAll();
    (void)book.AnySelected();
    book.DumpSummary();
    return 0;
}
