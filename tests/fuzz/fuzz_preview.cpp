// The slots' preview reader: it walks any file by the chunks' lengths and
// runs only the preview chunk's loader, which leaves the rest of the machine
// alone.
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/snapshot_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t pc = [] {
        SnapshotFuzz::BuildMachine();
        g_cpu.pc = 0x12345678;
        g_breakpointCount = 0;
        return g_cpu.pc;
    }();
    std::vector<uint8_t> file(data, data + size);
    SnapshotStream s;
    s.OpenMemory(&file, false);
    g_snapshotRegistry.ReadPreviewFrom(s);
    FUZZ_CHECK(g_cpu.pc == pc && g_breakpointCount == 0 && RAMSize == 0);
    return 0;
}
