// The keyboard processor's idle skip against plain interpretation: the same
// scripted session (boot, keys, mouse, joysticks, commands from the ST, a
// reset, a state put back as a snapshot load does) is run once with the skip
// and once without, and the whole keyboard side of the machine must be the
// same after every run of the processor: registers, the timer, RAM and
// register images, the serial link, the ACIAs, the bytes the ST read and the
// times it read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "input/acia.h"
#include "input/keyboard_idle_skip.h"
#include "input/keyboard_processor.h"
#include "machine/io_registers.h"
#include "machine/mfp.h"
#include "machine/scheduler.h"

namespace {

// Everything of the keyboard side after one run, as numbers; the names say
// where a difference is.
struct Observation {
    int64_t when;  // 68000 cycles since power-up
    std::vector<int64_t> values;
};

std::vector<std::string> g_names;

Observation Observe(int64_t when, size_t bytesRead) {
    const KeyboardProcessor& k = g_keyboardProcessor;
    const SerialLink& l = g_serialLink;
    Observation o{when, {}};
    const bool naming = g_names.empty();
    auto add = [&](const std::string& name, int64_t v) {
        o.values.push_back(v);
        if (naming) g_names.push_back(name);
    };
    add("a", k.a);
    add("b", k.b);
    add("x", k.x);
    add("sp", k.sp);
    add("pc", k.pc);
    add("ccr", k.ccr);
    add("opcode", k.opcode);
    add("pending", k.pendingInterrupts);
    add("stepCycles", k.stepCycles);
    add("rmwIsRegister", k.rmwIsRegister);
    add("rmwRegisterAddress", k.rmwRegisterAddress);
    add("rmwTarget", k.rmwTarget);
    add("scratchByte", k.scratchByte);
    add("counter", k.freeRunningCounter);
    add("compareCountdown", k.compareCountdown);
    add("timerReadLatch", k.timerReadLatch);
    add("serialReadLatch", k.serialReadLatch);
    add("sciShiftRegister", k.sciShiftRegister);
    add("keyboardTime", g_keyboardTime);
    for (int i = 0; i < 0x100; ++i) add(naming ? "space[" + std::to_string(i) + "]" : "", g_keyboardSpace[i]);
    add("link.activity", l.activity);
    add("link.flags", l.flags);
    add("link.sciByteTime", l.sciByteTime);
    add("link.sciTxCountdown", l.sciTxCountdown);
    add("link.wakeCountdown", l.wakeCountdown);
    add("link.noiseCountdown", l.noiseCountdown);
    add("link.aciaTxCountdown", l.aciaTxCountdown);
    add("link.midiTxCountdown", l.midiTxCountdown);
    const uint8_t* acia = reinterpret_cast<const uint8_t*>(&g_aciaPair);
    for (size_t i = 0; i < sizeof(AciaPair); ++i) add(naming ? "acia[" + std::to_string(i) + "]" : "", acia[i]);
    for (int port = 0; port < 2; ++port) {
        const MouseQuadrature& q = g_mouseQuadrature[port];
        add(naming ? "mouse" + std::to_string(port) + ".x" : "", q.x.position);
        add(naming ? "mouse" + std::to_string(port) + ".y" : "", q.y.position);
        add(naming ? "mouse" + std::to_string(port) + ".elapsed" : "", q.elapsed);
    }
    add("gpip", g_mfpRegs.data()[MfpReg::Gpip]);
    add("bytesRead", static_cast<int64_t>(bytesRead));
    return o;
}

// A fake ST around the keyboard processor. It advances the 68000's time in
// slices of varied length (short ones when the keyboard's timer is about to
// wrap or match, so that runs end on every side of those events), runs the
// processor when the scheduler would, reads the keyboard ACIA when its
// interrupt line is low, sends queued command bytes, and applies a script of
// outside events at given times.
class Session {
public:
    struct Received {
        uint8_t byte;
        int64_t time;
    };

    using Action = std::function<void(Session&)>;
    std::multimap<int64_t, Action> script;  // by 68000 cycle since power-up
    // Mouse motion reported at the end of each frame (by frame number).
    std::map<int, std::pair<int, int>> mouse;
    std::vector<Received> received;
    std::vector<Observation> observations;

    void Send(std::initializer_list<uint8_t> bytes) { toSend_.insert(toSend_.end(), bytes); }

    void Run(bool skip, int frames, uint32_t seed) {
        KeyboardIdleSkip::SetEnabled(skip);
        g_cpu.odometer = 0;
        uint8_t* mfp = g_mfpRegs.data();
        mfp[MfpReg::Gpip] = 0xFF;
        mfp[MfpReg::Ierb] = 0x40;
        g_aciaPair = {};
        g_serialLink = {0, 0, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, -1};
        g_inputPorts = {};
        g_inputPorts.port0Device = InputDevice::Mouse;
        g_inputPorts.port1Device = InputDevice::Joystick;
        for (MouseQuadrature& q : g_mouseQuadrature) q = {};
        ASSERT_TRUE(KeyboardProcessor::Init());
        AciaPair::WriteByte(0, 0x03);
        AciaPair::WriteByte(0, 0x96);
        received.clear();
        observations.clear();
        toSend_.clear();
        std::mt19937 random(seed);
        int64_t now = 0, keyboardEvent = 0;
        auto next = script.begin();
        const int64_t end = int64_t{frames} * CyclesPerFrame;
        while (now < end) {
            const KeyboardProcessor& k = g_keyboardProcessor;
            const bool nearTimer = k.compareCountdown < 48 || 0xFFFF - k.freeRunningCounter < 48;
            const int slice = nearTimer ? 1 + static_cast<int>(random() % 5) : 1 + static_cast<int>(random() % 700);
            const int64_t frameEnd = (now / CyclesPerFrame + 1) * CyclesPerFrame;
            const int64_t to = std::min<int64_t>(now + slice, frameEnd);
            g_cpu.odometer += static_cast<int32_t>(to - now);
            now = to;
            for (; next != script.end() && next->first <= now; ++next) next->second(*this);
            if (now >= keyboardEvent) {
                const int r = KeyboardProcessor::RunUntil();
                keyboardEvent += static_cast<int64_t>(r * CpuCyclesPerKeyboardCycle);
                observations.push_back(Observe(now, received.size()));
            }
            if (!(g_mfpRegs.data()[MfpReg::Gpip] & 0x10) && (AciaPair::ReadByte(0) & AciaStatus::ReceiveFull)) {
                received.push_back({AciaPair::ReadByte(2), now});
                observations.push_back(Observe(now, received.size()));
            }
            if (!toSend_.empty() && (AciaPair::ReadByte(0) & AciaStatus::TransmitEmpty)) {
                AciaPair::WriteByte(2, toSend_.front());
                toSend_.erase(toSend_.begin());
                observations.push_back(Observe(now, received.size()));
            }
            if (now == frameEnd) EndFrame(static_cast<int>(now / CyclesPerFrame) - 1);
        }
        KeyboardIdleSkip::SetEnabled(true);
    }

private:
    void EndFrame(int frame) {
        g_cpu.odometer -= CyclesPerFrame;
        g_keyboardTime -= KeyboardUnitsPerFrame;
        auto m = mouse.find(frame);
        g_inputPorts.port0MouseDx = m == mouse.end() ? 0 : m->second.first;
        g_inputPorts.port0MouseDy = m == mouse.end() ? 0 : m->second.second;
        g_inputPorts.port0NewMotion = 1;
    }

    std::vector<uint8_t> toSend_;
};

// Runs the session both ways and reports the first difference.
void ExpectSameBothWays(Session& session, int frames, uint32_t seed) {
    session.Run(false, frames, seed);
    const std::vector<Observation> plain = session.observations;
    const std::vector<Session::Received> plainBytes = session.received;
    const uint64_t before = KeyboardIdleSkip::SkippedCycles();
    session.Run(true, frames, seed);
    const std::vector<Observation>& skipped = session.observations;
    EXPECT_GT(KeyboardIdleSkip::SkippedCycles(), before) << "the skip never engaged";
    ASSERT_EQ(skipped.size(), plain.size()) << "different numbers of runs";
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(plain[i].when, skipped[i].when) << "run " << i;
        for (size_t f = 0; f < plain[i].values.size(); ++f) {
            ASSERT_EQ(plain[i].values[f], skipped[i].values[f])
                << g_names[f] << " differs after run " << i << " at 68000 cycle " << plain[i].when;
        }
    }
    ASSERT_EQ(plainBytes.size(), session.received.size());
    for (size_t i = 0; i < plainBytes.size(); ++i) {
        EXPECT_EQ(plainBytes[i].byte, session.received[i].byte) << i;
        EXPECT_EQ(plainBytes[i].time, session.received[i].time) << i;
    }
}

int64_t Ms(double ms) { return static_cast<int64_t>(ms * 8021.247); }

void At(Session& s, double ms, Session::Action action) { s.script.emplace(Ms(ms), std::move(action)); }

void Press(Session& s, double ms, uint8_t code) {
    At(s, ms, [code](Session&) { KeyboardProcessor::KeyEvent(code); });
}

void Release(Session& s, double ms, uint8_t code) {
    At(s, ms, [code](Session&) { KeyboardProcessor::KeyEvent(static_cast<uint8_t>(code | 0x80)); });
}

void Command(Session& s, double ms, std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> copy(bytes);
    At(s, ms, [copy](Session& session) {
        for (uint8_t b : copy) session.Send({b});
    });
}

}  // namespace

TEST(KeyboardIdleSkip, IdleMachineIsSkippedAlmostWhole) {
    Session s;
    ExpectSameBothWays(s, 120, 1);
    // Once booted, nearly every cycle of an idle keyboard is moved over.
    const uint64_t before = KeyboardIdleSkip::SkippedCycles();
    s.Run(true, 200, 2);
    const double cycles = 200.0 * KeyboardUnitsPerFrame / 32;
    EXPECT_GT(static_cast<double>(KeyboardIdleSkip::SkippedCycles() - before), 0.85 * cycles);
}

// Each session runs with several seeds, so that runs end at many different
// places of the loop and of the timer.
struct ScriptCase {
    const char* name;
    int frames;
    std::function<void(Session&)> build;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class KeyboardIdleSkipScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(KeyboardIdleSkipScripts, SameAsInterpretingEveryStep) {
    for (uint32_t seed : {3u, 17u, 99u}) {
        Session s;
        GetParam().build(s);
        ExpectSameBothWays(s, GetParam().frames, seed);
        if (HasFatalFailure()) return;
    }
}

const ScriptCase g_scripts[] = {
    {"Keys", 160,
     [](Session& s) {
         // Alone, together, held across many idle frames, and a press and
         // release within one scan.
         Press(s, 300.3, 0x1E);
         Release(s, 377.7, 0x1E);
         Press(s, 500.1, 0x2A);
         Press(s, 503.9, 0x10);
         Release(s, 1200.5, 0x10);
         Release(s, 2100.2, 0x2A);
         Press(s, 2500.0, 0x39);
         Release(s, 2500.9, 0x39);
         Press(s, 2800.4, 0x62);
         Release(s, 2950.6, 0x62);
     }},
    {"Mouse", 150,
     [](Session& s) {
         for (int f = 20; f < 30; ++f) s.mouse[f] = {7, -3};
         for (int f = 70; f < 73; ++f) s.mouse[f] = {-40, 25};
         s.mouse[110] = {1, 0};
         At(s, 1700.7, [](Session&) { g_inputPorts.port0Fire = 1; });
         At(s, 1900.2, [](Session&) { g_inputPorts.port0Fire = 0; });
         At(s, 2300.5, [](Session&) { g_inputPorts.port1Fire = 1; });
         At(s, 2420.1, [](Session&) { g_inputPorts.port1Fire = 0; });
     }},
    {"Joysticks", 150,
     [](Session& s) {
         At(s, 200.3, [](Session&) { g_inputPorts.port1Directions = 0x08; });
         At(s, 600.9, [](Session&) { g_inputPorts.port1Directions = 0; });
         At(s, 800.0, [](Session&) { g_inputPorts.port0Device = InputDevice::Joystick; });
         Command(s, 810.5, {0x14});
         At(s, 1100.4, [](Session&) { g_inputPorts.port0Directions = 0x05; });
         At(s, 1400.8, [](Session&) { g_inputPorts.port1Fire = 1; });
         At(s, 1650.2, [](Session&) {
             g_inputPorts.port0Directions = 0;
             g_inputPorts.port1Fire = 0;
         });
         Command(s, 1800.1, {0x15});
         At(s, 1900.6, [](Session&) { g_inputPorts.port0Fire = 1; });
         Command(s, 2100.3, {0x16});
         Command(s, 2300.7, {0x19, 5, 5, 2, 2, 1, 1});
         At(s, 2400.2, [](Session&) { g_inputPorts.port0Directions = 0x02; });
         At(s, 2800.9, [](Session&) { g_inputPorts.port0Directions = 0; });
     }},
    {"Commands", 200,
     [](Session& s) {
         Command(s, 150.7, {0x09, 0x01, 0x3F, 0x00, 0xC7});  // absolute mouse
         s.mouse[12] = {20, 10};
         Command(s, 400.2, {0x0D});
         Command(s, 520.3, {0x0A, 3, 4});  // mouse keycodes
         s.mouse[30] = {9, 9};
         Command(s, 800.9, {0x08, 0x0B, 10, 10});  // relative, threshold
         Command(s, 1000.4, {0x1B, 0x99, 0x12, 0x31, 0x23, 0x59, 0x58});
         Command(s, 2400.6, {0x1C});
         Command(s, 2450.0, {0x13});  // pause
         Press(s, 2500.2, 0x11);
         Command(s, 2700.8, {0x11});  // resume
         Release(s, 2750.3, 0x11);
         Command(s, 2900.5, {0x87, 0x8B, 0x92});
         Command(s, 3100.1, {0x80, 0x01});  // reset
         Command(s, 3300.2, {0x17, 3});     // joystick monitoring
         Command(s, 3500.9, {0x14});
         Command(s, 3600.4, {0x18});  // fire-button monitoring
         Command(s, 3700.3, {0x80, 0x01});
         Command(s, 3800.0, {0x12});  // mouse off
     }},
    {"ResetAndStatePutBack", 160,
     [](Session& s) {
         // A machine reset of the keyboard processor, then the whole keyboard
         // side taken at one moment and put back later, as a snapshot load
         // does: what the skip learnt in between must not carry over.
         At(s, 700.3, [](Session&) { KeyboardProcessor::Reset(); });
         struct Saved {
             KeyboardProcessor k;
             uint8_t page[0x100];
             SerialLink link;
             AciaPair acia;
             int32_t time;
         };
         auto saved = std::make_shared<Saved>();
         At(s, 1500.5, [saved](Session&) {
             saved->k = g_keyboardProcessor;
             std::memcpy(saved->page, g_keyboardSpace, sizeof saved->page);
             saved->link = g_serialLink;
             saved->acia = g_aciaPair;
             saved->time = g_keyboardTime;
         });
         Press(s, 1800.2, 0x1E);
         Release(s, 1950.8, 0x1E);
         At(s, 2600.1, [saved](Session&) {
             const int32_t time = g_keyboardTime;
             g_keyboardProcessor = saved->k;
             std::memcpy(g_keyboardSpace, saved->page, sizeof saved->page);
             g_serialLink = saved->link;
             g_aciaPair = saved->acia;
             g_keyboardTime = time;
         });
     }},
};

INSTANTIATE_TEST_SUITE_P(Sessions, KeyboardIdleSkipScripts, ::testing::ValuesIn(g_scripts),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

namespace {

// A small program of our own in the ROM's place, run in slices of varied
// length; `between' may change the machine from outside after a given run.
struct ProgramCase {
    const char* name;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> code;  // address, bytes
    int runs;
    bool skips;  // whether the loop may be skipped at all
    std::function<void(int run)> between;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

std::vector<Observation> RunProgram(const ProgramCase& c, bool skip, uint32_t seed) {
    KeyboardIdleSkip::SetEnabled(skip);
    g_cpu.odometer = 0;
    g_inputPorts = {};
    g_inputPorts.port0Device = InputDevice::Joystick;
    for (MouseQuadrature& q : g_mouseQuadrature) q = {};
    g_serialLink = {0, 0, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, -1};
    g_aciaPair = {};
    g_mfpRegs.data()[MfpReg::Gpip] = 0xFF;
    std::vector<Observation> seen;
    if (!KeyboardProcessor::Init()) return seen;
    KeyboardProcessor::WriteRegister(Hd6301Reg::Rmcr, 0x05);  // no noise bytes
    for (const auto& [address, bytes] : c.code)
        for (size_t i = 0; i < bytes.size(); ++i) g_keyboardSpace[address + i] = bytes[i];
    KeyboardProcessor& k = g_keyboardProcessor;
    k.pc = 0xF100;
    k.sp = 0x00FF;
    k.x = 0;
    k.a = k.b = 0;
    k.ccr = 0xC0 | Ccr::I;
    k.pendingInterrupts = 0;
    k.opcode = k.scratchByte = k.rmwIsRegister = 0;
    k.rmwRegisterAddress = 0;
    k.rmwTarget = RmwTarget::Scratch;
    k.stepCycles = 0;
    std::mt19937 random(seed);
    for (int run = 0; run < c.runs; ++run) {
        const bool nearTimer = k.compareCountdown < 48 || 0xFFFF - k.freeRunningCounter < 48;
        g_cpu.odometer += nearTimer ? 1 + static_cast<int>(random() % 5) : 1 + static_cast<int>(random() % 3000);
        if (g_cpu.odometer >= CyclesPerFrame) {
            g_cpu.odometer -= CyclesPerFrame;
            g_keyboardTime -= KeyboardUnitsPerFrame;
        }
        KeyboardProcessor::RunUntil();
        seen.push_back(Observe(run, 0));
        if (c.between) c.between(run);
    }
    KeyboardIdleSkip::SetEnabled(true);
    return seen;
}

class KeyboardIdleSkipPrograms : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(KeyboardIdleSkipPrograms, SameAsInterpretingEveryStep) {
    for (uint32_t seed : {5u, 23u}) {
        const std::vector<Observation> plain = RunProgram(GetParam(), false, seed);
        const uint64_t before = KeyboardIdleSkip::SkippedCycles();
        const std::vector<Observation> skipped = RunProgram(GetParam(), true, seed);
        if (GetParam().skips) {
            EXPECT_GT(KeyboardIdleSkip::SkippedCycles(), before) << "the skip never engaged";
        } else {
            EXPECT_EQ(KeyboardIdleSkip::SkippedCycles(), before) << "a loop that reads time was skipped";
        }
        ASSERT_EQ(plain.size(), skipped.size());
        for (size_t i = 0; i < plain.size(); ++i)
            for (size_t f = 0; f < plain[i].values.size(); ++f)
                ASSERT_EQ(plain[i].values[f], skipped[i].values[f]) << g_names[f] << " differs after run " << i;
    }
}

const ProgramCase g_programs[] = {
    // A byte the loop only writes, with two values in turn: the skip must
    // leave it as the step it stops after left it.
    {"ByteOnlyWritten",
     {{0xF100, {0x86, 0x01, 0x97, 0x90, 0x86, 0x02, 0x97, 0x90, 0x20, 0xF6}}},  // ldaa #1 staa $90 ... bra
     400,
     true,
     nullptr},
    // Polls the counter's high byte until its top bit changes, both ways:
    // the loop repeats exactly only for as long as the counter allows.
    {"CounterPolled",
     {{0xF100, {0x96, 0x09, 0x2A, 0xFC, 0x96, 0x09, 0x2B, 0xFC, 0x7C, 0x00, 0x90, 0x20, 0xF3}}},
     400,
     false,
     nullptr},
    // Count in RAM (a cycle of 256 passes, longer than a run) while reading
    // the fire line. The line changes between runs and changes back; or the
    // count is changed from outside, as a snapshot load would: once while
    // the cycle is being learnt and once after.
    {"InputChangedBetweenRuns",
     {{0xF100, {0x4F, 0x97, 0x01, 0xD6, 0x03, 0x7C, 0x00, 0x90, 0x20, 0xF9}}},  // DDR2 in; ldab P2 inc $0090 bra
     600,
     true,
     [](int run) {
         if (run == 2 || run == 40) g_inputPorts.port0Fire = 1;
         if (run == 4 || run == 43) g_inputPorts.port0Fire = 0;
     }},
    {"RamChangedBetweenRuns",
     {{0xF100, {0x4F, 0x97, 0x01, 0xD6, 0x03, 0x7C, 0x00, 0x90, 0x20, 0xF9}}},
     600,
     true,
     [](int run) {
         if (run == 8 || run == 300) g_keyboardSpace[0x90] ^= 0x55;
     }},
    // The same with a byte at the top of the page, where the stack lives,
    // read by the loop and changed from outside.
    {"TopOfRamChangedBetweenRuns",
     {{0xF100, {0xD6, 0xF8, 0x7C, 0x00, 0x90, 0x20, 0xF9}}},  // ldab $F8 inc $0090 bra
     600,
     true,
     [](int run) {
         if (run == 8 || run == 300) g_keyboardSpace[0xF8] ^= 0x55;
     }},
    // An overflow interrupt whose handler never clears the flag runs again
    // and again; the loop of handler and return repeats exactly.
    {"InterruptLoop",
     {{0xF100, {0x86, 0x04, 0x97, 0x08, 0x0E, 0x20, 0xFE}},  // ldaa #ETOI staa TCSR cli bra *
      {0xF200, {0x7C, 0x00, 0x91, 0x3B}},                    // inc $0091 rti
      {0xFFF2, {0xF2, 0x00}}},
     400,
     true,
     nullptr},
    // Waits for a request in RAM (put there from outside) and answers it by
    // sending a byte; back in the wait the state is the waiting loop's again
    // while the transmitter still shifts.
    {"SendThenWait",
     {{0xF100, {0x86, 0x02, 0x97, 0x11, 0x4F, 0x97, 0x13, 0x7F, 0x00, 0x91,  // TE, send 0, clr $91
                0x7B, 0x20, 0x11, 0x7D, 0x00, 0x91, 0x26, 0x02, 0x20, 0xF6,  // tim TDRE, tst $91, bne, bra
                0x7F, 0x00, 0x91, 0x97, 0x13, 0x20, 0xEF}}},                 // clr $91, send, bra
     400,
     true,
     [](int run) {
         if (run == 150 || run == 260) g_keyboardSpace[0x91] = 1;
     }},
    // Loops that must never be skipped, each for a reason of its own.
    {"CounterWritten", {{0xF100, {0xCC, 0x12, 0x34, 0xDD, 0x09, 0x20, 0xF9}}}, 400, false, nullptr},
    {"InputCaptureEdges",
     {{0xF100,
       {0x86, 0x03, 0x97, 0x01,                                   // DDR2: bits 0 and 1 out
        0x86, 0x01, 0x97, 0x03, 0x4F, 0x97, 0x03, 0x20, 0xF7}}},  // 1, 0 to port 2: a falling edge
     400,
     false,
     nullptr},
    {"SerialRateWritten",
     {{0xF100, {0x86, 0x05, 0x97, 0x10, 0x86, 0x06, 0x97, 0x10, 0x20, 0xF6}}},
     400,
     false,
     nullptr},
    // A wait with interrupts masked idles to the end of the run: the branch
    // leads onto the WAI, which then stays there step after step.
    {"WaitWithInterruptsMasked", {{0xF100, {0x7E, 0xF1, 0x04, 0x3E, 0x20, 0xFD}}}, 400, false, nullptr},
    {"CodeOutsideTheRom",
     {{0xF100, {0x7E, 0x20, 0x00}}, {0x2000, {0x86, 0x01, 0x97, 0x90, 0x20, 0xFA}}},
     400,
     false,
     [](int run) {
         if (run == 100) g_keyboardSpace[0x2001] = 0x02;
     }},
    {"DataOutsideTheRom",
     {{0xF100, {0xB6, 0x20, 0x00, 0x97, 0x90, 0x20, 0xF9}}, {0x2000, {0x01}}},
     400,
     false,
     [](int run) {
         if (run == 100) g_keyboardSpace[0x2000] = 0x02;
     }},
    // Counts through 256 passes and then rewrites the RAM control, whose top
    // bit the counter's overflow clears. The count is disturbed from outside
    // just before the second overflow, so that what is learnt afresh spans
    // that event.
    {"OverflowWhileLearning",
     {{0xF100,
       {0xD6, 0x91, 0x7C, 0x00, 0x90, 0x26, 0xF9,  // ldab $91, inc $0090, bne
        0x86, 0xC0, 0x97, 0x14, 0x20, 0xF3}}},     // RAMC = 0xC0, bra
     900,
     true,
     [](int) {
         const KeyboardProcessor& k = g_keyboardProcessor;
         if ((g_keyboardSpace[Hd6301Reg::Tcsr] & Tcsr::Tof) && k.freeRunningCounter >= 0xFC00 &&
             g_keyboardSpace[0x92] != 1) {
             g_keyboardSpace[0x92] = 1;
             g_keyboardSpace[0x91] ^= 0x01;
         }
     }},
};

INSTANTIATE_TEST_SUITE_P(Programs, KeyboardIdleSkipPrograms, ::testing::ValuesIn(g_programs),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

}  // namespace
