// Test bench for the menu pages' models: a dialog service that records every
// box and file request and answers from a script (or from names typed into
// the chooser model), the global objects and the emulated memory that resets
// need, and the settings the pages read put back to their start values.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "config/settings.h"
#include "cpu/cpu.h"
#include "host/headless_host.h"
#include "machine/app.h"
#include "machine/global_objects.h"
#include "machine/memory.h"
#include "ui/compression_dialog.h"
#include "ui/file_chooser.h"
#include "ui/menu_actions.h"

namespace MenuTest {

struct Box {
    std::string text, caption;
    MessageStyle style;
    bool operator==(const Box& o) const { return text == o.text && caption == o.caption && style == o.style; }
};

inline std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "{\"" << b.text << "\", \"" << b.caption << "\", " << static_cast<int>(b.style) << "}";
}

class ScriptedDialogs : public MenuDialogs {
public:
    std::vector<Box> boxes;
    std::deque<MessageAnswer> answers;  // for Yes/No boxes; No when empty
    std::vector<FileRequest> requests;
    std::deque<std::string> files;  // chosen paths; cancel when empty
    std::vector<std::string> compressions;  // each compression dialog shown, as Describe() gives it
    std::deque<int> compressionChoices;     // the entry taken, -1 to cancel; the preselected one when empty
    // Names typed into the real chooser model opened on typedFolder, taken
    // before `files`: the page's own request decides what they become.
    std::deque<std::string> typed;
    std::string typedFolder;

    MessageAnswer Message(const char* text, const char* caption, MessageStyle style) override {
        boxes.push_back({text, caption, style});
        if (style != MessageStyle::YesNo && style != MessageStyle::QuestionYesNo) return MessageAnswer::Ok;
        if (answers.empty()) return MessageAnswer::No;
        const MessageAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    bool ChooseFile(const FileRequest& request, std::string& path, bool& replace) override {
        requests.push_back(request);
        replace = false;
        if (!typed.empty()) {
            FileRequest r = request;
            r.folder = typedFolder;
            FileChooser chooser(r);
            chooser.name = typed.front();
            typed.pop_front();
            if (!chooser.Accept()) return false;
            path = chooser.Result();
            replace = chooser.Replace();
            return true;
        }
        if (files.empty()) return false;
        path = files.front();
        files.pop_front();
        return true;
    }
    bool ChooseCompression(CompressionDialog& dialog) override {
        compressions.push_back(dialog.Describe());
        if (compressionChoices.empty()) return true;
        const int choice = compressionChoices.front();
        compressionChoices.pop_front();
        if (choice < 0) return false;
        dialog.Select(choice);
        return true;
    }
};

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalObjects::Construct();
        g_host = &host;
        ASSERT_TRUE(AllocateEmulatedMemory());
        BuildRegionLists();
        Cpu::BuildOpcodeTable();
        g_menuDialogs = &dialogs;
        g_hoveredTab = -1;
        g_quitPosted = false;
        g_runState = RunState::Menu;
        g_runStateEntered = RunState::Menu;
        Directory[0] = DriveA[0] = '\0';
        AutoInsertDiskA = 0;
        AutoAskReset = 0;
        FloppyAProtected = 0;
        bConfirmQuit = 1;
    }
    void TearDown() override {
        g_menuDialogs = &HostMenuDialogs();
        g_driveA.Eject();
        FreeEmulatedMemory();
        GlobalObjects::Destroy();
        g_host = nullptr;
    }

    HeadlessHost host;
    ScriptedDialogs dialogs;
};

}  // namespace MenuTest
