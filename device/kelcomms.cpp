/*
 * Carries out request and reply exchanges with devices over a serial port. Each operation builds a
 * frame in m_commandFrame, SendMessage clears the port and sends it, and GetMessage waits for
 * m_replyFrame to collect a reply and classifies it. Memory operations take their command byte
 * from the memory kind plus the address-extension bits, then try up to m_tries times. A valid
 * reply is accepted only after replyIsDataFor or replyIsStatusFor shows it belongs to the request,
 * and m_lastError keeps why the last try failed. A set stop check is asked before each later
 * frame, and a port that failed with a resource or read error is closed and flagged as lost.
 */
#include "kelcomms.h"

#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "device/keltrace.h"

#include <QDebug>
#include <QMetaEnum>
#include <QSerialPort>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

constexpr int BaudRate = 57600;
constexpr int PresenceWaitMs = 500;
constexpr int CommandWaitMs = 500;
constexpr int IdentifyWaitMs = 3000;
constexpr int ReadWaitMs = 500;
// A block-read reply carries blocks × 64 data bytes (32 blocks give 2048) against at most 64 for a
// plain read, so it gets the longer wait.
constexpr int BlockReadWaitMs = 2500;
constexpr int WriteWaitMs = 500;
// Sleep between a write's OK status and its read-back in WriteAndVerify.
constexpr int VerifyPauseMs = 1;
// The presence test sends command 0 and counts the device present only on an OK status reply.
constexpr unsigned char CommandPresence = 0;
constexpr unsigned char CommandIdentifyBridge = 12;
// A Bridge that answers command 12 with this status is taken to be a plain serial bridge in
// IdentifyBridge.
constexpr unsigned char StatusCommandInvalid = 2;
// mismatchBytes breaks the line only after byte index 31, so a 64-byte dump shows as two lines of
// 32.
constexpr int MismatchBytesPerLine = 32;

// Command codes per memory kind (index = kind 1-6); other kinds use the Flash codes.
struct MemoryCommands
{
    unsigned char read;
    unsigned char write;
    unsigned char blockRead;
};
// Indexed directly by memory kind; entry 0 repeats the Flash codes so out-of-range kinds can
// return it. For example, memory 2 gives read 3, write 4 and block read 19. The block-read codes
// 17, 19, 21 and 29 are the ones the reply frame uses to scale its length byte by 64.
constexpr MemoryCommands CommandsByKind[] = {
    {1, 2, 17}, // 0: any kind outside 1-6
    {1, 2, 17}, // 1 Flash
    {3, 4, 19}, // 2 Eeprom
    {5, 6, 21}, // 3 Ram
    {7, 8, 17}, // 4 Config
    {9, 10, 17}, // 5 Buffer
    {13, 14, 29}, // 6 Profile
};

const MemoryCommands &commandsFor(unsigned char memory)
{
    // Memory 0 or 7 and above fall back to the Flash codes 1, 2 and 17.
    return memory >= 1 && memory <= 6 ? CommandsByKind[memory] : CommandsByKind[0];
}

// Indexed by m_bridgeKind, which IdentifyBridge keeps within 0-3 before it looks a name up.
const char *const BridgeKindNames[]
    = {"Serial", "Bluetooth Bridge", "Bluetooth Handset", "USB Handset"};

// The last error when a complete, valid reply does not belong to the request.
const QString ReplyMismatchText = QStringLiteral("Reply does not match the command.");

QString hex2(unsigned value)
{
    return KelTrace::hex(value, 2);
}

// Each byte is written as two hex digits plus a space. With 40 bytes, 32 go on the first line and
// 8 on the second.
QString mismatchBytes(const unsigned char *bytes, int length)
{
    QString out;
    for (int i = 0; i < length; ++i) {
        out += hex2(bytes[i]) + QLatin1Char(' ');
        if (i == MismatchBytesPerLine - 1)
            out += QLatin1Char('\n');
    }
    return out;
}

} // namespace

KelComms::KelComms(QSerialPort *port) : m_port(port) { }

// OutcomeValid and OutcomeUnknown both fall to "Unknown Error".
QString KelComms::OutcomeText(int outcome)
{
    switch (outcome) {
    case OutcomeNoReply:
        return QStringLiteral("No valid reply received within timeout.");
    case OutcomeBadHeader:
        return QStringLiteral("Invalid Header");
    case OutcomeBadChecksum:
        return QStringLiteral("Invalid Checksum");
    default:
        return QStringLiteral("Unknown Error");
    }
}

unsigned char KelComms::readCommandFor(unsigned char memory)
{
    return commandsFor(memory).read;
}

unsigned char KelComms::writeCommandFor(unsigned char memory)
{
    return commandsFor(memory).write;
}

unsigned char KelComms::blockReadCommandFor(unsigned char memory)
{
    return commandsFor(memory).blockRead;
}

// The frame carries only three address bytes, so address bits 24 and 25 ride in the top two bits
// of the command byte. For example, 0x03000000 gives 0xC0, and a Flash read becomes 1 | 0xC0 =
// 0xC1.
unsigned char KelComms::addressBits(unsigned int address)
{
    unsigned char bits = 0;
    if (address & (1u << 24))
        bits |= 0x40;
    if (address & (1u << 25))
        bits |= 0x80;
    return bits;
}

// The level is pushed into both frames so their own traces follow it; traced() is true from level
// 2 upward.
bool KelComms::SetMessageLevel(int level)
{
    m_messageLevel = level;
    m_commandFrame.SetMessageLevel(level);
    m_replyFrame.SetMessageLevel(level);
    return true;
}

void KelComms::SetLoggingEnabled(bool enabled)
{
    // The level is saved only on the first disable, so repeated disables do not overwrite it with
    // -1. Only traced() is muted here; the frames keep the level given through SetMessageLevel.
    if (!enabled && m_tracingEnabled) {
        m_savedLevel = m_messageLevel;
        m_messageLevel = -1;
        m_tracingEnabled = false;
    } else if (enabled && !m_tracingEnabled) {
        m_messageLevel = m_savedLevel;
        m_tracingEnabled = true;
    }
}

QString KelComms::GetStatusText() const
{
    // Without an open serial port there is no reply to describe, so the text is empty.
    return m_portKind == PortSerial ? m_replyFrame.StatusText() : QString();
}

void KelComms::build(unsigned char deviceId, unsigned char command, unsigned int address,
                     unsigned char length, const unsigned char *data)
{
    // Only the low 24 address bits are sent here, high byte first: 0x012345 becomes 0x01, 0x23,
    // 0x45. Bits 24-25 travel in the command byte.
    m_commandFrame.Build(deviceId, command, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                         address & 0xFF, length, data);
}

void KelComms::SendMessage()
{
    // Discarding buffered bytes first keeps leftovers of an earlier, timed-out reply from being
    // collected as the start of this one.
    if (m_port && m_port->isOpen())
        m_port->clear(QSerialPort::AllDirections);
    m_commandFrame.Send(m_port);
}

int KelComms::GetMessage(int timeoutMs)
{
    // A failed receive covers time-out, a header mismatch and a closed or failed port. Only this
    // path can drop a lost port.
    if (!m_replyFrame.Receive(m_port, timeoutMs)) {
        if (traced())
            qCDebug(detailLogging).noquote() << "KelComms:GetMessage() Timeout";
        dropLostPort();
        return OutcomeNoReply;
    }
    // A valid frame is checked first; otherwise the header test is made before the checksum test.
    if (m_replyFrame.IsValid())
        return OutcomeValid;
    if (!m_replyFrame.IsHeaderValid())
        return OutcomeBadHeader;
    if (!m_replyFrame.IsChecksumValid())
        return OutcomeBadChecksum;
    return OutcomeUnknown;
}

// A port whose device vanished stays open in Qt with a resource or read error; every later
// transaction would then only time out. Treat it as closed so that the worker sees the loss.
void KelComms::dropLostPort()
{
    // Nothing to drop without a port or when the port is already closed.
    if (!m_port || !m_portOpen)
        return;
    const QSerialPort::SerialPortError error = m_port->error();
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return;
    qDebug().noquote() << "KelComms::GetMessage() - Port lost," << m_port->errorString();
    // CloseComPort clears m_portOpen; m_portLost then lets takePortLost report the loss once.
    CloseComPort();
    m_portLost = true;
}

bool KelComms::replyIsStatusFor(unsigned char deviceId, unsigned int address) const
{
    // The Bridge id is accepted as sender beside the addressed device. The address is compared on
    // its low 24 bits because the frame carries only those, and a status reply has a length byte
    // of 1.
    return m_replyFrame.IsStatusMessage()
        && (m_replyFrame.deviceId() == deviceId || m_replyFrame.deviceId() == DeviceIds::Bridge)
        && m_replyFrame.address24() == (address & 0xFFFFFF) && m_replyFrame.lengthByte() == 1;
}

bool KelComms::replyIsDataFor(unsigned char deviceId, unsigned char command, unsigned int address,
                              int dataLength) const
{
    // Unlike a status reply, a data reply must come from the addressed device itself. The command
    // includes the address bits, and DataLength is already scaled for block reads, so 4 blocks
    // must show 256.
    return !m_replyFrame.IsStatusMessage() && m_replyFrame.deviceId() == deviceId
        && m_replyFrame.commandByte() == command && m_replyFrame.address24() == (address & 0xFFFFFF)
        && m_replyFrame.DataLength() == dataLength;
}

bool KelComms::OpenComPort(const QString &portName, bool identifyBridge)
{
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("KelComms::OpenComPort - comport %1 - identifyBridge %2")
                   .arg(portName, identifyBridge ? QStringLiteral("true") : QStringLiteral("false"))
            << "Thread ID" << QThread::currentThread();
    // Kind, name and lost flag are reset first, so any failed open leaves PortNone behind.
    m_portKind = PortNone;
    m_portName.clear();
    m_portLost = false;
    if (m_portOpen)
        CloseComPort();
    if (!m_port)
        return false;
    // This also closes a port that was opened outside this class's tracking.
    if (m_port->isOpen())
        m_port->close();

    // Without this, a resource error left by a lost port would make the first receive on the
    // reopened port fail at once.
    m_port->clearError();
    m_port->setPortName(portName);
    m_port->setBaudRate(BaudRate, QSerialPort::AllDirections);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QMetaEnum errors = QMetaEnum::fromType<QSerialPort::SerialPortError>();
        qDebug().noquote() << "KelComms::OpenComPort() Failed to open com port"
                           << errors.valueToKey(m_port->error()) << m_port->errorString();
        return false;
    }
    m_portKind = PortSerial;
    m_portName = portName;
    m_portOpen = true;
    if (!identifyBridge)
        return true;
    // A failed identification makes this return false while the port stays open and m_portOpen
    // stays true.
    return IdentifyBridge();
}

// Always returns true. The bridge details are cleared only when an open serial port is actually
// closed.
bool KelComms::CloseComPort()
{
    if (traced())
        qCDebug(detailLogging).noquote() << "KelComms::CloseComPort";
    if (m_portOpen) {
        if (m_portKind == PortSerial && m_port) {
            m_port->close();
            m_bridgeDetailsValid = false;
        }
        m_portOpen = false;
    }
    return true;
}

bool KelComms::IdentifyBridge()
{
    if (traced())
        qCDebug(detailLogging).noquote() << "KelComms::IdentifyBridge";
    m_lastError.clear();
    // Asks the Bridge id for command 12 at address 0 with no data, and accepts either a status
    // reply or a 2-byte data reply.
    build(DeviceIds::Bridge, CommandIdentifyBridge, 0, 0);
    SendMessage();
    const int outcome = GetMessage(IdentifyWaitMs);
    if (outcome == OutcomeValid && replyIsStatusFor(DeviceIds::Bridge, 0)) {
        // A serial bridge that does not know command 12 answers with status 2; this is recorded as
        // BridgeSerial, version 0, details valid.
        if (m_replyFrame.StatusCode() == StatusCommandInvalid) {
            m_bridgeKind = BridgeSerial;
            m_bridgeVersion = 0;
            m_bridgeDetailsValid = true;
            qDebug().noquote()
                << "KelComms::IdentifyBridge - Command Invalid therefore bridge is valid serial";
            return true;
        }
        m_lastError = m_replyFrame.StatusText();
        qDebug().noquote() << "KelComms::IdentifyBridge -" << m_lastError;
    } else if (outcome == OutcomeValid
               && replyIsDataFor(DeviceIds::Bridge, CommandIdentifyBridge, 0, 2)) {
        // Byte 0 is the kind and byte 1 the version. For example, data {2, 5} gives "Bluetooth
        // Handset", version 5, and a kind outside 1-3 becomes BridgeSerial.
        const unsigned char kind = m_replyFrame.data()[0];
        m_bridgeKind = (kind >= 1 && kind <= 3) ? int(kind) : int(BridgeSerial);
        m_bridgeVersion = m_replyFrame.data()[1];
        m_bridgeDetailsValid = true;
        qDebug().noquote() << "KelComms::IdentifyBridge - Bridge is"
                           << BridgeKindNames[m_bridgeKind];
        return true;
    } else if (outcome == OutcomeValid && m_replyFrame.IsStatusMessage()) {
        m_lastError = QStringLiteral("GetMessage Failed - ") + ReplyMismatchText;
        qDebug().noquote() << "KelComms::IdentifyBridge -" << m_lastError;
    } else if (outcome != OutcomeValid) {
        m_lastError = QStringLiteral("GetMessage Failed - ") + OutcomeText(outcome);
        qDebug().noquote() << "KelComms::IdentifyBridge -" << m_lastError;
    }
    // A data message of another length (or from another device) leaves the last error empty.
    m_bridgeKind = BridgeSerial;
    m_bridgeVersion = 0;
    m_bridgeDetailsValid = false;
    if (traced())
        qCDebug(detailLogging).noquote() << "KelComms::IdentifyBridge - Bridge is invalid";
    return false;
}

// A single try: any valid reply counts, with no matching, and m_lastError is left untouched on
// success.
bool KelComms::Command(unsigned char deviceId, unsigned char command)
{
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("KelComms::Command - DeviceID %1 - Command %2")
                   .arg(hex2(deviceId), hex2(command));
    build(deviceId, command, 0, 0);
    SendMessage();
    const int outcome = GetMessage(CommandWaitMs);
    if (outcome == OutcomeValid)
        return true;
    m_lastError = OutcomeText(outcome);
    return false;
}

// The remote-support relay passes any command through and wants the reply as it came, so no
// matching is applied here.
bool KelComms::CommandReturnData(unsigned char deviceId, unsigned char command, int &dataLength,
                                 unsigned char *data)
{
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("KelComms::CommandReturnData - DeviceID %1 - Command %2 - Length %3")
                   .arg(hex2(deviceId), hex2(command))
                   .arg(dataLength);
    build(deviceId, command, 0, 0);
    SendMessage();
    const int outcome = GetMessage(CommandWaitMs);
    if (outcome != OutcomeValid) {
        m_lastError = OutcomeText(outcome);
        return false;
    }
    // dataLength comes in only for the trace and goes out as the number of bytes copied, capped at
    // MaxData. A block reply with length byte 2 (128 bytes) therefore yields 64.
    dataLength = std::min(m_replyFrame.DataLength(), MaxData);
    std::memcpy(data, m_replyFrame.data(), size_t(dataLength));
    return true;
}

// One try with command 0. The device is present only on an OK status from it or the Bridge for
// address 0.
bool KelComms::IsDevicePresent(unsigned char deviceId)
{
    if (traced())
        qCDebug(detailLogging).noquote()
            << "KelComms::IsDevicePresent - DeviceID" << hex2(deviceId);
    m_lastError.clear();
    build(deviceId, CommandPresence, 0, 0);
    SendMessage();
    const int outcome = GetMessage(PresenceWaitMs);
    bool present = false;
    if (outcome == OutcomeValid) {
        // A data reply, or a matching status that is not OK, reaches the last branch. For a data
        // reply, StatusText gives "Data Message: Valid data returned".
        if (replyIsStatusFor(deviceId, 0) && m_replyFrame.IsStatusOK())
            present = true;
        else if (m_replyFrame.IsStatusMessage() && !replyIsStatusFor(deviceId, 0))
            m_lastError = QStringLiteral("GetMessage Failed - ") + ReplyMismatchText;
        else
            m_lastError = QStringLiteral("IsStatusOK Failed - ") + m_replyFrame.StatusText();
    } else {
        m_lastError = QStringLiteral("GetMessage Failed - ") + OutcomeText(outcome);
    }
    if (traced())
        qCDebug(detailLogging).noquote()
            << (present ? "IsDevicePresent returning true" : "IsDevicePresent returning false");
    return present;
}

const QString KelComms::StoppedText = QStringLiteral("Stopped before the next frame.");

// With no check set, or a check answering false, the operation goes on and m_lastError is
// unchanged.
bool KelComms::stopBeforeNextFrame()
{
    if (!m_stopCheck || !m_stopCheck())
        return false;
    m_lastError = StoppedText;
    if (traced())
        qCDebug(detailLogging).noquote() << "KelComms - stopped before the next frame";
    return true;
}

void KelComms::pauseBeforeRetry(int attempt) const
{
    // The first try goes out at once; later tries sleep m_retryPauseMs when it is positive.
    if (attempt == 0)
        return;
    if (traced())
        qCDebug(detailLogging).noquote() << "Retry";
    if (m_retryPauseMs > 0)
        QThread::msleep(unsigned(m_retryPauseMs));
}

// Sends the read frame already built until a data reply of `length` bytes that belongs to it
// arrives, or the tries run out (m_lastError then says why the last one failed).
bool KelComms::exchangeRead(unsigned char deviceId, unsigned int address, int length, int waitMs)
{
    // The order is pause, then the stop check from the second try on, then resend. The frame and
    // m_readCommand must already have been set by the caller.
    for (int attempt = 0; attempt < m_tries; ++attempt) {
        pauseBeforeRetry(attempt);
        if (attempt > 0 && stopBeforeNextFrame())
            return false;
        SendMessage();
        const int outcome = GetMessage(waitMs);
        if (outcome != OutcomeValid)
            m_lastError = QStringLiteral("GetMessage Failed - ") + OutcomeText(outcome);
        else if (replyIsDataFor(deviceId, m_readCommand, address, length))
            return true;
        else if (replyIsStatusFor(deviceId, address))
            m_lastError = m_replyFrame.StatusText();
        else
            m_lastError = QStringLiteral("GetMessage Failed - ") + ReplyMismatchText;
    }
    return false;
}

bool KelComms::Read(unsigned char deviceId, unsigned char memory, unsigned int address, int length,
                    unsigned char *data)
{
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("KelComms::Read - DeviceID %1 - Memory %2 - Address %3 - Length %4")
                   .arg(hex2(deviceId), hex2(memory), KelTrace::hex(address, 8))
                   .arg(length);
    // Without an open serial port this returns false before m_lastError is cleared, so it still
    // holds the previous error.
    if (m_portKind != PortSerial)
        return false;
    m_lastError.clear();
    // For example, an Eeprom read at 0x02001000 sends 3 | 0x80 = 0x83 with address bytes 0x00,
    // 0x10, 0x00.
    m_readCommand = readCommandFor(memory) | addressBits(address);
    build(deviceId, m_readCommand, address, (unsigned char)length);

    const bool ok = exchangeRead(deviceId, address, length, ReadWaitMs);
    // Only a reply that belongs to this read reaches the caller's buffer.
    if (ok && data)
        std::memcpy(data, m_replyFrame.data(), size_t(std::clamp(length, 0, MaxData)));
    return ok;
}

bool KelComms::ReadBlocks(unsigned char deviceId, unsigned char memory, unsigned int address,
                          int blocks, unsigned char *data)
{
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral(
                   "KelComms::ReadBlocks - DeviceID %1 - Memory %2 - Address %3 - Length %4")
                   .arg(hex2(deviceId), hex2(memory), KelTrace::hex(address, 8))
                   .arg(blocks);
    m_lastError.clear();
    m_readCommand = blockReadCommandFor(memory) | addressBits(address);
    // The length byte holds the block count; the reply is expected with blocks × BlockSize data
    // bytes.
    build(deviceId, m_readCommand, address, (unsigned char)blocks);

    const bool ok = exchangeRead(deviceId, address, blocks * BlockSize, BlockReadWaitMs);
    if (ok && data)
        std::memcpy(data, m_replyFrame.data(),
                    size_t(std::clamp(blocks, 0, MaxBlocks)) * size_t(BlockSize));
    return ok;
}

bool KelComms::Write(unsigned char deviceId, unsigned char memory, unsigned int address, int length,
                     const unsigned char *data)
{
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral("KelComms::Write - DeviceID %1 - Memory %2 - Address %3 - Length %4")
                   .arg(hex2(deviceId), hex2(memory), KelTrace::hex(address, 8))
                   .arg(length);
    if (m_portKind != PortSerial)
        return false;
    if (traced())
        qCDebug(detailLogging).noquote() << "KelComms::WriteSerial";
    m_lastError.clear();
    m_writeCommand = writeCommandFor(memory) | addressBits(address);
    // Lengths outside 1-64 fail before any frame is sent, with no error text set.
    if (length <= 0 || length > MaxData)
        return false;
    build(deviceId, m_writeCommand, address, (unsigned char)length, data);

    // The write frame is built once and resent unchanged on each try. Only an OK status for this
    // device and address succeeds.
    for (int attempt = 0; attempt < m_tries; ++attempt) {
        pauseBeforeRetry(attempt);
        if (attempt > 0 && stopBeforeNextFrame())
            return false;
        SendMessage();
        const int outcome = GetMessage(WriteWaitMs);
        if (outcome != OutcomeValid) {
            m_lastError = QStringLiteral("GetMessage Failed - ") + OutcomeText(outcome);
        } else if (!m_replyFrame.IsStatusMessage()) {
            m_lastError = QStringLiteral("Writing: The expected status message did not arrive.");
        } else if (!replyIsStatusFor(deviceId, address)) {
            m_lastError = QStringLiteral("GetMessage Failed - ") + ReplyMismatchText;
        } else if (m_replyFrame.IsStatusOK()) {
            return true;
        } else {
            m_lastError = QStringLiteral("Writing: ") + m_replyFrame.StatusText();
        }
    }
    return false;
}

bool KelComms::WriteAndVerify(unsigned char deviceId, unsigned char memory, unsigned int address,
                              int length, const unsigned char *data)
{
    if (traced())
        qCDebug(detailLogging).noquote()
            << QStringLiteral(
                   "KelComms::WriteAndVerify - DeviceID %1 - Memory %2 - Address %3 - Length %4")
                   .arg(hex2(deviceId), hex2(memory), KelTrace::hex(address, 8))
                   .arg(length);
    m_lastError.clear();
    // Both command bytes are worked out up front because each try sends a write and then a
    // read-back.
    m_writeCommand = writeCommandFor(memory) | addressBits(address);
    m_readCommand = readCommandFor(memory) | addressBits(address);
    if (length <= 0 || length > MaxData)
        return false;

    for (int attempt = 0; attempt < m_tries; ++attempt) {
        pauseBeforeRetry(attempt);
        if (attempt > 0 && stopBeforeNextFrame())
            return false;
        // The frame is rebuilt on every try because the read-back of the previous try overwrote
        // m_commandFrame.
        build(deviceId, m_writeCommand, address, (unsigned char)length, data);
        SendMessage();
        int outcome = GetMessage(WriteWaitMs);
        if (outcome != OutcomeValid) {
            m_lastError = QStringLiteral("GetMessage Failed - Writing: ") + OutcomeText(outcome);
            continue;
        }
        if (!m_replyFrame.IsStatusMessage()) {
            m_lastError = QStringLiteral("Writing: The expected status message did not arrive.");
            continue;
        }
        if (!replyIsStatusFor(deviceId, address)) {
            m_lastError = QStringLiteral("GetMessage Failed - Writing: ") + ReplyMismatchText;
            continue;
        }
        if (!m_replyFrame.IsStatusOK()) {
            m_lastError = QStringLiteral("Writing: ") + m_replyFrame.StatusText();
            continue;
        }

        QThread::msleep(VerifyPauseMs);
        // The stop check also runs between the write and its read-back, even on the first try.
        if (stopBeforeNextFrame())
            return false;
        build(deviceId, m_readCommand, address, (unsigned char)length);
        SendMessage();
        outcome = GetMessage(ReadWaitMs);
        if (outcome != OutcomeValid) {
            m_lastError = QStringLiteral("GetMessage Failed - Reading: ") + OutcomeText(outcome);
            continue;
        }
        if (m_replyFrame.IsStatusMessage()) {
            m_lastError = QStringLiteral("Reading: ") + m_replyFrame.StatusText();
            continue;
        }
        if (!replyIsDataFor(deviceId, m_readCommand, address, length)) {
            m_lastError = QStringLiteral("GetMessage Failed - Reading: ") + ReplyMismatchText;
            continue;
        }
        // Success needs the read-back to equal the sent bytes over the full length.
        if (std::memcmp(m_replyFrame.data(), data, size_t(length)) == 0)
            return true;
        // The address is shown as six hex digits of its low 24 bits, e.g. 0x012345 gives "Address:
        // 0x012345", followed by both byte dumps.
        m_lastError = QStringLiteral("Mismatch on Sent and Received data.\n")
            + QStringLiteral("Address: 0x") + hex2((address >> 16) & 0xFF)
            + hex2((address >> 8) & 0xFF) + hex2(address & 0xFF) + QLatin1Char('\n')
            + QStringLiteral("Sent:\n") + mismatchBytes(data, length) + QLatin1Char('\n')
            + QStringLiteral("Received:\n") + mismatchBytes(m_replyFrame.data(), length);
    }
    // Every try failed; m_lastError describes the last one.
    return false;
}
