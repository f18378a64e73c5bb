// The open snapshot file and the primitives every chunk body is written and
// read with: 32-bit little-endian integers, raw blocks, length-prefixed strings
// and LZO1X-1 compressed blocks.
//
// Reading is bounded by what is left of the file: a read that would run past
// the end, or a size from the file larger than what is left, fails before
// anything is read or allocated. The first failure marks the stream failed and
// every later read fails too, so a chunk's load function may read its whole
// body and check Failed() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class SnapshotStream {
public:
    SnapshotStream() = default;
    ~SnapshotStream() { Close(); }
    SnapshotStream(const SnapshotStream&) = delete;
    SnapshotStream& operator=(const SnapshotStream&) = delete;

    // Opens a snapshot file for writing (created or emptied) or for reading,
    // its name walked as every name is (files/walk.h). False, with errno, and
    // `why` in words when given (a link that may not be followed is named,
    // with its owner).
    bool Open(const char* path, bool forWriting, std::string* why = nullptr);
    // Takes over an open file (a temporary file, a memory stream), from its
    // current position for writing or from its start for reading.
    bool Attach(std::FILE* file, bool forWriting);
    // Works on bytes held in memory instead of a file: writing appends to (and
    // overwrites after a seek back into) *bytes, which the caller keeps;
    // reading takes the bytes from their start.
    bool OpenMemory(std::vector<uint8_t>* bytes, bool forWriting);
    // Closes the file; false when a write failed on the way.
    bool Close();

    bool IsOpen() const { return file_ != nullptr || memory_ != nullptr; }
    bool Failed() const { return failed_; }
    uint64_t Position() const { return position_; }
    // What is left to read: up to the end of the file, or of the body that
    // SetLimit bounds the stream to.
    uint64_t Remaining() const {
        const uint64_t end = size_ < limit_ ? size_ : limit_;
        return end > position_ ? end - position_ : 0;
    }
    bool Seek(uint64_t position);
    // Bounds reading to end (a chunk's body): reads, skips and seeks past it
    // fail as at the end of the file. ClearLimit lifts it.
    void SetLimit(uint64_t end) { limit_ = end; }
    void ClearLimit() { limit_ = UINT64_MAX; }

    // The LZO library's start-up check; the compressed primitives run it
    // themselves the first time.
    static bool InitCompression();

    // 4 bytes little-endian; the bytes written.
    static size_t WriteU32(SnapshotStream& stream, uint32_t value);
    // 0 (and the stream failed) when fewer than 4 bytes remain.
    static uint32_t ReadU32(SnapshotStream& stream);
    static size_t WriteBytes(SnapshotStream& stream, const void* data, size_t n);
    // Reads all n bytes or none: 0 (and the stream failed) when fewer remain.
    static size_t ReadBytes(SnapshotStream& stream, void* buffer, size_t n);
    // Moves past n bytes; false when fewer remain.
    static bool Skip(SnapshotStream& stream, uint64_t n);

    // {raw size, packed size, LZO1X-1 data}; returns the packed size (0 when
    // the block could not be written).
    static uint32_t WriteCompressed(SnapshotStream& stream, const void* data, uint32_t rawSize);
    // True when the block unpacked into destination to exactly its raw size. A
    // raw size above capacity, or data that would unpack beyond it, fails
    // without writing past the destination. rawSizeOut, when given, receives
    // the stored raw size.
    static bool ReadCompressed(SnapshotStream& stream, void* destination, uint32_t capacity, uint32_t* rawSizeOut);

    // {count = length + 1, characters, NUL}.
    static bool WriteString(SnapshotStream& stream, const char* text);
    // Reads a string into destination, cut to capacity - 1 characters and
    // always terminated; with no destination the string is skipped.
    static bool ReadString(SnapshotStream& stream, char* destination, size_t capacity);

private:
    bool Fail() {
        failed_ = true;
        return false;
    }

    size_t RawRead(void* buffer, size_t n);
    size_t RawWrite(const void* data, size_t n);

    std::FILE* file_ = nullptr;
    std::vector<uint8_t>* memory_ = nullptr;
    bool writing_ = false;
    bool failed_ = false;
    uint64_t position_ = 0;
    uint64_t size_ = 0;
    uint64_t limit_ = UINT64_MAX;
};
