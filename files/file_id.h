// Which file a name led to when it was read, and what it held: a write-back
// of a file that was loaded goes only to that same file, and only while no
// other program has written into it since. Sizes and times alone miss a write
// whose time was set back afterwards (cp -p, rsync -t, touch -d) and one in
// the same tick of a file system with coarse times (whole seconds, FAT's two),
// so the contents read are compared as well.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace AtomicFile {

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    // The size and the time the contents last changed, in nanoseconds: a
    // write into the file changes one of them at least, unless the time is
    // set back or the file system keeps no finer time than the write's.
    off_t size = 0;
    int64_t modifiedNs = 0;
    // The bytes read from the file, when they were kept: any difference from
    // them is another program's write, whatever the times say.
    std::shared_ptr<const std::string> contents;
};

// The file an open descriptor reads, as it is now (unknown when fstat fails
// or it is no regular file). No contents: Remember adds them.
FileId IdOf(int fd);
// `id` with the bytes that were read from its file.
FileId Remember(FileId id, std::string_view contents);

// The errno value a write gives when the name no longer leads to the file
// that was loaded (it was renamed, removed, or another file or a link took
// its name); ChangedText says it in words.
inline constexpr int ChangedFile = ESTALE;
inline constexpr const char* ChangedText = "the name now leads to another file than the one loaded";
// The errno value a write gives when the name still leads to the file that
// was loaded but it no longer holds what was read: another program wrote
// into it. ModifiedText says it in words.
inline constexpr int ModifiedFile = ECANCELED;
inline constexpr const char* ModifiedText = "the file was changed by another program since it was read";

class OpenFolder;

// Whether the file at the name of an open folder is still the file that was
// loaded, as it was: 0 when it is, else ChangedFile, ModifiedFile, or the
// errno of a read of its contents that failed.
int StillLoaded(const OpenFolder& folder, const FileId& loaded);
// The same for a descriptor of the file, opened for reading too.
int StillLoaded(int fd, const FileId& loaded);
// A reason of StillLoaded in words.
std::string NotLoadedText(int changed);

int64_t ModifiedNs(const struct stat& st);

}  // namespace AtomicFile
