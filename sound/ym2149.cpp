// The YM2149 generator: register setters, the frame's replay and the samples.
#include "sound/ym2149.h"

#include <algorithm>

#include "snapshot/snapshot_stream.h"

namespace {

constexpr uint32_t HoldUnits = 40 * 4096;  // held volumes wait at most 40 cycles
constexpr int BaseSamples = 881;           // the samples one frame's time holds at 44100 Hz
constexpr double TwoTo31 = 2147483648.0;
constexpr double TwoTo32 = 4294967296.0;

// Each envelope shape: four ramps of 16 levels, {start, end} 0 or 1. The
// first two are the first cycle, the last two the part that repeats.
struct Ramp {
    uint8_t start, end;
};
constexpr Ramp Fall{1, 0}, Rise{0, 1}, Low{0, 0}, High{1, 1};
constexpr Ramp ShapeRamps[16][4] = {
    {Fall, Low, Low, Low},    {Fall, Low, Low, Low},    {Fall, Low, Low, Low},    {Fall, Low, Low, Low},
    {Rise, Low, Low, Low},    {Rise, Low, Low, Low},    {Rise, Low, Low, Low},    {Rise, Low, Low, Low},
    {Fall, Fall, Fall, Fall}, {Fall, Low, Low, Low},    {Fall, Rise, Fall, Rise}, {Fall, High, High, High},
    {Rise, Rise, Rise, Rise}, {Rise, High, High, High}, {Rise, Fall, Rise, Fall}, {Rise, Low, Low, Low},
};

uint32_t Truncated(double v) { return static_cast<uint32_t>(static_cast<int64_t>(v)); }

}  // namespace

void DcFilter::Reset() {
    std::fill(std::begin(ring), std::end(ring), 0);
    index = 0;
    sum = 0;
}

// The mean of a loud square wave's edge can lie more than 32767 away from the
// sample: saturate rather than wrap round to the other sign.
int32_t DcFilter::Remove(int32_t v) const { return std::clamp(v - sum / Length, -32768, 32767); }

Ym2149::Ym2149(int32_t clockHz, int32_t divider, int32_t outputHz) {
    baseStep = static_cast<double>(clockHz) / outputHz * 4096.0;
    step = Truncated(baseStep);
    YmTables::Build();
    for (int shape = 0; shape < 16; ++shape)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 16; ++k) {
                const Ramp ramp = ShapeRamps[shape][r];
                envelopeTable[shape * 64 + r * 16 + k] =
                    static_cast<uint8_t>(ramp.start * 15 + k * (ramp.end - ramp.start));
            }
    outputRate = outputHz;
    chipClock = static_cast<uint32_t>(clockHz) / static_cast<uint32_t>(divider);
    samplePosition = 0;
    for (int c = 0; c < 3; ++c) levelSource[c] = &fixedLevel[c];
    Reset();
    holdTime = 0;
    for (auto& v : pendingVolume) v = -1;
    holdActive = 0;
}

// Tone, noise and envelope periods and phases, the held volumes and the
// sample position survive a reset.
void Ym2149::Reset() {
    regs[7] = 0x7F;
    for (int c = 0; c < 3; ++c) {
        toneDisable[c] = noiseDisable[c] = 0xFFFF;
        fixedLevel[c] = 0;
        regs[8 + c] = 0;
        levelSource[c] = &fixedLevel[c];
    }
    SelectOutputTable();
    noiseOutput = 0xFFFF;
    noiseShift = 1;
    g_ymDcFilter.Reset();
    skipNextRender = 1;
}

void Ym2149::SelectOutputTable() {
    const uint32_t tones = regs[7] & 7;
    outputTable = &g_ymSumTable;
    if (tones == 7) {
        outputTable = &g_ymAllTonesOffTable;
    } else if (tones == 0 && (regs[0] | regs[1] | regs[2] | regs[3] | regs[4] | regs[5]) == 0) {
        outputTable = &g_ymZeroPeriodTable;
    }
}

void Ym2149::SetToneStep(int channel) {
    const uint32_t period = regs[2 * channel + 1] * 256 + regs[2 * channel];
    if (period > 5) {
        toneStep[channel] = Truncated(chipClock / (static_cast<double>(outputRate) * period * 8.0) * TwoTo31);
    } else {
        toneStep[channel] = 0;  // too fast to hear: the channel stays high
        tonePhase[channel] = 0x80000000u;
    }
    SelectOutputTable();
}

void Ym2149::SetToneFine(int channel, uint32_t value) {
    regs[2 * channel] = value & 0xFF;
    SetToneStep(channel);
}

void Ym2149::SetToneCoarse(int channel, uint32_t value) {
    regs[2 * channel + 1] = value & 0x0F;
    SetToneStep(channel);
}

void Ym2149::SetNoisePeriod(uint32_t value) {
    regs[6] = value & 0x1F;
    const uint32_t period = regs[6];
    noiseStep = period >= 3 ? Truncated(chipClock / (static_cast<double>(outputRate) * period * 8.0) * 32768.0) : 0;
    if (noiseStep == 0) {
        noiseAccumulator = 0;
        noiseOutput = 0xFFFF;
    }
}

void Ym2149::SetMixer(uint32_t value) {
    regs[7] = value & 0xFF;
    for (int c = 0; c < 3; ++c) {
        toneDisable[c] = (value >> c) & 1 ? 0xFFFF : 0;
        noiseDisable[c] = (value >> (c + 3)) & 1 ? 0xFFFF : 0;
    }
    SelectOutputTable();
}

void Ym2149::SetVolume(int channel, uint32_t value) {
    regs[8 + channel] = value & 0x1F;
    fixedLevel[channel] = value & 0x0F;
    levelSource[channel] = (value & 0x10) ? &envelopeLevel : &fixedLevel[channel];
}

namespace {
uint32_t EnvelopeStep(uint32_t chipClock, int32_t rate, uint32_t period) {
    if (period == 0) return 0;  // the envelope stands still
    return Truncated(chipClock / (static_cast<double>(period) * rate * 512.0) * TwoTo32);
}
}  // namespace

void Ym2149::SetEnvelopeFine(uint32_t value) {
    regs[11] = value & 0xFF;
    envelopeStep = EnvelopeStep(chipClock, outputRate, regs[12] * 256 + regs[11]);
}

void Ym2149::SetEnvelopeCoarse(uint32_t value) {
    regs[12] = value & 0xFF;
    envelopeStep = EnvelopeStep(chipClock, outputRate, regs[12] * 256 + regs[11]);
}

void Ym2149::SetEnvelopeShape(uint32_t value) {
    regs[13] = value & 0x0F;
    envelopeShape = value & 0x0F;
    envelopePhase = 0;
    envelopeCycled = 0;
    envelopeRestarted = 1;
}

// Registers 0-7 and 11-13; false for the volumes and for 14 and above.
namespace {
bool ApplyUnheld(Ym2149& ym, uint32_t reg, uint32_t value) {
    switch (reg) {
        case 0:
        case 2:
        case 4: ym.SetToneFine(static_cast<int>(reg / 2), value); return true;
        case 1:
        case 3:
        case 5: ym.SetToneCoarse(static_cast<int>(reg / 2), value); return true;
        case 6: ym.SetNoisePeriod(value); return true;
        case 7: ym.SetMixer(value); return true;
        case 11: ym.SetEnvelopeFine(value); return true;
        case 12: ym.SetEnvelopeCoarse(value); return true;
        case 13: ym.SetEnvelopeShape(value); return true;
        default: return false;
    }
}
}  // namespace

void Ym2149::ApplyHeldVolumes() {
    for (int c = 0; c < 3; ++c)
        if (pendingVolume[c] >= 0) SetVolume(c, static_cast<uint32_t>(pendingVolume[c]));
    for (auto& v : pendingVolume) v = -1;
    holdActive = 0;
}

// Programs write the three volumes one after the other; holding them until
// all three have arrived (or 40 cycles have passed) changes them together.
void Ym2149::ApplyRecord(const TimedEvent& e) {
    const auto reg = static_cast<uint32_t>(e.kind);
    const auto value = static_cast<uint32_t>(e.value) & 0xFF;
    if (ApplyUnheld(*this, reg, value) || reg < 8 || reg > 10) return;
    if (!holdActive) {
        holdActive = 1;
        holdTime = 0;
    }
    pendingVolume[reg - 8] = static_cast<int32_t>(value);
    if (pendingVolume[0] >= 0 && pendingVolume[1] >= 0 && pendingVolume[2] >= 0) ApplyHeldVolumes();
}

void Ym2149::ApplyDirect(const TimedEvent& e) {
    const auto reg = static_cast<uint32_t>(e.kind);
    const auto value = static_cast<uint32_t>(e.value) & 0xFF;
    if (!ApplyUnheld(*this, reg, value) && reg >= 8 && reg <= 10) SetVolume(static_cast<int>(reg - 8), value);
}

int32_t Ym2149::Sample() {
    if (noiseAccumulator >= 0x10000) {
        const uint32_t bit = (noiseShift ^ (noiseShift >> 2)) & 1;
        noiseShift = (noiseShift >> 1) | (bit << 16);
        noiseAccumulator &= 0xFFFF;
        if (bit == 0) noiseOutput ^= 0xFFFF;
    }
    envelopeLevel = envelopeTable[envelopeShape * 64 + envelopeCycled * 32 + (envelopePhase >> 27)];
    uint32_t term[3];
    for (int c = 0; c < 3; ++c) {
        const bool tone = (tonePhase[c] & 0x80000000u) != 0 || toneDisable[c] == 0xFFFF;
        const bool noise = noiseOutput == 0xFFFF || noiseDisable[c] == 0xFFFF;
        term[c] = tone && noise ? (*levelSource[c] & 15) : 0;
    }
    const int32_t s = (*outputTable)[term[0] * 256 + term[1] * 16 + term[2]];
    for (int c = 0; c < 3; ++c) tonePhase[c] += toneStep[c];
    noiseAccumulator += noiseStep;
    envelopePhase += envelopeStep;
    if (envelopeCycled == 0 && envelopePhase < envelopeStep) envelopeCycled = 1;
    g_ymDcFilter.Add(s);
    return g_ymDcFilter.Remove(s);
}

void Ym2149::Render(const TimedEvent* events, int32_t* out, int32_t n) {
    if (skipNextRender) {
        ApplyWithoutRendering(events);
        return;
    }
    step = n == BaseSamples ? Truncated(baseStep) : Truncated(baseStep * BaseSamples / n);
    if (samplePosition >= step) samplePosition = 0;
    const TimedEvent* e = events;
    const TimedEvent* const end = g_ymEventWrite;
    uint32_t a = static_cast<uint32_t>(e->delta) * 4096u;
    while (n > 0) {
        if (holdActive && holdTime >= HoldUnits) ApplyHeldVolumes();
        const uint32_t diff = step - samplePosition;
        if (a < diff && e < end) {
            holdTime += a;
            ApplyRecord(*e);
            samplePosition += a;
            ++e;
            a = static_cast<uint32_t>(e->delta) * 4096u;
        } else {
            *out++ = Sample();
            holdTime += diff;
            samplePosition = 0;
            a -= diff;
            --n;
        }
    }
    // Writes after the last sample's end: at once, for the next frame.
    for (; e < end; ++e) ApplyDirect(*e);
}

// The frame of a reset is not heard, but what the program wrote in it stands
// (a program that sets its tone at once and never again must be heard): the
// volumes still held from before the reset first, then the frame's records.
void Ym2149::ApplyWithoutRendering(const TimedEvent* events) {
    if (skipNextRender) {
        skipNextRender = 0;
        if (holdActive) ApplyHeldVolumes();
    }
    for (const TimedEvent* e = events; e < g_ymEventWrite; ++e) ApplyDirect(*e);
}

void Ym2149::CopyRegisters(uint8_t* dst, uint8_t* restartOut) {
    for (int r = 0; r < 14; ++r) dst[r] = static_cast<uint8_t>(regs[r]);
    if (restartOut != nullptr) *restartOut = envelopeRestarted;
    envelopeRestarted = 0;
}

bool Ym2149::SaveRegisters(SnapshotStream& stream) {
    uint8_t bytes[14];
    for (int r = 0; r < 14; ++r) bytes[r] = static_cast<uint8_t>(regs[r]);
    const bool ok = SnapshotStream::WriteU32(stream, 1) == 4 && SnapshotStream::WriteBytes(stream, bytes, 14) == 14;
    envelopeRestarted = 0;
    return ok;
}

// Held volumes, phases, the noise state and the DC filter stay as they are.
bool Ym2149::LoadRegisters(SnapshotStream& stream) {
    uint8_t bytes[14];
    SnapshotStream::ReadU32(stream);
    if (SnapshotStream::ReadBytes(stream, bytes, 14) != 14) return false;
    for (uint32_t r = 0; r < 8; ++r) ApplyUnheld(*this, r, bytes[r]);
    for (int c = 0; c < 3; ++c) SetVolume(c, bytes[8 + c]);
    regs[11] = bytes[11];
    SetEnvelopeCoarse(bytes[12]);
    SetEnvelopeShape(bytes[13]);
    return true;
}
