// Speed of a five-dive download from a simulated colour display over a line paced at the real
// rate (57600 baud, 8N1: 5760 bytes a second each way), for a USB handset (64-byte reads) and a
// Bluetooth handset (2048-byte block reads, a 30 ms radio round trip per transaction), and of a
// full download of a mono display's log ring (the first generation: every memory area in 64-byte
// reads, whose line ceiling is 64 payload bytes in every 86 bytes on the line, 4287 B/s).
//
// The ceiling is what the line allows for the very reads the download made: each read costs its
// request and reply frames on the line plus the link's round trip, nothing else. The download's
// payload rate over its reading time, as a fraction of that ceiling, shows the worker's own cost
// between reads; the target is at least 85 %.

#include "downloadtestrig.h"

#include "tests/support/devicesim/simframe.h"
#include "tests/support/devicesim/simv1log.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr double LineBytesPerSecond = SimLinkProfile::LineBytesPerSecond;
constexpr double Target = 0.85;
constexpr int Dives = 5;
constexpr int SamplesPerDive = 200;
constexpr int MonoDives = 45;
// 64 payload bytes per read, with the request and the reply framing around them.
constexpr double SingleReadCeiling = LineBytesPerSecond * 64 / (64 + 2 * SimFrame::Overhead);

struct Outcome
{
    bool ok = false;
    qint64 payload = 0;
    double seconds = 0;
    double ceilingSeconds = 0;
    int reads = 0;
};

// Payload bytes a request asks for; 0 for anything that is not a read.
int payloadOf(const QByteArray &raw)
{
    const int command = quint8(raw.at(5)) & 0x3F;
    const int length = quint8(raw.at(9));
    static const int singleReads[] = {1, 3, 5, 7, 9, 13};
    static const int blockReads[] = {17, 19, 21, 29};
    for (int c : singleReads) {
        if (c == command)
            return length;
    }
    for (int c : blockReads) {
        if (c == command)
            return length * SimFrame::BlockSize;
    }
    return 0;
}

// Plans the download: the dives selected in the log book (second generation) or the whole
// memory (first generation, mono).
bool plan(DeviceSimulator &sim, DownloadTestRig &rig, bool mono, const QString &folder)
{
    if (mono) {
        SimV1Log log(SimV1Log::Mono);
        log.addDives(MonoDives);
        log.seed(sim);
        return rig.prepareV1(folder, false);
    }
    SimDiveDisplay display;
    const QDateTime first(QDate(2024, 6, 1), QTime(8, 0, 0));
    for (int i = 0; i < Dives; ++i)
        display.addDive(SimDiveDisplay::makeDive(i + 1, first.addDays(i), SamplesPerDive));
    display.seed(sim);
    if (!rig.readLogBook(false) || !rig.logBookResults.last().first)
        return false;
    rig.logBook()->SelectAll();
    return rig.selectionChanged();
}

Outcome run(int bridge, const SimLinkProfile &link, bool mono, QTextStream &out)
{
    Outcome outcome;
    DeviceSimulator sim;
    if (!sim.start())
        return outcome;
    DownloadTestRig rig;
    if (!rig.start(sim, bridge, true, mono ? SimRig::MonoRig : SimRig::ColourRig))
        return outcome;
    QTemporaryDir folder;
    if (!plan(sim, rig, mono, folder.path()))
        return outcome;

    sim.setLink(link);
    sim.recorder().clear();
    if (mono)
        rig.startDownload(folder.path(), "DownloadV1DownloadData");
    else
        rig.startDownload(folder.path());
    if (!rig.waitForDownload() || !rig.downloadResults.last().first)
        return outcome;

    // The reading time from the first request's first byte to the last reply's last byte, and
    // what the line alone would need for the same transactions.
    const QList<SimRecorder::Entry> entries = sim.recorder().entries();
    std::int64_t firstUs = -1;
    std::int64_t lastUs = 0;
    for (const SimRecorder::Entry &e : entries) {
        const std::int64_t bytesUs = std::int64_t(e.bytes.size() * 1e6 / LineBytesPerSecond);
        if (e.direction == SimRecorder::In) {
            if (firstUs < 0)
                firstUs = e.atMicroseconds - bytesUs;
            const int payload = payloadOf(e.bytes);
            outcome.payload += payload;
            outcome.reads += payload > 0 ? 1 : 0;
            outcome.ceilingSeconds
                += (e.bytes.size() + SimFrame::Overhead + payload) / LineBytesPerSecond
                + link.latencyMs / 1000.0;
        } else {
            lastUs = std::max(lastUs, e.atMicroseconds + bytesUs);
        }
    }
    outcome.seconds = (lastUs - firstUs) / 1e6;
    outcome.ok = outcome.seconds > 0;
    out.flush();
    return outcome;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    QSettings().clear();
    QTextStream out(stdout);
    bool ok = true;

    struct Case
    {
        const char *name;
        int bridge;
        SimLinkProfile link;
        bool mono;
    };
    const Case cases[] = {
        {"usb_handset", SimBus::UsbHandset, SimLinkProfile::lineRate(), false},
        {"bluetooth_handset", SimBus::BluetoothHandset, SimLinkProfile::bluetooth(), false},
        {"mono_full_download", SimBus::PlainSerialBridge, SimLinkProfile::lineRate(), true},
    };
    out << "single_read_line_ceiling_Bps: " << SingleReadCeiling << "\n";
    for (const Case &c : cases) {
        const Outcome o = run(c.bridge, c.link, c.mono, out);
        if (!o.ok) {
            out << c.name << ": download failed\n";
            ok = false;
            continue;
        }
        const double rate = o.payload / o.seconds;
        const double ceiling = o.payload / o.ceilingSeconds;
        out << c.name << "_reads: " << o.reads << "\n"
            << c.name << "_payload_bytes: " << o.payload << "\n"
            << c.name << "_seconds: " << o.seconds << "\n"
            << c.name << "_payload_Bps: " << rate << "\n"
            << c.name << "_ceiling_Bps: " << ceiling << "\n"
            << c.name << "_fraction_of_ceiling: " << rate / ceiling << "\n";
        if (rate / ceiling < Target) {
            out << c.name << ": below the target of " << Target << " of the ceiling\n";
            ok = false;
        }
        out.flush();
    }
    return ok ? 0 : 1;
}
