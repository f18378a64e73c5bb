// Every recorder reports a file it could not make or write as a failure and
// replaces nothing: read-only folders (in a child that is not root), a full
// disk (a child whose writes stop at a file size limit) and names already
// taken (a numbered name moves on to the next number). What was recorded
// before a write failed stays readable; a file that is no recording is
// removed, and nothing else is: not a device chosen as the movie, not a file
// someone else put under the name since. Another user's FIFO in a shared
// folder takes no movie.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "files/links.h"
#include "machine/global_objects.h"
#include "sound/audio_mixer.h"
#include "sound/ym2149.h"
#include "ui/osd.h"
#include "recorders/avi_recorder.h"
#include "recorders/new_file.h"
#include "recorders/screenshot.h"
#include "recorders/sound_recorder.h"
#include "tests/full_tmpfs.h"
#include "tests/recorders/recorder_fixture.h"
#include "tests/shared_folder.h"
#include "tests/unprivileged.h"

namespace RecorderTest {
namespace {

constexpr int Samples = 882;

std::string OsdText() {
    std::string all;
    for (const OsdLine& l : g_osdLines)
        if (l.active) all += std::string(l.text) + "|";
    return all;
}

// A failure's reason as the recorder kept it, in brackets.
std::string Why(bool ok, int error) { return ok ? "" : " (" + FailureReason(error, "no reason") + ")"; }

std::string Screenshot(bool gif) {
    ::Screenshot shot;
    shot.Capture();  // no display: black
    char* path = nullptr;
    const bool ok = shot.Save(&path, gif);
    return std::string(ok ? "saved " : "failed ") + path + Why(ok, shot.saveErrno);
}

std::string Wav(int frames) {
    for (OsdLine& l : g_osdLines) l.active = false;
    SoundRecorder r(nullptr, true, false);
    std::vector<int16_t> s(2 * Samples, 1000);
    for (int f = 0; f < frames; ++f) r.Feed(s.data(), Samples);
    const bool ok = r.Finish();
    return std::string(ok ? "saved " : "failed ") + OsdText() + Why(ok, r.writeFailure.error);
}

std::string Ym(int frames) {
    for (OsdLine& l : g_osdLines) l.active = false;
    g_ym.regs[7] = 0x3E;
    g_ym.regs[8] = 0x0F;
    SoundRecorder r(&g_ym, true, false);
    std::vector<int16_t> s(2 * Samples, 0);
    for (int f = 0; f < frames; ++f) r.Feed(s.data(), Samples);
    const bool ok = r.Finish();
    return std::string(ok ? "saved " : "failed ") + OsdText() + Why(ok, r.writeFailure.error);
}

// The last frame may bring another count of samples (to move the file's end).
std::string Movie(int frames, bool replace = false, int lastSamples = Samples) {
    AviRecorder r;
    if (!r.Start("movies/movie.avi", 50, replace)) return "not started (" + r.FailureReason() + ")";
    std::vector<uint8_t> picture(MovieFrameBytes, 0x40);
    std::vector<int16_t> s(2 * MixCapacity, 0);
    for (int f = 0; f < frames; ++f)
        r.AddFrame(picture.data(), MovieFrameBytes, s.data(), f + 1 < frames ? Samples : lastSamples);
    return r.Stop() ? "saved" : "failed (" + r.FailureReason() + ")";
}

// What a name names, enough to tell it was left alone: its kind, mode,
// owner, inode, size and time of change (a link's target, a folder's count of
// entries).
std::string Describe(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    std::string kind = S_ISREG(st.st_mode)    ? "file"
                       : S_ISDIR(st.st_mode)  ? "folder"
                       : S_ISFIFO(st.st_mode) ? "FIFO"
                                              : "other";
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        kind = "link to " + std::filesystem::read_symlink(path, ec).string();
    }
    if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        kind += " of " + std::to_string(std::distance(std::filesystem::directory_iterator(path, ec), {}));
    }
    char text[160];
    std::snprintf(text, sizeof text, " mode %o owner %u inode %lu size %ld changed %ld.%09ld", st.st_mode & 07777,
                  unsigned(st.st_uid), static_cast<unsigned long>(st.st_ino), static_cast<long>(st.st_size),
                  static_cast<long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    return kind + text;
}

void EmptyFolder(const char* folder) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(e.path(), ec);
}

int FilesIn(const char* folder) {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         ++it)
        ++n;
    return n;
}

class RecorderFailureTest : public RecorderFixture {
protected:
    void SetUp() override {
        RecorderFixture::SetUp();
        ::chmod(scratch.Path().c_str(), 0777);  // the unprivileged child works here too
        for (const char* folder : {"shot", "Sound", "movies"}) ::chmod(folder, 0777);
    }
    void TearDown() override {
        for (const char* folder : {"shot", "Sound", "movies"}) ::chmod(folder, 0777);
        g_ym.Reset();
    }
};

TEST_F(RecorderFailureTest, ReadOnlyFolders) {
    const struct {
        const char* name;
        const char* folder;
        std::function<std::string()> body;
        std::string result;
    } cases[] = {
        {"screenshot", "shot", [] { return Screenshot(false); }, "failed shot/blank_000.bmp (Permission denied)"},
        {"WAV", "Sound", [] { return Wav(5); },
         "failed ERROR: Unable to create Sound/song_000.wav !| (Permission denied)"},
        {"YM6", "Sound", [] { return Ym(5); },
         "failed ERROR: Unable to write Sound/song_000.ym !| (Permission denied)"},
        {"AVI", "movies", [] { return Movie(3); }, "not started (Permission denied)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(c.folder, 0555);
        EXPECT_EQ(InChild({.asNobody = true}, c.body), c.result);
        ::chmod(c.folder, 0777);
        EXPECT_EQ(FilesIn(c.folder), 0);
    }
}

TEST_F(RecorderFailureTest, FullDisk) {
    // An empty movie is its header and an empty index (8 bytes): a disk that
    // holds only the header holds no closing index at all.
    ASSERT_EQ(Movie(0), "saved");
    const long header = long(ReadBytes("movies/movie.avi").size()) - 8;
    std::filesystem::remove("movies/movie.avi");
    const struct {
        const char* name;
        long limit;
        std::function<std::string()> body;
        std::string result;
        const char* file;
        bool kept;
    } cases[] = {
        {"screenshot", 50000, [] { return Screenshot(false); }, "failed shot/blank_000.bmp (File too large)",
         "shot/blank_000.bmp", false},
        {"WAV", 100000, [] { return Wav(50); }, "failed ERROR: Unable to write Sound/song_000.wav !| (File too large)",
         "Sound/song_000.wav", true},
        {"YM6", 100, [] { return Ym(50); }, "failed ERROR: Unable to write Sound/song_000.ym !| (File too large)",
         "Sound/song_000.ym", false},
        // A movie that cannot be finished is no movie: removed.
        {"AVI, no room for any index", header, [] { return Movie(20); }, "failed (File too large)", "movies/movie.avi",
         false},
        {"AVI", 3000000, [] { return Movie(20); }, "failed (File too large)", "movies/movie.avi", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InChild({.fileSizeLimit = c.limit}, c.body), c.result);
        EXPECT_EQ(ScratchDir::Exists(c.file), c.kept);
    }
    // The WAV keeps the samples written before the failure, with its header right.
    const Bytes wav = ReadBytes("Sound/song_000.wav");
    ASSERT_GT(wav.size(), 44u);
    ASSERT_LE(wav.size(), 100000u);
    EXPECT_EQ(wav[4] | wav[5] << 8 | wav[6] << 16 | wav[7] << 24, static_cast<int>(wav.size() - 8));
    std::string out;
    ASSERT_EQ(RunPython("import wave,sys\nw = wave.open(sys.argv[1])\nprint(w.getnframes() * 4 + 44)\n",
                        "Sound/song_000.wav", out),
              0)
        << out;
    EXPECT_EQ(out, std::to_string(wav.size()) + "\n");
    // The movie keeps its whole frames.
    ASSERT_EQ(
        RunCommand("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "
                   "movies/movie.avi",
                   out),
        0)
        << out;
    EXPECT_GE(std::atoi(out.c_str()), 5) << out;
}

// An outside reader's view of a recording: "whole" when the RIFF sizes, the
// chunks and (for a movie) the index and the header's frame count agree with
// the file and ffprobe reads every frame the header counts.
const char* const kWholeRiff = R"(
import struct, subprocess, sys, wave
path = sys.argv[1]
d = open(path, 'rb').read()
def bad(why):
    print('broken:', why, len(d)); sys.exit(0)
if len(d) < 12 or d[:4] != b'RIFF' or struct.unpack('<I', d[4:8])[0] + 8 != len(d):
    bad('RIFF size')
if d[8:12] == b'WAVE':
    w = wave.open(path)
    if 44 + w.getnframes() * w.getnchannels() * 2 != len(d): bad('data size')
    print('whole'); sys.exit(0)
top, p = {}, 12
while p + 8 <= len(d):
    cid, size = d[p:p + 4], struct.unpack('<I', d[p + 4:p + 8])[0]
    top[cid + (d[p + 8:p + 12] if cid == b'LIST' else b'')] = (p + 8, size)
    p += 8 + size + (size & 1)
if p != len(d) or b'LISTmovi' not in top or b'idx1' not in top: bad('chunks')
start, size = top[b'LISTmovi']
chunks, q = [], start + 4
while q < start + size:
    chunks.append(d[q:q + 4])
    q += 8 + struct.unpack('<I', d[q + 4:q + 8])[0] + 1 & ~1
at, isize = top[b'idx1']
if isize // 16 != len(chunks): bad('index entries')
frames = struct.unpack('<I', d[48:52])[0]
if frames != chunks.count(b'00db'): bad('header frames')
read = subprocess.run(['ffprobe', '-v', 'error', '-count_frames', '-select_streams', 'v', '-show_entries',
                       'stream=nb_read_frames', '-of', 'csv=p=0', path], capture_output=True, text=True).stdout
if read.strip() != str(frames): bad('ffprobe read ' + read.strip())
print('whole')
)";

// On a real file system that runs full (a tmpfs of the test's own) at every
// point of a recording, up to the closing index and header: each recording
// that stops leaves a whole file, shorter when the disk was full, or none.
TEST_F(RecorderFailureTest, FullFileSystemLeavesNoBrokenFile) {
    // A movie whose closing index is all that goes past a page of the file
    // system: the last frame's sound is cut to put the file's end 16 bytes
    // into a page, so that a disk full to that page holds every chunk but
    // not the index.
    ASSERT_EQ(Movie(6), "saved");
    const size_t unaligned = ReadBytes("movies/movie.avi").size();
    std::filesystem::remove("movies/movie.avi");
    const int lastSamples = Samples + int((16 + 4096 - unaligned % 4096) % 4096) / 2;
    ASSERT_LE(lastSamples, MixCapacity);
    const struct {
        const char* name;
        const char* folder;
        const char* file;
        std::function<std::string()> body;
    } cases[] = {
        {"AVI", "movies", "movies/movie.avi", [=] { return Movie(6, false, lastSamples); }},
        {"WAV", "Sound", "Sound/song_000.wav", [] { return Wav(50); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole recording's size with room enough.
        ASSERT_EQ(c.body().substr(0, 5), "saved");
        const size_t whole = ReadBytes(c.file).size();
        std::filesystem::remove(c.file);
        int shorter = 0;
        for (long room = long(whole) - 16 * 4096; room <= long(whole) + 4096; room += 4096) {
            SCOPED_TRACE("room " + std::to_string(room));
            FullTmpfs disk(whole + 0x100000, c.folder);
            if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
            ASSERT_TRUE(disk.Fill(size_t(std::max(room, 0L))));
            const std::string result = c.body();
            EXPECT_TRUE(room != long(whole) || ScratchDir::Exists(c.file))
                << "the recording that filled the disk is kept";
            if (!ScratchDir::Exists(c.file)) continue;
            std::string out;
            ASSERT_EQ(RunPython(kWholeRiff, c.file, out), 0) << out;
            EXPECT_EQ(out, "whole\n") << result;
            const size_t size = ReadBytes(c.file).size();
            EXPECT_EQ(result.substr(0, 5) == "saved", size == whole) << result;
            if (room == long(whole)) {
                // Room for everything but the file's last page: the movie's
                // closing index, the WAV's last samples.
                EXPECT_LT(size, whole);
                EXPECT_EQ(result.substr(0, 6), "failed");
                EXPECT_EQ(result.substr(result.size() - 25), "(No space left on device)") << result;
            }
            shorter += size < whole;
            std::filesystem::remove(c.file);
        }
        EXPECT_GT(shorter, 0) << "the disk never ran full";
    }
}

// Samples that still wait in the WAV's stream when the recording ends and
// find the disk full at the last flush: the recording is reported failed,
// with the reason, and not said to be saved.
TEST_F(RecorderFailureTest, WavWhoseLastFlushFailsIsReportedFailed) {
    FullTmpfs disk(256 * 1024, "Sound");
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    for (OsdLine& l : g_osdLines) l.active = false;
    SoundRecorder r(nullptr, true, false);
    std::vector<int16_t> s(2 * Samples, 1000);
    r.Feed(s.data(), Samples);
    ASSERT_NE(r.wavFile, nullptr);
    ASSERT_EQ(r.recorderState, 1);
    // Less than the stream's buffer: it waits there, counted as written.
    ASSERT_EQ(std::fwrite(s.data(), 4, 500, r.wavFile), 500u);
    r.wavDataBytes += 2000;
    ASSERT_TRUE(disk.Fill());
    EXPECT_FALSE(r.Finish());
    EXPECT_EQ(OsdText(), "ERROR: Unable to write Sound/song_000.wav !|");
    EXPECT_EQ(FailureReason(r.writeFailure.error, "no reason"), "No space left on device");
}

// A disk with room for new files but not for a byte more: the file is made
// and its first write fails. No empty file is left behind; a movie the user
// agreed to replace is written beside it, and the old one stays byte for
// byte.
TEST_F(RecorderFailureTest, AFileWhoseHeaderFindsNoRoomIsRemoved) {
    const struct {
        const char* name;
        const char* folder;
        const char* file;
        bool existing;
        std::function<std::string()> body;
        std::string result;
    } cases[] = {
        {"AVI", "movies", "movies/movie.avi", false, [] { return Movie(3); }, "not started (No space left on device)"},
        {"AVI replacing a file", "movies", "movies/movie.avi", true, [] { return Movie(3, true); },
         "not started (No space left on device)"},
        {"WAV", "Sound", "Sound/song_000.wav", false, [] { return Wav(5); },
         "failed ERROR: Unable to create Sound/song_000.wav !| (No space left on device)"},
    };
    const std::string old = "the user agreed to replace this";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullTmpfs disk(64 * 1024, c.folder);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        if (c.existing) ScratchDir::Write(c.file, old);
        ASSERT_TRUE(disk.Fill());
        EXPECT_EQ(c.body(), c.result);
        if (c.existing)
            EXPECT_EQ(ScratchDir::Read(c.file), old);
        else
            EXPECT_FALSE(ScratchDir::Exists(c.file));
        EXPECT_EQ(FilesIn(c.folder), c.existing ? 2 : 1);  // the filler, and the old file
    }
}

// A movie chosen to replace a device (here one like /dev/full, which opens
// and takes no byte) fails at its header, and its clean-up leaves the device
// node where it was: only a regular file the recording made is removed.
TEST_F(RecorderFailureTest, AMovieOntoADeviceLeavesTheDevice) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root; run the tests as root to check this";
    if (::mknod("movies/movie.avi", S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a device node: " << std::strerror(errno);
    EXPECT_EQ(Movie(3, true), "not started (No space left on device)");
    struct stat st {};
    ASSERT_EQ(::lstat("movies/movie.avi", &st), 0) << "the device node was removed";
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 7));
}

// A movie chosen to replace another user's FIFO in a folder others may write
// is not started, and the FIFO is not opened for writing: his reader,
// waiting at the other end, gets nothing. The start runs in a child held to
// a time limit, as a movie written into the FIFO would block once its
// buffer is full.
TEST_F(RecorderFailureTest, AMovieIsNotRecordedIntoAnotherUsersFifoInASharedFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a FIFO to another user needs root; run the tests as root";
    constexpr uid_t Stranger = 65533;
    ASSERT_EQ(::chmod("movies", 01777), 0);
    ASSERT_EQ(::mkfifo("movies/movie.avi", 0666), 0);
    ASSERT_EQ(::chown("movies/movie.avi", Stranger, Stranger), 0);
    const int reader = ::open("movies/movie.avi", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    EXPECT_EQ(InChild({.seconds = 10}, [] { return Movie(3, true); }),
              "not started (it is a FIFO that another user, " + AtomicFile::OwnerName(Stranger) +
                  ", put in a shared folder)");
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO was written";
    ::close(reader);
}

// Someone else puts a file of their own under the recording's name while it
// runs; the recording then fails to finish (a file size limit, in a child).
// Its clean-up removes its own file, which the name no longer names, and
// leaves theirs.
TEST_F(RecorderFailureTest, AFileSwappedInUnderTheNameIsNotRemoved) {
    ASSERT_EQ(Movie(0), "saved");
    const long header = long(ReadBytes("movies/movie.avi").size()) - 8;
    std::filesystem::remove("movies/movie.avi");
    const struct {
        const char* name;
        const char* file;
        long limit;
        std::function<std::string(const char* swap)> body;  // swap: renames their file over the recording's
    } cases[] = {
        // No room past the header: the frames fail, then the closing index.
        {"AVI", "movies/movie.avi", header,
         [](const char* swap) {
             AviRecorder r;
             if (!r.Start("movies/movie.avi", 50, false)) return "not started (" + r.FailureReason() + ")";
             std::vector<uint8_t> picture(MovieFrameBytes, 0x40);
             std::vector<int16_t> s(2 * Samples, 0);
             for (int f = 0; f < 3; ++f) r.AddFrame(picture.data(), MovieFrameBytes, s.data(), Samples);
             if (::rename(swap, "movies/movie.avi") != 0) return std::string("not swapped");
             return r.Stop() ? std::string("saved") : "failed (" + r.FailureReason() + ")";
         }},
        // Samples counted but still in the stream when the limit stops the
        // last flush: the length cannot be put right.
        {"WAV", "Sound/song_000.wav", 44 + 4 * Samples,
         [](const char* swap) {
             SoundRecorder r(nullptr, true, false);
             std::vector<int16_t> s(2 * Samples, 1000);
             r.Feed(s.data(), Samples);
             if (r.wavFile == nullptr || std::fwrite(s.data(), 4, 500, r.wavFile) != 500)
                 return std::string("not started");
             r.wavDataBytes += 2000;
             if (::rename(swap, "Sound/song_000.wav") != 0) return std::string("not swapped");
             return r.Finish() ? std::string("saved")
                               : "failed (" + FailureReason(r.writeFailure.error, "no reason") + ")";
         }},
    };
    const std::string theirs = "someone else's file";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir::Write("theirs", theirs);
        const std::string swap = std::filesystem::path(c.file).parent_path().string() + "/theirs";
        ASSERT_EQ(::rename("theirs", swap.c_str()), 0);
        EXPECT_EQ(InChild({.fileSizeLimit = c.limit}, [&] { return c.body(swap.c_str()); }), "failed (File too large)");
        EXPECT_EQ(ScratchDir::Read(c.file), theirs);
        EXPECT_EQ(FilesIn(std::filesystem::path(c.file).parent_path().c_str()), 1);
    }
}

// Whatever has a recorder's first name, the start takes the next number and
// leaves it as it was: a FIFO (opened to look at, it would block the start
// for ever), a file the user may not read (it would look free, and every
// start would then fail on it), a link that points nowhere (free to a
// reader, but a writer would follow it and make the file behind it), a
// folder. Each start runs in a child held to a time limit.
TEST_F(RecorderFailureTest, NamesAlreadyTaken) {
    Unprivileged::LetIn();
    const struct {
        const char* name;
        const char* first;
        std::function<std::string()> body;
        std::string result;
    } recorders[] = {
        {"screenshot", "shot/blank_000.bmp", [] { return Screenshot(false); }, "saved shot/blank_001.bmp"},
        {"WAV", "Sound/song_000.wav", [] { return Wav(5); }, "saved Sound/song_001.wav is saved.|"},
        // The YM6's name is chosen as its recording starts, long before its
        // file is made at the end: taken already then.
        {"YM6", "Sound/song_000.ym",
         [] {
             const std::string chosen = SoundRecorder(&g_ym, true, false).fileName;
             return "chose " + chosen + ", " + Ym(5);
         },
         "chose Sound/song_001.ym, saved Sound/song_001.ym is saved.|"},
    };
    const struct {
        const char* name;
        std::function<bool(const char*)> make;
        bool asNobody;  // root reads any file
    } taken[] = {
        {"a FIFO", [](const char* path) { return ::mkfifo(path, 0666) == 0; }, false},
        {"a file the user may not read",
         [](const char* path) {
             ScratchDir::Write(path, "private");
             return ::chmod(path, 0) == 0;
         },
         true},
        {"a link that points nowhere", [](const char* path) { return ::symlink("../victim", path) == 0; }, false},
        {"a folder", [](const char* path) { return ::mkdir(path, 0755) == 0; }, false},
    };
    for (const auto& t : taken) {
        for (const auto& r : recorders) {
            SCOPED_TRACE(std::string(r.name) + " after " + t.name);
            ASSERT_TRUE(t.make(r.first)) << std::strerror(errno);
            const std::string before = Describe(r.first);
            EXPECT_EQ(InChild({.asNobody = t.asNobody, .seconds = 30}, r.body), r.result);
            EXPECT_EQ(Describe(r.first), before);
            std::string second = r.first;
            second.replace(second.find("_000"), 4, "_001");
            EXPECT_EQ(Describe(second).substr(0, 5), "file ") << Describe(second);
            EXPECT_FALSE(ScratchDir::Exists("victim"));
            EmptyFolder("shot");
            EmptyFolder("Sound");
        }
    }

    ScratchDir::Write("movies/movie.avi", "keep");
    EXPECT_EQ(Movie(3), "not started (File exists)");
    EXPECT_EQ(ScratchDir::Read("movies/movie.avi"), "keep");
    EXPECT_EQ(Movie(3, true), "saved");  // the chooser asked first
    EXPECT_NE(ScratchDir::Read("movies/movie.avi"), "keep");
}

// A new file named through a link in the middle of its name, in a folder
// anyone may write, is made only where the link rule lets the name lead:
// through another user's link to a folder of root's nothing is made there
// (LinkRefused), and the clean-up of a recording removes nothing there
// either; through root's own link, or his link to a folder of his own, the
// file is made in the folder it leads to, and removed from it.
TEST_F(RecorderFailureTest, ANewFileIsNotMadeThroughAnotherUsersLinkInTheMiddleOfItsName) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "links of other users need root; run the tests as root";
    ASSERT_TRUE(SharedFolder::MakeMiddleLinkFolders());
    for (const SharedFolder::MiddleLink& r : SharedFolder::MiddleLinks) {
        SCOPED_TRACE(r.link);
        const std::string link = std::string("shared/") + r.link;
        ASSERT_TRUE(SharedFolder::Plant(link, std::filesystem::absolute(r.to).string(), r.owner));
        const std::string name = link + "/movie.avi";
        errno = 0;
        std::FILE* file = CreateNewFile(name.c_str());
        EXPECT_EQ(file != nullptr, r.followed);
        if (file == nullptr) {
            EXPECT_EQ(errno, AtomicFile::LinkRefused);
            // A file of root's there, that a recording's clean-up through
            // the link might take for its own.
            const std::string victim = std::string(r.to) + "/movie.avi";
            ScratchDir::Write(victim, "root's");
            std::FILE* own = std::fopen(victim.c_str(), "rb");
            ASSERT_NE(own, nullptr);
            RemoveMadeFile(name.c_str(), MadeFileOf(own));
            std::fclose(own);
            EXPECT_EQ(ScratchDir::Read(victim), "root's");
            std::filesystem::remove(victim);
        } else {
            EXPECT_EQ(FilesIn(r.to), 1);
            RemoveMadeFile(name.c_str(), MadeFileOf(file));
            std::fclose(file);
        }
        EXPECT_EQ(FilesIn(r.to), 0);
    }
}

// A name taken after the recorder chose it and before the file is made
// (someone else's file, a link that points nowhere) is passed by for the next
// free number, and the name the recorder reports is that of the file it
// wrote. The WAV's name is chosen and its file made as it starts (here a
// finished recorder starts again, to come in between); the YM6's name is
// chosen at the start and its file made at the end.
TEST_F(RecorderFailureTest, ANameTakenAfterTheChoiceIsPassedBy) {
    const struct {
        const char* name;
        std::function<bool(const char*)> take;
    } takers[] = {
        {"someone else's file",
         [](const char* path) {
             ScratchDir::Write(path, "theirs");
             return ScratchDir::Exists(path);
         }},
        {"a link that points nowhere", [](const char* path) { return ::symlink("../victim", path) == 0; }},
    };
    std::vector<int16_t> s(2 * Samples, 1000);
    for (const auto& t : takers) {
        SCOPED_TRACE(t.name);
        {
            SCOPED_TRACE("WAV");
            for (OsdLine& l : g_osdLines) l.active = false;
            SoundRecorder r(nullptr, true, false);
            ASSERT_TRUE(r.Finish());  // song_000.wav, empty
            for (OsdLine& l : g_osdLines) l.active = false;
            r.ChooseFileName(".wav");
            ASSERT_STREQ(r.fileName, "Sound/song_001.wav");
            ASSERT_TRUE(t.take("Sound/song_001.wav"));
            const std::string before = Describe("Sound/song_001.wav");
            r.BeginWriting();
            for (int f = 0; f < 5; ++f) r.Feed(s.data(), Samples);
            EXPECT_TRUE(r.Finish()) << OsdText() << Why(false, r.writeFailure.error);
            EXPECT_STREQ(r.fileName, "Sound/song_002.wav");
            EXPECT_EQ(OsdText(), "Sound/song_002.wav is saved.|");
            EXPECT_EQ(Describe("Sound/song_001.wav"), before);
            std::string out;
            ASSERT_EQ(
                RunPython("import wave,sys\nprint(wave.open(sys.argv[1]).getnframes())\n", "Sound/song_002.wav", out),
                0)
                << out;
            EXPECT_EQ(out, std::to_string(5 * Samples) + "\n");
        }
        {
            SCOPED_TRACE("YM6");
            for (OsdLine& l : g_osdLines) l.active = false;
            g_ym.regs[7] = 0x3E;
            g_ym.regs[8] = 0x0F;
            SoundRecorder r(&g_ym, true, false);
            ASSERT_STREQ(r.fileName, "Sound/song_000.ym");
            for (int f = 0; f < 5; ++f) r.Feed(s.data(), Samples);
            // Both the chosen name and the next one taken by the end.
            ASSERT_TRUE(t.take("Sound/song_000.ym"));
            ScratchDir::Write("Sound/song_001.ym", "theirs too");
            const std::string before = Describe("Sound/song_000.ym");
            EXPECT_TRUE(r.Finish()) << OsdText() << Why(false, r.writeFailure.error);
            EXPECT_STREQ(r.fileName, "Sound/song_002.ym");
            EXPECT_EQ(OsdText(), "Sound/song_002.ym is saved.|");
            EXPECT_EQ(Describe("Sound/song_000.ym"), before);
            EXPECT_EQ(ScratchDir::Read("Sound/song_001.ym"), "theirs too");
            // The song's name in the file is the file's own.
            const Bytes ym = ReadBytes("Sound/song_002.ym");
            ASSERT_GT(ym.size(), 34u);
            EXPECT_EQ(std::string(ym.begin(), ym.begin() + 12), "YM6!LeOnArD!");
            EXPECT_STREQ(reinterpret_cast<const char*>(ym.data()) + 34, "Sound/song_002.ym");
        }
        EXPECT_FALSE(ScratchDir::Exists("victim"));
        EmptyFolder("Sound");
    }
}

// Samples counted as written but still in the stream when a file size limit
// stops the last flush: the WAV's length cannot be set to what its header
// would claim, so the file is no recording and is removed (in a child, the
// limit its own).
TEST_F(RecorderFailureTest, AWavWhoseLengthCannotBeSetIsRemoved) {
    const std::string result = InChild({.fileSizeLimit = 44 + 4 * Samples}, [] {
        SoundRecorder r(nullptr, true, false);
        std::vector<int16_t> s(2 * Samples, 1000);
        r.Feed(s.data(), Samples);
        if (r.wavFile == nullptr || std::fwrite(s.data(), 4, 500, r.wavFile) != 500) return std::string("not started");
        r.wavDataBytes += 2000;
        return r.Finish() ? std::string("saved") : "failed (" + FailureReason(r.writeFailure.error, "no reason") + ")";
    });
    EXPECT_EQ(result, "failed (File too large)");
    if (ScratchDir::Exists("Sound/song_000.wav")) {
        const Bytes wav = ReadBytes("Sound/song_000.wav");
        ADD_FAILURE() << "left behind: " << wav.size() << " bytes, its header claims "
                      << (wav.size() >= 8 ? (wav[4] | wav[5] << 8 | wav[6] << 16 | uint32_t{wav[7]} << 24) + 8 : 0);
    }
    EXPECT_EQ(FilesIn("Sound"), 0);
}

}  // namespace
}  // namespace RecorderTest
