// Writes the seed corpora of the snapshot fuzz targets: whole machines saved
// by the fuzz targets' own machine, files of some chunks, and files for the
// preview reader. Usage: make_snapshot_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>

#include "tests/fuzz/snapshot_machine.h"

namespace {

void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// The chunks of a file whose tags are listed, in file order.
std::vector<uint8_t> Only(const std::vector<uint8_t>& file, std::initializer_list<const char*> tags) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at + 8 <= file.size();) {
        const uint32_t length =
            file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) | (uint32_t(file[at + 7]) << 24);
        for (const char* tag : tags)
            if (std::memcmp(file.data() + at, tag, 4) == 0)
                out.insert(out.end(), file.begin() + at, file.begin() + at + 8 + length);
        at += 8 + length;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string corpus = argv[1];
    SnapshotFuzz::BuildMachine();
    const std::vector<uint8_t> quiet = SnapshotFuzz::SaveMachine();
    SnapshotFuzz::Busy();
    std::vector<uint8_t> busy = SnapshotFuzz::SaveMachine();
    Put(corpus + "/snapshot/quiet.Ostra", quiet);
    Put(corpus + "/snapshot/busy.Ostra", busy);
    busy.back() ^= 1;  // the fuzz target resets before loading this one
    Put(corpus + "/snapshot/busy_reset.Ostra", busy);
    Put(corpus + "/snapshot/ram_only.Ostra", Only(quiet, {"RAM!"}));
    // The parts whose chunk is absent keep their state; a tag of no part
    // refuses the file.
    std::vector<uint8_t> partial = Only(busy, {"MAIN", "68K!", "MFP!", "KEYB", "ACIA"});
    const uint8_t unknown[] = {'W', 'H', 'A', 'T', 6, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    const uint32_t mainLength = partial[4] | (partial[5] << 8) | (partial[6] << 16) | (uint32_t(partial[7]) << 24);
    partial.insert(partial.begin() + 8 + mainLength, unknown, unknown + sizeof unknown);  // after "MAIN"
    Put(corpus + "/snapshot/partial_unknown.Ostra", partial);

    Put(corpus + "/preview/slot.Ostra", quiet);
    Put(corpus + "/preview/preview_only.Ostra", Only(quiet, {"SHOT"}));
    Put(corpus + "/preview/no_preview.Ostra", Only(quiet, {"MAIN", "68K!", "IT! "}));
    return 0;
}
