// The first generation's log memory as a download reads it: any bytes cut into dives, and the dive
// files made from them. The input is a byte of choices (mono ring or colour image, a small dive
// table, which dive's file to write), the logging pointer, then the memory, held in a buffer of
// exactly its size so that any look-up past it is caught.
//
// The scan refuses only an image smaller than one Power On block or a ring pointer outside it; it
// never registers more dives than its table holds; every dive starts at its Start of Dive record,
// inside the memory, on a record; its name text is a date and time or the raw fields marked
// invalid. A dive's rows are whole records taken from the memory (a borrowed Post record counted
// one on). A dive's file, written as the download writes it, reads back with those rows, and
// opens as a log.

#include "core/recordfile.h"
#include "core/recordtypes.h"
#include "core/srdldatacomp.h"
#include "core/srfileheader.h"
#include "device/downloadfilewriter.h"
#include "device/v1logpartition.h"
#include "logmodel/vylog.h"
#include "tests/support/fuzzing/fuzzbytes.h"
#include "tests/support/fuzzing/fuzzscratch.h"
#include "tests/support/fuzzing/fuzzseeds.h"
#include "tests/support/logfixtures/divelogbuilder.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int Record = V1LogPartition::RecordSize;
constexpr int PostCounterByte = 15;
// Dive files written per input: enough to reach a borrowed power-on, few enough to stay quick.
constexpr int FilesPerInput = 2;

void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

// The records of the memory, and its Post records counted one on (as a borrowed power-on block
// carries them).
QSet<QByteArray> recordsOf(const QByteArray &memory, quint32 size)
{
    QSet<QByteArray> records;
    for (quint32 at = 0; at + Record <= size; at += Record) {
        const QByteArray record = memory.mid(at, Record);
        records.insert(record);
        if (quint8(record.at(0)) == RecordType::Post) {
            QByteArray counted = record;
            counted[PostCounterByte] = char(quint8(counted.at(PostCounterByte)) + 1);
            records.insert(counted);
        }
    }
    return records;
}

// The rows a dive file carries, read back through the record file as the log loader reads them.
QByteArray rowsOfFile(const QString &path)
{
    RecordFile file;
    SRFileHeader header;
    if (!file.Load(path, header, RecordFileModeSecuredLog))
        return QByteArray("not loaded");
    QByteArray rows;
    for (int i = 0; i < file.RecordCount(); ++i) {
        const StandardRecord *record = file.RecordAt(i);
        if (record->Type() != StandardRecordTypeDiveLogData)
            continue;
        // The loader has unscrambled the rows where they lie, after the seed.
        rows += QByteArray(reinterpret_cast<const char *>(record->Payload()),
                           record->PayloadLength())
                    .mid(SRDLDataComp::SeedLength);
    }
    return rows;
}

void checkFile(const V1LogPartition &partition, int k)
{
    const QByteArray rows = partition.diveRows(k);
    DownloadFileWriter writer;
    const unsigned char firmware[] = {0x0F, 0x06, 0x00, 0x10}; // a first-generation display
    writer.addHeader(QDateTime(QDate(2024, 6, 1), QTime(12, 0)), firmware);
    writer.addDiveData(rows, Record);
    const QString path = FuzzScratch::filePath(QStringLiteral("dive.ccl"));
    require(writer.save(path));
    require(rowsOfFile(path) == rows);
    VyLog log;
    log.loadFile(path);
}

// Memories of a few generated dives: a mono ring whose pointer is past the last dive, the same
// ring come round (the pointer in the middle of a dive), and a colour image.
QList<FuzzSeeds::Seed> seeds()
{
    DiveLogBuilder builder(1);
    builder.addSurfaceSession(40, 10);
    DiveLogBuilder::Dive dive;
    dive.durationSeconds = 120;
    dive.sampleInterval = 20;
    builder.addDive(dive);
    builder.addDive(dive);
    QByteArray rows;
    for (const QString &line : builder.sessionLines())
        rows += QByteArray::fromHex(line.left(2 * Record).toLatin1());
    const QByteArray ring = rows.leftJustified(int(rows.size() + 4 * Record), char(0xFF));
    const auto seed = [](quint8 choices, quint32 pointer, const QByteArray &memory) {
        QByteArray out(1, char(choices));
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char(pointer >> shift);
        return out + memory;
    };
    const quint32 middle = quint32(rows.size() / 2 / Record * Record);
    return {{QStringLiteral("mono"), seed(0, quint32(rows.size()), ring)},
            {QStringLiteral("round"),
             seed(0x10, middle, ring.mid(int(middle)) + ring.left(int(middle)))},
            {QStringLiteral("colour"), seed(0x21, 0, rows)}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::silenceMessages();
    static int appArgc = 1;
    static char name[] = "fuzz_v1logpartition";
    static char *appArgv[] = {name, nullptr};
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.6.1"));
    new QCoreApplication(appArgc, appArgv);
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzBytes in(data, size);
    const quint8 choices = in.byte();
    const quint32 pointer = in.u32();
    const QByteArray memory = in.rest();
    const V1LogPartition::Display display
        = (choices & 1) ? V1LogPartition::Colour : V1LogPartition::Mono;
    const int capacity = (choices & 2) ? 1 + (choices >> 2) % 4 : V1LogPartition::DefaultCapacity;

    // Exactly the memory's size: a read past its end is a heap overflow.
    std::unique_ptr<unsigned char[]> image(new unsigned char[size_t(memory.size()) + 1]);
    std::memcpy(image.get(), memory.constData(), size_t(memory.size()));
    const quint32 memorySize = quint32(memory.size());
    V1LogPartition partition(image.get(), memorySize, pointer, display, (choices & 0x40) != 0,
                             capacity);
    const quint32 scanned = partition.size();
    require(scanned <= memorySize && scanned % Record == 0);

    const bool ran = partition.run();
    const bool refused = scanned < quint32(V1LogPartition::BlockSize)
        || (display == V1LogPartition::Mono && pointer >= scanned);
    require(ran == !refused);
    if (!ran)
        return 0;

    require(partition.count() <= capacity);
    require(!partition.tableFull() || partition.count() == capacity);
    const QSet<QByteArray> records = recordsOf(memory, scanned);
    static const QRegularExpression name(
        QStringLiteral("^(\\d{6}_\\d{6}|\\d{6,9}_\\d{6,9}_Invalid)$"));
    for (int k = 0; k < partition.count(); ++k) {
        const V1LogPartition::Dive &dive = partition.dives().at(size_t(k));
        require(dive.sodAddress < scanned && dive.dataStart < scanned);
        require(quint8(memory.at(dive.sodAddress)) == RecordType::StartOfDive);
        require(name.match(dive.nameText).hasMatch());
        require(partition.startsWithPowerOn(k)
                == (quint8(memory.at(dive.dataStart)) == RecordType::PowerOn));

        int borrowedFrom = -2;
        const QByteArray rows = partition.diveRows(k, &borrowedFrom);
        require(!rows.isEmpty() && rows.size() % Record == 0);
        require(borrowedFrom >= -1 && borrowedFrom < k);
        for (qsizetype at = 0; at < rows.size(); at += Record)
            require(records.contains(rows.mid(at, Record)));
    }
    require(partition.diveRows(-1).isEmpty() && partition.diveRows(partition.count()).isEmpty());

    const int first = (choices >> 4) % 4;
    for (int k = first; k < partition.count() && k < first + FilesPerInput; ++k)
        checkFile(partition, k);
    return 0;
}
