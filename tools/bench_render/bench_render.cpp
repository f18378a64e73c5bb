// bench-render: times FrameRenderer::RenderFrame on two frames of our own,
// in line modes 0, 1 and 3 and texture mode: "still", a low-resolution
// pattern of 16 lines with no records (drawn from the kept lines after the
// second frame), and "redraw", the same pattern rewritten during the frame
// by 16000 screen word writes, 4 cycles apart in runs of 16 (as a program
// drawing with MOVEM does). After every frame the 800 x 600 surface is
// copied once, as a display's present reads it. Prints the median time of a
// frame over batches and the best batch's, with and without that copy (on a
// busy machine the best batch is the steadier figure). `bench-render N`
// draws N frames of each kind once and prints nothing, for a profiler.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "config/settings.h"
#include "machine/io_registers.h"
#include "machine/memory.h"
#include "machine/timed_events.h"
#include "video/frame_renderer.h"
#include "video/shifter.h"
#include "video/video_counter.h"

namespace {

int Batches = 15;
int FramesPerBatch = 200;
constexpr int32_t Pitch = 1600;

uint8_t g_pattern[ScreenCopyBytes];
std::vector<TimedEvent> g_redrawEvents;

void SetUpMachine() {
    FrameRenderer::BuildColourTable();
    FrameRenderer::BuildPlaneTables();
    AllocateEmulatedMemory();
    g_shifterRegs.fill(0);
    g_shifterRegs[ShifterReg::Sync] = 2;
    g_displayEnabled = g_topBorderOpen = g_bottomBorderOpen = 0;
    g_videoBase = g_videoCounter = 0;
    g_renderResolution = 0;
    FrameRenderer::Reset();
    VideoCounter::ResetLineWindows();
    for (int i = 0; i < 16; ++i) {
        const uint32_t w = static_cast<uint32_t>(i * 0x111) & 0x777;
        g_renderPalette[i] = g_renderPaletteLatched[i] = g_colourTable[(w >> 8) | ((w & 0xFF) << 8)] * 0x10001u;
    }
    // Pixel (x, y) has colour (x + y) & 15.
    for (int y = 0; y < 200; ++y)
        for (int c = 0; c < 20; ++c)
            for (int p = 0; p < 4; ++p) {
                uint16_t w = 0;
                for (int j = 0; j < 16; ++j) w |= static_cast<uint16_t>((((16 * c + j + y) & 15) >> p & 1) << (15 - j));
                std::memcpy(g_pattern + 160 * y + 8 * c + 2 * p, &w, 2);
            }
    TimedEvents::RestartVideoList();
    int32_t cycle = 20000;
    for (int run = 0; run < 1000; ++run) {
        for (int k = 0; k < 16; ++k) {
            const uint32_t address = static_cast<uint32_t>(run * 32 + 2 * k) % 32000;
            uint16_t word;
            std::memcpy(&word, g_pattern + address, 2);
            const uint32_t kind = (uint32_t{static_cast<uint16_t>(word ^ 0x5A5A)} << 16) |
                                  static_cast<uint32_t>(VideoEventType::ScreenWordWrite);
            TimedEvents::AppendVideo(cycle, static_cast<int32_t>(kind), static_cast<int32_t>(address));
            cycle += 4;
        }
        cycle += 76;
    }
    TimedEvents::EndVideoList();
    g_redrawEvents.assign(g_videoEvents, g_videoEventWrite + 1);
    TimedEvents::RestartVideoList();
}

struct Times {
    double median, best;
};

Times FrameNs(bool redraw, bool present, std::vector<uint32_t>& surface, std::vector<uint32_t>& shown) {
    std::vector<double> times;
    FrameRenderer::ForgetStillFrame();
    for (int b = 0; b < Batches; ++b) {
        double total = 0;
        for (int f = 0; f < FramesPerBatch; ++f) {
            std::memcpy(g_screenCopy, g_pattern, ScreenCopyBytes);
            if (redraw) {
                std::copy(g_redrawEvents.begin(), g_redrawEvents.end(), g_videoEvents);
                g_videoEventWrite = g_videoEvents + (g_redrawEvents.size() - 1);
            } else {
                TimedEvents::RestartVideoList();
                TimedEvents::EndVideoList();
            }
            const auto start = std::chrono::steady_clock::now();
            FrameRenderer::RenderFrame(reinterpret_cast<uint8_t*>(surface.data()), g_screenCopy, Pitch);
            if (present) std::memcpy(shown.data(), surface.data(), surface.size() * 4);
            total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        }
        times.push_back(total / FramesPerBatch);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[0]};
}

}  // namespace

int main(int argc, char** argv) {
    const bool profile = argc > 1;
    if (profile) {
        Batches = 1;
        FramesPerBatch = std::atoi(argv[1]);
    }
    SetUpMachine();
    std::vector<uint32_t> surface(600 * OutputLineWords), shown(surface.size());
    struct SetUp {
        const char* name;
        int mode, texture;
    };
    const SetUp setUps[] = {{"mode-0", 0, 0}, {"mode-1", 1, 0}, {"mode-3", 3, 0}, {"texture", 0, 1}};
    for (bool redraw : {false, true})
        for (const SetUp& s : setUps) {
            g_softwareMode = s.mode;
            bUseTexture = s.texture;
            if (profile) {
                FrameNs(redraw, false, surface, shown);
                continue;
            }
            const Times alone = FrameNs(redraw, false, surface, shown);
            const Times withPresent = FrameNs(redraw, true, surface, shown);
            std::printf("%-6s %-8s median %7.0f best %7.0f ns a frame; with the present copy %7.0f best %7.0f\n",
                        redraw ? "redraw" : "still", s.name, alone.median, alone.best, withPresent.median,
                        withPresent.best);
        }
    FreeEmulatedMemory();
    return 0;
}
