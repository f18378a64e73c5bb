// The table of the machine's chunks. The order is the order of the chunks in
// a snapshot file: "MAIN", "SHOT", "68K!", "MFP!", "IT! ", "FDC!", "SHFT",
// "KEYB", "SND!", "RAM!", "BLT!", "DAC!", "ACIA".
#include "snapshot/registered_chunks.h"

#include "cpu/cpu_snapshot.h"
#include "floppy/fdc.h"
#include "input/acia.h"
#include "input/keyboard_command_state.h"
#include "machine/machine_chunks.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "machine/scheduler.h"
#include "recorders/screenshot.h"
#include "snapshot/snapshot_registry.h"
#include "sound/dma_sound.h"
#include "video/blitter.h"
#include "video/shifter.h"

void RegisterSnapshotChunks(SnapshotRegistry& registry) {
    struct Chunk {
        const char tag[5];
        SnapshotChunkFunction load, save;
        bool trialSafe;  // the load function changes nothing during a trial load
    };
    static const Chunk chunks[] = {
        {"MAIN", LoadMainChunk, SaveMainChunk, true},
        {"SHOT", LoadShotChunk, SaveShotChunk, false},
        {"68K!", LoadCpuChunk, SaveCpuChunk, true},
        {"MFP!", LoadMfpChunk, SaveMfpChunk, true},
        {"IT! ", LoadTimingChunk, SaveTimingChunk, true},
        {"FDC!", Fdc::LoadState, Fdc::SaveState, true},
        {"SHFT", LoadShifterChunk, SaveShifterChunk, true},
        {"KEYB", KeyboardCommandProcessor::LoadState, KeyboardCommandProcessor::SaveState, false},
        {"SND!", LoadSoundChunk, SaveSoundChunk, true},
        {"RAM!", LoadRamChunk, SaveRamChunk, true},
        {"BLT!", Blitter::LoadState, Blitter::SaveState, false},
        {"DAC!", DmaSound::LoadState, DmaSound::SaveState, true},
        {"ACIA", AciaPair::LoadState, AciaPair::SaveState, false},
    };
    for (const Chunk& c : chunks) registry.Register(SnapshotTag(c.tag), c.load, c.save, c.trialSafe);
}
