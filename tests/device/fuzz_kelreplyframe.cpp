// Feeds arbitrary device bytes, in arbitrary chunks, to the reply collector and the frame tests.

#include "device/kelreplyframe.h"
#include "tests/support/devicesim/simframe.h"
#include "tests/support/fuzzing/fuzzseeds.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

// Replies as the units send them: a status, a read's data, a block read's two blocks, the
// Bridge's details; and one with a bad checksum.
QList<FuzzSeeds::Seed> seeds()
{
    QByteArray bad = SimFrame::encode(0xB2, 3, 0x10, 4, "abcd");
    bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 1);
    return {
        {QStringLiteral("status"), SimFrame::encode(0xBC, 0, 0x001380, 1, QByteArray(1, 16))},
        {QStringLiteral("read"), SimFrame::encode(0xB2, 3, 0x000010, 16, QByteArray(16, 'r'))},
        {QStringLiteral("blocks"),
         SimFrame::encode(0xBC, 29 | 0x40, 0x010000, 2, QByteArray(128, 'b'))},
        {QStringLiteral("bridge"), SimFrame::encode(0xB8, 12, 0, 2, QByteArray::fromHex("0105"))},
        {QStringLiteral("badsum"), bad},
    };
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
    QBuffer port;
    port.setData(reinterpret_cast<const char *>(data), int(size));
    port.open(QIODevice::ReadOnly);
    KelReplyFrame frame;
    if (frame.Receive(&port, 1)) {
        unsigned char out[KelReplyFrame::BufferSize];
        frame.CopyData(out);
        (void)frame.IsValid();
        (void)frame.StatusCode();
        (void)frame.StatusText();
        (void)frame.address24();
    }
    return 0;
}
