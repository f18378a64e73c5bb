// STAND-IN recorders (see recorders_stub.h): a screenshot only remembers that
// a capture was taken; nothing is ever recorded or written.
#include "machine/stand_ins/recorders_stub.h"

#include <cstring>

SoundRecorder* g_soundRecorder = nullptr;

Screenshot::Screenshot() = default;
Screenshot::~Screenshot() = default;
void Screenshot::Capture() { captured_ = true; }
bool Screenshot::Save(char*, bool) { return false; }
void Screenshot::ToRgb24Frame(uint8_t* frame) { std::memset(frame, 0, 400 * 300 * 3); }

AviRecorder::AviRecorder() = default;
AviRecorder::~AviRecorder() = default;
bool AviRecorder::IsReady() { return true; }
void AviRecorder::AddFrame(const uint8_t*, int32_t, const int16_t*, int32_t) {}
void AviRecorder::Stop() { recording = 0; }

void SoundRecorder::Feed(const int16_t*, int32_t) {}

bool LoadShotChunk(SnapshotStream&) { return true; }
bool SaveShotChunk(SnapshotStream&) { return true; }
