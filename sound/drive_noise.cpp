// Drive noises: the synthesis of the five chunks and the chain player.
//
// The model: the spindle motor turns at 300 rpm (5 Hz) and hums at about
// 50 Hz with a few harmonics, its loudness wobbling once per turn; the
// running loop holds a whole number of both periods so that it repeats
// without a seam. A head step is a short knock, a damped resonance of the
// head carriage near 1.3 kHz over a burst of noise; a seek is a run of such
// knocks at the drive's stepping rate. Starting and stopping sweep the hum's
// pitch and loudness up from and down to silence.
#include "sound/drive_noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr int LoopSamples = 43252;
constexpr int SpinUpSamples = 17420;
constexpr int StepSamples = 2211;
constexpr int SeekSamples = 13539;
constexpr int StopSamples = 13182;
constexpr double Rate = 44100.0;
constexpr double Pi = std::numbers::pi;

// Whole periods per loop: 49 hum periods (49.96 Hz), 5 turns (5.10 Hz).
constexpr double HumHz = 49 * Rate / LoopSamples;
constexpr double TurnHz = 5 * Rate / LoopSamples;
constexpr double HumLevel = 1400.0;

std::array<int16_t, LoopSamples> g_loop;
std::array<int16_t, SpinUpSamples> g_spinUp;
std::array<int16_t, StepSamples> g_step;
std::array<int16_t, SeekSamples> g_seek;
std::array<int16_t, StopSamples> g_stop;
bool g_built = false;

// A fixed pseudo-random sequence, the same on every run.
struct Noise {
    uint32_t state = 0x2545F491u;
    double Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// The hum at phase (in turns of the hum period) and the motor's turn phase.
double Hum(double humPhase, double turnPhase) {
    const double w = 2 * Pi * humPhase;
    const double tone = std::sin(w) + 0.5 * std::sin(2 * w + 0.7) + 0.25 * std::sin(3 * w + 1.9);
    return tone * (0.8 + 0.2 * std::sin(2 * Pi * turnPhase));
}

// One knock starting at sample 0, t samples in.
double Knock(int t, Noise& noise) {
    const double s = t / Rate;
    const double ring = std::sin(2 * Pi * 1300.0 * s) * std::exp(-s / 0.004);
    const double burst = noise.Next() * std::exp(-s / 0.0015);
    return 7000.0 * ring + 3000.0 * burst;
}

int16_t Clamp16(double v) {
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<int16_t>(std::lround(v));
}

void BuildLoop() {
    for (int i = 0; i < LoopSamples; ++i) g_loop[i] = Clamp16(HumLevel * Hum(HumHz * i / Rate, TurnHz * i / Rate));
}

// Pitch and loudness rise together; the phase is the integral of the pitch.
void BuildSweep(int16_t* out, int n, bool rising, Noise& noise) {
    double humPhase = 0, turnPhase = 0;
    for (int i = 0; i < n; ++i) {
        const double x = static_cast<double>(i) / n;
        const double speed = rising ? x * x * (3 - 2 * x) : 1 - x * x * (3 - 2 * x);
        double v = HumLevel * speed * Hum(humPhase, turnPhase);
        if (rising && i < 400) v += 0.6 * Knock(i, noise);  // the motor engaging
        out[i] = Clamp16(v);
        humPhase += HumHz * speed / Rate;
        turnPhase += TurnHz * speed / Rate;
    }
}

// The hum goes on under the knocks.
void BuildKnocks(int16_t* out, int n, int spacing, int knocks, Noise& noise) {
    for (int i = 0; i < n; ++i) {
        double v = HumLevel * Hum(HumHz * i / Rate, TurnHz * i / Rate);
        const int k = i / spacing;
        if (k < knocks) v += Knock(i - k * spacing, noise) * (k == 0 ? 1.0 : 0.8);
        out[i] = Clamp16(v);
    }
}

}  // namespace

DriveNoiseChunk g_driveNoiseLoop = {g_loop.data(), LoopSamples, 0, 0, &g_driveNoiseLoop};
DriveNoiseChunk g_driveNoiseSpinUp = {g_spinUp.data(), SpinUpSamples, 0, 0, &g_driveNoiseLoop};
DriveNoiseChunk g_driveNoiseStep = {g_step.data(), StepSamples, 0, 0, &g_driveNoiseLoop};
DriveNoiseChunk g_driveNoiseSeek = {g_seek.data(), SeekSamples, 0, 0, &g_driveNoiseLoop};
DriveNoiseChunk g_driveNoiseStop = {g_stop.data(), StopSamples, 0, 0, nullptr};
DriveNoiseChunk* g_driveNoiseChunk = nullptr;

namespace DriveNoise {

void Build() {
    if (g_built) return;
    g_built = true;
    Noise noise;
    BuildLoop();
    BuildSweep(g_spinUp.data(), SpinUpSamples, true, noise);
    BuildSweep(g_stop.data(), StopSamples, false, noise);
    BuildKnocks(g_step.data(), StepSamples, StepSamples, 1, noise);
    // Steps 3 ms apart (the fastest stepping rate) for the first 80 steps.
    BuildKnocks(g_seek.data(), SeekSamples, 132, 80, noise);
}

void Start(DriveNoiseChunk* chunk) {
    Build();
    g_driveNoiseChunk = chunk;
    if (chunk != nullptr) chunk->position = 0;
}

// Each chunk keeps its own position: a loop interrupted by a step goes on
// from where it was when the step's next link brings it back.
void Mix(int32_t* mono, int32_t n) {
    if (g_driveNoiseChunk == nullptr) return;
    Build();
    while (n > 0 && g_driveNoiseChunk != nullptr) {
        DriveNoiseChunk& c = *g_driveNoiseChunk;
        if (c.position < 0 || c.position > c.count) c.position = 0;
        const int32_t k = std::min(c.count - c.position, n);
        for (int32_t i = 0; i < k; ++i) mono[i] += c.samples[c.position + i];
        mono += k;
        n -= k;
        c.position += k;
        if (c.position >= c.count) {
            c.position = 0;
            g_driveNoiseChunk = c.next;
        }
    }
}

}  // namespace DriveNoise
