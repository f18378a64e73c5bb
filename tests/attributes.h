// Extended attributes for the tests of the replace: an access list built as
// the system stores it (system.posix_acl_access: a version 2 header, then
// entries of a 16-bit tag, 16-bit permissions and a 32-bit id, in order of
// tag and id), and the raw values of all of a file's attributes, to tell
// that a replace kept them byte for byte.
#pragma once

#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace Attributes {

constexpr const char* AccessList = "system.posix_acl_access";

// One entry of an access list: its tag (0x01 the owner, 0x02 a named user,
// 0x04 the group, 0x08 a named group, 0x10 the mask, 0x20 others), its
// permissions (4 read, 2 write, 1 search) and the id it names (~0 for none).
struct Entry {
    uint16_t tag, perm;
    uint32_t id;
};

// An access list of these entries, given in the order of tag and id.
inline std::string List(std::initializer_list<Entry> entries) {
    std::string value;
    auto put = [&value](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) value += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return value;
}

// The access list "user 1234 may read, the group may read, the mask lets
// both read and write", for a file of mode 0664.
inline std::string NamedUserList() {
    return List({
        {0x01, 6, ~0u},   // the owner: rw-
        {0x02, 4, 1234},  // user 1234: r--
        {0x04, 4, ~0u},   // the group: r--
        {0x10, 6, ~0u},   // the mask: rw-
        {0x20, 4, ~0u},   // others: r--
    });
}

// Sets one attribute of the file at path; false, with errno, when it cannot.
inline bool Set(const std::string& path, const std::string& name, const std::string& value) {
    return ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// Every attribute of the file at path that this process can see, by name.
inline std::map<std::string, std::string> Of(const std::string& path) {
    std::map<std::string, std::string> all;
    char names[4096];
    const ssize_t n = ::llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::string(names + at).size()) + 1) {
        char value[4096];
        const ssize_t size = ::lgetxattr(path.c_str(), names + at, value, sizeof value);
        all[names + at] = size >= 0 ? std::string(value, static_cast<size_t>(size)) : "(unreadable)";
    }
    return all;
}

}  // namespace Attributes
