// The movie recorder: every emulated frame adds the 400 x 300 24-bit picture
// and the frame's sound, folded to mono 16-bit PCM at 44100 Hz, to an AVI
// file, the picture compressed as chosen once per run. The first two frames
// after a start give sound only, so the sound leads the picture by two
// frames. Write errors stop the recording of data; Stop reports them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "recorders/avi_writer.h"

class AviRecorder {
public:
    AviRecorder();
    ~AviRecorder();
    AviRecorder(const AviRecorder&) = delete;
    AviRecorder& operator=(const AviRecorder&) = delete;

    // Starts a movie into `path` at `framesPerSecond` (the snapshot page
    // passes 50). The file must not exist unless `replaceExisting` (the file
    // chooser asked): then the file the name leads to now is the one
    // replaced, and only while the name still leads to it (see avi_writer.h).
    // The first start of a run with `ask` asks for the
    // compression, the "divx" entry preselected; later starts take
    // `compressOptions` as chosen. Without `ask` (headless) the movie is
    // written with `compressOptions` as they stand, full frames unless set.
    // True while recording; false when the file cannot be made or the
    // compression was cancelled (`lastError` UserAbort: the writer stays open,
    // with nothing written, until Stop or the next start), and nothing records.
    // The file is created only once the compression is chosen and its
    // encoder open, a movie that replaces one beside it: a start that does
    // not record leaves the file as it was, or none.
    bool Start(const char* path, int framesPerSecond, bool replaceExisting = false, const CompressionAsk& ask = {});
    // Closes the movie and clears `recording`. True when the file is whole
    // (and has taken the place of the one it replaces); false after a write
    // error (what was written before stays readable, in the new file where
    // the movie was to replace one).
    bool Stop();
    bool IsReady() { return true; }
    // One frame end: the picture (360000 bytes; a bigger one is not copied
    // and the previous picture goes in again) and `count` stereo pairs.
    bool AddFrame(const uint8_t* picture, int32_t bytes, const int16_t* stereoSamples, int32_t count);

    uint8_t recording = 0;  // first member: the recording flag
    bool compressionChosen = false;
    bool dibReady = false;
    int32_t frameCounter = 0;  // -2 at the start, + 1 per frame
    int32_t framesPerSecond = 50;
    AviWriter* writer = nullptr;
    CompressOptions compressOptions;  // kept between the recordings of a run
    std::unique_ptr<uint8_t[]> dibBits;  // 400 x 300 x 3, bottom row first
    uint64_t riffLimit = AviWriter::DefaultRiffLimit;
    int lastError = AviError::Ok;  // of the last Stop, or a start's compression
    int lastErrno = 0;             // the file operation's errno behind lastError; 0 when none
    AviFailureWords lastWords;     // what errno alone does not say

    // Why the last start or Stop failed, as a line for a message.
    std::string FailureReason() const;
};
