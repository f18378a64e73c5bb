// A floppy drive and the disk image inserted in it. The image file is
// recognised, read whole (also out of a ZIP archive) and converted into a flat
// array of 512-byte sectors, or for FDI images into per-track sector records;
// the controller reads and writes sectors and formats tracks through it, and a
// modified raw ST or MSA image is written back to its file when it is replaced
// or ejected and when the program ends: to the very file that was read, never
// to another that has taken its name meanwhile, nor over the writes another
// program has made into it since it was read (its bytes as read are compared,
// whatever its times say). A write-back that fails keeps the run's changes in
// a new file beside the image (or in the working folder), so that they are
// not lost. While a writable image is in the drive its file is locked (an
// advisory lock of the whole file): another drive, of this run of the program
// or of another, that is given it gets it write-protected, so that only one
// of them writes it back. An image whose file may not be written (see
// files/write_way.h) is inserted write-protected, and the insertion says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/atomic_file.h"
#include "floppy/disk_image.h"
#include "floppy/fdi_image.h"

class FloppyDrive {
public:
    static constexpr size_t kPathCapacity = 260;
    static constexpr size_t kSectorBufferBytes = 12288;

    FloppyDrive() = default;
    // Ejects, which writes a modified, writable image back.
    ~FloppyDrive();
    FloppyDrive(const FloppyDrive&) = delete;
    FloppyDrive& operator=(const FloppyDrive&) = delete;

    // Ejects the current image (saving it when modified) and loads another.
    // When the current image cannot be saved and its changes could not be
    // kept either, it stays in the drive and Insert fails; when they were
    // kept (keptIn), the other is loaded all the same. A failed load leaves
    // the drive empty; errorText then says why. An image of a writable format
    // whose file may not be written goes in write-protected: protectedText
    // says why, and a line on standard error and the floppy message line
    // tell it.
    bool Insert(const char* path);
    // Saves a modified, writable image and empties the drive. False when the
    // save fails (callers tell the user, with WriteBackFailure): the changes
    // are then kept in a new file, keptIn, and the drive is empty; where no
    // such file could be made, keptIn is empty and the image stays in the
    // drive, still modified.
    bool Eject();
    // After a failed save: a sentence naming the image and the reason, for a
    // message box. It stays that of the image that was not saved when Insert
    // goes on to load another.
    std::string WriteBackFailure() const;
    // After a failed save whose changes were kept: the sentence naming the
    // file that holds them.
    std::string KeptSentence() const;
    // After a failed save whose changes could not be kept: the sentence that
    // says they are lost, and what the file holds.
    std::string LostSentence() const;
    // For the floppy message line: the image is write-protected, and why.
    std::string WriteProtectedLine() const;
    // Why an image is write-protected when another drive holds its file.
    static constexpr const char* HeldText = "it is in another drive, of this run of the program or of another";
    // Why a file above the image size limit is refused.
    static constexpr const char* TooLargeText = "Disk image is too large: the limit is 16 MB";
    // Describes a file without touching any drive.
    static bool Identify(const char* path, DiskImageInfo& info, const char** error = nullptr);
    bool Load(const char* path);
    // Converts a file image held in memory (the second half of Load); the image
    // is never writable. Used by Load and by the fuzz and unit tests.
    bool LoadFromMemory(const uint8_t* bytes, size_t length);
    // Writes a modified, writable image back, Eject's first step; the image
    // stays in the drive. The lock stays on the file read, which the new file
    // replaced by name, until the image leaves the drive. When the write
    // fails, the bytes it would have written go to a new file, keptIn.
    bool Save();

    // The controller's accesses. A read leaves the sector word-swapped in
    // sectorBuffer; writes and formats take their data from ST RAM at the
    // controller's DMA address. A sector write is true only when the sector
    // was stored: false when the image has no such sector and in FDI track
    // mode, whose records are never written.
    bool ReadSector(int track, int side, int sector);
    bool WriteSector(int track, int side, int sector);
    void WriteTrack(int track, int side);
    // Parses a raw track in ST byte order into the image; returns the highest
    // sector number found.
    int ParseTrack(const uint8_t* raw, int track, int side);

    const char* errorText = nullptr;  // why the last load, save or FDI lookup failed
    // Why the image in the drive is write-protected though its format could
    // be written back (its file is marked read-only, or another drive holds
    // it, say), or null.
    const char* protectedText = nullptr;
    // The new file that holds the changes of an image whose save failed, or
    // empty: set by the last Eject or Save (and the Eject of Insert).
    std::string keptIn;
    // The last Eject or Save failed after bytes of the file were written
    // over: the reason names what holds its old contents.
    bool partlyWritten = false;
    uint8_t loaded = 0;
    DiskImageFormat format = DiskImageSt;
    int fdiTrackMode = 0;
    std::vector<uint8_t> image;  // flat image, FDI records or STX file; size() is the capacity
    int imageLength = 0;
    int lastSectorSize = 0;
    int sides = 0;
    int tracks = 0;
    int sectorsPerTrack = 0;
    uint8_t writable = 0;
    uint8_t modified = 0;
    char path[kPathCapacity] = {};
    FdiTrackRecord fdiTracks[kFdiMaxTrackSides] = {};
    uint8_t sectorBuffer[kSectorBufferBytes] = {};

private:
    // Load once the drive is empty.
    bool LoadEjected(const char* filePath);
    bool LoadFile(const char* filePath);
    bool LoadBytes(const uint8_t* bytes, size_t length);
    bool Convert(size_t length, const DiskImageInfo& info);
    bool FlatPlace(int track, int side, int sector, size_t* offset) const;
    void Empty();
    // Locks the file of lock_ for this drive: false, with *why set and lock_
    // closed, when another drive holds it. A file system that takes no locks
    // leaves the file unlocked, and the image writable.
    bool Hold(std::string* why);
    void Release();
    // errorText = a copy of text, with ": reason" after it when one is given.
    void KeepErrorText(const char* text, const char* reason = nullptr);
    // Sets protectedText and tells it.
    void TellWriteProtected(const std::string& why);

    std::vector<uint8_t> scratch_;  // conversion buffer, kept to be reused
    // errorText's and protectedText's own copies: a reason may name a link,
    // and the path it is at, at any length.
    std::string errorTextKept_, protectedTextKept_;
    // WriteBackFailure's sentence, made when the save failed.
    std::string failure_;
    // The file the image was read from, with the bytes read from it: it alone
    // is written back, and only while it still holds those bytes.
    AtomicFile::FileId file_;
    // A descriptor of the file read, which holds its lock until the image
    // leaves the drive, or -1.
    int lock_ = -1;
};

// Drives A and B, built and destroyed in order with the other global objects
// (machine/global_objects.h).
extern FloppyDrive& g_driveA;
extern FloppyDrive& g_driveB;
