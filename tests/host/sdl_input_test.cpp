// The SDL input devices: every key of a PC keyboard from SDL's scan code to
// the ST scan code host input sends (or to the emulator's own shortcut), the
// axis scale, and a game controller made with SDL's virtual joysticks under
// the dummy video driver, whose axis and button changes reach joystick 1 of
// the running machine.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/sdl_host.h"
#include "host/sdl_input.h"
#include "input/host_input.h"
#include "tests/machine/frame_fixture.h"

namespace {

struct PcKey {
    SDL_Scancode scancode;
    uint8_t st;        // the ST scan code sent, 0 for none
    uint8_t shortcut;  // the key code the emulator itself reads, or 0
};

// A 105-key PC keyboard, row by row, with the ST key each one is.
const PcKey kPcKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0},
    {SDL_SCANCODE_F1, 0x3B, 0},
    {SDL_SCANCODE_F2, 0x3C, 0},
    {SDL_SCANCODE_F3, 0x3D, 0},
    {SDL_SCANCODE_F4, 0x3E, 0},
    {SDL_SCANCODE_F5, 0x3F, 0},
    {SDL_SCANCODE_F6, 0x40, 0},
    {SDL_SCANCODE_F7, 0x41, 0},
    {SDL_SCANCODE_F8, 0x42, 0},
    {SDL_SCANCODE_F9, 0x43, 0},
    {SDL_SCANCODE_F10, 0x44, 0},
    {SDL_SCANCODE_F11, 0, 0x57},
    {SDL_SCANCODE_F12, 0, 0x58},
    {SDL_SCANCODE_PRINTSCREEN, 0x62, 0},  // Help
    {SDL_SCANCODE_SCROLLLOCK, 0x61, 0},   // Undo
    {SDL_SCANCODE_PAUSE, 0, 0xC5},
    {SDL_SCANCODE_GRAVE, 0x29, 0},
    {SDL_SCANCODE_1, 0x02, 0},
    {SDL_SCANCODE_2, 0x03, 0},
    {SDL_SCANCODE_3, 0x04, 0},
    {SDL_SCANCODE_4, 0x05, 0},
    {SDL_SCANCODE_5, 0x06, 0},
    {SDL_SCANCODE_6, 0x07, 0},
    {SDL_SCANCODE_7, 0x08, 0},
    {SDL_SCANCODE_8, 0x09, 0},
    {SDL_SCANCODE_9, 0x0A, 0},
    {SDL_SCANCODE_0, 0x0B, 0},
    {SDL_SCANCODE_MINUS, 0x0C, 0},
    {SDL_SCANCODE_EQUALS, 0x0D, 0},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0},
    {SDL_SCANCODE_TAB, 0x0F, 0},
    {SDL_SCANCODE_Q, 0x10, 0},
    {SDL_SCANCODE_W, 0x11, 0},
    {SDL_SCANCODE_E, 0x12, 0},
    {SDL_SCANCODE_R, 0x13, 0},
    {SDL_SCANCODE_T, 0x14, 0},
    {SDL_SCANCODE_Y, 0x15, 0},
    {SDL_SCANCODE_U, 0x16, 0},
    {SDL_SCANCODE_I, 0x17, 0},
    {SDL_SCANCODE_O, 0x18, 0},
    {SDL_SCANCODE_P, 0x19, 0},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0},
    {SDL_SCANCODE_RETURN, 0x1C, 0},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, 0},
    {SDL_SCANCODE_A, 0x1E, 0},
    {SDL_SCANCODE_S, 0x1F, 0},
    {SDL_SCANCODE_D, 0x20, 0},
    {SDL_SCANCODE_F, 0x21, 0},
    {SDL_SCANCODE_G, 0x22, 0},
    {SDL_SCANCODE_H, 0x23, 0},
    {SDL_SCANCODE_J, 0x24, 0},
    {SDL_SCANCODE_K, 0x25, 0},
    {SDL_SCANCODE_L, 0x26, 0},
    {SDL_SCANCODE_SEMICOLON, 0x27, 0},
    {SDL_SCANCODE_APOSTROPHE, 0x28, 0},
    {SDL_SCANCODE_BACKSLASH, 0x2B, 0},
    {SDL_SCANCODE_LSHIFT, 0x2A, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 0, 0},
    {SDL_SCANCODE_Z, 0x2C, 0},
    {SDL_SCANCODE_X, 0x2D, 0},
    {SDL_SCANCODE_C, 0x2E, 0},
    {SDL_SCANCODE_V, 0x2F, 0},
    {SDL_SCANCODE_B, 0x30, 0},
    {SDL_SCANCODE_N, 0x31, 0},
    {SDL_SCANCODE_M, 0x32, 0},
    {SDL_SCANCODE_COMMA, 0x33, 0},
    {SDL_SCANCODE_PERIOD, 0x34, 0},
    {SDL_SCANCODE_SLASH, 0x35, 0},
    {SDL_SCANCODE_RSHIFT, 0x36, 0},
    {SDL_SCANCODE_LCTRL, 0x1D, 0},
    {SDL_SCANCODE_LGUI, 0, 0},
    {SDL_SCANCODE_LALT, 0x38, 0},
    {SDL_SCANCODE_SPACE, 0x39, 0},
    {SDL_SCANCODE_RALT, 0, 0},
    {SDL_SCANCODE_RGUI, 0, 0},
    {SDL_SCANCODE_APPLICATION, 0, 0},
    {SDL_SCANCODE_RCTRL, 0, 0x9D},
    // The block above the arrows: Insert, Home as cursor up, Page Up as
    // Delete; Delete, End and Page Down as cursor left, down and right.
    {SDL_SCANCODE_INSERT, 0x52, 0},
    {SDL_SCANCODE_HOME, 0x48, 0},
    {SDL_SCANCODE_PAGEUP, 0x53, 0},
    {SDL_SCANCODE_DELETE, 0x4B, 0},
    {SDL_SCANCODE_END, 0x50, 0},
    {SDL_SCANCODE_PAGEDOWN, 0x4D, 0},
    // The arrows are joystick 1 (the default setting).
    {SDL_SCANCODE_UP, 0, 0},
    {SDL_SCANCODE_LEFT, 0, 0},
    {SDL_SCANCODE_DOWN, 0, 0},
    {SDL_SCANCODE_RIGHT, 0, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0, 0},
    {SDL_SCANCODE_KP_DIVIDE, 0x65, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 0x66, 0},
    {SDL_SCANCODE_KP_MINUS, 0x4A, 0},
    {SDL_SCANCODE_KP_7, 0x67, 0},
    {SDL_SCANCODE_KP_8, 0x68, 0},
    {SDL_SCANCODE_KP_9, 0x69, 0},
    {SDL_SCANCODE_KP_PLUS, 0x4E, 0},
    {SDL_SCANCODE_KP_4, 0x6A, 0},
    {SDL_SCANCODE_KP_5, 0x6B, 0},
    {SDL_SCANCODE_KP_6, 0x6C, 0},
    {SDL_SCANCODE_KP_1, 0x6D, 0},
    {SDL_SCANCODE_KP_2, 0x6E, 0},
    {SDL_SCANCODE_KP_3, 0x6F, 0},
    {SDL_SCANCODE_KP_ENTER, 0, 0},
    {SDL_SCANCODE_KP_0, 0x70, 0},
    {SDL_SCANCODE_KP_PERIOD, 0, 0},
};

TEST(SdlInputKeys, EveryPcKeyIsItsStKeyOrTheEmulatorsShortcut) {
    HeadlessHost window;
    ASSERT_TRUE(HostInput::Init(&window));
    ASSERT_EQ(std::size(kPcKeys), 105u);
    std::vector<uint8_t> sdlKeys(SDL_NUM_SCANCODES);
    for (const PcKey& k : kPcKeys) {
        std::fill(sdlKeys.begin(), sdlKeys.end(), 0);
        sdlKeys[k.scancode] = 1;
        uint8_t state[256];
        SdlInput::TranslateKeys(sdlKeys.data(), SDL_NUM_SCANCODES, state);
        int down = 0, key = -1;
        for (int i = 0; i < 256; ++i)
            if (state[i] == 0x80) ++down, key = i;
        const char* name = SDL_GetScancodeName(k.scancode);
        // Every key has a place in the state, even one the ST has no key for.
        ASSERT_EQ(down, 1) << name;
        EXPECT_EQ(g_scanCodeTable[key], k.st) << name;
        if (k.shortcut != 0) {
            EXPECT_EQ(key, k.shortcut) << name;
        }
    }
    HostInput::Release();
}

TEST(SdlInputAxes, ScaleToThousandAndTheThresholdsSitAtHalf) {
    struct Case {
        int sdl;
        int32_t scaled;
    };
    const Case cases[] = {{0, 0},       {32767, 1000}, {-32768, -1000}, {-32767, -1000},
                          {16384, 500}, {16417, 501},  {-16384, -500},  {-16417, -501}};
    for (const Case& c : cases) EXPECT_EQ(SdlInput::ScaleAxis(c.sdl), c.scaled) << c.sdl;
}

// The machine on the SDL host with the recording test program, which keeps
// every byte the keyboard ACIA receives.
class SdlRecorderTest : public FrameTest::FrameFixture {
protected:
    void TearDown() override {
        FrameFixture::TearDown();
        g_mainWindow = nullptr;
    }

    // The bytes received since the last call.
    std::vector<uint8_t> Take() {
        const uint32_t count = Long(Mailbox + 4);
        std::vector<uint8_t> bytes;
        for (uint32_t i = taken_; i < count; ++i) bytes.push_back(StByte(g_ramBase, 0x1000 + i));
        taken_ = count;
        return bytes;
    }

    // Outlives the shutdown in TearDown.
    SdlHost sdl;
    uint32_t taken_ = 0;
};

// In a window of the dummy driver, with a virtual controller attached before
// the start.
class SdlControllerTest : public SdlRecorderTest, public ::testing::WithParamInterface<SDL_JoystickType> {
protected:
    static void SetUpTestSuite() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        // The dummy driver's window never has the focus, and SDL ignores a
        // controller while its program is in the background.
        ::setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    }
    void SetUp() override {
        SdlRecorderTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        const bool pad = GetParam() == SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        device_ = SDL_JoystickAttachVirtual(GetParam(), pad ? SDL_CONTROLLER_AXIS_MAX : 2,
                                            pad ? SDL_CONTROLLER_BUTTON_MAX : 1, 0);
        ASSERT_GE(device_, 0) << SDL_GetError();
        stick_ = SDL_JoystickOpen(device_);
        ASSERT_NE(stick_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        SdlRecorderTest::TearDown();
        if (stick_ != nullptr) SDL_JoystickClose(stick_);
        if (SDL_JoystickIsVirtual(device_)) SDL_JoystickDetachVirtual(device_);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    int device_ = -1;
    SDL_Joystick* stick_ = nullptr;
};

TEST_P(SdlControllerTest, AxisAndButtonChangesReachJoystickOne) {
    ScratchDir::Write("run.ini", FrameTest::SettingsText(FrameTest::RomPath("acia_record"), "bUseJoystick=1\n"));
    ASSERT_FALSE(Start("-autorun run.ini", &sdl).has_value());
    ASSERT_EQ(g_joystickPresent, 1);
    ASSERT_TRUE(Turns(5));
    ASSERT_EQ(Take(), std::vector<uint8_t>{0xF1});

    struct Step {
        Sint16 x, y;
        Uint8 fire;
        uint8_t directions, portFire;
        std::vector<uint8_t> sent;
    };
    // In mouse mode joystick 1's fire is the right mouse button.
    const Step steps[] = {
        {32767, 0, 0, 0x08, 0, {0xFF, 0x08}},   {16384, 0, 0, 0x00, 0, {0xFF, 0x00}},  // exactly half way: no direction
        {0, -32768, 0, 0x01, 0, {0xFF, 0x01}},  {-20000, 20000, 0, 0x06, 0, {0xFF, 0x06}},
        {0, 0, 0, 0x00, 0, {0xFF, 0x00}},       {0, 0, 1, 0x00, 1, {0xF9, 0x00, 0x00}},
        {0, 0, 0, 0x00, 0, {0xF8, 0x00, 0x00}},
    };
    for (const Step& s : steps) {
        SDL_JoystickSetVirtualAxis(stick_, 0, s.x);
        SDL_JoystickSetVirtualAxis(stick_, 1, s.y);
        SDL_JoystickSetVirtualButton(stick_, 0, s.fire);
        ASSERT_TRUE(Turns(3));
        EXPECT_EQ(g_inputPorts.port1Directions, s.directions) << s.x << "," << s.y;
        EXPECT_EQ(g_inputPorts.port1Fire, s.portFire) << s.x << "," << s.y;
        EXPECT_EQ(Take(), s.sent) << s.x << "," << s.y;
    }

    // Unplugged while held right: every read fails, joystick 1 lets go.
    SDL_JoystickSetVirtualAxis(stick_, 0, 32767);
    ASSERT_TRUE(Turns(3));
    EXPECT_EQ(g_inputPorts.port1Directions, 0x08);
    SDL_JoystickClose(stick_);
    stick_ = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(device_), 0);
    ASSERT_TRUE(Turns(3));
    EXPECT_EQ(g_joystickBits, 0);
    EXPECT_EQ(g_inputPorts.port1Directions, 0);
}

// In a real window on an X server: only there does the window have the
// keyboard's focus (the dummy driver's never has it, and every keyboard read
// fails). Run by under_x.py; skipped under any other video driver.
class SdlKeyboardOnX : public SdlRecorderTest {
protected:
    void SetUp() override {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (driver == nullptr || std::string(driver) != "x11")
            GTEST_SKIP() << "needs SDL_VIDEODRIVER=x11 and an X server of its own (under_x.py)";
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        SdlRecorderTest::SetUp();
    }

    // A key press as the window system queues it; SDL's own key state stays
    // up, so it is a key tapped between two reads.
    static void Tap(SDL_Scancode scancode) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = scancode;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    static bool MatrixHasPress() {
        for (int row = 1; row <= 15; ++row)
            if (g_keyboardSpace[KeyMatrixBase + row] != 0xFF) return true;
        return false;
    }
};

TEST_F(SdlKeyboardOnX, KeyTappedWhileStoppedIsNotPressedAtTheFirstRead) {
    ScratchDir::Write("run.ini", FrameTest::SettingsText(FrameTest::RomPath("acia_record")));
    ASSERT_FALSE(Start("-autorun run.ini", &sdl).has_value());
    ASSERT_EQ(g_runState, RunState::Running);
    // Without a window manager SDL gives its window the focus itself; the
    // event arrives with the next turns.
    const Uint32 deadline = SDL_GetTicks() + 30000;
    while (!(SDL_GetWindowFlags(sdl.Window()) & SDL_WINDOW_INPUT_FOCUS) && SDL_GetTicks() < deadline)
        ASSERT_TRUE(Turns(1));
    ASSERT_TRUE(SDL_GetWindowFlags(sdl.Window()) & SDL_WINDOW_INPUT_FOCUS) << "the window never had the focus";
    ASSERT_TRUE(Turns(5));
    ASSERT_EQ(Take(), std::vector<uint8_t>{0xF1});

    // While the machine runs, a tap is its key: make, then break.
    Tap(SDL_SCANCODE_A);
    ASSERT_TRUE(Turns(3));
    ASSERT_EQ(Take(), (std::vector<uint8_t>{0x1E, 0x9E}));

    // Stopped (the menu), A is tapped; the machine runs again.
    App::SetRunState(RunState::Menu);
    Tap(SDL_SCANCODE_A);
    App::SetRunState(RunState::Running);
    ASSERT_TRUE(Turns(1));
    EXPECT_FALSE(MatrixHasPress());
    ASSERT_TRUE(Turns(3));
    EXPECT_EQ(Take(), std::vector<uint8_t>{});

    // The keyboard is still read.
    Tap(SDL_SCANCODE_B);
    ASSERT_TRUE(Turns(3));
    EXPECT_EQ(Take(), (std::vector<uint8_t>{0x30, 0xB0}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SdlControllerTest,
                         ::testing::Values(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_JOYSTICK_TYPE_UNKNOWN),
                         [](const auto& info) {
                             return std::string(info.param == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? "GameController"
                                                                                               : "PlainJoystick");
                         });

}  // namespace
