// The ST's two MC6850 ACIAs at 0xfffc00-0xfffc06: the keyboard ACIA, whose
// line runs to the keyboard processor, and the MIDI ACIA (timing only: nothing
// leaves it and nothing arrives). Both pull the one interrupt line on the MFP's
// general-purpose input 4. The "ACIA" snapshot chunk holds this whole side of
// the machine: the ACIAs, the serial link, the keyboard processor with its
// registers and RAM, and the joystick/mouse ports.
#pragma once

#include <array>
#include <cstdint>

class SnapshotStream;

namespace AciaStatus {
constexpr uint8_t ReceiveFull = 0x01, TransmitEmpty = 0x02, FramingError = 0x10, Overrun = 0x20, ParityError = 0x40,
                  Interrupt = 0x80;
}

struct AciaPair {
    uint8_t keyboardStatus;
    uint8_t keyboardControl;
    uint8_t keyboardRxData;
    uint8_t reserved;  // 0 in every state the system creates
    uint8_t midiStatus;
    uint8_t midiControl;
    uint8_t midiRxData;       // only a snapshot load writes it
    uint8_t keyboardTxState;  // 0 idle, 1 shifting, 2 shifting with one waiting
    uint8_t keyboardTxShift;
    uint8_t keyboardTxData;
    uint8_t midiTxState;
    uint8_t midiTxData;

    // The byte handlers of I/O page 0xfffc.
    static uint8_t BusReadByte(uint32_t address);
    static void BusWriteByte(uint32_t address, uint8_t value);
    // Offsets 0, 2 keyboard status/control and data; 4, 6 the MIDI ACIA's.
    static uint8_t ReadByte(uint32_t offset);
    static void WriteByte(uint32_t offset, uint8_t value);

    // A byte from the keyboard processor's transmitter or noise source; the
    // caller sets or clears the framing error first.
    static void ReceiveByte(uint8_t byte);
    static void SetFramingError(bool on);

    // Per-step transmitter work, called from the keyboard processor's run.
    static void StepMidiTransmitter(int32_t cycles);
    static void StepKeyboardTransmitter(int32_t cycles);
    // The keyboard processor's reset stops the MIDI transmitter's activity; this
    // puts the transmitter back to idle with its data register empty, so that a
    // program waiting for it is not left waiting for ever.
    static void AbandonMidiTransmission();

    static void RaiseKeyboardIrq();
    static void LowerKeyboardIrq();
    static void RaiseMidiIrq();
    static void LowerMidiIrq();

    // The "ACIA" chunk body.
    static bool SaveState(SnapshotStream& stream);
    static bool LoadState(SnapshotStream& stream);
};

extern AciaPair g_aciaPair;

// 1 where the index has an even number of one bits.
extern const std::array<uint8_t, 256> g_aciaParityTable;

// Items 5 to 16 of the "ACIA" chunk, one 32-bit word each, in chunk order.
// Version 1 bodies end before the last three words.
struct AciaChunkWords {
    uint32_t keyboardStatus, keyboardControl, keyboardRxData, reserved, midiStatus, midiControl, midiRxData;
    uint32_t linkFlags;
    uint32_t x, sp, pc, a, b, ccr, pendingInterrupts, scratchByte, opcode;
    uint32_t stepCycles, rmwIsRegister, rmwRegisterAddress;
    uint32_t rmwTarget;
    uint32_t freeRunningCounter, compareCountdown, linkActivity;
    uint32_t aciaTxCountdown, sciTxCountdown, wakeCountdown, sciByteTime, noiseCountdown, noisePeriod, aciaByteTime;
    uint32_t keyboardTxState, keyboardTxData, keyboardTxShift;
    uint32_t position[4];  // port 0 x, port 0 y, port 1 x, port 1 y
    struct PortWords {
        uint32_t xAccumulator, xPeriod, xRemaining, xDirection;
        uint32_t yAccumulator, yPeriod, yRemaining, yDirection;
        uint32_t elapsed;
    } port[2];
    uint32_t midiMode, midiTxCountdown, midiByteTime, midiTxState, midiTxData;
    uint32_t timerReadLatch, serialReadLatch, sciShiftRegister;  // version 2
};
static_assert(sizeof(AciaChunkWords) == 64 * 4, "ACIA chunk words are a fixed layout");

constexpr uint32_t AciaChunkVersion = 2;
constexpr int AciaChunkWordsVersion1 = 61;
