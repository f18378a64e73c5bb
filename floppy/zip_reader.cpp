// ZIP reader: local headers walked in order, members stored or deflated.
// Every offset is 64-bit and must lie inside the archive, and each member's
// data must end inside it, so a hostile size can neither wrap an offset back
// (looping the walk) nor make a read leave the file.
#include "floppy/zip_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "floppy/crc32.h"
#include "floppy/inflater.h"
#include "machine/regular_file.h"

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint64_t kLocalHeaderSize = 30;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// "<text>: <reason>" for a file that did not open, kept until the next call.
// The reason is the one the open gave in words: the system's, "Not a
// regular file" for a FIFO, a device or a folder (refused as missing), or
// the link rule's, naming the link and its owner.
const char* OpenFailure(const char* text, const std::string& why) {
    static std::string line;
    line = why.empty() ? text : std::string(text) + ": " + why;
    return line.c_str();
}

void* Allocate(size_t size) { return std::malloc(size); }
void Release(void* memory) { std::free(memory); }

}  // namespace

ZipReader::~ZipReader() {
    if (inflater_) Inflater::Finish(inflater_);
    if (tempFile_) std::fclose(tempFile_);
    if (archive_) std::fclose(archive_);
}

ZipReader* ZipReader::Open(const char* path, std::string* why) {
    FILE* file = OpenRegularFile(path, why);
    if (!file) return nullptr;
    return OpenStream(file);
}

ZipReader* ZipReader::OpenStream(FILE* file) {
    if (!file) return nullptr;
    ZipReader* r = new (std::nothrow) ZipReader();
    if (!r) {
        std::fclose(file);
        return nullptr;
    }
    r->archive_ = file;
    off_t length = -1;
    if (fseeko(file, 0, SEEK_END) == 0) length = ftello(file);
    if (length < 0) {
        delete r;
        return nullptr;
    }
    r->fileLength_ = static_cast<uint64_t>(length);
    r->OpenMember(0);
    return r;
}

ZipReader* ZipReader::OpenPath(const char* path, const char** error) {
    const char* unused;
    if (!error) error = &unused;
    *error = nullptr;
    std::string p = path ? path : "";
    // The archive is the first prefix that ends in ".zip" before a separator and
    // is a regular file; everything after that separator is the stored name.
    for (size_t i = 1; i + 4 < p.size(); ++i) {
        if (p[i] != '.' || !SameIgnoringCase(p.substr(i + 1, 3), "zip") || (p[i + 4] != '/' && p[i + 4] != '\\'))
            continue;
        std::string archive = p.substr(0, i + 4);
        std::string member = p.substr(i + 5);
        std::string why;
        errno = 0;
        ZipReader* r = Open(archive.c_str(), &why);
        if (!r) {
            // Nothing there, or no regular file: not the archive. What is
            // there and did not open (a file this user may not read, a link
            // that may not be followed) is.
            if (errno == ENOENT || errno == ENOTDIR) continue;
            *error = OpenFailure("Unable to open the ZIP archive", why);
            return nullptr;
        }
        // An exact match wins; otherwise the first member equal but for case.
        int64_t fallback = -1;
        do {
            if (r->isZip_ && r->name_) {
                const std::string_view name(r->name_.get(), r->nameLength_);
                if (name == member) return r;
                if (fallback < 0 && SameIgnoringCase(name, member)) fallback = static_cast<int64_t>(r->headerOffset_);
            }
        } while (NextMember(r) == 0);
        if (fallback >= 0) {
            r->OpenMember(static_cast<uint64_t>(fallback));
            return r;
        }
        Close(r);
        *error = "No such member in the ZIP archive";
        return nullptr;
    }
    std::string why;
    errno = 0;
    ZipReader* r = Open(p.c_str(), &why);
    if (!r) *error = OpenFailure("Unable to open the disk image file", why);
    return r;
}

void ZipReader::Fail(const char* text) {
    error_ = true;
    if (!errorText_) errorText_ = text;
}

void ZipReader::OpenMember(uint64_t offset) {
    if (inflater_) Inflater::Finish(inflater_);
    inflater_ = nullptr;
    if (tempFile_) std::fclose(tempFile_);
    tempFile_ = nullptr;
    pages_.reset();
    name_.reset();
    headerOffset_ = offset;
    error_ = false;
    errorText_ = nullptr;
    consumed_ = decoded_ = position_ = 0;
    compressedSize_ = uncompressedSize_ = 0;
    runningCrc_ = 0xFFFFFFFF;
    isZip_ = false;
    checked_ = false;
    storage_ = Storage::Archive;
    method_ = 0;
    signature_ = 0;

    uint8_t h[kLocalHeaderSize];
    if (offset + kLocalHeaderSize <= fileLength_ && fseeko(archive_, static_cast<off_t>(offset), SEEK_SET) == 0 &&
        std::fread(h, 1, kLocalHeaderSize, archive_) == kLocalHeaderSize)
        signature_ = Le32(h);

    if (signature_ != kLocalHeaderSignature) {
        if (offset != 0) {
            Fail("Bad ZIP local header");
            return;
        }
        // Not an archive: the whole file is one stored member without a name.
        dataOffset_ = 0;
        compressedSize_ = uncompressedSize_ = decoded_ = fileLength_;
        return;
    }
    isZip_ = true;
    versionNeeded_ = Le16(h + 4);
    flags_ = Le16(h + 6);
    method_ = Le16(h + 8);
    modTime_ = Le16(h + 10);
    modDate_ = Le16(h + 12);
    crc32_ = Le32(h + 14);
    compressedSize_ = Le32(h + 18);
    uncompressedSize_ = Le32(h + 22);
    nameLength_ = Le16(h + 26);
    extraLength_ = Le16(h + 28);
    dataOffset_ = offset + kLocalHeaderSize + nameLength_ + extraLength_;

    if (nameLength_ != 0) {
        // The name must be in the file before anything is allocated for it.
        if (offset + kLocalHeaderSize + nameLength_ > fileLength_) return Fail("ZIP member name cannot be read");
        std::unique_ptr<char[]> name(new (std::nothrow) char[nameLength_ + 1]);
        if (name) {
            if (std::fread(name.get(), 1, nameLength_, archive_) != nameLength_)
                return Fail("ZIP member name cannot be read");
            name[nameLength_] = 0;
            name_ = std::move(name);
        }
    }
    if (flags_ & 0x0001) return Fail("Encrypted ZIP members are not supported");
    if (flags_ & 0x0008) return Fail("ZIP members with their sizes after the data are not supported");
    if (compressedSize_ == 0xFFFFFFFF || uncompressedSize_ == 0xFFFFFFFF)
        return Fail("ZIP64 members are not supported");
    if (dataOffset_ + compressedSize_ > fileLength_) return Fail("ZIP member runs past the end of the archive");
    if (method_ == 8) {
        if (uncompressedSize_ >= kTempFileThreshold) tempFile_ = std::tmpfile();
        storage_ = tempFile_ ? Storage::TempFile : Storage::Pages;
        inflater_ = Inflater::Create(this, &ZipReader::OnInflated, Allocate, Release);
        if (!inflater_) Fail("Out of memory decoding a ZIP member");
    } else if (method_ == 0) {
        // A stored member is read in place, so its bytes must all be there.
        if (compressedSize_ != uncompressedSize_) return Fail("Stored ZIP member has two different sizes");
        decoded_ = uncompressedSize_;
    } else {
        Fail("ZIP member uses an unsupported compression method");
    }
}

void ZipReader::FinishMember() {
    name_.reset();
    if (inflater_) {
        if (Inflater::Finish(inflater_) != 0) Fail("ZIP member data is incomplete or damaged");
        inflater_ = nullptr;
        if (!error_ && consumed_ == compressedSize_ && (runningCrc_ ^ 0xFFFFFFFF) != crc32_)
            Fail("ZIP member fails its CRC-32 check");
    }
    if (tempFile_) std::fclose(tempFile_);
    tempFile_ = nullptr;
    pages_.reset();
    storage_ = Storage::Archive;
}

bool ZipReader::CheckEnd() {
    if (checked_ || !inflater_) return !error_;
    checked_ = true;
    bool decodedAll = InflateUpTo(uncompressedSize_) && decoded_ == uncompressedSize_;
    int unfinished = Inflater::Finish(inflater_);
    inflater_ = nullptr;
    if (!decodedAll || unfinished) {
        Fail("ZIP member data is incomplete or damaged");
    } else if ((runningCrc_ ^ 0xFFFFFFFF) != crc32_) {
        Fail("ZIP member fails its CRC-32 check");
    }
    return !error_;
}

bool ZipReader::MemberIntact(ZipReader* r) {
    if (!r || r->error_) return false;
    return r->CheckEnd();
}

const char* ZipReader::ErrorText(ZipReader* r) {
    if (!r || !r->error_) return nullptr;
    return r->errorText_ ? r->errorText_ : "ZIP member cannot be read";
}

int ZipReader::Descriptor(ZipReader* r) { return r && r->archive_ ? ::fileno(r->archive_) : -1; }

int ZipReader::OnInflated(void* user, const uint8_t* bytes, size_t count) {
    ZipReader* r = static_cast<ZipReader*>(user);
    if (r->decoded_ + count > r->uncompressedSize_) {
        r->Fail("ZIP member decodes to more bytes than its size");
        return 1;
    }
    r->runningCrc_ = Crc32Update(r->runningCrc_, bytes, count);
    if (r->storage_ == Storage::TempFile) {
        if (fseeko(r->tempFile_, static_cast<off_t>(r->decoded_), SEEK_SET) != 0 ||
            std::fwrite(bytes, 1, count, r->tempFile_) != count)
            return 1;
    } else {
        if (!r->pages_) {
            r->pages_.reset(new (std::nothrow) std::unique_ptr<uint8_t[]>[kPageCount]);
            if (!r->pages_) return 1;
        }
        uint64_t at = r->decoded_;
        size_t done = 0;
        while (done < count) {
            uint64_t page = at / kPageSize;
            if (page >= kPageCount) return 1;
            auto& slot = r->pages_[page];
            if (!slot) {
                slot.reset(new (std::nothrow) uint8_t[kPageSize]);
                if (!slot) return 1;
            }
            size_t inPage = static_cast<size_t>(at % kPageSize);
            size_t n = std::min(count - done, kPageSize - inPage);
            std::memcpy(slot.get() + inPage, bytes + done, n);
            done += n;
            at += n;
        }
    }
    r->decoded_ += count;
    return 0;
}

bool ZipReader::InflateUpTo(uint64_t target) {
    if (target > uncompressedSize_) return false;
    // Asked for the whole member, the decoder also takes the rest of the
    // compressed data, so that the stream's end and the CRC can be checked.
    bool whole = target == uncompressedSize_;
    while (inflater_ && (decoded_ < target || (whole && consumed_ < compressedSize_))) {
        uint64_t left = compressedSize_ - consumed_;
        if (left == 0) return false;
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, kInputSize));
        if (fseeko(archive_, static_cast<off_t>(dataOffset_ + consumed_), SEEK_SET) != 0 ||
            std::fread(input_, 1, n, archive_) != n)
            return false;
        consumed_ += n;
        if (Inflater::Feed(inflater_, input_, n) != 0) {
            Fail("ZIP member data is incomplete or damaged");
            return false;
        }
    }
    return decoded_ >= target;
}

bool ZipReader::ReadAt(uint64_t offset, uint8_t* out, size_t count) {
    if (!InflateUpTo(offset + count)) return false;
    switch (storage_) {
        case Storage::Archive:
            return fseeko(archive_, static_cast<off_t>(dataOffset_ + offset), SEEK_SET) == 0 &&
                   std::fread(out, 1, count, archive_) == count;
        case Storage::TempFile:
            return fseeko(tempFile_, static_cast<off_t>(offset), SEEK_SET) == 0 &&
                   std::fread(out, 1, count, tempFile_) == count;
        case Storage::Pages: break;
    }
    size_t done = 0;
    while (done < count) {
        uint64_t page = offset / kPageSize;
        if (!pages_ || page >= kPageCount || !pages_[page]) return false;
        size_t inPage = static_cast<size_t>(offset % kPageSize);
        size_t n = std::min(count - done, kPageSize - inPage);
        std::memcpy(out + done, pages_[page].get() + inPage, n);
        done += n;
        offset += n;
    }
    return true;
}

size_t ZipReader::Read(void* buffer, size_t size, size_t count, ZipReader* r) {
    if (!r || r->error_ || size == 0 || count == 0) return 0;
    uint64_t left = r->uncompressedSize_ - r->position_;
    uint64_t n = count > left / size + 1 ? left : std::min<uint64_t>(left, uint64_t{size} * count);
    n -= n % size;
    if (n == 0) return 0;
    if (!r->ReadAt(r->position_, static_cast<uint8_t*>(buffer), static_cast<size_t>(n))) return 0;
    r->position_ += n;
    return static_cast<size_t>(n / size);
}

int ZipReader::Seek(ZipReader* r, int64_t offset, int whence) {
    if (!r || r->error_) return -1;
    int64_t base;
    switch (whence) {
        case 0: base = 0; break;
        case 1: base = static_cast<int64_t>(r->position_); break;
        case 2: base = static_cast<int64_t>(r->uncompressedSize_); break;
        default: return -1;
    }
    // Both sizes are below 2^33, so the sum cannot overflow for sane offsets.
    if (offset > INT64_MAX / 2 || offset < INT64_MIN / 2) return -1;
    int64_t target = base + offset;
    if (target < 0 || static_cast<uint64_t>(target) > r->uncompressedSize_) return -1;
    r->position_ = static_cast<uint64_t>(target);
    return 0;
}

int64_t ZipReader::Tell(ZipReader* r) {
    if (!r || r->error_) return -1;
    return static_cast<int64_t>(r->position_);
}

int ZipReader::Close(ZipReader* r) {
    if (!r) return 1;
    r->FinishMember();
    int result = r->error_ ? 1 : 0;
    delete r;
    return result;
}

const char* ZipReader::MemberName(ZipReader* r) {
    if (!r || !r->isZip_ || !r->name_) return nullptr;
    return r->name_.get();
}

int ZipReader::NextMember(ZipReader* r) {
    if (!r) return -1;
    bool wasZip = r->isZip_;
    uint64_t next = r->dataOffset_ + r->compressedSize_;
    r->FinishMember();
    // The walk only moves forward (next is at least 30 bytes past the header)
    // and stops at the end of the file.
    if (!wasZip || next + kLocalHeaderSize > r->fileLength_) {
        r->isZip_ = false;
        r->name_.reset();
        r->Fail("No further ZIP member");
        return -1;
    }
    r->OpenMember(next);
    return r->isZip_ ? 0 : -1;
}

bool ZipReader::IsZip(ZipReader* r) { return r && r->isZip_; }

int64_t ZipReader::Size(ZipReader* r) { return r ? static_cast<int64_t>(r->uncompressedSize_) : -1; }
