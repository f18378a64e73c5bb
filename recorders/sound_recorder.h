// The music recorder: the mixed 44100 Hz sound as a WAV file, or the YM2149's
// registers once per frame as a YM6 file (the register-dump format of ST
// music players), in the folder "Sound". The snapshot page creates one on
// the heap, every frame end feeds it, Finish writes the file. Progress and
// results go to the on-screen lines; a file is never reported saved when it
// could not be created or written. A WAV cut short by a full disk keeps what
// was written before as a whole, shorter file; one whose header cannot be
// put right is removed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "recorders/new_file.h"

class Ym2149;

constexpr size_t SoundFileNameCapacity = 64;

class SoundRecorder {
public:
    // The largest WAV data size whose RIFF size (data + 36) fits 32 bits.
    static constexpr uint64_t WavDataLimit = 0xFFFFFFFFull - 36;

    // ym null: a WAV recording, stereo or folded to mono; otherwise YM6,
    // waiting for the first sound from the chip when `wait` is set.
    SoundRecorder(Ym2149* ym, bool stereo, bool wait);
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // One frame end's mixed samples (`count` stereo pairs).
    void Feed(const int16_t* stereoSamples, int32_t count);
    // Ends the recording and writes the file. True when a complete file was
    // saved; false when the recording was cancelled or failed.
    bool Finish();

    // fileName becomes "Sound/song_NNN.EXT" (EXTENSION with its dot), NNN
    // the first number from `first` up that nothing has taken (NameTaken).
    void ChooseFileName(const char* extension, int first = 0);
    void BeginWriting();

    int32_t osdLine = -1;
    int32_t lastSecond = -1;
    bool waitForYm = false;
    char fileName[SoundFileNameCapacity] = {};
    int fileNumber = 0;         // NNN of fileName
    int32_t recorderState = 0;  // 0 waiting for the chip, 1 recording, 2 failed
    int64_t samplesFed = 0;
    std::FILE* wavFile = nullptr;
    bool stereo = true;
    Ym2149* ym = nullptr;
    int32_t frameCount = 0;
    uint8_t registers[14] = {};
    uint8_t* frames = nullptr;
    size_t framesCapacity = 0;
    size_t framesLength = 0;
    // WAV data written, and where it must stop (a parameter so that tests
    // can reach it).
    uint64_t wavDataBytes = 0;
    uint64_t wavDataLimit = WavDataLimit;
    bool wavFull = false;
    // Why the file could not be created or written (errno of the failing step).
    WriteFailure writeFailure;

private:
    // The numbered names of fileName.
    NumberedName FileNames(const char* extension);
    void Fail(const char* format);
    bool FinishWav();
};

// The running recorder, null when none.
extern SoundRecorder* g_soundRecorder;

// Writes a YM6 file of frameCount frames of 14 registers; false when the file
// cannot be created (a file of that name is never replaced) or written;
// `failure` then keeps the reason.
bool WriteYm6File(const char* path, const uint8_t* frames, int32_t frameCount, WriteFailure* failure = nullptr);
// The same into a file just made as `path` (the name the file gives as its
// song's), which it closes, and removes when it could not be written.
bool WriteYm6(std::FILE* file, const char* path, const uint8_t* frames, int32_t frameCount, WriteFailure& failure);
// The text and its NUL.
bool WriteCString(std::FILE* file, const char* text);
