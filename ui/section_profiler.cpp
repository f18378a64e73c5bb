// Section timers and the counter's calibration.
#include "ui/section_profiler.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace {

uint32_t ReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    // cpuid keeps earlier instructions from drifting past the counter read.
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    return static_cast<uint32_t>(__rdtsc());
#else
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

uint32_t SteadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

const ProfilerClock HardwareProfilerClock = {ReadTimeStampCounter, SteadyMilliseconds};
ProfilerClock g_profilerClock = HardwareProfilerClock;
uint32_t g_tscTicksPerMs = 1;

SectionProfiler::SectionProfiler() : lastPeriod(0), startTick(0), stopTick(0), tickSum(0), sampleCount(0) {}

void SectionProfiler::Start() {
    const uint32_t t = g_profilerClock.ticks();
    lastPeriod = t - startTick;
    startTick = t;
}

void SectionProfiler::Stop() {
    const uint32_t t = g_profilerClock.ticks();
    stopTick = t;
    // Unsigned difference: a counter that wrapped in between still counts right.
    tickSum += static_cast<float>(t - startTick);
    if (++sampleCount >= ProfilerGroupSamples) {
        averageMs = tickSum / (static_cast<float>(g_tscTicksPerMs) * ProfilerGroupSamples);
        tickSum = 0;
        sampleCount = 0;
    }
}

void CalibrateTscClock() {
    const uint32_t end = g_profilerClock.milliseconds() + 1000;
    const uint32_t a = g_profilerClock.ticks();
    // A signed distance, so that a clock wrapping during the second still waits it out.
    while (static_cast<int32_t>(g_profilerClock.milliseconds() - end) < 0) {
    }
    const uint32_t b = g_profilerClock.ticks();
    g_tscTicksPerMs = (b - a) / 1000;
}
