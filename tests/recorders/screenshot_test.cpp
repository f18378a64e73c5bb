// Screenshots: the capture's three forms from the display surface, BMP and
// GIF files that PIL reads as the 12-bit capture (rows doubled for medium
// resolution), the file names, the preview and movie-frame copies and the
// "SHOT" chunk body.
#include <sys/stat.h>

#include <cstring>

#include "config/settings.h"
#include "host/headless_host.h"
#include "machine/global_objects.h"
#include "recorders/screenshot.h"
#include "snapshot/snapshot_stream.h"
#include "tests/recorders/picture_source.h"
#include "tests/recorders/recorder_fixture.h"
#include "video/display.h"
#include "video/frame_renderer.h"

namespace RecorderTest {
namespace {

// Each test runs against a headless window and display set up afresh. Take draws a known picture
// and captures it, and the test then compares the capture or its files with values computed from
// the same picture kind.
class ScreenshotTest : public RecorderFixture {
protected:
    // The base class goes first because it makes the shot folder that Save writes into. The window
    // comes before Display3D::Init, which is handed the host.
    void SetUp() override {
        RecorderFixture::SetUp();
        bFullscreen = false;
        ASSERT_TRUE(host.CreateMainWindow(false, "test"));
        ASSERT_TRUE(Display3D::Init(&host));
        DriveA[0] = '\0';
    }
    // The globals outlive a test, so they are put back here for the next one. CaptureForms has
    // already released the display by the time this runs, so Release must bear a second call.
    void TearDown() override {
        Display3D::Release();
        bUseTexture = 0;
        g_frameHasMediumRes = 0;
        DriveA[0] = '\0';
    }
    // The resolution flag is set before drawing, so picture and capture agree on the width. A
    // failed capture is recorded but does not stop the test.
    void Take(Screenshot& shot, Colours kind, bool wide) {
        g_frameHasMediumRes = wide ? 1 : 0;
        DrawPicture(kind, wide);
        EXPECT_TRUE(shot.Capture());
    }
    // Display3D::Init gets this object's address. As a member it is destroyed only after TearDown
    // has released the display.
    HeadlessHost host;
};

// PIL's size, mode family and RGB pixels of a picture file.
const char* const kPilRead = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.format, im.size[0], im.size[1], 'P' if im.mode == 'P' else im.mode)
print('same' if im.convert('RGB').tobytes() == open(sys.argv[2], 'rb').read() else 'different')
)";

TEST_F(ScreenshotTest, FilesReadByPilHoldTheCapture) {
    const struct {
        const char* name;
        Colours colours;
        bool wide, gifWanted, texture;
        const char* format;  // what PIL reports
        int width, height;
        // True when the capture fits a palette. A GIF comes out only if this and gifWanted both
        // hold; 257 colours fall back to a 24-bit BMP.
        bool eightBit;
    } cases[] = {
        {"16 colours as GIF", Colours::Sixteen, false, true, false, "GIF 400 300 P", 400, 300, true},
        {"16 colours as BMP", Colours::Sixteen, false, false, false, "BMP 400 300 P", 400, 300, true},
        {"256 colours as GIF", Colours::Exactly256, false, true, false, "GIF 400 300 P", 400, 300, true},
        {"256 colours as BMP", Colours::Exactly256, false, false, false, "BMP 400 300 P", 400, 300, true},
        {"257 colours want GIF, get BMP", Colours::Exactly257, false, true, false, "BMP 400 300 RGB", 400, 300, false},
        {"many colours from the texture", Colours::Many, false, false, true, "BMP 400 300 RGB", 400, 300, false},
        {"medium resolution as BMP", Colours::Many, true, false, false, "BMP 800 600 RGB", 800, 600, false},
        {"medium resolution as GIF", Colours::Sixteen, true, true, true, "GIF 800 600 P", 800, 600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bUseTexture = c.texture ? 1 : 0;
        ASSERT_EQ(Display3D::TextureMode(), c.texture);
        Screenshot shot;
        Take(shot, c.colours, c.wide);
        EXPECT_EQ(shot.captureWidth, c.wide ? 800 : 400);
        EXPECT_EQ(shot.palettised, c.eightBit);
        char* path = nullptr;
        ASSERT_TRUE(shot.Save(&path, c.gifWanted));
        // The expected bytes depend on eightBit because a palette entry adds 15 to each component:
        // 15 becomes 255 in an 8-bit file but 240 in a 24-bit one.
        WriteBytes("expected.rgb", ExpectedRgb(c.colours, c.wide, c.eightBit));
        std::string out;
        ASSERT_EQ(RunPython(kPilRead, std::string(path) + " expected.rgb", out), 0) << out;
        EXPECT_EQ(out, std::string(c.format) + "\nsame\n");
        if (!c.gifWanted || !c.eightBit) {
            // A BMP with a palette: 8 bits a pixel, the pixels after its 256 entries.
            const Bytes file = ReadBytes(path);
            ASSERT_GE(file.size(), 54u);
            // The pixel offset, low byte first: 14 + 40 bytes of headers make 54, and 256 palette
            // entries of 4 bytes bring it to 1078.
            EXPECT_EQ(file[10] | file[11] << 8, c.eightBit ? 1078 : 54);
            EXPECT_EQ(file[28], c.eightBit ? 8 : 24);
            // Rows of 400, 1200 and 2400 bytes are already multiples of 4, so no padding is
            // counted: 400 x 300 with a palette gives 121078 bytes.
            EXPECT_EQ(file.size(), (c.eightBit ? 1078u : 54u) + uint32_t(c.width * c.height) * (c.eightBit ? 1u : 3u));
        }
        std::remove(path);
    }
}

TEST_F(ScreenshotTest, CaptureForms) {
    Screenshot shot;
    Take(shot, Colours::Exactly256, false);
    EXPECT_EQ(shot.colourCount, 256);
    // capture: RGB555 bottom row first; image12 top row first.
    const uint16_t top = Colour12(Colours::Exactly256, 3, 0, 400);
    const uint16_t bottom = Colour12(Colours::Exactly256, 3, 299, 400);
    EXPECT_EQ(shot.image12[3], top);
    EXPECT_EQ(shot.image12[299 * 400 + 3], bottom);
    const uint16_t p = shot.capture[3];
    // Each 4-bit component sits in the upper four of its five bits, so the shifts skip bits 10, 5
    // and 0: 0x7BDE turns back into 0xFFF.
    EXPECT_EQ(((p >> 11) & 15) << 8 | ((p >> 6) & 15) << 4 | ((p >> 1) & 15), bottom);
    // Indices in order of first appearance; the palette adds 15.
    EXPECT_EQ(shot.image8[0], 0);
    EXPECT_EQ(shot.image8[1], 1);
    const uint16_t second = Colour12(Colours::Exactly256, 1, 0, 400);
    EXPECT_EQ(shot.palette[1][0], ((second >> 8) & 15) * 16 + 15);
    EXPECT_EQ(shot.palette[1][2], (second & 15) * 16 + 15);

    // One colour more than an 8-bit index can hold. The same object is captured again, so nothing
    // of the palettised state may linger.
    Take(shot, Colours::Exactly257, false);
    EXPECT_EQ(shot.colourCount, 257);
    EXPECT_FALSE(shot.palettised);

    // Without a display the capture is black.
    Display3D::Release();
    // Capture still has to succeed here, since Take expects true.
    Take(shot, Colours::Many, false);
    EXPECT_EQ(shot.colourCount, 1);
    EXPECT_EQ(shot.image12[1234], 0);
}

// The base name is DriveA's file name without folder and extension, or "blank" when DriveA is
// empty. A name already on disk moves the number on, and .bmp and .gif count separately.
TEST_F(ScreenshotTest, NamesFollowDriveA) {
    Screenshot shot;
    Take(shot, Colours::Many, false);
    char* path = nullptr;
    std::snprintf(DriveA, sizeof DriveA, "%s", "/home/someone/disks/demo.st");
    ASSERT_TRUE(shot.Save(&path, true));
    EXPECT_STREQ(path, "shot/demo_000.bmp");
    ASSERT_TRUE(shot.Save(&path, false));
    EXPECT_STREQ(path, "shot/demo_001.bmp");
    DriveA[0] = '\0';
    ASSERT_TRUE(shot.Save(&path, false));
    EXPECT_STREQ(path, "shot/blank_000.bmp");
    Take(shot, Colours::Sixteen, false);
    ASSERT_TRUE(shot.Save(&path, true));
    EXPECT_STREQ(path, "shot/blank_000.gif");
    // Only the last extension is cut, so the inner dot of "game.v2" stays.
    MakeScreenshotPath("game.v2.msa", "gif");
    EXPECT_STREQ(g_screenshotPath, "shot/game.v2_000.gif");
}

TEST_F(ScreenshotTest, PreviewAndMovieFrame) {
    Screenshot none;
    // Non-zero filler, so that the zeros checked below must have been written by the copies.
    std::vector<uint16_t> preview(PreviewPixels, 0x1234);
    std::vector<uint8_t> frame(MovieFrameBytes, 0x55);
    none.CopyPreview(preview.data());
    none.ToRgb24Frame(frame.data());
    EXPECT_EQ(preview, std::vector<uint16_t>(PreviewPixels, 0));
    EXPECT_EQ(frame, std::vector<uint8_t>(MovieFrameBytes, 0));
    char* path = nullptr;
    EXPECT_FALSE(none.Save(&path, true));

    // A wide capture: every second pixel.
    Screenshot shot;
    Take(shot, Colours::Many, true);
    shot.CopyPreview(preview.data());
    // The wide capture is 800 x 300, so halving the index keeps every row: pixel 400 is
    // capture[800], the start of the second row, and 119999 is capture[239998], in the last.
    for (int i : {0, 1, 399, 400, 119999}) EXPECT_EQ(preview[i], shot.capture[2 * i]) << i;
    shot.ToRgb24Frame(frame.data());
    // Bottom row first, {B, G, R}, each 4-bit component x 16.
    const uint16_t c = Colour12(Colours::Many, 2 * 5, 299, 800);
    // Frame pixel 5 of the bottom row comes from capture column 10 and fills bytes 15 to 17.
    EXPECT_EQ(frame[3 * 5], (c & 15) * 16);
    EXPECT_EQ(frame[3 * 5 + 1], ((c >> 4) & 15) * 16);
    EXPECT_EQ(frame[3 * 5 + 2], ((c >> 8) & 15) * 16);

    // 0x0FFF: (240, 240, 240) in a movie frame.
    shot.image12[299 * 800] = 0x0FFF;
    // Only image12 was changed, at the bottom left pixel, so the frame has to be built from it. 15
    // x 16 is 240, without the palette's extra 15.
    shot.ToRgb24Frame(frame.data());
    EXPECT_EQ(frame[0], 240);
    EXPECT_EQ(frame[2], 240);
}

TEST_F(ScreenshotTest, ShotChunkRoundTrip) {
    // No capture yet: a black preview.
    GlobalObjects::Destroy();
    GlobalObjects::Construct();
    // The saved preview must come out black although this buffer is not.
    std::fill(std::begin(g_slotPreview), std::end(g_slotPreview), 0x7FFF);
    {
        SnapshotStream s;
        ASSERT_TRUE(s.Open("black.chunk", true));
        ASSERT_TRUE(SaveShotChunk(s));
        ASSERT_TRUE(s.Close());
    }
    Take(g_screenshot, Colours::Many, false);
    {
        SnapshotStream s;
        ASSERT_TRUE(s.Open("shot.chunk", true));
        ASSERT_TRUE(SaveShotChunk(s));
        ASSERT_TRUE(s.Close());
    }
    std::vector<uint16_t> want(PreviewPixels);
    g_screenshot.CopyPreview(want.data());
    const Bytes body = ReadBytes("shot.chunk");
    ASSERT_GE(body.size(), 12u);
    EXPECT_EQ(body[0], 1);  // version
    EXPECT_EQ(body[4] | body[5] << 8 | body[6] << 16 | body[7] << 24, PreviewBytes);

    for (const auto& [file, picture] :
         {std::pair{"black.chunk", std::vector<uint16_t>(PreviewPixels, 0)}, std::pair{"shot.chunk", want}}) {
        SCOPED_TRACE(file);
        // Refilled for each file, so a preview left by the previous load cannot pass the
        // comparison.
        std::fill(std::begin(g_slotPreview), std::end(g_slotPreview), 0x7FFF);
        SnapshotStream s;
        ASSERT_TRUE(s.Open(file, false));
        ASSERT_TRUE(LoadShotChunk(s));
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), g_slotPreview));
    }

    // A block that unpacks to another size is no preview.
    {
        SnapshotStream s;
        ASSERT_TRUE(s.Open("short.chunk", true));
        SnapshotStream::WriteU32(s, 1);
        // The version is valid and the block well formed; its unpacked size alone must make the
        // load fail.
        SnapshotStream::WriteCompressed(s, want.data(), 1000);
        ASSERT_TRUE(s.Close());
        SnapshotStream in;
        ASSERT_TRUE(in.Open("short.chunk", false));
        EXPECT_FALSE(LoadShotChunk(in));
    }
}

}  // namespace
}  // namespace RecorderTest
