// The movie recorder and its AVI writer: a 3-second movie that ffprobe and
// ffmpeg read as two streams with every frame and sample, the same past a
// forced OpenDML switch, the RIFF layout, and the writer's refusals; movies
// compressed with each encoder, their key frames and pictures; the
// compression asked once per run.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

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

// The durations ffprobe gives the two streams, video first.
std::vector<double> StreamDurations(const std::string& path) {
    std::string out;
    if (RunCommand("ffprobe -v error -show_entries stream=duration -of csv=p=0 " + path, out) != 0) return {};
    std::vector<double> d;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) d.push_back(line == "N/A" ? -1 : std::atof(line.c_str()));
    return d;
}

// The bytes of the video stream's packets.
long VideoBytes(const std::string& path) {
    std::string out;
    if (RunCommand("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + path, out) != 0)
        return -1;
    long total = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) total += std::atol(line.c_str());
    return total;
}

// Both streams state their length: the sound's duration is the recording's
// 152 frames of sound, two frames (its lead over the picture) more than the
// picture's; also past the OpenDML switch.
TEST_F(AviRecorderTest, BothStreamsStateTheirDuration) {
    for (uint64_t limit : {uint64_t{AviWriter::DefaultRiffLimit}, uint64_t{8 * 1024 * 1024}}) {
        AviRecorder r;
        r.riffLimit = limit;
        const std::string path = "movies/length" + std::to_string(limit) + ".avi";
        Record(r, path.c_str(), Frames);
        const std::vector<double> d = StreamDurations(path);
        ASSERT_EQ(d.size(), 2u) << limit;
        EXPECT_NEAR(d[0], (Frames - 2) / 50.0, 1e-6) << limit;
        EXPECT_NEAR(d[1], Frames * Samples / 44100.0, 1e-6) << limit;
        EXPECT_NEAR(d[1] - d[0], 2 / 50.0, 1e-6) << limit;
    }
}

struct CodecCase {
    const char* handler;
    const char* codecName;
    const char* tag;
    int maxError;        // per component, of the decoded picture
    int keyEvery;        // frames from one key frame to the next
    uint64_t riffLimit = AviWriter::DefaultRiffLimit;
};

// The key flags of the video frames as the file's indexes give them: from
// every 'ix00' standard index (bit 31 of an entry's size set: not a key
// frame), each entry checked against the chunk it points at; and from the
// first RIFF's 'idx1' (AVIIF_KEYFRAME).
struct KeyFlags {
    std::vector<bool> openDml, idx1;
    bool entriesPointAtChunks = true;
};

uint32_t U32At(const Bytes& f, size_t at) {
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t{f[at + 3]} << 24;
}

void FindIndexes(const Bytes& f, size_t at, size_t end, KeyFlags& k) {
    while (at + 8 <= end) {
        const std::string id(reinterpret_cast<const char*>(&f[at]), 4);
        const uint32_t size = U32At(f, at + 4);
        if (id == "RIFF" || id == "LIST") FindIndexes(f, at + 12, std::min<size_t>(at + 8 + size, end), k);
        if (id == "ix00") {
            const uint32_t entries = U32At(f, at + 12);
            const uint64_t base = U32At(f, at + 20) | uint64_t{U32At(f, at + 24)} << 32;
            for (uint32_t e = 0; e < entries; ++e) {
                const uint32_t offset = U32At(f, at + 32 + 8 * e), bytes = U32At(f, at + 36 + 8 * e);
                k.openDml.push_back((bytes & 0x80000000u) == 0);
                const size_t chunk = base + offset - 8;
                k.entriesPointAtChunks = k.entriesPointAtChunks && chunk + 8 <= f.size() &&
                                         std::string(reinterpret_cast<const char*>(&f[chunk]), 4) == "00dc" &&
                                         U32At(f, chunk + 4) == (bytes & 0x7FFFFFFFu);
            }
        }
        if (id == "idx1")
            for (size_t e = at + 8; e + 16 <= at + 8 + size; e += 16)
                if (std::string(reinterpret_cast<const char*>(&f[e]), 4) == "00dc")
                    k.idx1.push_back((U32At(f, e + 4) & 0x10) != 0);
        at += 8 + size + (size & 1);
    }
}

// The picture of frame f in large flat blocks that move, as the emulated
// screen gives them: a lossy encoder keeps the blocks' colours.
Bytes BlockPicture(int f) {
    Bytes p(MovieFrameBytes);
    for (int row = 0; row < 300; ++row)
        for (int x = 0; x < 400; ++x) {
            const int top = 299 - row;
            const int block = ((x + 2 * f) / 40 + top / 30) % 4;
            uint8_t* px = &p[3 * (row * 400 + x)];
            px[0] = static_cast<uint8_t>(block & 1 ? 0xE0 : 0x20);
            px[1] = static_cast<uint8_t>(block & 2 ? 0xC0 : 0x40);
            px[2] = static_cast<uint8_t>(block == 3 ? 0xF0 : 0x10);
        }
    return p;
}

// Each encoder of the list: ffprobe reads the tag and codec, 400 x 300 at 50
// frames a second with the recorded frame count; ffmpeg decodes every frame
// without a word; the index marks the key frames (one a second, or every
// frame) and only them; the decoded pictures are the recorded ones, exactly
// for the lossless encoders.
TEST_F(AviRecorderTest, CompressedMovies) {
    const CodecCase cases[] = {
        {"divx", "mpeg4", "DIVX", 24, 50},
        {"ZMBV", "zmbv", "ZMBV", 0, 50},
        {"FFV1", "ffv1", "FFV1", 0, 50},
        {"MJPG", "mjpeg", "MJPG", 24, 1},
        // Past the RIFF limit many times over: OpenDML indexes.
        {"divx", "mpeg4", "DIVX", 24, 50, 64 * 1024},
    };
    constexpr int Movie = 112;  // 110 pictures
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.handler);
        AviRecorder r;
        r.riffLimit = c.riffLimit;
        int asked = 0;
        const CompressionAsk ask = [&](CompressOptions& o) {
            ++asked;
            EXPECT_EQ(o.handler, MakeFourCc("divx"));
            o.handler = MakeFourCc(*reinterpret_cast<const char(*)[5]>(c.handler));
            o.quality = 90;
            return true;
        };
        ASSERT_TRUE(r.Start("movies/c.avi", 50, true, ask));
        EXPECT_TRUE(r.compressionChosen);
        for (int f = 0; f < Movie; ++f) {
            const Bytes p = BlockPicture(f);
            const std::vector<int16_t> s = Sound(f);
            r.AddFrame(p.data(), MovieFrameBytes, s.data(), Samples);
        }
        ASSERT_TRUE(r.Stop());
        EXPECT_EQ(asked, 1);

        std::string out;
        ASSERT_EQ(RunCommand("ffprobe -v error -count_frames -select_streams v -show_entries "
                             "stream=codec_name,codec_tag_string,width,height,r_frame_rate,nb_read_frames "
                             "-of compact=p=0 movies/c.avi",
                             out),
                  0)
            << out;
        EXPECT_EQ(out, std::string("codec_name=") + c.codecName + "|codec_tag_string=" + c.tag +
                           "|width=400|height=300|r_frame_rate=50/1|nb_read_frames=" + std::to_string(Movie - 2) +
                           "\n");
        ASSERT_EQ(RunCommand("ffmpeg -v error -i movies/c.avi -f null -", out), 0);
        EXPECT_EQ(out, "");

        ASSERT_EQ(RunCommand("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 movies/c.avi",
                             out),
                  0);
        std::istringstream flags(out);
        int n = 0;
        for (std::string line; std::getline(flags, line); ++n)
            EXPECT_EQ(line[0] == 'K', n % c.keyEvery == 0) << "frame " << n << ": " << line;
        EXPECT_EQ(n, Movie - 2);

        const Bytes file = ReadBytes("movies/c.avi");
        KeyFlags k;
        FindIndexes(file, 0, file.size(), k);
        EXPECT_TRUE(k.entriesPointAtChunks);
        const RiffWalk w = Walk(file);
        if (c.riffLimit != AviWriter::DefaultRiffLimit) {
            ASSERT_GE(Count(w, "RIFF AVIX"), 4);
            ASSERT_EQ(k.openDml.size(), size_t{Movie - 2});
        } else {
            EXPECT_EQ(Count(w, "RIFF AVIX"), 0);
            ASSERT_EQ(k.idx1.size(), size_t{Movie - 2});
        }
        for (size_t f = 0; f < k.openDml.size(); ++f)
            EXPECT_EQ(k.openDml[f], f % c.keyEvery == 0) << "ix00, frame " << f;
        for (size_t f = 0; f < k.idx1.size(); ++f)
            EXPECT_EQ(k.idx1[f], f % c.keyEvery == 0) << "idx1, frame " << f;

        ASSERT_EQ(RunCommand("ffmpeg -v error -y -i movies/c.avi -map 0:v -f rawvideo -pix_fmt bgr24 all.raw", out), 0)
            << out;
        const Bytes all = ReadBytes("all.raw");
        ASSERT_EQ(all.size(), size_t{Movie - 2} * MovieFrameBytes);
        for (int f : {0, 1, 57, Movie - 3}) {
            const Bytes want = BlockPicture(f + 2);
            int worst = 0;
            // Inside the blocks: 4 pixels from their edges.
            for (int y = 4; y < 300; y += 30)
                for (int x = 0; x < 400; ++x) {
                    if (c.maxError > 0 && ((x + 2 * (f + 2)) % 40 < 4 || (x + 2 * (f + 2)) % 40 > 35)) continue;
                    for (int k = 0; k < 3; ++k) {
                        const int got = all[size_t{MovieFrameBytes} * f + 3 * (y * 400 + x) + k];
                        const int was = want[3 * ((299 - y) * 400 + x) + k];
                        worst = std::max(worst, std::abs(got - was));
                    }
                }
            EXPECT_LE(worst, c.maxError) << "frame " << f;
        }
    }
}

// The compression is asked at the first start of a run only; a cancelled
// dialog records nothing, keeps the writer until Stop, and the next start
// asks again. The quality reaches the encoder.
TEST_F(AviRecorderTest, CompressionAskedOncePerRun) {
    AviRecorder r;
    int asked = 0;
    bool cancel = true;
    int quality = 100;
    const CompressionAsk ask = [&](CompressOptions& o) {
        ++asked;
        EXPECT_EQ(o.handler, MakeFourCc("divx"));
        o.quality = quality;
        return !cancel;
    };
    EXPECT_FALSE(r.Start("movies/cancel.avi", 50, false, ask));
    EXPECT_EQ(r.lastError, AviError::UserAbort);
    EXPECT_EQ(r.recording, 0);
    EXPECT_FALSE(r.compressionChosen);
    EXPECT_NE(r.writer, nullptr);
    const Bytes p = BlockPicture(0);
    const std::vector<int16_t> s = Sound(0);
    EXPECT_FALSE(r.AddFrame(p.data(), MovieFrameBytes, s.data(), Samples));
    EXPECT_TRUE(r.Stop());
    EXPECT_EQ(r.writer, nullptr);
    EXPECT_FALSE(ScratchDir::Exists("movies/cancel.avi"));  // no movie, and no empty file either

    cancel = false;
    auto record = [&](const char* path) {
        ASSERT_TRUE(r.Start(path, 50, false, ask));
        for (int f = 0; f < 30; ++f) {
            const Bytes picture = Picture(f);
            r.AddFrame(picture.data(), MovieFrameBytes, s.data(), Samples);
        }
        ASSERT_TRUE(r.Stop());
    };
    record("movies/fine.avi");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(r.compressOptions.quality, 100);
    record("movies/again.avi");
    EXPECT_EQ(asked, 2);  // the second movie of the run asks nothing
    EXPECT_EQ(ReadBytes("movies/again.avi").size(), ReadBytes("movies/fine.avi").size());

    AviRecorder coarse;
    quality = 1;
    ASSERT_TRUE(coarse.Start("movies/coarse.avi", 50, false, ask));
    for (int f = 0; f < 30; ++f) {
        const Bytes picture = Picture(f);
        coarse.AddFrame(picture.data(), MovieFrameBytes, s.data(), Samples);
    }
    ASSERT_TRUE(coarse.Stop());
    EXPECT_LT(2 * VideoBytes("movies/coarse.avi"), VideoBytes("movies/fine.avi"));
}

// A start that does not record, cancelled in the compression dialog or
// failing once the codec is chosen, leaves the chosen file as it was (an
// existing one byte for byte, also when the user agreed to replace it) and
// makes no new file, also after Stop.
TEST_F(AviRecorderTest, AStartThatDoesNotRecordLeavesTheFileAsItWas) {
    Bytes old(100000);
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 7 + i / 300);
    const struct {
        const char* name;
        bool exists;
        bool replace;
        const char* handler;  // what the dialog gives; null: cancelled
        int error;
        const char* reason;
    } cases[] = {
        {"cancelled, replacing", true, true, nullptr, AviError::UserAbort, nullptr},
        {"cancelled, new name", false, false, nullptr, AviError::UserAbort, nullptr},
        {"no such encoder, replacing", true, true, "QQQQ", AviError::Compressor, "The video encoder failed."},
        {"no such encoder, new name", false, false, "QQQQ", AviError::Compressor, "The video encoder failed."},
        {"name taken since it was chosen", true, false, "divx", AviError::FileWrite, "File exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exists) WriteBytes("movies/old.avi", old);
        AviRecorder r;
        const CompressionAsk ask = [&](CompressOptions& o) {
            if (c.handler != nullptr) o.handler = MakeFourCc(*reinterpret_cast<const char(*)[5]>(c.handler));
            return c.handler != nullptr;
        };
        EXPECT_FALSE(r.Start("movies/old.avi", 50, c.replace, ask));
        EXPECT_EQ(r.lastError, c.error);
        if (c.reason != nullptr) {
            EXPECT_EQ(r.FailureReason(), c.reason);
        }
        for (const char* when : {"started", "stopped"}) {
            SCOPED_TRACE(when);
            if (c.exists)
                EXPECT_TRUE(ReadBytes("movies/old.avi") == old);
            else
                EXPECT_FALSE(ScratchDir::Exists("movies/old.avi"));
            r.Stop();
        }
        std::filesystem::remove("movies/old.avi");
    }
}

// The writer takes the compression once and before any chunk; an unknown
// handler finds no encoder and the writer takes nothing more.
TEST_F(AviRecorderTest, CompressionRefusals) {
    CompressOptions divx;
    divx.handler = MakeFourCc("DIVX");
    EXPECT_EQ(AviWriter::SetVideoCompression(nullptr, divx, nullptr), AviError::BadHandle);

    AviWriter* w = AviWriter::Open("movies/twice.avi", 20, 400, 300, nullptr, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(AviWriter::SetVideoCompression(w, divx, nullptr), AviError::Ok);
    EXPECT_EQ(AviWriter::SetVideoCompression(w, divx, nullptr), AviError::Compressor);
    EXPECT_EQ(AviWriter::Close(w), AviError::Ok);

    w = AviWriter::Open("movies/late.avi", 20, 400, 300, nullptr, false);
    ASSERT_NE(w, nullptr);
    const Bytes p = Picture(0);
    EXPECT_EQ(AviWriter::AddVideoFrame(w, p.data(), MovieFrameBytes), AviError::Ok);
    EXPECT_EQ(AviWriter::SetVideoCompression(w, divx, nullptr), AviError::Compressor);
    EXPECT_EQ(AviWriter::Close(w), AviError::Ok);

    w = AviWriter::Open("movies/unknown.avi", 20, 400, 300, nullptr, false);
    ASSERT_NE(w, nullptr);
    CompressOptions unknown;
    unknown.handler = MakeFourCc("QQQQ");
    EXPECT_EQ(AviWriter::SetVideoCompression(w, unknown, nullptr), AviError::Compressor);
    EXPECT_EQ(AviWriter::AddVideoFrame(w, p.data(), MovieFrameBytes), AviError::Failed);
    EXPECT_EQ(AviWriter::Close(w), AviError::Ok);
}

}  // namespace
}  // namespace RecorderTest
