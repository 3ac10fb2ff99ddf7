// Reassembly of a burst: 10,000 request frames from the server arriving in one write, cut into
// messages and read. Target: at most 60 ms (200 ms would still pass unnoticed; the burst takes
// about 25 ms here, so the bench holds a figure that catches a slide early). The floor is what the
// digests alone cost: checking every frame's SHA-256 with OpenSSL, the least any reader must do.

#include "session/oskframeassembler.h"
#include "session/oskmessage.h"
#include "tests/support/benchtiming.h"
#include "tests/support/oskcodec/oskframecodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

constexpr int Frames = 10000;
constexpr int Runs = 5;
constexpr double TargetMs = 60;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    std::vector<QByteArray> frames;
    QByteArray burst;
    for (int i = 0; i < Frames; ++i) {
        frames.push_back(OskFrameCodec::BodyWriter(OskServer, VyCmdRead, quint32(i))
                             .int32(0xB0)
                             .int32(1)
                             .uint32(0x1000 + quint32(i))
                             .int32(64)
                             .frame());
        burst.append(frames.back());
    }

    std::vector<double> assemble;
    std::vector<double> floor;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        OskFrameAssembler assembler;
        assembler.append(burst);
        OskMessage message;
        int received = 0;
        while (assembler.next(&message) == OskFrameAssembler::MessageReady)
            ++received;
        assemble.push_back(clock.nsecsElapsed() / 1e6);
        if (received != Frames) {
            out << "osk_burst: only " << received << " of " << Frames << " frames read\n";
            return 1;
        }

        clock.restart();
        int intact = 0;
        for (const QByteArray &frame : frames)
            intact += OskFrameCodec::digestMatches(frame) ? 1 : 0;
        floor.push_back(clock.nsecsElapsed() / 1e6);
        if (intact != Frames)
            return 1;
    }
    const double ms = BenchTiming::median(assemble);
    const double floorMs = BenchTiming::median(floor);
    out << "osk_burst_frames: " << Frames << "\n";
    out << "osk_burst_bytes: " << burst.size() << "\n";
    out << "osk_burst_reassembly_ms: " << ms << "\n";
    out << "osk_burst_digest_floor_ms: " << floorMs << "\n";
    out << "osk_burst_ratio_to_floor: " << ms / floorMs << "\n";
    out << "osk_burst_target_ms: " << TargetMs << "\n";
    if (ms > TargetMs)
        out << "osk_burst: above the target of " << TargetMs << " ms\n";
    return ms <= TargetMs ? 0 : 1;
}
