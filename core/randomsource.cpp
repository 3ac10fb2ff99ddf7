#include "core/randomsource.h"

#include <atomic>

namespace {

// The classic linear congruential generator of the C standard's example `rand`, advanced with a
// compare-and-swap so that concurrent callers each get a distinct step of the one sequence.
std::atomic<std::uint32_t> g_state{1};

constexpr std::uint32_t step(std::uint32_t state)
{
    return state * 1103515245u + 12345u;
}

} // namespace

namespace VyRandom {

int next()
{
    std::uint32_t current = g_state.load(std::memory_order_relaxed);
    std::uint32_t following = step(current);
    while (!g_state.compare_exchange_weak(current, following, std::memory_order_relaxed))
        following = step(current);
    return static_cast<int>((following / 65536u) % 32768u);
}

void seed(std::uint32_t value)
{
    g_state.store(value, std::memory_order_relaxed);
}

} // namespace VyRandom
