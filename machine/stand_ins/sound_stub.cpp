// STAND-IN sound subsystem (see sound_stub.h): the YM2149 and DMA sound
// register pages, silence, and an output that never waits.
#include "machine/stand_ins/sound_stub.h"

#include <cstring>

#include "host/host.h"
#include "machine/io_registers.h"
#include "machine/stand_ins/floppy_stub.h"
#include "machine/timed_events.h"

// Keeps the register bytes of the YM2149 and the DMA sound and gives silence for output. Processor
// writes are stored in g_ymRegs or g_dmaSoundRegs and, except for port A, also appended to a timed
// event list with their cycle; reads don't consult the lists. A YM2149 access takes two steps:
// Select puts the register number in g_ymSelect, and the data handlers then work on whatever it
// holds. On the output side Init must succeed before Start has an effect, and MixFrame leaves
// zeroed samples in g_mixOutput with their count in g_mixSamples.
int16_t g_mixOutput[MixCapacity * 2];
int32_t g_mixSamples = 0;
const void* g_driveNoiseChunk = nullptr;
const void* g_driveNoiseStop = nullptr;

namespace {
Host* g_audio = nullptr;
bool g_playing = false;
}  // namespace

namespace AudioOut {

// g_audio is set after InitAudio has succeeded, so a null g_audio means no output and turns Start
// and Stop into no-ops. The message goes through g_host because `window` itself may be null.
bool Init(Host* window) {
    if (window == nullptr || !window->InitAudio()) {
        if (g_host) g_host->ShowMessage("Unable to set up the sound output", "Audio Error", MessageButtons::Ok,
                                        MessageIcon::Warning);
        return false;
    }
    g_audio = window;
    return true;
}

void Start() {
    if (g_audio) g_playing = true;
}

void Stop() {
    if (g_audio) g_playing = false;
}

int SamplesPlayed() { return 882; }

void Write(const int16_t*, int32_t, bool) {}

// The host lets go of its audio before the pointer is dropped; a second call finds null and
// doesn't reach the host.
void Release() {
    if (g_audio) g_audio->ReleaseAudio();
    g_audio = nullptr;
    g_playing = false;
}

}  // namespace AudioOut

namespace AudioMixer {

void MixFrame(int32_t n) {
    // Both clamps guard the memset: a negative n would turn into a huge size_t, and n = 5000 is
    // cut to 4096 stereo frames, or 16384 bytes, exactly the buffer.
    if (n < 0) n = 0;
    if (n > MixCapacity) n = MixCapacity;
    std::memset(g_mixOutput, 0, sizeof(int16_t) * 2 * static_cast<size_t>(n));
    g_mixSamples = n;
}

void DrawScope(uint8_t*, int32_t, int32_t) {}

void DownmixToMono(const int16_t* stereo, int16_t* mono, int32_t n) {
    // The sum is formed in int, so two full-scale samples don't overflow: (32767 + 32767) >> 1 =
    // 32767. Odd sums round down, so -3 gives -2.
    for (int32_t i = 0; i < n; ++i) mono[i] = static_cast<int16_t>((stereo[2 * i] + stereo[2 * i + 1]) >> 1);
}

}  // namespace AudioMixer

Ym2149::Ym2149(int32_t clock, int32_t div, int32_t rate) : clockHz(clock), divider(div), outputHz(rate) { Reset(); }

void Ym2149::Reset() {}

void Ym2149::CopyRegisters(uint8_t* dst, bool* restartOut) {
    // Copies registers 0 to 13, so `dst` needs room for 14 bytes; port A, register 14, is left
    // out.
    std::memcpy(dst, g_ymRegs, 14);
    if (restartOut != nullptr) *restartOut = false;
}

DcFilter::DcFilter() = default;

namespace DmaSound {
void RunFrame() {}
}  // namespace DmaSound

namespace {
constexpr uint8_t YmReadMasks[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0x3F,
                                     0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
constexpr int PortARegister = 14;
}  // namespace

namespace YmRegisters {

// The whole low byte is kept, so 16 to 255 can be selected too; the data handlers then drop writes
// and read all ones.
void Select(uint32_t, uint32_t value, const MemoryRegion*, int32_t) { g_ymSelect = static_cast<int32_t>(value & 0xFF); }

void WriteData(uint32_t, uint32_t value, const MemoryRegion*, int32_t time) {
  // The unsigned cast also turns a negative number into a large one, so this single test bounds
  // the array index.
  if (static_cast<uint32_t>(g_ymSelect) > 15) return;
  g_ymRegs[g_ymSelect] = static_cast<uint8_t>(value);
  // Port A reaches the floppy side at once and isn't logged; the other registers wait in the event
  // list with their cycle.
  if (g_ymSelect == PortARegister)
    Fdc::OnPortAWrite(value);
  else
    TimedEvents::AppendYm(time, g_ymSelect, static_cast<int32_t>(value & 0xFF));
}

uint32_t ReadSelectByte(uint32_t, const MemoryRegion*, int32_t) { return static_cast<uint32_t>(g_ymSelect) & 0xFF; }

uint32_t ReadSelectWord(uint32_t, const MemoryRegion*, int32_t) {
  // The register number sits in the high byte over a low byte of ones: register 7 reads as 0x07FF.
  return ((static_cast<uint32_t>(g_ymSelect) & 0xFF) << 8) | 0xFF;
}

uint32_t ReadDataByte(uint32_t, const MemoryRegion*, int32_t) {
  if (static_cast<uint32_t>(g_ymSelect) > 15) return 0xFF;
  // The mask applies on reading alone; g_ymRegs holds the full byte, so 0xFF written to register 1
  // reads back as 0x0F.
  return g_ymRegs[g_ymSelect] & YmReadMasks[g_ymSelect];
}

uint32_t ReadDataWord(uint32_t address, const MemoryRegion* region, int32_t time) {
  if (static_cast<uint32_t>(g_ymSelect) > 15) return 0xFFFF;
  return (ReadDataByte(address, region, time) << 8) | 0xFF;
}

}  // namespace YmRegisters

namespace DmaSound {

uint32_t ReadRegisterByte(uint32_t address, const MemoryRegion*, int32_t) { return g_dmaSoundRegs[address & 0xFF]; }

uint32_t ReadRegisterWord(uint32_t address, const MemoryRegion*, int32_t) {
  // Clearing bit 0 keeps o + 1 within the page: offset 0x03 reads bytes 2 and 3, high byte first.
  const uint32_t o = address & 0xFE;
  return (uint32_t{g_dmaSoundRegs[o]} << 8) | g_dmaSoundRegs[o + 1];
}

uint32_t ReadFrameCounter(uint32_t address, const MemoryRegion*, int32_t) {
  // Setting bit 0 picks the odd byte for even and odd addresses alike, so both give the same word.
  return 0xFF00 | g_dmaSoundRegs[(address & 0xFF) | 1];
}

uint32_t ReadMicrowireData(uint32_t, const MemoryRegion*, int32_t) { return 0; }

void WriteRegisterByte(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
  const uint32_t o = address & 0xFF;
  g_dmaSoundRegs[o] = static_cast<uint8_t>(value);
  TimedEvents::AppendDmaSound(time, static_cast<int32_t>(o), static_cast<int32_t>(value & 0xFF));
}

void WriteRegisterWord(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
  const uint32_t o = address & 0xFE;
  g_dmaSoundRegs[o] = static_cast<uint8_t>(value >> 8);
  g_dmaSoundRegs[o + 1] = static_cast<uint8_t>(value);
  // A word makes one event with its even offset and all 16 bits, not two byte events.
  TimedEvents::AppendDmaSound(time, static_cast<int32_t>(o), static_cast<int32_t>(value & 0xFFFF));
}

// Empties the event list; the bytes in g_dmaSoundRegs stay as they are.
void Reset() { TimedEvents::RestartDmaSoundList(); }

void StartFrame() { TimedEvents::RestartDmaSoundList(); }

}  // namespace DmaSound
