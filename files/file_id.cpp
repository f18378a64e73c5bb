// The file that was read, and whether it is still as it was.
#include "files/file_id.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "files/open_folder.h"
#include "files/whole_file.h"

namespace AtomicFile {

int64_t ModifiedNs(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

FileId IdOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {st.st_dev, st.st_ino, true, st.st_size, ModifiedNs(st), nullptr};
}

FileId Remember(FileId id, std::string_view contents) {
    id.contents = std::make_shared<const std::string>(contents);
    return id;
}

namespace {

// Whether the file st describes, which fd reads, is the one loaded as it was.
int Compare(int fd, const struct stat& st, const FileId& loaded) {
    if (!S_ISREG(st.st_mode) || st.st_dev != loaded.device || st.st_ino != loaded.inode) return ChangedFile;
    if (st.st_size != loaded.size || ModifiedNs(st) != loaded.modifiedNs) return ModifiedFile;
    if (!loaded.contents) return 0;
    if (loaded.contents->size() != size_t(st.st_size)) return ModifiedFile;
    std::string now;
    if (!ReadAll(fd, now, loaded.contents->size())) return errno != 0 ? errno : EIO;
    return now == *loaded.contents ? 0 : ModifiedFile;
}

}  // namespace

int StillLoaded(int fd, const FileId& loaded) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    return Compare(fd, st, loaded);
}

int StillLoaded(const OpenFolder& folder, const FileId& loaded) {
    struct stat st {};
    if (folder.Look(folder.Name(), st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != loaded.device ||
        st.st_ino != loaded.inode)
        return ChangedFile;
    if (!loaded.contents) return Compare(-1, st, loaded);
    // The contents are read through a descriptor of the very file looked at.
    const int fd = folder.OpenFile(folder.Name(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return errno == ELOOP || errno == ENOENT ? ChangedFile : errno;
    const int result = StillLoaded(fd, loaded);
    ::close(fd);
    return result;
}

std::string NotLoadedText(int changed) {
    if (changed == ModifiedFile) return ModifiedText;
    if (changed == ChangedFile) return ChangedText;
    return std::string("its contents cannot be read to compare them with those loaded: ") + std::strerror(changed);
}

}  // namespace AtomicFile
