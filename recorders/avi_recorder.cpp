// The movie recorder (see avi_recorder.h).
#include "recorders/avi_recorder.h"

#include <cstring>

#include "sound/audio_mixer.h"
#include "recorders/new_file.h"
#include "recorders/screenshot.h"

namespace {
// Carries a movie from Start through repeated AddFrame calls to Stop, while AviWriter does the
// file work. `writer` is an owned raw pointer, set to null when Start or Stop closes it.
// `recording` gates AddFrame, and the error fields outlive the writer so that FailureReason can
// still explain a failure.
constexpr AviAudioFormat MonoPcm = {1, 1, 44100, 88200, 2, 16};
int16_t g_movieMono[MixCapacity];
}  // namespace

AviRecorder::AviRecorder() = default;

AviRecorder::~AviRecorder() {
    if (writer != nullptr) AviWriter::Close(writer);
}

bool AviRecorder::Start(const char* path, int fps, bool replaceExisting, const CompressionAsk& ask) {
    if (recording) return true;
    // A writer left open by a cancelled dialog.
    if (writer != nullptr) {
        AviWriter::Close(writer);
        writer = nullptr;
    }
    // Allocated once and kept for later movies. make_unique zeroes it, so a first picture that is
    // refused leaves a black frame.
    if (!dibReady) {
        dibBits = std::make_unique<uint8_t[]>(MovieFrameBytes);
        dibReady = true;
    }
    if (path == nullptr || path[0] == '\0' || fps <= 0 || fps > 1000) return false;
    framesPerSecond = fps;
    lastErrno = 0;
    lastWords = {};
    // The frame time is in whole milliseconds: 50 fps gives 20, 60 gives 16. The limit of 1000 fps
    // above keeps it from becoming 0.
    writer = AviWriter::Open(path, 1000 / fps, PreviewWidth, PreviewHeight, &MonoPcm, replaceExisting, riffLimit);
    if (writer == nullptr) return false;
    // A file that may not be replaced is said so before anything is asked.
    if (writer->HasFailed()) {
        // Close hands over the errno and words, which must be fetched before the writer is gone.
        lastError = AviWriter::Close(writer, &lastErrno, &lastWords);
        writer = nullptr;
        return false;
    }
    const bool asking = !compressionChosen && ask;
    if (asking) {
        compressOptions = CompressOptions{};
        compressOptions.handler = MakeFourCc("divx");  // the entry the dialog preselects
    }
    // The dialog callback is passed on when asking; otherwise null makes the writer take
    // compressOptions as given.
    lastError = AviWriter::SetVideoCompression(writer, compressOptions, asking ? &ask : nullptr);
    if (lastError != AviError::Ok) {
        lastErrno = writer->SystemError();
        lastWords = writer->FailureWords();
        return false;
    }
    // Set after success, so a cancelled dialog is shown again at the next start.
    if (asking) compressionChosen = true;
    recording = 1;
    frameCounter = -2;
    return true;
}

bool AviRecorder::Stop() {
    if (writer != nullptr) {
        // Without a writer lastError keeps its earlier value, and the return value reports that.
        lastError = AviWriter::Close(writer, &lastErrno, &lastWords);
        writer = nullptr;
    }
    recording = 0;
    return lastError == AviError::Ok;
}

bool AviRecorder::AddFrame(const uint8_t* picture, int32_t bytes, const int16_t* samples, int32_t count) {
    if (!recording || !dibReady || dibBits == nullptr) return recording != 0;
    // The counter runs -2, -1, 0, so the third call is the first to add a picture.
    if (frameCounter >= 0) {
        // A missing or oversized picture skips the copy, yet a frame is still added, which keeps
        // picture and sound in step.
        if (picture != nullptr && bytes >= 0 && bytes <= MovieFrameBytes) std::memcpy(dibBits.get(), picture, bytes);
        AviWriter::AddVideoFrame(writer, dibBits.get(), MovieFrameBytes);
    }
    frameCounter += 1;
    if (samples != nullptr && count >= 1 && count <= MixCapacity) {
        AudioMixer::DownmixToMono(samples, g_movieMono, count);
        // The size is in bytes, two per mono sample: 882 pairs give 1764.
        AviWriter::AddAudio(writer, g_movieMono, 2 * count);
    }
    return recording != 0;
}

std::string AviRecorder::FailureReason() const {
    const char* otherwise = lastError == AviError::Compressor ? "The video encoder failed."
                            : lastError == AviError::TooLarge ? "The movie is too long for its index."
                                                              : "The file could not be written.";
    // The writer's own words win over the errno text. The leading :: is needed because this method
    // hides the free function of the same name.
    std::string reason = lastWords.reason.empty() ? ::FailureReason(lastErrno, otherwise) : lastWords.reason;
    if (!lastWords.left.empty()) reason += "; " + lastWords.left;
    return reason;
}
