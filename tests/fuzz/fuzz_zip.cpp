// ZIP reader: list the members of an archive held in memory, open each,
// read it in pieces, seek around and check its end.
#include <cstdio>
#include <cstring>
#include <vector>

#include "floppy/zip_reader.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> copy(data, data + size);
    FILE* file = fmemopen(copy.data(), copy.size(), "rb");
    if (!file) return 0;
    ZipReader* reader = ZipReader::OpenStream(file);
    FUZZ_CHECK(reader != nullptr);
    // Members are read at most this far, which keeps highly compressed ones
    // quick while still reaching the temporary-file storage.
    constexpr int64_t kReadLimit = 0x48000;
    std::vector<uint8_t> buffer(4096);
    int members = 0;
    do {
        ++members;
        FUZZ_CHECK(members <= int(size / 30) + 1);  // the walk always moves forward
        const char* name = ZipReader::MemberName(reader);
        if (name) FUZZ_CHECK(std::strlen(name) <= 65535);
        if (ZipReader::ErrorText(reader)) {
            FUZZ_CHECK(ZipReader::Tell(reader) == -1);
            FUZZ_CHECK(ZipReader::Read(buffer.data(), 1, 1, reader) == 0);
            continue;
        }
        const int64_t memberSize = ZipReader::Size(reader);
        FUZZ_CHECK(ZipReader::Seek(reader, 0, 2) == 0 && ZipReader::Tell(reader) == memberSize);
        FUZZ_CHECK(ZipReader::Seek(reader, 1, 2) == -1);
        FUZZ_CHECK(ZipReader::Seek(reader, 0, 0) == 0);
        int64_t position = 0;
        size_t piece = 1 + data[0] % 700;
        while (position < memberSize && position < kReadLimit) {
            size_t got = ZipReader::Read(buffer.data(), 1, std::min(piece, buffer.size()), reader);
            if (got == 0) break;
            position += int64_t(got);
            FUZZ_CHECK(ZipReader::Tell(reader) == position || ZipReader::Tell(reader) == -1);
            piece = piece * 3 % 4096 + 1;
        }
        if (memberSize <= kReadLimit) ZipReader::MemberIntact(reader);
    } while (ZipReader::NextMember(reader) == 0);
    ZipReader::Close(reader);
    return 0;
}
