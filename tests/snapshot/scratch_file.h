// A file in a fresh folder of the test's own temporary folder, for streams
// written and read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/test_dir.h"

class ScratchFile {
public:
    using Bytes = std::vector<uint8_t>;

    explicit ScratchFile(const char* name) {
        dir_ = TestDir::MakeFolder("snapshot-");
        path_ = dir_ + "/" + name;
    }

    const char* Path() const { return path_.c_str(); }
    Bytes Read() const {
        std::ifstream in(path_, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const Bytes& b) const {
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }

private:
    std::string dir_, path_;
};
