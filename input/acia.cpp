// MC6850 pair: control, status and data registers as the 68000 sees them, the
// keyboard ACIA's transmitter feeding the keyboard processor, the MIDI ACIA's
// transmitter timing, the shared interrupt line, and the "ACIA" chunk.
#include "input/acia.h"

#include <cstring>

#include "cpu/cpu.h"
#include "input/keyboard_processor.h"
#include "machine/io_registers.h"
#include "machine/mfp.h"
#include "snapshot/snapshot_stream.h"

AciaPair g_aciaPair;

namespace {

// Entry i is 1 when i has an even number of one bits, and 0 when it is odd: 0x03 has two ones and
// gives 1, 0x07 has three and gives 0. Built at compile time, so no start-up order matters.
constexpr std::array<uint8_t, 256> MakeParityTable() {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned ones = 0;
        for (unsigned v = i; v != 0; v >>= 1) ones += v & 1;
        table[i] = (ones & 1) ? 0 : 1;
    }
    return table;
}

constexpr std::array<uint8_t, 256> g_parity = MakeParityTable();

AciaPair& p = g_aciaPair;

// The two ACIAs differ only in their fields, flag bits and a few rules.
struct AciaSide {
    // True for the MIDI side; picks the rules that the shared code cannot express through the
    // fields below.
    bool midi;
    // References into g_aciaPair: an AciaSide can be passed by value and a write through it still
    // changes the real registers.
    uint8_t& status;
    uint8_t& control;
    uint8_t enabledFlag;
    uint8_t resetSeenFlag;
    uint8_t txIrqFlag;
    // These lead back to PullLine and ReleaseLine with the other ACIA's status filled in, so the
    // code for one side need not know the other.
    void (*raise)();
    void (*lower)();
};

// Built anew on each use; it holds only references, constants and function pointers, so there is
// no state to keep in step.
AciaSide KeyboardSide() {
    return {false,
            p.keyboardStatus,
            p.keyboardControl,
            LinkFlag::AciaEnabled,
            LinkFlag::AciaResetSeen,
            LinkFlag::AciaTxIrq,
            AciaPair::RaiseKeyboardIrq,
            AciaPair::LowerKeyboardIrq};
}

AciaSide MidiSide() {
    return {true,
            p.midiStatus,
            p.midiControl,
            LinkFlag::MidiEnabled,
            LinkFlag::MidiResetSeen,
            LinkFlag::MidiTxIrq,
            AciaPair::RaiseMidiIrq,
            AciaPair::LowerMidiIrq};
}

inline bool Flag(uint8_t bit) { return g_serialLink.flags & bit; }

inline void SetLinkFlag(uint8_t bit, bool on) {
    g_serialLink.flags = on ? (g_serialLink.flags | bit) : (g_serialLink.flags & ~bit);
}

inline void SetActivityBit(uint8_t bit, bool on) {
    g_serialLink.activity = on ? (g_serialLink.activity | bit) : (g_serialLink.activity & ~bit);
}

// A received byte or an overrun asks for the interrupt only while control bit 7, the receive
// interrupt enable, is set.
bool ReceiveWantsInterrupt(const AciaSide& side) {
    return (side.status & (AciaStatus::ReceiveFull | AciaStatus::Overrun)) && (side.control & 0x80);
}

// Handles a control write in order: the register and the flags derived from it, then a master
// reset or, once one has been seen, the interrupt request, the enabling of the side and the time
// one byte takes.
void WriteControl(AciaSide side, uint8_t v) {
    side.control = v;
    // Of the four patterns in bits 5 and 6 only 01 enables the transmit interrupt, so both bits
    // are compared and not bit 5 alone.
    SetLinkFlag(side.txIrqFlag, (v & 0x60) == 0x20);
    bool mismatch = (v & 0x18) == 0x18;  // 8 data bits with parity
    if (side.midi)
        SetLinkFlag(LinkFlag::MidiMismatch, mismatch);
    else
        SetActivityBit(LinkActivity::AciaMismatch, mismatch);

    // A reset leaves the side disabled until a later write selects a divider. The request bit is
    // read before the status is cleared, since otherwise nothing would tell that the shared line
    // has to be released.
    if ((v & 3) == 3) {  // master reset
        SetLinkFlag(side.enabledFlag, false);
        SetLinkFlag(side.resetSeenFlag, true);
        bool wasRequesting = side.status & AciaStatus::Interrupt;
        side.status = 0;
        if (wasRequesting) side.lower();
        return;
    }
    // Before the first master reset a write only stores the control value and its flags: the side
    // stays disabled and transmits nothing.
    if (!Flag(side.resetSeenFlag)) return;

    // The interrupt follows from what is enabled and what the status shows. The line functions are
    // called only when that differs from the present request, so repeating the same control value
    // does not disturb the line.
    bool wanted = ((v & 0x60) == 0x20 && (side.status & AciaStatus::TransmitEmpty)) || ReceiveWantsInterrupt(side);
    bool requesting = side.status & AciaStatus::Interrupt;
    if (wanted && !requesting)
        side.raise();
    else if (requesting && !wanted)
        side.lower();

    // Only on the step from disabled to enabled: with a side already running, a waiting byte may
    // hold the transmit register, and the bit must stay clear then.
    if (!Flag(side.enabledFlag)) side.status |= AciaStatus::TransmitEmpty;
    SetLinkFlag(side.enabledFlag, true);

    // Counts start, data, parity and stop bits. 7 data bits with parity and one stop bit, or 8
    // data bits without parity and one stop bit, make ten; the other formats make eleven, such as
    // 8 data bits with two stop bits.
    bool tenBits = (v & 0x18) == 0x08 || (v & 0x1C) == 0x14;
    if (!side.midi && g_keyboardSpace != nullptr && (g_keyboardSpace[Hd6301Reg::Trcsr] & Trcsr::Wu))
        KeyboardProcessor::StartWakeUp();

    SerialLink& link = g_serialLink;
    // The byte times come to 2, 32 or 128 per bit for divide 1, 16 and 64, times ten or eleven
    // bits. Example: 0x96 has low bits 2, so divide 64, and 0x96 & 0x1C is 0x14, so ten bits:
    // 1280. The keyboard link matches at divide 64 and the MIDI link at divide 16; at those rates
    // the mismatch found from the word format above stands, and other rates set it.
    switch (v & 3) {
        case 0:  // divide 1
            if (side.midi) {
                SetLinkFlag(LinkFlag::MidiMismatch, true);
                link.midiByteTime = tenBits ? 20 : 22;
            } else {
                SetActivityBit(LinkActivity::AciaMismatch, true);
                link.aciaByteTime = link.sciByteTime = tenBits ? 20 : 22;
            }
            break;
        case 1:  // divide 16
            if (side.midi) {
                link.midiByteTime = tenBits ? 320 : 352;
            } else {
                SetActivityBit(LinkActivity::AciaMismatch, true);
                link.aciaByteTime = link.sciByteTime = tenBits ? 320 : 352;
            }
            break;
        default:  // divide 64
            if (side.midi) {
                SetLinkFlag(LinkFlag::MidiMismatch, true);
                link.midiByteTime = tenBits ? 1280 : 1408;
            } else {
                link.aciaByteTime = tenBits ? 1280 : 1408;
            }
            break;
    }
}

// The transmitter state counts the bytes held: 0 is idle, 1 has a byte being sent, 2 has another
// waiting behind it. The step functions count it down as bytes finish. A write to a side that is
// not enabled is dropped.
void WriteTransmitData(AciaSide side, uint8_t v) {
    if (!Flag(side.enabledFlag)) return;
    uint8_t byte = v;
    if (!(side.control & 0x10)) {  // 7 data bits and a parity bit
        byte = v & 0x7F;
        bool oddParity = side.control & 0x04;
        bool even = g_parity[byte] == 1;
        // Bit 7 is set when the seven bits do not yet have the wanted parity. Example: 0x41 has
        // two ones, so odd parity sends 0xC1 and even parity sends 0x41.
        if (oddParity == even) byte |= 0x80;
    }
    uint8_t& state = side.midi ? p.midiTxState : p.keyboardTxState;
    uint8_t& data = side.midi ? p.midiTxData : p.keyboardTxData;
    switch (state) {
        // The byte goes straight to sending, so the transmit register is empty again at once:
        // TransmitEmpty stays set and a second byte can follow immediately. For MIDI only the time
        // is tracked here; the byte itself is not stored.
        case 0:
            state = 1;
            if (side.midi) {
                g_serialLink.midiTxCountdown = g_serialLink.midiByteTime;
                KeyboardProcessor::StartActivity(LinkActivity::MidiSending);
            } else {
                p.keyboardTxShift = byte;
                g_serialLink.aciaTxCountdown = g_serialLink.aciaByteTime;
                KeyboardProcessor::StartActivity(LinkActivity::AciaSending);
            }
            break;
        case 1:
            data = byte;
            state = 2;
            side.status &= ~AciaStatus::TransmitEmpty;
            // With the register full the transmitter has no more reason to interrupt, but the
            // request stays if the receiver still has one.
            if (Flag(side.txIrqFlag) && (side.status & AciaStatus::Interrupt) && !ReceiveWantsInterrupt(side))
                side.lower();
            break;
        default:
            data = byte;  // replaces the waiting byte
            break;
    }
}

// The caller passes in the data register's value; this adds the effects of reading it. The request
// is withdrawn unless an empty transmitter still wants the interrupt.
uint8_t ReadData(AciaSide side, uint8_t value) {
    // 0x9E is 1001 1110 in binary, which clears bits 0, 5 and 6 and keeps the rest, including the
    // interrupt bit that the test below needs.
    side.status &= 0x9E;  // receive full, overrun and parity error clear
    bool transmitWants = Flag(side.txIrqFlag) && (side.status & AciaStatus::TransmitEmpty);
    if ((side.status & AciaStatus::Interrupt) && !transmitWants) side.lower();
    return value;
}

// Lowers GPIP 4 (active low) and marks the MFP channel pending.
void PullLine(AciaSide side, uint8_t otherStatus) {
    // Each side records its own request even when the line is already low, because ReleaseLine
    // looks at the other side's bit to decide whether the line may rise.
    side.status |= AciaStatus::Interrupt;
    if (otherStatus & AciaStatus::Interrupt) return;  // the line is already low
    g_mfpRegs[MfpReg::Gpip] &= ~0x10;
    // The channel becomes pending only if it is enabled at the moment the line falls. A second
    // side joining a line already low causes no new edge, so it returned above.
    if (g_mfpRegs[MfpReg::Ierb] & 0x40) g_mfpRegs[MfpReg::Iprb] |= 0x40;
    Cpu::EndTimeSlice();
}

// The line rises only when neither ACIA requests: with both requesting, the first release clears
// just its own status bit. The pending bit in the MFP is not touched here.
void ReleaseLine(AciaSide side, uint8_t otherStatus) {
    side.status &= ~AciaStatus::Interrupt;
    if (otherStatus & AciaStatus::Interrupt) return;
    g_mfpRegs[MfpReg::Gpip] |= 0x10;
    Cpu::EndTimeSlice();
}

}  // namespace

const std::array<uint8_t, 256> g_aciaParityTable = g_parity;

// Each wrapper pairs one side with the status of the other; mixing them up would let one ACIA
// release the line while the other still holds it.
void AciaPair::RaiseKeyboardIrq() { PullLine(KeyboardSide(), p.midiStatus); }
void AciaPair::LowerKeyboardIrq() { ReleaseLine(KeyboardSide(), p.midiStatus); }
void AciaPair::RaiseMidiIrq() { PullLine(MidiSide(), p.keyboardStatus); }
void AciaPair::LowerMidiIrq() { ReleaseLine(MidiSide(), p.keyboardStatus); }

// Only the low byte of the address selects the register, so the offsets below repeat every 256
// bytes.
uint8_t AciaPair::BusReadByte(uint32_t address) { return ReadByte(address & 0xFF); }

void AciaPair::BusWriteByte(uint32_t address, uint8_t value) { WriteByte(address & 0xFF, value); }

uint8_t AciaPair::ReadByte(uint32_t offset) {
    // The keyboard processor is run first, since it may deliver a byte or finish a transmission
    // that changes the status and data about to be read.
    KeyboardProcessor::RunUntil();
    switch (offset) {
        case 0: return p.keyboardStatus;
        // Reading data has side effects: it clears receive flags and may release the interrupt
        // line. Reading a status register has none, so a program can poll it.
        case 2: return ReadData(KeyboardSide(), p.keyboardRxData);
        case 4: return p.midiStatus;
        case 6: return ReadData(MidiSide(), p.midiRxData);
        // Offsets other than 0, 2, 4 and 6, odd ones included, read as 0xFF; writes to them are
        // ignored.
        default: return 0xFF;
    }
}

void AciaPair::WriteByte(uint32_t offset, uint8_t value) {
    // Everything up to this moment has to happen under the old register values, so the keyboard
    // processor catches up before the write takes effect.
    KeyboardProcessor::RunUntil();
    switch (offset) {
        case 0: WriteControl(KeyboardSide(), value); break;
        case 2: WriteTransmitData(KeyboardSide(), value); break;
        case 4: WriteControl(MidiSide(), value); break;
        case 6: WriteTransmitData(MidiSide(), value); break;
        default: break;
    }
}

void AciaPair::SetFramingError(bool on) {
    p.keyboardStatus =
        on ? (p.keyboardStatus | AciaStatus::FramingError) : (p.keyboardStatus & ~AciaStatus::FramingError);
}

// Takes a byte arriving for the keyboard ACIA. The data register is replaced even if the last byte
// was not read, so after an overrun the program gets the newer byte.
void AciaPair::ReceiveByte(uint8_t byte) {
    p.keyboardRxData = byte;
    // Control bit 4 clear means 7 data bits and parity. The check covers all eight bits: with even
    // parity 0x41 has two ones and passes, while 0xC1 has three and sets the parity error.
    if (!(p.keyboardControl & 0x10)) {
        bool oddParity = p.keyboardControl & 0x04;
        bool evenOnes = g_parity[byte] == 1;
        bool parityError = oddParity == evenOnes;
        p.keyboardStatus =
            parityError ? (p.keyboardStatus | AciaStatus::ParityError) : (p.keyboardStatus & ~AciaStatus::ParityError);
        // The parity bit is taken off after the check, so the program reads only the seven data
        // bits.
        p.keyboardRxData = byte & 0x7F;
    }
    // On overrun the function returns without a new interrupt; ReadData later clears both receive
    // full and overrun.
    if (p.keyboardStatus & AciaStatus::ReceiveFull) {
        p.keyboardStatus |= AciaStatus::Overrun;  // the new byte replaced the old one
        return;
    }
    p.keyboardStatus |= AciaStatus::ReceiveFull;
    // The request is not raised twice: if the transmitter already holds it, the program finds the
    // received byte in the status.
    if ((p.keyboardControl & 0x80) && !(p.keyboardStatus & AciaStatus::Interrupt)) RaiseKeyboardIrq();
}

// Advances the keyboard ACIA's sending by the given cycles. At most one byte finishes in a call,
// so cycles are expected to be shorter than a byte time.
void AciaPair::StepKeyboardTransmitter(int32_t cycles) {
    SerialLink& link = g_serialLink;
    if (!(link.activity & LinkActivity::AciaSending)) return;
    link.aciaTxCountdown -= cycles;
    // A byte is finished only when the countdown drops below zero; exactly zero still waits for
    // the next step.
    if (link.aciaTxCountdown >= 0) return;
    // Kept before the waiting byte takes over the shift register, since the finished byte is
    // delivered last.
    uint8_t finished = p.keyboardTxShift;
    // From 1 the transmitter falls idle; from 2 the waiting byte moves up, which empties the
    // transmit register and may raise the interrupt.
    if (--p.keyboardTxState == 0) {
        KeyboardProcessor::EndActivity(LinkActivity::AciaSending);
    } else {
        p.keyboardTxShift = p.keyboardTxData;
        p.keyboardStatus |= AciaStatus::TransmitEmpty;
        // Added, not assigned, so the overshoot counts towards the next byte: a countdown of 5
        // less 12 cycles is -7, and with a byte time of 1280 the next one starts at 1273. The rate
        // then does not drift.
        link.aciaTxCountdown += link.aciaByteTime;
        if (Flag(LinkFlag::AciaTxIrq) && !(p.keyboardStatus & AciaStatus::Interrupt)) RaiseKeyboardIrq();
    }
    // Delivery comes after the transmitter's own state is settled. If a master reset disabled the
    // side while the byte was being sent, the byte is lost.
    if (Flag(LinkFlag::AciaEnabled)) KeyboardProcessor::DeliverFromAcia(finished);
}

// The same countdown as for the keyboard side, but it only keeps time: no finished byte is handed
// on from here.
void AciaPair::StepMidiTransmitter(int32_t cycles) {
    SerialLink& link = g_serialLink;
    if (!(link.activity & LinkActivity::MidiSending)) return;
    link.midiTxCountdown -= cycles;
    if (link.midiTxCountdown >= 0) return;
    // From 1 the last byte is done and sending ends; from 2 the waiting byte starts, and the code
    // below frees the transmit register for the next write.
    if (--p.midiTxState == 0) {
        KeyboardProcessor::EndActivity(LinkActivity::MidiSending);
        return;
    }
    link.midiTxCountdown += link.midiByteTime;
    p.midiStatus |= AciaStatus::TransmitEmpty;
    if (Flag(LinkFlag::MidiTxIrq) && !(p.midiStatus & AciaStatus::Interrupt)) RaiseMidiIrq();
}

// Drops the byte being sent and any waiting one. The transmit register is reported empty at once,
// with its interrupt if enabled, so a program waiting to send can go on. A disabled side keeps its
// status untouched.
void AciaPair::AbandonMidiTransmission() {
    p.midiTxState = 0;
    if (!Flag(LinkFlag::MidiEnabled)) return;
    p.midiStatus |= AciaStatus::TransmitEmpty;
    if (Flag(LinkFlag::MidiTxIrq) && !(p.midiStatus & AciaStatus::Interrupt)) RaiseMidiIrq();
}

// ---- "ACIA" chunk ------------------------------------------------------------

namespace {

// A marker, or an offset within the low 256 bytes of the space; anything
// else would index outside the image and goes to the scratch byte.
uint32_t DecodeRmwTarget(uint32_t word) {
    // The markers are kept as they are before the range test is applied. An offset such as 0x80
    // passes unchanged, while 0x1234, if it is no marker, becomes the scratch target.
    if (word == RmwTarget::Scratch || word == RmwTarget::AccumulatorA || word == RmwTarget::AccumulatorB) return word;
    return word <= 0xFF ? word : RmwTarget::Scratch;
}

// Serial times within what any rate gives, so that counting down from them
// can never overflow.
int32_t ClampTime(uint32_t word) {
    // The stored word is a signed number in 32 bits: 0xFFFFFFFF is read as -1 and kept, while
    // 0x80000000, the lowest value, is raised to -65536.
    int32_t v = static_cast<int32_t>(word);
    if (v < -65536) return -65536;
    if (v > 0xFFFFFF) return 0xFFFFFF;
    return v;
}

// The transmitters know states 0 to 2 only; a larger number would take that many byte times to
// count down to idle.
uint8_t ClampTxState(uint32_t word) { return word > 2 ? 2 : static_cast<uint8_t>(word); }

// Gathers the state of both ACIAs, the serial link, the keyboard processor and the mouse ports
// into 32-bit words. ApplyWords has to take back each field set here, so the two must be changed
// together. LoadState also uses it to get defaults for fields an older body lacks.
AciaChunkWords CaptureWords() {
    const KeyboardProcessor& k = g_keyboardProcessor;
    const SerialLink& link = g_serialLink;
    // Zeroed first, so any word not assigned below is saved as 0 and not as leftover memory.
    AciaChunkWords w{};
    w.keyboardStatus = p.keyboardStatus;
    w.keyboardControl = p.keyboardControl;
    w.keyboardRxData = p.keyboardRxData;
    w.reserved = p.reserved;
    w.midiStatus = p.midiStatus;
    w.midiControl = p.midiControl;
    w.midiRxData = p.midiRxData;
    w.linkFlags = link.flags;
    w.x = k.x;
    w.sp = k.sp;
    w.pc = k.pc;
    w.a = k.a;
    w.b = k.b;
    w.ccr = k.ccr;
    w.pendingInterrupts = k.pendingInterrupts;
    w.scratchByte = k.scratchByte;
    w.opcode = k.opcode;
    w.stepCycles = static_cast<uint32_t>(k.stepCycles);
    w.rmwIsRegister = k.rmwIsRegister;
    w.rmwRegisterAddress = k.rmwRegisterAddress;
    w.rmwTarget = k.rmwTarget;
    w.freeRunningCounter = k.freeRunningCounter;
    w.compareCountdown = static_cast<uint32_t>(k.compareCountdown);
    w.linkActivity = link.activity;
    w.aciaTxCountdown = static_cast<uint32_t>(link.aciaTxCountdown);
    w.sciTxCountdown = static_cast<uint32_t>(link.sciTxCountdown);
    w.wakeCountdown = static_cast<uint32_t>(link.wakeCountdown);
    w.sciByteTime = static_cast<uint32_t>(link.sciByteTime);
    w.noiseCountdown = static_cast<uint32_t>(link.noiseCountdown);
    w.noisePeriod = static_cast<uint32_t>(link.noisePeriod);
    w.aciaByteTime = static_cast<uint32_t>(link.aciaByteTime);
    w.keyboardTxState = p.keyboardTxState;
    w.keyboardTxData = p.keyboardTxData;
    w.keyboardTxShift = p.keyboardTxShift;
    for (int port = 0; port < 2; ++port) {
        const MouseQuadrature& q = g_mouseQuadrature[port];
        // Positions lie in one array as x and y of port 0, then x and y of port 1: port 1 uses
        // entries 2 and 3. The other axis values are grouped by port.
        w.position[2 * port] = static_cast<uint32_t>(q.x.position);
        w.position[2 * port + 1] = static_cast<uint32_t>(q.y.position);
        AciaChunkWords::PortWords& pw = w.port[port];
        pw.xAccumulator = static_cast<uint32_t>(q.x.accumulator);
        pw.xPeriod = static_cast<uint32_t>(q.x.period);
        pw.xRemaining = static_cast<uint32_t>(q.x.remaining);
        pw.xDirection = q.x.direction;
        pw.yAccumulator = static_cast<uint32_t>(q.y.accumulator);
        pw.yPeriod = static_cast<uint32_t>(q.y.period);
        pw.yRemaining = static_cast<uint32_t>(q.y.remaining);
        pw.yDirection = q.y.direction;
        pw.elapsed = static_cast<uint32_t>(q.elapsed);
    }
    // Widened through a signed type so the sign is kept: -1 is stored as 0xFFFFFFFF, and taking
    // the low 16 bits on loading gives -1 again.
    w.midiMode = static_cast<uint32_t>(static_cast<int32_t>(link.midiMode));
    w.midiTxCountdown = static_cast<uint32_t>(link.midiTxCountdown);
    w.midiByteTime = static_cast<uint32_t>(link.midiByteTime);
    w.midiTxState = p.midiTxState;
    w.midiTxData = p.midiTxData;
    w.timerReadLatch = k.timerReadLatch;
    w.serialReadLatch = k.serialReadLatch;
    w.sciShiftRegister = k.sciShiftRegister;
    return w;
}

// A mouse axis whose loaded period is negative would step without end; it
// stops instead, and its accumulator stays within one period.
void LoadAxis(QuadratureAxis& axis, uint32_t accumulator, uint32_t period, uint32_t remaining, uint32_t direction) {
    axis.period = static_cast<int32_t>(period) < 0 ? 0 : static_cast<int32_t>(period);
    axis.accumulator = static_cast<int32_t>(accumulator);
    // Example: a period of 100 with an accumulator of 5000 gives 100. With a period of 0 the
    // accumulator is kept as loaded.
    if (axis.period > 0 && axis.accumulator > axis.period) axis.accumulator = axis.period;
    axis.remaining = static_cast<int32_t>(remaining);
    axis.direction = static_cast<uint8_t>(direction);
}

// The words come from a snapshot and can hold anything, so each is cut to its field's width, and
// those that index memory, count time or drive a loop are limited further.
void ApplyWords(const AciaChunkWords& w) {
    KeyboardProcessor& k = g_keyboardProcessor;
    SerialLink& link = g_serialLink;
    p.keyboardStatus = static_cast<uint8_t>(w.keyboardStatus);
    p.keyboardControl = static_cast<uint8_t>(w.keyboardControl);
    p.keyboardRxData = static_cast<uint8_t>(w.keyboardRxData);
    p.reserved = static_cast<uint8_t>(w.reserved);
    p.midiStatus = static_cast<uint8_t>(w.midiStatus);
    p.midiControl = static_cast<uint8_t>(w.midiControl);
    p.midiRxData = static_cast<uint8_t>(w.midiRxData);
    link.flags = static_cast<uint8_t>(w.linkFlags);
    k.x = static_cast<uint16_t>(w.x);
    k.sp = static_cast<uint16_t>(w.sp);
    k.pc = static_cast<uint16_t>(w.pc);
    k.a = static_cast<uint8_t>(w.a);
    k.b = static_cast<uint8_t>(w.b);
    k.ccr = static_cast<uint8_t>(w.ccr);
    k.pendingInterrupts = static_cast<uint8_t>(w.pendingInterrupts & 0x7F);  // bit 7 has no vector
    k.scratchByte = static_cast<uint8_t>(w.scratchByte);
    k.opcode = static_cast<uint8_t>(w.opcode);
    k.stepCycles = static_cast<int32_t>(w.stepCycles);
    k.rmwIsRegister = w.rmwIsRegister != 0;
    // Only the low seven bits are kept, so the register address stays below 0x80 whatever the
    // snapshot holds.
    k.rmwRegisterAddress = static_cast<uint16_t>(w.rmwRegisterAddress & 0x7F);
    k.rmwTarget = DecodeRmwTarget(w.rmwTarget);
    // The counter and the compare countdown are held in wider fields but loaded as 16-bit values,
    // so neither can start beyond 0xFFFF or below zero.
    k.freeRunningCounter = w.freeRunningCounter & 0xFFFF;
    k.compareCountdown = static_cast<int32_t>(w.compareCountdown & 0xFFFF);
    link.activity = static_cast<uint8_t>(w.linkActivity);
    link.aciaTxCountdown = ClampTime(w.aciaTxCountdown);
    link.sciTxCountdown = ClampTime(w.sciTxCountdown);
    link.wakeCountdown = ClampTime(w.wakeCountdown);
    link.sciByteTime = ClampTime(w.sciByteTime);
    link.noiseCountdown = ClampTime(w.noiseCountdown);
    link.noisePeriod = ClampTime(w.noisePeriod);
    link.aciaByteTime = ClampTime(w.aciaByteTime);
    p.keyboardTxState = ClampTxState(w.keyboardTxState);
    p.keyboardTxData = static_cast<uint8_t>(w.keyboardTxData);
    p.keyboardTxShift = static_cast<uint8_t>(w.keyboardTxShift);
    for (int port = 0; port < 2; ++port) {
        MouseQuadrature& q = g_mouseQuadrature[port];
        const AciaChunkWords::PortWords& pw = w.port[port];
        q.x.position = static_cast<int32_t>(w.position[2 * port]);
        q.y.position = static_cast<int32_t>(w.position[2 * port + 1]);
        LoadAxis(q.x, pw.xAccumulator, pw.xPeriod, pw.xRemaining, pw.xDirection);
        LoadAxis(q.y, pw.yAccumulator, pw.yPeriod, pw.yRemaining, pw.yDirection);
        // Elapsed time cannot be negative, so such a value starts again at 0.
        q.elapsed = static_cast<int32_t>(pw.elapsed) < 0 ? 0 : static_cast<int32_t>(pw.elapsed);
    }
    link.midiMode = static_cast<int16_t>(w.midiMode);
    link.midiTxCountdown = ClampTime(w.midiTxCountdown);
    link.midiByteTime = ClampTime(w.midiByteTime);
    p.midiTxState = ClampTxState(w.midiTxState);
    p.midiTxData = static_cast<uint8_t>(w.midiTxData);
    k.timerReadLatch = static_cast<uint8_t>(w.timerReadLatch);
    k.serialReadLatch = static_cast<uint8_t>(w.serialReadLatch);
    k.sciShiftRegister = static_cast<uint8_t>(w.sciShiftRegister);
}

}  // namespace

// The order is version, size and bytes of the input ports, keyboard time, the packed 256-byte
// keyboard space, then 64 words. LoadState reads in the same order; a change here needs a new
// version there.
bool AciaPair::SaveState(SnapshotStream& stream) {
    SnapshotStream::WriteU32(stream, AciaChunkVersion);
    // The size goes in front of the block so that a snapshot written with a smaller InputPorts can
    // still be read.
    SnapshotStream::WriteU32(stream, sizeof(InputPorts));
    SnapshotStream::WriteBytes(stream, &g_inputPorts, sizeof(InputPorts));
    SnapshotStream::WriteU32(stream, static_cast<uint32_t>(g_keyboardTime));
    SnapshotStream::WriteCompressed(stream, g_keyboardSpace, 256);
    const AciaChunkWords w = CaptureWords();
    uint32_t words[64];
    // The struct is copied as plain memory, so AciaChunkWords must consist of 32-bit words without
    // gaps, and their order in the struct is the order in the snapshot.
    std::memcpy(words, &w, sizeof(words));
    for (uint32_t word : words) SnapshotStream::WriteU32(stream, word);
    return true;
}

// A false return does not mean that nothing changed: the input ports, the keyboard time and the
// keyboard space may already have been overwritten when the unpacking fails. The chip state itself
// is applied only at the end.
bool AciaPair::LoadState(SnapshotStream& stream) {
    uint32_t version = SnapshotStream::ReadU32(stream);
    if (version == 0) return false;
    uint32_t inputSize = SnapshotStream::ReadU32(stream);
    // A block larger than InputPorts would be read past the end of g_inputPorts, so it is refused.
    // A smaller one is accepted, and the clearing below leaves the fields it lacks at zero.
    if (inputSize > sizeof(InputPorts)) return false;
    std::memset(&g_inputPorts, 0, sizeof(InputPorts));
    SnapshotStream::ReadBytes(stream, &g_inputPorts, inputSize);
    g_keyboardTime = static_cast<int32_t>(SnapshotStream::ReadU32(stream));
    uint32_t rawSize = 0;
    bool unpacked = SnapshotStream::ReadCompressed(stream, g_keyboardSpace, 256, &rawSize);
    // The keyboard space must come out at exactly 256 bytes; a shorter result would leave part of
    // it from the state before.
    if (!unpacked || rawSize != 256) return false;
    // Fields a version 1 body lacks keep their current values.
    AciaChunkWords w = CaptureWords();
    uint32_t words[64];
    std::memcpy(words, &w, sizeof(words));
    // Only as many words as the body holds may be read, or the reading would run on into whatever
    // follows in the stream.
    int count = version >= 2 ? 64 : AciaChunkWordsVersion1;
    for (int i = 0; i < count; ++i) words[i] = SnapshotStream::ReadU32(stream);
    std::memcpy(&w, words, sizeof(words));
    // Applied in one go after all words are read, so every value passes the same limits, including
    // those carried over from the current state.
    ApplyWords(w);
    return true;
}
