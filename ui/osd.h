// On-screen message lines: eight short texts that any part of the program
// posts and that are drawn with a built-in 8x8 font straight into the
// emulated picture (RGB565, white, top left). A line can expire after a
// while, stay until removed, and blink.
#pragma once

#include <cstdint>

constexpr int OsdLineCount = 8;
constexpr int OsdTextLength = 138;                  // characters a line keeps
constexpr int OsdTextCapacity = OsdTextLength + 1;  // with its NUL
constexpr int OsdMaxDrawnChars = 49;                // cells of 16 pixels from x = 16 below x = 800
constexpr int32_t OsdPermanent = -1;

struct OsdLine {
    uint8_t active;
    char text[OsdTextCapacity];
    int32_t expiryMs;  // the millisecond clock's value at which the line ends, or OsdPermanent
    int32_t blink;     // 1 for a blinking line
};

extern OsdLine g_osdLines[OsdLineCount];

// 95 glyphs for the characters 32 to 126, one byte per pixel row from the top,
// the most significant bit leftmost.
extern const uint8_t g_osdFont[95][8];

namespace Osd {

// Posts a line in the first free slot (slot 0 when all eight are busy); a
// duration below 0 makes it permanent. The text is cut to 138 characters.
int AddLine(const char* text, int32_t durationMs, bool blink);
// Replaces the text of an active line; nothing for a bad index or an inactive line.
void SetLineText(int index, const char* text);
// Makes a line inactive; nothing for a bad index.
void RemoveLine(int index);
// Draws every active line into the picture (pitch in pixels) and retires
// the lines whose time is up, after their last drawing.
void Draw(uint16_t* pixels, int32_t pitch);
void DrawLine(int index, uint16_t* pixels, int32_t pitch);

}  // namespace Osd
