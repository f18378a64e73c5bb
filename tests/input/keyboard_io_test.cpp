// The keyboard processor's ports, timer, serial interface and inputs.
#include "tests/input/hd6301_fixture.h"

namespace {

uint8_t Read(uint16_t address) { return KeyboardProcessor::ReadRegister(address); }
void Write(uint16_t address, uint8_t value) { KeyboardProcessor::WriteRegister(address, value); }

// The keyboard ACIA enabled at divide 64, 8N1, receive interrupt, as TOS sets it.
void EnableKeyboardAcia() {
    AciaPair::WriteByte(0, 0x03);
    AciaPair::WriteByte(0, 0x96);
}

}  // namespace

using KeyboardIoTest = Hd6301Test;

TEST_F(KeyboardIoTest, KeyMatrixThroughThePorts) {
    Write(Hd6301Reg::Ddr1, 0x00);
    Write(Hd6301Reg::Ddr3, 0xFF);
    Write(Hd6301Reg::Ddr4, 0xFF);
    Write(Hd6301Reg::Port4, 0xFF);
    Write(Hd6301Reg::Port3, 0xFD);      // row 1 selected
    KeyboardProcessor::KeyEvent(0x1D);  // Control
    EXPECT_EQ(Read(Hd6301Reg::Port1), 0xEF);
    KeyboardProcessor::KeyEvent(0x9D);
    EXPECT_EQ(Read(Hd6301Reg::Port1), 0xFF);

    // F10 and Help are different keys in different cells.
    KeyboardProcessor::KeyEvent(0x44);
    KeyboardProcessor::KeyEvent(0x62);
    EXPECT_EQ(g_keyboardSpace[KeyMatrixBase + 11], 0xFE);
    EXPECT_EQ(g_keyboardSpace[KeyMatrixBase + 15], 0xFE);
    // Row 15 through port 4 bit 7.
    Write(Hd6301Reg::Port3, 0xFF);
    Write(Hd6301Reg::Port4, 0x7F);
    EXPECT_EQ(Read(Hd6301Reg::Port1), 0xFE);
    // A code with no position changes nothing.
    KeyboardProcessor::KeyEvent(0x37);
    for (int r = 1; r < 16; ++r)
        if (r != 11 && r != 15) {
            EXPECT_EQ(g_keyboardSpace[KeyMatrixBase + r], 0xFF) << r;
        }
}

TEST_F(KeyboardIoTest, DdrTurningOutputKeepsThePinLevel) {
    // Port 1 bit 3 reads 0 (a key in column 3 of the selected row).
    Write(Hd6301Reg::Ddr1, 0x00);
    Write(Hd6301Reg::Ddr3, 0xFF);
    Write(Hd6301Reg::Port3, 0xDF);      // row 5
    KeyboardProcessor::KeyEvent(0x0F);  // Tab: row 5 column 3
    g_keyboardSpace[Hd6301Reg::Port1] = 0xFF;
    Write(Hd6301Reg::Ddr1, 0x08);
    EXPECT_EQ(g_keyboardSpace[Hd6301Reg::Port1] & 0x08, 0);
    // Writes reach the latch only where the DDR drives.
    Write(Hd6301Reg::Port1, 0x00);
    EXPECT_EQ(g_keyboardSpace[Hd6301Reg::Port1], 0xF7);
}

TEST_F(KeyboardIoTest, JoystickAndMousePins) {
    g_inputPorts.port0Device = InputDevice::Joystick;
    g_inputPorts.port0Directions = 0x05;  // up, left
    g_inputPorts.port0Fire = 1;
    g_inputPorts.port1Device = InputDevice::Joystick;
    g_inputPorts.port1Directions = 0x08;  // right
    Write(Hd6301Reg::Ddr2, 0x00);
    Write(Hd6301Reg::Ddr4, 0x00);
    EXPECT_EQ(Read(Hd6301Reg::Port4), 0x7A);
    EXPECT_EQ(Read(Hd6301Reg::Port2), 0xFC);
    // A mouse on port 0: Gray-coded positions, and the right button counts on
    // port 1's line even with nothing plugged there.
    g_inputPorts.port0Device = InputDevice::Mouse;
    g_inputPorts.port1Device = InputDevice::None;
    g_inputPorts.port1Fire = 1;
    g_mouseQuadrature[0].x.position = 1;  // signals 10
    g_mouseQuadrature[0].y.position = 2;  // signals 11
    EXPECT_EQ(Read(Hd6301Reg::Port4), 0xFE);
    EXPECT_EQ(Read(Hd6301Reg::Port2), 0xF8);
    g_inputPorts = {};
}

TEST_F(KeyboardIoTest, MouseUpdateIsSpreadOverTheLastInterval) {
    g_inputPorts.port0Device = InputDevice::Mouse;
    MouseQuadrature& q = g_mouseQuadrature[0];
    q = {};
    q.elapsed = KeyboardUnitsPerFrame;
    g_inputPorts.port0MouseDx = 10;
    g_inputPorts.port0MouseDy = -4;
    g_inputPorts.port0NewMotion = 1;
    KeyboardProcessor::PrepareMouse(0);
    EXPECT_EQ(q.x.period, 63932);
    EXPECT_EQ(q.x.direction, 1);
    EXPECT_EQ(q.y.period, KeyboardUnitsPerFrame / 4);
    EXPECT_EQ(q.y.direction, 0);
    EXPECT_EQ(g_inputPorts.port0NewMotion, 0);
    KeyboardProcessor::StepMouse(KeyboardUnitsPerFrame);
    EXPECT_EQ(q.x.position, 10);
    EXPECT_EQ(q.x.remaining, 0);
    EXPECT_EQ(q.y.position, -4);
    g_inputPorts = {};
    q = {};
}

TEST_F(KeyboardIoTest, TimerOverflowAndCompare) {
    // Reading TCSR and then the counter's high byte clears TOF; the high byte
    // alone does not.
    g_keyboardSpace[Hd6301Reg::Tcsr] = Tcsr::Tof;
    Read(Hd6301Reg::CounterHigh);
    EXPECT_TRUE(g_keyboardSpace[Hd6301Reg::Tcsr] & Tcsr::Tof);
    Read(Hd6301Reg::Tcsr);
    Read(Hd6301Reg::CounterHigh);
    EXPECT_FALSE(g_keyboardSpace[Hd6301Reg::Tcsr] & Tcsr::Tof);

    // The counter's low byte is the one latched by the high byte's read.
    k.freeRunningCounter = 0x1234;
    EXPECT_EQ(Read(Hd6301Reg::CounterHigh), 0x12);
    k.freeRunningCounter = 0x1299;
    EXPECT_EQ(Read(Hd6301Reg::CounterLow), 0x34);

    // OCR = counter + 1: the match comes with the next cycle.
    k.freeRunningCounter = 0x4000;
    Write(Hd6301Reg::OcrHigh, 0x40);
    Write(Hd6301Reg::OcrLow, 0x01);
    KeyboardProcessor::StepTimer(1);
    EXPECT_TRUE(g_keyboardSpace[Hd6301Reg::Tcsr] & Tcsr::Ocf);
    // OCR = counter: 65536 cycles later.
    g_keyboardSpace[Hd6301Reg::Tcsr] = 0;
    Write(Hd6301Reg::OcrLow, 0x01);  // counter is 0x4001 now
    KeyboardProcessor::StepTimer(65535);
    EXPECT_FALSE(g_keyboardSpace[Hd6301Reg::Tcsr] & Tcsr::Ocf);
    KeyboardProcessor::StepTimer(1);
    EXPECT_TRUE(g_keyboardSpace[Hd6301Reg::Tcsr] & Tcsr::Ocf);
    EXPECT_EQ(k.freeRunningCounter, 0x4001u);
    // Clearing OCF takes a TCSR read and then a compare write.
    Read(Hd6301Reg::Tcsr);
    Write(Hd6301Reg::OcrHigh, 0x00);
    EXPECT_FALSE(g_keyboardSpace[Hd6301Reg::Tcsr] & Tcsr::Ocf);

    // Overflow sets TOF and clears RAMC's standby bit.
    k.freeRunningCounter = 0xFFFF;
    g_keyboardSpace[Hd6301Reg::Ramc] = 0xFF;
    KeyboardProcessor::StepTimer(2);
    EXPECT_EQ(k.freeRunningCounter, 1u);
    EXPECT_TRUE(g_keyboardSpace[Hd6301Reg::Tcsr] & Tcsr::Tof);
    EXPECT_EQ(g_keyboardSpace[Hd6301Reg::Ramc], 0x7F);

    // Writing the counter: high byte presets 0xFFF8, the low byte completes it.
    Write(Hd6301Reg::CounterHigh, 0x12);
    EXPECT_EQ(k.freeRunningCounter, 0xFFF8u);
    Write(Hd6301Reg::CounterLow, 0x34);
    EXPECT_EQ(k.freeRunningCounter, 0x1234u);
}

TEST_F(KeyboardIoTest, InputCaptureOnPort2) {
    k.stepCycles = 0;
    Write(Hd6301Reg::Tcsr, Tcsr::Eici);  // falling edge, interrupt enabled
    Write(Hd6301Reg::Ddr2, 0x03);
    Write(Hd6301Reg::Port2, 0x01);
    k.freeRunningCounter = 0x2345;
    Write(Hd6301Reg::Port2, 0x00);
    EXPECT_TRUE(g_keyboardSpace[Hd6301Reg::Tcsr] & Tcsr::Icf);
    EXPECT_EQ(g_keyboardSpace[Hd6301Reg::IcrHigh], 0x23);
    EXPECT_EQ(g_keyboardSpace[Hd6301Reg::IcrLow], 0x45);
    EXPECT_TRUE(k.pendingInterrupts & 0x08);
    Read(Hd6301Reg::Tcsr);
    Read(Hd6301Reg::IcrHigh);
    EXPECT_FALSE(k.pendingInterrupts & 0x08);
}

TEST_F(KeyboardIoTest, RateAndNoiseSource) {
    // RMCR 0x05: 1280 cycles a byte, no noise (set up by the fixture).
    EXPECT_EQ(g_serialLink.sciByteTime, 1280);
    EXPECT_FALSE(g_serialLink.activity & LinkActivity::Noise);
    EXPECT_FALSE(g_serialLink.activity & LinkActivity::ProcessorRate);
    // RMCR 0x00: the noise source runs, at E/16.
    Write(Hd6301Reg::Rmcr, 0x00);
    EXPECT_TRUE(g_serialLink.activity & LinkActivity::Noise);
    EXPECT_TRUE(g_serialLink.activity & LinkActivity::ProcessorRate);
    EXPECT_EQ(g_serialLink.sciByteTime, 160);
    EXPECT_EQ(g_serialLink.noiseCountdown, g_serialLink.noisePeriod);
    // It sends a garbled byte with the framing error every period.
    AciaPair::WriteByte(0, 0x03);
    g_aciaPair.keyboardStatus = 0;
    KeyboardProcessor::StepNoise(g_serialLink.noisePeriod + 1);
    EXPECT_TRUE(g_aciaPair.keyboardStatus & AciaStatus::ReceiveFull);
    EXPECT_TRUE(g_aciaPair.keyboardStatus & AciaStatus::FramingError);
}

TEST_F(KeyboardIoTest, TransmitterNeedsTheStatusRead) {
    EnableKeyboardAcia();
    Write(Hd6301Reg::Trcsr, Trcsr::Te);
    Read(Hd6301Reg::Trcsr);
    Write(Hd6301Reg::Tdr, 0x11);
    EXPECT_TRUE(g_serialLink.activity & LinkActivity::ProcessorSending);
    // TDR without first reading TRCSR with TDRE set sends nothing.
    Write(Hd6301Reg::Tdr, 0x55);
    EXPECT_TRUE(g_keyboardSpace[Hd6301Reg::Trcsr] & Trcsr::Tdre);
    // The second of two writes, each after a status read, waits its turn.
    EXPECT_TRUE(Read(Hd6301Reg::Trcsr) & Trcsr::Tdre);
    Write(Hd6301Reg::Tdr, 0x22);
    EXPECT_FALSE(Read(Hd6301Reg::Trcsr) & Trcsr::Tdre);
    KeyboardProcessor::StepProcessorTransmitter(1280);
    EXPECT_FALSE(g_aciaPair.keyboardStatus & AciaStatus::ReceiveFull);
    KeyboardProcessor::StepProcessorTransmitter(1);
    EXPECT_EQ(AciaPair::ReadByte(2), 0x11);
    EXPECT_TRUE(Read(Hd6301Reg::Trcsr) & Trcsr::Tdre);
    KeyboardProcessor::StepProcessorTransmitter(1279);
    EXPECT_FALSE(g_aciaPair.keyboardStatus & AciaStatus::ReceiveFull);
    KeyboardProcessor::StepProcessorTransmitter(1);
    EXPECT_EQ(AciaPair::ReadByte(2), 0x22);
    EXPECT_FALSE(g_serialLink.activity & LinkActivity::ProcessorSending);
    EXPECT_FALSE(g_aciaPair.keyboardStatus & AciaStatus::FramingError);
}

TEST_F(KeyboardIoTest, ReceiveAndOverrun) {
    EnableKeyboardAcia();
    Write(Hd6301Reg::Trcsr, Trcsr::Re | Trcsr::Rie);
    KeyboardProcessor::DeliverFromAcia(0x80);
    EXPECT_TRUE(g_keyboardSpace[Hd6301Reg::Trcsr] & Trcsr::Rdrf);
    EXPECT_TRUE(k.pendingInterrupts & 0x01);
    KeyboardProcessor::DeliverFromAcia(0x01);  // RDRF still set
    EXPECT_TRUE(g_keyboardSpace[Hd6301Reg::Trcsr] & Trcsr::Orfe);
    // Status then data read clears both flags and the request.
    Read(Hd6301Reg::Trcsr);
    EXPECT_EQ(Read(Hd6301Reg::Rdr), 0x80);
    EXPECT_EQ(g_keyboardSpace[Hd6301Reg::Trcsr] & 0xC0, 0);
    EXPECT_FALSE(k.pendingInterrupts & 0x01);
    // A data read without the status read clears nothing.
    KeyboardProcessor::DeliverFromAcia(0x02);
    Read(Hd6301Reg::Rdr);
    EXPECT_TRUE(g_keyboardSpace[Hd6301Reg::Trcsr] & Trcsr::Rdrf);
}

TEST_F(KeyboardIoTest, WakeUpWaitsForTheAcia) {
    // WU set while the ACIA is not enabled: stored, and the wait starts when
    // the ACIA is enabled; it ends one byte time later.
    Write(Hd6301Reg::Trcsr, Trcsr::Wu);
    EXPECT_FALSE(g_serialLink.activity & LinkActivity::WakeUp);
    EnableKeyboardAcia();
    EXPECT_TRUE(g_serialLink.activity & LinkActivity::WakeUp);
    KeyboardProcessor::StepWakeUp(1280);
    EXPECT_TRUE(Read(Hd6301Reg::Trcsr) & Trcsr::Wu);
    KeyboardProcessor::StepWakeUp(1);
    EXPECT_FALSE(Read(Hd6301Reg::Trcsr) & Trcsr::Wu);
}

TEST_F(KeyboardIoTest, RamOffRunsThroughPageZero) {
    k.pc = 0x0050;
    Load(0x0050, {0x86, 0x00, 0x97, 0x14});  // LDAA #0; STAA RAMC
    Step();
    EXPECT_EQ(Step(), 3 + 5 * 58);  // 0x54 to 0x102 in steps of 3
    EXPECT_EQ(k.pc, 0x0102);
}
