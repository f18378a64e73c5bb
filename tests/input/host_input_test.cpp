// Host input through the whole machine: the scripted input devices are read
// at every frame end, the keyboard processor runs its firmware, and a 68000
// test program records every byte the keyboard ACIA receives. Also the
// set-up failures and the game controller's reading on their own.
#include <algorithm>
#include <vector>

#include "input/host_input.h"
#include "tests/machine/frame_fixture.h"

namespace FrameTest {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t RecordCount = 0x800 + 4;  // the mailbox's second long
constexpr uint32_t RecordStart = 0x1000;

int PacketLength(uint8_t header) {
    if (header >= 0xF8 && header <= 0xFB) return 3;
    if (header == 0xFE || header == 0xFF) return 2;
    return 1;
}

class HostInputTest : public FrameFixture {
protected:
    ScriptedInput& in = host.input;

    // The recording program under "-autorun", past the keyboard's self-test byte.
    void StartRecorder(const std::string& machine = "") {
        ScratchDir::Write("run.ini", SettingsText(RomPath("acia_record"), machine));
        ASSERT_FALSE(Start("-autorun run.ini").has_value());
        ASSERT_EQ(g_runState, RunState::Running);
        Frames(5);
        ASSERT_EQ(Long(Mailbox), 0x600Du);
        ASSERT_EQ(Take(), Bytes{0xF1});
    }

    void Frames(int n) { ASSERT_TRUE(Turns(n)); }

    // The bytes recorded since the last call.
    Bytes Take() {
        const uint32_t count = Long(RecordCount);
        Bytes bytes;
        for (uint32_t i = taken_; i < count; ++i) bytes.push_back(StByte(g_ramBase, RecordStart + i));
        taken_ = count;
        return bytes;
    }

    // Presses the key for two frames, then lets it go for two.
    Bytes Tap(uint8_t key) {
        in.SetKey(key, true);
        Frames(2);
        in.SetKey(key, false);
        Frames(2);
        return Take();
    }

    // The bytes cut into key codes and packets (mouse and joystick reports).
    static void Split(const Bytes& bytes, Bytes& keys, std::vector<Bytes>& packets) {
        keys.clear();
        packets.clear();
        for (size_t i = 0; i < bytes.size();) {
            const size_t n = static_cast<size_t>(PacketLength(bytes[i]));
            if (n == 1)
                keys.push_back(bytes[i]);
            else
                packets.emplace_back(bytes.begin() + i, bytes.begin() + std::min(bytes.size(), i + n));
            i += n;
        }
    }

    // Mouse packets only: their summed motion and their headers.
    void SumMotion(const Bytes& bytes, int& dx, int& dy, Bytes& headers) {
        dx = dy = 0;
        headers.clear();
        for (size_t i = 0; i < bytes.size(); i += 3) {
            ASSERT_EQ(PacketLength(bytes[i]), 3) << "not a mouse packet: " << ::testing::PrintToString(bytes);
            ASSERT_LE(i + 3, bytes.size());
            headers.push_back(bytes[i]);
            dx += static_cast<int8_t>(bytes[i + 1]);
            dy += static_cast<int8_t>(bytes[i + 2]);
        }
    }

private:
    uint32_t taken_ = 0;
};

struct KeyPair {
    uint8_t key;  // DirectInput key code
    uint8_t st;   // ST scan code
};

// The PC keys whose ST code is not their own number.
const KeyPair kMovedKeys[] = {
    {0xC7, 0x48},                              // Home: cursor up
    {0xD3, 0x4B},                              // Delete: cursor left
    {0xD1, 0x4D},                              // Page Down: cursor right
    {0xCF, 0x50},                              // End: cursor down
    {0xD2, 0x52},                              // Insert
    {0xC9, 0x53},                              // Page Up: Delete
    {0x46, 0x61},                              // Scroll Lock: Undo
    {0xB7, 0x62},                              // SysRq: Help
    {0xB5, 0x65},                              // keypad /
    {0x37, 0x66},                              // keypad *
    {0x47, 0x67}, {0x48, 0x68}, {0x49, 0x69},  // keypad 7 8 9
    {0x4B, 0x6A}, {0x4C, 0x6B}, {0x4D, 0x6C},  // keypad 4 5 6
    {0x4F, 0x6D}, {0x50, 0x6E}, {0x51, 0x6F},  // keypad 1 2 3
    {0x52, 0x70},                              // keypad 0
};

std::vector<KeyPair> MappedKeys() {
    std::vector<KeyPair> keys;
    // Esc to Right Shift, Left Alt to F10, keypad minus and plus.
    for (int k = 0x01; k <= 0x36; ++k) keys.push_back({uint8_t(k), uint8_t(k)});
    for (int k = 0x38; k <= 0x44; ++k) keys.push_back({uint8_t(k), uint8_t(k)});
    keys.push_back({0x4A, 0x4A});
    keys.push_back({0x4E, 0x4E});
    keys.insert(keys.end(), std::begin(kMovedKeys), std::end(kMovedKeys));
    return keys;
}

TEST_F(HostInputTest, EveryMappedKeyReachesTheStAsMakeAndBreak) {
    // The arrows as cursor keys, and Left Ctrl no fire button.
    StartRecorder("bArrowForJoystick=0\n");
    std::vector<KeyPair> keys = MappedKeys();
    ASSERT_EQ(keys.size(), 89u);
    const KeyPair arrows[] = {{DiKey::Up, 0x48}, {DiKey::Down, 0x50}, {DiKey::Left, 0x4B}, {DiKey::Right, 0x4D}};
    keys.insert(keys.end(), std::begin(arrows), std::end(arrows));
    for (const KeyPair& k : keys)
        EXPECT_EQ(Tap(k.key), (Bytes{k.st, uint8_t(k.st | 0x80)})) << "key 0x" << std::hex << int(k.key);

    // Keys the ST has no place for (Num Lock, keypad point and Enter, the
    // key beside Left Shift, Right Ctrl and Alt, the Windows keys) and key
    // 0xFF send nothing.
    const uint8_t unmapped[] = {0x45, 0x53, 0x56, 0x9C, 0x9D, 0xB8, 0xDB, 0xDC, 0xDD, 0xFF};
    for (uint8_t k : unmapped) in.SetKey(k, true);
    Frames(3);
    for (uint8_t k : unmapped) in.SetKey(k, false);
    Frames(3);
    EXPECT_EQ(Take(), Bytes{});
}

TEST_F(HostInputTest, ArrowKeysAreTheJoystickOrTheCursorKeys) {
    StartRecorder();
    ASSERT_EQ(bArrowForJoystick, 1);
    struct Case {
        std::vector<uint8_t> keys;
        uint8_t directions;
        Bytes pressed;  // what the ST receives while they are held
    };
    const Case joystick[] = {
        {{DiKey::Up}, 0x01, {0xFF, 0x01}},
        {{DiKey::Down}, 0x02, {0xFF, 0x02}},
        {{DiKey::Left}, 0x04, {0xFF, 0x04}},
        {{DiKey::Right}, 0x08, {0xFF, 0x08}},
        {{DiKey::Up, DiKey::Down}, 0x03, {0xFF, 0x03}},
        // Home stays the cursor-up key.
        {{0xC7}, 0x00, {0x48}},
    };
    for (const Case& c : joystick) {
        for (uint8_t k : c.keys) in.SetKey(k, true);
        Frames(2);
        EXPECT_EQ(g_inputPorts.port1Directions, c.directions);
        EXPECT_EQ(Take(), c.pressed);
        for (uint8_t k : c.keys) in.SetKey(k, false);
        Frames(2);
        EXPECT_EQ(g_inputPorts.port1Directions, 0);
        Take();
    }

    // Left Ctrl is the Ctrl key and the fire button at once; in mouse mode
    // the ST sees joystick 1's fire as the right mouse button.
    Bytes keys;
    std::vector<Bytes> packets;
    in.SetKey(DiKey::LeftControl, true);
    Frames(2);
    EXPECT_EQ(g_inputPorts.port1Fire, 1);
    Split(Take(), keys, packets);
    EXPECT_EQ(keys, Bytes{0x1D});
    EXPECT_EQ(packets, (std::vector<Bytes>{{0xF9, 0x00, 0x00}}));
    in.SetKey(DiKey::LeftControl, false);
    Frames(2);
    EXPECT_EQ(g_inputPorts.port1Fire, 0);
    Split(Take(), keys, packets);
    EXPECT_EQ(keys, Bytes{0x9D});
    EXPECT_EQ(packets, (std::vector<Bytes>{{0xF8, 0x00, 0x00}}));

    // As cursor keys (the options page changes the setting and the map).
    bArrowForJoystick = 0;
    HostInput::MapArrowKeys();
    const KeyPair cursor[] = {{DiKey::Up, 0x48}, {DiKey::Down, 0x50}, {DiKey::Left, 0x4B}, {DiKey::Right, 0x4D}};
    for (const KeyPair& k : cursor) {
        in.SetKey(k.key, true);
        Frames(2);
        EXPECT_EQ(g_inputPorts.port1Directions, 0);
        in.SetKey(k.key, false);
        Frames(2);
        EXPECT_EQ(Take(), (Bytes{k.st, uint8_t(k.st | 0x80)}));
    }
    in.SetKey(DiKey::LeftControl, true);
    Frames(2);
    EXPECT_EQ(g_inputPorts.port1Fire, 0);
    EXPECT_EQ(Take(), Bytes{0x1D});
}

TEST_F(HostInputTest, MouseMotionAndButtonsReachPortZero) {
    StartRecorder();
    // Motion of each frame; what goes beyond 64 steps on an axis follows in
    // the next frames.
    struct Move {
        int32_t dx, dy;
        int32_t portDx, portDy;  // handed to the keyboard processor this frame
    };
    const Move moves[] = {{5, 0, 5, 0},      {0, -7, 0, -7},    {64, -64, 64, -64}, {120, 90, 64, 64}, {0, 0, 56, 26},
                          {-300, 2, -64, 2}, {1, 1, -64, 1},    {0, 0, -64, 0},     {0, 0, -64, 0},    {0, 0, -43, 0},
                          {-2, 250, -2, 64}, {33, -33, 33, 64}, {0, 0, 0, 64},      {0, 0, 0, 25},     {0, 0, 0, 0}};
    int wantX = 0, wantY = 0;
    for (const Move& m : moves) {
        in.Move(m.dx, m.dy);
        wantX += m.dx;
        wantY += m.dy;
        Frames(1);
        EXPECT_EQ(g_inputPorts.port0Device, InputDevice::Mouse);
        EXPECT_EQ(g_inputPorts.port0MouseDx, m.portDx) << m.dx << "," << m.dy;
        EXPECT_EQ(g_inputPorts.port0MouseDy, m.portDy) << m.dx << "," << m.dy;
    }
    Frames(10);
    int dx, dy;
    Bytes headers;
    SumMotion(Take(), dx, dy, headers);
    EXPECT_EQ(dx, wantX);
    EXPECT_EQ(dy, wantY);
    EXPECT_TRUE(std::all_of(headers.begin(), headers.end(), [](uint8_t h) { return h == 0xF8; }));

    // A flick of 5000 steps: one frame's share and 1024 more arrive.
    in.Move(5000, 0);
    int handed = 0;
    for (int i = 0; i < 20; ++i) {
        Frames(1);
        handed += g_inputPorts.port0MouseDx;
    }
    EXPECT_EQ(handed, 64 + 1024);
    Frames(5);
    SumMotion(Take(), dx, dy, headers);
    EXPECT_EQ(dx, handed);

    // Buttons: left is bit 1 of the header, right bit 0 (port 1's fire).
    struct Buttons {
        bool left, right;
        uint8_t header;
    };
    const Buttons buttons[] = {{true, false, 0xFA}, {true, true, 0xFB}, {false, true, 0xF9}, {false, false, 0xF8}};
    for (const Buttons& b : buttons) {
        in.leftButton = b.left;
        in.rightButton = b.right;
        Frames(2);
        EXPECT_EQ(Take(), (Bytes{b.header, 0x00, 0x00}));
    }
}

// Whether the key matrix holds a pressed key.
bool MatrixHasPress() {
    for (int row = 1; row <= 15; ++row)
        if (g_keyboardSpace[KeyMatrixBase + row] != 0xFF) return true;
    return false;
}

TEST_F(HostInputTest, TapsShorterThanAFrameArriveAsPressThenRelease) {
    StartRecorder("bArrowForJoystick=0\n");
    // Pressed and let go between two reads: down for the first read, up
    // for the next, so the ST gets the make code and then the break code.
    const KeyPair taps[] = {{0x1E, 0x1E}, {0x39, 0x39}, {0xC7, 0x48}, {0x2A, 0x2A}, {DiKey::Left, 0x4B}};
    for (const KeyPair& k : taps) {
        in.SetKey(k.key, true);
        in.SetKey(k.key, false);
        Frames(1);
        EXPECT_TRUE(MatrixHasPress()) << "key 0x" << std::hex << int(k.key);
        Frames(1);
        EXPECT_FALSE(MatrixHasPress()) << "key 0x" << std::hex << int(k.key);
        Frames(2);
        EXPECT_EQ(Take(), (Bytes{k.st, uint8_t(k.st | 0x80)})) << "key 0x" << std::hex << int(k.key);
    }

    // Taps of one key between two reads make one; a key held meanwhile
    // stays down throughout and is let go once.
    in.SetKey(0x2A, true);
    Frames(2);
    for (int i = 0; i < 3; ++i) {
        in.SetKey(0x30, true);
        in.SetKey(0x30, false);
    }
    Frames(3);
    EXPECT_EQ(g_keyboardSpace[KeyMatrixBase + 2], 0xFF & ~0x20);  // Left Shift alone
    in.SetKey(0x2A, false);
    Frames(2);
    EXPECT_EQ(Take(), (Bytes{0x2A, 0x30, 0xB0, 0xAA}));

    // The buttons the same way: a press packet, then a release packet.
    struct Click {
        bool left;
        uint8_t header;
    };
    for (const Click& c : {Click{true, 0xFA}, Click{false, 0xF9}}) {
        in.SetButton(c.left, true);
        in.SetButton(c.left, false);
        Frames(1);
        EXPECT_EQ(c.left ? g_inputPorts.port0Fire : g_inputPorts.port1Fire, 1) << c.left;
        Frames(1);
        EXPECT_EQ(c.left ? g_inputPorts.port0Fire : g_inputPorts.port1Fire, 0) << c.left;
        Frames(2);
        EXPECT_EQ(Take(), (Bytes{c.header, 0x00, 0x00, 0xF8, 0x00, 0x00})) << c.left;
    }

    // Taps made while the menu is open are not the machine's.
    g_autorun = 0;
    in.SetKey(HostKey::F12, true);
    Frames(2);
    in.SetKey(HostKey::F12, false);
    ASSERT_EQ(g_runState, RunState::Menu);
    in.SetKey(0x1E, true);
    in.SetKey(0x1E, false);
    in.SetButton(true, true);
    in.SetButton(true, false);
    Frames(2);
    App::SetRunState(RunState::Running);
    Frames(4);
    EXPECT_EQ(Take(), Bytes{});
}

TEST_F(HostInputTest, LeftButtonOfALoadedSnapshotFollowsTheHost) {
    StartRecorder();
    g_autorun = 0;  // F12 opens the menu
    auto toMenu = [&] {
        in.SetKey(HostKey::F12, true);
        Frames(2);
        in.SetKey(HostKey::F12, false);
        ASSERT_EQ(g_runState, RunState::Menu);
    };
    // Saved while the left button is held.
    in.SetButton(true, true);
    Frames(2);
    EXPECT_EQ(Take(), (Bytes{0xFA, 0x00, 0x00}));
    toMenu();
    ASSERT_TRUE(g_snapshotRegistry.SaveOrLoad("held.Ostra", false));
    // Let go; the machine runs on and stops with the button up.
    in.SetButton(true, false);
    App::SetRunState(RunState::Running);
    Frames(2);
    EXPECT_EQ(Take(), (Bytes{0xF8, 0x00, 0x00}));
    toMenu();

    // The snapshot brings back the ST's button held, the host's is up: the
    // first frame lets it go, and the next click is a press and a release.
    ASSERT_TRUE(g_snapshotRegistry.LoadWhole("held.Ostra", false));
    ASSERT_EQ(g_inputPorts.port0Fire, 1);
    Take();
    App::SetRunState(RunState::Running);
    Frames(2);
    EXPECT_EQ(g_inputPorts.port0Fire, 0);
    EXPECT_EQ(Take(), (Bytes{0xF8, 0x00, 0x00}));
    in.SetButton(true, true);
    Frames(2);
    in.SetButton(true, false);
    Frames(2);
    EXPECT_EQ(Take(), (Bytes{0xFA, 0x00, 0x00, 0xF8, 0x00, 0x00}));
}

TEST_F(HostInputTest, RightButtonKeepsFireWhileTheControllerLetsGo) {
    in.controllerAttached = true;
    StartRecorder("bUseJoystick=1\n");
    ASSERT_EQ(g_joystickPresent, 1);
    in.controller = {0, 0, 0x80};
    in.rightButton = true;
    Frames(2);
    EXPECT_EQ(g_inputPorts.port1Fire, 1);
    in.controller.fire = 0;
    Frames(2);
    EXPECT_EQ(g_inputPorts.port1Fire, 1);
    in.rightButton = false;
    Frames(2);
    EXPECT_EQ(g_inputPorts.port1Fire, 0);
}

TEST_F(HostInputTest, ControllerAxesThresholdsAndFire) {
    in.controllerAttached = true;
    StartRecorder("bUseJoystick=1\n");
    struct Case {
        int32_t x, y;
        uint8_t fire;
        uint8_t bits;
    };
    const Case cases[] = {
        {0, 0, 0, 0x00},           {500, 500, 0, 0x00}, {-500, -500, 0, 0x00}, {501, 0, 0, 0x08},
        {-501, 0, 0, 0x04},        {0, 501, 0, 0x02},   {0, -501, 0, 0x01},    {1000, -1000, 0, 0x09},
        {-1000, 1000, 0x80, 0x86}, {0, 0, 0x7F, 0x00},  {0, 0, 0x80, 0x80},
    };
    for (const Case& c : cases) {
        in.controller = {c.x, c.y, c.fire};
        HostInput::PollJoystick();
        EXPECT_EQ(g_joystickBits, c.bits) << c.x << "," << c.y << " fire " << int(c.fire);
    }
    // Through the frame to the ST: joystick 1 moves right.
    in.controller = {900, 0, 0};
    Frames(2);
    EXPECT_EQ(g_inputPorts.port1Directions, 0x08);
    EXPECT_EQ(Take(), (Bytes{0xFF, 0x08}));

    // Without bUseJoystick the controller is not read.
    bUseJoystick = 0;
    Frames(2);
    EXPECT_EQ(g_inputPorts.port1Directions, 0);
    EXPECT_EQ(Take(), (Bytes{0xFF, 0x00}));
}

TEST_F(HostInputTest, UnpluggedControllerIsAFailedPollTriedTwice) {
    in.controllerAttached = true;
    StartRecorder("bUseJoystick=1\n");
    in.controller = {0, -900, 0x80};
    HostInput::PollJoystick();
    EXPECT_EQ(g_joystickBits, 0x81);
    in.controllerAttached = false;
    in.calls.clear();
    HostInput::PollJoystick();
    EXPECT_EQ(g_joystickBits, 0);
    EXPECT_EQ(in.calls, (std::vector<std::string>{"acquire controller", "acquire controller"}));
    // One failed read, then the second try succeeds.
    in.controllerAttached = true;
    in.failControllerReads = 1;
    in.calls.clear();
    HostInput::PollJoystick();
    EXPECT_EQ(g_joystickBits, 0x81);
    EXPECT_EQ(in.calls, (std::vector<std::string>{"acquire controller"}));
}

TEST_F(HostInputTest, FailedReadsSendNothingAndAcquireAgain) {
    StartRecorder();
    in.SetKey(0x1E, true);
    in.Move(40, 0);
    in.failKeyboardReads = 1;
    in.failMouseReads = 1;
    in.calls.clear();
    Frames(1);
    EXPECT_EQ(in.calls, (std::vector<std::string>{"acquire keyboard", "acquire mouse"}));
    EXPECT_EQ(g_inputPorts.port0MouseDx, 0);
    Frames(1);
    EXPECT_EQ(Take(), Bytes{});
    // The next reads deliver what was missed.
    Frames(4);
    Bytes keys;
    std::vector<Bytes> packets;
    Split(Take(), keys, packets);
    EXPECT_EQ(keys, Bytes{0x1E});
    int dx = 0;
    for (const Bytes& p : packets) dx += static_cast<int8_t>(p.at(1));
    EXPECT_EQ(dx, 40);

    // A key pressed and let go while the reads fail is never seen.
    in.SetKey(0x1E, false);
    Frames(2);
    Take();
    in.failKeyboardReads = 1;
    in.SetKey(0x30, true);
    Frames(1);
    in.SetKey(0x30, false);
    Frames(3);
    EXPECT_EQ(Take(), Bytes{});
}

Bytes Sorted(Bytes b) {
    std::sort(b.begin(), b.end());
    return b;
}

TEST_F(HostInputTest, KeysHeldWhenTheMenuOpensAreReleasedInTheSt) {
    StartRecorder("bArrowForJoystick=0\n");
    g_autorun = 0;  // F12 opens the menu instead of ending the program
    in.SetKey(DiKey::LeftControl, true);
    in.SetKey(0x2A, true);  // Left Shift
    Frames(2);
    EXPECT_EQ(Sorted(Take()), (Bytes{0x1D, 0x2A}));

    // F12 to the menu; the keys are let go there, Shift is held again.
    in.SetKey(HostKey::F12, true);
    Frames(2);
    ASSERT_EQ(g_runState, RunState::Menu);
    in.SetKey(HostKey::F12, false);
    in.SetKey(DiKey::LeftControl, false);
    in.SetKey(0x2A, false);
    Frames(2);
    in.SetKey(0x2A, true);
    App::SetRunState(RunState::Running);
    // Ctrl and Shift were released when the menu opened; Shift, held when
    // the machine resumes, is pressed anew at the first frame.
    Frames(2);
    EXPECT_EQ(Take(), (Bytes{0x9D, 0xAA, 0x2A}));
    // A arrives without Ctrl.
    in.SetKey(0x1E, true);
    Frames(2);
    in.SetKey(0x1E, false);
    in.SetKey(0x2A, false);
    Frames(2);
    EXPECT_EQ(Sorted(Take()), (Bytes{0x1E, 0x9E, 0xAA}));
}

TEST_F(HostInputTest, SetUpFailuresShowTheirCodesText) {
    struct Case {
        InputSetupStep step;
        const char* text;
    };
    const Case cases[] = {
        {InputSetupStep::CreateInput, "Could not create main DInput object"},
        {InputSetupStep::CreateMouse, "Could not create DirectX8 Mouse Device"},
        {InputSetupStep::MouseFormat, "Unable to set the DirectX8 Mouse data format."},
        {InputSetupStep::MouseCooperation, "Unable to set the DirectX8 Mouse cooperative level."},
        {InputSetupStep::CreateKeyboard, "Could not create DirectX8 Keyboard Device"},
        {InputSetupStep::KeyboardFormat, "Unable to set the DirectX8 Keyboard data format."},
        {InputSetupStep::KeyboardCooperation, "Unable to set the DirectX8 Keyboard cooperative level."},
    };
    for (const Case& c : cases) {
        RecordingHost window;
        window.input.failStep = c.step;
        window.input.log = [&](const std::string& what) { window.calls.push_back(what); };
        EXPECT_FALSE(HostInput::Init(&window));
        std::vector<std::string> want = {"input", std::string("message Input Error: ") + c.text};
        // What was set up is released, once.
        if (c.step != InputSetupStep::CreateInput) want.push_back("release input");
        EXPECT_EQ(window.calls, want) << int(c.step);
        EXPECT_EQ(g_inputBackend, nullptr);
        HostInput::Release();
        HostInput::Acquire();
        EXPECT_EQ(window.calls, want) << int(c.step);
        EXPECT_EQ(g_inputAcquired, 0);
    }
}

TEST_F(HostInputTest, ControllerIsOptionalAndStaysAcquired) {
    for (bool attached : {false, true}) {
        HeadlessHost window;
        window.input.controllerAttached = attached;
        ASSERT_TRUE(HostInput::Init(&window));
        EXPECT_EQ(g_joystickPresent, attached ? 1 : 0);
        HostInput::Acquire();
        HostInput::Unacquire();
        std::vector<std::string> want = {"open controller"};
        if (attached) want.push_back("acquire controller");
        for (const char* c : {"acquire mouse", "acquire keyboard", "unacquire mouse", "unacquire keyboard"})
            want.push_back(c);
        EXPECT_EQ(window.input.calls, want);
        HostInput::Release();
        EXPECT_EQ(window.input.calls.back(), "close");
        EXPECT_EQ(g_joystickPresent, 0);
    }
}

}  // namespace
}  // namespace FrameTest
