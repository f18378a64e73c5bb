// Whole reads and writes, and new files beside others.
#include "files/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "files/file_id.h"
#include "files/open_folder.h"
#include "machine/regular_file.h"

namespace AtomicFile {

namespace {

// Writes all of bytes at the file's own position, or at *offset when given;
// a write that takes nothing means the disk is full.
bool WriteEvery(int fd, std::string_view bytes, off_t* offset) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = offset != nullptr ? ::pwrite(fd, p, left, *offset) : ::write(fd, p, left);
        if (n < 0) {
            // Interrupted before a byte moved, so p, left and the offset still fit and the same
            // piece is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        // Moved on only by what went in, so that after a failure the caller's offset still tells
        // how far the write came.
        if (offset != nullptr) *offset += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) { return WriteEvery(fd, bytes, nullptr); }

bool WriteAllAt(int fd, std::string_view bytes, off_t offset, size_t* done) {
    const off_t start = offset;
    const bool ok = WriteEvery(fd, bytes, &offset);
    if (done != nullptr) *done = static_cast<size_t>(offset - start);
    return ok;
}

int ReserveRoom(int fd, off_t length) {
    // KEEP_SIZE leaves the file's length as it is until the bytes are written. A length of zero
    // returns early, since fallocate refuses it.
    if (length <= 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0) return 0;
    return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL ? 0 : errno;
}

bool Read(const std::string& path, std::string& bytes, size_t limit, FileId* read, std::string* why) {
    bytes.clear();
    if (read != nullptr) *read = {};
    std::FILE* f = OpenRegularFile(path.c_str(), why);
    if (!f) return false;
    const FileId id = read != nullptr ? IdOf(::fileno(f)) : FileId{};
    char buf[4096];
    size_t n;
    while (bytes.size() <= limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    // The limit is checked between pieces: with a limit of 5000, a file of 10000 bytes stops at
    // 8192 and gives EFBIG, while one of exactly 5000 reads on to its end and passes.
    const int error = std::ferror(f) ? (errno != 0 ? errno : EIO) : bytes.size() > limit ? EFBIG : 0;
    std::fclose(f);
    if (error != 0) {
        bytes.clear();
        if (why != nullptr) *why = std::strerror(error);
        // Set last, since fclose and strerror may change errno.
        errno = error;
    } else if (read != nullptr) {
        *read = Remember(id, bytes);
    }
    return error == 0;
}

bool ReadAll(int fd, std::string& bytes, size_t limit) {
    bytes.clear();
    char buf[65536];
    off_t at = 0;
    while (bytes.size() <= limit) {
        // pread leaves the descriptor's own position alone, so a second read of the same file
        // starts at its beginning again.
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        bytes.append(buf, static_cast<size_t>(n));
        at += n;
    }
    // The bytes read so far stay in the string here, unlike in Read, which clears them on failure.
    errno = EFBIG;
    return false;
}

std::string PatternBeside(const OpenFolder& folder, const std::string& name, const std::string& tag) {
    const size_t limit = folder.NameMax();
    const size_t suffix = tag.size() + 6;  // TAG + "XXXXXX"
    // With a limit of 255 and the tag ".", the suffix takes 7 and at most 248 bytes of the name
    // stay. The 1 keeps the unsigned subtraction from wrapping.
    const size_t keep = std::min(name.size(), limit > suffix ? limit - suffix : 1);
    return name.substr(0, keep) + tag + "XXXXXX";
}

void FillPattern(std::string& pattern) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    // The pattern must hold at least six characters, or the start index wraps. The - 1 leaves out
    // the array's closing zero.
    for (size_t i = pattern.size() - 6; i < pattern.size(); ++i) pattern[i] = Letters[random() % (sizeof Letters - 1)];
}

}  // namespace AtomicFile
