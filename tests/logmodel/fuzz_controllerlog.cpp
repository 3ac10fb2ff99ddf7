// Controllers' logging memories of arbitrary content, as a downloaded memory image carries them:
// the input's bytes become C1's and C2's logging memories (repeated to their size), loaded
// through the image's memory lines, and the CSV export and the record decoder read them. Every
// memory must give its title, its header and one line per 16 bytes, each line starting with the
// record's kind and holding its sixteen bytes as they are in the memory.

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

void silence(QtMsgType, const QMessageLogContext &, const QString &) { }

// Stops the run with the line of the check that failed.
void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

// The address line and data line of a whole logging memory, with their check pairs.
void loadLogMemory(LogMemoryImage &image, int deviceId, const QByteArray &bytes)
{
    quint8 kind = 0;
    int start = 0;
    int length = 0;
    require(GlobalDeviceList.FindItem(deviceId, LogDataItem, kind, start, length));
    QByteArray memory(length, '\xFF');
    for (int i = 0; i < length && !bytes.isEmpty(); ++i)
        memory[i] = bytes.at(i % bytes.size());
    const QString address = QStringLiteral("B0") + ToHex(quint64(deviceId), 2) + ToHex(kind, 2)
        + ToHex(quint64(start), 8);
    const QString data = QStringLiteral("B1") + QString::fromLatin1(memory.toHex().toUpper());
    image.loadMemoryBlock(address + LineChecksumHex(address), data + LineChecksumHex(data));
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
    require(nextLine() == ControllerLogCsv::headerLine());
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(silence), true);
    (void)quiet;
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
    if (loaded & 1)
        loadLogMemory(image, Controller1Id, bytes);
    if (loaded & 2)
        loadLogMemory(image, Controller2Id, bytes.mid(bytes.size() / 2) + bytes);
    require(image.hasController1Logging() == bool(loaded & 1));
    require(image.hasController2Logging() == bool(loaded & 2));

    const ControllerLogCsv::ByteReader c1 = [&image](int p) { return image.controller1LogByte(p); };
    const ControllerLogCsv::ByteReader c2 = [&image](int p) { return image.controller2LogByte(p); };
    // The export's text is C1's section, then C2's: split where C2's title line starts.
    const QString all = ControllerLogCsv::text(image, loggingFormat);
    const int c1Records
        = (image.controller1LogSize() + ControllerLogRecord::Size - 1) / ControllerLogRecord::Size;
    qsizetype split = 0;
    for (int line = 0; line < 2 + c1Records; ++line) {
        split = all.indexOf(u'\n', split);
        require(split >= 0);
        ++split;
    }
    checkSection(QStringView(all).left(split), QStringLiteral("Controller 1"),
                 image.controller1LogSize(), c1, loggingFormat);
    checkSection(QStringView(all).mid(split), QStringLiteral("Controller 2"),
                 image.controller2LogSize(), c2, loggingFormat);
    return 0;
}
