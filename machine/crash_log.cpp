// The crash log "crashLog.txt": twelve lines, each ending in CR LF.
#include "machine/crash_log.h"

#include <cstdio>
#include <cstring>

#include "cpu/cpu.h"
#include "machine/memory.h"

namespace {

uint16_t RamWord(uint32_t address) {
    uint16_t w;
    std::memcpy(&w, g_ramBase + address, 2);
    return w;
}

}  // namespace

void WriteCrashLog(const char* path) {
    // Binary mode with explicit CR LF: the log reads the same on every host.
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return;
    std::fprintf(f, "PC: $%08x  SR: $%04x\r\n", g_cpu.pc, static_cast<unsigned>(g_cpu.sr));
    for (int n = 0; n < 8; ++n) std::fprintf(f, "D%d: $%08x  A%d: $%08x\r\n", n, g_cpu.d[n], n, g_cpu.a[n]);
    std::fprintf(f, "ASP: $%08x\r\n", g_cpu.otherStackPointer);
    std::fprintf(f, "Odometer: $%08x\r\n", static_cast<uint32_t>(g_cpu.odometer));
    const uint32_t frames = (uint32_t{RamWord(0x466)} << 16) | RamWord(0x468);
    std::fprintf(f, "$466 = $%08x\r\n", frames);
    std::fclose(f);
}
