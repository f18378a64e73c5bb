// Screen captures and their files (see screenshot.h).
#include "recorders/screenshot.h"

#include <cstring>
#include <string>
#include <vector>

#include "config/settings.h"
#include "machine/global_objects.h"
#include "recorders/gif_encoder.h"
#include "recorders/new_file.h"
#include "snapshot/snapshot_stream.h"
#include "video/display.h"
#include "video/frame_renderer.h"

// Turns the picture on the display into still files, snapshot previews and movie frames. Capture
// reads the surface into 15-bit pixels, bottom row first, then derives from them a top-down 12-bit
// image, a palette and, when the colours fit, an 8-bit image. Saving and the movie frames work
// from the reduced images, the snapshot preview from the 15-bit pixels, so Capture must run before
// them. File names are built in one shared buffer, which callers see through a pointer.
uint16_t g_slotPreview[PreviewPixels];
constexpr size_t ScreenshotPathCapacity = 1024;
char g_screenshotPath[ScreenshotPathCapacity];

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, so that the whole value is little-endian: 1078 (0x436) goes out as 36 04 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// "shot/NAME_NNN.EXT" into g_screenshotPath: NAME is drivePath's file name
// without folder and extension, "blank" for an empty path.
NumberedName ScreenshotNames(const char* drivePath, const char* extension) {
    std::string name = drivePath != nullptr ? drivePath : "";
    // The folder goes before the extension, or a dot in a folder name would cut the wrong part:
    // "disks/v1.2/game.dsk" must give "game", not "v1".
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    if (drivePath == nullptr || drivePath[0] == '\0') name = "blank";
    // The strings are captured by value because the returned function outlives this call and
    // drivePath. Each call overwrites the shared path buffer.
    return [name, extension = std::string(extension)](int n) {
        std::snprintf(g_screenshotPath, ScreenshotPathCapacity, "shot/%s_%03d.%s", name.c_str(), n, extension.c_str());
        return static_cast<const char*>(g_screenshotPath);
    };
}

}  // namespace

Screenshot::Screenshot() = default;
Screenshot::~Screenshot() = default;

bool Screenshot::Capture() {
    const int32_t width = g_frameHasMediumRes ? 800 : 400;
    // A movie captures every frame: the buffers stay while the width does.
    if (capture == nullptr || width != captureWidth) {
        captureWidth = width;
        captureHeight = PreviewHeight;
        capture = std::make_unique<uint16_t[]>(Pixels());
        image12 = std::make_unique<uint16_t[]>(Pixels());
        // The 8-bit image is only allocated when it is null, so one of the old width must be
        // dropped here.
        image8.reset();
    }
    wide = width == 800;
    palettised = false;

    int32_t pitch = 0;
    if (const uint8_t* surface = Display3D::LockForReading(&pitch)) {
        // A narrow capture keeps every second display pixel.
        const int step = wide ? 1 : 2;
        uint16_t* out = capture.get();
        // Output line k lies 2 k pitches down: the back buffer's doubled
        // rows, or the texture's rows through its halved pitch.
        for (int k = captureHeight - 1; k >= 0; --k) {
            const uint8_t* row = surface + static_cast<ptrdiff_t>(2) * pitch * k;
            for (int x = 0; x < DisplayWidth; x += step) {
                // Drops the lowest green bit to turn 5-6-5 into 5-5-5: 0x07E0, full green, becomes
                // 0x03E0.
                uint16_t p;
                std::memcpy(&p, row + 2 * x, sizeof p);
                *out++ = static_cast<uint16_t>(((p >> 1) & 0x7FE0) | (p & 0x1F));
            }
        }
        Display3D::Unlock();
    } else {
        // Without a surface the capture is black, and the call still succeeds with a one-colour
        // palette.
        std::memset(capture.get(), 0, sizeof(uint16_t) * Pixels());
    }
    ReduceTo12Bit();
    BuildPalette();
    // Past 256 colours image8 is left as it was, so its contents count only while palettised is
    // set.
    if (colourCount <= 256) {
        palettised = true;
        if (image8 == nullptr) image8 = std::make_unique<uint8_t[]>(Pixels());
        for (int32_t i = 0; i < Pixels(); ++i) image8[i] = colourMap[image12[i]].index;
    }
    return true;
}

void Screenshot::ReduceTo12Bit() {
    for (int y = 0; y < captureHeight; ++y) {
        // Reads from the last row up, since capture is stored bottom row first and image12 top row
        // first.
        const uint16_t* in = &capture[static_cast<size_t>(captureHeight - 1 - y) * captureWidth];
        uint16_t* out = &image12[static_cast<size_t>(y) * captureWidth];
        for (int x = 0; x < captureWidth; ++x) {
            const uint16_t p = in[x];
            // Keeps the upper four of each five bits: 0x03E0 becomes 0x0F0.
            out[x] = static_cast<uint16_t>(((p >> 11) & 0xF) << 8 | ((p >> 6) & 0xF) << 4 | ((p >> 1) & 0xF));
        }
    }
}

void Screenshot::BuildPalette() {
    std::memset(colourMap, 0, sizeof colourMap);
    std::memset(palette, 0, sizeof palette);
    int32_t count = 0;
    for (int32_t i = 0; i < Pixels(); ++i) {
        const uint16_t c = image12[i];
        ColourMapEntry& e = colourMap[c];
        if (e.used) continue;
        e.used = 1;
        // The index wraps past 255, so the map is usable only if the final count is 256 or less.
        // Counting goes on regardless, because that total decides between the palette and 24-bit
        // forms.
        e.index = static_cast<uint8_t>(count);
        if (count < 256) {
            // Four bits spread to 15..255: 0 gives 15, 8 gives 143, 15 gives 255.
            palette[count][0] = static_cast<uint8_t>(((c >> 8) & 0xF) * 16 + 15);
            palette[count][1] = static_cast<uint8_t>(((c >> 4) & 0xF) * 16 + 15);
            palette[count][2] = static_cast<uint8_t>((c & 0xF) * 16 + 15);
        }
        ++count;
    }
    colourCount = count;
}

bool Screenshot::WriteBmp(std::FILE* file) const {
    // A wide capture has twice the columns but no more rows, so each row is written twice to keep
    // the picture's proportions.
    const int rowsEach = wide ? 2 : 1;
    const uint32_t width = static_cast<uint32_t>(captureWidth);
    const uint32_t height = static_cast<uint32_t>(captureHeight * rowsEach);
    const uint32_t pixels = width * height;
    const bool eightBit = colourCount <= 256;
    // 14 bytes of file header and 40 of info header make 54; 256 palette entries of 4 bytes bring
    // it to 1078.
    const uint32_t offset = eightBit ? 1078 : 54;
    const uint32_t imageBytes = eightBit ? pixels : 3 * pixels;

    std::vector<uint8_t> head;
    head.push_back('B');
    head.push_back('M');
    Put32(head, offset + imageBytes);
    Put32(head, 0);
    Put32(head, offset);
    Put32(head, 40);
    Put32(head, width);
    Put32(head, height);
    Put16(head, 1);
    Put16(head, eightBit ? 8 : 24);
    Put32(head, 0);
    Put32(head, imageBytes);
    // Resolution and colour counts stay zero; zero colours used means the full 256 in an 8-bit
    // file.
    head.resize(head.size() + 16, 0);
    if (eightBit) {
        for (const auto& e : palette) {
            head.push_back(e[2]);
            head.push_back(e[1]);
            head.push_back(e[0]);
            head.push_back(0);
        }
    }
    if (std::fwrite(head.data(), 1, head.size(), file) != head.size()) return false;

    // BMP rows must fill whole 4-byte units. Widths of 400 and 800 do so at one or three bytes a
    // pixel, so no padding is added; another width would need it.
    std::vector<uint8_t> row(eightBit ? width : 3 * width);
    // A positive height in the header means bottom row first, hence the downward loop over the
    // top-down images.
    for (int y = captureHeight - 1; y >= 0; --y) {
        const size_t first = static_cast<size_t>(y) * width;
        if (eightBit) {
            std::memcpy(row.data(), &image8[first], width);
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                const uint16_t c = image12[first + x];
                row[3 * x] = static_cast<uint8_t>((c & 0xF) * 16);
                row[3 * x + 1] = static_cast<uint8_t>(((c >> 4) & 0xF) * 16);
                row[3 * x + 2] = static_cast<uint8_t>(((c >> 8) & 0xF) * 16);
            }
        }
        for (int i = 0; i < rowsEach; ++i)
            if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return false;
    }
    return true;
}

// Needs image8 from a capture of at most 256 colours. The encoder closes the file, whether or not
// the writing succeeds.
bool Screenshot::WriteGif(std::FILE* file) const {
    if (!wide) return GifEncoder::WriteFile(file, captureWidth, captureHeight, image8.get(), &palette[0][0]) == 1;
    std::vector<uint8_t> doubled(static_cast<size_t>(Pixels()) * 2);
    for (int y = 0; y < captureHeight; ++y)
        for (int i = 0; i < 2; ++i)
            std::memcpy(&doubled[static_cast<size_t>(2 * y + i) * captureWidth],
                        &image8[static_cast<size_t>(y) * captureWidth], captureWidth);
    return GifEncoder::WriteFile(file, captureWidth, captureHeight * 2, doubled.data(), &palette[0][0]) == 1;
}

bool Screenshot::Save(char** pathOut, bool gif) {
    // A picture with too many colours for a GIF is saved as a BMP, and the extension follows.
    const bool asGif = gif && colourCount <= 256;
    const NumberedName names = ScreenshotNames(DriveA, asGif ? "gif" : "bmp");
    int number = ChooseNumber(names);
    // Points at the shared buffer, so it also shows a later number if CreateNumberedFile has to
    // move on, and changes with the next name built.
    if (pathOut != nullptr) *pathOut = g_screenshotPath;
    saveErrno = 0;
    if (capture == nullptr) return false;
    WriteFailure failure;
    std::FILE* file = CreateNumberedFile(names, number);
    if (!failure.Check(file != nullptr)) {
        saveErrno = failure.error;
        return false;
    }
    // Taken while the stream is open, since the clean-up below runs after the close and must
    // recognise the file.
    const MadeFile made = MadeFileOf(file);
    bool ok;
    if (asGif) {
        ok = WriteGif(file);
        failure.error = GifEncoder::LastWriteErrno();
    } else {
        ok = failure.Check(WriteBmp(file));
        // The close comes first in the expression so that it happens even after a failed write;
        // the earlier errno is kept.
        ok = failure.Check(std::fclose(file) == 0) && ok;
    }
    saveErrno = ok ? 0 : failure.error;
    if (!ok) RemoveMadeFile(g_screenshotPath, made);
    return ok;
}

void Screenshot::CopyPreview(uint16_t* destination) const {
    if (capture == nullptr) {
        std::memset(destination, 0, PreviewBytes);
        return;
    }
    const int step = wide ? 2 : 1;
    // In a wide capture i = 400 reads pixel 800, the start of the second row. The bottom-up order
    // is kept.
    for (int32_t i = 0; i < PreviewPixels; ++i) destination[i] = capture[static_cast<size_t>(i) * step];
}

// Writes bottom row first with blue, green, red in each pixel, from image12, which exists whenever
// capture does.
void Screenshot::ToRgb24Frame(uint8_t* destination) const {
    if (capture == nullptr) {
        std::memset(destination, 0, MovieFrameBytes);
        return;
    }
    const int step = wide ? 2 : 1;
    uint8_t* out = destination;
    for (int y = PreviewHeight - 1; y >= 0; --y) {
        const uint16_t* row = &image12[static_cast<size_t>(y) * captureWidth];
        for (int x = 0; x < PreviewWidth; ++x) {
            const uint16_t c = row[x * step];
            *out++ = static_cast<uint8_t>((c & 0xF) * 16);
            *out++ = static_cast<uint8_t>(((c >> 4) & 0xF) * 16);
            *out++ = static_cast<uint8_t>(((c >> 8) & 0xF) * 16);
        }
    }
}

// Leaves the first free name in the shared buffer without creating the file, so the name is not
// reserved.
void MakeScreenshotPath(const char* drivePath, const char* extension) {
    ChooseNumber(ScreenshotNames(drivePath, extension));
}

bool SaveShotChunk(SnapshotStream& stream) {
    g_screenshot.CopyPreview(g_slotPreview);
    if (SnapshotStream::WriteU32(stream, 1) != 4) return false;
    return SnapshotStream::WriteCompressed(stream, g_slotPreview, PreviewBytes) != 0;
}

bool LoadShotChunk(SnapshotStream& stream) {
    SnapshotStream::ReadU32(stream);  // version: every version has the same body
    uint32_t raw = 0;
    if (!SnapshotStream::ReadCompressed(stream, g_slotPreview, PreviewBytes, &raw)) return false;
    // A body that unpacks to any other size than a whole preview is refused.
    return raw == PreviewBytes && !stream.Failed();
}
