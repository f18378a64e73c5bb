// The per-frame mixer, its filters and the oscilloscope.
#include "sound/audio_mixer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "machine/timed_events.h"
#include "sound/dma_sound.h"
#include "sound/drive_noise.h"
#include "sound/ym2149.h"

// MixFrame takes one frame through three shared buffers: a mono sum, a 32-bit stereo sum and the
// clipped 16-bit result, which the oscilloscope later reads. The sums are 32 bits wide so that
// sources can exceed the 16-bit range until the single clip near the end. The low-pass filter
// alone keeps samples from one call to the next, so frames must reach it in playing order.
int32_t g_mixMono[MixCapacity];
int32_t g_mixStereo[MixCapacity * 2];
int16_t g_mixOutput[MixCapacity * 2];
int32_t g_mixSamples = 0;

namespace {

// The low-pass filter's last two input frames {left, right} of the previous
// call, oldest first, and its copy of the input.
int32_t g_lowPassHistory[2][2] = {};
// Grows to the largest frame filtered so far and is then reused without allocating.
std::vector<int32_t> g_lowPassScratch;

constexpr uint16_t ScopeBaseColour = 0xFF00;
constexpr uint16_t ScopeTraceColour = 0xFFFF;
constexpr int ScopePoints = 400;

}  // namespace

namespace AudioMixer {

void MonoToStereo(const int32_t* mono, int32_t* stereo, int32_t n) {
    for (int32_t i = 0; i < n; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
}

void LowPass(int32_t* frames, int32_t n) {
    if (n <= 0) return;
    const size_t values = static_cast<size_t>(n) * 2;
    if (g_lowPassScratch.size() < values) g_lowPassScratch.resize(values);
    int32_t* x = g_lowPassScratch.data();
    std::memcpy(x, frames, values * sizeof(int32_t));
    for (int ch = 0; ch < 2; ++ch) {
        int32_t older = g_lowPassHistory[0][ch], old = g_lowPassHistory[1][ch];
        for (int32_t i = 0; i < n; ++i) {
            const int32_t now = x[2 * i + ch];
            // The weights add up to 4, so a steady level passes unchanged: after a reset, a
            // constant 100 comes out as 25, 75, 100.
            frames[2 * i + ch] = (older + 2 * old + now) >> 2;
            older = old;
            old = now;
        }
        // Carrying the last two inputs over lets the next call continue without a step at the
        // frame boundary, even when n is 1.
        g_lowPassHistory[0][ch] = older;
        g_lowPassHistory[1][ch] = old;
    }
}

void ResetLowPass() { std::memset(g_lowPassHistory, 0, sizeof g_lowPassHistory); }

void ClipToInt16(const int32_t* stereo, int16_t* out, int32_t n) {
    for (int32_t i = 0; i < 2 * n; ++i) out[i] = static_cast<int16_t>(std::clamp(stereo[i], -32768, 32767));
}

void DownmixInPlace(int16_t* stereo, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const auto m = static_cast<int16_t>((stereo[2 * i] + stereo[2 * i + 1]) >> 1);
        stereo[2 * i] = stereo[2 * i + 1] = m;
    }
}

void DownmixToMono(const int16_t* stereo, int16_t* mono, int32_t n) {
    for (int32_t i = 0; i < n; ++i) mono[i] = static_cast<int16_t>((stereo[2 * i] + stereo[2 * i + 1]) >> 1);
}

void MixFrame(int32_t n) {
    if (n < 1 || n > MixCapacity) return;
    // With both mono sources switched off, the previous frame's sum would otherwise be heard
    // again.
    std::memset(g_mixMono, 0, sizeof(int32_t) * static_cast<size_t>(n));
    if (YMSound) g_ym.Render(g_ymEvents, g_mixMono, n);
    if (DiskSound && !FastDisk) DriveNoise::Mix(g_mixMono, n);
    MonoToStereo(g_mixMono, g_mixStereo, n);
    if (bDacSound) DmaSound::MixInto(g_mixStereo, n);
    if (bLowPass) LowPass(g_mixStereo, n);
    ClipToInt16(g_mixStereo, g_mixOutput, n);
    // Folding follows the clip, so each channel saturates by itself: 40000 and 0 give 16383, not
    // 20000.
    if (!bSoundStereo) DownmixInPlace(g_mixOutput, n);
    g_mixSamples = n;
}

void SkipFrame() {
    if (YMSound) g_ym.ApplyWithoutRendering(g_ymEvents);
}

void DrawScopeTrace(int channel, int baseLine, int shift, uint8_t* surface, int32_t pitch, int32_t count) {
    if (count < 8 || surface == nullptr) return;
    const size_t lineBytes = 2 * static_cast<size_t>(pitch & ~1);
    auto pixels = [&](int line, int k) {
        return reinterpret_cast<uint16_t*>(surface + static_cast<size_t>(line) * lineBytes) + 2 * k;
    };
    // The last point may read the frame after the last one; stay in the buffer.
    auto sample = [&](uint32_t position) {
        const int32_t frame = std::min<int32_t>(static_cast<int32_t>(position >> 16), MixCapacity - 1);
        return static_cast<int32_t>(g_mixOutput[2 * frame + channel]);
    };
    // A 16.16 fixed-point step: 882 frames give 144506, about 2.2 frames per point.
    const uint32_t step = static_cast<uint32_t>(count) * 65536u / ScopePoints;
    uint32_t position = 0;
    for (int k = 0; k < ScopePoints; ++k) {
        const int y1 = baseLine - (sample(position) >> shift);
        position += step;
        const int y2 = baseLine - (sample(position) >> shift);
        uint16_t* base = pixels(baseLine, k);
        base[0] = base[1] = ScopeBaseColour;
        // The vertical run joins neighbouring samples; both ends are included, so a flat signal
        // still draws one line.
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
            uint16_t* p = pixels(y, k);
            p[0] = p[1] = ScopeTraceColour;
        }
    }
}

void DrawScope(uint8_t* surface, int32_t pitch, int32_t count) {
    if (bSoundStereo) {
        DrawScopeTrace(0, 75, 9, surface, pitch, count);
        DrawScopeTrace(1, 225, 9, surface, pitch, count);
    } else {
        DrawScopeTrace(0, 150, 8, surface, pitch, count);
    }
}

}  // namespace AudioMixer
