// Feeds arbitrary device bytes, in arbitrary chunks, to the reply collector and the frame tests.

#include "device/kelreplyframe.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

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
