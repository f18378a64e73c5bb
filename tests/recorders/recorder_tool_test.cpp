// ostra-headless with the recorders: a test program's run saved as a
// screenshot, a movie and a sound file, each read by an outside reader; the
// screenshot agrees with the PNG of the same frame.
#include "tests/recorders/recorder_fixture.h"

namespace RecorderTest {
namespace {

// The BMP's pixels are the PNG's with each component cut to 4 bits (x 16,
// + 15 in an 8-bit file).
const char* const kCompare = R"(
import sys
from PIL import Image
bmp = Image.open(sys.argv[1])
png = Image.open(sys.argv[2]).convert('RGB')
add = 15 if bmp.mode == 'P' else 0
step = 800 // bmp.size[0]  # a low-resolution capture takes every second pixel and row
p = png.load()
want = bytes((v & 0xF0) + add for y in range(0, 600, step) for x in range(0, 800, step) for v in p[x, y])
print(bmp.format, bmp.size[0], bmp.size[1], 'same' if bmp.convert('RGB').tobytes() == want else 'different')
)";

class RecorderToolTest : public RecorderFixture {};

TEST_F(RecorderToolTest, RunRecordedAsPictureMovieAndSound) {
    for (const char* rom : {"pattern_low", "pattern_medium"}) {
        SCOPED_TRACE(rom);
        std::string out;
        const std::string avi = std::string("movies/") + rom + ".avi";
        ASSERT_EQ(RunCommand(std::string(OSTRA_HEADLESS) + " --rom " + OSTRA_VIDEO_ROM_DIR + "/" + rom +
                                 ".img --frames 60 --screenshot frame.png --shot bmp --avi " + avi + " --wav mono",
                             out),
                  0)
            << out;
        const std::string shot = std::string("shot/OstraDefault_00") + (rom[8] == 'l' ? "0" : "1") + ".bmp";
        EXPECT_NE(out.find("screenshot: " + shot + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("movie: " + avi + "\n"), std::string::npos) << out;
        const std::string wav = std::string("Sound/song_00") + (rom[8] == 'l' ? "0" : "1") + ".wav";
        EXPECT_NE(out.find("sound: " + wav + "\n"), std::string::npos) << out;

        ASSERT_EQ(RunPython(kCompare, shot + " frame.png", out), 0) << out;
        EXPECT_EQ(out, rom[8] == 'l' ? "BMP 400 300 same\n" : "BMP 800 600 same\n");
        ASSERT_EQ(RunCommand("ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of "
                             "csv=p=0 " +
                                 avi,
                             out),
                  0)
            << out;
        EXPECT_EQ(out, "video,58\naudio,60\n");
        ASSERT_EQ(RunPython("import wave,sys\nw = wave.open(sys.argv[1])\nprint(w.getnchannels(), w.getnframes())\n",
                            wav, out),
                  0)
            << out;
        EXPECT_EQ(out, "1 52920\n");
    }
}

}  // namespace
}  // namespace RecorderTest
