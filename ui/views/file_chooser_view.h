// Draws the file chooser's model in the modal loop: the folder, its
// entries, the name field, OK and Cancel.
#pragma once

#include "ui/file_chooser.h"
#include "ui/views/menu_view.h"

class FileChooserView {
public:
    explicit FileChooserView(FileChooser& model) : model_(model) {}
    // One frame; `chosen` is set when the dialog ends with a file.
    void Draw(MenuView::ModalFrame& frame, bool& chosen);

private:
    FileChooser& model_;
    char name_[1024] = {};
    bool focusName_ = true;
};
