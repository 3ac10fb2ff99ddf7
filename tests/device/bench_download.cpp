// Speed of a five-dive download from a simulated colour display over a line paced at the real
// rate (57600 baud, 8N1: 5760 bytes a second each way), for a USB handset (64-byte reads) and a
// Bluetooth handset (2048-byte block reads, a 30 ms radio round trip per transaction), and of a
// full download of a mono display's log ring (the first generation: every memory area in 64-byte
// reads, whose line ceiling is 64 payload bytes in every 86 bytes on the line, 4287 B/s).
//
// The ceiling is what the line allows for the very reads the download made: each read costs its
// request and reply frames on the line plus the link's round trip, nothing else. The download's
// payload rate over its reading time, as a fraction of that ceiling, is its pace; every download
// must reach at least 85 %.
//
// What the line does not carry lies between the end of a reply and the arrival of the next
// request: the turnaround, reported per exchange and split into the simulator's own delay in
// letting the reply's last byte go (a real line has none) and the rest (the operating system
// handing the bytes over both ways, and the program turning the reply into the next request).
// USB pays it once per 64 bytes, Bluetooth once per 2048, so the USB pace shows it most.
//
// A virtual machine's host may hold the whole machine still for a moment (on a shared host 1 to
// 100 ms at a time and several times a second, without the guest counting it as stolen time): the program and the
// simulator stop together, and an exchange whose turnaround falls into such a moment grows by it.
// Two probe threads on different processors sleep a millisecond at a time and note when they wake
// late; a stretch in which both were late is one in which the machine stood still. The report
// gives each download's turnaround histogram with the time the machine stood within it, the
// longest exchanges with their place in the download, and the pace once the standstills that fell
// into turnarounds are taken out of the reading time (the stretches within a reply's line time are
// not: the simulator catches up on those, as a real line runs on). The USB target of 97 % is set
// on that whole download's pace, as the median of three downloads; the plain pace and the pace at
// the median turnaround are printed beside it, with the load average before and after.

#include "downloadtestrig.h"

#include "tests/support/devicesim/simframe.h"
#include "tests/support/devicesim/simv1log.h"

#include "tests/support/benchtiming.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

namespace {

constexpr double LineBytesPerSecond = SimLinkProfile::LineBytesPerSecond;
constexpr double Target = 0.85;
constexpr double UsbTarget = 0.97;
constexpr int UsbRuns = 3;
constexpr int Dives = 5;
constexpr int SamplesPerDive = 200;
constexpr int MonoDives = 45;
constexpr size_t LongestShown = 10;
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
    // Per exchange, microseconds of its turnaround in which the machine stood still.
    std::vector<double> stalled;
    // Per exchange: the request that ended it, and whether it read on from where the one before
    // left off (false: a new area, or something other than a read).
    std::vector<QByteArray> request;
    std::vector<bool> continues;
    // The machine's standstills over the whole reading time, microseconds.
    double stalledInReading = 0;

    double pace() const { return ceilingSeconds / seconds; }
    double stalledInTurnarounds() const
    {
        double sum = 0;
        for (double v : stalled)
            sum += v;
        return sum;
    }
    // The pace with the standstills that fell into turnarounds taken out of the reading time.
    double paceMachineRunning() const
    {
        return ceilingSeconds / (seconds - stalledInTurnarounds() / 1e6);
    }
};

// Stretches of time, microseconds on the simulator's clock.
struct Interval
{
    std::int64_t from;
    std::int64_t to;
};

// Notes when the machine stands still: on each of two processors a thread sleeps a millisecond at
// a time and notes every wake-up more than a millisecond late. Where both threads were held at
// once, neither could run (a held virtual machine, not a busy thread). The stretches start when
// the wake-up was due, so a standstill's first moments before that are not counted.
class StallProbe
{
public:
    explicit StallProbe(std::chrono::steady_clock::time_point origin) : m_origin(origin)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        std::vector<int> cpus;
        if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
            for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c) {
                if (CPU_ISSET(c, &allowed))
                    cpus.push_back(c);
            }
        }
        if (cpus.size() < 2)
            cpus = {-1, -1};
        for (int i = 0; i < 2; ++i)
            m_threads[i] = std::thread([this, i, cpu = cpus[size_t(i)]] { watch(cpu, &m_late[i]); });
    }
    ~StallProbe() { stop(); }

    void stop()
    {
        m_stopping = true;
        for (std::thread &t : m_threads) {
            if (t.joinable())
                t.join();
        }
    }

    // After stop(): where both threads were held, in order.
    std::vector<Interval> stalls() const
    {
        std::vector<Interval> out;
        size_t a = 0;
        size_t b = 0;
        while (a < m_late[0].size() && b < m_late[1].size()) {
            const Interval &x = m_late[0][a];
            const Interval &y = m_late[1][b];
            const std::int64_t from = std::max(x.from, y.from);
            const std::int64_t to = std::min(x.to, y.to);
            if (from < to)
                out.push_back({from, to});
            if (x.to < y.to)
                ++a;
            else
                ++b;
        }
        return out;
    }

private:
    static constexpr std::int64_t PeriodUs = 1000;
    static constexpr std::int64_t LateUs = 1000;

    std::int64_t nowUs() const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - m_origin)
            .count();
    }

    void watch(int cpu, std::vector<Interval> *late)
    {
        if (cpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
        }
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        while (!m_stopping) {
            // The sleep is the measurement, not a wait for anything: a wake more than LateUs after
            // it was due is time this thread was held off its processor.
            const std::int64_t due = nowUs() + PeriodUs;
            std::this_thread::sleep_for(std::chrono::microseconds(PeriodUs));
            const std::int64_t woke = nowUs();
            if (woke - due > LateUs)
                late->push_back({due, woke});
        }
    }

    std::chrono::steady_clock::time_point m_origin;
    std::atomic<bool> m_stopping {false};
    std::thread m_threads[2];
    std::vector<Interval> m_late[2];
};

// How much of [from, to] the sorted stretches cover.
double covered(const std::vector<Interval> &stretches, std::int64_t from, std::int64_t to)
{
    double sum = 0;
    for (const Interval &i : stretches) {
        if (i.to <= from)
            continue;
        if (i.from >= to)
            break;
        sum += double(std::min(i.to, to) - std::max(i.from, from));
    }
    return sum;
}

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

// The address a request names (the extension bits above the 24-bit address left aside).
std::uint32_t addressOf(const QByteArray &raw)
{
    return (std::uint32_t(quint8(raw.at(6))) << 16) | (std::uint32_t(quint8(raw.at(7))) << 8)
        | quint8(raw.at(8));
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
    StallProbe probe(sim.clockOrigin());
    if (mono)
        rig.startDownload(folder.path(), "DownloadV1DownloadData");
    else
        rig.startDownload(folder.path());
    if (!rig.waitForDownload() || !rig.downloadResults.last().first)
        return outcome;
    probe.stop();
    const std::vector<Interval> stalls = probe.stalls();

    // The reading time from the first request's first byte to the last read's reply's last
    // byte, and what the line alone would need for the same transactions. What follows the last
    // read is not reading: the worker saves the files, and its presence ping (held back while it
    // was busy) may reach the line before the test thread hears the result.
    QList<SimRecorder::Entry> entries = sim.recorder().entries();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i).direction == SimRecorder::In && payloadOf(entries.at(i).bytes) > 0) {
            entries.resize(std::min(i + 2, entries.size()));
            break;
        }
    }
    std::int64_t firstUs = -1;
    std::int64_t lastUs = 0;
    std::int64_t replyDueUs = -1;
    std::int64_t replyReleasedUs = -1;
    QByteArray previousRequest;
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
                outcome.stalled.push_back(covered(stalls, replyDueUs, e.atMicroseconds));
                outcome.request.push_back(e.bytes);
                outcome.continues.push_back(payload > 0 && payloadOf(previousRequest) > 0
                                            && addressOf(e.bytes)
                                                == addressOf(previousRequest)
                                                    + payloadOf(previousRequest));
            }
            replyDueUs = replyReleasedUs = -1;
            previousRequest = e.bytes;
        } else {
            lastUs = std::max(lastUs, e.atMicroseconds + bytesUs);
            replyDueUs = e.atMicroseconds + bytesUs;
            replyReleasedUs = e.releasedMicroseconds;
        }
    }
    outcome.seconds = (lastUs - firstUs) / 1e6;
    outcome.stalledInReading = covered(stalls, firstUs, lastUs);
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
        << name << "_machine_stood_still_in_reading_ms: " << o.stalledInReading / 1000 << "\n"
        << name << "_machine_stood_still_in_turnarounds_ms: " << o.stalledInTurnarounds() / 1000
        << "\n"
        << name << "_fraction_of_ceiling: " << rate / ceiling << "\n"
        << name << "_fraction_of_ceiling_machine_running: " << o.paceMachineRunning() << "\n"
        << name << "_fraction_at_median_turnaround: " << atMedianTurnaround(o) << "\n";

    // Where the turnaround time went: per band, the exchanges, their time and the standstills
    // within it.
    static const double bands[] = {100, 200, 300, 500, 1000, 2000, 5000, 10000, 20000, 1e12};
    out << name << "_turnaround_histogram (band us: exchanges, ms, of which stood still ms):";
    double lower = 0;
    for (double upper : bands) {
        int count = 0;
        double sum = 0;
        double still = 0;
        for (size_t i = 0; i < o.turnaround.size(); ++i) {
            if (o.turnaround[i] >= lower && o.turnaround[i] < upper) {
                ++count;
                sum += o.turnaround[i];
                still += o.stalled[i];
            }
        }
        if (count > 0) {
            out << " [" << lower << "-" << (upper < 1e12 ? QString::number(upper) : QString())
                << ": " << count << ", " << QString::number(sum / 1000, 'f', 1) << ", "
                << QString::number(still / 1000, 'f', 1) << "]";
        }
        lower = upper;
    }
    out << "\n";

    // The longest exchanges, with the request that ended each and its place in the download.
    std::vector<size_t> order(o.turnaround.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const size_t shown = std::min<size_t>(LongestShown, order.size());
    std::partial_sort(order.begin(), order.begin() + shown, order.end(),
                      [&o](size_t a, size_t b) { return o.turnaround[a] > o.turnaround[b]; });
    for (size_t k = 0; k < shown; ++k) {
        const size_t i = order[k];
        const QByteArray &r = o.request[i];
        out << name << "_longest_" << (k + 1) << ": exchange " << (i + 1) << " of "
            << o.turnaround.size() << ", turnaround_us " << o.turnaround[i]
            << ", simulator_delay_us " << o.simulatorDelay[i] << ", stood_still_us "
            << o.stalled[i] << ", then command " << (quint8(r.at(5)) & 0x3F) << " at 0x"
            << QString::number(addressOf(r), 16) << " length " << quint8(r.at(9))
            << (o.continues[i] ? ", reading on" : ", a new area or request") << "\n";
    }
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
        double target; // on the pace with the machine running; 0: none
    };
    const Case cases[] = {
        {"usb_handset", SimBus::UsbHandset, SimLinkProfile::lineRate(), false, UsbRuns, UsbTarget},
        {"bluetooth_handset", SimBus::BluetoothHandset, SimLinkProfile::bluetooth(), false, 1, 0},
        {"mono_full_download", SimBus::PlainSerialBridge, SimLinkProfile::lineRate(), true, 1, 0},
    };
    out << "load_average_before: " << loadAverage() << "\n";
    out << "single_read_line_ceiling_Bps: " << SingleReadCeiling << "\n";
    for (const Case &c : cases) {
        std::vector<double> fractions;
        std::vector<double> running;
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
            fractions.push_back(o.pace());
            running.push_back(o.paceMachineRunning());
            atMedian.push_back(atMedianTurnaround(o));
        }
        if (int(fractions.size()) != c.runs)
            continue;
        const double fraction = BenchTiming::median(fractions);
        const double fractionRunning = BenchTiming::median(running);
        if (c.runs > 1) {
            out << c.name << "_fraction_of_ceiling_median: " << fraction << "\n"
                << c.name << "_fraction_at_median_turnaround_median: "
                << BenchTiming::median(atMedian) << "\n"
                << c.name << "_fraction_of_ceiling_machine_running_median: " << fractionRunning
                << "\n";
        }
        if (fraction < Target) {
            out << c.name << ": below the target of " << Target << " of the ceiling\n";
            ok = false;
        }
        if (c.target > 0 && fractionRunning < c.target) {
            out << c.name << ": below the target of " << c.target
                << " of the ceiling with the machine running\n";
            ok = false;
        }
        out.flush();
    }
    out << "load_average_after: " << loadAverage() << "\n";
    return ok ? 0 : 1;
}
