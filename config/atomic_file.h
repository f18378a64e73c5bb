// Whole-file replacement for every file the programs write whole (settings,
// the settings registry, snapshots, disk images): the new contents go to a
// temporary file beside the target, which is then renamed over it, so a crash
// or a full disk never leaves a half-written file behind. A path that is a
// symbolic link keeps its link: the file the link leads to gets the contents,
// but a link that another user put in a shared folder is never followed. A
// file the user marked read-only, or may not write, or one that is no regular
// file (a device, a FIFO) is never replaced. The new file keeps the old one's
// access list and other extended attributes. The signals that end the
// program wait while the temporary file exists, so no end the program sees
// leaves it behind.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace AtomicFile {

// Which file a name led to when it was read, and how it was then: the
// replace of a file that was loaded writes only while the name still leads
// to that same file and no other program has written into it since.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    // The size and the time the contents last changed, in nanoseconds: a
    // write into the file changes one of them at least.
    off_t size = 0;
    int64_t modifiedNs = 0;
};

// The file an open descriptor reads, as it is now (unknown when fstat fails
// or it is no regular file).
FileId IdOf(int fd);

// The errno value a replace gives when the name no longer leads to the file
// that was loaded (it was renamed, removed, or another file or a link took
// its name); ChangedText says it in words.
inline constexpr int ChangedFile = ESTALE;
inline constexpr const char* ChangedText = "the name now leads to another file than the one loaded";
// The errno value a replace gives when the name still leads to the file that
// was loaded but its size or modification time is no longer the one it had:
// another program wrote into it. ModifiedText says it in words.
inline constexpr int ModifiedFile = ECANCELED;
inline constexpr const char* ModifiedText = "the file was changed by another program since it was read";
// The reason for ReadOnly, in words.
inline constexpr const char* ReadOnlyText = "it is marked read-only";
// The errno value of a path that is, or leads through, a link that another
// user put in a sticky folder all may write (a shared /tmp), as the system
// gives when it protects links; LinkRefusedText and LinkOnTheWayText say it
// in words, for the path's own name and for a link further on.
inline constexpr int LinkRefused = EACCES;
inline constexpr const char* LinkRefusedText = "it is a link that another user put in a shared folder";
inline constexpr const char* LinkOnTheWayText = "it leads through a link that another user put in a shared folder";
// The errno value of a file that is there but is no regular file, nor a
// folder (a device, a FIFO, a socket): a rename would put a file in its
// place. NotRegularText says it in words.
inline constexpr int NotRegular = ENOTSUP;
inline constexpr const char* NotRegularText = "it is not a regular file";

// Why the file at target (a path with no link to follow, as Target gives)
// may not be replaced: 0 when it may, or when nothing is there yet; else
//   NotRegular: a device, a FIFO or a socket; EISDIR: a folder;
//   EACCES with ReadOnly set: a file with no write bit for anyone, the
//          user's own write protection, which holds for root too;
//   EACCES, EROFS: a file this user may not write;
//   EPERM: a file in a sticky folder (a shared /tmp) that is neither this
//          user's nor in a folder of this user's, which no rename may replace.
// A folder that takes no new files is not looked at: the replace says so.
int Refusal(const std::string& target, bool* readOnly = nullptr);
// The reason of Refusal in words.
std::string RefusalText(int error, bool readOnly);
// Why the file that path ends at may not be replaced, in words; empty when
// it may, when nothing is there, or when its links never end. A path that
// is, or leads through, a link Target does not follow says so.
std::string RefusalOf(const std::string& path);

// The file a path ends at: while the path names a symbolic link, the link's
// target (a relative one taken from the link's folder), at most 40 links deep.
// A target that does not exist yet is the file to be made. A link in a sticky
// folder that all may write is followed only when it is this user's (the
// effective one's) or the folder's owner's, as the system protects links
// when asked to (fs.protected_symlinks), whatever the machine's setting and
// for root too: another user's link there could lead a write anywhere. A link
// the system keeps on /proc for an open file that has no name (as
// /dev/stdout is for a pipe: "pipe:[N]") is where the path ends. Empty, with
// errno ELOOP, when the links do not end, or LinkRefused at a link that may
// not be followed.
std::string Target(const std::string& path);

// The folder a path lies in ("." for a bare name).
std::string FolderOf(const std::string& path);

// Replaces (or creates) the file that path ends at with bytes, keeping the
// permissions of a file that is there, its owner and group where the
// process may set them (as root may), its access list and its other extended
// attributes. False, with the old file untouched, when any step fails; errno
// then holds the reason of the first step that failed. A path that Target
// does not follow (LinkRefused) and a file that Refusal refuses are not
// replaced (its errno), nor is a file whose access list cannot be copied onto
// the new one (the errno of that copy). An other attribute that cannot be
// copied (one this user may not set) is named on standard error, and the
// replace goes on. With `loaded` known, the file the path ends at must be
// that file, when the replace begins and again just before the rename, with
// the size and modification time it had: else ChangedFile (another file) or
// ModifiedFile (the same file, written since), and nothing is written through
// the name. `written`, when given, learns the new file that took the name, as
// it is once written. `why`, when given, learns
// the reason of a failure in words; without it, an access list that cannot
// be copied is told on standard error, as errno alone would not say so.
bool Write(const std::string& path, std::string_view bytes, const FileId& loaded = {}, FileId* written = nullptr,
           std::string* why = nullptr);
bool Write(const std::string& path, const uint8_t* bytes, size_t count, const FileId& loaded = {},
           FileId* written = nullptr, std::string* why = nullptr);

// The signals whose default action ends the program and that a terminal or
// another process sends (SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM,
// SIGUSR1, SIGUSR2): a program removes its temporary files at each.
void AddEndingSignals(sigset_t& set);

// Holds the ending signals back in this thread while it lives; they are
// delivered when it ends. For the time a file that no one else would remove
// exists.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t before_;
    bool held_ = false;
};

// Writes all of bytes to an open file, again after an interrupted write;
// false, with errno telling why, when a write fails (ENOSPC when one takes
// nothing: the disk is full).
bool WriteAll(int fd, std::string_view bytes);

// Reads a whole file; false, with errno telling why, when it does not open,
// is no regular file (ENOENT, as a missing one), cannot be read or holds more
// than `limit` bytes (EFBIG).
bool Read(const std::string& path, std::string& bytes, size_t limit = SIZE_MAX);

}  // namespace AtomicFile
