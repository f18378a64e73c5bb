// Snapshot stream primitives over a bounded file.
#include "snapshot/snapshot_stream.h"

#include <lzo/lzo1x.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "files/open_folder.h"
#include "machine/regular_file.h"

namespace {

// The compressor's dictionary; LZO1X-1 needs LZO1X_1_MEM_COMPRESS bytes,
// aligned for the library's widest type.
lzo_align_t g_lzoWorkArea[(LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t)];

bool EnsureLzo() {
    // The library is initialised on the first call only, and its result, failure included, is kept
    // for the rest of the run.
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

// The largest a block of n bytes can grow to under LZO1X-1.
size_t PackedBound(size_t n) { return n + n / 16 + 64 + 3; }

// The file at path, made or emptied, open for reading and writing ("wb+"), in
// the folder that the walk of its name reaches, through no link at its name.
std::FILE* CreateToWrite(const char* path, std::string* why) {
    AtomicFile::OpenFolder folder;
    std::string reason;
    if (!folder.Open(path, reason)) {
        if (why != nullptr) *why = reason;
        return nullptr;
    }
    const int fd = folder.OpenFile(folder.Name(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb+") : nullptr;
    // close and strerror may change errno, so it is saved first and put back for the caller, who
    // reads it after a false Open. When fdopen fails the descriptor still belongs to this function
    // and must be closed; once it succeeds, the FILE owns it.
    if (f == nullptr) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (why != nullptr) *why = std::strerror(error);
        errno = error;
    }
    return f;
}

}  // namespace

bool SnapshotStream::Open(const char* path, bool forWriting, std::string* why) {
    Close();
    if (!path) return false;
    std::FILE* f = forWriting ? CreateToWrite(path, why) : OpenRegularFile(path, why);
    if (!f) return false;
    return Attach(f, forWriting);
}

bool SnapshotStream::Attach(std::FILE* file, bool forWriting) {
    // Whatever the stream held before is released first. From here a non-null file belongs to the
    // stream, and is closed even when Attach then fails.
    Close();
    if (!file) return false;
    file_ = file;
    writing_ = forWriting;
    failed_ = false;
    limit_ = UINT64_MAX;
    if (forWriting) {
        long at = std::ftell(file);
        // A position that ftell cannot tell (-1) counts as 0.
        position_ = size_ = at > 0 ? static_cast<uint64_t>(at) : 0;
        return true;
    }
    // The size bounds every read; a stream whose size cannot be known is refused.
    long end = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) end = std::ftell(file);
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        Close();
        return false;
    }
    size_ = static_cast<uint64_t>(end);
    position_ = 0;
    return true;
}

bool SnapshotStream::OpenMemory(std::vector<uint8_t>* bytes, bool forWriting) {
    Close();
    if (!bytes) return false;
    memory_ = bytes;
    writing_ = forWriting;
    failed_ = false;
    limit_ = UINT64_MAX;
    // Writing starts behind the bytes already in the vector, so they are kept.
    position_ = forWriting ? bytes->size() : 0;
    size_ = bytes->size();
    return true;
}

bool SnapshotStream::Close() {
    // The vector stays with the caller; only the pointer to it is dropped. failed_ is left as it
    // is, so the result can still be asked for after closing.
    if (memory_) {
        memory_ = nullptr;
        return !failed_;
    }
    if (!file_) return !failed_;
    // fclose comes first in the condition so that the file is closed even after a failure. It also
    // flushes buffered data, so a write error may show only here.
    bool ok = std::fclose(file_) == 0 && !failed_;
    file_ = nullptr;
    return ok;
}

bool SnapshotStream::Seek(uint64_t position) {
    // A reader may seek to the very end of the file or body, but not beyond. A writer is not held
    // to the limit, which bounds reading alone.
    if (!IsOpen() || (!writing_ && position > (size_ < limit_ ? size_ : limit_))) return Fail();
    if (file_ && std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) return Fail();
    // A writer in memory may go back into the bytes or to their end, never past it, so no gap of
    // unwritten bytes can arise.
    if (memory_ && position > memory_->size()) return Fail();
    position_ = position;
    return true;
}

size_t SnapshotStream::RawRead(void* buffer, size_t n) {
    if (file_) return std::fread(buffer, 1, n, file_);
    // Keeps the subtraction below from wrapping around. The position itself is moved by ReadBytes,
    // not here.
    if (position_ > memory_->size()) return 0;
    const size_t got = n < memory_->size() - position_ ? n : memory_->size() - position_;
    std::memcpy(buffer, memory_->data() + position_, got);
    return got;
}

size_t SnapshotStream::RawWrite(const void* data, size_t n) {
    if (file_) return std::fwrite(data, 1, n, file_);
    try {
        // Grows only when the write runs past the end. Writing 4 bytes at position 4 of a 108-byte
        // vector overwrites them and leaves the size at 108.
        if (memory_->size() < position_ + n) memory_->resize(position_ + n);
    } catch (const std::bad_alloc&) {
        // Reported as nothing written, which WriteBytes turns into a failed stream.
        return 0;
    }
    std::memcpy(memory_->data() + position_, data, n);
    return n;
}

bool SnapshotStream::InitCompression() { return EnsureLzo(); }

size_t SnapshotStream::WriteBytes(SnapshotStream& s, const void* data, size_t n) {
    if (!s.IsOpen() || !s.writing_ || s.failed_) return 0;
    if (n == 0) return 0;
    size_t written = s.RawWrite(data, n);
    s.position_ += written;
    // The size only ever grows, so filling in a length after a seek back does not shorten it.
    if (s.position_ > s.size_) s.size_ = s.position_;
    if (written != n) s.Fail();
    return written;
}

size_t SnapshotStream::ReadBytes(SnapshotStream& s, void* buffer, size_t n) {
    if (!s.IsOpen() || s.writing_ || s.failed_) return 0;
    if (n == 0) return 0;
    // Checked before any byte is taken, so a refused read leaves both the position and the buffer
    // untouched.
    if (n > s.Remaining()) {
        s.Fail();
        return 0;
    }
    size_t got = s.RawRead(buffer, n);
    s.position_ += got;
    if (got != n) {
        s.Fail();
        return 0;
    }
    return n;
}

bool SnapshotStream::Skip(SnapshotStream& s, uint64_t n) {
    if (!s.IsOpen() || s.writing_ || s.failed_) return false;
    // Comparing n with what is left, rather than adding it to the position first, keeps a huge n
    // from wrapping around.
    if (n > s.Remaining()) return s.Fail();
    return s.Seek(s.position_ + n);
}

size_t SnapshotStream::WriteU32(SnapshotStream& s, uint32_t value) {
    // Shifts make the order independent of the host: 0x01020304 is stored as 04 03 02 01.
    uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                    static_cast<uint8_t>(value >> 24)};
    return WriteBytes(s, b, 4);
}

uint32_t SnapshotStream::ReadU32(SnapshotStream& s) {
    uint8_t b[4];
    // A stored 0 gives the same result, so only Failed() tells the two apart.
    if (ReadBytes(s, b, 4) != 4) return 0;
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

uint32_t SnapshotStream::WriteCompressed(SnapshotStream& s, const void* data, uint32_t rawSize) {
    if (!EnsureLzo()) {
        s.Fail();
        return 0;
    }
    // The scratch buffer holds the compressor's worst case for any size.
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[PackedBound(rawSize)]);
    lzo_uint packedSize = 0;
    // The work area is shared by all streams, so two compressions must not run at the same time.
    // For 4096 raw bytes the output buffer has 4096 + 256 + 67 = 4419 bytes.
    if (!packed || lzo1x_1_compress(static_cast<const lzo_bytep>(data), rawSize, packed.get(), &packedSize,
                                    g_lzoWorkArea) != LZO_E_OK) {
        s.Fail();
        return 0;
    }
    // These writes need no checks of their own: after the first failure the later ones do nothing,
    // and failed_ is tested once at the end.
    WriteU32(s, rawSize);
    WriteU32(s, static_cast<uint32_t>(packedSize));
    WriteBytes(s, packed.get(), packedSize);
    return s.failed_ ? 0 : static_cast<uint32_t>(packedSize);
}

bool SnapshotStream::ReadCompressed(SnapshotStream& s, void* destination, uint32_t capacity, uint32_t* rawSizeOut) {
    uint32_t rawSize = ReadU32(s);
    uint32_t packedSize = ReadU32(s);
    // Set before any check, so a caller learns the stored size even of a block that is refused for
    // being too large.
    if (rawSizeOut) *rawSizeOut = rawSize;
    if (s.failed_) return false;
    // The packed size is checked against the file before the scratch buffer
    // is allocated.
    if (packedSize > s.Remaining()) return s.Fail();
    if (rawSize > capacity || !destination || !EnsureLzo()) {
        // The packed bytes are stepped over before the failure is marked, because Skip does
        // nothing on a failed stream.
        Skip(s, packedSize);
        return s.Fail();
    }
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[packedSize ? packedSize : 1]);
    if (!packed) return s.Fail();
    // ReadBytes has already marked the stream failed here.
    if (ReadBytes(s, packed.get(), packedSize) != packedSize) return false;
    // The safe decompressor is bounded by the stated raw size, which fits the
    // destination; it also stops at the end of the packed bytes.
    lzo_uint unpacked = rawSize;
    int r = lzo1x_decompress_safe(packed.get(), packedSize, static_cast<lzo_bytep>(destination), &unpacked, nullptr);
    if (r != LZO_E_OK || unpacked != rawSize) return s.Fail();
    return true;
}

bool SnapshotStream::WriteString(SnapshotStream& s, const char* text) {
    if (!text) text = "";
    // The count includes the NUL, so "abc" is stored as the count 4 and the bytes 61 62 63 00.
    size_t n = std::strlen(text) + 1;
    if (n > UINT32_MAX) return s.Fail();
    WriteU32(s, static_cast<uint32_t>(n));
    WriteBytes(s, text, n);
    return !s.failed_;
}

bool SnapshotStream::ReadString(SnapshotStream& s, char* destination, size_t capacity) {
    uint32_t n = ReadU32(s);
    if (s.failed_) return false;
    if (n > s.Remaining()) return s.Fail();
    if (!destination || capacity == 0) return Skip(s, n);

    // The stored characters up to their NUL, cut to what the destination holds.
    size_t keep = n < capacity - 1 ? n : capacity - 1;
    if (keep > 0 && ReadBytes(s, destination, keep) != keep) return false;
    destination[keep] = '\0';
    // The part that was cut off is passed over, so the next read starts right behind the string.
    return Skip(s, n - keep);
}
