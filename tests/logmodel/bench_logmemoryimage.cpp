// Speed of filling the memory image from a log's memory lines, against the plain hex decoding of
// the same lines (QByteArray::fromHex), and of reading the whole second-layout log book.
#include "logmodel/logmemoryimage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPair>

#include <cstdio>

namespace {

// Appends a checksum to the hex pairs: every two characters are read as one hex byte, all bytes
// are XORed together, and the result is added as two uppercase hex digits. For example, "B0BC"
// gives 0xB0 ^ 0xBC = 0x0C, so the result is "B0BC0C".
QString line(const QString &pairs)
{
    int x = 0;
    // The bound i + 1 < size leaves a trailing odd character out of the checksum.
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        x ^= pairs.mid(i, 2).toInt(nullptr, 16);
    return pairs + QStringLiteral("%1").arg(x, 2, 16, QLatin1Char('0')).toUpper();
}

QString dataLine(int bytes, int seed)
{
    // Leaving the bytes uninitialized is harmless because every byte is written in the loop below.
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int k = 0; k < bytes; ++k)
        raw[k] = char((k * 31 + seed) & 0xFF);
    // Every 32nd byte 0x70 so that the profile log book has used entries.
    for (int k = 0; k < bytes; k += 32)
        raw[k] = 0x70;
    // The data line is "B1", then two hex characters per byte, then the checksum, so 512 bytes
    // make 2 + 1024 + 2 characters.
    return line(QStringLiteral("B1") + QString::fromLatin1(raw.toHex()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Each pair is passed as the two arguments of loadMemoryBlock, first member first.
    const QList<QPair<QString, QString>> blocks = {
        {line(QStringLiteral("B0BC0100001080")), dataLine(512, 1)},
        {line(QStringLiteral("B0B20100002000")), dataLine(256, 2)},
        {line(QStringLiteral("B0B40100002000")), dataLine(256, 3)},
        {line(QStringLiteral("B0BC0100200000")), dataLine(8, 4)},
        {line(QStringLiteral("B0BC0200000000")), dataLine(256, 5)},
        {line(QStringLiteral("B0BC0600000000")), dataLine(65536, 6)},
        {line(QStringLiteral("B0B20100004800")), dataLine(14336, 7)},
        {line(QStringLiteral("B0B40100004800")), dataLine(14336, 8)},
    };
    // Only the data lines are counted, including their prefix and checksum characters, so both
    // rates below divide the same amount.
    qint64 hexChars = 0;
    for (const auto &block : blocks)
        hexChars += block.second.size();

    constexpr int Rounds = 400;
    LogMemoryImage image;
    QElapsedTimer timer;

    timer.start();
    for (int r = 0; r < Rounds; ++r) {
        // The image is cleared at the start of each round so every round fills it from empty.
        image.clear();
        for (const auto &block : blocks)
            image.loadMemoryBlock(block.first, block.second);
        // The decoding of system information is part of the timed fill cost.
        image.decodeSystemInformation();
    }
    const double imageSeconds = timer.nsecsElapsed() / 1e9;

    qint64 decodedBytes = 0;
    timer.restart();
    for (int r = 0; r < Rounds; ++r) {
        for (const auto &block : blocks)
            decodedBytes += QByteArray::fromHex(block.second.toLatin1()).size();
    }
    const double referenceSeconds = timer.nsecsElapsed() / 1e9;

    // The log book is read from the image the last round left filled.
    image.setLoggingFormat(2);
    LogBookEntry entry;
    int used = 0;
    timer.restart();
    for (int r = 0; r < 20; ++r) {
        for (int i = 0; i < image.logBookCapacity(); ++i)
            used += image.logBookEntry(i, entry) ? 1 : 0;
    }
    const double logBookSeconds = timer.nsecsElapsed() / 1e9;

    const double mb = double(hexChars) * Rounds / 1e6;
    std::printf("image_fill_hex_mb_per_s: %.1f\n", mb / imageSeconds);
    std::printf("reference_fromhex_mb_per_s: %.1f\n", mb / referenceSeconds);
    // A value above 1 means filling the image was faster than the plain hex decoding.
    std::printf("image_fill_vs_reference: %.2f\n", referenceSeconds / imageSeconds);
    std::printf("image_fill_per_log_us: %.1f\n", imageSeconds / Rounds * 1e6);
    std::printf("log_book_entries_per_s: %.0f\n", 20.0 * image.logBookCapacity() / logBookSeconds);
    std::printf("checks: %lld %d\n", static_cast<long long>(decodedBytes), used);
    // The run fails if no log book entry was reported as used.
    return used > 0 ? 0 : 1;
}
