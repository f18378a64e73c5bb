// A new file for changes that could not go to their file.
#include "files/kept_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "files/ending_signals.h"
#include "files/links.h"
#include "files/whole_file.h"

namespace AtomicFile {

namespace {

// Makes a new file in folder named after name; its path, or empty with
// errno.
std::string MakeIn(const OpenFolder& folder, const std::string& name, std::string_view bytes) {
    const size_t dot = name.find_last_of('.');
    const bool hasEnd = dot != std::string::npos && dot > 0;
    std::string stem = hasEnd ? name.substr(0, dot) : name;
    const std::string end = hasEnd ? name.substr(dot) : "";
    char when[32];
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    std::strftime(when, sizeof when, ".unsaved-%Y%m%d-%H%M%S", &local);
    const size_t limit = folder.NameMax();
    const size_t room = std::strlen(when) + 4 + end.size();  // "-NNN" at most
    if (limit > room && stem.size() > limit - room) stem.resize(limit - room);
    const std::string prefix = stem + when;
    for (int n = 1; n < 1000; ++n) {
        const std::string file = prefix + (n == 1 ? "" : "-" + std::to_string(n)) + end;
        const int fd = folder.OpenFile(file, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        const bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
        const int error = errno;
        if (::close(fd) != 0 || !ok) {
            const int why = ok ? errno : error;
            folder.Remove(file);
            errno = why;
            return {};
        }
        folder.Sync();
        return folder.PathOf(file);
    }
    errno = EEXIST;
    return {};
}

// Where the folder beside the file took no new file (errno `beside`): the
// working folder, unless that was the folder.
std::string KeepElsewhere(int beside, bool working, const std::string& name, std::string_view bytes, std::string* why) {
    if (!working) {
        // Named in full: the user may not know which folder the program
        // works in.
        std::error_code ec;
        const std::filesystem::path here = std::filesystem::current_path(ec);
        OpenFolder there;
        std::string kept;
        if (ec)
            errno = ec.value();
        else if (there.OpenItself(here.string()))
            kept = MakeIn(there, name, bytes);
        if (!kept.empty()) return kept;
    }
    if (why != nullptr)
        *why = working ? std::strerror(beside)
                       : std::string("beside it: ") + std::strerror(beside) +
                             "; in the working folder: " + std::strerror(errno);
    return {};
}

}  // namespace

std::string KeepBeside(const OpenFolder& folder, const std::string& name, std::string_view bytes, std::string* why) {
    const EndingSignalsHeld held;
    const std::string kept = MakeIn(folder, name, bytes);
    if (!kept.empty()) return kept;
    return KeepElsewhere(errno, folder.Path() == ".", name, bytes, why);
}

std::string KeepBeside(const std::string& path, std::string_view bytes, std::string* why) {
    const std::string in = path.find('/') == std::string::npos ? "." : FolderOf(path);
    OpenFolder folder;
    if (folder.OpenItself(in)) return KeepBeside(folder, NameOf(path), bytes, why);
    const int beside = errno;
    const EndingSignalsHeld held;
    return KeepElsewhere(beside, in == ".", NameOf(path), bytes, why);
}

}  // namespace AtomicFile
