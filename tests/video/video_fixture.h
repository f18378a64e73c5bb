// Common set-up of the video tests: the memory block, a cleared event list,
// default line windows, closed borders, and the renderer's tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "config/settings.h"
#include "machine/io_registers.h"
#include "machine/memory.h"
#include "machine/timed_events.h"
#include "video/frame_renderer.h"
#include "video/shifter.h"
#include "video/video_counter.h"

namespace VideoTest {

constexpr int32_t Line = 512;
// Frame cycle of line l, position p.
constexpr int32_t At(int32_t l, int32_t p) { return l * Line + p; }

class VideoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        static bool tables = (FrameRenderer::BuildColourTable(), FrameRenderer::BuildPlaneTables(), true);
        (void)tables;
        FreeEmulatedMemory();
        ASSERT_TRUE(AllocateEmulatedMemory());
        Machine = 0;
        bUseTexture = 0;
        g_softwareMode = 0;
        g_shifterRegs.fill(0);
        g_shifterRegs[ShifterReg::Sync] = 2;  // 50 Hz
        g_displayEnabled = g_topBorderOpen = g_bottomBorderOpen = 0;
        g_videoBase = g_videoCounter = 0;
        g_renderResolution = 0;
        g_frameIs50Hz = 2;
        FrameRenderer::Reset();
        VideoCounter::ResetLineWindows();
        TimedEvents::RestartVideoList();
    }
    void TearDown() override { FreeEmulatedMemory(); }

    static std::vector<TimedEvent> Events() { return {g_videoEvents, g_videoEventWrite}; }
    static int32_t KindOf(const TimedEvent& e) { return e.kind & 0xFFFF; }
    static int32_t Kind(VideoEventType t) { return static_cast<int32_t>(t); }
};

}  // namespace VideoTest
