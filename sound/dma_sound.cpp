// STE DMA sound: the page handlers, the lazy engine, the Microwire volume
// and the "DAC!" snapshot body.
#include "sound/dma_sound.h"

#include <algorithm>
#include <cstring>

#include "machine/io_registers.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "machine/scheduler.h"
#include "snapshot/snapshot_registry.h"
#include "snapshot/snapshot_stream.h"

// 1227, not 1280: the slowest rate runs at about 6.5 kHz.
const int32_t g_dmaSamplePeriods[4] = {1227, 640, 320, 160};
int32_t g_dmaVolumeLeft = 256;
int32_t g_dmaVolumeRight = 256;
DmaSoundEngine g_dmaSound = {};

namespace {

constexpr uint32_t AddressMask = 0x3FFFFF;  // the counter is 22 bits wide
constexpr int TimerA = 0;

uint8_t& Reg(int offset) { return g_dmaSoundRegs[static_cast<size_t>(offset)]; }
bool Playing() { return (g_dmaSound.control & 1) != 0; }

int8_t RamByte(uint32_t address) {
    if (g_ramBase == nullptr) return 0;
    return static_cast<int8_t>(g_ramBase[(address & AddressMask) ^ 1]);
}

void SetControl(uint32_t value) {
    g_dmaSound.control = static_cast<uint8_t>(value & 3);
    Reg(DmaSoundReg::Control) = g_dmaSound.control;
}

void SetMode(uint32_t value) {
    g_dmaSound.mode = static_cast<uint8_t>(value & 0x83);
    Reg(DmaSoundReg::Mode) = g_dmaSound.mode;
}

void FetchSample(int32_t* slot) {
    DmaSoundEngine& e = g_dmaSound;
    if (!Playing()) {
        slot[0] = slot[1] = 0;
        return;
    }
    auto address = static_cast<uint32_t>(e.currentAddress) & AddressMask;
    if (e.mode & 0x80) {
        slot[0] = slot[1] = RamByte(address) * 128;
        address += 1;
    } else {
        slot[0] = RamByte(address) * g_dmaVolumeLeft;
        slot[1] = RamByte(address + 1) * g_dmaVolumeRight;
        address += 2;
    }
    address &= AddressMask;
    if (address == static_cast<uint32_t>(e.frameEnd)) {
        MfpTimer::CountEvent(TimerA);
        address = static_cast<uint32_t>(e.frameStart);
        if ((e.control & 2) == 0) SetControl(e.control & 2);
    }
    e.currentAddress = static_cast<int32_t>(address);
    DmaSound::UpdateCounterRegisters();
}

// Microwire command: 0x540 under mask 0x540 sets the left volume, 0x500 the
// right one, to 21 steps of 0-20 scaled to 0-128.
void MicrowireCommand(uint32_t value) {
    const int32_t level = static_cast<int32_t>(std::min<uint32_t>(value & 0x1F, 20)) * 128 / 20;
    if ((value & 0x540) == 0x540)
        g_dmaVolumeLeft = level;
    else if ((value & 0x540) == 0x500)
        g_dmaVolumeRight = level;
}

// One byte of a start or end address (bits 21-16, 15-8 or 7-0 at step 0, 2
// or 4 from the first byte); the whole address that results.
int32_t StoreAddressByte(int first, int step, uint32_t value) {
    static constexpr uint8_t Masks[3] = {0x3F, 0xFF, 0xFE};
    Reg(first + step) = static_cast<uint8_t>(value & Masks[step / 2]);
    return DmaSound::FrameAddress(first);
}

void ApplyEvent() {
    DmaSoundEngine& e = g_dmaSound;
    const TimedEvent& r = *e.currentRecord++;
    const auto value = static_cast<uint32_t>(r.value);
    switch (r.kind & 0xFE) {
        case 0x00:
            SetControl(value);
            if (value & 1) {  // a play write restarts the frame, also while playing
                e.currentAddress = e.frameStart;
                DmaSound::UpdateCounterRegisters();
            }
            break;
        case 0x02:
        case 0x04:
        case 0x06:
            e.frameStart = StoreAddressByte(DmaSoundReg::FrameStart, (r.kind & 0xFE) - 0x02, value);
            if (!Playing()) {
                e.currentAddress = e.frameStart;
                DmaSound::UpdateCounterRegisters();
            }
            break;
        case 0x0E:
        case 0x10:
        case 0x12: e.frameEnd = StoreAddressByte(DmaSoundReg::FrameEnd, (r.kind & 0xFE) - 0x0E, value); break;
        case 0x20:
            SetMode(value);
            e.samplePeriod = g_dmaSamplePeriods[value & 3];
            if (e.cyclesIntoSample > e.samplePeriod) e.cyclesIntoSample = e.samplePeriod;
            break;
        case 0x22:
            Reg(0x22) = static_cast<uint8_t>(value >> 8);
            Reg(0x23) = static_cast<uint8_t>(value);
            MicrowireCommand(value);
            break;
        case 0x24:
            Reg(0x24) = static_cast<uint8_t>(value >> 8);
            Reg(0x25) = static_cast<uint8_t>(value);
            break;
        default: break;
    }
}

// A record appended after the engine has run on past the previous one: the
// time already spent waiting on the end record counts toward the new one.
void Log(int32_t time, int32_t offset, int32_t value) {
    const int32_t spent = DmaSoundListEnd - g_dmaSoundEventWrite->delta;
    if (!TimedEvents::AppendDmaSound(time, offset, value) || spent <= 0) return;
    int32_t& delta = (g_dmaSoundEventWrite - 1)->delta;
    delta = std::max(0, delta - spent);
}

}  // namespace

namespace DmaSound {

int32_t FrameAddress(int offset) {
    return ((Reg(offset) & 0x3F) << 16) | (Reg(offset + 2) << 8) | (Reg(offset + 4) & 0xFE);
}

void UpdateCounterRegisters() {
    const auto a = static_cast<uint32_t>(g_dmaSound.currentAddress);
    Reg(0x09) = static_cast<uint8_t>((a >> 16) & 0x3F);
    Reg(0x0B) = static_cast<uint8_t>(a >> 8);
    Reg(0x0D) = static_cast<uint8_t>(a & 0xFE);
}

void RunTo(int32_t target) {
    DmaSoundEngine& e = g_dmaSound;
    if (e.currentRecord == nullptr || e.position > target) return;
    if (e.cyclesIntoSample > e.samplePeriod) e.cyclesIntoSample = 0;
    int32_t remaining = target - e.position;
    for (;;) {
        const int32_t toSample = e.samplePeriod - e.cyclesIntoSample;
        const int32_t toEvent = std::max(0, e.currentRecord->delta);
        if (remaining < toSample && remaining < toEvent) {
            e.position += remaining;
            e.cyclesIntoSample += remaining;
            e.currentRecord->delta -= remaining;
            return;
        }
        if (toEvent <= toSample) {
            // A record at a sample's end comes before that sample.
            e.position += toEvent;
            e.cyclesIntoSample += toEvent;
            remaining -= toEvent;
            ApplyEvent();
        } else {
            e.currentRecord->delta -= toSample;
            e.position += toSample;
            remaining -= toSample;
            e.cyclesIntoSample = 0;
            if (e.sampleCount < DmaSamplesPerFrame) FetchSample(e.samples[e.sampleCount++]);
        }
        if (remaining == 0) return;
    }
}

void CatchUp(int32_t cycle) { RunTo(cycle); }

void Reset() {
    DmaSoundEngine& e = g_dmaSound;
    e.frameStart = e.frameEnd = e.currentAddress = 0;
    SetControl(0);
    SetMode(0);
    e.samplePeriod = g_dmaSamplePeriods[3];  // 160 until a mode write, whatever mode 0 says
    TimedEvents::RestartDmaSoundList();
    // In the middle of a frame the engine goes on from where it is, with the
    // restarted list: nothing logged before the reset is applied after it.
    if (e.currentRecord != nullptr) {
        e.currentRecord = g_dmaSoundEvents;
        g_dmaSoundEventLastCycle = e.position;
    }
}

void StartFrame() {
    DmaSoundEngine& e = g_dmaSound;
    e.sampleCount = 0;
    e.position = 0;
    e.cyclesIntoSample = 0;
    TimedEvents::RestartDmaSoundList();
    e.currentRecord = g_dmaSoundEvents;
    e.frameStarted = 1;
}

void RunFrame() {
    if (!g_dmaSound.frameStarted) StartFrame();  // the writes logged so far are dropped
    RunTo(CyclesPerFrame);
    g_dmaSound.frameStarted = 0;
}

void MixInto(int32_t* stereo, int32_t n) {
    const DmaSoundEngine& e = g_dmaSound;
    if (n <= 0 || e.sampleCount <= 0) return;
    const int32_t step = e.sampleCount * 65536 / n;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t* s = e.samples[(i * step) >> 16];
        stereo[2 * i] += s[0];
        stereo[2 * i + 1] += s[1];
    }
}

uint32_t ReadRegisterByte(uint32_t address, const MemoryRegion*, int32_t time) {
    CatchUp(time);
    return Reg(static_cast<int>(address & 0xFF));
}

uint32_t ReadRegisterWord(uint32_t address, const MemoryRegion*, int32_t time) {
    CatchUp(time);
    const int o = static_cast<int>(address & 0xFE);
    return (uint32_t{Reg(o)} << 8) | Reg(o + 1);
}

uint32_t ReadFrameCounter(uint32_t address, const MemoryRegion*, int32_t time) {
    CatchUp(time);
    return 0xFF00 | Reg(static_cast<int>((address & 0xFF) | 1));
}

uint32_t ReadMicrowireData(uint32_t, const MemoryRegion*, int32_t) { return 0; }

void WriteRegisterByte(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
    const int o = static_cast<int>(address & 0xFF);
    Reg(o) = static_cast<uint8_t>(value);
    Log(time, o, static_cast<int32_t>(value & 0xFF));
}

void WriteRegisterWord(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
    const int o = static_cast<int>(address & 0xFE);
    Reg(o) = static_cast<uint8_t>(value >> 8);
    Reg(o + 1) = static_cast<uint8_t>(value);
    Log(time, o, static_cast<int32_t>(value & 0xFFFF));
}

bool SaveState(SnapshotStream& stream) {
    const DmaSoundEngine& e = g_dmaSound;
    bool ok = SnapshotStream::WriteU32(stream, DmaSoundChunkVersion) == 4 &&
              SnapshotStream::WriteBytes(stream, g_dmaSoundRegs.data(), 256) == 256;
    for (int32_t v : {e.frameStart, e.frameEnd, e.currentAddress, g_dmaVolumeLeft, g_dmaVolumeRight, e.position,
                      e.cyclesIntoSample, e.samplePeriod})
        ok = ok && SnapshotStream::WriteU32(stream, static_cast<uint32_t>(v)) == 4;
    return ok;
}

// Values from the file are made safe for the engine: a period of 0 or less
// would never advance, addresses beyond 22 bits never meet the end address,
// and the engine's time stays within the frame. A trial load only reads.
bool LoadState(SnapshotStream& stream) {
    DmaSoundChunkBody body{};
    body.version = SnapshotStream::ReadU32(stream);
    SnapshotStream::ReadBytes(stream, body.regs, sizeof body.regs);
    int32_t* const fields[] = {&body.frameStart,  &body.frameEnd, &body.currentAddress,   &body.volumeLeft,
                               &body.volumeRight, &body.position, &body.cyclesIntoSample, &body.samplePeriod};
    for (int32_t* f : fields) *f = static_cast<int32_t>(SnapshotStream::ReadU32(stream));
    if (stream.Failed()) return false;
    if (g_snapshotTrial) return true;

    Reset();
    DmaSoundEngine& e = g_dmaSound;
    std::memcpy(g_dmaSoundRegs.data(), body.regs, sizeof body.regs);
    e.control = body.regs[DmaSoundReg::Control] & 3;
    e.mode = body.regs[DmaSoundReg::Mode] & 0x83;
    e.frameStart = body.frameStart & static_cast<int32_t>(AddressMask);
    e.frameEnd = body.frameEnd & static_cast<int32_t>(AddressMask);
    e.currentAddress = body.currentAddress & static_cast<int32_t>(AddressMask);
    g_dmaVolumeLeft = std::clamp(body.volumeLeft, 0, 256);
    g_dmaVolumeRight = std::clamp(body.volumeRight, 0, 256);
    e.samplePeriod = body.samplePeriod > 0 ? body.samplePeriod : g_dmaSamplePeriods[e.mode & 3];
    e.position = std::clamp(body.position, 0, CyclesPerFrame);
    e.cyclesIntoSample = std::clamp(body.cyclesIntoSample, 0, e.samplePeriod);
    return true;
}

}  // namespace DmaSound
