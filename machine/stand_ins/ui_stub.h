// STAND-IN for the on-screen lines, the section profilers and the clock
// calibration of the user interface: what the start-up and the frame end use
// of them. Delete with ui_stub.cpp when they land.
#pragma once

#include <cstdint>

void CalibrateTscClock();

constexpr int OsdLineCount = 8;
constexpr int OsdTextCapacity = 128;

struct OsdLine {
    char text[OsdTextCapacity];
    uint32_t expiry;  // milliseconds
    bool permanent;
    bool blink;
    bool active;
};

extern OsdLine g_osdLines[OsdLineCount];

namespace Osd {
int AddLine(const char* text, int32_t durationMs, bool blink);
void SetLineText(int line, const char* text);
void Draw(uint8_t* pixels, int32_t halfPitch);
}  // namespace Osd

class SectionProfiler {
public:
    SectionProfiler();
    void Start();
    void Stop();
    double AverageMs() const { return average_; }

private:
    double average_ = 0;
};
