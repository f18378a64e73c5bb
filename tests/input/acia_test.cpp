// The ACIA pair, their shared interrupt line, and the "ACIA" and "KEYB"
// snapshot chunks.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/test_dir.h"
#include "input/keyboard_command_state.h"
#include "snapshot/snapshot_stream.h"
#include "tests/input/hd6301_fixture.h"

namespace {

uint8_t* Mfp() { return g_mfpRegs.data(); }
bool LineLow() { return !(Mfp()[MfpReg::Gpip] & 0x10); }

void Control(uint32_t offset, uint8_t value) { AciaPair::WriteByte(offset, value); }

}  // namespace

class AciaTest : public Hd6301Test {
protected:
    void SetUp() override {
        Hd6301Test::SetUp();
        Mfp()[MfpReg::Gpip] = 0xFF;
        Mfp()[MfpReg::Ierb] = 0x40;
        Mfp()[MfpReg::Iprb] = 0x00;
        g_aciaPair = {};
        // A NOP loop with the receiver on, so bytes can reach the processor.
        for (int i = 0; i < 0x100; ++i) g_keyboardSpace[0x2000 + i] = 0x01;
        g_keyboardSpace[0x2100] = 0x7E;  // JMP $2000
        g_keyboardSpace[0x2101] = 0x20;
        g_keyboardSpace[0x2102] = 0x00;
        KeyboardProcessor::WriteRegister(Hd6301Reg::Trcsr, Trcsr::Re | Trcsr::Te);
    }
};

TEST_F(AciaTest, TransmitterStates) {
    Control(0, 0x03);
    Control(0, 0x96);
    EXPECT_EQ(g_aciaPair.keyboardStatus & AciaStatus::TransmitEmpty, AciaStatus::TransmitEmpty);
    AciaPair::WriteByte(2, 0x11);  // starts at once: TDRE stays set
    EXPECT_EQ(g_aciaPair.keyboardTxState, 1);
    EXPECT_TRUE(g_aciaPair.keyboardStatus & AciaStatus::TransmitEmpty);
    AciaPair::WriteByte(2, 0x22);  // waits: TDRE clear
    EXPECT_EQ(g_aciaPair.keyboardTxState, 2);
    EXPECT_FALSE(g_aciaPair.keyboardStatus & AciaStatus::TransmitEmpty);
    AciaPair::WriteByte(2, 0x33);  // replaces the waiting byte
    EXPECT_EQ(g_aciaPair.keyboardTxData, 0x33);
    EXPECT_EQ(g_aciaPair.keyboardTxShift, 0x11);
    // A disabled ACIA ignores data writes.
    Control(0, 0x03);
    g_aciaPair.keyboardTxState = 0;
    AciaPair::WriteByte(2, 0x44);
    EXPECT_EQ(g_aciaPair.keyboardTxState, 0);
}

TEST_F(AciaTest, ByteReachesTheProcessorAfterOneByteTime) {
    Control(0, 0x03);
    Control(0, 0x96);
    AciaPair::WriteByte(2, 0x5A);
    RunCycles(1280);
    EXPECT_FALSE(g_keyboardSpace[Hd6301Reg::Trcsr] & Trcsr::Rdrf);
    RunCycles(1);
    EXPECT_TRUE(g_keyboardSpace[Hd6301Reg::Trcsr] & Trcsr::Rdrf);
    EXPECT_EQ(g_keyboardSpace[Hd6301Reg::Rdr], 0x5A);
    EXPECT_EQ(g_serialLink.activity & LinkActivity::AciaSending, 0);
}

TEST_F(AciaTest, Divide16GarblesBothDirections) {
    Control(0, 0x03);
    Control(0, 0x95);  // divide 16, 8N1
    EXPECT_EQ(g_serialLink.sciByteTime, 320);
    EXPECT_EQ(g_serialLink.aciaByteTime, 320);
    EXPECT_TRUE(g_serialLink.activity & LinkActivity::AciaMismatch);
    // To the processor: an overrun instead of data.
    AciaPair::WriteByte(2, 0x5A);
    RunCycles(400);
    EXPECT_FALSE(g_keyboardSpace[Hd6301Reg::Trcsr] & Trcsr::Rdrf);
    EXPECT_TRUE(g_keyboardSpace[Hd6301Reg::Trcsr] & Trcsr::Orfe);
    // From the processor: the framing error.
    KeyboardProcessor::ReadRegister(Hd6301Reg::Trcsr);
    KeyboardProcessor::WriteRegister(Hd6301Reg::Tdr, 0x5A);
    RunCycles(400);
    EXPECT_TRUE(g_aciaPair.keyboardStatus & AciaStatus::ReceiveFull);
    EXPECT_TRUE(g_aciaPair.keyboardStatus & AciaStatus::FramingError);
}

TEST_F(AciaTest, InterruptLine) {
    Control(0, 0x03);
    Control(0, 0x96);
    EXPECT_FALSE(LineLow());
    AciaPair::ReceiveByte(0x42);
    EXPECT_TRUE(LineLow());
    EXPECT_TRUE(Mfp()[MfpReg::Iprb] & 0x40);
    EXPECT_TRUE(g_aciaPair.keyboardStatus & AciaStatus::Interrupt);
    // A second byte before the first was read: overrun, and the new byte.
    AciaPair::ReceiveByte(0x43);
    EXPECT_TRUE(g_aciaPair.keyboardStatus & AciaStatus::Overrun);
    EXPECT_EQ(AciaPair::ReadByte(2), 0x43);
    EXPECT_FALSE(LineLow());
    EXPECT_EQ(g_aciaPair.keyboardStatus & (AciaStatus::ReceiveFull | AciaStatus::Overrun), 0);

    // Both ACIAs requesting: lowering one keeps the line low.
    AciaPair::ReceiveByte(0x44);
    Mfp()[MfpReg::Iprb] = 0;
    AciaPair::RaiseMidiIrq();
    EXPECT_EQ(Mfp()[MfpReg::Iprb], 0);  // the line was low already
    AciaPair::ReadByte(2);
    EXPECT_TRUE(LineLow());
    AciaPair::LowerMidiIrq();
    EXPECT_FALSE(LineLow());

    // Transmit interrupt enabled and TDRE set: a data read keeps the line low.
    Control(0, 0xB6);
    EXPECT_TRUE(LineLow());
    AciaPair::ReadByte(2);
    EXPECT_TRUE(LineLow());
    // A master reset lowers it.
    Control(0, 0x03);
    EXPECT_FALSE(LineLow());
    EXPECT_EQ(g_aciaPair.keyboardStatus, 0);
}

TEST_F(AciaTest, SevenBitParity) {
    Control(0, 0x03);
    Control(0, 0x88);  // 7 data bits, even parity, 1 stop bit
    AciaPair::ReceiveByte(0x41);
    EXPECT_FALSE(g_aciaPair.keyboardStatus & AciaStatus::ParityError);
    EXPECT_EQ(AciaPair::ReadByte(2), 0x41);
    AciaPair::ReceiveByte(0xC1);
    EXPECT_TRUE(g_aciaPair.keyboardStatus & AciaStatus::ParityError);
    EXPECT_EQ(AciaPair::ReadByte(2), 0x41);
    // Sending: the parity bit goes into bit 7.
    AciaPair::WriteByte(2, 0x01);
    EXPECT_EQ(g_aciaPair.keyboardTxShift, 0x81);
    EXPECT_EQ(g_aciaParityTable[0x03], 1);
    EXPECT_EQ(g_aciaParityTable[0x07], 0);
}

TEST_F(AciaTest, MidiTimingAndProcessorReset) {
    Control(4, 0x03);
    Control(4, 0x95);  // divide 16: 320 cycles a byte
    EXPECT_EQ(g_serialLink.midiByteTime, 320);
    AciaPair::WriteByte(6, 0x90);
    AciaPair::WriteByte(6, 0x3C);
    EXPECT_FALSE(g_aciaPair.midiStatus & AciaStatus::TransmitEmpty);
    // The keyboard processor's reset stops the MIDI transmitter; its register
    // comes back empty and a new byte starts, instead of TDRE staying clear.
    KeyboardProcessor::Reset();
    EXPECT_FALSE(g_serialLink.activity & LinkActivity::MidiSending);
    EXPECT_TRUE(g_aciaPair.midiStatus & AciaStatus::TransmitEmpty);
    AciaPair::WriteByte(6, 0x40);
    EXPECT_TRUE(g_serialLink.activity & LinkActivity::MidiSending);
    EXPECT_EQ(g_aciaPair.midiTxState, 1);
}

TEST_F(AciaTest, OffsetsOutsideTheRegisters) {
    Control(0, 0x03);
    EXPECT_EQ(AciaPair::ReadByte(1), 0xFF);
    EXPECT_EQ(AciaPair::ReadByte(8), 0xFF);
    AciaPair::WriteByte(7, 0x96);
    EXPECT_EQ(g_aciaPair.midiControl, 0);
    EXPECT_EQ(AciaPair::BusReadByte(0xFFFC00), g_aciaPair.keyboardStatus);
}

// ---- "ACIA" chunk ----------------------------------------------------------------

namespace {

using Body = std::vector<uint8_t>;

std::string ScratchPath() { return TestDir::File("body.chunk"); }

// The bytes a save function writes.
Body SaveChunk(bool (*save)(SnapshotStream&)) {
    const std::string path = ScratchPath();
    {
        SnapshotStream out;
        EXPECT_TRUE(out.Open(path.c_str(), true));
        EXPECT_TRUE(save(out));
        EXPECT_TRUE(out.Close());
    }
    Body bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

// A load function's result on the given body.
bool LoadChunk(bool (*load)(SnapshotStream&), const Body& bytes) {
    const std::string path = ScratchPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    SnapshotStream in;
    EXPECT_TRUE(in.Open(path.c_str(), false));
    return load(in);
}

uint32_t WordAt(const Body& bytes, size_t offset) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

void PutWord(Body& bytes, size_t offset, uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

// The 64 words close a version 2 body; the memory block before them is
// compressed, so they are found from the end.
size_t WordOffset(const Body& body, size_t fieldOffset) { return body.size() - sizeof(AciaChunkWords) + fieldOffset; }

}  // namespace

TEST_F(AciaTest, ChunkRoundTripsByteForByte) {
    // A state with something in every part: a byte each way, a key, mouse motion.
    Control(0, 0x03);
    Control(0, 0x96);
    AciaPair::WriteByte(2, 0x12);
    KeyboardProcessor::KeyEvent(0x1E);
    g_inputPorts.port0Device = InputDevice::Mouse;
    g_inputPorts.port0MouseDx = 7;
    g_inputPorts.port0NewMotion = 1;
    g_mouseQuadrature[0].elapsed = 70000;
    RunCycles(700);
    g_keyboardSpace[0x90] = 0xA5;
    const Body saved = SaveChunk(AciaPair::SaveState);
    ASSERT_GT(saved.size(), 48 + sizeof(AciaChunkWords));
    EXPECT_EQ(WordAt(saved, 0), AciaChunkVersion);
    EXPECT_EQ(WordAt(saved, 4), 28u);
    EXPECT_EQ(WordAt(saved, 40), 256u);  // raw size of the memory block

    SetUp();  // a different state
    g_inputPorts = {};
    g_mouseQuadrature[0] = {};
    ASSERT_TRUE(LoadChunk(AciaPair::LoadState, saved));
    EXPECT_EQ(SaveChunk(AciaPair::SaveState), saved);
    EXPECT_EQ(g_keyboardSpace[0x90], 0xA5);
    g_inputPorts = {};
    g_mouseQuadrature[0] = {};
}

TEST_F(AciaTest, ChunkVersionsAndFailures) {
    const Body saved = SaveChunk(AciaPair::SaveState);
    // Version 1: no last three words; their fields keep their values.
    Body v1 = saved;
    PutWord(v1, 0, 1);
    v1.resize(v1.size() - 12);
    g_keyboardProcessor.timerReadLatch = 0x40;
    g_keyboardProcessor.serialReadLatch = 0x80;
    ASSERT_TRUE(LoadChunk(AciaPair::LoadState, v1));
    EXPECT_EQ(g_keyboardProcessor.timerReadLatch, 0x40);
    EXPECT_EQ(g_keyboardProcessor.serialReadLatch, 0x80);

    Body bad = saved;
    PutWord(bad, 0, 0);
    EXPECT_FALSE(LoadChunk(AciaPair::LoadState, bad));
    bad = saved;
    PutWord(bad, 4, 29);
    EXPECT_FALSE(LoadChunk(AciaPair::LoadState, bad));
    bad = saved;
    PutWord(bad, 40, 255);  // the block unpacks to more than its raw size
    EXPECT_FALSE(LoadChunk(AciaPair::LoadState, bad));

    // A shorter input block is accepted; the rest of the block is cleared.
    g_inputPorts.port1Fire = 1;
    Body shortBlock = saved;
    PutWord(shortBlock, 4, 2);
    shortBlock.erase(shortBlock.begin() + 8 + 2, shortBlock.begin() + 8 + 28);
    ASSERT_TRUE(LoadChunk(AciaPair::LoadState, shortBlock));
    EXPECT_EQ(g_inputPorts.port1Fire, 0);
}

TEST_F(AciaTest, ChunkLoadClampsWhatWouldHang) {
    Body saved = SaveChunk(AciaPair::SaveState);
    // A negative mouse period would step without end.
    PutWord(saved, WordOffset(saved, offsetof(AciaChunkWords, port) + offsetof(AciaChunkWords::PortWords, xPeriod)),
            static_cast<uint32_t>(-5));
    // A write-back offset outside the space image.
    PutWord(saved, WordOffset(saved, offsetof(AciaChunkWords, rmwTarget)), 0x12345);
    PutWord(saved, WordOffset(saved, offsetof(AciaChunkWords, pendingInterrupts)), 0x80);
    PutWord(saved, WordOffset(saved, offsetof(AciaChunkWords, keyboardTxState)), 9);
    ASSERT_TRUE(LoadChunk(AciaPair::LoadState, saved));
    EXPECT_EQ(g_mouseQuadrature[0].x.period, 0);
    EXPECT_EQ(g_keyboardProcessor.rmwTarget, RmwTarget::Scratch);
    EXPECT_EQ(g_keyboardProcessor.pendingInterrupts, 0);
    EXPECT_EQ(g_aciaPair.keyboardTxState, 2);
    KeyboardProcessor::StepMouse(1000000);  // returns
}

// ---- "KEYB" chunk ------------------------------------------------------------------

TEST(KeyboardCommandChunk, InitialBodyAndRoundTrip) {
    g_keyboardCommandState = KeyboardCommandState{};
    const Body body = SaveChunk(KeyboardCommandProcessor::SaveState);
    const uint32_t expected[18] = {1, 0, 1, 1, 0, 199, 319, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0};
    ASSERT_EQ(body.size(), sizeof(expected));
    for (int i = 0; i < 18; ++i) EXPECT_EQ(WordAt(body, 4 * i), expected[i]) << i;

    // Another version loads the same way; the fields come back unchanged.
    Body other(72);
    PutWord(other, 0, 7);
    for (int i = 1; i <= 17; ++i) PutWord(other, 4 * i, static_cast<uint32_t>(i * 3));
    ASSERT_TRUE(LoadChunk(KeyboardCommandProcessor::LoadState, other));
    EXPECT_EQ(g_keyboardCommandState.mouseMode, 3);
    EXPECT_EQ(g_keyboardCommandState.reserved, 51);
    const Body again = SaveChunk(KeyboardCommandProcessor::SaveState);
    EXPECT_TRUE(std::equal(again.begin() + 4, again.end(), other.begin() + 4));
    g_keyboardCommandState = KeyboardCommandState{};
}
