// The keyboard processor's on-chip peripherals: the four ports with the key
// matrix and the joystick/mouse signals behind them, the 16-bit timer with
// output compare and input capture, the serial interface's registers and its
// transmitter, wake-up wait and clock-control noise source, the RAM control
// register, and the mouse's quadrature signals.
#include <cstdint>

#include "input/acia.h"
#include "input/keyboard_idle_skip.h"
#include "input/keyboard_processor.h"

SerialLink g_serialLink = {0, 0, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, -1};
InputPorts g_inputPorts = {};
MouseQuadrature g_mouseQuadrature[2] = {};

namespace {

KeyboardProcessor& k = g_keyboardProcessor;

constexpr uint8_t g_grayCode[4] = {0, 2, 3, 1};

inline uint8_t& Reg(uint16_t address) { return g_keyboardSpace[address]; }

// Matrix cell of each ST scan code: row (1-15) * 8 + column, 0 for none.
// F10 (0x44) keeps row 11 column 0; Help (0x62) sits in the free cell of row
// 15, column 0, so that the two keys send their own codes.
constexpr uint8_t Cell(int row, int column) { return static_cast<uint8_t>(row * 8 + column); }

struct KeyCellTable {
    uint8_t cell[128] = {};
    constexpr KeyCellTable() {
        const uint8_t rows[16][8] = {
            {0, 0, 0, 0, 0, 0, 0, 0},
            {0, 0, 0, 0, 0x1D, 0, 0, 0},
            {0x3B, 0, 0, 0, 0, 0x2A, 0, 0},
            {0x3C, 0, 0, 0, 0, 0, 0x38, 0},
            {0x3D, 0, 0, 0, 0, 0, 0, 0x36},
            {0x3E, 0x01, 0x02, 0x0F, 0x10, 0x1E, 0x60, 0x2C},
            {0x3F, 0x03, 0x04, 0x11, 0x12, 0x1F, 0x20, 0x2D},
            {0x40, 0x05, 0x06, 0x13, 0x14, 0x21, 0x2E, 0x2F},
            {0x41, 0x07, 0x08, 0x15, 0x22, 0x23, 0x30, 0x31},
            {0x42, 0x09, 0x0A, 0x16, 0x17, 0x24, 0x25, 0x32},
            {0x43, 0x0B, 0x0C, 0x18, 0x19, 0x26, 0x33, 0x39},
            {0x44, 0x0D, 0x29, 0x1A, 0x1B, 0x27, 0x34, 0x3A},
            {0x61, 0x0E, 0x53, 0x52, 0x2B, 0x1C, 0x28, 0x35},
            {0x63, 0x48, 0x47, 0x4B, 0x50, 0x4D, 0x6D, 0x70},
            {0x65, 0x64, 0x67, 0x68, 0x6A, 0x6B, 0x6E, 0x71},
            {0x62, 0x66, 0x69, 0x4A, 0x6C, 0x4E, 0x6F, 0x72},
        };
        for (int r = 1; r < 16; ++r)
            for (int c = 0; c < 8; ++c)
                if (rows[r][c] != 0) cell[rows[r][c]] = Cell(r, c);
    }
};

constexpr KeyCellTable g_keyCells;

// ---- pins -----------------------------------------------------------------

// Rows whose select bit (port 4 latch * 256 + port 3 latch, bit r) is 0.
uint8_t Port1Input() {
    unsigned select = (unsigned{Reg(Hd6301Reg::Port4)} << 8) | Reg(Hd6301Reg::Port3);
    uint8_t columns = 0xFF;
    for (int r = 1; r < 16; ++r)
        if (!(select & (1u << r))) columns &= Reg(KeyMatrixBase + r);
    return columns;
}

uint8_t Port2Input() {
    uint8_t value = 0xFE;
    const InputPorts& p = g_inputPorts;
    if (p.port0Device != InputDevice::None && (p.port0Fire & 1)) value &= ~0x02;
    if ((p.port1Device != InputDevice::None || p.port0Device == InputDevice::Mouse) && (p.port1Fire & 1))
        value &= ~0x04;
    return value;
}

uint8_t Port3Input() {
    uint8_t latch1 = Reg(Hd6301Reg::Port1);
    uint8_t value = 0x01;
    for (int r = 1; r < 8; ++r)
        if ((latch1 & Reg(KeyMatrixBase + r)) == 0xFF) value |= static_cast<uint8_t>(1u << r);
    return value;
}

uint8_t QuadratureNibble(const MouseQuadrature& q) {
    return static_cast<uint8_t>(g_grayCode[q.x.position & 3] | (g_grayCode[q.y.position & 3] << 2));
}

uint8_t Port4Input() {
    if ((Reg(Hd6301Reg::Ddr2) & 1) && (Reg(Hd6301Reg::Port2) & 1)) {
        uint8_t latch1 = Reg(Hd6301Reg::Port1);
        uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit)
            if ((latch1 & Reg(KeyMatrixBase + 8 + bit)) == 0xFF) value |= static_cast<uint8_t>(1u << bit);
        return value;
    }
    const InputPorts& p = g_inputPorts;
    uint8_t value;
    if (p.port0Device == InputDevice::Joystick)
        value = static_cast<uint8_t>(~p.port0Directions);
    else if (p.port0Device == InputDevice::Mouse)
        value = static_cast<uint8_t>(QuadratureNibble(g_mouseQuadrature[0]) | 0xF0);
    else
        value = 0xFF;
    if (p.port1Device == InputDevice::Joystick)
        value &= static_cast<uint8_t>(~(p.port1Directions << 4));
    else if (p.port1Device == InputDevice::Mouse)
        value &= static_cast<uint8_t>((QuadratureNibble(g_mouseQuadrature[1]) << 4) | 0x0F);
    return value;
}

uint8_t PortInput(uint16_t dataAddress) {
    switch (dataAddress) {
        case Hd6301Reg::Port1: return Port1Input();
        case Hd6301Reg::Port2: return Port2Input();
        case Hd6301Reg::Port3: return Port3Input();
        default: return Port4Input();
    }
}

// What a read of the data register gives: output latch where the DDR drives,
// the pins elsewhere.
uint8_t ReadPort(uint16_t dataAddress, uint8_t ddr) {
    return static_cast<uint8_t>((Reg(dataAddress) & ddr) | (PortInput(dataAddress) & ~ddr));
}

uint16_t DataAddressOfDdr(uint16_t ddrAddress) {
    switch (ddrAddress) {
        case Hd6301Reg::Ddr1: return Hd6301Reg::Port1;
        case Hd6301Reg::Ddr2: return Hd6301Reg::Port2;
        case Hd6301Reg::Ddr3: return Hd6301Reg::Port3;
        default: return Hd6301Reg::Port4;
    }
}

// ---- interrupt requests ---------------------------------------------------

inline void SetPending(uint8_t bit, bool on) {
    k.pendingInterrupts = on ? (k.pendingInterrupts | bit) : (k.pendingInterrupts & ~bit);
}

void RecomputeSerialRequest() {
    uint8_t trcsr = Reg(Hd6301Reg::Trcsr);
    bool receive = (trcsr & (Trcsr::Rdrf | Trcsr::Orfe)) && (trcsr & Trcsr::Rie);
    bool transmit = (trcsr & Trcsr::Tdre) && (trcsr & Trcsr::Tie);
    SetPending(0x01, receive || transmit);
}

void InputCapture() {
    Reg(Hd6301Reg::Tcsr) |= Tcsr::Icf;
    uint16_t captured = static_cast<uint16_t>(k.freeRunningCounter + k.stepCycles);
    Reg(Hd6301Reg::IcrHigh) = static_cast<uint8_t>(captured >> 8);
    Reg(Hd6301Reg::IcrLow) = static_cast<uint8_t>(captured);
    if (Reg(Hd6301Reg::Tcsr) & Tcsr::Eici) SetPending(0x08, true);
}

inline uint16_t OutputCompare() {
    return static_cast<uint16_t>((Reg(Hd6301Reg::OcrHigh) << 8) | Reg(Hd6301Reg::OcrLow));
}

void ReloadCompareCountdown() {
    k.compareCountdown = static_cast<int32_t>((OutputCompare() - k.freeRunningCounter - 1) & 0xFFFF);
}

void WriteDdr(uint16_t address, uint8_t value) {
    uint8_t old = Reg(address);
    uint8_t turningOutput = value & ~old;
    if (turningOutput == 0) {
        Reg(address) = value;
        return;
    }
    // A pin keeps its level when it becomes an output.
    uint16_t data = DataAddressOfDdr(address);
    uint8_t pins = ReadPort(data, old);
    Reg(address) = value;
    Reg(data) = static_cast<uint8_t>((Reg(data) & ~turningOutput) | (pins & turningOutput));
    if (address == Hd6301Reg::Ddr2 && (old & 1) && !(value & 1) && !(Reg(Hd6301Reg::Tcsr) & Tcsr::Iedg)) InputCapture();
}

void WritePortData(uint16_t address, uint8_t value, uint8_t ddr) {
    uint8_t old = Reg(address);
    Reg(address) = static_cast<uint8_t>((old & ~ddr) | (value & ddr));
    if (address == Hd6301Reg::Port2 && (ddr & 0x02)) {
        bool oldBit = old & 1, newBit = value & ddr & 1;
        bool risingEdge = Reg(Hd6301Reg::Tcsr) & Tcsr::Iedg;
        if ((!risingEdge && oldBit && !newBit) || (risingEdge && !oldBit && newBit)) InputCapture();
    }
}

void WriteRmcr(uint8_t value) {
    Reg(Hd6301Reg::Rmcr) = value;
    unsigned clockControl = (value >> 2) & 3, speed = value & 3;
    SerialLink& link = g_serialLink;
    if (clockControl != 0) {
        KeyboardProcessor::EndActivity(LinkActivity::Noise);
        if (speed == 1) link.activity &= ~LinkActivity::ProcessorRate;
    } else {
        if (!(link.activity & LinkActivity::Noise)) link.noiseCountdown = link.noisePeriod;
        KeyboardProcessor::StartActivity(LinkActivity::Noise);
    }
    // One byte is ten bits of 16, 128, 1024 or 4096 cycles.
    static constexpr int32_t ByteTimes[4] = {160, 1280, 10240, 40960};
    if (speed != 1) link.activity |= LinkActivity::ProcessorRate;
    link.sciByteTime = ByteTimes[speed];
}

void WriteTrcsr(uint8_t value) {
    uint8_t& trcsr = Reg(Hd6301Reg::Trcsr);
    uint8_t mask = 0x1F;
    if (!(trcsr & Trcsr::Wu) && (value & Trcsr::Wu) && (g_serialLink.flags & LinkFlag::AciaEnabled)) {
        if (g_serialLink.activity & LinkActivity::AciaSending)
            mask = 0x1E;  // a byte is already on the line: no wait
        else
            KeyboardProcessor::StartWakeUp();
    }
    trcsr = static_cast<uint8_t>((trcsr & 0xE0) | (value & mask));
    RecomputeSerialRequest();
}

void WriteTdr(uint8_t value) {
    Reg(Hd6301Reg::Tdr) = value;
    if (!(k.serialReadLatch & Trcsr::Tdre)) return;
    k.serialReadLatch &= ~Trcsr::Tdre;
    if (g_serialLink.activity & LinkActivity::ProcessorSending) {
        Reg(Hd6301Reg::Trcsr) &= ~Trcsr::Tdre;
        RecomputeSerialRequest();
        return;
    }
    k.sciShiftRegister = value;
    g_serialLink.sciTxCountdown = g_serialLink.sciByteTime;
    KeyboardProcessor::StartActivity(LinkActivity::ProcessorSending);
}

// A byte sent while formats or rates differ arrives garbled.
uint8_t GarbledByte(uint8_t byte) {
    uint32_t counter = k.freeRunningCounter;
    return static_cast<uint8_t>((byte & counter) | (counter >> 8));
}

}  // namespace

void KeyboardProcessor::StartActivity(uint8_t bit) {
    g_serialLink.activity |= bit;
    g_serialLink.flags |= LinkFlag::Active;
}

void KeyboardProcessor::EndActivity(uint8_t bit) {
    g_serialLink.activity &= ~bit;
    if (!(g_serialLink.activity & LinkActivity::Running)) g_serialLink.flags &= ~LinkFlag::Active;
}

void KeyboardProcessor::StartWakeUp() {
    if (g_serialLink.activity & LinkActivity::WakeUp) return;
    g_serialLink.wakeCountdown = g_serialLink.sciByteTime;
    StartActivity(LinkActivity::WakeUp);
}

uint8_t KeyboardProcessor::ReadRegister(uint16_t address) {
    // The counter is time, and the skip keeps none of the registers beside it.
    if (address >= Hd6301Reg::CounterHigh && address <= Hd6301Reg::IcrLow) KeyboardIdleSkip::g_unrepeatable = true;
    switch (address) {
        case Hd6301Reg::Ddr1:
        case Hd6301Reg::Ddr2:
        case Hd6301Reg::Ddr3:
        case Hd6301Reg::Ddr4: return 0xFF;  // write-only
        case Hd6301Reg::Port1: return ReadPort(address, Reg(Hd6301Reg::Ddr1));
        case Hd6301Reg::Port2: return ReadPort(address, Reg(Hd6301Reg::Ddr2));
        case Hd6301Reg::Port3: return ReadPort(address, Reg(Hd6301Reg::Ddr3));
        case Hd6301Reg::Port4: return ReadPort(address, Reg(Hd6301Reg::Ddr4));
        case Hd6301Reg::Tcsr: k.timerReadLatch |= Reg(Hd6301Reg::Tcsr) & 0xE0; return Reg(Hd6301Reg::Tcsr);
        case Hd6301Reg::CounterHigh: {
            uint16_t counter = static_cast<uint16_t>(k.freeRunningCounter);
            Reg(Hd6301Reg::CounterLow) = static_cast<uint8_t>(counter);
            if (k.timerReadLatch & Tcsr::Tof) {
                k.timerReadLatch &= ~Tcsr::Tof;
                Reg(Hd6301Reg::Tcsr) &= ~Tcsr::Tof;
                SetPending(0x02, false);
            }
            return static_cast<uint8_t>(counter >> 8);
        }
        case Hd6301Reg::IcrHigh:
            if (k.timerReadLatch & Tcsr::Icf) {
                k.timerReadLatch &= ~Tcsr::Icf;
                Reg(Hd6301Reg::Tcsr) &= ~Tcsr::Icf;
                SetPending(0x08, false);
            }
            return Reg(address);
        case Hd6301Reg::CounterLow:
        case Hd6301Reg::OcrHigh:
        case Hd6301Reg::OcrLow:
        case Hd6301Reg::IcrLow:
        case Hd6301Reg::Ramc: return Reg(address);
        case Hd6301Reg::P3csr: return static_cast<uint8_t>((Reg(address) & 0x58) | 0x27);
        case Hd6301Reg::Trcsr: k.serialReadLatch |= Reg(Hd6301Reg::Trcsr) & 0xE0; return Reg(Hd6301Reg::Trcsr);
        case Hd6301Reg::Rdr: {
            uint8_t data = Reg(address);
            Reg(Hd6301Reg::Trcsr) &= static_cast<uint8_t>(~(k.serialReadLatch & (Trcsr::Rdrf | Trcsr::Orfe)));
            k.serialReadLatch &= 0x3F;
            RecomputeSerialRequest();
            return data;
        }
        default:  // RMCR, TDR, and 0x15-0x7F
            return 0xFF;
    }
}

// Writes whose effect depends on time or lands outside the state the idle
// skip compares: the counter and compare registers, an input capture edge on
// port 2, the serial rate, and the receive/transmit control (whose wake-up
// depends on the ACIA). A transmission the data register starts is caught
// by the serial line turning active.
constexpr bool UnrepeatableWrite(uint16_t address) {
    return address == Hd6301Reg::Ddr2 || address == Hd6301Reg::Port2 ||
           (address >= Hd6301Reg::CounterHigh && address <= Hd6301Reg::OcrLow) || address == Hd6301Reg::Rmcr ||
           address == Hd6301Reg::Trcsr;
}

void KeyboardProcessor::WriteRegister(uint16_t address, uint8_t value) {
    if (UnrepeatableWrite(address)) KeyboardIdleSkip::g_unrepeatable = true;
    switch (address) {
        case Hd6301Reg::Ddr1:
        case Hd6301Reg::Ddr2:
        case Hd6301Reg::Ddr3:
        case Hd6301Reg::Ddr4: WriteDdr(address, value); return;
        case Hd6301Reg::Port1: WritePortData(address, value, Reg(Hd6301Reg::Ddr1)); return;
        case Hd6301Reg::Port2: WritePortData(address, value, Reg(Hd6301Reg::Ddr2)); return;
        case Hd6301Reg::Port3: WritePortData(address, value, Reg(Hd6301Reg::Ddr3)); return;
        case Hd6301Reg::Port4: WritePortData(address, value, Reg(Hd6301Reg::Ddr4)); return;
        case Hd6301Reg::Tcsr: {
            uint8_t& tcsr = Reg(Hd6301Reg::Tcsr);
            tcsr = static_cast<uint8_t>((tcsr & 0xE0) | (value & 0x1F));
            SetPending(0x02, (tcsr & Tcsr::Tof) && (tcsr & Tcsr::Etoi));
            SetPending(0x04, (tcsr & Tcsr::Ocf) && (tcsr & Tcsr::Eoci));
            SetPending(0x08, (tcsr & Tcsr::Icf) && (tcsr & Tcsr::Eici));
            return;
        }
        case Hd6301Reg::CounterHigh:
            // The counter is preset so that the low byte's write completes it.
            k.freeRunningCounter = 0xFFF8;
            k.compareCountdown = static_cast<int32_t>((OutputCompare() + 7) & 0xFFFF);
            Reg(address) = value;
            return;
        case Hd6301Reg::CounterLow:
            k.freeRunningCounter = static_cast<uint32_t>(Reg(Hd6301Reg::CounterHigh) << 8) | value;
            ReloadCompareCountdown();
            return;
        case Hd6301Reg::OcrHigh:
        case Hd6301Reg::OcrLow:
            Reg(address) = value;
            ReloadCompareCountdown();
            if (k.timerReadLatch & Tcsr::Ocf) {
                k.timerReadLatch &= ~Tcsr::Ocf;
                Reg(Hd6301Reg::Tcsr) &= ~Tcsr::Ocf;
                SetPending(0x04, false);
            }
            return;
        case Hd6301Reg::P3csr: Reg(address) = value; return;
        case Hd6301Reg::Rmcr: WriteRmcr(value); return;
        case Hd6301Reg::Trcsr: WriteTrcsr(value); return;
        case Hd6301Reg::Tdr: WriteTdr(value); return;
        case Hd6301Reg::Ramc:
            Reg(address) = value | 0x3F;
            if (!(value & 0x40)) {
                // With the RAM off, page zero is the external bus, which supplies
                // 0xFF (STX extended) for every opcode until the PC leaves the page.
                while (k.pc < 0x100) {
                    k.pc = static_cast<uint16_t>(k.pc + 3);
                    k.stepCycles += 5;
                }
            }
            return;
        default:  // ICR, RDR, and 0x15-0x7F
            return;
    }
}

void KeyboardProcessor::KeyEvent(uint8_t code) {
    uint8_t cell = g_keyCells.cell[code & 0x7F];
    if (cell == 0) return;
    uint8_t& row = Reg(KeyMatrixBase + (cell >> 3));
    uint8_t bit = static_cast<uint8_t>(1u << (cell & 7));
    if (code & 0x80)
        row |= bit;
    else
        row &= ~bit;
}

void KeyboardProcessor::DeliverFromAcia(uint8_t byte) {
    uint8_t& trcsr = Reg(Hd6301Reg::Trcsr);
    if (!(g_serialLink.flags & LinkFlag::AciaEnabled) || !(trcsr & Trcsr::Re)) return;
    if (!(trcsr & Trcsr::Rdrf) && !(g_serialLink.activity & 0x62)) {
        Reg(Hd6301Reg::Rdr) = byte;
        trcsr |= Trcsr::Rdrf;
    } else {
        trcsr |= Trcsr::Orfe;
    }
    if (trcsr & Trcsr::Rie) SetPending(0x01, true);
}

// ---- per-run and per-step work --------------------------------------------

void KeyboardProcessor::PrepareMouse(int32_t target) {
    const uint8_t* device[2] = {&g_inputPorts.port0Device, &g_inputPorts.port1Device};
    uint8_t* newMotion[2] = {&g_inputPorts.port0NewMotion, &g_inputPorts.port1NewMotion};
    const int32_t dx[2] = {g_inputPorts.port0MouseDx, g_inputPorts.port1MouseDx};
    const int32_t dy[2] = {g_inputPorts.port0MouseDy, g_inputPorts.port1MouseDy};
    for (int port = 0; port < 2; ++port) {
        MouseQuadrature& q = g_mouseQuadrature[port];
        if (*device[port] != InputDevice::Mouse) {
            q.x.period = 0;
            q.y.period = 0;
            continue;
        }
        if (*newMotion[port]) {
            // This update's steps are spread over the time the previous one took.
            QuadratureAxis* axes[2] = {&q.x, &q.y};
            const int32_t motion[2] = {dx[port], dy[port]};
            for (int i = 0; i < 2; ++i) {
                QuadratureAxis& axis = *axes[i];
                int64_t remaining = int64_t{axis.remaining} + motion[i];
                if (remaining > INT32_MAX) remaining = INT32_MAX;
                if (remaining < -INT32_MAX) remaining = -INT32_MAX;
                axis.remaining = static_cast<int32_t>(remaining);
                axis.accumulator = 0;
                if (axis.remaining > 0) {
                    axis.period = q.elapsed / axis.remaining;
                    axis.direction = 1;
                } else if (axis.remaining < 0) {
                    axis.period = -(q.elapsed / axis.remaining);
                    axis.direction = 0;
                } else {
                    axis.period = 0;
                }
            }
            *newMotion[port] = 0;
            q.elapsed = 0;
        }
        // Saturates so that a port left without updates never wraps to a
        // negative time (which would step without end).
        if (g_keyboardTime < target) {
            int64_t elapsed = int64_t{q.elapsed} + (int64_t{target} - g_keyboardTime);
            q.elapsed = elapsed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(elapsed);
        }
    }
}

void KeyboardProcessor::StepMouse(int32_t units) {
    static QuadratureAxis* const axes[4] = {&g_mouseQuadrature[0].x, &g_mouseQuadrature[0].y, &g_mouseQuadrature[1].x,
                                            &g_mouseQuadrature[1].y};
    for (QuadratureAxis* axis : axes) {
        if (axis->period <= 0) continue;
        axis->accumulator += units;
        while (axis->accumulator >= axis->period) {
            axis->accumulator -= axis->period;
            // Wrapping arithmetic: only the low bits of the position are wired.
            if (axis->direction) {
                axis->position = static_cast<int32_t>(static_cast<uint32_t>(axis->position) + 1);
                axis->remaining = static_cast<int32_t>(static_cast<uint32_t>(axis->remaining) - 1);
            } else {
                axis->position = static_cast<int32_t>(static_cast<uint32_t>(axis->position) - 1);
                axis->remaining = static_cast<int32_t>(static_cast<uint32_t>(axis->remaining) + 1);
            }
        }
    }
}

void KeyboardProcessor::StepTimer(int32_t cycles) {
    KeyboardIdleSkip::g_unrepeatable = true;  // a wrap or a compare match: time
    k.freeRunningCounter += static_cast<uint32_t>(cycles);
    uint8_t& tcsr = Reg(Hd6301Reg::Tcsr);
    if (k.freeRunningCounter >= 0x10000) {
        k.freeRunningCounter &= 0xFFFF;
        tcsr |= Tcsr::Tof;
        Reg(Hd6301Reg::Ramc) &= 0x7F;
        if (tcsr & Tcsr::Etoi) SetPending(0x02, true);
    }
    k.compareCountdown -= cycles;
    if (k.compareCountdown < 0) {
        k.compareCountdown &= 0xFFFF;
        tcsr |= Tcsr::Ocf;
        if (tcsr & Tcsr::Eoci) SetPending(0x04, true);
        if (Reg(Hd6301Reg::Ddr2) & 0x02) {
            uint8_t& port2 = Reg(Hd6301Reg::Port2);
            port2 = static_cast<uint8_t>((port2 & ~0x02) | ((tcsr & Tcsr::Olvl) ? 0x02 : 0));
        }
    }
}

void KeyboardProcessor::StepProcessorTransmitter(int32_t cycles) {
    SerialLink& link = g_serialLink;
    if (!(link.activity & LinkActivity::ProcessorSending)) return;
    link.sciTxCountdown -= cycles;
    if (link.sciTxCountdown >= 0) return;
    uint8_t& trcsr = Reg(Hd6301Reg::Trcsr);
    if (!(link.activity & LinkActivity::Noise) && (trcsr & Trcsr::Te)) {
        uint8_t byte = k.sciShiftRegister;
        bool garbled = link.activity & (LinkActivity::ProcessorRate | LinkActivity::AciaMismatch);
        if (garbled) byte = GarbledByte(byte);
        AciaPair::SetFramingError(garbled);
        AciaPair::ReceiveByte(byte);
    }
    if (trcsr & Trcsr::Tdre) {
        EndActivity(LinkActivity::ProcessorSending);
        return;
    }
    k.sciShiftRegister = Reg(Hd6301Reg::Tdr);
    trcsr |= Trcsr::Tdre;
    link.sciTxCountdown += link.sciByteTime;
    if (trcsr & Trcsr::Tie) SetPending(0x01, true);
}

void KeyboardProcessor::StepWakeUp(int32_t cycles) {
    SerialLink& link = g_serialLink;
    if (!(link.activity & LinkActivity::WakeUp)) return;
    link.wakeCountdown -= cycles;
    if (link.wakeCountdown >= 0) return;
    EndActivity(LinkActivity::WakeUp);
    Reg(Hd6301Reg::Trcsr) &= ~Trcsr::Wu;
}

void KeyboardProcessor::StepNoise(int32_t cycles) {
    SerialLink& link = g_serialLink;
    if (!(link.activity & LinkActivity::Noise)) return;
    link.noiseCountdown -= cycles;
    if (link.noiseCountdown >= 0) return;
    link.noiseCountdown = link.noisePeriod;
    AciaPair::SetFramingError(true);
    AciaPair::ReceiveByte(GarbledByte(static_cast<uint8_t>(link.noisePeriod)));
}
