// Feeds arbitrary device bytes to the log-book parsing: every entry of a 64-entry block as a
// record, its texts and file names, its address checks with region addresses taken from the
// input, and the ring's placement of those regions.

#include "device/logbookrecord.h"
#include "device/logbookv2.h"
#include "device/logdataring.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void silence(QtMsgType, const QMessageLogContext &, const QString &) { }

quint32 u32At(const QByteArray &bytes, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes.at((offset + i) % bytes.size()));
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = (qInstallMessageHandler(silence), true);
    (void)quiet;
    if (size == 0)
        return 0;
    QByteArray block(reinterpret_cast<const char *>(data), int(qMin<std::size_t>(size, 4096)));
    const QByteArray input = block;
    block = block.leftJustified(LogBookRecord::BlockSize, char(0xFF), true);
    const auto *bytes = reinterpret_cast<const unsigned char *>(block.constData());

    LogBookV2 book;
    for (int entry = -1; entry <= LogBookRecord::EntriesPerBlock; ++entry) {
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
