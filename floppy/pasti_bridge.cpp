// The bridge to the outside STX library: loading, the calls into its function
// table, its callbacks and its clock.
#include "floppy/pasti_bridge.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "cpu/cpu.h"
#include "host/host.h"
#include "machine/io_registers.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "machine/scheduler.h"
#include "sound/drive_noise.h"
#include "snapshot/snapshot_stream.h"

static_assert(sizeof(PastiIoRecord) == 48);
static_assert(offsetof(PastiIoRecord, data) == 4 && offsetof(PastiIoRecord, clock) == 12 &&
              offsetof(PastiIoRecord, irqLine) == 20);
static_assert(sizeof(PastiDriveStatus) == 32 && offsetof(PastiDriveStatus, headTrack) == 13);
static_assert(offsetof(PastiFunctions, reset) == 4 * sizeof(void*));
static_assert(offsetof(PastiFunctions, loadImage) == 6 * sizeof(void*));
static_assert(offsetof(PastiFunctions, saveState) == 11 * sizeof(void*));
static_assert(offsetof(PastiFunctions, driveStatus) == 15 * sizeof(void*));
static_assert(sizeof(PastiCallbacks) == 7 * sizeof(void*));

uint8_t g_pastiLoaded = 0;
const PastiFunctions* g_pastiFunctions = nullptr;
uint32_t g_pastiClock = 0;
int32_t g_pastiLastOdometer = 0;
uint8_t g_pastiIrqPending = 0;
uint8_t g_pastiHeadTrack = 0xFF;

namespace {

constexpr uint8_t IrqLine = 0x20;  // MFP GPIP bit 5, active low
void* g_library = nullptr;
// The last state block handed to the library, which may keep using it: it
// lives until the next one replaces it or the library is forgotten.
std::unique_ptr<uint8_t[]> g_loadedState;

void DoNothing() {}

void CallIo(int32_t kind, PastiIoRecord& io) {
    io.pc = g_cpu.pc;
    g_pastiFunctions->io(kind, &io);
    PastiBridge::ApplyIrq(io.irqLine);
}

PastiDriveStatus DriveStatus() {
    PastiDriveStatus status = {};
    g_pastiFunctions->driveStatus(&status);
    return status;
}

void FollowHead(const PastiDriveStatus& status) {
    if (status.headTrack != g_pastiHeadTrack) {
        DriveNoise::Start(&g_driveNoiseStep);
        g_pastiHeadTrack = status.headTrack;
    }
}

}  // namespace

namespace PastiBridge {

const char* LibraryName() {
    const char* name = std::getenv("OSTRA_STX_LIBRARY");
    return name != nullptr && name[0] != '\0' ? name : "libpasti.so";
}

bool Load() {
    if (g_pastiLoaded) return true;
    if (g_library == nullptr) g_library = dlopen(LibraryName(), RTLD_NOW | RTLD_LOCAL);
    if (g_library == nullptr) {
        if (g_host != nullptr)
            g_host->ShowMessage("Unable to load Pasti.dll ( STX image disk file support).", "PASTI.DLL !",
                                MessageButtons::Ok, MessageIcon::Warning);
        return false;
    }
    const auto init = reinterpret_cast<PastiInitFunction>(dlsym(g_library, PASTI_INIT_SYMBOL));
    // The callbacks record lives for the call only; the library copies it.
    const PastiCallbacks callbacks = {OnDmaTransfer, OnMotor, OnIrq, nullptr, DoNothing, DoNothing, nullptr};
    PastiInitBlock block = {sizeof(PastiInitBlock), 3, 2, 1, 0, 0, &callbacks, nullptr};
    // Every entry the bridge calls must be there: it never calls a null one.
    const bool ok = init != nullptr && init(&block) != 0 && block.functions != nullptr && block.functions->io &&
                    block.functions->writePortA && block.functions->reset && block.functions->loadImage &&
                    block.functions->saveState && block.functions->loadState && block.functions->driveStatus;
    if (!ok) {
        dlclose(g_library);
        g_library = nullptr;
        return false;
    }
    g_pastiFunctions = block.functions;
    g_pastiLoaded = 1;
    return true;
}

bool IsLoaded() { return g_pastiLoaded != 0; }

void Unload() {
    if (g_library != nullptr) dlclose(g_library);
    g_library = nullptr;
    g_pastiFunctions = nullptr;
    g_pastiLoaded = 0;
    g_pastiHeadTrack = 0xFF;
    g_loadedState.reset();
}

// Counts processor cycles across frame ends, which rebase the odometer.
uint32_t Clock() {
    const int32_t now = g_cpu.odometer;
    if (now > g_pastiLastOdometer)
        g_pastiClock += static_cast<uint32_t>(now - g_pastiLastOdometer);
    else if (now < g_pastiLastOdometer)
        g_pastiClock += static_cast<uint32_t>(now - g_pastiLastOdometer + CyclesPerFrame);
    g_pastiLastOdometer = now;
    return g_pastiClock;
}

bool LoadImage(const uint8_t* bytes, size_t length) {
    if (!g_pastiLoaded || length > 0xFFFFFFFFu) return false;
    g_pastiFunctions->reset(1);
    PastiImageRecord image = {};
    image.mode = 2;
    image.flags = 3;
    image.extension = ".stx";
    image.bytes = bytes;
    image.length = image.bufferLength = static_cast<uint32_t>(length);
    g_pastiClock = 0;
    return g_pastiFunctions->loadImage(0, 1, 1, 0, &image) != 0;
}

void Reset() {
    if (!g_pastiLoaded) return;
    g_pastiFunctions->reset(1);
    g_pastiClock = 0;
}

void WritePortA(uint32_t value, uint32_t clock) {
    if (g_pastiLoaded) g_pastiFunctions->writePortA(value, clock);
}

uint32_t ReadRegister(uint32_t address, uint32_t clock) {
    if (!g_pastiLoaded) return 0xFFFF;
    PastiIoRecord io = {};
    io.address = address;
    io.clock = clock;
    CallIo(PASTI_IO_READ, io);
    return io.data;
}

void WriteRegister(uint32_t address, uint32_t value, uint32_t clock) {
    if (!g_pastiLoaded) return;
    PastiIoRecord io = {};
    io.address = address;
    io.data = value;
    io.clock = clock;
    CallIo(PASTI_IO_WRITE, io);
}

void UpdateScanline(uint32_t clock) {
    if (!g_pastiLoaded) return;
    PastiIoRecord io = {};
    io.clock = clock;
    CallIo(PASTI_IO_UPDATE, io);
    FollowHead(DriveStatus());
}

bool SaveState(SnapshotStream& s) {
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> buffer;
    if (g_pastiLoaded) {
        PastiStateRecord query = {nullptr, 0, 0};
        g_pastiFunctions->saveState(&query);
        // A size beyond any sensible state is the library's fault: no state then.
        if (query.size > 0 && query.size <= MaxStateBytes) {
            buffer.reset(new (std::nothrow) uint8_t[query.size]());
            if (buffer) {
                PastiStateRecord state = {buffer.get(), query.size, g_pastiClock};
                g_pastiFunctions->saveState(&state);
                size = query.size;
            }
        }
    }
    SnapshotStream::WriteU32(s, size);
    if (size > 0) SnapshotStream::WriteBytes(s, buffer.get(), size);
    return !s.Failed();
}

namespace {
// The size of a state block; false when it is larger than the rest of the
// file or than any state.
bool ReadStateSize(SnapshotStream& s, uint32_t& size) {
    size = SnapshotStream::ReadU32(s);
    return !s.Failed() && size <= MaxStateBytes && size <= s.Remaining();
}
}  // namespace

bool SkipState(SnapshotStream& s) {
    uint32_t size;
    return ReadStateSize(s, size) && SnapshotStream::Skip(s, size);
}

// A size larger than the rest of the file, or than any state, is refused
// before anything is allocated.
bool LoadState(SnapshotStream& s) {
    uint32_t size;
    if (!ReadStateSize(s, size)) return false;
    if (size == 0) return true;
    if (!g_pastiLoaded && !Load()) return SnapshotStream::Skip(s, size);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    if (!buffer || SnapshotStream::ReadBytes(s, buffer.get(), size) != size) return false;
    PastiStateRecord state = {buffer.get(), size, 0};
    g_pastiFunctions->loadState(&state);
    g_loadedState = std::move(buffer);
    g_pastiClock = state.clock;
    const PastiDriveStatus status = DriveStatus();
    DriveNoise::Start(status.motorOn != 0 ? &g_driveNoiseSpinUp : &g_driveNoiseStop);
    FollowHead(status);
    return true;
}

// count / 2 words, swapped into the word order of emulated memory, never past
// the end of the configured RAM.
int32_t OnDmaTransfer(const PastiDmaRecord* record) {
    if (record == nullptr || record->bytes == nullptr || g_ramBase == nullptr) return 1;
    const uint64_t a = record->stAddress;
    const uint64_t ram = static_cast<uint64_t>(g_ramBytes > 0 ? g_ramBytes : 0);
    uint64_t n = uint64_t(record->count / 2) * 2;
    if (a >= ram) return 1;
    if (a + n > ram) n = (ram - a) & ~uint64_t{1};
    for (uint64_t i = 0; i < n; ++i) g_ramBase[(a + i) ^ 1] = record->bytes[i];
    return 1;
}

void OnMotor(int32_t on) { DriveNoise::Start(on != 0 ? &g_driveNoiseSpinUp : &g_driveNoiseStop); }

void OnIrq(int32_t line) { ApplyIrq(line); }

void ApplyIrq(int32_t line) {
    uint8_t& gpip = g_mfpRegs[MfpReg::Gpip];
    if (line != 0) {
        if (gpip & IrqLine) g_pastiIrqPending = 1;
        gpip &= static_cast<uint8_t>(~IrqLine);
    } else {
        gpip |= IrqLine;
    }
}

}  // namespace PastiBridge
