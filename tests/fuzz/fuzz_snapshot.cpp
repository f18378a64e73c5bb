// The whole snapshot loader on a machine: a file either loads every chunk it
// holds, or leaves the machine exactly as it was.
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/snapshot_machine.h"

namespace {

// The machine as the next input finds it: after a load that succeeded, the
// loaded machine (which may also hold a TOS image or a disk that a loaded
// path named), but with the small RAM of the start, which keeps the runs
// quick.
std::vector<uint8_t>& Start() {
    static std::vector<uint8_t> start = [] {
        SnapshotFuzz::BuildMachine();
        SnapshotFuzz::Busy();
        return SnapshotFuzz::SaveMachine();
    }();
    return start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t>& start = Start();
    const std::vector<uint8_t> file(data, data + size);
    // Some inputs also reset the machine before they load, as "Load & Run" does.
    const bool reset = size > 0 && (data[size - 1] & 1);
    if (g_snapshotRegistry.LoadWholeFromMemory(file, reset)) {
        if (RAMSize != 0) {
            SnapshotStream back;
            back.OpenMemory(&start, false);
            FUZZ_CHECK(g_snapshotRegistry.LoadFrom(back));
        }
        start = SnapshotFuzz::SaveMachine();
        return 0;
    }
    // Comparing the whole machine costs a packed RAM: every 16th refused input.
    if ((size > 0 ? data[0] ^ data[size / 2] : 0) % 16 == 0) FUZZ_CHECK(SnapshotFuzz::SaveMachine() == start);
    return 0;
}
