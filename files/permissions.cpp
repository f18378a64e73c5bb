// The permissions and attributes of one file given to another.
#include "files/permissions.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/shown.h"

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

// One extended attribute of the open file fd; false, with errno, when it
// cannot be read.
bool ReadAttribute(int fd, const char* name, std::string& value) {
    return ReadSized(value, [&](char* buffer, size_t size) { return ::fgetxattr(fd, name, buffer, size); });
}

// The names of the extended attributes of the open file fd, each ended by a
// zero; none on a file system without them.
bool AttributeNames(int fd, std::string& names) {
    if (ReadSized(names, [&](char* buffer, size_t size) { return ::flistxattr(fd, buffer, size); })) return true;
    names.clear();
    return NotHeldHere(errno);
}

// An access list as the system stores it: a version 2 header, then entries
// of a 16-bit tag, 16-bit permissions and a 32-bit id, in order of tag and
// id, all little-endian.
struct ListEntry {
    uint16_t tag, perm;
    uint32_t id;
};
constexpr uint32_t ListVersion = 2;
constexpr uint16_t OwnerTag = 0x01, UserTag = 0x02, GroupTag = 0x04, NamedGroupTag = 0x08, MaskTag = 0x10,
                   OthersTag = 0x20;
constexpr uint32_t NoId = ~0u;

uint32_t Little(const std::string& bytes, size_t at, int count) {
    uint32_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + size_t(i)]);
    return v;
}

bool ParseList(const std::string& value, std::vector<ListEntry>& entries) {
    if (value.size() < 4 || (value.size() - 4) % 8 != 0 || Little(value, 0, 4) != ListVersion) return false;
    for (size_t at = 4; at < value.size(); at += 8)
        entries.push_back({static_cast<uint16_t>(Little(value, at, 2)), static_cast<uint16_t>(Little(value, at + 2, 2)),
                           Little(value, at + 4, 4)});
    return true;
}

std::string ListValue(std::vector<ListEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const ListEntry& a, const ListEntry& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
    std::string value;
    auto put = [&value](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) value += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(ListVersion, 4);
    for (const ListEntry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return value;
}

}  // namespace

bool LetUserIn(int fd, uid_t owner) {
    std::string value;
    std::vector<ListEntry> entries;
    if (ReadSized(value, [&](char* buffer, size_t size) { return ::fgetxattr(fd, AccessList, buffer, size); })) {
        if (!ParseList(value, entries)) {
            errno = EINVAL;
            return false;
        }
    } else {
        if (errno != ENODATA) return false;
        // No list: the one the mode stands for.
        struct stat st {};
        if (::fstat(fd, &st) != 0) return false;
        entries = {{OwnerTag, uint16_t((st.st_mode >> 6) & 7), NoId},
                   {GroupTag, uint16_t((st.st_mode >> 3) & 7), NoId},
                   {OthersTag, uint16_t(st.st_mode & 7), NoId}};
    }
    // What the group class may do now: the mask, or without one the group's
    // own entry.
    uint16_t mask = 7;
    bool hasMask = false;
    for (const ListEntry& e : entries)
        if (e.tag == MaskTag) {
            mask = e.perm;
            hasMask = true;
        }
    bool found = false;
    uint16_t newMask = 0;
    for (ListEntry& e : entries) {
        if (e.tag != UserTag && e.tag != GroupTag && e.tag != NamedGroupTag) continue;
        if (hasMask) e.perm &= mask;
        if (e.tag == UserTag && e.id == owner) {
            e.perm |= 6;
            found = true;
        }
        newMask |= e.perm;
    }
    if (!found) {
        entries.push_back({UserTag, 6, owner});
        newMask |= 6;
    }
    if (hasMask) {
        for (ListEntry& e : entries)
            if (e.tag == MaskTag) e.perm = newMask;
    } else {
        entries.push_back({MaskTag, newMask, NoId});
    }
    const std::string list = ListValue(entries);
    return ::fsetxattr(fd, AccessList, list.data(), list.size(), 0) == 0;
}

bool CopyAttributes(int from, const std::string& fromPath, int to, std::string& why) {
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
        std::fprintf(stderr, "%s: cannot copy the extended attribute %s of %s: %s\n", program_invocation_short_name,
                     Shown(name).c_str(), Shown(fromPath).c_str(), std::strerror(errno));
    }
    // A file made in a folder with a default access list gets that list: one
    // the old file did not have would give others rights its owner did not.
    if (!hadList && ::fremovexattr(to, AccessList) != 0 && errno != ENODATA && !NotHeldHere(errno)) return listFailed();
    return true;
}

}  // namespace AtomicFile
