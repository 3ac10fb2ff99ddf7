// Fuzzes the loading of update files. An input's first byte chooses what the rest becomes:
//   0  the upload-data payload, split into lines and loaded directly (the fast road);
//   1  a text file;
//   2  the upload-data payload inside a secured update file, the header's kind from the next
//      byte and its fix flag from the one after;
//   3  the file as it is.
// Every loaded model is validated, described and read, and its images must agree with its
// ranges.

#include "core/sruploaddatablock.h"
#include "device/uploaddata.h"
#include "device/uploadfilereader.h"
#include "tests/support/fuzzing/fuzzscratch.h"
#include "tests/support/updatefiles/updatefilebuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>

namespace {

QString g_file;

void silence(QtMsgType, const QMessageLogContext &, const QString &) { }

// Text and AsIs take the same road in LLVMFuzzerTestOneInput: both write the body to the scratch
// file as it is. They differ only in the seeds they label.
enum Mode : quint8 { Lines = 0, Text = 1, Secured = 2, AsIs = 3 };
constexpr int ModeCount = 4;

// The mode byte goes in front of the body, so seed(Secured, "xy") gives the three bytes 0x02, 'x',
// 'y'.
QByteArray seed(Mode mode, const QByteArray &body)
{
    return QByteArray(1, char(mode)) + body;
}

QList<QByteArray> seeds()
{
    using B = UpdateFileBuilder;
    QList<QByteArray> out;
    // Each builder yields two seeds with the same payload. The Secured one starts with the kind
    // byte and a fix byte of 1 or 0, the two bytes that LLVMFuzzerTestOneInput reads and then
    // strips with body.mid(2).
    const auto both = [&out](const B &builder) {
        out << seed(Lines, B::uploadPayload(builder.lines()));
        out << seed(Secured,
                    QByteArray(1, char(builder.kind())) + QByteArray(1, char(builder.fix() ? 1 : 0))
                        + B::uploadPayload(builder.lines()));
    };
    both(B::firmware(B::MonoDisplay, 6));
    both(B::firmware(B::ColourDisplay, 4).setRecordSize(32));
    both(B::firmware(B::C1, 3).setLowerCase(true));
    both(B::co2Sensor(3));
    both(B::userInfo(B::MonoDisplay));
    B fix = B::firmware(B::C2, 2);
    fix.setFix(true);
    both(fix);
    out << seed(Text, B::themeText("Reef", "Night", B::themeColours(1)));
    out << seed(Text, (B::co2SensorTitle() + "\n").toLatin1());
    out << seed(AsIs, B::firmware(B::C1, 2).securedFile());
    out << seed(AsIs, B::firmware(B::C1, 2).plainFile());
    return out;
}

// Seeds are written only into a folder with no files, so an existing corpus is left alone. They
// are named seed-0, seed-1 and so on in seeds() order, and a file that fails to open is skipped.
void writeSeedsIfEmpty(const QString &folder)
{
    QDir dir(folder);
    if (!dir.entryList(QDir::Files).isEmpty())
        return;
    int n = 0;
    for (const QByteArray &s : seeds()) {
        QFile file(dir.filePath(QStringLiteral("seed-%1").arg(n++)));
        if (file.open(QIODevice::WriteOnly))
            file.write(s);
    }
}

// Truncate keeps a short input from leaving behind the tail of a longer earlier one. A failed open
// or a short write returns false.
bool writeFile(const QByteArray &bytes)
{
    QFile file(g_file);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// What any loaded model must hold to, whatever the file said.
void check(UploadData &model)
{
    qint64 total = 0;
    // Only slots with a block present count, and total sums code and spi bytes across all of them.
    for (const UploadData::Slot &s : model.m_slots) {
        if (!s.m_blockPresent)
            continue;
        total += s.m_code.size() + s.m_spi.size();
        // The page list needs one flag per started page: code of PageSize + 1 bytes needs exactly
        // 2 entries in m_pageUsed and an m_codePageCount of 2.
        if (s.m_code.size() != s.codeSize()
            || s.m_pageUsed.size()
                != (s.m_code.size() + UploadData::PageSize - 1) / UploadData::PageSize
            || s.m_codePageCount != s.m_pageUsed.size()
            || (s.m_idPresent && s.m_id.size() != UploadData::IdSize)
            || (s.m_configPresent && s.m_config.size() != UploadData::ConfigSize)
            || (s.m_eepromPresent && s.m_eeprom.size() != UploadData::EepromSize)) {
            std::abort();
        }
    }
    if (total > UploadData::MaxImageBytes)
        std::abort();
    // Validate, Describe and the getters are run only to see whether they crash; their results are
    // ignored.
    model.Validate();
    QStringList lines;
    model.Describe(lines);
    // i runs from -1 to SlotCount inclusive, one past each end, so each getter also gets indices
    // outside the slots.
    for (int i = -1; i <= UploadData::SlotCount; ++i) {
        (void)model.GetCodeDate(i);
        (void)model.GetCodeDateText(i);
        (void)model.GetCodeVersionNumber(i);
        (void)model.GetCodeVersionText(i);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(silence);
    // Any argument that does not start with '-' and names a directory is taken as a corpus folder.
    for (int i = 1; i < *argc; ++i) {
        const QString argument = QString::fromLocal8Bit((*argv)[i]);
        if (!argument.startsWith(QLatin1Char('-')) && QFileInfo(argument).isDir())
            writeSeedsIfEmpty(argument);
    }
    g_file = FuzzScratch::filePath(QStringLiteral("update.ccr"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // Any byte maps to a mode: 6 gives Secured (6 % 4 = 2), and 7 gives AsIs.
    const int mode = quint8(input.at(0)) % ModeCount;
    QByteArray body = input.mid(1);
    UploadData model;
    model.Reset();
    QString failure;

    if (mode == Lines) {
        SRUploadDataBlock block;
        QStringList lines;
        block.SetData(reinterpret_cast<const unsigned char *>(body.constData()), int(body.size()));
        block.GetLines(lines);
        // This road calls loadRecordLines on a model marked as firmware by hand; loadFile is not
        // used here.
        model.m_fileType = UploadData::FileTypeFirmware;
        // A load that fails must leave a reason in failure; an empty one aborts.
        if (UploadFileReader::loadRecordLines(lines, model, failure))
            check(model);
        else if (failure.isEmpty())
            std::abort();
        return 0;
    }

    if (mode == Secured) {
        // The kind is taken modulo 5, so it is 0 to 4. A body of one byte gives no fix, and a
        // shorter body gives kind 0; either way the payload is empty.
        const int kind = body.size() > 0 ? quint8(body.at(0)) % 5 : 0;
        const bool fix = body.size() > 1 && (body.at(1) & 1);
        body = UpdateFileBuilder::recordFile(UpdateFileBuilder::uploadHeader(kind, fix),
                                             {body.mid(2)});
    }
    // If the scratch file cannot be written, the input is dropped unchecked.
    if (!writeFile(body))
        return 0;
    if (UploadFileReader::loadFile(g_file, model, failure))
        check(model);
    else if (failure.isEmpty())
        std::abort();
    return 0;
}
