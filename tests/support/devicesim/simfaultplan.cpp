/*
 * Builds faults through chained setters, then decides per request which faults hit it. `take`
 * changes each fault's `skip` and `count` in place, so every later request sees only what earlier
 * ones left over.
 */
#include "simfaultplan.h"

#include "simframe.h"

SimFault SimFault::make(Action action, int count, int value)
{
    SimFault fault;
    fault.action = action;
    fault.count = count;
    fault.value = value;
    return fault;
}

SimFault &SimFault::onDevice(int id)
{
    deviceId = id;
    return *this;
}

SimFault &SimFault::onCommand(int code)
{
    command = code;
    return *this;
}

SimFault &SimFault::atAddress(std::uint32_t fullAddress)
{
    address = fullAddress;
    return *this;
}

SimFault &SimFault::after(int requests)
{
    skip = requests;
    return *this;
}

SimFault &SimFault::withProbability(double p)
{
    probability = p;
    return *this;
}

std::vector<SimFault> SimFaultPlan::take(const SimFrame &request)
{
    std::vector<SimFault> hits;
    std::uniform_real_distribution<double> roll(0.0, 1.0);
    // Each filter runs only on faults that match this request, so `skip` counts matching requests
    // only. Example: `after(2)` with count 1 lets the first two matching requests pass and hits
    // the third, whose count then reaches 0. The count is consumed only when the probability roll
    // succeeds, and a count of -1 is never decremented. A hit is pushed after its count is
    // decremented, so it carries the remaining count.
    for (SimFault &fault : m_faults) {
        if (fault.deviceId >= 0 && fault.deviceId != request.deviceId)
            continue;
        if (fault.command >= 0 && fault.command != request.baseCommand())
            continue;
        if (fault.address >= 0 && fault.address != std::int64_t(request.fullAddress()))
            continue;
        if (fault.skip > 0) {
            --fault.skip;
            continue;
        }
        if (fault.count == 0)
            continue;
        if (fault.probability < 1.0 && roll(m_random) >= fault.probability)
            continue;
        if (fault.count > 0)
            --fault.count;
        hits.push_back(fault);
    }
    return hits;
}
