// An AVI file written directly as RIFF: one video stream of uncompressed
// bottom-up DIB frames ('00db' chunks, every one a key frame) or of frames
// compressed by a libavcodec encoder ('00dc', key frames flagged in the
// indexes), and an optional PCM audio stream ('01wb'), interleaved as they
// arrive, with an 'idx1' index.
// A file that would grow past the RIFF size limit goes on as OpenDML: more
// RIFF 'AVIX' lists, an 'ix##' index per stream in each RIFF, the super
// indexes ('indx') and the 'odml'/'dmlh' header, all written over room left
// free (JUNK) in the header when the file was opened.
//
// A movie the user agreed to replace is written to a new file beside the old
// one, which takes the old one's place only once the movie is finished whole
// (see files/replace.h), so that the old movie stays whole until then, and
// only while the name still leads to the file the user agreed to replace.
// Where no new file can take the old one's place (a mount point, a file whose
// owner a new file could not be given), the finished movie is copied into
// the old file itself. A device or a FIFO takes the movie as it comes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/replace.h"
#include "recorders/new_file.h"
#include "recorders/video_encoder.h"

// The 18-byte WAVEFORMATEX of a PCM stream, without its cbSize.
struct AviAudioFormat {
    uint16_t formatTag;  // 1: PCM
    uint16_t channels;
    uint32_t samplesPerSecond;
    uint32_t bytesPerSecond;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};

namespace AviError {
constexpr int Ok = 0;
constexpr int BadHandle = 1;  // no writer
constexpr int BadParam = 2;   // no data, or a byte count that is no whole number of samples or frames
constexpr int Failed = 3;     // an earlier operation failed: nothing more is written
constexpr int BadFormat = 4;  // audio without an audio format
constexpr int FileWrite = 5;  // the file could not be written (disk full, I/O error)
constexpr int TooLarge = 6;   // more RIFF parts than the header has index room for
constexpr int Compressor = 7; // compression already set, or the encoder failed
constexpr int UserAbort = 8;  // the compression dialog was cancelled
}  // namespace AviError

// What a movie's failure was, in words, where its errno alone does not say it.
struct AviFailureWords {
    // Why, where the system's reason for the errno would not say it (the name
    // no longer leads to the file chosen): said instead of that reason.
    std::string reason;
    // What the failure left on the disk (the file that holds what was
    // recorded, the old movie as it was or partly written): said after it.
    std::string left;
};

class AviWriter {
public:
    // A little below 1 GB, the size old readers take a RIFF list to be at most.
    static constexpr uint64_t DefaultRiffLimit = 1000u * 1024 * 1024;
    static constexpr int SuperIndexCapacity = 256;  // RIFF parts per file

    // A writer for a file at `path`: a new one, or with `replace` the file
    // that path leads to now (the user agreed to replace it), which only that
    // file may be replaced with; a writer that may not replace it (a link
    // another user put in a shared folder, a file ChooseWay does not let be
    // written, another user's FIFO in a shared folder) has failed from the
    // start (HasFailed, FailureWords).
    // `audio` null or with 0 channels: no audio stream. Null for parameters
    // no movie can have. The file is created, with its header, only when the
    // writer first needs it (the compression set, the first chunk, or the
    // close of a writer that did not fail), so a cancelled or failed start
    // leaves what was there as it was, and no new file.
    static AviWriter* Open(const char* path, int framePeriodMs, int width, int height, const AviAudioFormat* audio,
                           bool replace, uint64_t riffLimit = DefaultRiffLimit);
    // Finishes the indexes and headers and closes the file. Ok only when every
    // write succeeded; after a write error the file is cut back to the last
    // whole chunk and finished, so that the frames written before stay
    // readable (on a full disk the last chunks make room for the index). A
    // file that cannot be finished even so is removed. A movie that replaces
    // a file takes its place only when it is Ok, and the name still leads to
    // that file; else the old file is left as it was, and a movie finished
    // shorter (one that holds any frame or sound) or not put in its place is
    // kept in its new file, which `words` names. The new file is renamed or
    // removed by its name only while that still leads to it: a name another
    // took from it (in a folder others may write) leaves the file now there
    // as it is, and a movie that was to be renamed is not saved, `words`
    // saying where it went. BadHandle for null.
    // `systemError` receives the errno of the first failing file operation
    // (0 when none failed), `words` what the failure was in words. Frees the
    // writer.
    static int Close(AviWriter* writer, int* systemError = nullptr, AviFailureWords* words = nullptr);
    // Chooses the video compression, once and before any chunk: with `ask`
    // the user is asked first (cancelled: UserAbort, and the writer takes
    // nothing more). Full frames need no encoder; an encoder that does not
    // open gives Compressor. Either failure sets `failed`, and no file is
    // made. Once the encoder is open the file is created (FileWrite when it
    // cannot be).
    static int SetVideoCompression(AviWriter* writer, CompressOptions& options, const CompressionAsk* ask);
    // One frame of width x height x 3 bytes, bottom row first; compressed
    // when SetVideoCompression chose an encoder, full frames otherwise.
    static int AddVideoFrame(AviWriter* writer, const uint8_t* bits, uint32_t bytes);
    static int AddAudio(AviWriter* writer, const void* data, int bytes);

    uint32_t VideoFrames() const { return videoFrames; }
    uint64_t AudioSamples() const { return audioSamples; }
    bool HasFailed() const { return failed; }
    int RiffCount() const { return riffIndex + 1; }
    // The errno of the first file operation that failed; 0 when none did.
    int SystemError() const { return systemFailure.error; }
    const AviFailureWords& FailureWords() const { return words; }

private:
    struct IndexEntry {
        uint64_t offset;  // of the chunk's header
        uint32_t size;    // of its data
        uint8_t stream;
        bool key;
    };
    struct SuperEntry {
        uint64_t offset;  // of the ix## chunk
        uint32_t size;    // of the ix## chunk with its header
        uint32_t duration;
    };

    // Where the movie goes as it is written.
    enum class Output {
        AtName,    // a new file made at the name
        Straight,  // the device or FIFO the user chose
        Beside,    // a new file beside the one the user agreed to replace
    };

    AviWriter() = default;
    // Creates the file and writes its header; a header that does not go out
    // whole leaves no file, and the file chosen to be replaced as it was.
    bool CreateFile();
    // Opens what the movie is written to in place of the chosen file, while
    // the name still leads to it.
    bool OpenChosen();
    // Gives up with the reason in words; false.
    bool Refuse(int systemError, std::string reason);
    // The end of a movie written beside the chosen file: put in its place
    // when it is whole and Ok, else removed or kept (see Close).
    int FinishBeside(bool finished, int result);
    // Copies the finished movie into the chosen file itself.
    int CopyIntoChosen();
    // Keeps the new file, closed, with what it holds said in words.
    void KeepBeside(std::string left);
    bool WriteHeader();
    int AddChunk(int stream, const void* data, uint32_t bytes, uint32_t duration, bool key);
    bool StartRiff();
    // Ends the current RIFF: its ix## chunks (OpenDML), the movi list, idx1
    // (first RIFF), the sizes.
    bool EndRiff(bool openDml);
    bool PatchHeader();
    // Cuts the file at `end` (after a failed write) and goes on writing there.
    void CutBack(uint64_t end);
    // Gives up the current RIFF's last chunk; false when it has none.
    bool DropLastChunk();
    bool Write(const void* data, size_t n);
    bool WriteAt(uint64_t offset, const void* data, size_t n);
    bool Put32(uint32_t v);
    bool PutFourCc(const char* fourCc);
    uint64_t ClosingBytes(size_t extraEntries) const;

    std::FILE* file = nullptr;
    std::string path;
    bool replace = false;
    Output output = Output::AtName;
    ChosenFile chosen;             // with `replace`: the file the user agreed to replace
    bool intoChosen = false;       // the finished movie is copied into it
    AtomicFile::PendingReplace beside;  // for Output::Beside
    AviFailureWords words;
    uint64_t position = 0;
    uint64_t goodEnd = 0;  // end of the last chunk written whole
    uint64_t riffLimit = DefaultRiffLimit;
    int framePeriodMs = 20;
    int width = 0, height = 0;
    AviAudioFormat audioFormat = {};
    int streams = 1;
    bool compressionSet = false;
    VideoStreamFormat videoFormat;
    std::unique_ptr<VideoEncoder> encoder;
    std::vector<uint8_t> packet;

    // Header places patched at the end.
    uint64_t avihOffset = 0;
    uint64_t strhOffset[2] = {};
    uint64_t indxOffset[2] = {};
    uint64_t odmlOffset = 0;

    int riffIndex = 0;
    bool riffOpen = true;
    uint64_t riffStart = 0;
    uint64_t moviStart = 0;               // of the movi list's 'LIST'
    std::vector<IndexEntry> riffEntries;  // chunks of the current RIFF
    std::vector<SuperEntry> superIndex[2];
    uint32_t riffDuration[2] = {};
    uint32_t firstRiffFrames = 0;

    uint32_t videoFrames = 0;
    uint64_t audioSamples = 0;
    bool failed = false;
    int error = AviError::Ok;
    WriteFailure systemFailure;
};
