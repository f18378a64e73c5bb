// The "KEYB" chunk: seventeen stored words of the command-level keyboard
// settings behind a version word.
#include "input/keyboard_command_state.h"

#include <cstring>

#include "snapshot/snapshot_stream.h"

KeyboardCommandState g_keyboardCommandState;

namespace {
constexpr int FieldCount = sizeof(KeyboardCommandState) / 4;
}

bool KeyboardCommandProcessor::SaveState(SnapshotStream& stream) {
    int32_t fields[FieldCount];
    std::memcpy(fields, &g_keyboardCommandState, sizeof(fields));
    SnapshotStream::WriteU32(stream, KeyboardCommandChunkVersion);
    for (int32_t field : fields) SnapshotStream::WriteU32(stream, static_cast<uint32_t>(field));
    return true;
}

bool KeyboardCommandProcessor::LoadState(SnapshotStream& stream) {
    SnapshotStream::ReadU32(stream);  // the version is not checked
    int32_t fields[FieldCount];
    for (int32_t& field : fields) field = static_cast<int32_t>(SnapshotStream::ReadU32(stream));
    std::memcpy(&g_keyboardCommandState, fields, sizeof(fields));
    return true;
}
