// The movie's encoders on libavcodec (see video_encoder.h).
#include "recorders/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cctype>

namespace {

// Every candidate, in the dialog's order; of several of one kind the first
// that this libavcodec has is offered.
const VideoCodecEntry Candidates[] = {
    {VideoCodecKind::FullFrames, "Full Frames (Uncompressed)", nullptr, MakeFourCc("DIB "), false},
    {VideoCodecKind::Mpeg4, "MPEG-4 Visual (DIVX)", "mpeg4", MakeFourCc("DIVX"), true},
    {VideoCodecKind::Mpeg4, "MPEG-4 Visual (XVID)", "libxvid", MakeFourCc("XVID"), true},
    {VideoCodecKind::Lossless, "Zip Motion Blocks (lossless)", "zmbv", MakeFourCc("ZMBV"), false},
    {VideoCodecKind::Lossless, "FFV1 (lossless)", "ffv1", MakeFourCc("FFV1"), false},
    {VideoCodecKind::MotionJpeg, "Motion JPEG", "mjpeg", MakeFourCc("MJPG"), true},
};

// Raises each of the four bytes by itself, so "divx" becomes "DIVX" and the byte order is kept.
// The cast matters because toupper is undefined for negative values other than EOF.
uint32_t UpperFourCc(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 4; ++i)
        r |= uint32_t(std::toupper(static_cast<unsigned char>(v >> (8 * i)))) << (8 * i);
    return r;
}

class LibavLookup : public EncoderLookup {
public:
    bool HasEncoder(const char* name) const override { return avcodec_find_encoder_by_name(name) != nullptr; }
};

// Needed because rounding can pass the range: pure blue in full range gives a U of 256, stored as
// 255.
uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Compresses one picture per Encode, reusing a single frame and packet. Setup must have returned
// true before Encode is called; after a false the object is only fit to be destroyed.
class LibavEncoder : public VideoEncoder {
public:
    // The libav free functions accept pointers that are still null, so this also cleans up after a
    // Setup that stopped half-way.
    ~LibavEncoder() override {
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
    }

    // The context's fields must be set before avcodec_open2, and the stream format is read after
    // it, when the encoder has settled its extradata.
    bool Setup(const VideoCodecEntry& entry, int quality, int width, int height, int fps) {
        const AVCodec* codec = avcodec_find_encoder_by_name(entry.encoder);
        if (codec == nullptr) return false;
        context_ = avcodec_alloc_context3(codec);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) return false;
        kind_ = entry.kind;
        AVCodecContext* c = context_;
        c->width = width;
        c->height = height;
        // One tick is one picture, which is why Encode can use a plain counter as the time stamp.
        c->time_base = AVRational{1, fps};
        c->framerate = AVRational{fps, 1};
        // One key frame a second, so that players seek; no frame waits for a
        // later one (no B-frames, one thread), so every picture gives its
        // packet at once and the index stays one chunk per frame.
        c->gop_size = fps;
        c->keyint_min = fps;
        c->max_b_frames = 0;
        c->thread_count = 1;
        c->codec_tag = entry.fourCc;
        // Names the BT.601 coefficients that Fill converts with; the colour range below must match
        // Fill's formulas too, or players show shifted brightness and colours.
        c->colorspace = AVCOL_SPC_BT470BG;
        switch (kind_) {
            case VideoCodecKind::Mpeg4:
                c->pix_fmt = AV_PIX_FMT_YUV420P;
                c->color_range = AVCOL_RANGE_MPEG;
                break;
            case VideoCodecKind::MotionJpeg:
                c->pix_fmt = AV_PIX_FMT_YUVJ420P;
                c->color_range = AVCOL_RANGE_JPEG;
                break;
            // The lossless encoders get the picture's own B, G and R bytes, as a change to YUV
            // would already lose colour.
            default: c->pix_fmt = AV_PIX_FMT_BGR0; break;
        }
        if (entry.hasQuality) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            // libavcodec expects the quantiser in lambda units, 118 per step: quality 75 gives
            // quantiser 9 and so 1062.
            c->global_quality = FF_QP2LAMBDA * VideoQuantiser(quality);
        }
        if (avcodec_open2(c, codec, nullptr) < 0) return false;
        frame_->format = c->pix_fmt;
        frame_->width = width;
        frame_->height = height;
        // Allocates the planes from the format and size just set, so those must come first.
        if (av_frame_get_buffer(frame_, 0) < 0) return false;
        format_.handler = entry.fourCc;
        format_.compression = entry.fourCc;
        format_.bitCount = c->pix_fmt == AV_PIX_FMT_BGR0 ? 32 : 24;
        if (c->extradata != nullptr && c->extradata_size > 0)
            format_.extraData.assign(c->extradata, c->extradata + c->extradata_size);
        return true;
    }

    const VideoStreamFormat& Format() const override { return format_; }

    // A true result with an empty packet means that the encoder took the picture but gave nothing
    // out yet. If several packets come, their bytes are joined, and one key packet is enough to
    // set `key`.
    bool Encode(const uint8_t* picture, std::vector<uint8_t>& packet, bool& key) override {
        packet.clear();
        key = false;
        // The encoder may still hold a reference to the buffer of the previous picture; this gives
        // the frame a buffer of its own before Fill overwrites it.
        if (av_frame_make_writable(frame_) < 0) return false;
        Fill(picture);
        frame_->pts = pts_++;
        // A fixed quantiser is read from each frame, not from the context.
        frame_->quality = context_->global_quality;
        if (avcodec_send_frame(context_, frame_) < 0) return false;
        while (true) {
            const int r = avcodec_receive_packet(context_, packet_);
            // EAGAIN is the normal end of the loop: the encoder wants the next picture before it
            // gives more.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            packet.insert(packet.end(), packet_->data, packet_->data + packet_->size);
            key = key || (packet_->flags & AV_PKT_FLAG_KEY) != 0;
            // Releases the packet's data, so it has to follow the copy above.
            av_packet_unref(packet_);
        }
    }

private:
    // The picture's row y counted from the top.
    const uint8_t* Row(const uint8_t* picture, int y) const {
        // The source is stored bottom row first without padding, while libavcodec wants the top
        // row first. At 400 x 300, row 0 starts at byte 299 * 1200 = 358800.
        return picture + size_t(context_->height - 1 - y) * context_->width * 3;
    }

    // Writes the picture into the frame in the pixel format that Setup chose for the kind.
    // Destination rows are stepped by linesize, which may be larger than the visible row.
    void Fill(const uint8_t* picture) {
        const int w = context_->width, h = context_->height;
        if (kind_ != VideoCodecKind::Mpeg4 && kind_ != VideoCodecKind::MotionJpeg) {
            for (int y = 0; y < h; ++y) {
                const uint8_t* s = Row(picture, y);
                uint8_t* d = frame_->data[0] + size_t(y) * frame_->linesize[0];
                for (int x = 0; x < w; ++x, s += 3, d += 4) {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                    d[3] = 0;
                }
            }
            return;
        }
        // BT.601: studio range for MPEG-4, full range for JPEG; the chroma of
        // each 2 x 2 block from its mean colour.
        const bool full = kind_ == VideoCodecKind::MotionJpeg;
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = Row(picture, y);
            uint8_t* d = frame_->data[0] + size_t(y) * frame_->linesize[0];
            for (int x = 0; x < w; ++x, s += 3) {
                const int b = s[0], g = s[1], r = s[2];
                // The full-range weights add up to 65536, so white stays 255. The studio weights
                // add up to 220, which puts black at 16 and white at 219 + 16 = 235.
                d[x] = full ? Clamp((19595 * r + 38470 * g + 7471 * b + 32768) >> 16)
                            : Clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
            }
        }
        for (int y = 0; y < h / 2; ++y) {
            const uint8_t* s0 = Row(picture, 2 * y);
            const uint8_t* s1 = Row(picture, 2 * y + 1);
            uint8_t* u = frame_->data[1] + size_t(y) * frame_->linesize[1];
            uint8_t* v = frame_->data[2] + size_t(y) * frame_->linesize[2];
            for (int x = 0; x < w / 2; ++x) {
                // Two pixels of three bytes make 6 bytes per chroma sample: x = 5 reads the pixels
                // at bytes 30 and 33 of both rows. Adding 2 before the shift rounds the mean of
                // the four.
                const int o = 6 * x;
                const int b = (s0[o] + s0[o + 3] + s1[o] + s1[o + 3] + 2) >> 2;
                const int g = (s0[o + 1] + s0[o + 4] + s1[o + 1] + s1[o + 4] + 2) >> 2;
                const int r = (s0[o + 2] + s0[o + 5] + s1[o + 2] + s1[o + 5] + 2) >> 2;
                if (full) {
                    // The weights of each chroma formula add up to 0, so any grey gives exactly
                    // 128. The offset is added before the shift, which keeps the sum from going
                    // negative.
                    u[x] = Clamp((-11059 * r - 21709 * g + 32768 * b + (128 << 16) + 32768) >> 16);
                    v[x] = Clamp((32768 * r - 27439 * g - 5329 * b + (128 << 16) + 32768) >> 16);
                } else {
                    // Here the sum can be negative and the shift rounds down: pure red gives -9562
                    // >> 8 = -38 and a U of 90.
                    u[x] = Clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
                    v[x] = Clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
                }
            }
        }
    }

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    VideoCodecKind kind_ = VideoCodecKind::FullFrames;
    VideoStreamFormat format_;
    int64_t pts_ = 0;
};

}  // namespace

// Maps quality linearly onto the quantiser, the division rounding down towards the finer side:
// quality 50 gives 2 + 1450 / 99 = 16.
int VideoQuantiser(int quality) {
    const int q = std::clamp(quality < 0 ? DefaultVideoQuality : quality, 1, 100);
    return 2 + (100 - q) * 29 / 99;
}

// The lookup is built at the first call and lives until the program ends, so the reference may be
// kept.
const EncoderLookup& LibavEncoders() {
    static const LibavLookup lookup;
    return lookup;
}

// Walks the candidates in order and skips a kind already listed. With both "mpeg4" and "libxvid"
// present only the DIVX entry appears; with "libxvid" alone, the XVID one.
std::vector<VideoCodecEntry> AvailableVideoCodecs(const EncoderLookup& lookup) {
    std::vector<VideoCodecEntry> list;
    for (const VideoCodecEntry& e : Candidates) {
        const bool kindListed =
            std::any_of(list.begin(), list.end(), [&](const VideoCodecEntry& l) { return l.kind == e.kind; });
        if (!kindListed && (e.encoder == nullptr || lookup.HasEncoder(e.encoder))) list.push_back(e);
    }
    return list;
}

// Only the argument is raised to upper case, as the table's codes already are. A match does not
// mean that this libavcodec has the encoder. The pointer leads into the constant table and stays
// valid.
const VideoCodecEntry* FindVideoCodec(uint32_t fourCc) {
    for (const VideoCodecEntry& e : Candidates)
        if (e.fourCc == UpperFourCc(fourCc)) return &e;
    return nullptr;
}

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const CompressOptions& options, int width, int height,
                                                 int framesPerSecond) {
    // Full frames are found too, but have no encoder name, so they end in null like an unknown
    // handler. The size and rate tests keep zero out of the time base and the frame buffer.
    const VideoCodecEntry* entry = FindVideoCodec(options.handler);
    if (entry == nullptr || entry->encoder == nullptr || width <= 0 || height <= 0 || framesPerSecond <= 0)
        return nullptr;
    // Encoders report what they cannot do through the error codes; their
    // notes on the console would only repeat them.
    av_log_set_level(AV_LOG_ERROR);
    auto encoder = std::make_unique<LibavEncoder>();
    // An encoder missing from this libavcodec is noticed here; the unique_ptr then frees whatever
    // Setup had allocated.
    if (!encoder->Setup(*entry, options.quality, width, height, framesPerSecond)) return nullptr;
    return encoder;
}
