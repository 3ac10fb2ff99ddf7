// Feeds arbitrary bytes to the remote-support frame reader and the stream assembler. The first
// byte picks the road: the bytes as one frame; the bytes sealed with a correct length and digest,
// so that the parameter reader sees them (random bytes almost never pass the digest); or the
// bytes as a stream cut into chunks. A frame that reads is written again and must read back the
// same.

#include "session/oskframeassembler.h"
#include "session/oskmessage.h"
#include "tests/support/fuzzing/fuzzseeds.h"
#include "tests/support/oskcodec/oskframecodec.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

// Reads from an allocation of exactly the frame's size, so that a read past its end is caught.
bool readExact(const QByteArray &frame, OskMessage *message)
{
    std::unique_ptr<char[]> copy(new char[size_t(frame.size()) + 1]);
    std::memcpy(copy.get(), frame.constData(), size_t(frame.size()));
    return message->fromByteArray(QByteArray::fromRawData(copy.get(), frame.size()));
}

void checkRewrite(const OskMessage &message)
{
    QByteArray again;
    message.toByteArray(again);
    // Small values may be written wider than they were read.
    if (again.size() > OskMessage::MaxFrameLength)
        return;
    OskMessage reread;
    if (!reread.fromByteArray(again) || reread.parameterCount() != message.parameterCount()
        || reread.type() != message.type() || reread.messageNumber() != message.messageNumber()
        || reread.headerHex() != message.headerHex())
        std::abort();
    for (int i = 0; i < message.parameterCount(); ++i) {
        if (reread.parameter(i) != message.parameter(i))
            std::abort();
    }
}

// Requests of the server with parameters of every tag, on each of the three roads: as a frame,
// as a body to seal, and as a stream of two frames.
QList<FuzzSeeds::Seed> seeds()
{
    using OskFrameCodec::BodyWriter;
    const BodyWriter requests[] = {
        BodyWriter(OskServer, VyCmdRead, 101).int32(0xBC).int32(1).uint32(0x1380).int32(64),
        BodyWriter(OskServer, VyCmdWrite, 102)
            .int32(0xB2)
            .uchar8(3)
            .uint32(0x100)
            .int32(3)
            .bytes("xyz"),
        BodyWriter(OskServer, VyText, 103).text("Hello, diver").boolean(true),
        BodyWriter(OskServer, VyResultRequestLink, 104).boolean(true).int32(-7),
    };
    QList<FuzzSeeds::Seed> out;
    QByteArray stream;
    int n = 0;
    for (const BodyWriter &request : requests) {
        out.append({QStringLiteral("frame%1").arg(n), QByteArray(1, '\0') + request.frame()});
        out.append({QStringLiteral("body%1").arg(n), QByteArray(1, '\1') + request.body()});
        stream += request.frame();
        ++n;
    }
    out.append({QStringLiteral("stream"), QByteArray(1, char(2 + 3 * 20)) + stream});
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(dropMessages);
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto *rest = reinterpret_cast<const char *>(data + 1);
    const QByteArray input = QByteArray::fromRawData(rest, qsizetype(size - 1));

    switch (data[0] % 3) {
    case 0: {
        OskMessage message;
        if (readExact(input, &message))
            checkRewrite(message);
        break;
    }
    case 1: {
        OskMessage message;
        if (readExact(OskFrameCodec::seal(input), &message)) {
            (void)message.clientKindName();
            (void)message.typeName();
            checkRewrite(message);
        }
        break;
    }
    default: {
        const qsizetype chunk = 1 + data[0] / 3;
        OskFrameAssembler assembler;
        for (qsizetype i = 0; i < input.size(); i += chunk) {
            assembler.append(input.mid(i, chunk));
            OskMessage message;
            OskFrameAssembler::Status status;
            while ((status = assembler.next(&message)) == OskFrameAssembler::MessageReady) {
                if (message.clientKind() != OskServer)
                    std::abort();
            }
            if (status == OskFrameAssembler::Rejected && assembler.bufferedBytes() != 0)
                std::abort();
        }
        break;
    }
    }
    return 0;
}
