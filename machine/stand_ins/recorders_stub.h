// STAND-IN for the screenshot, movie and sound recorders: what the main loop,
// the frame end and the global objects use of them. Delete with
// recorders_stub.cpp when the recorders land.
#pragma once

#include <cstdint>

class SnapshotStream;


class Screenshot {
public:
    Screenshot();
    ~Screenshot();
    void Capture();
    bool Save(char* pathOut, bool gifWanted);
    void ToRgb24Frame(uint8_t* frame);
    bool HasCapture() const { return captured_; }

private:
    bool captured_ = false;
};

class AviRecorder {
public:
    AviRecorder();
    ~AviRecorder();
    bool IsReady();
    void AddFrame(const uint8_t* frame, int32_t frameBytes, const int16_t* samples, int32_t n);
    void Stop();

    uint8_t recording = 0;  // first member: the recording flag
};

class SoundRecorder {
public:
    void Feed(const int16_t* samples, int32_t n);
};

extern SoundRecorder* g_soundRecorder;  // null when none runs

bool LoadShotChunk(SnapshotStream& file);
bool SaveShotChunk(SnapshotStream& file);
