// A movie the user agreed to replace: only the file the name led to when the
// user agreed is replaced, and only by a whole movie. A name that comes to
// lead elsewhere while the compression dialog is open or while the movie
// records (a link put in its place, another file renamed over it, another
// user's link in a shared folder) is written through not at all; a full disk
// leaves the old movie byte for byte; a finished movie takes the old one's
// place with its owner, group and mode, or goes into the file itself where a
// file is bound over the name.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "files/links.h"
#include "recorders/avi_recorder.h"
#include "recorders/new_file.h"
#include "recorders/screenshot.h"
#include "tests/full_tmpfs.h"
#include "tests/mounts.h"
#include "tests/recorders/recorder_fixture.h"
#include "tests/shared_folder.h"
#include "tests/test_dir.h"
#include "tests/unprivileged.h"

namespace RecorderTest {
namespace {

namespace fs = std::filesystem;

constexpr int Samples = 882;

std::string OldMovie(size_t size) {
    std::string old(size, '\0');
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i * 7 + i / 300);
    return old;
}

// What came of a movie of full frames that replaces `path`: "saved", "failed
// (REASON)" or "not started (REASON)". `inDialog` runs while the compression
// dialog is open, `whileRecording` after the third frame.
std::string ReplaceMovie(const std::string& path, int frames, const std::function<void()>& inDialog = {},
                         const std::function<void()>& whileRecording = {}) {
    AviRecorder r;
    const CompressionAsk ask = [&](CompressOptions& o) {
        o.handler = MakeFourCc("DIB ");
        if (inDialog) inDialog();
        return true;
    };
    if (!r.Start(path.c_str(), 50, true, ask)) return "not started (" + r.FailureReason() + ")";
    std::vector<uint8_t> picture(MovieFrameBytes, 0x40);
    std::vector<int16_t> s(2 * Samples, 0);
    for (int f = 0; f < frames; ++f) {
        if (f == 3 && whileRecording) whileRecording();
        r.AddFrame(picture.data(), MovieFrameBytes, s.data(), Samples);
    }
    return r.Stop() ? "saved" : "failed (" + r.FailureReason() + ")";
}

// The pictures ffprobe reads in a movie; -1 when it reads none.
int FramesIn(const std::string& path) {
    std::string out;
    if (RunCommand("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of "
                   "csv=p=0 '" + path + "'",
                   out) != 0)
        return -1;
    return out.empty() ? -1 : std::atoi(out.c_str());
}

// The new file a movie that replaces `name` was written to, where one is
// left beside it; else empty.
std::string LeftBeside(const std::string& name) {
    const fs::path at(name);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(at.parent_path(), ec)) {
        const std::string entry = e.path().filename().string();
        if (entry.size() > at.filename().string().size() + 1 && entry.starts_with(at.filename().string() + "."))
            return e.path().string();
    }
    return {};
}

int FilesIn(const char* folder) {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
}

// `text` with every KEPT replaced by `kept`.
std::string WithKept(std::string text, const std::string& kept) {
    for (size_t at; (at = text.find("KEPT")) != std::string::npos;) text.replace(at, 4, kept);
    return text;
}

// Every entry below the folders and files given, as it stands: its kind,
// inode, owner, mode, time of change, and its bytes (their count and hash)
// or what the link says.
// Equal twice when nothing there was written, made, removed or changed.
std::map<std::string, std::string> State(const std::vector<std::string>& roots) {
    std::map<std::string, std::string> state;
    auto look = [&state](const fs::path& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return;
        char text[160];
        std::snprintf(text, sizeof text, "mode %o owner %u inode %lu changed %ld.%09ld ", st.st_mode,
                      unsigned(st.st_uid), static_cast<unsigned long>(st.st_ino), static_cast<long>(st.st_ctim.tv_sec),
                      st.st_ctim.tv_nsec);
        std::error_code ec;
        const std::string bytes = S_ISREG(st.st_mode) ? ScratchDir::Read(p.string()) : std::string();
        state[p.string()] = text + (S_ISLNK(st.st_mode) ? "link to " + fs::read_symlink(p, ec).string()
                                                        : std::to_string(bytes.size()) + " bytes, hash " +
                                                              std::to_string(std::hash<std::string>()(bytes)));
    };
    for (const std::string& root : roots) {
        look(root);
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(root, ec)))
            for (const auto& e : fs::recursive_directory_iterator(root, ec)) look(e.path());
    }
    return state;
}

// What WithOwnMounts gives when the child cannot mount as it must.
constexpr const char* kCannotMount = "cannot mount here: ";

// Runs body in a child with mounts of its own, as root makes them for a
// container: what it binds, no other process sees, and it goes with the
// child. Gives what body gives, or kCannotMount and why.
std::string WithOwnMounts(const std::function<std::string()>& body) {
    return Unprivileged::InChild(
        [] {
            if (::unshare(CLONE_NEWNS) != 0) return kCannotMount + std::string("unshare: ") + std::strerror(errno);
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return kCannotMount + std::string("making the mounts private: ") + std::strerror(errno);
            return std::string();
        },
        body, 120);
}

// A movie of full frames that replaces `chosen`, recorded in a child of
// mounts of its own where `source` is bound over the name: as ReplaceMovie
// gives it, or kCannotMount and why.
std::string ReplaceBoundMovie(const std::string& source, const std::string& chosen, int frames,
                              const std::function<void()>& whileRecording = {}) {
    return WithOwnMounts([&] {
        const BoundFile bound(source, chosen);
        if (!bound.Bound()) return kCannotMount + bound.Why();
        return ReplaceMovie(chosen, frames, {}, whileRecording);
    });
}

uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

class MovieReplaceTest : public RecorderFixture {
protected:
    void TearDown() override { ResetFolders(); }
    // The movies folder empty again, and no shared folder.
    static void ResetFolders() {
        std::error_code ec;
        for (const char* folder : {"movies", "shared"}) fs::remove_all(folder, ec);
        fs::create_directory("movies", ec);
    }
};

// The name comes to lead elsewhere after the user agreed to replace the
// movie: in the compression dialog the recording does not start; while it
// records, the finished movie replaces nothing and is kept in its new file,
// which the reason names. Either way nothing the name leads to, nor the old
// movie, nor the link, is touched, and no other file is left.
TEST_F(MovieReplaceTest, ANameThatNoLongerLeadsToTheChosenMovieIsNotWritten) {
    const std::string old = OldMovie(100000), victim = "someone else's file";
    // The movie renamed away and a link to another file put in its place.
    const auto linkToAnother = [] {
        ASSERT_EQ(::rename("movies/movie.avi", "movies/moved.avi"), 0);
        ASSERT_EQ(::symlink("../victim", "movies/movie.avi"), 0);
    };
    const auto otherRenamedOver = [] {
        ScratchDir::Write("movies/other", "another file of the folder");
        ASSERT_EQ(::rename("movies/other", "movies/movie.avi"), 0);
    };
    // Another user's link in the shared folder, to the movie itself: the
    // file it ends at is the one chosen, but the link is not followed.
    const auto strangersLink = [] {
        ASSERT_EQ(::rename("shared/movie.avi", "shared/moved.avi"), 0);
        ASSERT_TRUE(SharedFolder::Plant("shared/movie.avi", "moved.avi", SharedFolder::Stranger));
    };
    const std::string notChosen = NotChosenText, refused = SharedFolder::TheirLinkText(SharedFolder::Stranger);
    const struct {
        const char* name;
        const char* path;
        bool shared;  // the movie lies in a shared folder (root gives the link away)
        std::function<void()> swap;
        bool inDialog;       // else while recording
        std::string result;  // KEPT: the new file left beside the name
    } cases[] = {
        {"a link to another file, in the dialog", "movies/movie.avi", false, linkToAnother, true,
         "not started (" + notChosen + ")"},
        {"another file renamed over it, in the dialog", "movies/movie.avi", false, otherRenamedOver, true,
         "not started (" + notChosen + ")"},
        {"another user's link in a shared folder, in the dialog", "shared/movie.avi", true, strangersLink, true,
         "not started (" + refused + ")"},
        {"a link to another file, while recording", "movies/movie.avi", false, linkToAnother, false,
         "failed (" + notChosen + "; nothing was replaced; the movie is kept in KEPT)"},
        {"another user's link in a shared folder, while recording", "shared/movie.avi", true, strangersLink, false,
         "failed (" + refused + "; nothing was replaced; the movie is kept in KEPT)"},
    };
    constexpr int Frames = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shared && !Unprivileged::Root()) {
            std::printf("skipped: %s: giving a link to another user needs root\n", c.name);
            continue;
        }
        ResetFolders();
        ScratchDir::Write("victim", victim);
        if (c.shared) {
            ASSERT_TRUE(SharedFolder::Make("shared", 0));
        }
        ScratchDir::Write(c.path, old);
        const std::vector<std::string> roots = {"movies", "shared", "victim"};
        std::map<std::string, std::string> swapped;
        const std::function<void()> swap = [&] {
            c.swap();
            swapped = State(roots);
        };
        const std::function<void()> none;
        const std::string result = ReplaceMovie(c.path, Frames, c.inDialog ? swap : none, c.inDialog ? none : swap);
        const std::string kept = LeftBeside(c.path);
        EXPECT_EQ(result, WithKept(c.result, kept));
        std::map<std::string, std::string> now = State(roots);
        if (!c.inDialog) {
            // The new file is the one entry that changed: it holds the movie.
            EXPECT_EQ(kept.empty() ? -1 : FramesIn(kept), Frames - 2);
            now.erase(kept);
            swapped.erase(kept);
        }
        // The old movie where it was moved to, the link, what it leads to
        // and the folders are as the swap left them.
        EXPECT_EQ(now, swapped);
    }
}

// A full disk never costs the old movie: a movie that cannot start (no room
// for its header) leaves nothing beside it; one that runs out of room midway
// is finished shorter in its new file, which the reason names; one whose
// old file is bound over the name from a full disk is not copied into it.
// The old movie stays byte for byte each time.
TEST_F(MovieReplaceTest, AFullDiskLeavesTheOldMovieWhole) {
    const struct {
        const char* name;
        size_t disk;  // the tmpfs's size
        size_t room;  // left on it
        bool bound;   // the old movie lies on the tmpfs and is bound over the name; else the folder is the tmpfs
        size_t old;   // the old movie's size
        int frames;
        std::string result;  // KEPT: the new file left beside the name
    } cases[] = {
        {"no room for the header", 64 * 1024, 0, false, 20000, 3, "not started (No space left on device)"},
        {"no room midway", 4 << 20, 1500 * 1024, false, 100000, 20,
         "failed (No space left on device; what was recorded is kept in KEPT, and movies/movie.avi is left as it "
         "was)"},
        {"no room in the file bound over the name", 256 * 1024, 0, true, 100000, 5,
         "failed (there is no room for the movie in movies/movie.avi: No space left on device; movies/movie.avi is "
         "left as it was; the movie is kept in KEPT)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string old = OldMovie(c.old);
        FullTmpfs disk(c.disk, c.bound ? "" : "movies");
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        std::unique_ptr<BoundFile> bound;
        if (c.bound) {
            ScratchDir::Write(disk.File("old.avi"), old);
            bound = std::make_unique<BoundFile>(disk.File("old.avi"), "movies/movie.avi");
            if (!bound->Bound()) GTEST_SKIP() << bound->Why();
        } else {
            ScratchDir::Write("movies/movie.avi", old);
        }
        ASSERT_TRUE(disk.Fill(c.room));
        const std::string result = ReplaceMovie("movies/movie.avi", c.frames);
        const std::string kept = LeftBeside("movies/movie.avi");
        EXPECT_EQ(result, WithKept(c.result, kept));
        EXPECT_TRUE(ScratchDir::Read("movies/movie.avi") == old);
        if (c.bound) {
            EXPECT_TRUE(ScratchDir::Read(disk.File("old.avi")) == old);
        }
        const bool keeps = c.result.find("KEPT") != std::string::npos;
        EXPECT_EQ(!kept.empty(), keeps);
        if (keeps) {
            // A whole movie, of every frame that found room.
            const int frames = FramesIn(kept);
            EXPECT_GE(frames, 1);
            EXPECT_TRUE(c.bound ? frames == c.frames - 2 : frames < c.frames - 2) << frames;
        }
        // The old movie, what was kept, and the filler where the folder is the disk.
        EXPECT_EQ(FilesIn("movies"), 1 + keeps + !c.bound);
        bound.reset();
        ResetFolders();
    }
}

// A movie recorded whole takes the old one's place: a new file at the name,
// with the old one's owner, group and mode (another user's and 0640 where
// the test runs as root); the file a link of the user's own leads to, the
// link kept. It is copied into the old file itself, whose inode stays, where
// a file is bound over the name, and where the new file cannot be given the
// old one's owner (in a user namespace that does not map it). Nothing is
// left beside it.
TEST_F(MovieReplaceTest, AWholeMovieTakesTheOldOnesPlace) {
    const std::string old = OldMovie(100000);
    const struct {
        const char* name;
        const char* path;  // chosen
        const char* file;  // where the movie goes
        bool bound;
        bool ownNamespace;
        mode_t mode;
        bool sameInode;
    } cases[] = {
        {"a file", "movies/movie.avi", "movies/movie.avi", false, false, 0640, false},
        {"a link of the user's own", "movies/link.avi", "movies/movie.avi", false, false, 0640, false},
        {"a file bound over the name", "movies/movie.avi", "movies/movie.avi", true, false, 0640, true},
        // Writable for the namespace's root, to whom the file is nobody's.
        {"a file whose owner a new file cannot be given", "movies/movie.avi", "movies/movie.avi", false, true, 0666,
         true},
    };
    constexpr int Frames = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<BoundFile> bound;
        const std::string source = TestDir::File("bound.avi");
        if (c.bound) {
            ScratchDir::Write(source, old);
            bound = std::make_unique<BoundFile>(source, c.file);
            if (!bound->Bound()) {
                std::printf("skipped: %s: %s\n", c.name, bound->Why().c_str());
                continue;
            }
        } else {
            ScratchDir::Write(c.file, old);
            if (std::string(c.path) != c.file) {
                ASSERT_EQ(::symlink(fs::path(c.file).filename().c_str(), c.path), 0);
            }
        }
        if (c.ownNamespace && !Unprivileged::Root()) {
            std::printf("skipped: %s: giving a file to another user needs root\n", c.name);
            continue;
        }
        if (Unprivileged::Root()) {
            ASSERT_EQ(::chown(c.file, Unprivileged::Uid, Unprivileged::Gid), 0);
        }
        ::chmod(c.file, c.mode);
        struct stat before {};
        ASSERT_EQ(::stat(c.file, &before), 0);
        const int entries = FilesIn("movies");

        const std::string result =
            c.ownNamespace ? Unprivileged::InOwnUserNamespace([&] { return ReplaceMovie(c.path, Frames); }) : ReplaceMovie(c.path, Frames);
        if (result.starts_with(Unprivileged::kNoUserNamespace)) {
            std::printf("skipped: %s: %s\n", c.name, result.c_str());
            ResetFolders();
            continue;
        }
        EXPECT_EQ(result, "saved");
        struct stat after {};
        ASSERT_EQ(::stat(c.file, &after), 0);
        EXPECT_EQ(FramesIn(c.path), Frames - 2);
        EXPECT_EQ(after.st_ino == before.st_ino, c.sameInode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (c.bound) {
            EXPECT_TRUE(ScratchDir::Read(source) == ScratchDir::Read(c.file));
        }
        if (std::string(c.path) != c.file) {
            EXPECT_EQ(fs::read_symlink(c.path), fs::path(c.file).filename());
        }
        EXPECT_EQ(FilesIn("movies"), entries);
        bound.reset();
        ResetFolders();
    }
}

// In a folder others may write (a group's, setgid 2775), the name of the new
// file can be taken from it while the movie records: the file renamed away,
// or removed, and a file of someone else's put at its name. That name is then
// neither renamed over the old movie nor removed: the old movie stays byte
// for byte and the other file at the name with its bytes, and the movie is
// not saved, the reason saying where it went. A movie copied into a file
// bound over the name is read from its own file, whatever its name: it is
// saved, and the other file still stays.
TEST_F(MovieReplaceTest, ANewFileWhoseNameWasTakenIsNeitherRenamedNorRemoved) {
    const std::string old = OldMovie(100000), others = "a file of someone else's";
    const std::string notSaved = "; the movie was not saved, and movies/movie.avi is left as it was)";
    const struct {
        const char* name;
        const char* away;  // where the new file is renamed to; null: removed
        bool bound;        // the old movie is bound over the name
        std::string result;  // KEPT: the new file's name
    } cases[] = {
        {"renamed in its folder", "movies/away.avi", false,
         "failed (another file took the name of the temporary file KEPT; the file written is now movies/away.avi" +
             notSaved},
        {"renamed out of its folder", "away.avi", false,
         "failed (another file took the name of the temporary file KEPT; the file written was moved out of movies" +
             notSaved},
        {"removed", nullptr, false,
         "failed (another file took the name of the temporary file KEPT; the file written was removed" + notSaved},
        {"renamed, the old movie bound over the name", "movies/away.avi", true, "saved"},
    };
    constexpr int Frames = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = TestDir::File("bound.avi");
        ScratchDir::Write(c.bound ? source : "movies/movie.avi", old);
        const std::function<void()> takeTheName = [&c, &others] {
            const std::string temp = LeftBeside("movies/movie.avi");
            if (c.away != nullptr)
                ::rename(temp.c_str(), c.away);
            else
                ::unlink(temp.c_str());
            ScratchDir::Write(temp, others);
        };
        const std::string result = c.bound ? ReplaceBoundMovie(source, "movies/movie.avi", Frames, takeTheName)
                                           : ReplaceMovie("movies/movie.avi", Frames, {}, takeTheName);
        if (result.starts_with(kCannotMount)) {
            std::printf("skipped: %s: %s\n", c.name, result.c_str());
            ResetFolders();
            continue;
        }
        const std::string temp = LeftBeside("movies/movie.avi");
        EXPECT_FALSE(temp.empty());
        EXPECT_EQ(result, WithKept(c.result, temp));
        EXPECT_EQ(ScratchDir::Read(temp), others);
        if (c.bound) {
            EXPECT_EQ(FramesIn(source), Frames - 2);
        } else {
            EXPECT_TRUE(ScratchDir::Read("movies/movie.avi") == old);
        }
        // The movie, whole, where the reason says it went.
        if (c.away != nullptr) {
            EXPECT_EQ(FramesIn(c.away), Frames - 2);
        }
        const bool awayInFolder = c.away != nullptr && std::string(c.away).starts_with("movies/");
        EXPECT_EQ(FilesIn("movies"), 2 + awayInFolder);
        std::error_code ec;
        fs::remove("away.avi", ec);
        ResetFolders();
    }
}

// An old movie bound over the name (a single file bound into a container)
// that is longer than the new one ends where the new movie ends once the
// movie is copied into it: no tail of the old movie is left behind, which
// would make the file longer than its RIFF says.
TEST_F(MovieReplaceTest, AMovieCopiedIntoALongerBoundFileEndsWhereTheMovieEnds) {
    constexpr int Frames = 10;
    const std::string old = OldMovie(8 << 20), source = TestDir::File("bound.avi");
    ScratchDir::Write(source, old);
    const std::string result = ReplaceBoundMovie(source, "movies/movie.avi", Frames);
    if (result.starts_with(kCannotMount)) GTEST_SKIP() << result;
    EXPECT_EQ(result, "saved");
    const std::string movie = ScratchDir::Read(source);
    ASSERT_GE(movie.size(), 8u);
    EXPECT_LT(movie.size(), old.size());
    EXPECT_EQ(movie.substr(0, 4), "RIFF");
    EXPECT_EQ(movie.size(), size_t{Le32(movie, 4)} + 8);
    EXPECT_EQ(FramesIn(source), Frames - 2);
}

}  // namespace
}  // namespace RecorderTest
