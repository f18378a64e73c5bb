// The movie's compression dialog: the list built from what the encoder
// look-up finds, the entry preselected from the options, and what OK hands
// back (the entry's FOURCC and, where it has one, the quality).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "ui/compression_dialog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/video_enc_params.h>
}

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

// The quantiser of the first (key) frame the options' encoder gives, as
// libavcodec's decoder reads it from the stream; -1 when it cannot be read.
int DecodedQuantiser(const CompressOptions& options) {
    const std::unique_ptr<VideoEncoder> encoder = VideoEncoder::Open(options, 400, 300, 50);
    if (encoder == nullptr) return -1;
    std::vector<uint8_t> picture(400 * 300 * 3), packet;
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 / 3 + i / 1200);
    bool key = false;
    if (!encoder->Encode(picture.data(), packet, key) || packet.empty()) return -1;
    AVCodecContext* c = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_MPEG4));
    const std::vector<uint8_t>& extra = encoder->Format().extraData;
    c->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(extra.begin(), extra.end(), c->extradata);
    c->extradata_size = static_cast<int>(extra.size());
    c->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    int q = -1;
    if (avcodec_open2(c, nullptr, nullptr) == 0 && av_new_packet(p, static_cast<int>(packet.size())) == 0) {
        std::copy(packet.begin(), packet.end(), p->data);
        avcodec_send_packet(c, p);
        avcodec_send_packet(c, nullptr);
        if (avcodec_receive_frame(c, f) == 0) {
            const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
            if (sd != nullptr) {
                auto* par = reinterpret_cast<AVVideoEncParams*>(sd->data);
                // Every macroblock's quantiser, stated as MPEG-2 states it:
                // the MPEG-4 quantiser doubled.
                if (par->type == AV_VIDEO_ENC_PARAMS_MPEG2 && par->nb_blocks > 0) {
                    q = par->qp + av_video_enc_params_block(par, 0)->delta_qp;
                    for (unsigned i = 1; i < par->nb_blocks; ++i)
                        if (par->qp + av_video_enc_params_block(par, i)->delta_qp != q) q = -2;
                    if (q > 0) q /= 2;
                }
            }
        }
    }
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
    return q;
}

// The quality set in the dialog is the quantiser the MPEG-4 encoder writes
// its frames with: 100 the finest (2), 1 the coarsest (31), linearly between.
TEST(CompressionDialogTest, QualityIsTheEncodersQuantiser) {
    const struct {
        int quality;
        int quantiser;
    } cases[] = {{1, 31}, {100, 2}, {50, 16}, {DefaultVideoQuality, 9}, {0, 31}, {101, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        CompressionDialog d(LibavEncoders(), Options("divx"));
        ASSERT_EQ(d.Entries()[d.Selected()].fourCc, MakeFourCc("DIVX"));
        d.SetQuality(c.quality);
        CompressOptions out;
        d.Accept(out);
        EXPECT_EQ(VideoQuantiser(out.quality), c.quantiser);
        EXPECT_EQ(DecodedQuantiser(out), c.quantiser);
    }
}

}  // namespace
