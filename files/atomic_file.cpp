// Writing a whole file over, the way its file and folder allow.
#include "files/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/replace.h"

namespace AtomicFile {

bool Write(const std::string& path, std::string_view bytes, const FileId& loaded, FileId* written, std::string* why,
           WriteLeft* left) {
    if (left != nullptr) *left = {};
    // Gives up with errno `error`, which `text` says in words; an access list
    // that could not be copied is told on standard error when nobody asked
    // for the reason.
    auto fail = [&path, why](int error, const std::string& text, bool tell) {
        if (why != nullptr)
            *why = text;
        else if (tell)
            std::fprintf(stderr, "ostra: cannot replace %s: %s\n", path.c_str(), text.c_str());
        errno = error;
        return false;
    };
    if (path.empty()) return fail(ENOENT, std::strerror(ENOENT), false);
    const WayChoice way = ChooseWay(path);
    // A name that no longer leads to the file loaded, as it was, says so
    // before anything else is looked at.
    if (loaded.known && !way.target.empty())
        if (const int changed = StillLoaded(way.target, loaded)) return fail(changed, NotLoadedText(changed), false);
    if (way.way == Way::None) return fail(way.error, way.why, false);
    std::string reason;
    if (way.way == Way::Replace) {
        switch (Replace(way.target, bytes, loaded, written, reason)) {
            case ReplaceResult::Done: return true;
            case ReplaceResult::Failed: {
                const int error = errno;
                return fail(error, reason, reason.starts_with("its access list"));
            }
            case ReplaceResult::NotRenamed: break;
        }
    }
    if (WriteInPlace(way.target, bytes, loaded, written, reason, left)) return true;
    const int error = errno;
    return fail(error, reason, false);
}

bool Write(const std::string& path, const uint8_t* bytes, size_t count, const FileId& loaded, FileId* written,
           std::string* why, WriteLeft* left) {
    return Write(path, std::string_view(reinterpret_cast<const char*>(bytes), count), loaded, written, why, left);
}

}  // namespace AtomicFile
