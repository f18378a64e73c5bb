// ostra-headless with the recorders: a test program's run saved as a
// screenshot, a movie and a sound file, each read by an outside reader; the
// screenshot agrees with the PNG of the same frame; FIFOs under the first
// file names passed by; a YM6 recording of a tone played by an outside YM
// player at the tone's frequency.
#include <cstdlib>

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

// The tone's frequency in ym2wav's rendering of a YM6 file. That reader
// takes the register planes from straight after the 34-byte fixed header,
// not after the three strings, so its first frames (one per string byte) play
// shifted data: the tone is measured from five frames after them to five
// frames before the end.
const char* const kYmTone = R"(
import sys, wave, struct
with open(sys.argv[1], 'rb') as f:
    ym = f.read()
strings = 34
for _ in range(3):
    strings = ym.index(b'\0', strings) + 1
shifted = strings - 34
w = wave.open(sys.argv[2])
rate, channels = w.getframerate(), w.getnchannels()
data = w.readframes(w.getnframes())
s = struct.unpack('<%dh' % (len(data) // 2), data)[0::channels]
per_frame = rate // 50
tone = s[(shifted + 5) * per_frame:len(s) - 5 * per_frame]
middle = (max(tone) + min(tone)) / 2
rising = [i for i in range(1, len(tone)) if tone[i - 1] < middle <= tone[i]]
if len(rising) < 100:
    print('no tone')
else:
    print('%.2f' % (rate * (len(rising) - 1) / (rising[-1] - rising[0])))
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

// A FIFO under the first name of the sound file and of the screenshot: the
// run passes each by for the next number, finishes and names the files it
// wrote. It runs under a time limit, so that a run blocked opening a FIFO
// fails instead of hanging.
TEST_F(RecorderToolTest, FifosUnderTheFirstNamesArePassedBy) {
    ASSERT_EQ(::mkfifo("Sound/song_000.wav", 0666), 0);
    ASSERT_EQ(::mkfifo("shot/OstraDefault_000.bmp", 0666), 0);
    std::string out;
    ASSERT_EQ(RunCommand(std::string("timeout -s KILL 60 ") + OSTRA_HEADLESS + " --rom " + OSTRA_VIDEO_ROM_DIR +
                             "/pattern_low.img --frames 10 --shot bmp --wav mono",
                         out),
              0)
        << "137: killed at the time limit\n"
        << out;
    EXPECT_NE(out.find("sound: Sound/song_001.wav\n"), std::string::npos) << out;
    EXPECT_NE(out.find("screenshot: shot/OstraDefault_001.bmp\n"), std::string::npos) << out;
    for (const char* fifo : {"Sound/song_000.wav", "shot/OstraDefault_000.bmp"}) {
        struct stat st {};
        EXPECT_TRUE(::lstat(fifo, &st) == 0 && S_ISFIFO(st.st_mode)) << fifo;
    }
    ASSERT_EQ(RunPython("import wave,sys\nw = wave.open(sys.argv[1])\nprint(w.getnchannels(), w.getnframes())\n",
                        "Sound/song_001.wav", out),
              0)
        << out;
    EXPECT_EQ(out, "1 8820\n");
}

// The tone program plays period 228 on channel A; the file says its chip
// runs at 2 MHz, so a player renders 2000000 / (16 x 228) Hz.
TEST_F(RecorderToolTest, YmRecordingOfATonePlaysInAnOutsidePlayer) {
    std::string out;
    ASSERT_EQ(
        RunCommand(std::string(OSTRA_HEADLESS) + " --rom " + OSTRA_TEST_ROM_DIR + "/ym_tone.img --frames 300 --ym now",
                   out),
        0)
        << out;
    ASSERT_NE(out.find("sound: Sound/song_000.ym\n"), std::string::npos) << out;
    ASSERT_EQ(RunCommand("ym2wav Sound/song_000.ym tone.wav", out), 0) << out;
    ASSERT_EQ(RunPython(kYmTone, "Sound/song_000.ym tone.wav", out), 0) << out;
    const double expected = 2000000.0 / (16 * 228);
    const double measured = std::atof(out.c_str());
    EXPECT_NEAR(measured, expected, expected * 0.02) << out;
}

}  // namespace
}  // namespace RecorderTest
