// A name walked one part at a time.
#include "files/walk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <iterator>
#include <utility>

namespace AtomicFile {

namespace {

// As many links as the system itself follows in one name.
constexpr int MaxLinks = 40;

// A descriptor closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.Release();
        }
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// What is still to be walked: a part of a name, or (no part) the check that
// the folder reached through another user's link on the way is his.
struct Step {
    std::string part;
    bool original = false;  // a part of the name walked, not of a link's text
    TheirLink link;         // for a check: whose link it was
};

// The parts of a name, put before the steps still to come. Empty parts and
// "." are left out, but a name that ends at a folder ("dir/", "dir/.", "/",
// ".") ends in ".", the folder itself. The count of parts put there.
size_t Queue(std::deque<Step>& steps, const std::string& text, bool original) {
    std::deque<Step> parts;
    std::string last;
    for (size_t from = 0; from <= text.size();) {
        size_t slash = text.find('/', from);
        if (slash == std::string::npos) slash = text.size();
        last = text.substr(from, slash - from);
        if (!last.empty() && last != ".") parts.push_back({last, original, {}});
        from = slash + 1;
    }
    if (last.empty() || last == ".") parts.push_back({".", original, {}});
    const size_t count = parts.size();
    steps.insert(steps.begin(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
    return count;
}

std::string Join(const std::string& folder, const std::string& part) {
    if (folder.empty()) return part;
    if (folder.back() == '/') return folder + part;
    return folder + "/" + part;
}

// What the link open on fd (fstat gave `st`) says; false, with errno.
bool ReadLink(int fd, const struct stat& st, std::string& says) {
    says.assign(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(fd, "", says.data(), says.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < says.size()) {
            says.resize(static_cast<size_t>(n));
            return true;
        }
        says.resize(says.size() * 2);  // it grew since it was looked at
    }
}

bool OnProc(int folder) {
    struct statfs fs {};
    return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

Walked::Walked(Walked&& other) noexcept { *this = std::move(other); }

Walked& Walked::operator=(Walked&& other) noexcept {
    if (this != &other) {
        if (folder >= 0) ::close(folder);
        folder = other.Take();
        name = std::move(other.name);
        onProc = other.onProc;
        folderPath = std::move(other.folderPath);
        target = std::move(other.target);
        theirs = std::move(other.theirs);
        followed = other.followed;
    }
    return *this;
}

Walked::~Walked() {
    if (folder >= 0) ::close(folder);
}

int Walked::Take() {
    const int fd = folder;
    folder = -1;
    return fd;
}

int TheirsRefusal(const std::vector<TheirLink>& theirs, const struct stat* st, std::string& why) {
    for (const TheirLink& link : theirs)
        if (st == nullptr || st->st_uid != link.owner) {
            why = RefusedText(link);
            return LinkRefused;
        }
    return 0;
}

bool Walk(const std::string& path, Walked& walked, std::string& why, WalkTo to) {
    walked = {};
    auto fail = [&why](int error, std::string text = {}) {
        why = text.empty() ? std::strerror(error) : std::move(text);
        errno = error;
        return false;
    };
    if (path.empty()) return fail(ENOENT);
    std::deque<Step> steps;
    size_t names = Queue(steps, path, true);
    const bool absolute = path[0] == '/';
    Fd at(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (at.Get() < 0) return fail(errno);
    std::string atText = absolute ? "/" : "";
    // The walk ends at the last part, in the folder reached.
    auto end = [&](const std::string& name, bool onProc) {
        walked.folder = at.Release();
        walked.name = name;
        walked.onProc = onProc;
        walked.folderPath = atText.empty() ? "." : atText;
        walked.target = Join(atText, name);
        return true;
    };
    while (!steps.empty()) {
        Step step = std::move(steps.front());
        steps.pop_front();
        if (step.part.empty()) {
            // The folder another user's link on the way led to must be his.
            struct stat st {};
            if (::fstat(at.Get(), &st) != 0) return fail(errno);
            if (st.st_uid != step.link.owner) return fail(LinkRefused, RefusedText(step.link));
            continue;
        }
        const bool last = --names == 0 && to == WalkTo::File;
        if (step.part == "." && !last) continue;
        Fd fd(::openat(at.Get(), step.part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Get() < 0) {
            if (last && errno == ENOENT) return end(step.part, false);  // a file to be made
            return fail(errno);
        }
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0) return fail(errno);
        if (S_ISLNK(st.st_mode)) {
            if (++walked.followed > MaxLinks) return fail(ELOOP);
            if (OnProc(at.Get())) {
                // The system's own link to an open file (or to a process's
                // folder): it leads where the system takes it.
                if (last) return end(step.part, true);
                Fd through(::openat(at.Get(), step.part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (through.Get() < 0) return fail(errno);
                at = std::move(through);
                atText = Join(atText, step.part);
                continue;
            }
            struct stat in {};
            std::string says;
            if (::fstat(at.Get(), &in) != 0 || !ReadLink(fd.Get(), st, says)) return fail(errno);
            if (says.empty()) return fail(ENOENT);
            if (KindOf(st, in) == LinkKind::Theirs) {
                TheirLink link{Join(atText, step.part), st.st_uid, step.original && last};
                // At the end of the name the file it leads to is judged once
                // it is opened; on the way, the folder it leads to, as soon
                // as it is reached.
                if (last)
                    walked.theirs.push_back(std::move(link));
                else
                    steps.push_front({{}, false, std::move(link)});
            }
            names += Queue(steps, says, false);
            if (says[0] == '/') {
                Fd top(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (top.Get() < 0) return fail(errno);
                at = std::move(top);
                atText.assign(1, '/');  // (not = "/": a false -Wrestrict of g++ 12)
            }
            continue;
        }
        if (last) return end(step.part, false);
        if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
        at = std::move(fd);
        atText = Join(atText, step.part);
    }
    // The whole name was walked as folders (WalkTo::Folder).
    walked.folderPath = atText.empty() ? "." : atText;
    walked.target = walked.folderPath;
    walked.folder = at.Release();
    return true;
}

int OpenToRead(const std::string& path, int flags, std::string& why) {
    Walked walked;
    if (!Walk(path, walked, why)) return -1;
    auto fail = [&why](int error, std::string text = {}) {
        why = text.empty() ? std::strerror(error) : std::move(text);
        errno = error;
        return -1;
    };
    const int fd =
        ::openat(walked.folder, walked.name.c_str(), O_RDONLY | O_CLOEXEC | flags | (walked.onProc ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int error = errno;
        std::string text;
        if (error == ENOENT && TheirsRefusal(walked.theirs, nullptr, text) != 0) return fail(LinkRefused, text);
        return fail(error, error == ELOOP ? BecameLinkText : "");
    }
    if (!walked.theirs.empty()) {
        struct stat st {};
        std::string text;
        const int refused = ::fstat(fd, &st) != 0 ? errno : TheirsRefusal(walked.theirs, &st, text);
        if (refused != 0) {
            ::close(fd);
            return fail(refused, text);
        }
    }
    return fd;
}

}  // namespace AtomicFile
