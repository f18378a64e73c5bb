// The movie's video compression: the short fixed list of encoders a movie
// can be written with (full frames, MPEG-4 Visual, a lossless one, Motion
// JPEG), which of them this libavcodec offers, the options chosen for a run,
// and the encoder that turns the recorder's bottom-up {B, G, R} pictures into
// the packets of the AVI's video stream. libavcodec is seen only in
// video_encoder.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

constexpr uint32_t MakeFourCc(const char (&s)[5]) {
    return uint32_t{uint8_t(s[0])} | uint32_t{uint8_t(s[1])} << 8 | uint32_t{uint8_t(s[2])} << 16 |
           uint32_t{uint8_t(s[3])} << 24;
}

// What a movie is compressed with, kept between the recordings of a run.
struct CompressOptions {
    uint32_t handler = MakeFourCc("DIB ");  // the chosen entry's FOURCC; "DIB " for full frames
    int quality = -1;                       // 1 to 100 for the encoders that have one; -1 their default
};

enum class VideoCodecKind { FullFrames, Mpeg4, Lossless, MotionJpeg };

// One entry of the compression dialog.
struct VideoCodecEntry {
    VideoCodecKind kind;
    const char* label;
    const char* encoder;  // libavcodec's encoder name; null for full frames
    uint32_t fourCc;      // the stream's handler and the frames' compression
    bool hasQuality;
};

// The quality an entry starts with when the options give none.
constexpr int DefaultVideoQuality = 75;

// The fixed quantiser an encoder with a quality runs at: quality 100 (or
// more) the finest, 2; quality 1 (or less) the coarsest, 31; -1 the
// default quality's.
int VideoQuantiser(int quality);

// Which libavcodec encoders exist.
class EncoderLookup {
public:
    virtual ~EncoderLookup() = default;
    virtual bool HasEncoder(const char* name) const = 0;
};

// The encoders of the libavcodec this program runs with.
const EncoderLookup& LibavEncoders();

// The entries a movie can be written with, in the dialog's order: full
// frames always, then per kind the first candidate the lookup finds.
std::vector<VideoCodecEntry> AvailableVideoCodecs(const EncoderLookup& lookup);
// The candidate with this FOURCC (compared without regard to case), among
// every candidate; null when none.
const VideoCodecEntry* FindVideoCodec(uint32_t fourCc);

// The form of the compressed frames, as the AVI's stream format states it.
struct VideoStreamFormat {
    uint32_t handler = MakeFourCc("DIB ");
    uint32_t compression = 0;  // biCompression: 0 for full frames
    uint16_t bitCount = 24;
    std::vector<uint8_t> extraData;  // follows the BITMAPINFOHEADER
};

// Asks the user for the compression: fills the options, false when cancelled.
using CompressionAsk = std::function<bool(CompressOptions& options)>;

class VideoEncoder {
public:
    // An encoder for the options' entry; null for full frames, an unknown
    // handler or an encoder that does not open.
    static std::unique_ptr<VideoEncoder> Open(const CompressOptions& options, int width, int height,
                                              int framesPerSecond);
    virtual ~VideoEncoder() = default;

    virtual const VideoStreamFormat& Format() const = 0;
    // One bottom-up {B, G, R} picture of width x height. `packet` receives
    // the frame's compressed bytes (empty when the encoder gave none for it)
    // and `key` whether the frame decodes on its own. False on an encoder error.
    virtual bool Encode(const uint8_t* picture, std::vector<uint8_t>& packet, bool& key) = 0;
};
