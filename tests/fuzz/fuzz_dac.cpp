// The "DAC!" body from a snapshot: whatever it holds, the DMA sound engine
// then runs frames within its bounds, and the generator's register block of
// the sound chunk loads into a playable YM2149.
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/memory.h"
#include "machine/scheduler.h"
#include "snapshot/snapshot_stream.h"
#include "sound/audio_mixer.h"
#include "sound/dma_sound.h"
#include "sound/ym2149.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// fmemopen wants memory it may write to, hence the copy, which is declared before the stream so
// that it is destroyed after it. Empty input counts as a failed load.
bool Load(const uint8_t* data, size_t size, bool (*load)(SnapshotStream&)) {
    if (size == 0) return false;
    std::vector<uint8_t> copy(data, data + size);
    SnapshotStream stream;
    if (!stream.Attach(fmemopen(copy.data(), copy.size(), "rb"), false)) return false;
    return load(stream);
}

Ym2149& Generator() {
    // Built once and kept for the whole run, so each input does not pay for a new generator.
    static Ym2149* const ym = new Ym2149(8021248, 4, 44100);
    return *ym;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool memory = AllocateEmulatedMemory();
    FUZZ_CHECK(memory);
    // The engine starts from zero for each input, so that a finding does not depend on the inputs
    // before it.
    g_dmaSound = {};
    DmaSound::StartFrame();
    if (Load(data, size, DmaSound::LoadState)) {
        const DmaSoundEngine& e = g_dmaSound;
        FUZZ_CHECK(e.samplePeriod > 0);
        FUZZ_CHECK(e.frameStart >= 0 && e.frameStart <= 0x3FFFFF);
        FUZZ_CHECK(e.frameEnd >= 0 && e.frameEnd <= 0x3FFFFF);
        FUZZ_CHECK(g_dmaVolumeLeft >= 0 && g_dmaVolumeLeft <= 256);
        FUZZ_CHECK(g_dmaVolumeRight >= 0 && g_dmaVolumeRight <= 256);
        static int32_t stereo[MixCapacity * 2];
        // The second frame starts from whatever the first one left behind, which a single frame
        // would not try.
        for (int frame = 0; frame < 2; ++frame) {
            DmaSound::RunFrame();
            FUZZ_CHECK(e.sampleCount >= 0 && e.sampleCount <= DmaSamplesPerFrame);
            std::memset(stereo, 0, sizeof stereo);
            DmaSound::MixInto(stereo, 882);
            DmaSound::StartFrame();
        }
    }
    // The same bytes as the generator's registers.
    Ym2149& ym = Generator();
    // Only a lambda without captures converts to the plain function pointer that Load takes, so it
    // calls Generator() again instead of using `ym`.
    if (Load(data, size, [](SnapshotStream& s) { return Generator().LoadRegisters(s); })) {
        for (int r = 0; r < 14; ++r) FUZZ_CHECK(ym.regs[r] <= 0xFF);
        static int32_t out[882];
        // The event list is started and ended with nothing between, so the sound comes from the
        // loaded registers alone.
        TimedEvents::RestartYmList();
        TimedEvents::EndYmList();
        ym.Render(g_ymEvents, out, 882);
        for (int32_t v : out) FUZZ_CHECK(v >= -32768 && v <= 32767);
    }
    return 0;
}
