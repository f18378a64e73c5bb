// The disk page: a folder tree of the host's file system (top level "/",
// folders not starting with ".", ZIP archives as folders of their members),
// the disk images of the chosen folder or archive, what the selected image
// is, and drive A with its Insert, Eject, write protection and reset
// buttons. Inserting and ejecting go through the drive object.
#pragma once

#include <string>
#include <vector>

#include "ui/page_controls.h"

namespace DiskId {
constexpr int Tree = 1005;
constexpr int List = 1029;
constexpr int DiskPicture = 1043;
constexpr int EmptyPicture = 1044;
constexpr int WriteProtect = 1011;
constexpr int Insert = 1007;
constexpr int Eject = 1006;
constexpr int ImageName = 1050;
constexpr int WarmReset = 1169;
constexpr int ColdReset = 1170;
constexpr int FileName = 1019;
constexpr int FileSize = 1020;
constexpr int Format = 1021;
constexpr int Tracks = 1022;
constexpr int Sectors = 1023;
constexpr int Sides = 1024;
constexpr int Capacity = 1026;
constexpr int Compression = 1027;
constexpr int WriteFlush = 1028;
constexpr int AutoInsert = 1198;
constexpr int AskReset = 1199;
constexpr int Version = 1203;
}  // namespace DiskId

// At most 511 characters, as the settings' Directory holds.
constexpr size_t DiskPathLength = 511;
extern std::string g_selectedImagePath;

// A box telling that drive A's disk could not be written back when it was
// to be replaced or ejected, and where its changes are: in the new file the
// drive kept them in, or else still in the drive, with the disk.
void TellDiskNotWrittenBack();

class DiskPage {
public:
    struct TreeItem {
        std::string text;
        int parent = -1;
        std::vector<int> children;  // in the tree's order
        bool hasChildren = true;    // shows an expand button
        bool expandedOnce = false;
        bool expanded = false;
    };

    // Builds the page from the settings and drive A, and reopens Directory.
    DiskPage();

    PageControls controls;

    const std::vector<TreeItem>& Tree() const { return tree_; }
    const std::vector<int>& TopLevel() const { return top_; }
    int SelectedTreeItem() const { return selectedTree_; }
    // The folder path of an item, ending with "/".
    std::string ItemPath(int item) const;
    // Opens an item, filling its children on the first time; false when it
    // has none.
    bool Expand(int item);
    void Collapse(int item);
    // The user chose a tree item.
    void SelectTreeItem(int item);

    const std::vector<std::string>& List() const { return list_; }
    int SelectedListItem() const { return selectedList_; }
    // The user selected a list item; only a newly selected item acts.
    void SelectListItem(int index);

    // Buttons and check boxes by control id; `checked` is the box's new state.
    void Command(int id, bool checked = false);
    void InsertSelected();

private:
    int AddItem(int parent, const std::string& text, bool hasChildren);
    void ListFolder(const std::string& path);
    void ListArchive(const std::string& path);
    void ShowDrive();
    // Ejects drive A; a disk that cannot be written back is told of, and
    // leaves the drive when its changes were kept in a new file, else stays
    // in the drive (false).
    bool EjectDrive();
    void ClearDetails(const char* why = nullptr);
    void Reopen(const std::string& directory);

    std::vector<TreeItem> tree_;
    std::vector<int> top_;
    int selectedTree_ = -1;
    std::vector<std::string> list_;
    int selectedList_ = -1;
};
