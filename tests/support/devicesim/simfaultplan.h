#pragma once

#include <QByteArray>
#include <QMetaType>

#include <cstdint>
#include <random>
#include <vector>

struct SimFrame;

// One misbehaviour of the device side. A fault applies to the requests it matches (device, base
// command and full address, each may be "any"), after letting `skip` matching requests pass, for
// `count` requests (-1: without end), each time with the given probability drawn from the plan's
// own seeded generator, so a random plan repeats exactly.
struct SimFault
{
    enum Action {
        Drop, // send no reply
        Delay, // hold the reply back by `value` ms
        CorruptChecksum, // flip the reply's checksum byte
        CorruptHeader, // replace the "K" of the signature
        Truncate, // send only the first `value` bytes
        Stale, // send the last reply that went out again instead of this one
        Different, // answer as if the request had named the next address
        OverrideStatus, // answer with a status reply carrying `value`
        ShortData, // a data reply with only `value` data bytes (blocks for block reads)
        HangUp, // send the first `value` bytes of the reply, then hang the line up
        HangUpUnseen, // hang the line up as the request arrives: the unit never acts on it
    };

    Action action = Drop;
    int deviceId = -1; // -1: any device
    int command = -1; // base command without the address bits; -1: any
    std::int64_t address = -1; // the request's full address; -1: any
    int skip = 0;
    int count = -1;
    double probability = 1.0;
    int value = 0;

    static SimFault drop(int count) { return make(Drop, count, 0); }
    static SimFault delay(int ms, int count) { return make(Delay, count, ms); }
    static SimFault hangUp(int bytes) { return make(HangUp, 1, bytes); }
    static SimFault hangUpUnseen() { return make(HangUpUnseen, 1, 0); }
    static SimFault make(Action action, int count, int value);
    SimFault &onDevice(int id);
    SimFault &onCommand(int code);
    SimFault &atAddress(std::uint32_t fullAddress);
    SimFault &after(int requests);
    SimFault &withProbability(double p);
};
Q_DECLARE_METATYPE(SimFault)

// The faults a simulator applies, in the order they were added. Several faults may hit one
// request (a delayed and corrupted reply, say).
class SimFaultPlan
{
public:
    void add(const SimFault &fault) { m_faults.push_back(fault); }
    void clear() { m_faults.clear(); }
    void seed(std::uint32_t value) { m_random.seed(value); }
    bool isEmpty() const { return m_faults.empty(); }

    // The faults that hit this request; consumes their counts.
    std::vector<SimFault> take(const SimFrame &request);

private:
    std::vector<SimFault> m_faults;
    std::mt19937 m_random {1};
};
