// Feeds arbitrary bytes to the remote-support frame reader and the stream assembler. The first
// byte picks the road: the bytes as one frame; the bytes sealed with a correct length and digest,
// so that the parameter reader sees them (random bytes almost never pass the digest); or the
// bytes as a stream cut into chunks. A frame that reads is written again and must read back the
// same.

#include "session/oskframeassembler.h"
#include "session/oskmessage.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = (qInstallMessageHandler(dropMessages), true);
    Q_UNUSED(quiet);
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
