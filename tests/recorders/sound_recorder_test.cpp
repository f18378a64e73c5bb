// The music recorder: WAV files that Python's wave module reads with the
// right sizes and samples, the RIFF limit, the on-screen lines, and YM6 files
// read back by a parser of the format's table, with the wait for the chip.
#include <cstring>

#include "machine/global_objects.h"
#include "sound/audio_mixer.h"
#include "sound/audio_out.h"
#include "sound/ym2149.h"
#include "ui/osd.h"
#include "recorders/sound_recorder.h"
#include "tests/recorders/recorder_fixture.h"

namespace RecorderTest {
namespace {

// One frame of sound in stereo pairs: 44100 a second at 50 frames a second gives 882, so 50 frames
// last exactly one second.
constexpr int Samples = 882;

// Makes one frame of interleaved samples. The left channel rises by 29 a step, the right one falls
// by 13, and f shifts both, so swapped channels or a lost frame change the bytes. Frame 0 starts
// at -16000 and 16000; the modulo keeps the values within 16 bits.
std::vector<int16_t> Sound(int f) {
    std::vector<int16_t> s(2 * Samples);
    for (int i = 0; i < Samples; ++i) {
        s[2 * i] = static_cast<int16_t>((f * 1000 + i * 29) % 32000 - 16000);
        s[2 * i + 1] = static_cast<int16_t>(16000 - (f * 700 + i * 13) % 32000);
    }
    return s;
}

// The top byte is widened first: shifted as an int, a value of 0x80 or more would reach the sign
// bit. The caller makes sure that at + 3 lies inside b.
uint32_t Le32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

std::string OsdText() {
    std::string all;
    for (const OsdLine& l : g_osdLines)
        if (l.active) all += std::string(l.text) + "|";
    return all;
}

const char* const kWaveRead = R"(
import sys, wave
w = wave.open(sys.argv[1], 'rb')
print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())
open('samples.raw', 'wb').write(w.readframes(w.getnframes()))
)";

class SoundRecorderTest : public RecorderFixture {
protected:
    void SetUp() override {
        RecorderFixture::SetUp();
        for (OsdLine& l : g_osdLines) l.active = false;
        g_ym.Reset();
        uint8_t registers[14];
        g_ym.CopyRegisters(registers, nullptr);  // no envelope restart pending
    }
    void TearDown() override { g_ym.Reset(); }
};

TEST_F(SoundRecorderTest, WavFilesReadByPythonsWave) {
    // Stereo goes first: its song_000.wav is still in the folder when the mono recorder picks a
    // name, which is why that one gets 001.
    for (bool stereo : {true, false}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        SoundRecorder r(nullptr, stereo, true);  // a WAV recording never waits
        const std::string name = r.fileName;
        EXPECT_EQ(name, stereo ? "Sound/song_000.wav" : "Sound/song_001.wav");
        Bytes want;
        for (int f = 0; f < 50; ++f) {
            const std::vector<int16_t> s = Sound(f);
            r.Feed(s.data(), Samples);
            std::vector<int16_t> mono(Samples);
            // The expected mono bytes come from the mixer's own downmix, so this checks that the
            // recorder stores that mix, not how the mix is computed.
            AudioMixer::DownmixToMono(s.data(), mono.data(), Samples);
            const uint8_t* bytes =
                stereo ? reinterpret_cast<const uint8_t*>(s.data()) : reinterpret_cast<const uint8_t*>(mono.data());
            want.insert(want.end(), bytes, bytes + (stereo ? 4 : 2) * Samples);
        }
        EXPECT_TRUE(r.Finish());
        EXPECT_NE(OsdText().find(name + " is saved."), std::string::npos) << OsdText();

        // 44100 samples of 4 or 2 bytes. The byte rates below have the same values because the
        // recording lasts exactly one second.
        const uint32_t data = stereo ? 176400 : 88200;
        const Bytes file = ReadBytes(name);
        ASSERT_EQ(file.size(), 44 + data);
        // The RIFF size leaves out its own tag and length field: 44 + data - 8.
        EXPECT_EQ(Le32(file, 4), data + 36);
        EXPECT_EQ(Le32(file, 40), data);
        // The format block: channels, byte rate and block align follow the channels.
        EXPECT_EQ(file[22] | file[23] << 8, stereo ? 2 : 1);
        EXPECT_EQ(Le32(file, 28), stereo ? 176400u : 88200u);
        EXPECT_EQ(file[32] | file[33] << 8, stereo ? 4 : 2);
        EXPECT_EQ(file[34] | file[35] << 8, 16);
        std::string out;
        ASSERT_EQ(RunPython(kWaveRead, name, out), 0) << out;
        EXPECT_EQ(out, stereo ? "2 2 44100 44100\n" : "1 2 44100 44100\n");
        EXPECT_EQ(ReadBytes("samples.raw"), want);
    }
}

TEST_F(SoundRecorderTest, ProgressLineChangesWithTheSecond) {
    SoundRecorder r(nullptr, true, false);
    const std::vector<int16_t> s = Sound(0);
    // The line shows the time before the frame being fed: at the 100th call 99 * 882 = 87318
    // samples are in, still under 2 * 44100, hence 0:01.
    for (int f = 0; f < 100; ++f) r.Feed(s.data(), Samples);
    EXPECT_STREQ(g_osdLines[r.osdLine].text, "Recording Stereo WAV file. (0:01)");
    EXPECT_TRUE(g_osdLines[r.osdLine].blink);
    r.Feed(s.data(), Samples);  // 88200 samples fed before this frame
    EXPECT_STREQ(g_osdLines[r.osdLine].text, "Recording Stereo WAV file. (0:02)");
    // That makes 3101 frames, 3100 of them before the last: 3100 * 882 / 44100 = 62 seconds, shown
    // as 1:02.
    for (int f = 0; f < 50 * 60; ++f) r.Feed(s.data(), Samples);
    EXPECT_STREQ(g_osdLines[r.osdLine].text, "Recording Stereo WAV file. (1:02)");
    EXPECT_TRUE(r.Finish());
    EXPECT_EQ(r.osdLine, -1);
    EXPECT_EQ(OsdText(), "Sound/song_000.wav is saved.|");
}

// The data stops at the RIFF limit (here made small) instead of wrapping;
// the file is whole and the recorder says it is full.
TEST_F(SoundRecorderTest, WavStopsAtTheRiffLimit) {
    SoundRecorder r(nullptr, true, false);
    r.wavDataLimit = 10002;  // not a whole number of stereo pairs
    const std::vector<int16_t> s = Sound(3);
    // A frame takes 3528 bytes, so two fit and the third is cut after 2944 bytes, or 736 pairs:
    // 7056 + 2944 = 10000. The two bytes left under the limit cannot hold a pair.
    for (int f = 0; f < 50; ++f) r.Feed(s.data(), Samples);
    EXPECT_TRUE(r.wavFull);
    EXPECT_NE(OsdText().find("Sound/song_000.wav is full: recording stopped."), std::string::npos) << OsdText();
    EXPECT_TRUE(r.Finish());
    const Bytes file = ReadBytes("Sound/song_000.wav");
    ASSERT_EQ(file.size(), 44u + 10000);
    EXPECT_EQ(Le32(file, 4), 10036u);
    EXPECT_EQ(Le32(file, 40), 10000u);
    std::string out;
    ASSERT_EQ(RunPython(kWaveRead, "Sound/song_000.wav", out), 0) << out;
    EXPECT_EQ(out, "2 2 44100 2500\n");
}

// A YM6 file read back by the format's table: big-endian header, three
// strings, 16 register planes, "End!".
struct Ym6 {
    std::string id;
    uint32_t frames = 0, attributes = 0, clock = 0, loop = 0;
    uint16_t digidrums = 0, rate = 0, extra = 0;
    std::string name, author, comment;
    std::vector<Bytes> planes;  // 16
    std::string end;
    bool whole = false;
};

// Walks the file with one position p that both lambdas advance, so the fields must be read in file
// order. A part that runs past the end makes it return early with whole still false.
Ym6 ParseYm6(const Bytes& f) {
    Ym6 y;
    size_t p = 0;
    auto be = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n && p < f.size(); ++i) v = v << 8 | f[p++];
        return v;
    };
    // Steps over the terminator even when the file ends without one, which puts p past the end;
    // the plane check then fails, even for zero frames.
    auto text = [&] {
        std::string s;
        while (p < f.size() && f[p] != 0) s += static_cast<char>(f[p++]);
        ++p;
        return s;
    };
    // The fixed header: 12 bytes of identification, then 4 + 4 + 2 + 4 + 2 + 4 + 2 = 22.
    if (f.size() < 34) return y;
    y.id.assign(f.begin(), f.begin() + 12);
    p = 12;
    y.frames = be(4);
    y.attributes = be(4);
    y.digidrums = static_cast<uint16_t>(be(2));
    y.clock = be(4);
    y.rate = static_cast<uint16_t>(be(2));
    y.loop = be(4);
    y.extra = static_cast<uint16_t>(be(2));
    y.name = text();
    y.author = text();
    y.comment = text();
    // The data is stored register by register: all frames of register 0, then all of register 1.
    // planes[r][f] is therefore register r in frame f.
    for (int r = 0; r < 16; ++r) {
        if (p + y.frames > f.size()) return y;
        y.planes.emplace_back(f.begin() + p, f.begin() + p + y.frames);
        p += y.frames;
    }
    if (p + 4 != f.size()) return y;
    y.end.assign(f.begin() + p, f.end());
    y.whole = true;
    return y;
}

TEST_F(SoundRecorderTest, Ym6FileFromTheRegisterFrames) {
    SoundRecorder r(&g_ym, true, false);
    EXPECT_STREQ(r.fileName, "Sound/song_000.ym");
    constexpr int N = 7;
    for (int f = 0; f < N; ++f) {
        // The register is the high hex digit and the frame the low one, so register 12 in frame 6
        // is 0xC6 and a swapped plane or frame shows. Register 13 is left to SetEnvelopeShape,
        // because the write itself is what gets recorded.
        for (int reg = 0; reg < 13; ++reg) g_ym.regs[reg] = static_cast<uint8_t>(reg * 16 + f);
        if (f == 3) g_ym.SetEnvelopeShape(0x0A);
        r.Feed(Sound(f).data(), Samples);
    }
    EXPECT_EQ(r.frameCount, N);
    EXPECT_NE(OsdText().find("Recording YM file. (0:00)"), std::string::npos) << OsdText();
    EXPECT_TRUE(r.Finish());
    EXPECT_NE(OsdText().find("Sound/song_000.ym is saved."), std::string::npos) << OsdText();

    const Bytes file = ReadBytes("Sound/song_000.ym");
    const Ym6 y = ParseYm6(file);
    ASSERT_TRUE(y.whole);
    EXPECT_EQ(y.id, "YM6!LeOnArD!");
    EXPECT_EQ(y.frames, uint32_t{N});
    EXPECT_EQ(y.attributes, 1u);
    EXPECT_EQ(y.digidrums, 0);
    EXPECT_EQ(y.clock, 2000000u);
    EXPECT_EQ(y.rate, 50);
    EXPECT_EQ(y.loop, 0u);
    EXPECT_EQ(y.extra, 0);
    EXPECT_EQ(y.name, "Sound/song_000.ym");
    EXPECT_EQ(y.author, "Unknown.");
    EXPECT_EQ(y.comment, "Generated with Ostra v1.99g");
    // 34 + 18 + 9 + 28 + 112 + 4 = 205 bytes; the three strings count their terminators.
    EXPECT_EQ(file.size(), 34 + y.name.size() + 1 + 9 + y.comment.size() + 1 + 16 * N + 4);
    for (int reg = 0; reg < 13; ++reg)
        for (int f = 0; f < N; ++f) EXPECT_EQ(y.planes[reg][f], reg * 16 + f) << reg << " " << f;
    // The envelope shape only in the frame that wrote it: players restart
    // the envelope there and nowhere else.
    Bytes shapes(N, 0xFF);
    shapes[3] = 0x0A;
    EXPECT_EQ(y.planes[13], shapes);
    EXPECT_EQ(y.planes[14], Bytes(N, 0));
    EXPECT_EQ(y.planes[15], Bytes(N, 0));
    EXPECT_EQ(y.end, "End!");
}

// "Wait YM write": silence keeps the recorder waiting; a stop then cancels.
TEST_F(SoundRecorderTest, WaitsForTheChip) {
    {
        SoundRecorder r(&g_ym, true, true);
        EXPECT_EQ(OsdText(), "Waiting for YM Chip access...|");
        // Four ways to be silent: the mixer's six low bits all shut at full volume; the same with
        // the top two bits set and one volume up; tone A open at volume 0 while C, shut in the
        // mixer, holds 0x20; and all channels open at volume 0.
        const struct {
            uint8_t mixer, a, b, c;
        } silent[] = {{0x3F, 15, 15, 15}, {0xFF, 15, 0, 0}, {0x3E, 0, 0, 0x20}, {0x00, 0, 0, 0}};
        for (const auto& s : silent) {
            g_ym.regs[7] = s.mixer;
            g_ym.regs[8] = s.a;
            g_ym.regs[9] = s.b;
            g_ym.regs[10] = s.c;
            r.Feed(Sound(0).data(), Samples);
            EXPECT_EQ(r.recorderState, 0) << int(s.mixer) << " " << int(s.a) << " " << int(s.c);
        }
        EXPECT_FALSE(r.Finish());
        EXPECT_EQ(OsdText(), "Recording canceled.|");
        EXPECT_FALSE(ScratchDir::Exists("Sound/song_000.ym"));
    }
    for (OsdLine& l : g_osdLines) l.active = false;
    SoundRecorder r(&g_ym, true, true);
    // The silent frame is dropped. The next one opens tone A at volume 15 and is itself the first
    // recorded, so the file holds one frame with mixer 0x3E, not 0x3F.
    g_ym.regs[7] = 0x3F;
    r.Feed(Sound(0).data(), Samples);
    g_ym.regs[7] = 0x3E;
    g_ym.regs[8] = 0x0F;
    r.Feed(Sound(1).data(), Samples);
    EXPECT_EQ(r.recorderState, 1);
    EXPECT_EQ(r.frameCount, 1);
    EXPECT_EQ(OsdText().find("Waiting"), std::string::npos) << OsdText();
    EXPECT_TRUE(r.Finish());
    const Ym6 y = ParseYm6(ReadBytes("Sound/song_000.ym"));
    ASSERT_TRUE(y.whole);
    EXPECT_EQ(y.frames, 1u);
    EXPECT_EQ(y.planes[7][0], 0x3E);
    EXPECT_EQ(y.planes[8][0], 0x0F);
}

// The sound output's release at exit finishes a recording still running.
TEST_F(SoundRecorderTest, ReleaseAtExitWritesTheFile) {
    // The recorder is handed over through the global and Finish is not called here: Release has to
    // complete the file and clear the pointer. Three mono frames make 2646 samples.
    g_soundRecorder = new SoundRecorder(nullptr, false, false);
    for (int f = 0; f < 3; ++f) g_soundRecorder->Feed(Sound(f).data(), Samples);
    AudioOut::Release();
    EXPECT_EQ(g_soundRecorder, nullptr);
    std::string out;
    ASSERT_EQ(RunPython(kWaveRead, "Sound/song_000.wav", out), 0) << out;
    EXPECT_EQ(out, "1 2 44100 2646\n");
}

TEST_F(SoundRecorderTest, NamesSkipExistingFiles) {
    ScratchDir::Write("Sound/song_000.wav", "x");
    ScratchDir::Write("Sound/song_001.wav", "y");
    ScratchDir::Write("Sound/song_000.ym", "z");
    // Numbers are counted per extension: the .ym file does not push the WAV number on, and the two
    // WAV files do not affect the YM one.
    SoundRecorder wav(nullptr, true, false);
    EXPECT_STREQ(wav.fileName, "Sound/song_002.wav");
    SoundRecorder ym(&g_ym, true, true);
    EXPECT_STREQ(ym.fileName, "Sound/song_001.ym");
    EXPECT_TRUE(wav.Finish());
    EXPECT_EQ(ScratchDir::Read("Sound/song_000.wav"), "x");
    EXPECT_EQ(ScratchDir::Read("Sound/song_001.wav"), "y");
}

}  // namespace
}  // namespace RecorderTest
