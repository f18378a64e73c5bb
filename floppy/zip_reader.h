// A file-like view of one member of a ZIP archive. The reader walks the local
// file headers from the start of the archive (the central directory is never
// read), decodes deflated members lazily, only as far as the furthest byte
// asked for, and opens a file that is not an archive as one stored member
// without a name, so every disk image is read through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class Inflater;

class ZipReader {
public:
    // Opens a file and its first member; null when the file does not open
    // (OpenRegularFile: `why`, when given, learns the reason in words). An
    // archive whose first header is bad still gives a reader, in error.
    static ZipReader* Open(const char* path, std::string* why = nullptr);
    // As Open, on a stream the reader takes over (closed when the reader is).
    static ZipReader* OpenStream(FILE* file);
    // Opens an image path: "<archive>.zip/<stored name>" (or with a backslash)
    // names a member of an archive by its stored name; any other path is a
    // plain file. A member name is never used as a file-system path. Null when
    // nothing opens; *error then says why, with the reason the open gave when
    // a file did not open (the system's, or the words of the link rule naming
    // a link that may not be followed; that text is kept only until the next
    // OpenPath).
    static ZipReader* OpenPath(const char* path, const char** error = nullptr);

    // Reads whole elements at the read position; returns how many.
    static size_t Read(void* buffer, size_t size, size_t count, ZipReader* reader);
    // whence 0 start, 1 current, 2 end; 0 or -1.
    static int Seek(ZipReader* reader, int64_t offset, int whence);
    static int64_t Tell(ZipReader* reader);
    // Finishes the current member and frees the reader; returns the error flag.
    static int Close(ZipReader* reader);
    static const char* MemberName(ZipReader* reader);
    // Opens the member after the current one: 0, or -1 at the end of the archive.
    static int NextMember(ZipReader* reader);
    static bool IsZip(ZipReader* reader);
    // Member size in bytes (its uncompressed size).
    static int64_t Size(ZipReader* reader);
    // Decodes whatever is left of a deflated member and checks that its stream
    // ends where the data ends and that its CRC-32 matches; true for stored
    // members and plain files.
    static bool MemberIntact(ZipReader* reader);
    // Why the current member failed, or null.
    static const char* ErrorText(ZipReader* reader);
    // The open file the reader reads (the archive, for a member), as a
    // descriptor, to learn which file a path led to: -1 for no reader.
    static int Descriptor(ZipReader* reader);

    ~ZipReader();

private:
    static constexpr size_t kInputSize = 8192;
    static constexpr size_t kPageSize = 32768;
    static constexpr size_t kPageCount = 2048;  // 64 MB of decoded bytes in memory
    static constexpr uint32_t kTempFileThreshold = 0x40000;

    enum class Storage { Archive, TempFile, Pages };

    ZipReader() = default;
    void OpenMember(uint64_t offset);
    void FinishMember();
    bool CheckEnd();
    void Fail(const char* text);
    bool InflateUpTo(uint64_t target);
    bool ReadAt(uint64_t offset, uint8_t* out, size_t count);
    static int OnInflated(void* user, const uint8_t* bytes, size_t count);

    bool error_ = false;
    const char* errorText_ = nullptr;
    uint8_t input_[kInputSize];
    std::unique_ptr<std::unique_ptr<uint8_t[]>[]> pages_;
    Storage storage_ = Storage::Archive;
    FILE* tempFile_ = nullptr;
    uint64_t consumed_ = 0;  // compressed bytes pushed into the decoder
    uint64_t decoded_ = 0;   // decoded bytes available
    uint64_t headerOffset_ = 0;
    uint64_t dataOffset_ = 0;
    uint64_t fileLength_ = 0;
    bool isZip_ = false;
    bool checked_ = false;  // the stream end and CRC have been checked
    uint32_t signature_ = 0;
    uint16_t versionNeeded_ = 0;
    uint16_t flags_ = 0;
    uint16_t method_ = 0;
    uint16_t modTime_ = 0;
    uint16_t modDate_ = 0;
    uint32_t crc32_ = 0;
    uint64_t compressedSize_ = 0;
    uint64_t uncompressedSize_ = 0;
    uint16_t nameLength_ = 0;
    uint16_t extraLength_ = 0;
    std::unique_ptr<char[]> name_;  // NUL-terminated; it may hold other NULs
    FILE* archive_ = nullptr;
    Inflater* inflater_ = nullptr;
    uint64_t position_ = 0;
    uint32_t runningCrc_ = 0xFFFFFFFF;
};
