// The settings of a keyboard model working at the level of the keyboard's
// commands (mouse mode, scaling, thresholds, joystick mode). The keyboard here
// is the interpreted keyboard processor, so nothing reads them; they are kept
// so that the "KEYB" snapshot chunk keeps its format.
#pragma once

#include <cstdint>

class SnapshotStream;

// Seventeen words in chunk order.
struct KeyboardCommandState {
    int32_t mouseMode = 0;  // 0 relative or keycode, 1 absolute
    int32_t yOrigin = 1;    // 0 after command 0x0F, 1 after 0x10
    int32_t mouseEnabled = 1;
    int32_t buttonAction = 0;
    int32_t absoluteMaxY = 199;
    int32_t absoluteMaxX = 319;
    int32_t keycodeDelta2 = 1;
    int32_t keycodeDelta1 = 1;
    int32_t threshold2 = 1;
    int32_t threshold1 = 1;
    int32_t scale2 = 1;
    int32_t scale1 = 1;
    int32_t absoluteY = 0;
    int32_t absoluteX = 0;
    int32_t joystickMode = 0;  // 0 event, 1 interrogation
    int32_t joystickEnabled = 1;
    int32_t reserved = 0;
};
static_assert(sizeof(KeyboardCommandState) == 17 * 4, "KEYB fields are a fixed layout");

extern KeyboardCommandState g_keyboardCommandState;

constexpr uint32_t KeyboardCommandChunkVersion = 1;

namespace KeyboardCommandProcessor {
// The "KEYB" chunk body: the version, then the seventeen fields.
bool SaveState(SnapshotStream& stream);
// Takes any version.
bool LoadState(SnapshotStream& stream);
}  // namespace KeyboardCommandProcessor
