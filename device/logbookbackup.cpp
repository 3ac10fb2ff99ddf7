/*
 * Turns a LogBookBackup into its file bytes and back, and saves and loads that file. toBytes
 * appends the header, the serial number, the area's place, both copies of the area and a CRC-32
 * over all of that. fromBytes accepts only a buffer that matches this layout exactly, including
 * this type's fixed address and length and the CRC. save makes the folder and hands the bytes to
 * SafeFileWriter. load reads only a regular file no larger than a backup can be, then calls
 * fromBytes.
 */
#include "device/logbookbackup.h"

#include "core/crc32static.h"
#include "core/plainfilename.h"
#include "core/safefilewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr char Magic[] = "VYLBBACK";
constexpr int MagicLength = 8;
constexpr quint8 FormatVersion = 1;
constexpr quint8 RestoredFlag = 0x01;
constexpr int CrcLength = 4;
// Magic, version, flags and the serial number's length.
constexpr int HeadLength = MagicLength + 3;
// The area's address and length.
constexpr int PlaceLength = 4 + 2;
// A larger file is not a backup; it is not read whole.
constexpr qint64 MaxFileSize = HeadLength + LogBookBackup::MaxSerialBytes + PlaceLength
    + 2 * LogBookBackup::Length + CrcLength;

// Appends the low `count` bytes of value, most significant first; value 0x100 with count 4 appends
// 00 00 01 00.
void appendBE(QByteArray &bytes, quint32 value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        bytes.append(char(value >> (8 * i)));
}

// The caller keeps at + count within bytes; fromBytes checks the exact size before any read.
quint32 readBE(const QByteArray &bytes, int at, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// The serial number's UTF-8 bytes, cut at a character boundary to at most MaxSerialBytes.
QByteArray serialBytes(const QString &serialNumber)
{
    QByteArray bytes = serialNumber.toUtf8();
    if (bytes.size() > LogBookBackup::MaxSerialBytes) {
        int cut = LogBookBackup::MaxSerialBytes;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut never splits a character;
        // if byte 64 continues a character that starts at 63, cut becomes 63 and that character is
        // dropped whole.
        while (cut > 0 && (quint8(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    return bytes;
}

quint32 crcOf(const char *bytes, qsizetype length)
{
    return Crc32Static::crc32Update(0, bytes, quint64(length));
}

} // namespace

QString LogBookBackup::fileName(const QString &folder, const QString &serialNumber)
{
    return folder + QLatin1Char('/') + PlainFileName::fromText(serialNumber)
        + QLatin1String("_LogBookBackup.dat");
}

QByteArray LogBookBackup::toBytes() const
{
    const QByteArray serial = serialBytes(serialNumber);
    QByteArray bytes(Magic, MagicLength);
    bytes.append(char(FormatVersion));
    bytes.append(char(restored ? RestoredFlag : 0));
    // One byte is enough, since serialBytes caps the length at MaxSerialBytes (64).
    bytes.append(char(serial.size()));
    bytes.append(serial);
    appendBE(bytes, Address, 4);
    appendBE(bytes, Length, 2);
    // Padding with zero bytes or truncating gives each copy exactly Length bytes, so the file size
    // depends only on the serial number's length.
    bytes.append(original.leftJustified(Length, '\0', true));
    bytes.append(written.leftJustified(Length, '\0', true));
    // The CRC covers every byte appended so far, header included.
    appendBE(bytes, crcOf(bytes.constData(), bytes.size()), CrcLength);
    return bytes;
}

bool LogBookBackup::fromBytes(const QByteArray &bytes, LogBookBackup *backup)
{
    // A size of at least HeadLength makes the reads at MagicLength + 1 and + 2 below stay inside
    // the buffer.
    if (bytes.size() < HeadLength || bytes.size() > MaxFileSize
        || bytes.left(MagicLength) != QByteArray(Magic, MagicLength)
        || quint8(bytes.at(MagicLength)) != FormatVersion)
        return false;
    const quint8 flags = quint8(bytes.at(MagicLength + 1));
    const int serialLength = quint8(bytes.at(MagicLength + 2));
    // Unknown flag bits are refused; the exact size for a 10-byte serial number is 11 + 10 + 6 + 2
    // * 768 + 4 = 1567.
    if ((flags & ~RestoredFlag) != 0 || serialLength > MaxSerialBytes
        || bytes.size() != HeadLength + serialLength + PlaceLength + 2 * Length + CrcLength)
        return false;
    const int place = HeadLength + serialLength;
    const int crcAt = int(bytes.size()) - CrcLength;
    // The stored address and length must equal this type's constants, so a file for another area
    // is refused.
    if (readBE(bytes, place, 4) != Address || readBE(bytes, place + 4, 2) != quint32(Length)
        || readBE(bytes, crcAt, CrcLength) != crcOf(bytes.constData(), crcAt))
        return false;
    const QByteArray serial = bytes.mid(HeadLength, serialLength);
    const QString serialNumber = QString::fromUtf8(serial);
    // Only text this program writes: valid UTF-8.
    if (serialNumber.toUtf8() != serial)
        return false;
    // *backup is written only after every check has passed, so a false return leaves it unchanged.
    backup->serialNumber = serialNumber;
    backup->restored = (flags & RestoredFlag) != 0;
    backup->original = bytes.mid(place + PlaceLength, Length);
    backup->written = bytes.mid(place + PlaceLength + Length, Length);
    return true;
}

bool LogBookBackup::save(const QString &path, QString *error) const
{
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QCoreApplication::translate("LogBookBackup", "Cannot make the folder %1")
                         .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return SafeFileWriter::writeFile(path, toBytes(), error);
}

bool LogBookBackup::load(const QString &path, LogBookBackup *backup)
{
    // Only a plain file of a backup's size is read; a link or a device under the name is not.
    if (SafeFileWriter::targetKind(path) != SafeFileWriter::TargetKind::RegularFile)
        return false;
    QFile file(path);
    // The size is checked before reading so an oversized file is never read whole.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize)
        return false;
    // Reading one byte past the limit makes a file that grew after the size check reach fromBytes
    // too large, where it is refused.
    return fromBytes(file.read(MaxFileSize + 1), backup);
}

bool LogBookBackup::isOriginalOrWritten(const QByteArray &area) const
{
    // An incomplete backup never matches, which also keeps the at() calls below within both
    // copies.
    if (!isComplete() || area.size() != Length)
        return false;
    for (int i = 0; i < Length; ++i) {
        // Each byte is checked on its own, so any mix of original and written bytes (a write that
        // stopped part-way) passes.
        if (area.at(i) != original.at(i) && area.at(i) != written.at(i))
            return false;
    }
    return true;
}
