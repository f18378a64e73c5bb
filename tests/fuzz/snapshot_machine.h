// The machine that the snapshot fuzz targets load into, and their seed maker
// saves: the memory block with its region lists, the keyboard processor and
// every registered chunk, 512 KB of RAM, no disk and no TOS image. Busy()
// gives its chips and RAM some state worth saving.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "cpu/cpu.h"
#include "input/keyboard_processor.h"
#include "machine/global_objects.h"
#include "machine/io_registers.h"
#include "machine/machine_reset.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "debugger/stop_settings.h"
#include "snapshot/registered_chunks.h"
#include "snapshot/snapshot_registry.h"

namespace SnapshotFuzz {

inline void BuildMachine() {
    static bool built = false;
    if (built) return;
    built = true;
    GlobalObjects::Construct();
    AllocateEmulatedMemory();
    BuildRegionLists();
    Cpu::BuildOpcodeTable();
    RAMSize = 0;
    SetRamSize(0);
    DriveA[0] = '\0';
    KeyboardProcessor::Init();
    RegisterSnapshotChunks(g_snapshotRegistry);
    // Reset vectors at the ROM's start: stack 0x7000, PC 0xFC0030.
    const uint16_t vectors[4] = {0x0000, 0x7000, 0x00FC, 0x0030};
    std::memcpy(g_romBase, vectors, sizeof vectors);
    ResetMachine(true);
}

inline void Busy() {
    for (uint32_t a = 0x1000; a < 0x1800; a += 2) {
        const uint16_t w = static_cast<uint16_t>(a * 2654435761u >> 16);
        std::memcpy(g_ramBase + a, &w, 2);
    }
    for (int i = 0; i < 8; ++i) {
        g_cpu.d[i] = 0x11111111u * static_cast<uint32_t>(i);
        g_cpu.a[i] = 0x1000u + 0x100u * static_cast<uint32_t>(i);
    }
    g_cpu.odometer = 1234;
    g_breakpointCount = 3;
    for (int i = 0; i < 3; ++i) g_breakpoints[i] = 0xFC0100 + 4 * i;
    Mfp68901::WriteRegister(MfpReg::Tadr, 96, 0);
    Mfp68901::WriteRegister(MfpReg::Tacr, 7, 0);
    Mfp68901::WriteRegister(MfpReg::Iera, 0x20, 0);
    Mfp68901::AdvanceTimers(5000);
    g_shifterRegs[0x60] = 1;
}

inline std::vector<uint8_t> SaveMachine() {
    std::vector<uint8_t> bytes;
    SnapshotStream s;
    s.OpenMemory(&bytes, true);
    g_snapshotRegistry.SaveTo(s);
    return bytes;
}

}  // namespace SnapshotFuzz
