// Whose file at one of the program's names in its working folder is used.
#include "files/working_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files/links.h"
#include "files/open_folder.h"
#include "files/shown.h"

namespace AtomicFile {

namespace {

// Whether the file or folder that st describes belongs to another user
// (neither this one nor root) and lies in `folder`, which anyone may write.
bool OthersWhereAnyoneMayWrite(const struct stat& st, const std::string& folder) {
    struct stat in {};
    return st.st_uid != ::geteuid() && st.st_uid != 0 && ::stat(folder.c_str(), &in) == 0 &&
           (in.st_mode & S_IWOTH) != 0;
}

// Why `what` ("it", "the folder NAME") is not used.
std::string NotOwnText(const std::string& what, uid_t owner) {
    return what + " belongs to " + OwnerName(owner) + ", not to this user, in a folder anyone may write";
}

// One line on standard error that `name` is not used, and why. The line
// begins with the running program's own name (ostra, ostra-headless,
// frame-hashes), as its other lines do.
bool NotUsed(const std::string& name, const std::string& why) {
    std::fprintf(stderr, "%s: %s is not used: %s\n", program_invocation_short_name, Shown(name).c_str(), why.c_str());
    return false;
}

}  // namespace

std::string NotOwnHere(const std::string& name) {
    if (name.empty() || name[0] == '/') return {};
    std::string folder = ".", at;
    for (size_t from = 0; from <= name.size();) {
        size_t slash = name.find('/', from);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(from, slash - from);
        from = slash + 1;
        if (part.empty() || part == ".") continue;
        at = at.empty() ? part : at + "/" + part;
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) return {};  // nothing there, so nothing of anyone's
        if (OthersWhereAnyoneMayWrite(st, folder))
            return NotOwnText(from > name.size() ? std::string("it") : "the folder " + Shown(at), st.st_uid);
        folder = at;
    }
    return {};
}

bool MayUseHere(const std::string& name) {
    const std::string why = NotOwnHere(name);
    return why.empty() || NotUsed(name, why);
}

bool MayUseOpened(const OpenFolder& folder, const std::string& name) {
    struct stat st {};
    if (name.empty() || name[0] == '/' || folder.LookAtItself(st) != 0) return true;
    return !OthersWhereAnyoneMayWrite(st, FolderOf(name)) || NotUsed(name, NotOwnText("it", st.st_uid));
}

}  // namespace AtomicFile
