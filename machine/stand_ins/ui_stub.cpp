// STAND-IN on-screen lines and profilers (see ui_stub.h).
#include "machine/stand_ins/ui_stub.h"

#include <cstdio>

#include "host/host.h"

OsdLine g_osdLines[OsdLineCount];

void CalibrateTscClock() {}

namespace Osd {

int AddLine(const char* text, int32_t durationMs, bool blink) {
    int line = 0;
    for (int i = 0; i < OsdLineCount; ++i) {
        if (!g_osdLines[i].active) {
            line = i;
            break;
        }
    }
    OsdLine& l = g_osdLines[line];
    std::snprintf(l.text, sizeof l.text, "%s", text);
    l.permanent = durationMs < 0;
    l.expiry = l.permanent ? 0 : (g_host ? g_host->TimeMs() : 0) + static_cast<uint32_t>(durationMs);
    l.blink = blink;
    l.active = true;
    return line;
}

void SetLineText(int line, const char* text) {
    if (line >= 0 && line < OsdLineCount) std::snprintf(g_osdLines[line].text, OsdTextCapacity, "%s", text);
}

void Draw(uint8_t*, int32_t) {}

}  // namespace Osd

SectionProfiler::SectionProfiler() = default;
void SectionProfiler::Start() {}
void SectionProfiler::Stop() {}
