// Section timers on the host processor's time-stamp counter: each keeps the
// average duration of its section in milliseconds over groups of 50 samples.
// The counter and the millisecond clock used to calibrate it come through
// g_profilerClock, so tests can put in a fake one.
#pragma once

#include <cstdint>

struct ProfilerClock {
    uint32_t (*ticks)();         // low 32 bits of the counter, read after serialising
    uint32_t (*milliseconds)();  // a real millisecond clock
};

// The time-stamp counter and the computer's steady clock.
extern const ProfilerClock HardwareProfilerClock;
extern ProfilerClock g_profilerClock;

// Counter ticks per millisecond; 1 until CalibrateTscClock has run.
extern uint32_t g_tscTicksPerMs;

constexpr int ProfilerGroupSamples = 50;

class SectionProfiler {
public:
    SectionProfiler();
    void Start();
    void Stop();
    double AverageMs() const { return averageMs; }

    uint32_t lastPeriod;  // ticks from the previous start to the latest one
    uint32_t startTick;
    uint32_t stopTick;
    uint32_t unused = 0;
    float averageMs = 0;  // over the last complete group; 0 before the first
    float tickSum;        // ticks of the group being collected
    int32_t sampleCount = 0;
};

// Waits, busy, one second of the millisecond clock and stores the counter's
// ticks per millisecond.
void CalibrateTscClock();
