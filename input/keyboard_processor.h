// The HD6301 keyboard processor: its registers, its 64 KB address space image,
// the interpreter and the time base locked to the 68000's cycle count, and its
// on-chip peripherals (four ports, the 16-bit timer, the serial interface, the
// RAM control register) with the key matrix and the two joystick/mouse ports
// they read. The core lives in keyboard_processor.cpp, the on-chip peripherals
// in keyboard_io.cpp. The serial link record is shared with the ACIA pair.
#pragma once

#include <cstdint>

// Both ends of the serial line between the keyboard processor and the keyboard
// ACIA, and the MIDI ACIA's transmitter timing. Times are keyboard cycles.
struct SerialLink {
    uint8_t activity;  // LinkActivity bits
    uint8_t flags;     // LinkFlag bits
    int32_t sciByteTime;
    int32_t sciTxCountdown;
    int32_t wakeCountdown;
    int32_t noiseCountdown;
    int32_t noisePeriod;
    int32_t aciaByteTime;
    int32_t aciaTxCountdown;
    int32_t midiByteTime;
    int32_t midiTxCountdown;
    int16_t midiMode;
};

namespace LinkActivity {
constexpr uint8_t AciaSending = 0x01;       // keyboard ACIA shifting a byte to the processor
constexpr uint8_t ProcessorSending = 0x04;  // the processor's transmitter shifting
constexpr uint8_t ProcessorRate = 0x08;     // the processor's rate is not E/128
constexpr uint8_t WakeUp = 0x10;            // the wake-up wait runs
constexpr uint8_t Noise = 0x20;             // the clock-control noise source runs
constexpr uint8_t AciaMismatch = 0x40;      // keyboard ACIA format or rate differs
constexpr uint8_t MidiSending = 0x80;       // MIDI ACIA shifting a byte
constexpr uint8_t Running = 0xB5;           // the activities that keep the link active
}  // namespace LinkActivity

namespace LinkFlag {
constexpr uint8_t AciaEnabled = 0x01;
constexpr uint8_t MidiEnabled = 0x02;
constexpr uint8_t MidiTxIrq = 0x04;
constexpr uint8_t AciaTxIrq = 0x08;
constexpr uint8_t AciaResetSeen = 0x10;
constexpr uint8_t MidiResetSeen = 0x20;
constexpr uint8_t Active = 0x40;
constexpr uint8_t MidiMismatch = 0x80;
}  // namespace LinkFlag

extern SerialLink g_serialLink;

// The signals of the two joystick/mouse ports, written by host input and read
// by the keyboard processor. Stored raw in the "ACIA" snapshot chunk.
struct InputPorts {
    uint8_t port0Device;      // 0 nothing, 1 joystick, 2 mouse
    uint8_t port0Fire;        // bit 0: fire or left button
    uint8_t port0Directions;  // up 1, down 2, left 4, right 8
    uint8_t reserved0;
    int32_t port0MouseDx;
    int32_t port0MouseDy;
    uint8_t port0NewMotion;  // 1: a mouse update waits for the processor
    uint8_t port1Device;
    uint8_t port1Fire;
    uint8_t port1Directions;
    int32_t port1MouseDx;
    int32_t port1MouseDy;
    uint8_t port1NewMotion;
    uint8_t reserved1[3];
};
static_assert(sizeof(InputPorts) == 28, "InputPorts is a fixed 28-byte block");

namespace InputDevice {
constexpr uint8_t None = 0, Joystick = 1, Mouse = 2;
}

extern InputPorts g_inputPorts;

// One mouse axis turned into quadrature steps spread over the next update.
struct QuadratureAxis {
    int32_t accumulator;  // time units toward the next step
    int32_t period;       // time units per step, 0 = no stepping
    uint8_t direction;    // 1 up, 0 down
    int32_t position;     // quadrature position (its low 2 bits are the signals)
    int32_t remaining;    // steps still to make
};

struct MouseQuadrature {
    int32_t elapsed;  // time units since the last mouse update
    QuadratureAxis x;
    QuadratureAxis y;
};

extern MouseQuadrature g_mouseQuadrature[2];

// Where a read-modify-write instruction puts its result.
namespace RmwTarget {
constexpr uint32_t Scratch = 0x31415900;
constexpr uint32_t AccumulatorB = 0x31415901;
constexpr uint32_t AccumulatorA = 0x31415902;
// Any other value is an offset 0x00-0xFF in the address space image.
}  // namespace RmwTarget

// HD6301 register addresses.
namespace Hd6301Reg {
constexpr uint16_t Ddr1 = 0x00, Ddr2 = 0x01, Port1 = 0x02, Port2 = 0x03, Ddr3 = 0x04, Ddr4 = 0x05, Port3 = 0x06,
                   Port4 = 0x07, Tcsr = 0x08, CounterHigh = 0x09, CounterLow = 0x0A, OcrHigh = 0x0B, OcrLow = 0x0C,
                   IcrHigh = 0x0D, IcrLow = 0x0E, P3csr = 0x0F, Rmcr = 0x10, Trcsr = 0x11, Rdr = 0x12, Tdr = 0x13,
                   Ramc = 0x14;
}

namespace Tcsr {
constexpr uint8_t Icf = 0x80, Ocf = 0x40, Tof = 0x20, Eici = 0x10, Eoci = 0x08, Etoi = 0x04, Iedg = 0x02, Olvl = 0x01;
}

namespace Trcsr {
constexpr uint8_t Rdrf = 0x80, Orfe = 0x40, Tdre = 0x20, Rie = 0x10, Re = 0x08, Tie = 0x04, Te = 0x02, Wu = 0x01;
}

namespace Ccr {
constexpr uint8_t H = 0x20, I = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;
}

struct KeyboardProcessor {
    // Registers as the architecture names them; D is a:b.
    uint8_t a, b;
    uint16_t x, sp, pc;
    uint8_t ccr;
    uint8_t opcode;
    // Bit 0 serial (vector 0xFFF0), 1 timer overflow, 2 output compare,
    // 3 input capture; bits 4-6 have no source here.
    uint8_t pendingInterrupts;
    int32_t stepCycles;
    // The operand of the current read-modify-write instruction.
    uint8_t rmwIsRegister;
    uint16_t rmwRegisterAddress;
    uint32_t rmwTarget;   // RmwTarget marker or space offset
    uint8_t scratchByte;  // results aimed at 0x0100 and above vanish here
    // Timer and serial interface state beside the register images.
    uint32_t freeRunningCounter;
    int32_t compareCountdown;  // cycles to the next compare match, minus one
    uint8_t timerReadLatch;    // TCSR flags seen by a TCSR read
    uint8_t serialReadLatch;   // TRCSR flags seen by a TRCSR read
    uint8_t sciShiftRegister;

    // Allocates the space, loads the ROM image, resets; false when out of memory.
    static bool Init();
    static void Reset();
    // Runs up to the 68000's current time; returns keyboard cycles until it
    // wants to run again (1 to 626).
    static int RunUntil();

    static uint8_t ReadRegister(uint16_t address);
    static void WriteRegister(uint16_t address, uint8_t value);
    // Bits 0-6 an ST scan code, bit 7 set for a release.
    static void KeyEvent(uint8_t code);
    // A byte the keyboard ACIA finished shifting out.
    static void DeliverFromAcia(uint8_t byte);

    // Per-run and per-step peripheral work (keyboard_io.cpp).
    static void PrepareMouse(int32_t target);
    static void StepMouse(int32_t units);
    static void StepProcessorTransmitter(int32_t cycles);
    static void StepWakeUp(int32_t cycles);
    static void StepNoise(int32_t cycles);
    static void StepTimer(int32_t cycles);
    // Starts the wake-up wait unless it runs (the ACIA's control write calls it).
    static void StartWakeUp();
    // Clears an activity bit and the link-active flag when nothing runs.
    static void EndActivity(uint8_t bit);
    static void StartActivity(uint8_t bit);
};

extern KeyboardProcessor g_keyboardProcessor;

// The processor's 64 KB address space image: register images at 0x00-0x14,
// the key matrix rows at 0x31-0x3F, internal RAM at 0x80-0xFF, the ROM at
// 0xF000-0xFFFF.
extern uint8_t* g_keyboardSpace;

constexpr uint16_t KeyMatrixBase = 0x30;  // row r lives at KeyMatrixBase + r

// The processor's frame-relative time in 1/32 keyboard cycle.
extern int32_t g_keyboardTime;

// 32 / 8.021247: keyboard units per 68000 cycle (a frame is 639326 units,
// KeyboardUnitsPerFrame of the scheduler).
constexpr double KeyboardUnitsPerCpuCycle = 3.9894046399518674;

// Keyboard time of a 68000 frame cycle, truncated.
inline int32_t KeyboardTimeOfCpuCycle(int32_t cycle) {
    return static_cast<int32_t>(static_cast<double>(cycle) * KeyboardUnitsPerCpuCycle);
}
