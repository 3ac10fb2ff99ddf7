#pragma once

#include "device/kelcommandframe.h"
#include "device/kelreplyframe.h"

#include <QString>

#include <atomic>
#include <functional>

class QSerialPort;

// The serial transport to the rebreather's device bus: opens the port at 57600 baud, identifies
// the Bridge, and carries out presence tests, plain commands, reads, block reads, writes and
// writes with read-back as command and reply frames, with time-outs and a fixed number of tries.
// Only the device worker's thread calls it; the port-open and Bridge-details flags may be read
// from any thread.
//
// A reply is taken as the answer only when it belongs to the request: a data reply must repeat
// the request's device, command byte, address and data length; a status reply must come from
// the addressed device or the Bridge and repeat the address. Anything else (a late reply from a
// timed-out try, say) counts as a failed try.
class KelComms
{
public:
    enum PortKind { PortSerial = 0, PortNone = 2 };
    enum BridgeKind {
        BridgeSerial = 0,
        BridgeBluetooth = 1,
        BridgeBluetoothHandset = 2,
        BridgeUsbHandset = 3
    };
    // Outcomes of GetMessage.
    enum Outcome {
        OutcomeValid = 1,
        OutcomeNoReply = 2,
        OutcomeBadHeader = 3,
        OutcomeBadChecksum = 4,
        OutcomeUnknown = 5
    };

    static constexpr int MaxData = 64;
    static constexpr int MaxBlocks = 32;
    static constexpr int BlockSize = 64;

    explicit KelComms(QSerialPort *port);

    bool OpenComPort(const QString &portName, bool identifyBridge);
    bool CloseComPort();
    bool Command(unsigned char deviceId, unsigned char command);
    bool CommandReturnData(unsigned char deviceId, unsigned char command, int &dataLength,
                           unsigned char *data);
    bool IsDevicePresent(unsigned char deviceId);
    bool IdentifyBridge();
    bool Read(unsigned char deviceId, unsigned char memory, unsigned int address, int length,
              unsigned char *data);
    bool ReadBlocks(unsigned char deviceId, unsigned char memory, unsigned int address, int blocks,
                    unsigned char *data);
    bool Write(unsigned char deviceId, unsigned char memory, unsigned int address, int length,
               const unsigned char *data);
    bool WriteAndVerify(unsigned char deviceId, unsigned char memory, unsigned int address,
                        int length, const unsigned char *data);

    QString GetLastError() const { return m_lastError; }
    QString GetStatusText() const;
    int GetBridgeKind() const { return m_bridgeDetailsValid ? m_bridgeKind : -1; }
    int GetBridgeVersion() const { return m_bridgeDetailsValid ? m_bridgeVersion : -1; }
    bool IsBluetooth() const
    {
        return m_bridgeKind == BridgeBluetooth || m_bridgeKind == BridgeBluetoothHandset;
    }
    bool IsBluetoothHandset() const { return m_bridgeKind == BridgeBluetoothHandset; }
    bool IsSerialBridge() const { return m_bridgeKind == BridgeSerial; }
    bool IsPortOpen() const { return m_portOpen; }
    bool IsBridgeDetailsValid() const { return m_bridgeDetailsValid; }
    // True once after the transport closed a port whose device vanished (until the next open):
    // the worker then forgets the unit that was on it.
    bool takePortLost()
    {
        const bool lost = m_portLost;
        m_portLost = false;
        return lost;
    }
    QString GetPortName() const { return m_portName; }
    bool SetMessageLevel(int level);
    void SetLoggingEnabled(bool enabled);

    // Mutes the transport's own traces for its lifetime (the port search and uploads would flood
    // the log), so that every way out restores them.
    class LoggingMute
    {
    public:
        explicit LoggingMute(KelComms *comms) : m_comms(comms)
        {
            m_comms->SetLoggingEnabled(false);
        }
        ~LoggingMute() { m_comms->SetLoggingEnabled(true); }
        LoggingMute(const LoggingMute &) = delete;
        LoggingMute &operator=(const LoggingMute &) = delete;

    private:
        KelComms *m_comms;
    };

    // While a stop check is set, an operation asks it before each frame after its first (a
    // repeated try, a write's read-back) and, when it answers true, ends there as failed with
    // StoppedText as its last error: the frame at work is finished, no further one is sent.
    // Whoever owns the operation (a remote-support session, say) stops it this way between
    // frames without cutting one in half.
    class StopCheck
    {
    public:
        StopCheck(KelComms *comms, std::function<bool()> check) : m_comms(comms)
        {
            m_comms->m_stopCheck = std::move(check);
        }
        ~StopCheck() { m_comms->m_stopCheck = nullptr; }
        StopCheck(const StopCheck &) = delete;
        StopCheck &operator=(const StopCheck &) = delete;

    private:
        KelComms *m_comms;
    };
    static const QString StoppedText;

    // Outcome texts of GetMessage.
    static QString OutcomeText(int outcome);
    // Command codes for a memory kind, without the address-extension bits.
    static unsigned char readCommandFor(unsigned char memory);
    static unsigned char writeCommandFor(unsigned char memory);
    static unsigned char blockReadCommandFor(unsigned char memory);
    // The address-extension bits for address bits 24 (0x40) and 25 (0x80).
    static unsigned char addressBits(unsigned int address);

private:
    void SendMessage();
    int GetMessage(int timeoutMs);
    bool traced() const { return m_messageLevel >= 2; }
    void build(unsigned char deviceId, unsigned char command, unsigned int address,
               unsigned char length, const unsigned char *data = nullptr);
    bool replyIsStatusFor(unsigned char deviceId, unsigned int address) const;
    void pauseBeforeRetry(int attempt) const;
    // True (and the last error says so) when the stop check asks to end before the next frame.
    bool stopBeforeNextFrame();
    bool exchangeRead(unsigned char deviceId, unsigned int address, int length, int waitMs);
    bool replyIsDataFor(unsigned char deviceId, unsigned char command, unsigned int address,
                        int dataLength) const;
    void dropLostPort();

    QSerialPort *m_port;
    QString m_portName;
    QString m_lastError;
    unsigned char m_writeCommand = 0;
    unsigned char m_readCommand = 0;
    int m_messageLevel = -1;
    int m_savedLevel = -1;
    const int m_tries = 3;
    int m_portKind = PortNone;
    int m_bridgeKind = BridgeSerial;
    int m_bridgeVersion = 0;
    std::atomic<bool> m_bridgeDetailsValid {false};
    std::atomic<bool> m_portOpen {false};
    bool m_tracingEnabled = true;
    bool m_portLost = false;
    KelCommandFrame m_commandFrame;
    KelReplyFrame m_replyFrame;
    std::function<bool()> m_stopCheck;
};
