// Drive object: loading, conversion, sector access and write-back.
#include "floppy/floppy_drive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/atomic_file.h"
#include "files/shown.h"
#include "floppy/fdc.h"
#include "floppy/msa_image.h"
#include "floppy/track_format.h"
#include "floppy/word_swap.h"
#include "floppy/zip_reader.h"
#include "floppy/pasti_bridge.h"
#include "machine/io_registers.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "ui/osd.h"

namespace {

constexpr size_t kDimHeaderBytes = 32;
// The controller's DMA reaches the low 4 MB of the address space.
constexpr uint32_t kDmaAddressMask = 0x3FFFFF;

// ST RAM from the controller's DMA address on, in ST byte order (RAM is kept
// word-swapped). Bytes past the configured RAM read as 0.
void ReadDmaBytes(uint8_t* out, size_t count) {
    const uint32_t stAddress = static_cast<uint32_t>(g_fdc.dmaAddress) & kDmaAddressMask;
    const uint32_t ram = static_cast<uint32_t>(std::clamp<int32_t>(g_ramBytes, 0, int32_t(RamAreaSize)));
    const size_t inside = g_ramBase && stAddress < ram ? std::min<size_t>(count, ram - stAddress) : 0;
    if (stAddress % 2 == 0 && inside % 2 == 0) {
        if (inside) std::memcpy(out, g_ramBase + stAddress, inside);
        SwapBytePairs(out, inside);
    } else {
        for (size_t i = 0; i < inside; ++i) out[i] = g_ramBase[(stAddress + i) ^ 1];
    }
    std::memset(out + inside, 0, count - inside);
}

// An STX image goes to the outside library, loaded the first time one is inserted.
bool LoadStx(const uint8_t* bytes, size_t length) {
    if (!PastiBridge::IsLoaded()) PastiBridge::Load();
    return PastiBridge::IsLoaded() && PastiBridge::LoadImage(bytes, length);
}

}  // namespace

FloppyDrive::~FloppyDrive() { Eject(); }

void FloppyDrive::Empty() {
    // An ordinary disk's buffer is kept for the next image; a large one is not.
    image.clear();
    if (image.capacity() > 2 * kMinImageBufferBytes) image.shrink_to_fit();
    scratch_.clear();
    if (scratch_.capacity() > 2 * kMinImageBufferBytes) scratch_.shrink_to_fit();
    imageLength = 0;
    fdiTrackMode = 0;
    loaded = 0;
    protectedText = nullptr;
    file_ = {};
    Release();
}

// Closing the last descriptor of the file read ends the lock; an unlock
// would end it for a child process that shares it too.
void FloppyDrive::Release() {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

bool FloppyDrive::Hold(std::string* why) {
    if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) == 0) return true;
    const bool held = errno == EWOULDBLOCK;
    Release();
    if (held) *why = HeldText;
    return !held;
}

bool FloppyDrive::Insert(const char* newPath) {
    // An image whose changes went to a new file has left the drive.
    if (!Eject() && loaded) return false;
    modified = 0;
    g_mfpRegs[MfpReg::Gpip] &= static_cast<uint8_t>(~0x20);  // the controller's line, active low
    if (!newPath || std::strlen(newPath) < 2) {
        errorText = "No disk image given";
        return false;
    }
    return LoadEjected(newPath);
}

bool FloppyDrive::Eject() {
    keptIn.clear();
    failure_.clear();
    partlyWritten = false;
    if (!loaded) return true;
    if (modified && writable) {
        if (!Save()) {
            char line[OsdTextCapacity];
            if (keptIn.empty())
                std::snprintf(line, sizeof line, "Disk not saved: %s", errorText);
            else
                std::snprintf(line, sizeof line, "Disk not saved, kept in %s: %s",
                              AtomicFile::Shown(AtomicFile::NameOf(keptIn)).c_str(), errorText);
            Osd::SetLineText(0, line);
            if (keptIn.empty()) return false;
            // The changes are safe in their new file: the image goes.
            modified = 0;
            Empty();
            return false;
        }
        modified = 0;
    }
    Empty();
    return true;
}

bool FloppyDrive::Identify(const char* filePath, DiskImageInfo& info, const char** error) {
    const char* unused;
    if (!error) error = &unused;
    *error = nullptr;
    info = DiskImageInfo{};
    ZipReader* reader = ZipReader::OpenPath(filePath, error);
    if (!reader) return false;
    if (const char* why = ZipReader::ErrorText(reader)) {
        *error = why;
        ZipReader::Close(reader);
        return false;
    }
    // A file above the limit is never read, whatever its header says.
    if (ZipReader::Size(reader) > kMaxImageFileBytes) {
        *error = FloppyDrive::TooLargeText;
        ZipReader::Close(reader);
        return false;
    }
    uint8_t header[kDiskHeaderBytes];
    bool recognised = false;
    if (ZipReader::Read(header, 1, sizeof(header), reader) == sizeof(header)) {
        info.fileSize = ZipReader::Size(reader);
        recognised = RecognizeDiskImage(header, info.fileSize, info);
        if (!recognised) *error = "Unknown disk image format";
    } else {
        const char* why = ZipReader::ErrorText(reader);
        *error = why ? why : "Disk image is shorter than one sector";
    }
    if (recognised) {
        const double capacity = double(info.sectorsPerTrack) * info.tracks * info.sides * kSectorBytes;
        if (capacity > 0)
            info.fillPercent = static_cast<float>(std::min(100.0, double(info.fileSize) * 100 / capacity));
        info.writable = !ZipReader::IsZip(reader) && (info.format == DiskImageSt || info.format == DiskImageMsa);
    }
    ZipReader::Close(reader);
    return recognised;
}

bool FloppyDrive::Load(const char* filePath) {
    if (!Eject()) return false;
    return LoadEjected(filePath);
}

bool FloppyDrive::LoadEjected(const char* filePath) {
    try {
        return LoadFile(filePath);
    } catch (const std::bad_alloc&) {
        errorText = "Not enough memory for the disk image";
        Empty();
        return false;
    }
}

bool FloppyDrive::LoadFile(const char* filePath) {
    writable = 0;
    errorText = nullptr;
    protectedText = nullptr;
    if (!filePath || std::strlen(filePath) >= kPathCapacity) {
        errorText = "Disk image path is too long";
        return false;
    }
    DiskImageInfo info;
    const char* why = nullptr;
    if (!Identify(filePath, info, &why)) {
        KeepErrorText(why);
        return false;
    }
    std::unique_ptr<ZipReader, int (*)(ZipReader*)> open(ZipReader::OpenPath(filePath, &why), ZipReader::Close);
    ZipReader* const reader = open.get();
    if (!reader) {
        KeepErrorText(why);
        return false;
    }
    // The file about to be read, whatever its name leads to by now, with the
    // size and time of its contents before the read, and then the bytes
    // read: a write into it from the read on keeps the image from being
    // written over it. A writable image keeps a descriptor of it for its lock.
    const int descriptor = ZipReader::Descriptor(reader);
    file_ = AtomicFile::IdOf(descriptor);
    if (info.writable) lock_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    const int64_t length = ZipReader::Size(reader);
    if (length > kMaxImageFileBytes) {
        errorText = FloppyDrive::TooLargeText;
    } else {
        // Bytes a short file does not fill read as zeros.
        image.assign(std::max<size_t>(size_t(length), kMinImageBufferBytes), 0);
        errno = 0;
        if (ZipReader::Read(image.data(), 1, size_t(length), reader) != size_t(length)) {
            why = ZipReader::ErrorText(reader);
            if (why)
                errorText = why;
            else  // a file that shrank since its size was taken leaves errno clear
                KeepErrorText("Unable to read the disk image", errno != 0 ? std::strerror(errno) : nullptr);
        } else if (!ZipReader::MemberIntact(reader)) {
            errorText = ZipReader::ErrorText(reader);
        }
    }
    open.reset();
    if (errorText) {
        Empty();
        return false;
    }
    // The file's own bytes, before any decoding: those a write-back compares.
    if (info.writable)
        file_ = AtomicFile::Remember(file_, {reinterpret_cast<const char*>(image.data()), size_t(length)});
    std::memcpy(path, filePath, std::strlen(filePath) + 1);
    if (!Convert(size_t(length), info)) return false;
    // Whether the file may be written is known before anything is changed:
    // replaced or written into itself, it takes the changes.
    if (info.writable) {
        std::string why = "the file read cannot be told apart from others";
        if (file_.known) {
            const AtomicFile::WayChoice way = AtomicFile::ChooseWay(filePath);
            if (way.way == AtomicFile::Way::None)
                why = way.why;
            else if (Hold(&why))
                writable = 1;
        }
        if (!writable) TellWriteProtected(why);
    }
    if (!writable) Release();
    return true;
}

bool FloppyDrive::LoadFromMemory(const uint8_t* bytes, size_t length) {
    if (!Eject()) return false;
    try {
        return LoadBytes(bytes, length);
    } catch (const std::bad_alloc&) {
        errorText = "Not enough memory for the disk image";
        Empty();
        return false;
    }
}

bool FloppyDrive::LoadBytes(const uint8_t* bytes, size_t length) {
    writable = 0;
    errorText = nullptr;
    protectedText = nullptr;
    DiskImageInfo info;
    if (length < kDiskHeaderBytes) {
        errorText = "Disk image is shorter than one sector";
        return false;
    }
    if (int64_t(length) > kMaxImageFileBytes) {
        errorText = FloppyDrive::TooLargeText;
        return false;
    }
    if (!RecognizeDiskImage(bytes, int64_t(length), info)) {
        errorText = "Unknown disk image format";
        return false;
    }
    image.assign(std::max(length, kMinImageBufferBytes), 0);
    std::memcpy(image.data(), bytes, length);
    path[0] = 0;
    return Convert(length, info);
}

// The file image is in `image`; conversions build into `scratch_` and swap.
bool FloppyDrive::Convert(size_t length, const DiskImageInfo& info) {
    format = info.format;
    sides = info.sides;
    tracks = info.tracks;
    sectorsPerTrack = info.sectorsPerTrack;
    fdiTrackMode = 0;
    const char* why = nullptr;
    switch (info.format) {
        case DiskImageSt: imageLength = int(length); break;
        case DiskImageMsa:
            why = DecodeMsa(image.data(), length, sides, tracks, sectorsPerTrack, scratch_);
            if (!why) {
                image.swap(scratch_);
                imageLength = tracks * sides * sectorsPerTrack * int(kSectorBytes);
            }
            break;
        case DiskImageDim:
            if (sides < 1 || sides > 2 || sectorsPerTrack < 1) {
                why = "DIM image has an unsupported geometry";
                break;
            }
            // Past the file's end the buffer already holds zeros.
            std::memmove(image.data(), image.data() + kDimHeaderBytes, length - kDimHeaderBytes);
            std::memset(image.data() + length - kDimHeaderBytes, 0, kDimHeaderBytes);
            imageLength = int(length);
            break;
        case DiskImageFdi:
            why = DecodeFdi(image.data(), length, sides, tracks, scratch_, fdiTracks);
            if (!why) {
                image.swap(scratch_);
                imageLength = int(image.size());
                fdiTrackMode = 1;
            }
            break;
        case DiskImageStx:
            if (!LoadStx(image.data(), length)) {
                why = PastiBridge::IsLoaded() ? "The STX library refused the image"
                                              : "STX images need the outside STX library, which is not available";
                break;
            }
            imageLength = int(length);
            break;
    }
    scratch_.clear();
    // A flat geometry must lie inside the buffer it is read from.
    if (!why && !fdiTrackMode &&
        uint64_t(std::max(sides, 0)) * uint64_t(std::max(tracks, 0)) * uint64_t(std::max(sectorsPerTrack, 0)) *
                kSectorBytes >
            image.size())
        why = "Disk image geometry is larger than the image";
    if (why) {
        errorText = why;
        Empty();
        return false;
    }
    loaded = 1;
    return true;
}

bool FloppyDrive::Save() {
    keptIn.clear();
    failure_.clear();
    partlyWritten = false;
    if (!writable) return false;
    if (!modified) return true;
    std::vector<uint8_t> bytes;
    if (format == DiskImageSt) {
        bytes.assign(image.begin(), image.begin() + std::min<size_t>(size_t(imageLength), image.size()));
    } else if (format == DiskImageMsa) {
        bytes = PackMsa(image.data(), sides, tracks, sectorsPerTrack);
    } else {
        return false;
    }
    AtomicFile::FileId written;
    std::string why;
    AtomicFile::WriteLeft left;
    if (!AtomicFile::Write(path, bytes.data(), bytes.size(), file_, &written, &why, &left)) {
        // A name that leads to no file at all by now says why in the
        // system's words; one that leads to another file, that it does.
        if (errno == AtomicFile::ChangedFile) {
            // Looked at as the walk finds it now, through no link the walk
            // would refuse.
            AtomicFile::OpenFolder now;
            std::string refused;
            if (!now.Open(path, refused))
                why = refused;
            else if (!now.There())
                why = std::strerror(ENOENT);
        }
        KeepErrorText(why.empty() ? "the file could not be written" : why.c_str());
        failure_ = WriteBackFailure();
        partlyWritten = left.partly;
        // Nothing of the run is lost: the bytes go to a new file, unless the
        // write into the file itself kept them in one already.
        keptIn = !left.newCopy.empty()
                     ? left.newCopy
                     : AtomicFile::KeepBeside(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        return false;
    }
    // The new contents are a new file in the old one's place: a later save
    // replaces that one.
    file_ = written;
    modified = 0;
    return true;
}

// The reason the system gave lives on in the drive after errno has changed,
// and a text of the ZIP reader's after its next use.
void FloppyDrive::KeepErrorText(const char* text, const char* reason) {
    if (reason)
        errorTextKept_ = std::string(text) + ": " + reason;
    else if (text != errorTextKept_.c_str())
        errorTextKept_ = text ? text : "";
    errorText = errorTextKept_.c_str();
}

void FloppyDrive::TellWriteProtected(const std::string& why) {
    protectedTextKept_ = why;
    protectedText = protectedTextKept_.c_str();
    std::fprintf(stderr, "%s: drive %c: %s is write-protected: %s\n", program_invocation_short_name,
                 this == &g_driveB ? 'B' : 'A', AtomicFile::Shown(path).c_str(), protectedText);
    Osd::SetLineText(0, WriteProtectedLine().c_str());
}

std::string FloppyDrive::WriteProtectedLine() const {
    return std::string("Disk write-protected: ") + (protectedText != nullptr ? protectedText : "");
}

std::string FloppyDrive::WriteBackFailure() const {
    if (!failure_.empty()) return failure_;
    return "The disk image " + AtomicFile::Shown(path) + " could not be written back:\n" +
           (errorText != nullptr ? errorText : "the file could not be written") + ".";
}

std::string FloppyDrive::KeptSentence() const {
    return "The changes made to it are kept in " + AtomicFile::Shown(keptIn) + ".";
}

std::string FloppyDrive::LostSentence() const {
    // A file left partly written keeps its old contents only in the copy
    // that the reason names.
    return partlyWritten ? "The changes made to it are lost."
                         : "The changes made to it are lost; the file keeps its old contents.";
}

bool FloppyDrive::FlatPlace(int track, int side, int sector, size_t* offset) const {
    if (sector < 1 || sector > sectorsPerTrack) return false;
    const size_t at =
        ((size_t(track) * size_t(sides) + size_t(side)) * size_t(sectorsPerTrack) + size_t(sector - 1)) * kSectorBytes;
    if (at + kSectorBytes > image.size()) return false;
    *offset = at;
    return true;
}

bool FloppyDrive::ReadSector(int track, int side, int sector) {
    if (!loaded || side < 0 || side >= sides || track < 0 || track >= tracks) return false;
    if (fdiTrackMode) {
        const char* why = nullptr;
        bool found = LookupFdiSector(image, fdiTracks[track * sides + side], track, side, sector, sectorBuffer,
                                     sizeof(sectorBuffer), &lastSectorSize, &why);
        if (why) errorText = why;
        return found;
    }
    size_t at;
    if (!FlatPlace(track, side, sector, &at)) return false;
    // The sector buffer is in the word-swapped order of emulated memory.
    std::memcpy(sectorBuffer, image.data() + at, kSectorBytes);
    SwapBytePairs(sectorBuffer, kSectorBytes);
    lastSectorSize = int(kSectorBytes);
    return true;
}

bool FloppyDrive::WriteSector(int track, int side, int sector) {
    if (!loaded || side < 0 || side >= sides || track < 0 || track >= tracks) return false;
    // FDI records are never written, and a sector the track does not have
    // cannot take the data: neither write stores anything.
    size_t at;
    if (fdiTrackMode || !FlatPlace(track, side, sector, &at)) return false;
    ReadDmaBytes(image.data() + at, kSectorBytes);
    if (writable) modified = 1;
    return true;
}

void FloppyDrive::WriteTrack(int track, int side) {
    if (!writable || !loaded) return;
    if (track < 0 || track > 83 || side < 0 || side > 1) {
        modified = 1;
        return;
    }
    const int oldSides = sides, oldTracks = tracks;
    tracks = std::max(tracks, track + 1);
    sides = std::max(sides, side + 1);
    uint8_t raw[kRawTrackBytes];
    ReadDmaBytes(raw, sizeof(raw));
    const int highest = ParseTrack(raw, track, side);
    // A track without a usable ID field places nothing; taking 0 sectors per
    // track from it would empty the whole disk.
    if (highest == 0 || size_t(sides) * size_t(tracks) * size_t(highest) * kSectorBytes > image.size()) {
        sides = oldSides;
        tracks = oldTracks;
    } else {
        sectorsPerTrack = highest;
        imageLength = sides * highest * tracks * int(kSectorBytes);
    }
    modified = 1;
}

int FloppyDrive::ParseTrack(const uint8_t* raw, int track, int side) {
    return ParseRawTrack(raw, track, side, sides, sectorsPerTrack, image.data(), image.size());
}
