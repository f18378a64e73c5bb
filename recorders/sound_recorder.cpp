// The WAV and YM6 music recorder (see sound_recorder.h).
#include "recorders/sound_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recorders/new_file.h"
#include "sound/audio_mixer.h"
#include "sound/ym2149.h"
#include "ui/main_window.h"
#include "ui/osd.h"

// Records sound in one of two ways, picked by whether the constructor was given a chip. A WAV
// recording creates its file when writing begins, appends the samples of each Feed and gets its
// real header at the end. A YM6 recording collects 14 register bytes per Feed in memory and
// creates its file in Finish. Both share recorderState, which moves from 0 (waiting) to 1
// (recording) and to 2 on a failure, after which Feed does nothing. The on-screen line osdLine is
// -1 while none is shown.
static_assert(std::endian::native == std::endian::little, "WAV samples are written as they lie in memory");

SoundRecorder* g_soundRecorder = nullptr;

namespace {

constexpr size_t FramesStep = 0x40000;  // 18724 frames, about 6 minutes at 50 Hz
constexpr int SampleRate = 44100;
// Holds one Feed's mono samples; Feed limits n to MixCapacity so that they fit.
int16_t g_wavMono[MixCapacity];

// Appends the low `bytes` bytes of v, highest first, as the YM6 header wants them: 50 in two bytes
// gives 00 32.
void Be(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Stores v lowest byte first, as RIFF fields are: 44100 (0xAC44) in four bytes gives 44 AC 00 00.
void Le(uint8_t* out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Only a YM6 recording can wait. Without waiting, a WAV file is created here already, while a YM6
// recording has just its name chosen.
SoundRecorder::SoundRecorder(Ym2149* chip, bool stereoOut, bool wait) : stereo(stereoOut), ym(chip) {
    ChooseFileName(ym != nullptr ? ".ym" : ".wav");
    waitForYm = wait && ym != nullptr;
    if (waitForYm) {
        ym->CopyRegisters(registers, nullptr);
        osdLine = Osd::AddLine("Waiting for YM Chip access...", -1, true);
        recorderState = 0;
    } else {
        BeginWriting();
    }
}

// A WAV still open is completed with its header. YM6 frames that Finish has not written are
// dropped.
SoundRecorder::~SoundRecorder() {
    if (wavFile != nullptr) FinishWav();
    std::free(frames);
}

// The returned function writes each name it is asked for into fileName, so the last one tried
// stays there for the messages and for removal. It keeps `this` and the extension pointer, so both
// must outlive it. Number 7 gives "Sound/song_007.wav".
NumberedName SoundRecorder::FileNames(const char* extension) {
    return [this, extension](int n) {
        std::snprintf(fileName, sizeof fileName, "Sound/song_%03d%s", n, extension);
        return static_cast<const char*>(fileName);
    };
}

void SoundRecorder::ChooseFileName(const char* extension, int first) {
    fileNumber = ChooseNumber(FileNames(extension), first);
}

// The format needs exactly one %s, which receives fileName. The WAV file is left open for Finish
// or the destructor to complete.
void SoundRecorder::Fail(const char* format) {
    if (osdLine >= 0) Osd::RemoveLine(osdLine);
    osdLine = -1;
    char text[OsdTextCapacity];
    std::snprintf(text, sizeof text, format, fileName);
    Osd::AddLine(text, 2000, true);
    recorderState = 2;
}

void SoundRecorder::BeginWriting() {
    if (osdLine >= 0) Osd::RemoveLine(osdLine);
    // The line starts empty; Feed fills it at once, because lastSecond starts at -1 and differs
    // from second 0.
    osdLine = Osd::AddLine("", -1, true);
    recorderState = 1;
    if (ym != nullptr) return;
    wavFile = CreateNumberedFile(FileNames(".wav"), fileNumber);
    if (!writeFailure.Check(wavFile != nullptr)) {
        Fail("ERROR: Unable to create %s !");
        return;
    }
    // Reserves the header's 44 bytes, so that samples start at their final offset; FinishWav
    // overwrites them once the data size is known. The flush makes a full disk show up here.
    const uint8_t zeros[44] = {};
    if (!writeFailure.Check(std::fwrite(zeros, 1, sizeof zeros, wavFile) == sizeof zeros &&
                            std::fflush(wavFile) == 0)) {
        // Must be taken while the stream is open, since the removal happens after the close.
        const MadeFile made = MadeFileOf(wavFile);
        std::fclose(wavFile);
        wavFile = nullptr;
        RemoveMadeFile(fileName, made);
        Fail("ERROR: Unable to create %s !");
    }
}

void SoundRecorder::Feed(const int16_t* samples, int32_t n) {
    if (recorderState == 2 || wavFull || n < 0) return;
    if (ym != nullptr) {
        uint8_t restarted = 0;
        ym->CopyRegisters(registers, &restarted);
        if (recorderState == 0) {
            // The low six bits of register 7 switch the tone and noise of the three channels off
            // when set, so 0x3F means that nothing is mixed in.
            if ((registers[7] & 0x3F) == 0x3F) return;
            // Registers 8 to 10 hold a level in bits 0 to 3 and the envelope switch in bit 4. A
            // value of 0x10 therefore counts as sound although its level is 0. The frame that
            // passes both tests is itself recorded.
            if (((registers[8] | registers[9] | registers[10]) & 0x1F) == 0) return;
            BeginWriting();
        }
        frameCount += 1;
        framesLength += 14;
        // Both sizes are in bytes. The first frame allocates 262144; frame 18725 needs 262150 and
        // adds another step.
        if (framesLength > framesCapacity) {
            void* grown = std::realloc(frames, framesCapacity + FramesStep);
            if (grown == nullptr) {
                // A failed realloc leaves the old block allocated, so it is freed here. State 2
                // then keeps Feed and Finish away from the lost frames.
                std::free(frames);
                frames = nullptr;
                framesCapacity = 0;
                if (osdLine >= 0) Osd::RemoveLine(osdLine);
                osdLine = -1;
                recorderState = 2;
                Osd::AddLine("MEMORY ALLOC Error !!!", 2000, true);
                return;
            }
            frames = static_cast<uint8_t*>(grown);
            framesCapacity += FramesStep;
        }
        uint8_t* frame = frames + framesLength - 14;
        std::memcpy(frame, registers, 14);
        if (!restarted) frame[13] = 0xFF;  // players restart the envelope only on a real write
    } else if (wavFile != nullptr && samples != nullptr) {
        if (n > MixCapacity) n = MixCapacity;
        const uint64_t block = stereo ? 4 : 2;
        // Counts whole sample blocks only, so a stereo pair is never split at the limit:
        // 4294967259 / 4 leaves room for 1073741814 pairs.
        const uint64_t room = (wavDataLimit - wavDataBytes) / block;
        const size_t take = static_cast<size_t>(std::min<uint64_t>(room, static_cast<uint64_t>(n)));
        const void* data = samples;
        if (!stereo) {
            AudioMixer::DownmixToMono(samples, g_wavMono, static_cast<int32_t>(std::min<size_t>(take, MixCapacity)));
            data = g_wavMono;
        }
        // Flushed every frame, so that the data counted is the data in the file.
        if (take > 0 &&
            !writeFailure.Check(std::fwrite(data, block, take, wavFile) == take && std::fflush(wavFile) == 0)) {
            Fail("ERROR: Unable to write %s !");
            return;
        }
        // Counted only after write and flush succeeded; FinishWav cuts the file back to this
        // length.
        wavDataBytes += take * block;
        if (take < static_cast<size_t>(n)) {
            // The RIFF sizes are 32 bits: the file ends here, whole.
            wavFull = true;
            // The state stays 1, so Finish still writes the header and reports the file as saved.
            if (osdLine >= 0) Osd::RemoveLine(osdLine);
            osdLine = -1;
            char text[OsdTextCapacity];
            std::snprintf(text, sizeof text, "%s is full: recording stopped.", fileName);
            Osd::AddLine(text, 2000, true);
            return;
        }
    }
    // Uses the samples of earlier calls, so the first Feed shows 0:00. With 882 samples per call,
    // the 51st shows 0:01.
    const int64_t seconds = samplesFed / SampleRate;
    if (seconds != lastSecond) {
        if (osdLine >= 0) {
            const char* format = ym != nullptr ? "Recording YM file. (%d:%02d)"
                                 : stereo      ? "Recording Stereo WAV file. (%d:%02d)"
                                               : "Recording Mono WAV file. (%d:%02d)";
            char text[OsdTextCapacity];
            std::snprintf(text, sizeof text, format, static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
            Osd::SetLineText(osdLine, text);
        }
        lastSecond = static_cast<int32_t>(seconds);
    }
    samplesFed += n;
}

// Cuts off uncounted bytes, writes the header over the placeholder and closes the file. A failed
// flush alone makes the result false but keeps the file, as the counted data was flushed before.
bool SoundRecorder::FinishWav() {
    if (wavFile == nullptr) return false;
    const bool flushed = writeFailure.Check(std::fflush(wavFile) == 0);
    // A write that failed half-way may have left part of a sample behind.
    bool ok = writeFailure.Check(::ftruncate(::fileno(wavFile), static_cast<off_t>(44 + wavDataBytes)) == 0);
    const uint32_t block = stereo ? 4 : 2;
    const uint32_t data = static_cast<uint32_t>(wavDataBytes);
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 more than the data. One
    // second of stereo has 176400 data bytes and stores 176436.
    Le(h + 4, data + 36, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Le(h + 16, 16, 4);
    // Format 1 is plain PCM.
    Le(h + 20, 1, 2);
    Le(h + 22, stereo ? 2 : 1, 2);
    Le(h + 24, SampleRate, 4);
    Le(h + 28, block * SampleRate, 4);
    Le(h + 32, block, 2);
    Le(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    Le(h + 40, data, 4);
    // Here and below `ok` stands last, so that each step, above all the close, runs even after an
    // earlier one failed.
    ok = writeFailure.Check(std::fseek(wavFile, 0, SEEK_SET) == 0) && ok;
    ok = writeFailure.Check(std::fwrite(h, 1, sizeof h, wavFile) == sizeof h) && ok;
    const MadeFile made = MadeFileOf(wavFile);
    ok = writeFailure.Check(std::fclose(wavFile) == 0) && ok;
    wavFile = nullptr;
    // A file whose header or length could not be put right is no recording.
    if (!ok) RemoveMadeFile(fileName, made);
    return ok && flushed;
}

// Call it once: it closes the WAV file or uses up the collected frames.
bool SoundRecorder::Finish() {
    if (osdLine >= 0) Osd::RemoveLine(osdLine);
    osdLine = -1;
    if (recorderState == 0) {
        Osd::AddLine("Recording canceled.", 1000, false);
        return false;
    }
    if (recorderState == 2) {
        FinishWav();  // keeps what was written before the failure
        return false;
    }
    bool ok;
    if (ym != nullptr) {
        // The name was chosen at the start: it may be taken by now.
        std::FILE* file = CreateNumberedFile(FileNames(".ym"), fileNumber);
        // WriteYm6 is reached only with an open file, and closes it whatever the result.
        ok = writeFailure.Check(file != nullptr) && WriteYm6(file, fileName, frames, frameCount, writeFailure);
        std::free(frames);
        frames = nullptr;
        framesCapacity = framesLength = 0;
    } else {
        ok = FinishWav();
    }
    char text[OsdTextCapacity];
    std::snprintf(text, sizeof text, ok ? "%s is saved." : "ERROR: Unable to write %s !", fileName);
    Osd::AddLine(text, 2000, !ok);
    recorderState = ok ? recorderState : 2;
    return ok;
}

bool WriteCString(std::FILE* file, const char* text) {
    const size_t n = std::strlen(text) + 1;
    return std::fwrite(text, 1, n, file) == n;
}

// Zero frames are accepted, even with a null pointer, and give a file without register data. The
// local WriteFailure stands in when the caller wants no reason.
bool WriteYm6File(const char* path, const uint8_t* frames, int32_t frameCount, WriteFailure* failure) {
    if (frameCount < 0 || (frameCount > 0 && frames == nullptr)) return false;
    WriteFailure own;
    WriteFailure& f = failure != nullptr ? *failure : own;
    std::FILE* file = CreateNewFile(path);
    return f.Check(file != nullptr) && WriteYm6(file, path, frames, frameCount, f);
}

bool WriteYm6(std::FILE* file, const char* path, const uint8_t* frames, int32_t frameCount, WriteFailure& f) {
    const MadeFile made = MadeFileOf(file);
    std::vector<uint8_t> out;
    // Exactly 12 characters are copied, without the NUL: the "YM6!" mark and the check string.
    const char* id = "YM6!LeOnArD!";
    out.insert(out.end(), id, id + 12);
    Be(out, static_cast<uint32_t>(frameCount), 4);
    Be(out, 1, 4);  // register data interleaved
    Be(out, 0, 2);  // digidrums
    // The chip's clock in Hz, followed by the frames per second.
    Be(out, 2000000, 4);
    Be(out, 50, 2);
    Be(out, 0, 4);  // loop frame
    Be(out, 0, 2);  // additional data
    char comment[64];
    std::snprintf(comment, sizeof comment, "Generated with %s", g_versionString);
    bool ok = f.Check(std::fwrite(out.data(), 1, out.size(), file) == out.size());
    // Three NUL-terminated strings follow the 34 header bytes in fixed order: song name, author,
    // comment.
    ok = f.Check(WriteCString(file, path)) && ok;
    ok = f.Check(WriteCString(file, "Unknown.")) && ok;
    ok = f.Check(WriteCString(file, comment)) && ok;
    // The format has 16 registers per frame; the planes of the last two stay zero.
    std::vector<uint8_t> planes(static_cast<size_t>(frameCount) * 16, 0);
    // Turns frame order into register order, each register's values over the whole song lying
    // together. With 100 frames, register 7 of frame 3 moves from byte 49 to byte 703.
    for (int r = 0; r < 14; ++r)
        for (int32_t f = 0; f < frameCount; ++f) planes[static_cast<size_t>(r) * frameCount + f] = frames[f * 14 + r];
    ok = f.Check(std::fwrite(planes.data(), 1, planes.size(), file) == planes.size()) && ok;
    ok = f.Check(std::fwrite("End!", 1, 4, file) == 4) && ok;
    // Buffered data may fail to reach the disk only at the close, so its result decides too
    // whether the file stays.
    ok = f.Check(std::fclose(file) == 0) && ok;
    if (!ok) RemoveMadeFile(path, made);
    return ok;
}
