// The compression dialog's model (see compression_dialog.h).
#include "ui/compression_dialog.h"

#include <algorithm>

// Holds the movie's encoder choice apart from the caller's options: the constructor copies handler
// and quality in, Select, Move and SetQuality change the copy within its limits, and Accept writes
// it back, so dropping the dialog without Accept leaves the options untouched.
CompressionDialog::CompressionDialog(const EncoderLookup& lookup, const CompressOptions& options)
    : entries_(AvailableVideoCodecs(lookup)) {
    // The entry of the options' kind: "divx" selects the MPEG-4 entry,
    // whichever encoder gives it.
    if (const VideoCodecEntry* wanted = FindVideoCodec(options.handler)) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].kind == wanted->kind) selected_ = static_cast<int>(i);
    }
    // A quality below 1, such as the -1 that Accept stores for an encoder without one, keeps the
    // default; 150 becomes 100.
    if (options.quality >= 1) quality_ = std::min(options.quality, 100);
}

bool CompressionDialog::HasQuality() const { return entries_[selected_].hasQuality; }

void CompressionDialog::Select(int index) {
    if (index >= 0 && index < static_cast<int>(entries_.size())) selected_ = index;
}

void CompressionDialog::Move(int delta) {
    // At entry 0 a delta of -1 clamps back to 0, so the selection does not wrap.
    Select(std::clamp(selected_ + delta, 0, static_cast<int>(entries_.size()) - 1));
}

void CompressionDialog::SetQuality(int quality) { quality_ = std::clamp(quality, 1, 100); }

void CompressionDialog::Accept(CompressOptions& options) const {
    options.handler = entries_[selected_].fourCc;
    options.quality = HasQuality() ? quality_ : -1;
}

std::string CompressionDialog::Describe() const {
    std::string text;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (i > 0) text += ";";
        if (static_cast<int>(i) == selected_) text += "*";
        text += entries_[i].label;
    }
    return text;
}
