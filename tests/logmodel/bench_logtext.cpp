// What one keystroke in the dive information costs: the page checks all eight texts for
// characters the log cannot keep as typed (LogText::changes) after every change. The Notes hold a
// long text in a script the log has no letters for, every character a different one (the most
// a list of changes can hold); the other seven fields hold short texts with a few typographic
// characters. The reference is reading every character of the same texts once.

#include "logmodel/logtext.h"
#include "tests/support/benchtiming.h"

#include <QString>

#include <array>
#include <cstdio>

using BenchTiming::bestMilliseconds;

namespace {

constexpr char16_t FirstIdeograph = 0x4E00;

// `length` distinct ideographs.
QString ideographs(int length)
{
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += QChar(char16_t(FirstIdeograph + i));
    return text;
}

} // namespace

int main()
{
    bool right = true;
    for (const int length : {0, 5000, 20000}) {
        const std::array<QString, 8> fields = {
            QStringLiteral("\u00CEle d\u2019Yeu"),
            QStringLiteral("Wreck \u2013 \u201CThistle\u201D"),
            QStringLiteral("8 m"),
            QStringLiteral("Zo\u00EB M\u00FCller"),
            QStringLiteral("MV Salutay"),
            QStringLiteral("42"),
            QStringLiteral("Survey"),
            QStringLiteral("Notes\u2026 ") + ideographs(length),
        };

        volatile unsigned sink = 0;
        const double referenceMs = bestMilliseconds([&] {
            unsigned sum = 0;
            for (const QString &text : fields)
                for (const QChar c : text)
                    sum += c.unicode();
            sink = sink + sum;
        });

        qsizetype found = 0;
        const double keystrokeMs = bestMilliseconds([&] {
            found = 0;
            for (const QString &text : fields)
                found += LogText::changes(text).size();
        });
        // The dash, two curly quotes and an apostrophe, the ellipsis, and every ideograph.
        right = right && found == 5 + length;

        std::printf("notes_ideographs: %d\n", length);
        std::printf("  reference_read_ms: %.3f\n", referenceMs);
        std::printf("  keystroke_check_ms: %.3f\n", keystrokeMs);
        std::printf("  changes_found: %lld\n", static_cast<long long>(found));
    }
    return right ? 0 : 1;
}
