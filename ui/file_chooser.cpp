// File chooser: folder listing, filter and the accepting rules.
#include "ui/file_chooser.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <system_error>

#include "files/shown.h"

namespace fs = std::filesystem;

namespace {

// Keeps folder_ in the form Activate() needs when it appends a name: "/a" becomes "/a/", "/" stays
// as it is, and an empty path becomes the root.
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Folders come before files, then names go by letter without regard to case. Names differing only
// in case fall back to the exact comparison, so "A" and "a" have a fixed order.
bool NameBefore(const FileChooser::Entry& a, const FileChooser::Entry& b) {
    if (a.folder != b.folder) return a.folder;
    const int c = strcasecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
}

}  // namespace

FileChooser::FileChooser(const FileRequest& request) : request_(request) {
    std::error_code ec;
    fs::path start = request.folder.empty() ? fs::current_path(ec) : fs::path(request.folder);
    if (ec || start.empty()) start = "/";
    OpenFolder(fs::absolute(start, ec).lexically_normal().string());
}

bool FileChooser::Matches(const std::string& fileName) const {
    // "*.*" takes every file; "*.ext" the files ending in ".ext", in any case.
    const std::string pattern = request_.pattern != nullptr ? request_.pattern : "*.*";
    if (pattern == "*.*" || pattern == "*") return true;
    if (pattern.size() < 2 || pattern[0] != '*') return fileName == pattern;
    const std::string tail = pattern.substr(1);
    return fileName.size() >= tail.size() &&
           strcasecmp(fileName.c_str() + fileName.size() - tail.size(), tail.c_str()) == 0;
}

void FileChooser::OpenFolder(const std::string& path) {
    // The path is normalized as text, without asking the disk: "/a/b/../c" becomes "/a/c/".
    folder_ = WithSlash(fs::path(path).lexically_normal().string());
    // A row number means nothing once the entries are rebuilt.
    selected_ = -1;
    Refresh();
}

void FileChooser::Refresh() {
    entries_.clear();
    // Added ahead of the sorted entries, so the parent is row 0 in every folder but the root.
    if (folder_ != "/") entries_.push_back({"..", true});
    std::vector<Entry> found;
    std::error_code ec;
    // A folder that cannot be read ends the loop without throwing; the entries found until then
    // are still shown.
    for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.empty() || n[0] == '.') continue;
        // A separate error code, so that one entry whose type cannot be read counts as a file and
        // does not end the listing.
        std::error_code typeError;
        const bool folder = it->is_directory(typeError);
        if (folder || Matches(n)) found.push_back({n, folder});
    }
    std::sort(found.begin(), found.end(), NameBefore);
    entries_.insert(entries_.end(), found.begin(), found.end());
}

void FileChooser::Select(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    selected_ = index;
    if (!entries_[index].folder) name = entries_[index].name;
}

bool FileChooser::Activate(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return false;
    // A copy, because OpenFolder() rebuilds entries_ and a reference would dangle.
    const Entry e = entries_[index];
    if (e.folder) {
        // folder_ ends with a slash, so the first parent_path() takes off only that: "/a/b/" gives
        // "/a/b", then "/a".
        OpenFolder(e.name == ".." ? fs::path(folder_).parent_path().parent_path().string() : folder_ + e.name);
        error_.clear();
        return false;
    }
    name = e.name;
    return Accept();
}

std::string FileChooser::TypeExtension() const {
    // "*.avi" names one type; "*.*", "*" and lists name none.
    const std::string pattern = request_.pattern != nullptr ? request_.pattern : "";
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return "";
    if (pattern.find_first_of("*?;", 2) != std::string::npos) return "";
    return pattern.substr(1);
}

bool FileChooser::Accept() {
    error_.clear();
    if (name.empty()) return false;
    const fs::path typed(name);
    fs::path full = (typed.is_absolute() ? typed : fs::path(folder_) / typed).lexically_normal();
    std::error_code ec;
    // A name without an extension of its own is saved as the chooser's
    // type; a folder of that name is still entered.
    const std::string extension = request_.save ? TypeExtension() : "";
    // For "*.avi", "clip" becomes "clip.avi" while "clip.mov" stays. This comes before the
    // existence test, so the question about replacing names the file that will be written.
    const bool extend =
        !extension.empty() && !fs::is_directory(full, ec) && full.has_filename() && !full.filename().has_extension();
    if (extend) full += extension;
    // Asked again after the extension was added, as "clip.avi" may itself be a folder.
    if (fs::is_directory(full, ec)) {
        OpenFolder(full.string());
        name.clear();
        return false;
    }
    const std::string path = full.string();
    const std::string shown = AtomicFile::Shown(path);
    if (!fs::is_directory(full.parent_path(), ec)) {
        error_ = shown + "\nPath does not exist.\nCheck the path and try again.";
        return false;
    }
    const bool exists = fs::exists(full, ec);
    if (!request_.save && request_.mustExist && !exists) {
        error_ = shown + "\nFile not found.\nCheck the file name and try again.";
        return false;
    }
    replace_ = false;
    if (request_.save && exists) {
        const std::string question = shown + " already exists.\nDo you want to replace it?";
        // Declining leaves the chooser open with the name kept, no error text and result_
        // untouched.
        if (MenuMessage(question.c_str(), request_.title, MessageStyle::YesNo) != MessageAnswer::Yes) return false;
        replace_ = true;
    }
    result_ = path;
    return true;
}
