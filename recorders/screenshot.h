// Screen captures: a copy of the picture the renderer drew last, kept as
// RGB555 (bottom row first), as 12-bit colours (top row first) and, when it
// has at most 256 colours, as palette indices. The capture is saved as a BMP
// or GIF file in the folder "shot", becomes the preview stored in snapshot
// files (the "SHOT" chunk) and every frame of a movie.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

class SnapshotStream;

constexpr int PreviewWidth = 400;
constexpr int PreviewHeight = 300;
constexpr int PreviewPixels = PreviewWidth * PreviewHeight;
constexpr int PreviewBytes = PreviewPixels * 2;     // 240000
constexpr int MovieFrameBytes = PreviewPixels * 3;  // 360000

class Screenshot {
public:
    Screenshot();
    ~Screenshot();
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;

    // Takes a new capture from the display surface (800 wide when the frame
    // had medium-resolution lines, else 400). Without a surface the capture
    // is black.
    bool Capture();
    // Writes the capture as GIF when `gif` and it has at most 256 colours,
    // else as BMP, to the first free "shot/NAME_NNN.ext" (NAME from drive A's
    // image, "blank" without one; a name taken after it was chosen is passed
    // by for the next free one). The path is returned through pathOut, also
    // on failure. False when there is no capture, the file cannot be created
    // (a file of that name is never replaced) or a write or the close failed;
    // a file that failed half-way is removed.
    bool Save(char** pathOut, bool gif);
    // 240000 bytes: the capture at 400 x 300 (every second pixel of a wide
    // one), bottom row first; black without a capture.
    void CopyPreview(uint16_t* destination) const;
    // 400 x 300 pixels {B, G, R}, bottom row first (a 24-bit DIB), each
    // component the 4-bit colour x 16; black without a capture.
    void ToRgb24Frame(uint8_t* destination) const;

    bool HasCapture() const { return capture != nullptr; }
    // Why the last Save failed: errno of the failing step, 0 when none.
    int saveErrno = 0;

    void ReduceTo12Bit();
    void BuildPalette();
    bool WriteBmp(std::FILE* file) const;
    // Closes the file (the GIF writer does).
    bool WriteGif(std::FILE* file) const;

    int32_t captureWidth = 0;
    int32_t captureHeight = 0;
    bool wide = false;
    std::unique_ptr<uint16_t[]> capture;  // RGB555, bottom row first
    std::unique_ptr<uint16_t[]> image12;  // 0x0RGB, top row first
    int32_t colourCount = 0;
    bool palettised = false;
    std::unique_ptr<uint8_t[]> image8;  // palette indices, top row first
    uint8_t palette[256][3] = {};       // {R, G, B}
    struct ColourMapEntry {
        uint8_t index;
        uint8_t used;
    };
    ColourMapEntry colourMap[4096] = {};

private:
    int32_t Pixels() const { return captureWidth * captureHeight; }
};

// The preview of the snapshot page and the body of the "SHOT" chunk: 400 x 300
// RGB555 pixels, bottom row first.
extern uint16_t g_slotPreview[PreviewPixels];

// The path the last MakeScreenshotPath chose, or the one the last Save wrote
// (or tried last).
extern char g_screenshotPath[];

// Fills g_screenshotPath with "shot/NAME_NNN.EXT": NAME is drivePath's file
// name without folder and extension ("blank" for an empty path), NNN the
// first number from 000 up that nothing has taken (NameTaken).
void MakeScreenshotPath(const char* drivePath, const char* extension);

// The "SHOT" chunk body: u32 version 1, then g_slotPreview as one compressed
// block. Saving fills g_slotPreview from the capture first; loading fails on
// a block that does not unpack to exactly 240000 bytes.
bool LoadShotChunk(SnapshotStream& stream);
bool SaveShotChunk(SnapshotStream& stream);
