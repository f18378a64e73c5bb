// The movie's compression dialog as a model: the encoders this program can
// write a movie with (the look-up decides which of the fixed list are
// there), the one selected (the options' handler, "divx" at the first movie
// of a run), a quality for the encoders that have one, OK and Cancel.
#pragma once

#include <string>
#include <vector>

#include "recorders/video_encoder.h"

class CompressionDialog {
public:
    static constexpr const char* Title = "Video Compression";

    CompressionDialog(const EncoderLookup& lookup, const CompressOptions& options);

    const std::vector<VideoCodecEntry>& Entries() const { return entries_; }
    int Selected() const { return selected_; }
    // Whether the selected encoder has a quality control, and its value (1 to 100).
    bool HasQuality() const;
    int Quality() const { return quality_; }

    void Select(int index);
    // The arrow keys: the entry above (-1) or below (+1), held at the ends.
    void Move(int delta);
    void SetQuality(int quality);

    // OK: the selected entry and its quality into the options.
    void Accept(CompressOptions& options) const;

    // The entries as one line, the selected one marked with "*" (the test trace).
    std::string Describe() const;

private:
    std::vector<VideoCodecEntry> entries_;
    int selected_ = 0;
    int quality_ = DefaultVideoQuality;
};
