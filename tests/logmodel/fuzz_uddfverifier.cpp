// Fuzz target for the UDDF verifier: arbitrary bytes are read as a UDDF document and must be
// rejected or accepted cleanly. Inputs whose first byte is 'W' take the other road: the rest is
// a user text written into a whole document, which must then read back as well-formed and
// verified, whatever the text holds.

#include "logmodel/uddfverifier.h"
#include "tests/logmodel/uddffixture.h"
#include "tests/support/fuzzing/fuzzseeds.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A short document as the fixture writes it, and a user text for the other road.
QList<FuzzSeeds::Seed> seeds()
{
    UddfFixture fixture;
    fixture.seconds = 2;
    QByteArray document;
    QBuffer out(&document);
    out.open(QIODevice::WriteOnly);
    fixture.write(&out);
    const QString text = QStringLiteral("Wreck & <reef> \"north\" \u00e9");
    return {{QStringLiteral("document"), document},
            {QStringLiteral("text"),
             "W" + QByteArray(reinterpret_cast<const char *>(text.utf16()), 2 * text.size())}};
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
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size > 0 && data[0] == 'W') {
        UddfFixture fixture;
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data + 1),
                                                qsizetype((size - 1) / 2));
        fixture.ownerName = text;
        fixture.partner = text;
        fixture.location = text.left(text.size() / 2);
        fixture.notes = text;
        fixture.seconds = 2;
        QByteArray document;
        QBuffer out(&document);
        out.open(QIODevice::WriteOnly);
        fixture.write(&out);
        out.close();
        QBuffer in(&document);
        in.open(QIODevice::ReadOnly);
        UddfVerifier verifier;
        if (!verifier.verify(in) || !verifier.verified())
            std::abort();
        return 0;
    }

    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    UddfVerifier verifier;
    const bool read = verifier.verify(buffer);
    // A file that was not read is never reported as verified.
    if (!read && verifier.verified())
        std::abort();
    return 0;
}
