// The serial transport above the frame: KelComms on a line whose device end answers from the
// input. The input is a short list of transactions (presence tests, commands, reads, block reads,
// writes, writes with read-back, the Bridge's identification) and then the device's replies,
// each chosen by a step byte (ReplyScript): the reply that belongs, a status, one with a wrong
// device, command, address or length, a bad checksum, a raw frame, a stale reply.
//
// Each transaction is checked against a restatement of the protocol's rule made from the frames
// that really crossed the line: the frames the transport sent carry the device, command, address
// and length asked for; it tries at most three times; a read succeeds only with a reply that
// belongs to it, and hands out exactly that reply's data; a write succeeds only on a "no error"
// status for it; a write with read-back only when its read-back returned the bytes written.

#include "device/kelcomms.h"
#include "tests/support/fuzzing/fuzzbytes.h"
#include "tests/support/fuzzing/fuzzseeds.h"
#include "tests/support/fuzzing/replyscript.h"
#include "tests/support/fuzzing/scriptedline.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

enum Operation {
    Presence,
    Command,
    CommandReturnData,
    Read,
    ReadBlocks,
    Write,
    WriteAndVerify,
    IdentifyBridge,
    OperationCount
};
constexpr int MaxOperations = 8;
constexpr int Tries = 3;
constexpr quint8 BridgeId = 0xB8;
constexpr int BridgeDetailsLength = 2;

struct Transaction
{
    Operation operation = Presence;
    quint8 device = 0;
    quint8 memory = 0; // the command byte for Command and CommandReturnData
    quint32 address = 0;
    quint8 length = 0;
    QByteArray data; // what a write sends
};

ReplyScript *g_script = nullptr;
ScriptedLine *g_line = nullptr;
QSerialPort *g_port = nullptr;
KelComms *g_comms = nullptr;

void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

bool writes(Operation operation)
{
    return operation == Write || operation == WriteAndVerify;
}

// The input: a count, the transactions, then the device's replies.
std::vector<Transaction> readTransactions(FuzzBytes &in)
{
    std::vector<Transaction> list(size_t(1 + in.below(MaxOperations)));
    for (Transaction &t : list) {
        t.operation = Operation(in.below(OperationCount));
        t.device = in.byte();
        t.memory = in.byte();
        t.address = in.u32();
        t.length = in.byte();
        if (writes(t.operation))
            t.data = in.take(t.length).leftJustified(t.length, '\0');
    }
    return list;
}

// The part of the exchanges a transaction made.
using Exchanges = std::vector<ReplyScript::Exchange>;

bool anyReply(const Exchanges &all, const std::function<bool(const ReplyScript::Exchange &)> &fits)
{
    return std::any_of(all.begin(), all.end(), fits);
}

void checkRequests(const Transaction &t, const Exchanges &mine)
{
    require(mine.size() <= size_t(2 * Tries));
    const quint32 address24 = t.address & 0xFFFFFF;
    // Address bits 24 and 25 travel as bits 6 and 7 of the command.
    const quint8 addressBits = quint8((t.address >> 24 & 1) << 6 | (t.address >> 25 & 1) << 7);
    const quint8 device = t.operation == IdentifyBridge ? BridgeId : t.device;
    for (const ReplyScript::Exchange &e : mine) {
        require(e.request.checksumOk);
        require(e.request.deviceId == device);
        if (t.operation == Read || t.operation == ReadBlocks || writes(t.operation)) {
            require(e.request.address24 == address24);
            require((e.request.command & 0xC0) == addressBits);
            require(e.request.length == t.length);
        }
        if (writes(t.operation) && !ReplyScript::isRead(e.request))
            require(e.request.data == t.data);
    }
}

void run(const Transaction &t)
{
    const size_t before = g_script->exchanges().size();
    bool ok = false;
    // Buffers of exactly the size the transport may fill, so that a write past it is caught.
    const int readLength = std::clamp(int(t.length), 0, KelComms::MaxData);
    const int blockBytes = std::clamp(int(t.length), 0, KelComms::MaxBlocks) * KelComms::BlockSize;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size_t(std::max(blockBytes, 1))]);
    int returned = -1;
    switch (t.operation) {
    case Presence:
        ok = g_comms->IsDevicePresent(t.device);
        break;
    case Command:
        ok = g_comms->Command(t.device, t.memory);
        break;
    case CommandReturnData:
        buffer.reset(new unsigned char[KelComms::MaxData]);
        ok = g_comms->CommandReturnData(t.device, t.memory, returned, buffer.get());
        break;
    case Read:
        buffer.reset(new unsigned char[size_t(std::max(readLength, 1))]);
        ok = g_comms->Read(t.device, t.memory, t.address, t.length, buffer.get());
        break;
    case ReadBlocks:
        ok = g_comms->ReadBlocks(t.device, t.memory, t.address, t.length, buffer.get());
        break;
    case Write:
        ok = g_comms->Write(t.device, t.memory, t.address, t.length,
                            reinterpret_cast<const unsigned char *>(t.data.constData()));
        break;
    case WriteAndVerify:
        ok = g_comms->WriteAndVerify(t.device, t.memory, t.address, t.length,
                                     reinterpret_cast<const unsigned char *>(t.data.constData()));
        break;
    default:
        ok = g_comms->IdentifyBridge();
        break;
    }
    (void)g_comms->GetLastError();
    (void)g_comms->GetStatusText();

    const Exchanges all = g_script->exchanges();
    const Exchanges mine(all.begin() + qsizetype(before), all.end());
    checkRequests(t, mine);
    // A late reply to an earlier try may be taken for a later one: success is checked against
    // every reply of the input, never only this transaction's.
    const auto data = [](const ReplyScript::Exchange &e) { return ReplyScript::dataOf(e.reply); };
    switch (t.operation) {
    case Presence:
        require(!ok || anyReply(all, [](const ReplyScript::Exchange &e) {
            return ReplyScript::isStatusReplyFor(e.request, e.reply)
                && ReplyScript::dataOf(e.reply).at(0) == 0;
        }));
        break;
    case Command:
        break;
    case CommandReturnData:
        require(!ok || (returned >= 0 && returned <= KelComms::MaxData));
        break;
    case Read:
    case ReadBlocks: {
        const int length = t.operation == Read ? readLength : blockBytes;
        const QByteArray got(reinterpret_cast<const char *>(buffer.get()), length);
        require(!ok || anyReply(all, [&](const ReplyScript::Exchange &e) {
            return ReplyScript::isDataReplyFor(e.request, e.reply) && e.request.length == t.length
                && data(e).left(length) == got;
        }));
        require(mine.size() <= size_t(Tries));
        break;
    }
    case Write:
        require(!ok || anyReply(all, [&](const ReplyScript::Exchange &e) {
            return ReplyScript::isStatusReplyFor(e.request, e.reply) && data(e).at(0) == 0;
        }));
        require(ok || t.length == 0 || t.length > KelComms::MaxData || !mine.empty());
        break;
    case WriteAndVerify:
        require(!ok || anyReply(all, [&](const ReplyScript::Exchange &e) {
            return ReplyScript::isRead(e.request) && ReplyScript::isDataReplyFor(e.request, e.reply)
                && data(e) == t.data;
        }));
        break;
    default:
        if (ok) {
            require(g_comms->GetBridgeKind() >= KelComms::BridgeSerial
                    && g_comms->GetBridgeKind() <= KelComms::BridgeUsbHandset);
            require(g_comms->GetBridgeVersion() >= 0 && g_comms->GetBridgeVersion() <= 255);
            // The Bridge's details: two data bytes, whatever the request's length byte said.
            require(anyReply(all, [](const ReplyScript::Exchange &e) {
                SimFrame asked = e.request;
                asked.length = BridgeDetailsLength;
                return e.request.deviceId == BridgeId
                    && (ReplyScript::isDataReplyFor(asked, e.reply)
                        || ReplyScript::isStatusReplyFor(e.request, e.reply));
            }));
        }
        break;
    }
}

// Seeds: transactions that each get the reply that belongs, and the same with every other shape.
QByteArray transactionBytes(Operation operation, quint8 device, quint8 memory, quint32 address,
                            quint8 length)
{
    QByteArray out;
    out += char(operation);
    out += char(device);
    out += char(memory);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(address >> shift);
    out += char(length);
    if (writes(operation)) {
        for (int i = 0; i < length; ++i)
            out += char(i * 11 + 5);
    }
    return out;
}

QList<FuzzSeeds::Seed> seeds()
{
    const QByteArray written = transactionBytes(WriteAndVerify, 0xBC, 1, 0x1380, 8).mid(8);
    QByteArray list;
    list += char(MaxOperations - 1);
    list += transactionBytes(IdentifyBridge, BridgeId, 0, 0, 0);
    list += transactionBytes(Presence, 0xB2, 0, 0, 0);
    list += transactionBytes(Read, 0xB2, 2, 0x10, 16);
    list += transactionBytes(ReadBlocks, 0xBC, 6, 0x2010000, 2);
    list += transactionBytes(Write, 0xBC, 3, 0x100, 4);
    list += transactionBytes(WriteAndVerify, 0xBC, 1, 0x1380, 8);
    list += transactionBytes(CommandReturnData, BridgeId, 12, 0, 0);
    list += transactionBytes(Command, 0xB4, 0, 0, 0);

    QByteArray belonging;
    belonging += QByteArray(1, '\0') + QByteArray::fromHex("0105"); // Bridge: USB handset 5
    belonging += QByteArray(1, '\0'); // present
    belonging += QByteArray(1, '\0') + QByteArray(16, 'S'); // the read
    belonging += QByteArray(1, '\0') + QByteArray(128, 'B'); // two blocks
    belonging += QByteArray(1, '\0'); // written
    belonging += QByteArray(1, '\0') + QByteArray(1, '\0') + written; // written and read back
    belonging += QByteArray(1, '\0') + QByteArray::fromHex("0307");
    belonging += QByteArray(1, '\0');

    QList<FuzzSeeds::Seed> out {{QStringLiteral("belonging"), list + belonging}};
    // Every other shape of reply for the read, then the reply that belongs.
    for (int shape = 8; shape < 16; ++shape) {
        QByteArray one;
        one += char(0);
        one += transactionBytes(Read, 0xB0, 2, 0x40, 8);
        one += char(0x30 | shape);
        one += QByteArray::fromHex("10011000B00101000040080102030405060708FF");
        one += QByteArray(1, '\0') + QByteArray(8, 'R');
        out.append({QStringLiteral("shape%1").arg(shape), one});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSeeds::silenceMessages();
    FuzzSeeds::writeIfEmpty(*argc, *argv, seeds);
    static int appArgc = 1;
    static char name[] = "fuzz_kelcomms";
    static char *appArgv[] = {name, nullptr};
    new QCoreApplication(appArgc, appArgv);
    g_script = new ReplyScript;
    g_line = new ScriptedLine([](const SimFrame &request) { return g_script->answer(request); });
    QString error;
    if (!g_line->start(&error)) {
        std::fprintf(stderr, "no line: %s\n", qPrintable(error));
        std::abort();
    }
    g_port = new QSerialPort;
    g_comms = new KelComms(g_port);
    g_comms->setRetryPause(0);
    // Opened once: the serial port's lock file costs a disk sync at every opening.
    if (!g_comms->OpenComPort(g_line->portPath(), false))
        std::abort();
    std::atexit([] {
        g_comms->CloseComPort();
        delete g_comms;
        delete g_port;
        delete g_line;
        delete g_script;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzBytes in(data, size);
    const std::vector<Transaction> transactions = readTransactions(in);
    g_script->reset(in.rest());
    for (const Transaction &t : transactions)
        run(t);
    return 0;
}
