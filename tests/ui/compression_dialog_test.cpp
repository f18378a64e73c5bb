// The movie's compression dialog: the list built from what the encoder
// look-up finds, the entry preselected from the options, and what OK hands
// back (the entry's FOURCC and, where it has one, the quality).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/compression_dialog.h"

namespace {

class FakeLookup : public EncoderLookup {
public:
    explicit FakeLookup(std::set<std::string> names) : names_(std::move(names)) {}
    bool HasEncoder(const char* name) const override { return names_.count(name) != 0; }

private:
    std::set<std::string> names_;
};

CompressOptions Options(const char (&handler)[5], int quality = -1) {
    CompressOptions o;
    o.handler = MakeFourCc(handler);
    o.quality = quality;
    return o;
}

TEST(CompressionDialogTest, ListFromTheLookupWithMpeg4Preselected) {
    struct Case {
        std::set<std::string> encoders;
        std::string list;  // the selected entry marked "*"
        const char* handler;  // what OK gives with the preselection
    };
    const Case cases[] = {
        {{}, "*Full Frames (Uncompressed)", "DIB "},
        {{"mpeg4", "libxvid", "zmbv", "ffv1", "mjpeg"},
         "Full Frames (Uncompressed);*MPEG-4 Visual (DIVX);Zip Motion Blocks (lossless);Motion JPEG", "DIVX"},
        {{"libxvid", "ffv1"}, "Full Frames (Uncompressed);*MPEG-4 Visual (XVID);FFV1 (lossless)", "XVID"},
        {{"mjpeg", "zmbv", "h264"}, "*Full Frames (Uncompressed);Zip Motion Blocks (lossless);Motion JPEG", "DIB "},
    };
    for (const Case& c : cases) {
        const FakeLookup lookup(c.encoders);
        CompressionDialog d(lookup, Options("divx"));
        EXPECT_EQ(d.Describe(), c.list);
        CompressOptions out = Options("QQQQ", 5);
        d.Accept(out);
        EXPECT_EQ(out.handler, MakeFourCc(*reinterpret_cast<const char(*)[5]>(c.handler))) << c.list;
    }
}

// The quality shown is the options' (or the default), reaches the options on
// OK for an encoder that has a quality, and goes as -1 for one that has none.
TEST(CompressionDialogTest, QualityAndSelection) {
    const FakeLookup all({"mpeg4", "zmbv", "mjpeg"});
    CompressionDialog fresh(all, Options("divx"));
    EXPECT_TRUE(fresh.HasQuality());
    EXPECT_EQ(fresh.Quality(), DefaultVideoQuality);

    CompressionDialog d(all, Options("ZMBV", 40));
    EXPECT_EQ(d.Selected(), 2);
    EXPECT_FALSE(d.HasQuality());
    EXPECT_EQ(d.Quality(), 40);
    CompressOptions out;
    d.Accept(out);
    EXPECT_EQ(out.handler, MakeFourCc("ZMBV"));
    EXPECT_EQ(out.quality, -1);

    d.Move(-1);
    EXPECT_EQ(d.Selected(), 1);
    d.SetQuality(0);
    EXPECT_EQ(d.Quality(), 1);
    d.SetQuality(90);
    d.Accept(out);
    EXPECT_EQ(out.handler, MakeFourCc("DIVX"));
    EXPECT_EQ(out.quality, 90);

    d.Move(5);
    EXPECT_EQ(d.Selected(), 3);
    d.Move(-9);
    EXPECT_EQ(d.Selected(), 0);
    d.Select(4);  // no such entry
    EXPECT_EQ(d.Selected(), 0);
    d.Accept(out);
    EXPECT_EQ(out.handler, MakeFourCc("DIB "));
}

}  // namespace
