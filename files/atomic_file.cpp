// Writing a whole file over, the way its file and folder allow.
#include "files/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/replace.h"
#include "files/shown.h"

namespace AtomicFile {

namespace {

// Gives up with errno `error`, which `text` says in words; an access list
// that could not be copied is told on standard error when nobody asked for
// the reason.
bool Fail(const std::string& path, std::string* why, int error, const std::string& text, bool tell) {
    if (why != nullptr)
        *why = text;
    else if (tell)
        std::fprintf(stderr, "%s: cannot replace %s: %s\n", program_invocation_short_name, Shown(path).c_str(),
                     text.c_str());
    errno = error;
    return false;
}

}  // namespace

bool Write(const std::string& path, std::string_view bytes, const FileId& loaded, FileId* written, std::string* why,
           WriteLeft* left) {
    if (left != nullptr) *left = {};
    if (path.empty()) return Fail(path, why, ENOENT, std::strerror(ENOENT), false);
    OpenFolder folder;
    std::string text;
    if (!folder.Open(path, text)) {
        const int error = errno;
        // A file loaded whose folder is gone, or cannot be looked in, is no
        // longer the file loaded.
        if (loaded.known && error != LinkRefused && error != ELOOP)
            return Fail(path, why, ChangedFile, ChangedText, false);
        return Fail(path, why, error, text, false);
    }
    return Write(folder, bytes, loaded, written, why, left);
}

bool Write(const OpenFolder& folder, std::string_view bytes, const FileId& loaded, FileId* written, std::string* why,
           WriteLeft* left) {
    if (left != nullptr) *left = {};
    const std::string& path = folder.Target();
    const WayChoice way = ChooseWay(folder);
    // A name that no longer leads to the file loaded, as it was, says so
    // before anything else is looked at.
    if (loaded.known)
        if (const int changed = StillLoaded(folder, loaded))
            return Fail(path, why, changed, NotLoadedText(changed), false);
    if (way.way == Way::None) return Fail(path, why, way.error, way.why, false);
    std::string reason;
    if (way.way == Way::Replace) {
        switch (Replace(folder, bytes, loaded, written, reason)) {
            case ReplaceResult::Done: return true;
            case ReplaceResult::Failed: {
                const int error = errno;
                return Fail(path, why, error, reason, reason.starts_with("its access list"));
            }
            case ReplaceResult::NotRenamed: break;
        }
    }
    if (WriteInPlace(folder, bytes, loaded, written, reason, left)) return true;
    const int error = errno;
    return Fail(path, why, error, reason, false);
}

bool Write(const std::string& path, const uint8_t* bytes, size_t count, const FileId& loaded, FileId* written,
           std::string* why, WriteLeft* left) {
    return Write(path, std::string_view(reinterpret_cast<const char*>(bytes), count), loaded, written, why, left);
}

}  // namespace AtomicFile
