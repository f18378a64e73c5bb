// The snapshot page's tests start the idle test program, run a few frames
// and stop in the menu, with the page's boxes kept by a scripted host.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "recorders/avi_recorder.h"
#include "recorders/screenshot.h"
#include "recorders/sound_recorder.h"
#include "tests/machine/frame_fixture.h"
#include "tests/ui/menu_fixture.h"
#include "ui/main_window.h"
#include "ui/snapshot_page.h"

class SnapshotPageTest : public FrameTest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        g_menuDialogs = &dialogs;
        nCurrentSlot = -1;
        g_screenshotAsGif = 1;
        g_recordWav = 1;
        g_waitYmWrite = 1;
        g_soundRecording = 0;
        StartRom("idle");
        ASSERT_TRUE(Turns(3));
        g_runState = RunState::Menu;
    }
    void TearDown() override {
        if (g_aviRecorder.recording) g_aviRecorder.Stop();
        delete g_soundRecorder;
        g_soundRecorder = nullptr;
        g_menuDialogs = &HostMenuDialogs();
        FrameFixture::TearDown();
    }
    static bool Enabled(const SnapshotPage& p, int id) { return p.controls.Find(id)->enabled; }
    static const std::string& Text(const SnapshotPage& p, int id) { return p.controls.Find(id)->text; }

    MenuTest::ScriptedDialogs dialogs;
};
