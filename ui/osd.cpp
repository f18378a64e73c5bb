// On-screen message lines: posting, expiry, blinking and the glyph loop.
#include "ui/osd.h"

#include <cstring>

#include "host/host.h"

OsdLine g_osdLines[OsdLineCount];

namespace {

uint32_t NowMs() { return g_host != nullptr ? g_host->TimeMs() : 0; }

// The millisecond clock wraps after 49 days; the line's end is compared as a
// signed distance so that a line posted just before the wrap still ends.
bool Reached(uint32_t now, int32_t expiry) { return static_cast<int32_t>(now - static_cast<uint32_t>(expiry)) >= 0; }

void CopyText(char* to, const char* text) {
    size_t n = text != nullptr ? std::strlen(text) : 0;
    if (n > static_cast<size_t>(OsdTextLength)) n = OsdTextLength;
    if (n != 0) std::memcpy(to, text, n);
    to[n] = '\0';
}

}  // namespace

namespace Osd {

int AddLine(const char* text, int32_t durationMs, bool blink) {
    int index = 0;
    for (int i = 0; i < OsdLineCount; ++i) {
        if (!g_osdLines[i].active) {
            index = i;
            break;
        }
    }
    OsdLine& line = g_osdLines[index];
    line.active = 1;
    line.expiryMs = OsdPermanent;
    if (durationMs >= 0) {
        line.expiryMs = static_cast<int32_t>(NowMs() + static_cast<uint32_t>(durationMs));
        // An end that falls on the permanent mark would never come: end 1 ms later.
        if (line.expiryMs == OsdPermanent) line.expiryMs = 0;
    }
    CopyText(line.text, text);
    line.blink = blink ? 1 : 0;
    return index;
}

void SetLineText(int index, const char* text) {
    if (index < 0 || index >= OsdLineCount || !g_osdLines[index].active) return;
    CopyText(g_osdLines[index].text, text);
}

void RemoveLine(int index) {
    if (index < 0 || index >= OsdLineCount) return;
    g_osdLines[index].active = 0;
}

void Draw(uint16_t* pixels, int32_t pitch) {
    const uint32_t now = NowMs();
    for (int i = 0; i < OsdLineCount; ++i) {
        OsdLine& line = g_osdLines[i];
        if (!line.active) continue;
        // Blinking: shown for 128 ms, hidden for 128 ms.
        if (!(line.blink == 1 && (now & 0x80) != 0)) DrawLine(i, pixels, pitch);
        if (line.expiryMs != OsdPermanent && Reached(now, line.expiryMs)) line.active = 0;
    }
}

void DrawLine(int index, uint16_t* pixels, int32_t pitch) {
    if (index < 0 || index >= OsdLineCount) return;
    const char* text = g_osdLines[index].text;
    for (int cell = 0; cell < OsdMaxDrawnChars && text[cell] != '\0'; ++cell) {
        const unsigned char c = static_cast<unsigned char>(text[cell]);
        if (c < 32 || c > 126) continue;
        const uint8_t* glyph = g_osdFont[c - 32];
        const int x = 16 + 16 * cell;
        for (int row = 0; row < 8; ++row) {
            uint16_t* out = pixels + static_cast<intptr_t>(index * 16 + row * 2) * pitch + x;
            const uint8_t bits = glyph[row];
            for (int column = 0; column < 8; ++column) {
                if (bits & (0x80 >> column)) out[2 * column] = out[2 * column + 1] = 0xFFFF;
            }
        }
    }
}

}  // namespace Osd
