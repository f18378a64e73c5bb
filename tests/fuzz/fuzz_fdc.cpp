// The "FDC!" snapshot body: load it, let the controller work from what it
// holds (the pending sectors of a read, a read, a write, the hard-disk
// clear), then save it, load that and save again: both saves are the same.
// No transfer may reach past the configured RAM or onto addresses 0-7.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "floppy/fdc.h"
#include "floppy/floppy_drive.h"
#include "machine/global_objects.h"
#include "machine/io_registers.h"
#include "machine/memory.h"
#include "snapshot/snapshot_stream.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr int32_t RamBytes = 0x100000;
constexpr uint8_t Guard = 0xA5;
constexpr uint32_t GuardBytes = 0x10000;  // watched past the end of RAM

bool Setup() {
    GlobalObjects::Construct();
    FUZZ_CHECK(AllocateEmulatedMemory());
    g_ramBytes = RamBytes;
    // A raw two-sided disk of 80 tracks, 9 sectors.
    std::vector<uint8_t> image(2 * 80 * 9 * 512);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + (i >> 9));
    FUZZ_CHECK(g_driveA.LoadFromMemory(image.data(), image.size()));
    g_driveA.writable = 1;
    return true;
}

std::vector<uint8_t> Save() {
    char* buffer = nullptr;
    size_t length = 0;
    FILE* file = open_memstream(&buffer, &length);
    FUZZ_CHECK(file != nullptr);
    {
        SnapshotStream s;
        FUZZ_CHECK(s.Attach(file, true));
        FUZZ_CHECK(Fdc::SaveState(s));
        FUZZ_CHECK(s.Close());
    }
    std::vector<uint8_t> out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

bool Load(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    FILE* file = fmemopen(copy.data(), copy.size(), "rb");
    if (file == nullptr) return false;  // an empty input
    SnapshotStream s;
    if (!s.Attach(file, false)) return false;
    return Fdc::LoadState(s);
}

// One memcmp rather than a loop: the fuzzer traces every compare in a loop.
void CheckGuards() {
    static const std::vector<uint8_t> guard(GuardBytes, Guard);
    FUZZ_CHECK(std::memcmp(g_ramBase, guard.data(), 8) == 0);
    FUZZ_CHECK(std::memcmp(g_ramBase + RamBytes, guard.data(), GuardBytes) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    std::memset(g_ramBase, Guard, 8);
    std::memset(g_ramBase + RamBytes, Guard, GuardBytes);
    g_fdc = {};
    g_fdcPendingDmaAddress = -1;
    g_hdcSelected = 0;
    if (size == 0 || !Load(data, size)) return 0;
    FUZZ_CHECK(g_fdc.pendingEvent >= FdcEventNone && g_fdc.pendingEvent <= FdcEventNextSector);
    FUZZ_CHECK((g_fdc.dmaAddress & ~0xFFFFFF) == 0);
    FUZZ_CHECK(g_fdcPendingDmaAddress == -1 || (g_fdcPendingDmaAddress & ~0xFFFFFF) == 0);

    // What the scheduler would run, a few steps of it.
    for (int i = 0; i < 3 && g_fdc.pendingEvent == FdcEventNextSector; ++i) {
        if (g_fdcPendingDmaAddress != -1) g_fdc.dmaAddress = g_fdcPendingDmaAddress;
        g_fdcPendingDmaAddress = -1;
        Fdc::ContinueRead(0);
    }
    CheckGuards();
    // Commands on the loaded registers; the status is cleared so none is ignored.
    g_fdc.status = 0;
    Fdc::ReadSector(0x98, 0);
    g_fdc.status = 0;
    Fdc::WriteSector(0xA0, 0);
    g_hdcSelected = 0x88;
    Fdc::WriteWord(0xFF8604, 0, nullptr, 0);
    g_hdcSelected = 0;
    CheckGuards();

    const std::vector<uint8_t> first = Save();
    const FdcState saved = g_fdc;
    g_fdc = {};
    FUZZ_CHECK(Load(first.data(), first.size()));
    FUZZ_CHECK(g_fdc == saved);
    FUZZ_CHECK(Save() == first);
    return 0;
}
