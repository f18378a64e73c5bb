// A shared folder as /tmp is one, made inside a test's own folder: sticky and
// writable for all, and a link planted in it by a user of the test's choice.
// Giving files away needs root.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace SharedFolder {

// A user who is neither root nor the unprivileged user of the tests.
constexpr uid_t Stranger = 65533;

// Makes the folder at path, 01777 and owned by owner; false when it cannot.
inline bool Make(const std::string& path, uid_t owner) {
    return ::mkdir(path.c_str(), 0700) == 0 && ::chown(path.c_str(), owner, owner) == 0 &&
           ::chmod(path.c_str(), 01777) == 0;
}

// Puts a link at `link` that says `to`, as `owner` would; false when it cannot.
inline bool Plant(const std::string& link, const std::string& to, uid_t owner) {
    return ::symlink(to.c_str(), link.c_str()) == 0 && ::lchown(link.c_str(), owner, owner) == 0;
}

}  // namespace SharedFolder
