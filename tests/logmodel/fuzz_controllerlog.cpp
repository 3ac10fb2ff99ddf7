// Controllers' logging memories of arbitrary content, as a downloaded memory image carries them:
// the input's bytes become C1's and C2's logging memories (erased after them, as a unit leaves
// what it has not logged yet), loaded through the image's memory lines, and the CSV export and
// the record decoder read them. Every section must give its title, its header and one line per
// 16 bytes, each line starting with the record's kind and holding its sixteen bytes as they are
// in the memory. Only the records the input filled, and one erased record after them, are
// exported: the rest of a memory is erased records like that one.

#include "tests/auxtabs/controllerareafixture.h"
#include "tests/support/fuzzing/fuzzseeds.h"

#include "core/devicelist.h"
#include "core/helpers.h"
#include "logmodel/controllerlogcsv.h"
#include "logmodel/controllerlogrecord.h"
#include "logmodel/logmemoryimage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int LogDataItem = 13;
constexpr int Controller1Id = 0xB2;
constexpr int Controller2Id = 0xB4;

// Stops the run with the line of the check that failed.
void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

// The whole logging memory the bytes start, erased after them.
QByteArray logMemory(int deviceId, const QByteArray &bytes)
{
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    require(GlobalDeviceList.FindItem(deviceId, LogDataItem, kind, start, length));
    return bytes.left(length).leftJustified(length, '\xFF');
}

// Loads a whole logging memory through its address line and data line, with their check pairs.
// Most of a memory is erased: each controller keeps one data line, erased once, in which only the
// input's bytes are written (and put back afterwards), so that building the line costs no more
// than the input; the check pair is the XOR of the line's bytes.
void loadLogMemory(LogMemoryImage &image, int deviceId, const QByteArray &memory, qsizetype filled)
{
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    require(GlobalDeviceList.FindItem(deviceId, LogDataItem, kind, start, length));
    static QString lines[2];
    QString &data = lines[deviceId == Controller1Id ? 0 : 1];
    if (data.isEmpty())
        data = QStringLiteral("B1") + QString(2 * length + 2, QLatin1Char('F'));
    require(data.size() == 2 + 2 * length + 2);
    const QString address = QStringLiteral("B0") + ToHex(quint64(deviceId), 2) + ToHex(kind, 2)
        + ToHex(quint64(start), 8);

    filled = qMin<qsizetype>(filled, length);
    quint8 check = 0xB1;
    for (qsizetype i = 0; i < filled; ++i)
        check ^= quint8(memory.at(i));
    if ((length - filled) % 2)
        check ^= 0xFF;
    const QString hex = QString::fromLatin1(memory.left(filled).toHex().toUpper());
    data.replace(2, hex.size(), hex);
    data.replace(data.size() - 2, 2, ToHex(check, 2));
    image.loadMemoryBlock(address + LineChecksumHex(address), data);
    data.replace(2, hex.size(), QString(hex.size(), QLatin1Char('F')));
}

// One section as the export writes it, checked line by line against the memory.
void checkSection(QStringView section, const QString &title, int size,
                  const ControllerLogCsv::ByteReader &byteAt, int loggingFormat)
{
    const int records = (size + ControllerLogRecord::Size - 1) / ControllerLogRecord::Size;
    qsizetype start = 0;
    // The next line without its line feed; every line ends with one.
    const auto nextLine = [&section, &start]() {
        const qsizetype end = section.indexOf(u'\n', start);
        require(end >= 0);
        const QStringView line = section.mid(start, end - start);
        start = end + 1;
        return line;
    };
    require(nextLine() == title);
    static const QString header = ControllerLogCsv::headerLine();
    require(nextLine() == header);
    QString cells;
    for (int r = 0; r < records; ++r) {
        ControllerLogRecord record(r, loggingFormat);
        for (int i = 0; i < ControllerLogRecord::Size; ++i) {
            const int position = r * ControllerLogRecord::Size + i;
            require(record.setByte(i, position < size ? byteAt(position) : 0));
        }
        require(!record.setByte(ControllerLogRecord::Size, 0) && !record.setByte(-1, 0));
        require(record.decode());
        require(record.kind() == record.byte(0));
        const QString hex = record.hexText();
        require(hex.size() == 2 * ControllerLogRecord::Size);

        // "0x" and the kind, the counter, then ",0x" and each of the sixteen bytes.
        const QStringView line = nextLine();
        require(line.startsWith(QLatin1String("0x")) && line.mid(2, 2) == hex.left(2)
                && line.mid(4, 1) == u",");
        const qsizetype bytesAt = line.indexOf(u',', 5);
        require(bytesAt > 5);
        cells.clear();
        for (int i = 0; i < ControllerLogRecord::Size; ++i) {
            cells += QLatin1String(",0x");
            cells += QStringView(hex).mid(2 * i, 2);
        }
        require(line.mid(bytesAt, cells.size()) == cells);
        require(line.size() == bytesAt + cells.size() || line.at(bytesAt + cells.size()) == u',');
    }
    require(start == section.size());
}

// A dive in each logging format: start of dive, cell readings, a resynch, more readings, end of
// dive, a record of another kind, and erased records; both memories loaded.
QList<FuzzSeeds::Seed> seeds()
{
    using namespace ControllerAreaFixture;
    const QDateTime start(QDate(2024, 3, 9), QTime(10, 15, 0));
    QList<FuzzSeeds::Seed> out;
    for (int format = 1; format <= 3; ++format) {
        QByteArray memory
            = timeStamped(ControllerLogRecord::StartOfDiveKind, 100.0, 17, start, format);
        for (int i = 1; i <= 4; ++i)
            memory += ppo2(100.0 + 10 * i, 120 + i, 118, 130 - i);
        memory
            += timeStamped(ControllerLogRecord::ResynchKind, 200.0, 17, start.addSecs(100), format);
        memory += ppo2(210.0) + ppo2(220.0, 70, 71, 255, 90, 0, 255, QByteArray::fromHex("FF"));
        memory += timeStamped(ControllerLogRecord::EndOfDiveKind, 260.0, 17, start.addSecs(160),
                              format);
        memory += otherKind(0x42, 261.0) + QByteArray(32, char(0xFF));
        out.append({QStringLiteral("format%1").arg(format),
                    QByteArray(1, char(format - 1)) + QByteArray(1, char(3)) + memory});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::silenceMessages();
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int loggingFormat = 1 + data[0] % 3;
    const int loaded = data[1] % 4; // bit 0: C1's memory is loaded, bit 1: C2's
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    // A short section straight from the input, its size not a multiple of a record.
    const auto inputByte = [&bytes](int position) {
        return position >= 0 && position < bytes.size() ? quint8(bytes.at(position)) : quint8(0);
    };
    const QString shortSection = ControllerLogCsv::sectionText(
        QStringLiteral("Input"), int(bytes.size()), inputByte, loggingFormat);
    checkSection(shortSection, QStringLiteral("Input"), int(bytes.size()), inputByte,
                 loggingFormat);

    LogMemoryImage image;
    image.setLoggingFormat(loggingFormat);
    const QByteArray c1Memory = logMemory(Controller1Id, bytes);
    const QByteArray c2Memory = logMemory(Controller2Id, bytes.mid(bytes.size() / 2) + bytes);
    const qsizetype c2Filled = bytes.size() - bytes.size() / 2 + bytes.size();
    if (loaded & 1)
        loadLogMemory(image, Controller1Id, c1Memory, bytes.size());
    if (loaded & 2)
        loadLogMemory(image, Controller2Id, c2Memory, c2Filled);
    require(image.hasController1Logging() == bool(loaded & 1));
    require(image.hasController2Logging() == bool(loaded & 2));

    // What the input filled, the first erased record and the memory's last byte read back as they
    // were (zeros from a memory not loaded); nothing is read outside a memory.
    const ControllerLogCsv::ByteReader c1 = [&image](int p) { return image.controller1LogByte(p); };
    const ControllerLogCsv::ByteReader c2 = [&image](int p) { return image.controller2LogByte(p); };
    const struct
    {
        const ControllerLogCsv::ByteReader &reader;
        const QByteArray &memory;
        qsizetype filled; // bytes from the input; erased after them
        bool loaded;
        int size;
        const char *title;
    } controllers[] = {
        {c1, c1Memory, bytes.size(), bool(loaded & 1), image.controller1LogSize(), "Controller 1"},
        {c2, c2Memory, c2Filled, bool(loaded & 2), image.controller2LogSize(), "Controller 2"},
    };
    for (const auto &c : controllers) {
        require(c.size == c.memory.size());
        const int withErased = int(c.filled) + ControllerLogRecord::Size;
        const int size = qMin(c.size, withErased - withErased % ControllerLogRecord::Size);
        const auto expected = [&c](int p) { return c.loaded ? quint8(c.memory.at(p)) : quint8(0); };
        for (int p = 0; p < size; ++p)
            require(c.reader(p) == expected(p));
        require(c.reader(c.size - 1) == expected(c.size - 1));
        require(c.reader(-1) == 0 && c.reader(c.size) == 0);
        // The section of a memory not loaded is records of zeros, the same every time.
        if (!c.loaded)
            continue;
        const QString title = QLatin1String(c.title);
        checkSection(ControllerLogCsv::sectionText(title, size, c.reader, loggingFormat), title,
                     size, c.reader, loggingFormat);
    }
    return 0;
}
