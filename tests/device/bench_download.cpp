// Speed of a five-dive download from a simulated colour display over a line paced at the real
// rate (57600 baud, 8N1: 5760 bytes a second each way), for a USB handset (64-byte reads) and a
// Bluetooth handset (2048-byte block reads, a 30 ms radio round trip per transaction), and of a
// full download of a mono display's log ring (the first generation: every memory area in 64-byte
// reads, whose line ceiling is 64 payload bytes in every 86 bytes on the line, 4287 B/s).
//
// The ceiling is what the line allows for the very reads the download made: each read costs its
// request and reply frames on the line plus the link's round trip, nothing else. The download's
// payload rate over its reading time, as a fraction of that ceiling, is its pace; the target is
// at least 85 %.
//
// What the line does not carry lies between the end of a reply and the arrival of the next
// request: the turnaround, reported per exchange and split into the simulator's own delay in
// letting the reply's last byte go (a real line has none) and the rest (the operating system
// handing the bytes over both ways, and the program turning the reply into the next request).
// USB pays it once per 64 bytes, Bluetooth once per 2048, so the USB pace shows it most. On a
// machine busy with other work the turnaround's tail (its mean) grows with the load, far beyond
// its median, and the whole download's pace with it: the load average is printed before and
// after. The USB target of 97 % is therefore set on the pace at the median turnaround (the line
// time of the download's exchanges against that time plus one median turnaround each), as the
// median of three downloads; the whole download's pace is printed beside it.

#include "downloadtestrig.h"

#include "tests/support/devicesim/simframe.h"
#include "tests/support/devicesim/simv1log.h"

#include "tests/support/benchtiming.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

constexpr double LineBytesPerSecond = SimLinkProfile::LineBytesPerSecond;
constexpr double Target = 0.85;
constexpr double UsbMedianTurnaroundTarget = 0.97;
constexpr int UsbRuns = 3;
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
    // Per exchange, microseconds: from the reply's due end to the next request's arrival, and
    // its two parts (the simulator's delay in releasing the reply; from the release on).
    std::vector<double> turnaround;
    std::vector<double> simulatorDelay;
    std::vector<double> afterRelease;
};

double mean(const std::vector<double> &values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? -1 : sum / double(values.size());
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').value(0))
                                          : QStringLiteral("unknown");
}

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
    std::int64_t replyDueUs = -1;
    std::int64_t replyReleasedUs = -1;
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
            // The request arrives a line time after its first byte, which the simulator saw
            // when it read the request.
            if (replyDueUs >= 0 && replyReleasedUs >= 0) {
                outcome.turnaround.push_back(double(e.atMicroseconds - replyDueUs));
                outcome.simulatorDelay.push_back(double(replyReleasedUs - replyDueUs));
                outcome.afterRelease.push_back(double(e.atMicroseconds - replyReleasedUs));
            }
            replyDueUs = replyReleasedUs = -1;
        } else {
            lastUs = std::max(lastUs, e.atMicroseconds + bytesUs);
            replyDueUs = e.atMicroseconds + bytesUs;
            replyReleasedUs = e.releasedMicroseconds;
        }
    }
    outcome.seconds = (lastUs - firstUs) / 1e6;
    outcome.ok = outcome.seconds > 0;
    out.flush();
    return outcome;
}

// The pace if every exchange had taken the median turnaround.
double atMedianTurnaround(const Outcome &o)
{
    const double turnaroundSeconds
        = double(o.turnaround.size()) * BenchTiming::median(o.turnaround) / 1e6;
    return o.ceilingSeconds / (o.ceilingSeconds + turnaroundSeconds);
}

void report(QTextStream &out, const char *name, const Outcome &o)
{
    const double rate = o.payload / o.seconds;
    const double ceiling = o.payload / o.ceilingSeconds;
    out << name << "_reads: " << o.reads << "\n"
        << name << "_payload_bytes: " << o.payload << "\n"
        << name << "_seconds: " << o.seconds << "\n"
        << name << "_payload_Bps: " << rate << "\n"
        << name << "_ceiling_Bps: " << ceiling << "\n"
        << name << "_turnaround_median_us: " << BenchTiming::median(o.turnaround) << "\n"
        << name << "_turnaround_mean_us: " << mean(o.turnaround) << "\n"
        << name << "_simulator_delay_median_us: " << BenchTiming::median(o.simulatorDelay) << "\n"
        << name << "_simulator_delay_mean_us: " << mean(o.simulatorDelay) << "\n"
        << name << "_after_release_median_us: " << BenchTiming::median(o.afterRelease) << "\n"
        << name << "_after_release_mean_us: " << mean(o.afterRelease) << "\n"
        << name << "_fraction_of_ceiling: " << rate / ceiling << "\n"
        << name << "_fraction_at_median_turnaround: " << atMedianTurnaround(o) << "\n";
    out.flush();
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
        int runs;
        double medianTurnaroundTarget; // 0: none
    };
    const Case cases[] = {
        {"usb_handset", SimBus::UsbHandset, SimLinkProfile::lineRate(), false, UsbRuns,
         UsbMedianTurnaroundTarget},
        {"bluetooth_handset", SimBus::BluetoothHandset, SimLinkProfile::bluetooth(), false, 1, 0},
        {"mono_full_download", SimBus::PlainSerialBridge, SimLinkProfile::lineRate(), true, 1, 0},
    };
    out << "load_average_before: " << loadAverage() << "\n";
    out << "single_read_line_ceiling_Bps: " << SingleReadCeiling << "\n";
    for (const Case &c : cases) {
        std::vector<double> fractions;
        std::vector<double> atMedian;
        for (int attempt = 0; attempt < c.runs; ++attempt) {
            const Outcome o = run(c.bridge, c.link, c.mono, out);
            if (!o.ok) {
                out << c.name << ": download failed\n";
                ok = false;
                break;
            }
            const QByteArray name = c.runs > 1
                ? QByteArray(c.name) + "_run" + QByteArray::number(attempt + 1)
                : QByteArray(c.name);
            report(out, name.constData(), o);
            fractions.push_back(o.payload / o.seconds / (o.payload / o.ceilingSeconds));
            atMedian.push_back(atMedianTurnaround(o));
        }
        if (int(fractions.size()) != c.runs)
            continue;
        const double fraction = BenchTiming::median(fractions);
        const double fractionAtMedian = BenchTiming::median(atMedian);
        if (c.runs > 1) {
            out << c.name << "_fraction_of_ceiling_median: " << fraction << "\n"
                << c.name << "_fraction_at_median_turnaround_median: " << fractionAtMedian << "\n";
        }
        if (fraction < Target) {
            out << c.name << ": below the target of " << Target << " of the ceiling\n";
            ok = false;
        }
        if (c.medianTurnaroundTarget > 0 && fractionAtMedian < c.medianTurnaroundTarget) {
            out << c.name << ": below the target of " << c.medianTurnaroundTarget
                << " of the ceiling at the median turnaround\n";
            ok = false;
        }
        out.flush();
    }
    out << "load_average_after: " << loadAverage() << "\n";
    return ok ? 0 : 1;
}
