// The movie recorder and its AVI writer: a 3-second movie that ffprobe and
// ffmpeg read as two streams with every frame and sample, the same past a
// forced OpenDML switch, the RIFF layout, and the writer's refusals.
#include <cstring>

#include "sound/audio_mixer.h"
#include "recorders/avi_recorder.h"
#include "recorders/screenshot.h"
#include "tests/recorders/recorder_fixture.h"

namespace RecorderTest {
namespace {

constexpr int Frames = 152;  // 150 pictures: 00:03 at 50 frames a second
constexpr int Samples = 882;

// The picture of frame f as the recorder takes it: {B, G, R}, bottom row first.
Bytes Picture(int f) {
    Bytes p(MovieFrameBytes);
    for (int row = 0; row < 300; ++row)
        for (int x = 0; x < 400; ++x) {
            uint8_t* px = &p[3 * (row * 400 + x)];
            px[0] = static_cast<uint8_t>(f);
            px[1] = static_cast<uint8_t>(x);
            px[2] = static_cast<uint8_t>(row);
        }
    return p;
}

std::vector<int16_t> Sound(int f) {
    std::vector<int16_t> s(2 * Samples);
    for (int i = 0; i < Samples; ++i) {
        s[2 * i] = static_cast<int16_t>(((f * Samples + i) * 37) % 20000 - 10000);
        s[2 * i + 1] = static_cast<int16_t>(-((f * Samples + i) * 11) % 30000);
    }
    return s;
}

// The top-level RIFF lists and every chunk and list inside, as "RIFF AVIX",
// "LIST movi", "00db" ...; sizes of the RIFF lists on the side.
struct RiffWalk {
    std::vector<std::string> items;
    std::vector<uint32_t> riffSizes;
    bool whole = true;
};

void WalkList(const Bytes& f, size_t at, size_t end, RiffWalk& w) {
    while (at + 8 <= end) {
        const std::string id(reinterpret_cast<const char*>(&f[at]), 4);
        const uint32_t size = f[at + 4] | f[at + 5] << 8 | f[at + 6] << 16 | uint32_t{f[at + 7]} << 24;
        if (at + 8 + size > end) {
            w.whole = false;
            return;
        }
        if (id == "LIST") {
            w.items.push_back("LIST " + std::string(reinterpret_cast<const char*>(&f[at + 8]), 4));
            WalkList(f, at + 12, at + 8 + size, w);
        } else {
            w.items.push_back(id);
        }
        at += 8 + size + (size & 1);
    }
}

RiffWalk Walk(const Bytes& f) {
    RiffWalk w;
    size_t at = 0;
    while (at + 12 <= f.size()) {
        const uint32_t size = f[at + 4] | f[at + 5] << 8 | f[at + 6] << 16 | uint32_t{f[at + 7]} << 24;
        w.items.push_back(std::string(reinterpret_cast<const char*>(&f[at]), 4) + " " +
                          std::string(reinterpret_cast<const char*>(&f[at + 8]), 4));
        w.riffSizes.push_back(size);
        if (at + 8 + size > f.size()) {
            w.whole = false;
            return w;
        }
        WalkList(f, at + 12, at + 8 + size, w);
        at += 8 + size;
    }
    w.whole = w.whole && at == f.size();
    return w;
}

int Count(const RiffWalk& w, const std::string& item) {
    return static_cast<int>(std::count(w.items.begin(), w.items.end(), item));
}

class AviRecorderTest : public RecorderFixture {
protected:
    // Records `frames` frame ends into path.
    void Record(AviRecorder& r, const char* path, int frames) {
        ASSERT_TRUE(r.Start(path, 50));
        for (int f = 0; f < frames; ++f) {
            const Bytes p = Picture(f);
            const std::vector<int16_t> s = Sound(f);
            EXPECT_TRUE(r.AddFrame(p.data(), MovieFrameBytes, s.data(), Samples));
        }
        EXPECT_EQ(r.frameCounter, frames - 2);
        EXPECT_TRUE(r.Stop());
        EXPECT_EQ(r.recording, 0);
    }

    // What ffprobe sees, and ffmpeg's decoded sound and one decoded picture.
    void CheckWithOutsideReaders(const std::string& path, int frames) {
        std::string out;
        ASSERT_EQ(
            RunCommand("ffprobe -v error -count_frames -show_entries "
                       "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels,nb_read_frames "
                       "-of compact=p=0 " +
                           path,
                       out),
            0)
            << out;
        const std::string video = "codec_name=rawvideo|codec_type=video|width=400|height=300|r_frame_rate=50/1|";
        EXPECT_NE(out.find(video), std::string::npos) << out;
        EXPECT_NE(out.find("nb_read_frames=" + std::to_string(frames - 2) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("codec_name=pcm_s16le|codec_type=audio|sample_rate=44100|channels=1|"), std::string::npos)
            << out;

        ASSERT_EQ(RunCommand("ffmpeg -v error -y -i " + path + " -map 0:a -f s16le sound.raw", out), 0) << out;
        const Bytes sound = ReadBytes("sound.raw");
        ASSERT_EQ(sound.size(), size_t{2} * Samples * frames);  // every frame's sound, the first two's too
        std::vector<int16_t> mono(Samples);
        for (int f : {0, 1, frames / 2, frames - 1}) {
            AudioMixer::DownmixToMono(Sound(f).data(), mono.data(), Samples);
            EXPECT_EQ(std::memcmp(&sound[size_t{2} * Samples * f], mono.data(), 2 * Samples), 0) << "frame " << f;
        }

        // The last picture, top row first from ffmpeg.
        ASSERT_EQ(RunCommand("ffmpeg -v error -y -i " + path + " -map 0:v -vf 'select=eq(n\\," +
                                 std::to_string(frames - 3) + ")' -frames:v 1 -f rawvideo -pix_fmt bgr24 picture.raw",
                             out),
                  0)
            << out;
        const Bytes picture = ReadBytes("picture.raw");
        const Bytes want = Picture(frames - 1);
        ASSERT_EQ(picture.size(), want.size());
        for (int y : {0, 150, 299})
            EXPECT_EQ(std::memcmp(&picture[size_t{1200} * y], &want[size_t{1200} * (299 - y)], 1200), 0) << y;
    }
};

TEST_F(AviRecorderTest, ThreeSecondMovie) {
    AviRecorder r;
    Record(r, "movies/three.avi", Frames);
    EXPECT_EQ(r.frameCounter / r.framesPerSecond, 3);
    CheckWithOutsideReaders("movies/three.avi", Frames);

    const Bytes file = ReadBytes("movies/three.avi");
    const RiffWalk w = Walk(file);
    ASSERT_TRUE(w.whole);
    ASSERT_EQ(w.riffSizes.size(), 1u);
    EXPECT_EQ(w.riffSizes[0], file.size() - 8);
    EXPECT_EQ(w.items[0], "RIFF AVI ");
    EXPECT_EQ(w.items[1], "LIST hdrl");
    EXPECT_EQ(Count(w, "LIST strl"), 2);
    EXPECT_EQ(Count(w, "00db"), Frames - 2);
    EXPECT_EQ(Count(w, "01wb"), Frames);
    EXPECT_EQ(Count(w, "idx1"), 1);
    EXPECT_EQ(Count(w, "indx") + Count(w, "LIST odml") + Count(w, "RIFF AVIX"), 0);
}

TEST_F(AviRecorderTest, ForcedOpenDmlSwitch) {
    AviRecorder r;
    constexpr uint32_t Limit = 8 * 1024 * 1024;
    r.riffLimit = Limit;
    Record(r, "movies/long.avi", Frames);
    CheckWithOutsideReaders("movies/long.avi", Frames);

    const RiffWalk w = Walk(ReadBytes("movies/long.avi"));
    ASSERT_TRUE(w.whole);
    EXPECT_EQ(w.items[0], "RIFF AVI ");
    EXPECT_GE(Count(w, "RIFF AVIX"), 5);
    for (uint32_t size : w.riffSizes) EXPECT_LE(size + 8, Limit);
    EXPECT_EQ(Count(w, "indx"), 2);
    EXPECT_EQ(Count(w, "LIST odml"), 1);
    EXPECT_EQ(Count(w, "dmlh"), 1);
    EXPECT_EQ(Count(w, "ix00"), static_cast<int>(w.riffSizes.size()));
    EXPECT_EQ(Count(w, "ix01"), static_cast<int>(w.riffSizes.size()));
    EXPECT_EQ(Count(w, "idx1"), 1);  // for readers of the first RIFF only
}

TEST_F(AviRecorderTest, WriterRefusals) {
    const AviAudioFormat mono = {1, 1, 44100, 88200, 2, 16};
    AviWriter* w = AviWriter::Open("movies/refusals.avi", 20, 400, 300, &mono, false);
    ASSERT_NE(w, nullptr);
    const Bytes p = Picture(0);
    const int16_t s[2] = {1, 2};
    EXPECT_EQ(AviWriter::AddAudio(w, s, 3), AviError::BadParam);
    EXPECT_EQ(AviWriter::AddAudio(w, nullptr, 2), AviError::BadParam);
    EXPECT_EQ(AviWriter::AddVideoFrame(w, p.data(), MovieFrameBytes - 1), AviError::BadParam);
    EXPECT_EQ(AviWriter::AddAudio(nullptr, s, 2), AviError::BadHandle);
    EXPECT_EQ(AviWriter::AddVideoFrame(nullptr, p.data(), MovieFrameBytes), AviError::BadHandle);
    EXPECT_EQ(AviWriter::AddAudio(w, s, 4), AviError::Ok);
    EXPECT_EQ(AviWriter::AddVideoFrame(w, p.data(), MovieFrameBytes), AviError::Ok);
    EXPECT_EQ(w->VideoFrames(), 1u);
    EXPECT_EQ(w->AudioSamples(), 2u);
    EXPECT_EQ(AviWriter::Close(w), AviError::Ok);
    EXPECT_EQ(AviWriter::Close(nullptr), AviError::BadHandle);

    AviWriter* silent = AviWriter::Open("movies/silent.avi", 20, 400, 300, nullptr, false);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(AviWriter::AddAudio(silent, s, 4), AviError::BadFormat);
    EXPECT_EQ(AviWriter::Close(silent), AviError::Ok);
    std::string out;
    ASSERT_EQ(RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 movies/silent.avi", out), 0);
    EXPECT_EQ(out, "video\n");
}

// A picture larger than the frame is not taken: the previous one goes in again.
TEST_F(AviRecorderTest, OversizedPictureRepeatsThePreviousOne) {
    AviRecorder r;
    ASSERT_TRUE(r.Start("movies/repeat.avi", 50));
    const std::vector<int16_t> s = Sound(0);
    Bytes big = Picture(9);
    big.resize(MovieFrameBytes + 1);
    for (int f = 0; f < 4; ++f) {
        const Bytes p = Picture(f);
        r.AddFrame(f == 3 ? big.data() : p.data(), f == 3 ? MovieFrameBytes + 1 : MovieFrameBytes, s.data(), Samples);
    }
    ASSERT_TRUE(r.Stop());
    std::string out;
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -i movies/repeat.avi -map 0:v -f rawvideo -pix_fmt bgr24 all.raw", out), 0)
        << out;
    const Bytes all = ReadBytes("all.raw");
    ASSERT_EQ(all.size(), size_t{2} * MovieFrameBytes);
    EXPECT_EQ(all[0], 2);  // frame 2's blue byte
    EXPECT_EQ(all[MovieFrameBytes], 2);
}

}  // namespace
}  // namespace RecorderTest
