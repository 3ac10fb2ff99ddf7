#pragma once

#include "session/kelkeycode.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

// The sender's role, as it travels masked in a frame's header (low 16 bits only).
enum OskClientKind {
    OskUndefinedClient = 0,
    OskEndUserClient = 10129,
    OskSupportStaffClient = 18065,
    OskServer = 37122
};

enum OskMessageType {
    VyUserJoin = 0,
    VyUserQuit = 1,
    VyText = 2,
    VyCmdCommand = 3,
    VyCmdCommandReturnData = 4,
    VyCmdRead = 5,
    VyCmdReadBlocks = 6,
    VyCmdWrite = 7,
    VyCmdWriteAndVerify = 8,
    VyCmdIsDevicePresent = 9,
    VyResultCommand = 10,
    VyResultCommandReturnData = 11,
    VyResultRead = 12,
    VyResultReadBlocks = 13,
    VyResultWrite = 14,
    VyResultWriteAndVerify = 15,
    VyResultIsDevicePresent = 16,
    VyFileTransfer = 17,
    VyFileReceiveConfirm = 18,
    VyCmdGetPortDetails = 19,
    VyResultGetPortDetails = 20,
    VyCmdGetRemoteSupportStatus = 21,
    VyResultGetRemoteSupportStatus = 22,
    VyCmdRequestLink = 23,
    VyResultRequestLink = 24,
    VyCmdRequestLogs = 25,
    VyResultRequestLogs = 26,
    VyResultRequestLogsInProgress = 27,
    VyCmdEnhancedLogging = 28,
    VyNotify = 29,
    VyCmdRequestSafetyStatus = 30,
    VyResultRequestSafetyStatus = 31,
    VyNull = 255,
    OskClientDisconnect = -4
};

// The byte in front of each parameter on the wire.
enum OskParameterTag {
    OskTagText = 0,
    OskTagBool = 1,
    OskTagInt = 2,
    OskTagUInt = 3,
    OskTagByteArray = 4,
    OskTagUChar = 5
};

// The first four bytes, least significant first; 0 when fewer than four bytes are given.
quint32 readUInt32LE(const QByteArray &bytes);

// One message of the remote-support protocol and its signed frame:
//
//   length (4) | masked kind (8) | flag (1) | number (4) | type (4) | count (4) | parameters |
//   digest (32)
//
// All numbers are little-endian; the length counts the whole frame. The digest is SHA-256 over the
// frame with the shared key standing where the digest goes. The reader takes the bytes from the
// network and so trusts nothing in them: every count is checked against the frame's end in 64-bit
// arithmetic, no storage is sized by a count, and frames beyond MaxFrameLength are refused.
class OskMessage
{
public:
    // A frame of fewer bytes cannot hold the fixed fields and the digest.
    static constexpr int MinimumFrameLength = 52;
    // The frame without parameters.
    static constexpr int EmptyFrameLength = 57;
    // No message of this protocol needs more; a larger length announced by a peer is refused
    // rather than waited for.
    static constexpr qint64 MaxFrameLength = 1024 * 1024;
    static constexpr int DigestLength = 32;

    OskMessage();
    OskMessage(int clientKind, int type, uint messageNumber);
    OskMessage(const OskMessage &other) = default;
    OskMessage &operator=(const OskMessage &other) = default;
    virtual ~OskMessage();

    void addParameter(const QVariant &value);
    // An invalid variant for an index outside the list.
    QVariant parameter(int index) const;
    // An index outside the list changes nothing.
    void setParameter(int index, const QVariant &value);

    int parameterCount() const { return int(m_parameters.size()); }
    uint messageNumber() const { return m_messageNumber; }
    int type() const { return m_type; }
    // The sender's kind when it is one of the known kinds other than undefined, else 0.
    int clientKind() const;
    QString clientKindName() const;
    QString typeName() const;
    // The eight header bytes as upper-case hex pairs separated by blanks.
    QString headerHex() const;

    // Replaces `out` with the frame of this message.
    void toByteArray(QByteArray &out) const;
    // The same in two steps, for a frame large enough that its signing is worth stopping: the
    // frame with zeros where the digest goes, then signFrame, which computes the digest
    // `chunkBytes` at a time and asks `goOn` after each chunk (with its length) whether to go on.
    // A false answer leaves the frame unsigned, and signFrame returns false.
    void toUnsignedByteArray(QByteArray &out) const;
    static bool signFrame(QByteArray &frame, qint64 chunkBytes,
                          const std::function<bool(qint64 bytes)> &goOn = {});
    // Fills this message from exactly one frame; false for anything that is not a whole, intact
    // frame. After a failure the message is partly filled and is to be discarded.
    bool fromByteArray(QByteArray frame);

    static QString typeName(int type);

private:
    uchar m_header[KelKeyCode::HeaderLength] = {};
    int m_clientKind = 0;
    int m_type = 0;
    int m_flag = 1;
    uint m_messageNumber = 0;
    QVariantList m_parameters;
};
