// Disk page: the folder tree, the image list, Identify and drive A.
#include "ui/disk_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <system_error>

#include "config/settings.h"
#include "files/shown.h"
#include "floppy/floppy_drive.h"
#include "floppy/zip_reader.h"
#include "machine/app.h"
#include "machine/machine_reset.h"
#include "ui/main_window.h"
#include "ui/menu_actions.h"

namespace fs = std::filesystem;

// Lets the user walk the file system, pick a floppy image and put it in drive A. Selecting a tree
// item stores its path in Directory and refills the image list; selecting a list row joins
// Directory and the name into g_selectedImagePath, identifies that image and may insert it at
// once. Tree items sit in one vector and refer to each other by index, because the vector moves as
// folders are opened. Changes to the drive are copied to the controls afterwards, by ShowDrive or
// by the Eject command itself.
std::string g_selectedImagePath;

namespace {

constexpr size_t TreeTextLength = 127;
constexpr size_t ListTextLength = 255;
const char* const kImageExtensions[] = {".msa", ".st", ".dim", ".fdi", ".stx"};

bool EndsWithNoCase(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    // The length test comes first, since a name shorter than the tail would put the pointer before
    // its start.
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

bool IsImageName(const std::string& name) {
    for (const char* e : kImageExtensions)
        if (EndsWithNoCase(name, e)) return true;
    return false;
}

// The sorted order of the tree and the list: letters without regard to case.
bool SortedBefore(const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    // Names that differ only in case fall back to byte order, so "A.st" and "a.st" have a fixed
    // order and are not taken as equal.
    return c != 0 ? c < 0 : a < b;
}

std::string FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetSetting(char* setting, const std::string& value) {
    // The setting must have room for SettingsTextCapacity bytes; a longer value is cut and still
    // ends in NUL. The value goes in through "%s", so a percent sign in a file name stays plain
    // text.
    std::snprintf(setting, SettingsTextCapacity, "%s", value.c_str());
}

}  // namespace

DiskPage::DiskPage() {
    using K = ControlKind;
    PageControls& c = controls;
    // The places follow the dialog's layout, moved where the menu's wider
    // font needs the room.
    c.Add(0, K::Label, "Select the directory containing disk images ( *.st *.msa etc.)", 5, 10);
    // Controls with id 0 are fixed text and lines; the others are reached later through their
    // DiskId.
    c.Add(0, K::Label, "ATARI Floppy image", 360, 2);
    c.Add(DiskId::Tree, K::Tree, "", 5, 25, 240, 265);
    c.Add(DiskId::List, K::List, "Filename", 255, 25, 97, 265);
    c.Add(DiskId::Insert, K::Button, "Insert", 360, 13, 30, 10);
    c.Add(DiskId::Eject, K::Button, "Eject", 395, 13, 30, 10);
    c.Add(DiskId::WriteProtect, K::CheckBox, "", 512, 13, 8, 8);
    c.Add(DiskId::DiskPicture, K::Picture, "", 360, 26, 160, 123);
    // Both pictures take the same place, and ShowDrive makes one visible and hides the other.
    c.Add(DiskId::EmptyPicture, K::Picture, "", 360, 26, 160, 123);
    c.Add(0, K::Label, "Image :", 360, 152);
    c.Add(DiskId::ImageName, K::Text, "", 395, 152, 133, 8);
    c.Add(DiskId::ColdReset, K::Button, "Cold Reset ( Shift F11 )", 360, 162, 150, 10);
    c.Add(DiskId::WarmReset, K::Button, "Warm Reset ( F11 )", 360, 174, 150, 10);
    c.Add(0, K::Label, "Return to menu when running: F12", 360, 186);
    c.Add(0, K::Label, "Disk Information :", 360, 199);
    c.Add(0, K::Line, "", 360, 209, 160, 1);
    const struct {
        int id;
        const char* label;
        int y;
    } details[] = {
        {DiskId::FileName, "Filename :", 215},      {DiskId::FileSize, "File Size :", 224},
        {DiskId::Format, "File Format :", 233},     {DiskId::Tracks, "Tracks :", 242},
        {DiskId::Sectors, "Sectors :", 251},        {DiskId::Sides, "Sides :", 260},
        {DiskId::Capacity, "Capacity :", 269},      {DiskId::Compression, "Compression :", 278},
        {DiskId::WriteFlush, "Write Flush :", 287},
    };
    for (const auto& d : details) {
        // Label and value share a row: the label starts at 360, the value at 424.
        c.Add(0, K::Label, d.label, 360, d.y);
        c.Add(d.id, K::Text, "", 424, d.y, 108, 8);
    }
    c.Add(0, K::Line, "", 360, 306, 160, 1);
    c.Add(DiskId::AutoInsert, K::CheckBox, "Auto-insert image in drive A:", 255, 295);
    c.Add(DiskId::AskReset, K::CheckBox, "Ask RESET when inserting disk", 255, 306);
    c.Add(DiskId::Version, K::Text, "", 5, 295, 150, 10);

    g_selectedImagePath.clear();
    c[DiskId::Version].text = g_versionString;
    c[DiskId::AutoInsert].checked = AutoInsertDiskA != 0;
    c[DiskId::AskReset].checked = AutoAskReset != 0;

    // One top level: the root of the file system.
    top_.push_back(AddItem(-1, "/", true));
    // The root must be in the tree by now, as the walk starts there. Reopen takes a std::string,
    // so it works on a copy of the setting and is not disturbed when SelectTreeItem writes
    // Directory.
    Reopen(Directory);
    ShowDrive();
}

// Appends the item to the tree and enters its index in the parent's sorted children. With parent
// -1 the index is only returned, and the caller puts it in the top level.
int DiskPage::AddItem(int parent, const std::string& text, bool hasChildren) {
    TreeItem item;
    item.text = text.substr(0, TreeTextLength);
    item.parent = parent;
    item.hasChildren = hasChildren;
    tree_.push_back(item);
    const int index = static_cast<int>(tree_.size()) - 1;
    // Taken after the push_back, which may move every item and would leave an earlier reference
    // dangling. The comparison below also needs the new item to be in the tree already.
    std::vector<int>& level = parent < 0 ? top_ : tree_[parent].children;
    const auto at = std::upper_bound(level.begin(), level.end(), index,
                                     [this](int a, int b) { return SortedBefore(tree_[a].text, tree_[b].text); });
    if (parent >= 0) level.insert(at, index);
    return index;
}

// Climbs from the item to its top level, then joins the names in reverse. The root already ends in
// a slash and gets no second one, so "/", "games" and "old" give "/games/old/". An archive ends in
// a slash too, as in "/games/a.zip/".
std::string DiskPage::ItemPath(int item) const {
    std::vector<int> chain;
    for (int i = item; i >= 0; i = tree_[i].parent) chain.push_back(i);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const std::string& text = tree_[*it].text;
        path += text;
        if (text.empty() || text.back() != '/') path += '/';
    }
    return path;
}

bool DiskPage::Expand(int item) {
    if (item < 0 || item >= static_cast<int>(tree_.size())) return false;
    // This reference holds only until AddItem is called; from there on the item is looked up by
    // index again.
    TreeItem& t = tree_[item];
    if (!t.expandedOnce) {
        // Set before the folder is read, so each folder is read once: a failed read is not tried
        // again, and folders created later do not appear.
        t.expandedOnce = true;
        const std::string path = ItemPath(item);
        // A folder that cannot be read gets no children.
        std::error_code ec;
        std::vector<std::string> names;
        // The error code forms make a failure end the loop instead of throwing; names found before
        // it are kept.
        for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code typeError;
            if (it->is_directory(typeError)) {
                // Folders whose name starts with a dot are left out of the tree.
                if (!name.empty() && name[0] != '.') names.push_back(name);
            } else if (EndsWithNoCase(name, ".zip")) {
                // An archive stands in the tree like a folder, so its images can be listed by
                // selecting it.
                names.push_back(name);
            }
        }
        // Each new item is marked as having children without looking inside. The mark is corrected
        // when the item is first expanded: an archive cannot be read as a directory, gets no
        // children and loses it.
        for (const std::string& name : names) AddItem(item, name, true);
        if (tree_[item].children.empty()) tree_[item].hasChildren = false;
    }
    tree_[item].expanded = tree_[item].hasChildren;
    return tree_[item].hasChildren;
}

void DiskPage::Collapse(int item) {
    if (item >= 0 && item < static_cast<int>(tree_.size())) tree_[item].expanded = false;
}

// Makes the item the current folder and fills the list from it. The image picked before stays in
// g_selectedImagePath until another row is selected.
void DiskPage::SelectTreeItem(int item) {
    if (item < 0 || item >= static_cast<int>(tree_.size())) return;
    selectedTree_ = item;
    const std::string path = ItemPath(item);
    // The path is stored with its closing slash, which SelectListItem relies on when it appends
    // the file name.
    SetSetting(Directory, path);
    list_.clear();
    // Row numbers belong to the old list. Without this, picking the same row number in the new
    // list would be ignored as already selected.
    selectedList_ = -1;
    if (EndsWithNoCase(path, ".zip/"))
        ListArchive(path.substr(0, path.size() - 1));
    else
        ListFolder(path);
    // Sorted once after filling, before any row number is used, as folders and archives give their
    // names in no set order.
    std::sort(list_.begin(), list_.end(), SortedBefore);
}

void DiskPage::ListFolder(const std::string& path) {
    std::error_code ec;
    for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        // A folder named like an image, such as "old.st", is not listed.
        if (it->is_directory(typeError)) continue;
        const std::string name = it->path().filename().string();
        if (IsImageName(name)) list_.push_back(name.substr(0, ListTextLength));
    }
}

void DiskPage::ListArchive(const std::string& path) {
    ZipReader* zip = ZipReader::Open(path.c_str());
    if (zip == nullptr) return;
    if (ZipReader::IsZip(zip)) {
        // The opened archive already stands on its first member, so the name is read before moving
        // on. A nonzero result from NextMember ends the walk.
        do {
            const char* name = ZipReader::MemberName(zip);
            if (name == nullptr) break;
            if (IsImageName(name)) list_.push_back(std::string(name).substr(0, ListTextLength));
        } while (ZipReader::NextMember(zip) == 0);
    }
    // Reached for a file that is no archive as well, so whatever Open returned is closed.
    ZipReader::Close(zip);
}

// Opens the tree down to the given folder and selects it. A path that is empty or not absolute
// does nothing; a part that is missing ends the walk, leaving the folders above it open and no
// selection made.
void DiskPage::Reopen(const std::string& directory) {
    // "/games/old/" gives the parts "/", "games", "old".
    std::vector<std::string> parts;
    if (directory.empty() || directory[0] != '/') return;
    parts.push_back("/");
    size_t start = 1;
    while (start < directory.size()) {
        const size_t slash = directory.find('/', start);
        const size_t end = slash == std::string::npos ? directory.size() : slash;
        // Empty parts are skipped, so a doubled slash or the closing one adds nothing.
        if (end > start) parts.push_back(directory.substr(start, end - start));
        start = end + 1;
    }
    int parent = -1;  // an index: expanding adds items and moves the tree's storage
    for (size_t p = 0; p < parts.size(); ++p) {
        // Fetched anew for each part, because Expand adds items and this pointer would no longer
        // be valid.
        const std::vector<int>* level = parent < 0 ? &top_ : &tree_[parent].children;
        // The whole name: the exact one first, else one that differs only in case.
        int found = -1;
        for (int i : *level)
            if (tree_[i].text == parts[p]) found = i;
        if (found < 0)
            for (int i : *level)
                if (found < 0 && strcasecmp(tree_[i].text.c_str(), parts[p].c_str()) == 0) found = i;
        if (found < 0) return;
        // The last part is selected but not expanded; those before it must be expanded to have
        // children to search.
        if (p + 1 == parts.size()) {
            SelectTreeItem(found);
            return;
        }
        if (!Expand(found)) return;
        parent = found;
    }
}

void TellDiskNotWrittenBack() {
    const std::string text =
        g_driveA.WriteBackFailure() + "\n" +
        (g_driveA.keptIn.empty() ? "The disk stays in drive A with its changes." : g_driveA.KeptSentence());
    MenuMessage(text.c_str(), DiskNotSavedCaption, MessageStyle::Warning);
}

// True means the drive is free, so the callers may insert another disk or clear the setting; on
// false they must leave both alone.
bool DiskPage::EjectDrive() {
    if (g_driveA.Eject()) return true;
    TellDiskNotWrittenBack();
    // Changes kept in a new file let the disk go; else the page goes on
    // showing the disk that stayed.
    if (!g_driveA.loaded) return true;
    ShowDrive();
    return false;
}

// Copies the drive's state to the controls, so it has to run after a disk goes in or out. The
// protect box is ticked only with a disk loaded, whatever the setting says.
void DiskPage::ShowDrive() {
    const bool loaded = g_driveA.loaded != 0;
    controls[DiskId::WriteProtect].enabled = loaded;
    controls[DiskId::WriteProtect].checked = loaded && FloppyAProtected != 0;
    controls[DiskId::DiskPicture].visible = loaded;
    controls[DiskId::EmptyPicture].visible = !loaded;
    // What is in the drive: at start-up the default disk may stand in for
    // the one the settings name.
    controls[DiskId::ImageName].text = loaded ? AtomicFile::Shown(FileNamePart(g_driveA.path)) : "";
}

// The reason may be null, as it is when the path was too long and Identify was not called.
void DiskPage::ClearDetails(const char* why) {
    for (int id :
         {DiskId::FileSize, DiskId::Sides, DiskId::Sectors, DiskId::Tracks, DiskId::Capacity, DiskId::Compression})
        controls[id].text.clear();
    // A file too large to be an image says so, short enough for the field;
    // any other file that is no image is simply not known.
    const bool tooLarge = why != nullptr && std::strcmp(why, FloppyDrive::TooLargeText) == 0;
    controls[DiskId::Format].text = tooLarge ? "Image over 16 MB." : "Unknown image format.";
}

void DiskPage::SelectListItem(int index) {
    // Selecting the current row again does nothing, so the image is neither identified nor
    // auto-inserted a second time.
    if (index < 0 || index >= static_cast<int>(list_.size()) || index == selectedList_) return;
    selectedList_ = index;
    const std::string& text = list_[index];
    controls[DiskId::FileName].text = text;
    // Directory "/games/" and row "a.st" give "/games/a.st"; for an archive the result is
    // "/games/a.zip/a.st".
    g_selectedImagePath = std::string(Directory) + text;
    // A path that is too long is emptied, not cut, since a cut path could name another file.
    // InsertSelected then does nothing.
    if (g_selectedImagePath.size() > DiskPathLength) g_selectedImagePath.clear();
    // The disk is already in the drive; going on would let auto-insert eject it and insert it
    // again.
    if (g_driveA.loaded && g_selectedImagePath == g_driveA.path) return;

    DiskImageInfo info;
    const char* why = nullptr;
    if (g_selectedImagePath.empty() || !FloppyDrive::Identify(g_selectedImagePath.c_str(), info, &why)) {
        ClearDetails(why);
        return;
    }
    char text1[64];
    // Whole kilobytes, rounded down: 737280 bytes show as 720KB.
    std::snprintf(text1, sizeof text1, "%dKB", static_cast<int>(info.fileSize / 1024));
    controls[DiskId::FileSize].text = text1;
    controls[DiskId::Sides].text = std::to_string(static_cast<unsigned>(info.sides));
    controls[DiskId::Tracks].text = std::to_string(static_cast<unsigned>(info.tracks));
    controls[DiskId::Sectors].text = std::to_string(static_cast<unsigned>(info.sectorsPerTrack));
    std::snprintf(text1, sizeof text1, "%.02f%%", static_cast<double>(info.fillPercent));
    controls[DiskId::Compression].text = text1;
    controls[DiskId::WriteFlush].text = info.writable ? "Supported" : "Not supported";
    static const char* const kFormats[] = {"Standard ST Disk Image.", "MSA Disk Image.", "FCopy Disk Image.",
                                           "FDI Image", "Pasti STX Image"};
    // The names stand in the order of the format's numeric values, so a new format needs its name
    // at the matching place. A value outside the table shows as unknown.
    const int f = static_cast<int>(info.format);
    controls[DiskId::Format].text = f >= 0 && f < 5 ? kFormats[f] : "Unknown ?";
    // Reached only when the image was identified, so a file that is no image never pushes out the
    // disk in the drive.
    if (AutoInsertDiskA) InsertSelected();
}

void DiskPage::InsertSelected() {
    if (g_selectedImagePath.empty()) return;
    // The old disk goes first, while DriveA still names it. If it has to stay, the setting is
    // unchanged and still matches the drive.
    if (!EjectDrive()) return;
    SetSetting(DriveA, g_selectedImagePath);
    if (!g_driveA.Insert(DriveA)) {
        // As Eject: the drive and the page both empty.
        g_driveA.Eject();
        // The setting is emptied too, so it does not name an image that could not be inserted.
        DriveA[0] = '\0';
        ShowDrive();
        return;
    }
    ShowDrive();
    // The question is put only when the setting asks for it, and any answer but No resets the
    // machine.
    if (AutoAskReset && MenuMessage("Do you want to RESET and run the ST ?", AtomicFile::Shown(DriveA).c_str(),
                                    MessageStyle::YesNo) != MessageAnswer::No) {
        // A cold reset, the same as the Cold Reset button, before the menu is left so that the
        // machine starts with the new disk.
        ResetMachine(true);
        LeaveMenuToRun();
    }
}

void DiskPage::Command(int id, bool checked) {
    switch (id) {
        case DiskId::Eject:
            // When the disk stays, EjectDrive has already told the user and refreshed the page, so
            // the setting keeps its name.
            if (!EjectDrive()) break;
            DriveA[0] = '\0';
            controls[DiskId::WriteProtect].enabled = false;
            controls[DiskId::WriteProtect].checked = false;
            controls[DiskId::DiskPicture].visible = false;
            controls[DiskId::EmptyPicture].visible = true;
            controls[DiskId::ImageName].text.clear();
            break;
        case DiskId::Insert: InsertSelected(); break;
        case DiskId::WriteProtect:
            FloppyAProtected = checked;
            controls[id].checked = checked;
            break;
        case DiskId::WarmReset: ResetMachine(false); break;
        case DiskId::ColdReset: ResetMachine(true); break;
        case DiskId::AutoInsert:
            // Ticking the box inserts nothing by itself; the flag is read when the next image is
            // selected.
            AutoInsertDiskA = checked;
            controls[id].checked = checked;
            break;
        case DiskId::AskReset:
            AutoAskReset = checked;
            controls[id].checked = checked;
            break;
        default: break;
    }
}
