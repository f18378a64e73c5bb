// Measuring rendered sound: frequency from rising zero crossings, and a
// YM2149 driven frame by frame from register writes at given cycles.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "machine/timed_events.h"
#include "sound/ym2149.h"

namespace SoundTest {

constexpr double SampleRate = 44100.0;

// Frequency in Hz from the first to the last rising zero crossing, each
// placed between its two samples; 0 with fewer than two crossings.
template <typename Sample>
double ZeroCrossingFrequency(const std::vector<Sample>& s, int stride = 1, int offset = 0) {
    double first = -1, last = -1;
    int count = 0;
    const size_t frames = s.size() / stride;
    for (size_t i = 1; i < frames; ++i) {
        const double a = s[(i - 1) * stride + offset], b = s[i * stride + offset];
        if (a < 0 && b >= 0) {
            const double at = (i - 1) + (-a) / (b - a);
            if (first < 0) first = at;
            last = at;
            ++count;
        }
    }
    if (count < 2) return 0;
    return (count - 1) / ((last - first) / SampleRate);
}

struct Write {
    int32_t cycle;
    int32_t reg;
    int32_t value;
};

// Logs the writes into g_ymEvents as the register page would, ends the list
// and renders n samples.
inline std::vector<int32_t> RenderFrame(Ym2149& ym, const std::vector<Write>& writes, int32_t n = 882) {
    TimedEvents::RestartYmList();
    for (const Write& w : writes) TimedEvents::AppendYm(w.cycle, w.reg, w.value);
    TimedEvents::EndYmList();
    std::vector<int32_t> out(static_cast<size_t>(n), 0x5A5A5A5A);
    ym.Render(g_ymEvents, out.data(), n);
    TimedEvents::RestartYmList();
    return out;
}

// A generator past its silent first frame, with the given writes applied.
inline void Prepare(Ym2149& ym, const std::vector<Write>& writes) {
    RenderFrame(ym, {});
    RenderFrame(ym, writes);
}

}  // namespace SoundTest
