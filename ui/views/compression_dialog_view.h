// Draws the compression dialog's model in the modal loop: the encoders, the
// quality where the selected one has it, OK and Cancel.
#pragma once

#include "ui/compression_dialog.h"
#include "ui/views/menu_view.h"

class CompressionDialogView {
public:
    explicit CompressionDialogView(CompressionDialog& model) : model_(model) {}
    // One frame; `accepted` is set when the dialog ends with OK.
    void Draw(MenuView::ModalFrame& frame, bool& accepted);

private:
    CompressionDialog& model_;
};
