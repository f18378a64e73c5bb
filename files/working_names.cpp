// Whose file at one of the program's names in its working folder is used.
#include "files/working_names.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "files/open_folder.h"

namespace AtomicFile {

namespace {

// "NAME (uid N)", or "uid N" for an owner the system has no name for.
std::string OwnerName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    const std::string id = "uid " + std::to_string(uid);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return id;
    return std::string(found->pw_name) + " (" + id + ")";
}

}  // namespace

std::string NotOwnHere(const std::string& name) {
    if (name.empty() || name[0] == '/') return {};
    const uid_t self = ::geteuid();
    std::string folder = ".", at;
    for (size_t from = 0; from <= name.size();) {
        size_t slash = name.find('/', from);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(from, slash - from);
        from = slash + 1;
        if (part.empty() || part == ".") continue;
        at = at.empty() ? part : at + "/" + part;
        struct stat st {}, in {};
        if (::lstat(at.c_str(), &st) != 0) return {};  // nothing there, so nothing of anyone's
        if (st.st_uid != self && st.st_uid != 0 && ::stat(folder.c_str(), &in) == 0 && (in.st_mode & S_IWOTH) != 0) {
            const std::string whose = (from > name.size() ? std::string("it") : "the folder " + at) + " belongs to ";
            return whose + OwnerName(st.st_uid) + ", not to this user, in a folder anyone may write";
        }
        folder = at;
    }
    return {};
}

bool MayUseHere(const std::string& name) {
    const std::string why = NotOwnHere(name);
    if (why.empty()) return true;
    // The line begins with the running program's own name (ostra,
    // ostra-headless, frame-hashes), as its other lines do.
    std::fprintf(stderr, "%s: %s is not used: %s\n", program_invocation_short_name, name.c_str(), why.c_str());
    return false;
}

bool MayUseOpened(const OpenFolder& folder, const std::string& name) {
    struct stat st {}, in {};
    if (name.empty() || name[0] == '/' || folder.LookAtItself(st) != 0) return true;
    const uid_t self = ::geteuid();
    if (st.st_uid == self || st.st_uid == 0) return true;
    const size_t slash = name.find_last_of('/');
    const std::string holder = slash == std::string::npos ? "." : name.substr(0, slash);
    if (::stat(holder.c_str(), &in) != 0 || (in.st_mode & S_IWOTH) == 0) return true;
    std::fprintf(stderr, "%s: %s is not used: it belongs to %s, not to this user, in a folder anyone may write\n",
                 program_invocation_short_name, name.c_str(), OwnerName(st.st_uid).c_str());
    return false;
}

}  // namespace AtomicFile
