// The YM2149 sound generator: three square-wave tones, one noise generator
// and one envelope generator at the chip's clock (the processor clock / 4),
// sampled once per 44100 Hz output sample. The frame's logged register writes
// are replayed at their cycles with a resolution of 1/4096 cycle, and the DC
// offset is taken out with a running mean over 512 samples.
#pragma once

#include <cstdint>

#include "machine/timed_events.h"
#include "sound/ym_tables.h"

class SnapshotStream;

// A ring of the last 512 samples and their sum.
class DcFilter {
public:
    static constexpr int Length = 512;
    DcFilter() { Reset(); }
    void Reset();
    void Add(int32_t v) {
        sum += v - ring[index];
        ring[index] = v;
        index = (index + 1) & (Length - 1);
    }
    // The sample with the running mean taken out, saturated to 16 bits.
    int32_t Remove(int32_t v) const;

    int32_t ring[Length] = {};
    int32_t index = 0;
    int32_t sum = 0;
};

class Ym2149 {
public:
    Ym2149(int32_t clockHz, int32_t divider, int32_t outputHz);
    void Reset();

    // Renders n >= 1 samples of the frame from the records at events (up to
    // the list's write position) into out, overwriting it. The first render
    // after a reset writes no samples and applies the records as
    // ApplyWithoutRendering does.
    void Render(const TimedEvent* events, int32_t* out, int32_t n);
    // A frame that produces no samples: its records are applied, in order and
    // without holding volumes, so the chip's state still follows the program.
    void ApplyWithoutRendering(const TimedEvent* events);

    // The register copies' low bytes into dst[0..13]; restartOut, when given,
    // receives whether R13 was written since the last call.
    void CopyRegisters(uint8_t* dst, uint8_t* restartOut);
    bool SaveRegisters(SnapshotStream& stream);
    bool LoadRegisters(SnapshotStream& stream);

    // Register setters (value: the byte written); channel 0-2 is A-C.
    void SetToneFine(int channel, uint32_t value);
    void SetToneCoarse(int channel, uint32_t value);
    void SetToneFineA(uint32_t v) { SetToneFine(0, v); }
    void SetToneFineB(uint32_t v) { SetToneFine(1, v); }
    void SetToneFineC(uint32_t v) { SetToneFine(2, v); }
    void SetToneCoarseA(uint32_t v) { SetToneCoarse(0, v); }
    void SetToneCoarseB(uint32_t v) { SetToneCoarse(1, v); }
    void SetToneCoarseC(uint32_t v) { SetToneCoarse(2, v); }
    void SetNoisePeriod(uint32_t value);
    void SetMixer(uint32_t value);
    void SetVolume(int channel, uint32_t value);
    void SetVolumeA(uint32_t v) { SetVolume(0, v); }
    void SetVolumeB(uint32_t v) { SetVolume(1, v); }
    void SetVolumeC(uint32_t v) { SetVolume(2, v); }
    void SetEnvelopeFine(uint32_t value);
    void SetEnvelopeCoarse(uint32_t value);
    void SetEnvelopeShape(uint32_t value);
    void SelectOutputTable();

    double baseStep = 0;  // cycles per output sample, in 1/4096 cycle
    uint32_t step = 0;
    uint8_t skipNextRender = 0;
    int32_t pendingVolume[3] = {0, 0, 0};  // -1: none
    uint8_t holdActive = 0;
    uint32_t holdTime = 0;
    int32_t outputRate = 0;
    uint32_t chipClock = 0;
    uint32_t regs[14] = {};
    uint32_t samplePosition = 0;
    uint32_t toneStep[3] = {};
    uint32_t tonePhase[3] = {};
    uint32_t fixedLevel[3] = {};
    uint32_t envelopeLevel = 0;
    const uint32_t* levelSource[3] = {};
    uint32_t toneDisable[3] = {};
    uint32_t noiseDisable[3] = {};
    uint32_t noiseStep = 0;
    uint32_t noiseAccumulator = 0;
    uint32_t noiseShift = 0;
    uint32_t noiseOutput = 0;
    uint32_t envelopeStep = 0;
    uint32_t envelopePhase = 0;
    uint32_t envelopeCycled = 0;
    uint32_t envelopeShape = 0;
    uint8_t envelopeRestarted = 0;
    uint8_t envelopeTable[16 * 64] = {};
    const YmMixTable* outputTable = nullptr;

private:
    void ApplyRecord(const TimedEvent& e);
    void ApplyDirect(const TimedEvent& e);
    void ApplyHeldVolumes();
    void SetToneStep(int channel);
    int32_t Sample();
};

// Built with the program's global objects (machine/global_objects.cpp).
extern Ym2149& g_ym;
extern DcFilter& g_ymDcFilter;
