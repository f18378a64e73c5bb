// The file chooser's model: a folder, its entries (the parent, the folders,
// the files matching the filter), a name field and the rules of accepting a
// name: an existing folder is entered, a file to open must exist, a file to
// save that exists is replaced only when the user agrees, and a name typed
// without an extension into a chooser of one file type is given that type's.
// The working folder of the program is never changed.
#pragma once

#include <string>
#include <vector>

#include "ui/menu_actions.h"

class FileChooser {
public:
    struct Entry {
        std::string name;  // ".." for the parent folder
        bool folder;
    };

    explicit FileChooser(const FileRequest& request);

    const FileRequest& Request() const { return request_; }
    // Absolute, ending with "/".
    const std::string& Folder() const { return folder_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    int Selected() const { return selected_; }
    // A message about the last name that was refused; empty when none.
    const std::string& Error() const { return error_; }

    // The text of the name field, as the user types it.
    std::string name;

    // Selecting an entry puts a file's name into the name field.
    void Select(int index);
    // Double click or Enter on an entry: a folder is entered, a file accepted.
    // True when the chooser is done (Result() holds the path).
    bool Activate(int index);
    // The OK button: takes the name field. True when done.
    bool Accept();
    void OpenFolder(const std::string& path);

    // The chosen path, absolute; and whether an existing file is to be replaced.
    const std::string& Result() const { return result_; }
    bool Replace() const { return replace_; }

private:
    bool Matches(const std::string& fileName) const;
    // ".avi" for the pattern "*.avi"; empty when the pattern names no one type.
    std::string TypeExtension() const;
    void Refresh();

    FileRequest request_;
    std::string folder_;
    std::vector<Entry> entries_;
    int selected_ = -1;
    std::string error_;
    std::string result_;
    bool replace_ = false;
};
