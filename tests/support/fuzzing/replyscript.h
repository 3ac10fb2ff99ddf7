#pragma once

#include "tests/support/devicesim/simframe.h"
#include "tests/support/fuzzing/fuzzbytes.h"

#include <QByteArray>

#include <mutex>
#include <vector>

// Device replies made from a fuzz input, for a ScriptedLine. Every command frame takes one step
// byte from the input that chooses the shape of its reply, and what that shape needs:
//
//   belonging      the reply the request asks for: for a read its device, command, address and
//                  length with data from the input (blocks of 64 bytes for a block read), two
//                  bytes of Bridge details for the Bridge's identification, a "no error" status
//                  for anything else
//   status         a status reply with a code from the input, from the device or the Bridge
//   other device, other command, other address, other length
//                  a belonging reply with that one field changed
//   bad checksum   a belonging reply whose checksum is off
//   raw            a frame whose fields all come from the input, its signature perhaps broken
//   again          the previous reply once more (a late reply to an earlier try)
//
// A used-up input answers every read with erased memory (0xFF) and everything else with "device
// not found". Every reply is complete: it is as
// long as its own length byte says, and never longer than a reply can be, so the program never
// waits for a time-out. The script keeps every exchange for the checks of the target. All
// members take the script's lock: the line's thread answers, the fuzzing thread sets and reads.
class ReplyScript
{
public:
    struct Exchange
    {
        SimFrame request;
        QByteArray reply;
    };
    static constexpr int MaxReplyLength = 2059; // 11 bytes and 32 blocks of 64

    void reset(const QByteArray &script);
    QByteArray answer(const SimFrame &request);
    std::vector<Exchange> exchanges() const;
    // Whether the input is used up.
    bool exhausted() const;

    // Status codes of the units.
    static constexpr quint8 StatusOk = 0;
    static constexpr quint8 StatusCommandInvalid = 2;
    static constexpr quint8 StatusDeviceNotFound = 16;

    // The protocol's rule, restated here apart from the program's transport: a valid frame (its
    // signature and checksum right) that is a data reply from the request's device with its
    // command byte and address and the data length it asks for (blocks count 64 bytes).
    static bool isDataReplyFor(const SimFrame &request, const QByteArray &reply);
    // A valid status reply (command 0, one data byte) from the device or the Bridge for the
    // request's address.
    static bool isStatusReplyFor(const SimFrame &request, const QByteArray &reply);
    // The data bytes of a reply frame.
    static QByteArray dataOf(const QByteArray &reply);
    // The data length a request asks for: its length byte, in blocks of 64 for a block read.
    static int requestedLength(const SimFrame &request);
    static bool isRead(const SimFrame &request);

private:
    QByteArray makeReply(const SimFrame &request);
    QByteArray belonging(const SimFrame &request);

    mutable std::mutex m_mutex;
    FuzzBytes m_input;
    QByteArray m_previous;
    std::vector<Exchange> m_exchanges;
};
