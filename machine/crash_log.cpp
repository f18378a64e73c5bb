// The crash log "crashLog.txt": twelve lines, each ending in CR LF.
#include "machine/crash_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "cpu/cpu.h"
#include "files/atomic_file.h"
#include "files/shown.h"
#include "files/working_names.h"
#include "machine/memory.h"

namespace {

uint16_t RamWord(uint32_t address) {
    uint16_t w;
    std::memcpy(&w, g_ramBase + address, 2);
    return w;
}

// One line of the log; every line is far shorter than the buffer.
__attribute__((format(printf, 2, 3))) void AddLine(std::string& text, const char* format, ...) {
    char line[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) text.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

}  // namespace

void WriteCrashLog(const char* path) {
    // Another user's file at the log's name, in a folder anyone may write, is
    // not this user's log to write over.
    if (!AtomicFile::MayUseHere(path)) return;
    // Explicit CR LF: the log reads the same on every host.
    std::string text;
    AddLine(text, "PC: $%08x  SR: $%04x\r\n", g_cpu.pc, static_cast<unsigned>(g_cpu.sr));
    for (int n = 0; n < 8; ++n) AddLine(text, "D%d: $%08x  A%d: $%08x\r\n", n, g_cpu.d[n], n, g_cpu.a[n]);
    AddLine(text, "ASP: $%08x\r\n", g_cpu.otherStackPointer);
    AddLine(text, "Odometer: $%08x\r\n", static_cast<uint32_t>(g_cpu.odometer));
    const uint32_t frames = (uint32_t{RamWord(0x466)} << 16) | RamWord(0x468);
    AddLine(text, "$466 = $%08x\r\n", frames);
    std::string why;
    if (AtomicFile::Write(path, text, {}, nullptr, &why)) return;
    if (why.empty()) why = std::strerror(errno);
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, AtomicFile::Shown(path).c_str(),
                 why.c_str());
}
