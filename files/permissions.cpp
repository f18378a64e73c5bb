// The permissions and attributes of one file given to another.
#include "files/permissions.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace AtomicFile {

bool NotHeldHere(int error) { return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP; }

namespace {

// A value the system gives in two calls, its size and then its bytes (an
// extended attribute, the list of their names): `get(buffer, size)` gives
// the bytes it put there, or -1 with errno. One that grew between the calls
// is asked for again.
template <typename Get>
bool ReadSized(std::string& value, Get get) {
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t n = size == 0 ? 0 : get(value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// One extended attribute of the file at path (no link); false, with errno,
// when it cannot be read.
bool ReadAttribute(const std::string& path, const char* name, std::string& value) {
    return ReadSized(value, [&](char* buffer, size_t size) { return ::lgetxattr(path.c_str(), name, buffer, size); });
}

// The names of the extended attributes of the file at path (no link), each
// ended by a zero; none on a file system without them.
bool AttributeNames(const std::string& path, std::string& names) {
    if (ReadSized(names, [&](char* buffer, size_t size) { return ::llistxattr(path.c_str(), buffer, size); }))
        return true;
    names.clear();
    return NotHeldHere(errno);
}

}  // namespace

bool CopyAttributes(const std::string& from, int to, std::string& why) {
    auto listFailed = [&why] {
        const int error = errno;
        why = std::string("its access list cannot be copied: ") + std::strerror(error);
        errno = error;
        return false;
    };
    std::string names;
    if (!AttributeNames(from, names)) return listFailed();
    bool hadList = false;
    for (size_t at = 0, end; (end = names.find('\0', at)) != std::string::npos; at = end + 1) {
        const char* name = names.c_str() + at;
        const bool list = std::strcmp(name, AccessList) == 0;
        hadList = hadList || list;
        std::string value;
        if (!ReadAttribute(from, name, value)) {
            if (errno == ENODATA) continue;  // removed meanwhile
        } else if (::fsetxattr(to, name, value.data(), value.size(), 0) == 0) {
            continue;
        }
        if (list) return listFailed();
        std::fprintf(stderr, "ostra: cannot copy the extended attribute %s of %s: %s\n", name, from.c_str(),
                     std::strerror(errno));
    }
    // A file made in a folder with a default access list gets that list: one
    // the old file did not have would give others rights its owner did not.
    if (!hadList && ::fremovexattr(to, AccessList) != 0 && errno != ENODATA && !NotHeldHere(errno))
        return listFailed();
    return true;
}

}  // namespace AtomicFile
