// What the device worker makes of the units' replies: the identification of a connection (which
// units answer, serial numbers, code and bootloader details, validity, owner texts, the clocks,
// the logging format, the status table), the real-time clock's reading and the display's custom
// colours, read and written. The worker runs as the program runs it, on a line whose device end
// answers from the input (ReplyScript: replies that belong, statuses, wrong or stale replies, raw
// frames).
//
// The input is a byte that asks for a connection (identified from the replies) or for up to three
// requests, the colour block a write takes, then the device's replies. The checks: every text the
// worker keeps from a unit is clean (printable characters only, no longer than its field); code
// versions and dates have their form; the status table holds only its values; a connection
// reports only known states, and the display's serial number with "connected"; the clock shown
// is the decoding of a reply that belongs to its read; the colours read are replies that belong
// to the two reads; and a colour write succeeds only when both halves went out, each the caller's
// half or the one the display held, and came back the same.

#include "core/deviceids.h"
#include "core/devicelist.h"
#include "device/kelcomms.h"
#include "device/rbdata.h"
#include "device/rtcregisters.h"
#include "device/workerc.h"
#include "tests/support/devicesim/devicesimulator.h"
#include "tests/support/devicesim/simrig.h"
#include "tests/support/fuzzing/fuzzbytes.h"
#include "tests/support/fuzzing/fuzzseeds.h"
#include "tests/support/fuzzing/replyscript.h"
#include "tests/support/fuzzing/scriptedline.h"
#include "tests/support/workercseam.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

enum Request { ReadClock, ReadColours, WriteColours, CheckDevices, RequestCount };
constexpr int MaxRequests = 3;
constexpr int ColourBlockSize = 128;
constexpr int ColourHalf = 64;
constexpr int ColourThemeBytes = 63;
constexpr int CustomColoursItem = 5;
constexpr int SerialLength = 12;
constexpr int OwnerFieldLength = 16;
constexpr quint8 RtcId = RtcRegisters::DeviceId;

ReplyScript *g_script = nullptr;
ScriptedLine *g_line = nullptr;
WorkerC *g_worker = nullptr;

// What the worker sent back for the present input.
struct Results
{
    QList<int> statuses;
    QStringList serials;
    std::optional<QDateTime> clock;
    std::optional<QByteArray> colours;
    std::optional<bool> coloursWritten;
};
Results g_results;

void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

quint32 coloursAddress()
{
    int start = 0;
    require(GlobalDeviceList.GetItemStart(DeviceIds::ColourDisplay, CustomColoursItem, start));
    return quint32(start);
}

// A text the worker took from a unit's block: printable characters and blanks between them.
bool isCleanText(const QString &text, int field)
{
    static const QRegularExpression clean(QStringLiteral("^([!-|]([ !-|]*[!-|])?)?$"));
    return text.size() <= field && clean.match(text).hasMatch();
}

// The texts and tables the worker keeps, and the states it reported from `fromStatus` on.
void checkUnits(int fromStatus)
{
    WorkerCTestSeam seam(g_worker);
    const RBData *rb = seam.rbData();
    static const QRegularExpression version(QStringLiteral("^([0-9A-F]{2}(\\.[0-9A-F]{2}){4})?$"));
    static const QRegularExpression date(QStringLiteral("^(\\d{2,3}/\\d{2,3}/\\d{2,3})?$"));
    for (const unsigned char id :
         {DeviceIds::MonoDisplay, DeviceIds::Controller1, DeviceIds::Controller2}) {
        const RBDataUnit *u = rb->unit(id);
        require(u);
        require(isCleanText(u->serialNumber, SerialLength));
        require(isCleanText(u->userName, OwnerFieldLength));
        require(isCleanText(u->telephoneNumber, OwnerFieldLength));
        require(isCleanText(u->postCode, OwnerFieldLength));
        require(version.match(u->codeVersionText).hasMatch());
        require(date.match(u->codeDateText).hasMatch());
        require(!u->codeDetailsValid || !u->codeVersionText.isEmpty());
    }
    const QDateTime rtc = rb->GetRtcDateTime();
    require(!rtc.isValid() || (rtc.date().year() >= 2000 && rtc.date().year() <= 2166));

    bool bridge = false, display = false, c1 = false, c2 = false;
    QString serials[3], versions[3], dates[3];
    bool serialValid[3], validity[3];
    int table[WorkerC::DeviceStatusEntries] = {};
    g_worker->GetDeviceDetails(bridge, display, c1, c2, serials[0], serials[1], serials[2],
                               serialValid[0], serialValid[1], serialValid[2], versions[0],
                               versions[1], versions[2], dates[0], dates[1], dates[2], validity[0],
                               validity[1], validity[2], table);
    for (const int entry : table)
        require(entry >= 0 && entry <= 3);
    static const QList<int> known = {WorkerC::StatusDisconnected,
                                     WorkerC::StatusConnecting,
                                     WorkerC::StatusVerifying,
                                     WorkerC::StatusConnected,
                                     WorkerC::StatusConnectedSerialInvalid,
                                     WorkerC::StatusConnectedNoDisplay,
                                     WorkerC::StatusDisconnecting,
                                     WorkerC::StatusSearching,
                                     WorkerC::StatusAborting};
    for (int i = fromStatus; i < g_results.statuses.size(); ++i) {
        require(known.contains(g_results.statuses.at(i)));
        if (g_results.statuses.at(i) == WorkerC::StatusConnected)
            require(g_results.serials.at(i) == serials[0] && !serials[0].isEmpty());
    }
}

// The data of the replies since `from` that belong to a read of `device` at `address` of
// `length` bytes. The transport takes the first that arrives for a try; on a loaded machine a try
// may time out and take a reply meant for the one before, so the checks ask whether a result is
// one of these, not which.
QList<QByteArray> belongingData(const std::vector<ReplyScript::Exchange> &all, size_t from,
                                quint8 device, quint32 address, int length)
{
    QList<QByteArray> data;
    for (size_t i = from; i < all.size(); ++i) {
        const ReplyScript::Exchange &e = all.at(i);
        if (e.request.deviceId == device && e.request.address24 == address
            && ReplyScript::isRead(e.request) && ReplyScript::requestedLength(e.request) == length
            && ReplyScript::isDataReplyFor(e.request, e.reply))
            data.append(ReplyScript::dataOf(e.reply));
    }
    return data;
}

void readClock()
{
    const size_t from = g_script->exchanges().size();
    g_results.clock.reset();
    g_worker->ClockReadRTCDateTime();
    require(g_results.clock.has_value());
    const QList<QByteArray> replies = belongingData(g_script->exchanges(), from, RtcId,
                                                    RtcRegisters::Address, RtcRegisters::Count);
    if (replies.isEmpty()) {
        require(!g_results.clock->isValid());
        return;
    }
    bool decodedOne = false;
    for (const QByteArray &registers : replies) {
        decodedOne = decodedOne
            || *g_results.clock
                == RtcRegisters::decode(
                         reinterpret_cast<const unsigned char *>(registers.constData()), true);
    }
    require(decodedOne);
}

void readColours()
{
    const size_t from = g_script->exchanges().size();
    g_results.colours.reset();
    g_worker->GetCustomColors();
    const std::vector<ReplyScript::Exchange> all = g_script->exchanges();
    const quint32 address = coloursAddress();
    const QList<QByteArray> first
        = belongingData(all, from, DeviceIds::ColourDisplay, address, ColourHalf);
    const QList<QByteArray> second
        = belongingData(all, from, DeviceIds::ColourDisplay, address + ColourHalf, ColourHalf);
    if (!g_results.colours) {
        require(first.isEmpty() || second.isEmpty());
        return;
    }
    require(g_results.colours->size() == 2 * ColourHalf);
    require(first.contains(g_results.colours->left(ColourHalf)));
    require(second.contains(g_results.colours->mid(ColourHalf)));
}

void writeColours(bool custom1, bool custom2, const QByteArray &colours)
{
    const size_t from = g_script->exchanges().size();
    g_results.coloursWritten.reset();
    g_worker->SetCustomColors(custom1, custom2, colours);
    require(g_results.coloursWritten.has_value());
    if (!*g_results.coloursWritten)
        return;
    const std::vector<ReplyScript::Exchange> all = g_script->exchanges();
    const quint32 address = coloursAddress();
    const bool take[2] = {custom1, custom2};
    for (int half = 0; half < 2; ++half) {
        const quint32 at = address + quint32(half * ColourHalf);
        // The last write of the half and the bytes it carried.
        QByteArray written;
        for (size_t i = from; i < all.size(); ++i) {
            const ReplyScript::Exchange &e = all.at(i);
            if (e.request.deviceId == DeviceIds::ColourDisplay && e.request.address24 == at
                && !ReplyScript::isRead(e.request))
                written = e.request.data;
        }
        require(written.size() == ColourThemeBytes);
        // The caller's half, or the one the display held.
        if (take[half]) {
            require(written == colours.mid(half * ColourHalf, ColourThemeBytes));
        } else {
            bool held = false;
            for (const QByteArray &h :
                 belongingData(all, from, DeviceIds::ColourDisplay, at, ColourHalf))
                held = held || h.left(ColourThemeBytes) == written;
            require(held);
        }
        // And its read-back returned them.
        require(belongingData(all, from, DeviceIds::ColourDisplay, at, ColourThemeBytes)
                    .contains(written));
    }
}

// A colour block of the caller: two themes' words, cut to the length the input says.
QByteArray colourBlock(quint8 length)
{
    QByteArray block(ColourBlockSize, '\0');
    for (int i = 0; i < ColourBlockSize; ++i)
        block[i] = char(i * 29 + 7);
    return block.left(length);
}

// Bits of the request byte besides the three requests.
constexpr quint8 NoBridgeIdentification = 0x40;
constexpr quint8 QuietConnection = 0x80;

// The stages of an input's run at which the caller steps in, to give the device end its replies:
// before the line opens again, before the Bridge's own identification, and after it.
enum Stage { Reopening, Priming, Connecting };

// A new connection as the worker makes one when it opens the port (what it knew of the last unit
// forgotten, the Bridge identified, then the units), made on a line that stays open: the serial
// port's lock file costs a disk sync at every opening, many times what the rest of an input
// costs. A failed Bridge identification ends the connection before the units, as on opening.
void forget(WorkerC *worker)
{
    RBData *record = WorkerCTestSeam(worker).rbData();
    record->SetValid(false);
    record->SetPresent(RtcRegisters::DeviceId, false);
    for (const unsigned char id :
         {DeviceIds::MonoDisplay, DeviceIds::Controller1, DeviceIds::Controller2})
        record->SetBootloaderDetailsValid(id, false);
}

void connect(WorkerC *worker, bool identifyBridge)
{
    forget(worker);
    if (identifyBridge && !WorkerCTestSeam(worker).comms()->IdentifyBridge())
        return;
    worker->CheckForDevices();
}

// The connection or the requests an input asks for, with the checks when `check` is set. The
// Bridge is first identified with a reply of its own, so that every input starts from the same
// Bridge details whatever the one before left. An input is either a connection, identified from
// its replies, or (QuietConnection) up to three requests on a line whose unit was forgotten: a
// whole identification costs some forty exchanges, and an input about the requests should not
// pay for one it does not use (asking to check the devices identifies them afresh).
void drive(WorkerC *worker, const QString &port, quint8 requests, quint8 colourChoice,
           quint8 colourLength, bool check, const std::function<void(Stage)> &stage)
{
    WorkerCTestSeam seam(worker);
    // A reply that broke the Bridge's presence test closed the line: it opens again, quietly.
    if (!worker->isPortOpen()) {
        stage(Reopening);
        worker->OpenComPort(port, QStringLiteral("fuzz"), false);
    }
    stage(Priming);
    seam.comms()->IdentifyBridge();
    stage(Connecting);
    if (!(requests & QuietConnection)) {
        connect(worker, !(requests & NoBridgeIdentification));
        if (check)
            checkUnits(0);
        return;
    }
    forget(worker);
    for (int i = 0; i < MaxRequests; ++i) {
        const bool custom1 = colourChoice & 1;
        const bool custom2 = colourChoice & 2;
        switch ((requests >> (2 * i)) % RequestCount) {
        case ReadClock:
            check ? readClock() : worker->ClockReadRTCDateTime();
            break;
        case ReadColours:
            check ? readColours() : worker->GetCustomColors();
            break;
        case WriteColours:
            if (check)
                writeColours(custom1, custom2, colourBlock(colourLength));
            else
                worker->SetCustomColors(custom1, custom2, colourBlock(colourLength));
            break;
        default: {
            const int fromStatus = int(g_results.statuses.size());
            worker->CheckForDevices();
            if (check)
                checkUnits(fromStatus);
            break;
        }
        }
    }
}

// The replies a simulated rebreather gave, as a reply script: a reply that belongs is a zero step
// byte and its data, a status that is not "no error" the status step, its code and the device's
// own id.
QByteArray scriptOf(const QList<SimRecorder::Entry> &entries)
{
    constexpr char StatusStep = 8;
    QByteArray script;
    QByteArray request;
    for (const SimRecorder::Entry &entry : entries) {
        if (entry.direction == SimRecorder::In) {
            request = entry.bytes;
            continue;
        }
        const QByteArray &reply = entry.bytes;
        const bool read = request.size() > 5 && (quint8(request.at(5)) & 1);
        if (quint8(reply.at(5)) != 0) {
            script += '\0' + ReplyScript::dataOf(reply);
        } else if (reply.at(10) == 0 && !read) {
            script += '\0';
        } else {
            script += StatusStep;
            script += reply.at(10);
            script += '\0';
        }
    }
    return script;
}

// Inputs recorded from a healthy simulated rebreather (a colour display, both controllers, the
// clock), one for each kind of request; and a rebreather whose units do not answer.
QList<FuzzSeeds::Seed> seeds()
{
    DeviceSimulator simulator;
    SimRig::seedStandard(simulator, SimRig::ColourRig);
    if (!simulator.start())
        return {};
    WorkerC recorder;
    recorder.InitialiseWorker();
    WorkerCTestSeam(&recorder).pingTimer()->stop();
    QList<FuzzSeeds::Seed> out;
    // A connection, with and without the Bridge's identification; then requests (two bits
    // each), the halves a write takes and the length of its block.
    const quint8 heads[][3] = {
        {0, 0, 0},
        {NoBridgeIdentification, 0, 0},
        {QuietConnection | ReadClock | ReadColours << 2 | WriteColours << 4, 0x03, ColourBlockSize},
        {QuietConnection | WriteColours | WriteColours << 2 | ReadClock << 4, 0x01,
         ColourBlockSize},
        // Devices identified, and checked again; the second half of too short a block refused.
        {QuietConnection | CheckDevices | CheckDevices << 2 | WriteColours << 4, 0x02, 80},
    };
    for (const auto &head : heads) {
        drive(&recorder, simulator.portPath(), head[0], head[1], head[2], false, [&](Stage at) {
            if (at == Connecting)
                simulator.recorder().clear();
        });
        out.append({QStringLiteral("healthy%1").arg(out.size()),
                    QByteArray(reinterpret_cast<const char *>(head), 3)
                        + scriptOf(simulator.recorder().entries())});
    }
    // Only the Bridge answers.
    out.append({QStringLiteral("absent"), QByteArray::fromHex("000380000307")});
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::silenceMessages();
    static int appArgc = 1;
    static char name[] = "fuzz_workerreplies";
    static char *appArgv[] = {name, nullptr};
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    new QCoreApplication(appArgc, appArgv);
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);

    g_script = new ReplyScript;
    g_line = new ScriptedLine([](const SimFrame &request) { return g_script->answer(request); });
    QString error;
    if (!g_line->start(&error)) {
        std::fprintf(stderr, "no line: %s\n", qPrintable(error));
        std::abort();
    }
    // The worker lives on this thread and no event loop runs: each request is a direct call that
    // returns with its results sent.
    g_worker = new WorkerC;
    g_worker->InitialiseWorker();
    WorkerCTestSeam seam(g_worker);
    seam.pingTimer()->stop();
    seam.comms()->setRetryPause(0);
    g_worker->OpenComPort(g_line->portPath(), QStringLiteral("fuzz"), false);
    QObject::connect(g_worker, &WorkerC::ConnectionStatusResult, [](int status, QString serial) {
        g_results.statuses.append(status);
        g_results.serials.append(serial);
    });
    QObject::connect(g_worker, &WorkerC::ClockDisplayDateTime,
                     [](QDateTime when) { g_results.clock = when; });
    QObject::connect(g_worker, &WorkerC::GetCustomColorsResult,
                     [](QByteArray colours) { g_results.colours = colours; });
    QObject::connect(g_worker, &WorkerC::SetCustomColorsResult,
                     [](bool written) { g_results.coloursWritten = written; });
    std::atexit([] {
        delete g_worker;
        delete g_line;
        delete g_script;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzBytes in(data, size);
    const quint8 requests = in.byte();
    const quint8 colourChoice = in.byte();
    const quint8 colourLength = in.byte();
    g_results = Results();
    const QByteArray replies = in.rest();
    drive(g_worker, g_line->portPath(), requests, colourChoice, colourLength, true, [&](Stage at) {
        switch (at) {
        case Reopening:
            g_script->reset(QByteArray());
            break;
        case Priming:
            g_script->reset(QByteArray::fromHex("000305")); // a USB handset, version 5
            break;
        case Connecting:
            g_script->reset(replies);
            break;
        }
    });
    return 0;
}
