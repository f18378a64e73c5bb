// The keyboard firmware on the interpreted processor, driven from a fake ST:
// the keyboard processor runs as the scheduler runs it, the ST reads the
// keyboard ACIA whenever its interrupt line is low and writes command bytes
// whenever its transmit register is empty, and a fake host feeds the key
// matrix, the mouse and the joysticks once per frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "input/acia.h"
#include "input/keyboard_processor.h"
#include "machine/io_registers.h"
#include "machine/mfp.h"
#include "machine/scheduler.h"

namespace {

constexpr int64_t CyclesPerMs = 8021;
// One byte on the line: 1280 keyboard cycles in 68000 cycles.
constexpr int64_t ByteTime = static_cast<int64_t>(1280 * CpuCyclesPerKeyboardCycle);
constexpr int32_t Slice = 64;
// How early a byte can look: the ST notices it within a slice, and a run may
// end up to one instruction past the ST's time.
constexpr int64_t Jitter = Slice + 12 * 8;

struct Received {
    uint8_t byte;
    int64_t time;  // 68000 cycles since power-up
};

// Every scan code that has a key in the matrix.
const std::vector<uint8_t>& MatrixKeys() {
    static const std::vector<uint8_t> keys = [] {
        std::vector<uint8_t> k;
        const uint8_t codes[] = {0x1D, 0x3B, 0x2A, 0x3C, 0x38, 0x3D, 0x36, 0x3E, 0x01, 0x02, 0x0F, 0x10, 0x1E, 0x60,
                                 0x2C, 0x3F, 0x03, 0x04, 0x11, 0x12, 0x1F, 0x20, 0x2D, 0x40, 0x05, 0x06, 0x13, 0x14,
                                 0x21, 0x2E, 0x2F, 0x41, 0x07, 0x08, 0x15, 0x22, 0x23, 0x30, 0x31, 0x42, 0x09, 0x0A,
                                 0x16, 0x17, 0x24, 0x25, 0x32, 0x43, 0x0B, 0x0C, 0x18, 0x19, 0x26, 0x33, 0x39, 0x44,
                                 0x0D, 0x29, 0x1A, 0x1B, 0x27, 0x34, 0x3A, 0x61, 0x0E, 0x53, 0x52, 0x2B, 0x1C, 0x28,
                                 0x35, 0x63, 0x48, 0x47, 0x4B, 0x50, 0x4D, 0x6D, 0x70, 0x65, 0x64, 0x67, 0x68, 0x6A,
                                 0x6B, 0x6E, 0x71, 0x62, 0x66, 0x69, 0x4A, 0x6C, 0x4E, 0x6F, 0x72};
        k.assign(std::begin(codes), std::end(codes));
        return k;
    }();
    return keys;
}

int PacketLength(uint8_t header) {
    switch (header) {
        case 0xF6: return 8;
        case 0xF7: return 6;
        case 0xF8:
        case 0xF9:
        case 0xFA:
        case 0xFB: return 3;
        case 0xFC: return 7;
        case 0xFD: return 3;
        case 0xFE:
        case 0xFF: return 2;
        default: return 1;
    }
}

class FakeSt {
public:
    std::vector<Received> received;
    int64_t now = 0;  // 68000 cycles since power-up
    // Mouse motion the host reports at each frame end, then zero.
    std::vector<std::pair<int, int>> mouseFrames;

    void PowerUp() {
        g_cpu.odometer = 0;
        uint8_t* mfp = g_mfpRegs.data();
        mfp[MfpReg::Gpip] = 0xFF;
        mfp[MfpReg::Ierb] = 0x40;
        g_aciaPair = {};
        g_inputPorts = {};
        g_inputPorts.port0Device = InputDevice::Mouse;
        g_inputPorts.port1Device = InputDevice::Joystick;
        for (MouseQuadrature& q : g_mouseQuadrature) q = {};
        ASSERT_TRUE(KeyboardProcessor::Init());
        keyboardEventTime_ = 0;
        now = 0;
        received.clear();
        toSend_.clear();
        mouseFrames.clear();
    }

    // What TOS does first: master reset, then divide 64, 8N1, receive interrupt.
    void EnableAcia() {
        AciaPair::WriteByte(0, 0x03);
        AciaPair::WriteByte(0, 0x96);
    }

    // Power-up, ACIA on, and the self-test byte taken.
    void Boot() {
        PowerUp();
        EnableAcia();
        RunMs(20);
        ASSERT_EQ(Bytes(), std::vector<uint8_t>{0xF1});
        received.clear();
    }

    void Send(std::initializer_list<uint8_t> bytes) { toSend_.insert(toSend_.end(), bytes); }
    void Send(const std::vector<uint8_t>& bytes) { toSend_.insert(toSend_.end(), bytes.begin(), bytes.end()); }

    void RunMs(double ms) { RunCycles(static_cast<int64_t>(ms * CyclesPerMs)); }

    void RunCycles(int64_t cycles) {
        int64_t end = now + cycles;
        int32_t& odometer = g_cpu.odometer;
        while (now < end) {
            odometer += Slice;
            now += Slice;
            // The scheduler's keyboard event.
            if (odometer >= keyboardEventTime_) {
                int next = KeyboardProcessor::RunUntil();
                keyboardEventTime_ += static_cast<int32_t>(next * CpuCyclesPerKeyboardCycle);
            }
            // The 68000's interrupt handler, when the ACIAs' line is low.
            if (!(g_mfpRegs.data()[MfpReg::Gpip] & 0x10)) {
                if (AciaPair::ReadByte(0) & AciaStatus::ReceiveFull) received.push_back({AciaPair::ReadByte(2), now});
            }
            if (!toSend_.empty() && (AciaPair::ReadByte(0) & AciaStatus::TransmitEmpty)) {
                AciaPair::WriteByte(2, toSend_.front());
                toSend_.erase(toSend_.begin());
            }
            if (odometer >= CyclesPerFrame) EndFrame();
        }
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes;
        for (const Received& r : received) bytes.push_back(r.byte);
        return bytes;
    }

    // The received bytes cut into packets by their headers.
    std::vector<std::vector<uint8_t>> Packets() const {
        std::vector<std::vector<uint8_t>> packets;
        std::vector<uint8_t> bytes = Bytes();
        for (size_t i = 0; i < bytes.size();) {
            size_t n = static_cast<size_t>(PacketLength(bytes[i]));
            packets.emplace_back(bytes.begin() + i, bytes.begin() + std::min(bytes.size(), i + n));
            i += n;
        }
        return packets;
    }

    std::vector<uint8_t> Take() {
        std::vector<uint8_t> bytes = Bytes();
        received.clear();
        return bytes;
    }

    void Press(uint8_t code) { KeyboardProcessor::KeyEvent(code); }
    void Release(uint8_t code) { KeyboardProcessor::KeyEvent(code | 0x80); }

private:
    void EndFrame() {
        g_cpu.odometer -= CyclesPerFrame;
        keyboardEventTime_ -= CyclesPerFrame;
        g_keyboardTime -= KeyboardUnitsPerFrame;
        // The host's per-frame mouse update, also without motion.
        int dx = 0, dy = 0;
        if (!mouseFrames.empty()) {
            dx = mouseFrames.front().first;
            dy = mouseFrames.front().second;
            mouseFrames.erase(mouseFrames.begin());
        }
        g_inputPorts.port0MouseDx = dx;
        g_inputPorts.port0MouseDy = dy;
        g_inputPorts.port0NewMotion = 1;
    }

    int32_t keyboardEventTime_ = 0;
    std::vector<uint8_t> toSend_;
};

class KeyboardFirmwareTest : public ::testing::Test {
protected:
    FakeSt st;
    void SetUp() override { st.Boot(); }
    void TearDown() override { g_inputPorts = {}; }

    // Sums of the relative packets' deltas; fails on any other packet.
    void SumRelative(int& dx, int& dy) {
        dx = dy = 0;
        for (const auto& p : st.Packets()) {
            ASSERT_EQ(p.size(), 3u);
            ASSERT_EQ(p[0] & 0xFC, 0xF8);
            dx += static_cast<int8_t>(p[1]);
            dy += static_cast<int8_t>(p[2]);
        }
    }

    void MoveMouse(int frames, int dx, int dy) {
        for (int i = 0; i < frames; ++i) st.mouseFrames.push_back({dx, dy});
    }
};

using Bytes = std::vector<uint8_t>;

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace

TEST(KeyboardFirmwarePowerUp, NothingIsSentBeforeTheAciaIsEnabled) {
    FakeSt st;
    st.PowerUp();
    st.RunMs(200);
    EXPECT_FALSE(g_aciaPair.keyboardStatus & AciaStatus::ReceiveFull);
    EXPECT_TRUE(st.received.empty());
    int64_t enabled = st.now;
    st.EnableAcia();
    st.RunMs(30);
    ASSERT_EQ(st.Bytes(), Bytes{0xF1});
    // The wake-up wait (one byte time) and then the byte itself.
    EXPECT_GE(st.received[0].time - enabled, 2 * ByteTime - Jitter);
    // The firmware set its rate: E/128, internal clock; noise source off.
    EXPECT_EQ(g_serialLink.sciByteTime, 1280);
    EXPECT_FALSE(g_serialLink.activity & LinkActivity::Noise);
}

TEST_F(KeyboardFirmwareTest, ResetCommand) {
    st.Send({0x80, 0x01});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), Bytes{0xF1});
    // A key held through the reset is reported by its break code alone.
    st.Press(0x1E);
    st.RunMs(20);
    EXPECT_EQ(st.Take(), Bytes{0x1E});
    st.Send({0x80, 0x01});
    st.RunMs(30);
    EXPECT_EQ(st.Take(), (Bytes{0xF1, 0x9E}));
    st.Release(0x1E);
    st.RunMs(20);
    EXPECT_EQ(st.Take(), Bytes{0x9E});
    // 0x80 and anything else: both bytes are dropped.
    st.Send({0x80, 0x16});
    st.RunMs(20);
    EXPECT_TRUE(st.Take().empty());
    g_inputPorts.port0Device = InputDevice::None;
    st.Send({0x16});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xFD, 0x00, 0x00}));
}

TEST_F(KeyboardFirmwareTest, EveryKeyGivesItsMakeAndBreakCode) {
    std::vector<uint8_t> sorted = MatrixKeys();
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(std::unique(sorted.begin(), sorted.end()) - sorted.begin(), 95);
    for (uint8_t code : MatrixKeys()) {
        st.Press(code);
        st.RunMs(8);
        EXPECT_EQ(st.Take(), Bytes{code}) << std::hex << int(code);
        st.Release(code);
        st.RunMs(8);
        EXPECT_EQ(st.Take(), Bytes{static_cast<uint8_t>(code | 0x80)}) << std::hex << int(code);
    }
    // Keys held together, and F10 beside Help.
    st.Press(0x2A);
    st.Press(0x1E);
    st.Press(0x44);
    st.Press(0x62);
    st.RunMs(15);
    Bytes got = st.Take();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Bytes{0x1E, 0x2A, 0x44, 0x62}));
}

TEST_F(KeyboardFirmwareTest, RelativeMouseMotionAddsUp) {
    MoveMouse(10, 30, -12);
    MoveMouse(5, -70, 45);  // more than a packet holds per frame
    MoveMouse(3, 1, 1);
    st.RunMs(25 * 20);
    int dx, dy;
    SumRelative(dx, dy);
    EXPECT_EQ(dx, 10 * 30 - 5 * 70 + 3);
    EXPECT_EQ(dy, -10 * 12 + 5 * 45 + 3);
    for (const auto& p : st.Packets()) EXPECT_EQ(p[0], 0xF8);

    // Y at the bottom: motion toward the user is negative.
    st.Take();
    st.Send({0x0F});
    MoveMouse(5, 0, 20);
    st.RunMs(10 * 20);
    SumRelative(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, -100);
}

TEST_F(KeyboardFirmwareTest, RelativeMouseButtonsAndThreshold) {
    g_inputPorts.port0Fire = 1;  // left
    st.RunMs(10);
    EXPECT_EQ(st.Take(), (Bytes{0xFA, 0x00, 0x00}));
    g_inputPorts.port1Fire = 1;  // right
    st.RunMs(10);
    EXPECT_EQ(st.Take(), (Bytes{0xFB, 0x00, 0x00}));
    g_inputPorts.port0Fire = 0;
    g_inputPorts.port1Fire = 0;
    st.RunMs(20);
    Bytes released = st.Take();
    ASSERT_FALSE(released.empty());
    EXPECT_EQ(Bytes(released.end() - 3, released.end()), (Bytes{0xF8, 0x00, 0x00}));

    // Threshold 10: packets only once an axis has moved that far.
    st.Send({0x0B, 10, 10});
    st.RunMs(10);
    MoveMouse(5, 19, 0);
    st.RunMs(10 * 20);
    int dx, dy;
    SumRelative(dx, dy);
    EXPECT_GT(dx, 95 - 10);
    EXPECT_LE(dx, 95);
    for (const auto& p : st.Packets()) EXPECT_GE(std::abs(static_cast<int8_t>(p[1])), 10);
    // The inquiry answers with the threshold.
    st.Take();
    st.Send({0x8B});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xF6, 0x0B, 10, 10, 0, 0, 0, 0}));
}

TEST_F(KeyboardFirmwareTest, AbsoluteMouse) {
    st.Send({0x09, 0x01, 0x00, 0x00, 0x80});  // maxima 256 x 128
    MoveMouse(4, 10, 5);
    st.RunMs(8 * 20);
    EXPECT_TRUE(st.Take().empty());  // absolute mode reports only when asked
    st.Send({0x0D});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xF7, 0x00, 0x00, 40, 0x00, 20}));
    // Scale 2: half the steps; the position stops at the maxima.
    st.Send({0x0C, 2, 2});
    MoveMouse(2, 20, -30);
    MoveMouse(8, 50, 0);
    st.RunMs(12 * 20);
    st.Send({0x0D});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xF7, 0x00, 0x01, 0x00, 0x00, 0x00}));
    // Load a position; y at the bottom counts down toward the user.
    st.Send({0x0E, 0x00, 0x00, 0x10, 0x00, 0x40, 0x0F});
    MoveMouse(1, 0, 8);
    st.RunMs(4 * 20);
    st.Send({0x0D});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xF7, 0x00, 0x00, 0x10, 0x00, 0x3C}));
    // Button events are kept until reported.
    g_inputPorts.port0Fire = 1;
    st.RunMs(10);
    g_inputPorts.port0Fire = 0;
    st.RunMs(10);
    st.Send({0x0D});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xF7, 0x0C, 0x00, 0x10, 0x00, 0x3C}));
    st.Send({0x0D});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xF7, 0x00, 0x00, 0x10, 0x00, 0x3C}));
    // Button action 1: a press reports at once.
    st.Send({0x07, 0x01});
    st.RunMs(10);
    g_inputPorts.port1Fire = 1;
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xF7, 0x01, 0x00, 0x10, 0x00, 0x3C}));
    // The mode inquiry gives the maxima in the command's own layout.
    st.Send({0x89});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xF6, 0x09, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00}));
}

TEST_F(KeyboardFirmwareTest, MouseKeycodeMode) {
    st.Send({0x0A, 5, 4});
    MoveMouse(1, 12, 0);
    MoveMouse(1, 0, -9);
    st.RunMs(8 * 20);
    EXPECT_EQ(st.Take(), (Bytes{0x4D, 0xCD, 0x4D, 0xCD, 0x48, 0xC8, 0x48, 0xC8}));
    // The buttons are keys 0x74 and 0x75 in this mode.
    g_inputPorts.port0Fire = 1;
    st.RunMs(10);
    g_inputPorts.port0Fire = 0;
    st.RunMs(10);
    EXPECT_EQ(st.Take(), (Bytes{0x74, 0xF4}));
    // Mouse off: nothing at all, and the right button line goes to joystick 1.
    st.Send({0x08, 0x12});
    MoveMouse(2, 30, 30);
    st.RunMs(5 * 20);
    EXPECT_TRUE(st.Take().empty());
    g_inputPorts.port1Fire = 1;
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xFF, 0x80}));
    g_inputPorts.port1Fire = 0;
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xFF, 0x00}));
}

TEST_F(KeyboardFirmwareTest, JoystickEvents) {
    // After reset only joystick 1 reports, and the right button is the mouse's.
    g_inputPorts.port1Directions = 0x08;
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xFF, 0x08}));
    g_inputPorts.port1Directions = 0;
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xFF, 0x00}));
    // A joystick command makes port 0 joystick 0.
    g_inputPorts.port0Device = InputDevice::Joystick;
    st.Send({0x14});
    st.RunMs(20);
    st.Take();
    g_inputPorts.port0Directions = 0x05;
    g_inputPorts.port1Fire = 1;
    st.RunMs(20);
    Bytes got = st.Take();
    EXPECT_EQ(got.size(), 4u) << ::testing::PrintToString(got);
    EXPECT_TRUE(Contains(got, {0xFE, 0x05}));
    EXPECT_TRUE(Contains(got, {0xFF, 0x80}));
    // Interrogation mode: silence until asked.
    st.Send({0x15});
    st.RunMs(10);
    g_inputPorts.port0Fire = 1;
    g_inputPorts.port1Directions = 0x02;
    st.RunMs(20);
    EXPECT_TRUE(st.Take().empty());
    st.Send({0x16});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xFD, 0x85, 0x82}));
    st.Send({0x95});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xF6, 0x15, 0, 0, 0, 0, 0, 0}));
    // Disabled joysticks send nothing; event mode turns them back on.
    st.Send({0x14, 0x1A});
    st.RunMs(20);
    st.Take();
    g_inputPorts.port1Directions = 0x01;
    st.RunMs(20);
    EXPECT_TRUE(st.Take().empty());
    st.Send({0x14});
    st.RunMs(30);
    got = st.Take();
    EXPECT_TRUE(Contains(got, {0xFF, 0x81}));
}

TEST_F(KeyboardFirmwareTest, JoystickMonitoring) {
    g_inputPorts.port0Device = InputDevice::Joystick;
    g_inputPorts.port0Directions = 0x09;
    g_inputPorts.port0Fire = 1;
    g_inputPorts.port1Directions = 0x02;
    st.Send({0x17, 5});  // every 50 ms
    st.RunMs(20);
    st.Take();
    st.RunMs(500);
    Bytes got = st.Take();
    ASSERT_GE(got.size(), 18u);
    ASSERT_LE(got.size(), 22u);
    for (size_t i = 0; i + 1 < got.size(); i += 2) {
        EXPECT_EQ(got[i], 0x02);
        EXPECT_EQ(got[i + 1], 0x92);
    }
    // No keys while monitoring.
    st.Press(0x1E);
    st.RunMs(60);
    for (uint8_t b : st.Take()) EXPECT_NE(b, 0x1E);
    // A pause stops the sampling; any command ends it.
    st.Send({0x13});
    st.RunMs(30);
    st.Take();
    st.RunMs(200);
    EXPECT_TRUE(st.Take().empty());
    st.Send({0x11});
    st.RunMs(120);
    EXPECT_FALSE(st.Take().empty());
    // Another mode ends monitoring; keys work again.
    st.Send({0x14});
    st.RunMs(40);
    st.Take();
    st.Release(0x1E);
    st.RunMs(20);
    EXPECT_EQ(st.Take(), Bytes{0x9E});
}

TEST_F(KeyboardFirmwareTest, FireButtonMonitoring) {
    g_inputPorts.port1Fire = 1;
    st.Send({0x18});
    st.RunMs(10);
    st.Take();
    st.RunMs(64);
    std::vector<Received> got = st.received;
    st.Take();
    // One byte of 8 samples per byte time.
    ASSERT_GE(got.size(), 48u);
    ASSERT_LE(got.size(), 51u);
    for (const Received& r : got) EXPECT_EQ(r.byte, 0xFF);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i].time - got[i - 1].time, ByteTime - Jitter);
    g_inputPorts.port1Fire = 0;
    st.RunMs(10);
    st.Take();
    st.RunMs(10);
    for (uint8_t b : st.Take()) EXPECT_EQ(b, 0x00);
    st.Send({0x80, 0x01});
    st.RunMs(30);
    Bytes after = st.Take();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), 0xF1);
}

TEST_F(KeyboardFirmwareTest, JoystickKeycodeMode) {
    g_inputPorts.port0Device = InputDevice::Joystick;
    // R 5, T 2, V 1 tenths on both axes.
    st.Send({0x19, 5, 5, 2, 2, 1, 1});
    st.RunMs(20);
    st.Take();
    g_inputPorts.port0Directions = 0x08;
    st.RunMs(1050);
    g_inputPorts.port0Directions = 0;
    st.RunMs(50);
    std::vector<Received> got = st.received;
    st.Take();
    // A pair at once, at 0.2, 0.4 and 0.6 s, then every 0.1 s to 1.0 s.
    ASSERT_EQ(got.size(), 16u);
    int64_t start = got[0].time;
    const double want[8] = {0, 200, 400, 600, 700, 800, 900, 1000};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(got[2 * i].byte, 0x4D);
        EXPECT_EQ(got[2 * i + 1].byte, 0xCD);
        EXPECT_NEAR((got[2 * i].time - start) / double(CyclesPerMs), want[i], 15.0) << i;
    }
    // Fire buttons are keys 0x74 and 0x75.
    g_inputPorts.port0Fire = 1;
    st.RunMs(20);
    g_inputPorts.port0Fire = 0;
    g_inputPorts.port1Fire = 1;
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0x74, 0xF4, 0x75}));
    st.Send({0x96});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xF6, 0x19, 5, 5, 2, 2, 1, 1}));
}

TEST_F(KeyboardFirmwareTest, PauseAndResume) {
    st.Send({0x13});
    st.RunMs(10);
    st.Press(0x10);
    st.Release(0x10);  // too short to be seen
    st.RunMs(5);
    st.Press(0x11);
    st.RunMs(50);
    EXPECT_TRUE(st.Take().empty());
    MoveMouse(2, 15, 0);
    st.RunMs(100);
    EXPECT_TRUE(st.Take().empty());
    st.Send({0x11});
    st.RunMs(30);
    Bytes got = st.Take();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], 0x11);
    // The motion gathered during the pause comes as one packet.
    EXPECT_EQ(Bytes(got.begin() + 1, got.end()), (Bytes{0xF8, 30, 0}));
    // Any command resumes output.
    st.Send({0x13});
    st.RunMs(10);
    st.Release(0x11);
    st.RunMs(30);
    EXPECT_TRUE(st.Take().empty());
    st.Send({0x1D});  // a no-op
    st.RunMs(20);
    EXPECT_EQ(st.Take(), Bytes{0x91});
}

TEST_F(KeyboardFirmwareTest, TimeOfDay) {
    st.Send({0x1B, 0x99, 0x12, 0x31, 0x23, 0x59, 0x59});
    st.RunMs(1300);
    st.Send({0x1C});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xFC, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00}));
    // A byte with a digit above 9 leaves its field alone.
    st.Send({0x1B, 0xFF, 0x0F, 0xA2, 0x15, 0x4F, 0x30, 0x1C});
    st.RunMs(40);
    EXPECT_EQ(st.Take(), (Bytes{0xFC, 0x00, 0x01, 0x01, 0x15, 0x00, 0x30}));
    // The reset command keeps the clock; February of a leap year has 29 days.
    st.Send({0x1B, 0x04, 0x02, 0x28, 0x23, 0x59, 0x59, 0x80, 0x01});
    st.RunMs(1100);
    st.Take();
    st.Send({0x1C});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), (Bytes{0xFC, 0x04, 0x02, 0x29, 0x00, 0x00, 0x00}));
}

TEST_F(KeyboardFirmwareTest, StatusInquiries) {
    const std::pair<uint8_t, Bytes> defaults[] = {
        {0x87, {0xF6, 0x07, 0, 0, 0, 0, 0, 0}}, {0x88, {0xF6, 0x08, 0, 0, 0, 0, 0, 0}},
        {0x8B, {0xF6, 0x0B, 1, 1, 0, 0, 0, 0}}, {0x8C, {0xF6, 0x0C, 1, 1, 0, 0, 0, 0}},
        {0x90, {0xF6, 0x10, 0, 0, 0, 0, 0, 0}}, {0x92, {0xF6, 0x00, 0, 0, 0, 0, 0, 0}},
        {0x94, {0xF6, 0x14, 0, 0, 0, 0, 0, 0}}, {0x9A, {0xF6, 0x00, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& [inquiry, reply] : defaults) {
        st.Send({inquiry});
        st.RunMs(20);
        EXPECT_EQ(st.Take(), reply) << std::hex << int(inquiry);
    }
    st.Send({0x12, 0x92, 0x1A, 0x9A, 0x0F, 0x8F, 0x0A, 3, 4, 0x8A, 0x8D});
    st.RunMs(80);
    EXPECT_EQ(st.Take(), (Bytes{0xF6, 0x12, 0, 0, 0, 0, 0, 0, 0xF6, 0x1A, 0, 0, 0, 0, 0, 0,
                                0xF6, 0x0F, 0, 0, 0, 0, 0, 0, 0xF6, 0x0A, 3, 4, 0, 0, 0, 0}));
}

TEST_F(KeyboardFirmwareTest, MemoryLoadReadAndExecute) {
    // A routine at the bottom of the stack area, which nothing reaches while
    // the keyboard is idle: LDAA #$55; STAA TDR; RTS.
    st.Send({0x20, 0x00, 0xEC, 5, 0x86, 0x55, 0x97, 0x13, 0x39});
    st.Send({0x21, 0x00, 0xEC});
    st.RunMs(30);
    Bytes got = st.Take();
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 7), (Bytes{0xF6, 0x20, 0x86, 0x55, 0x97, 0x13, 0x39}));
    st.Send({0x22, 0x00, 0xEC});
    st.RunMs(20);
    EXPECT_EQ(st.Take(), Bytes{0x55});
    // The ROM reads back as itself.
    st.Send({0x21, 0xFF, 0xFA});
    st.RunMs(20);
    got = st.Take();
    ASSERT_EQ(got.size(), 8u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[2 + i], g_keyboardSpace[0xFFFA + i]);
}

TEST_F(KeyboardFirmwareTest, BytesLeaveOneByteTimeApartAndPacketsStayWhole) {
    // Keys, mouse, joystick and replies all at once.
    // One inquiry at a time, as the host must: a new one every 14 ms.
    MoveMouse(20, 25, -25);
    std::vector<uint8_t> pressed;
    for (int i = 0; i < 24; ++i) {
        if (i % 4 == 0) st.Send({0x1C});
        if (i % 4 == 2) st.Send({0x87});
        uint8_t code = MatrixKeys()[i * 3];
        st.Press(code);
        pressed.push_back(code);
        g_inputPorts.port1Directions = static_cast<uint8_t>(i & 0x0F);
        st.RunMs(7);
    }
    for (uint8_t code : pressed) st.Release(code);
    st.RunMs(600);
    for (size_t i = 1; i < st.received.size(); ++i)
        EXPECT_GE(st.received[i].time - st.received[i - 1].time, ByteTime - Jitter) << i;
    int dx = 0, dy = 0, clocks = 0, statuses = 0;
    std::vector<uint8_t> makes, breaks;
    for (const auto& p : st.Packets()) {
        switch (p[0]) {
            case 0xF8:
                dx += static_cast<int8_t>(p[1]);
                dy += static_cast<int8_t>(p[2]);
                break;
            case 0xFC: ++clocks; break;
            case 0xF6:
                ASSERT_EQ(p[1], 0x07);
                ++statuses;
                break;
            case 0xFF:
                ASSERT_EQ(p.size(), 2u);
                EXPECT_EQ(p[1] & 0xF0, 0);
                break;
            default:
                ASSERT_EQ(p.size(), 1u);
                ASSERT_LT(p[0], 0xF6);
                (p[0] & 0x80 ? breaks : makes).push_back(p[0] & 0x7F);
        }
    }
    EXPECT_EQ(dx, 500);
    EXPECT_EQ(dy, -500);
    EXPECT_EQ(clocks, 6);
    EXPECT_EQ(statuses, 6);
    std::sort(makes.begin(), makes.end());
    std::sort(breaks.begin(), breaks.end());
    std::sort(pressed.begin(), pressed.end());
    EXPECT_EQ(makes, pressed);
    EXPECT_EQ(breaks, pressed);
}

TEST_F(KeyboardFirmwareTest, RandomCommandBytesDoNotSendTheFirmwareAstray) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<uint8_t> noise;
        while (noise.size() < 300) {
            uint8_t byte = static_cast<uint8_t>(random());
            // Memory load and execute hand the controller to the host's own code.
            if (byte != 0x20 && byte != 0x22) noise.push_back(byte);
        }
        st.Send(noise);
        st.RunMs(600);
        // Finish any command left waiting for parameters, then the default modes.
        st.Send({0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0x08, 0x10, 0x0B, 1, 1});
        st.RunMs(200);
        st.Take();
        for (int i = 0; i < 8; ++i) {
            uint8_t code = MatrixKeys()[(seed * 11 + i * 7) % MatrixKeys().size()];
            st.Press(code);
            st.RunMs(8);
            EXPECT_EQ(st.Take(), Bytes{code});
            st.Release(code);
            st.RunMs(8);
            EXPECT_EQ(st.Take(), Bytes{static_cast<uint8_t>(code | 0x80)});
        }
        MoveMouse(2, 10, 10);
        st.RunMs(100);
        int dx, dy;
        SumRelative(dx, dy);
        EXPECT_EQ(dx, 20);
        st.Take();
    }
}
