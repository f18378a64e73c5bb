// The once-per-frame renderer: a walk over the frame's beam positions that
// replays the video events as it passes them.
//
// Every output line spans 512 beam cycles: 56 not drawn, 400 drawn (one
// output word each), 56 not drawn (52 after a display line of a 60 Hz frame).
// A display line is 40 border words, 20 chunks of 16 pixels (8 bytes: four
// plane words, plane 0 first) and 40 border words; the border tricks change
// the split. Whatever the events say, a line never holds more than its 400
// words and the picture never more than its 300 lines.
#include "video/frame_renderer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "config/settings.h"
#include "machine/io_registers.h"
#include "machine/memory.h"

uint8_t g_screenCopy[ScreenCopyBytes];
uint16_t g_colourTable[65536];
uint32_t g_renderPalette[16];
uint32_t g_renderPaletteLatched[16];
int32_t g_renderResolution = 0;
uint32_t g_planeTableLow[256];
uint32_t g_planeTableMedium0[256];
uint32_t g_planeTableMedium1[256];
int32_t g_frameIs50Hz = 1;
int32_t g_frameHasMediumRes = 0;

namespace {

constexpr int32_t UndrawnCycles = 56;
constexpr int32_t UndrawnCycles60Hz = 52;  // the end of a 508-cycle display line
constexpr int32_t BorderWords = 40;
constexpr int32_t OpenedLeftWords = 44;  // right border after an opened left border
constexpr int32_t ChunksPerLine = 20;
constexpr uint32_t ChunkBytes = 8;
constexpr uint32_t RamMask = RamAreaSize - 1;
// Past the last record the walk never reaches another one.
constexpr int32_t NoMoreRecords = 0x40000000;

// Four output words, the unit the chunk words are stored in, and the 16
// words of a chunk.
using Quad = uint32_t __attribute__((vector_size(16)));
struct ChunkQuads {
    Quad q0, q1, q2, q3;
};

// Where the picture is read from: the screen copy (positions relative to
// its start) or, after an STE counter write, emulated RAM.
struct Source {
    bool inRam = false;
    uint32_t position = 0;
};

struct RendererState {
    Source source;
    const uint8_t* copy = g_screenCopy;
    const TimedEvent* current = g_videoEvents;
    const TimedEvent* eventsEnd = g_videoEvents;

    // Per display line.
    int32_t lineExtraBytes = 0;
    int32_t lineCut = 0;
    int32_t leftBorderOpened = 0;
    int32_t blankLine = 0;
    int32_t chunksLeft = ChunksPerLine;
    int32_t borderCycles = BorderWords;

    int32_t mediumMark = 0;
    int32_t shiftWords = 0;
    int32_t shiftBits = 0;
    int32_t lineOffsetWords = 0;
    int32_t paletteChanged = 1;

    // Output routing.
    uint32_t* lineBuffer = nullptr;
    uint8_t* target = nullptr;
    int32_t pitch = 0;
    void (*emitLine)() = FrameRenderer::EmitLineDoubled;
    int32_t out = 0;        // words of the line drawn so far
    int32_t countdown = 0;  // cycles from the walk to the next record

    // Low-resolution decode cache: the plane words last decoded and their
    // colour indices, one byte per pixel (pixel 0 in the lowest byte).
    uint32_t lastA = 0, lastB = 0;
    uint64_t pixelsLow = 0, pixelsHigh = 0;
    // The words of a chunk with those pixels in the current palette (word 0
    // as the current palette has it); valid until the pixels or a colour
    // change.
    bool chunkWordsValid = false;
    ChunkQuads chunkWords = {};
    // Two medium-resolution pixels as one output word in the current palette,
    // by their colour indices (the left pixel's in bits 0-1); valid until a
    // colour changes.
    bool pairWordsValid = false;
    uint32_t pairWords[16] = {};

    // The frame read emulated RAM beyond the screen copy.
    bool readRam = false;
    // While a frame without records is drawn: the bytes of the copy its
    // display lines may have read lie in [readLow, readHigh).
    bool noteReads = false;
    int64_t readLow = 0, readHigh = 0;
    // Output lines drawn so far, and whether they go to the still-frame cache.
    int32_t lineIndex = 0;
    bool capture = false;
};
RendererState r;

// ---- Still frames ----
//
// A frame with no video events is a function of the screen copy and of the
// renderer's state at its start. When two frames in a row start alike, the
// second one's lines are kept, and every later frame that starts alike again
// (a still picture: a desktop, a program waiting) is emitted from them
// instead of being decoded anew. The emitters still run, so every output
// mode gets the very words a full walk would give.

// Everything besides the screen copy that a frame without events depends on.
struct FrameInputs {
    void (*emitLine)();
    uint32_t sourceInRam, sourcePosition;
    int32_t pitch;
    int32_t topBorderOpen, bottomBorderOpen;
    int32_t resolution;
    int32_t lineOffsetWords;
    int32_t mediumMark, shiftWords, shiftBits;
    int32_t paletteChanged;
    uint32_t palette[16];
    uint32_t latched[16];
};

// What such a frame leaves behind in the renderer.
struct FrameOutcome {
    int32_t paletteChanged;
    uint32_t latched[16];
    int32_t frameHasMediumRes;
    uint32_t lastA, lastB;
    uint64_t pixelsLow, pixelsHigh;
};

// The part of the copy such a frame reads: another frame with the same
// inputs and the same bytes there reads the very same bytes, whatever the
// rest of the copy holds. Only these bytes are kept and compared.
struct CopyRange {
    uint32_t low = 0, high = 0;
    bool Same(const uint8_t* a, const uint8_t* b) const { return std::memcmp(a + low, b + low, high - low) == 0; }
    void Keep(uint8_t* to, const uint8_t* from) const { std::memcpy(to + low, from + low, high - low); }
};

struct StillFrameCache {
    bool lastValid = false;
    FrameInputs lastInputs;
    CopyRange lastRange;
    uint8_t lastCopy[ScreenCopyBytes];

    bool valid = false;
    FrameInputs inputs;
    FrameOutcome outcome;
    CopyRange range;
    uint8_t copy[ScreenCopyBytes];
    // The frame's lines, each kept once however often it shows (borders,
    // plain areas and patterns repeat): output line i is lines[lineOf[i]].
    // The few kept lines of a usual picture stay in the nearest cache while
    // they are copied out.
    alignas(64) uint32_t lines[OutputLines][OutputLineWords];
    uint16_t lineOf[OutputLines];
    int32_t distinct = 0;
    // A kept line by a hash of its words, -1 where none; a line is matched
    // only against the one of its hash and the one above it.
    int16_t byHash[64];
};
StillFrameCache g_still;

void StartKeepingLines() {
    g_still.distinct = 0;
    std::fill(std::begin(g_still.byHash), std::end(g_still.byHash), int16_t{-1});
}

bool SameLine(const uint32_t* a, const uint32_t* b) { return std::memcmp(a, b, OutputLineWords * 4) == 0; }

void KeepLine(int index, const uint32_t* line) {
    if (index > 0 && SameLine(g_still.lines[g_still.lineOf[index - 1]], line)) {
        g_still.lineOf[index] = g_still.lineOf[index - 1];
        return;
    }
    uint64_t h = 0;
    for (int k = 0; k < OutputLineWords / 2; ++k) {
        uint64_t w;
        std::memcpy(&w, line + 2 * k, sizeof w);
        h += w * (2 * static_cast<uint64_t>(k) + 1);
    }
    int16_t& slot = g_still.byHash[(h * 0x9E3779B97F4A7C15u) >> 58];
    if (slot >= 0 && SameLine(g_still.lines[slot], line)) {
        g_still.lineOf[index] = static_cast<uint16_t>(slot);
        return;
    }
    const int32_t n = g_still.distinct++;
    std::memcpy(g_still.lines[n], line, OutputLineWords * 4);
    slot = static_cast<int16_t>(n);
    g_still.lineOf[index] = static_cast<uint16_t>(n);
}

FrameInputs CurrentInputs() {
    FrameInputs in;
    std::memset(&in, 0, sizeof in);  // compared byte for byte, padding included
    in.emitLine = r.emitLine;
    in.sourceInRam = r.source.inRam;
    in.sourcePosition = r.source.position;
    in.pitch = r.pitch;
    in.topBorderOpen = g_topBorderOpen;
    in.bottomBorderOpen = g_bottomBorderOpen;
    in.resolution = g_renderResolution;
    in.lineOffsetWords = r.lineOffsetWords;
    in.mediumMark = r.mediumMark;
    in.shiftWords = r.shiftWords;
    in.shiftBits = r.shiftBits;
    in.paletteChanged = r.paletteChanged;
    std::memcpy(in.palette, g_renderPalette, sizeof in.palette);
    std::memcpy(in.latched, g_renderPaletteLatched, sizeof in.latched);
    return in;
}

bool SameInputs(const FrameInputs& a, const FrameInputs& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

FrameOutcome CurrentOutcome() {
    FrameOutcome o;
    std::memset(&o, 0, sizeof o);
    o.paletteChanged = r.paletteChanged;
    std::memcpy(o.latched, g_renderPaletteLatched, sizeof o.latched);
    o.frameHasMediumRes = g_frameHasMediumRes;
    o.lastA = r.lastA;
    o.lastB = r.lastB;
    o.pixelsLow = r.pixelsLow;
    o.pixelsHigh = r.pixelsHigh;
    return o;
}

void RestoreOutcome(const FrameOutcome& o) {
    r.paletteChanged = o.paletteChanged;
    std::memcpy(g_renderPaletteLatched, o.latched, sizeof o.latched);
    g_frameHasMediumRes = o.frameHasMediumRes;
    r.lastA = o.lastA;
    r.lastB = o.lastB;
    r.pixelsLow = o.pixelsLow;
    r.pixelsHigh = o.pixelsHigh;
    r.chunkWordsValid = false;
}

// The emitters after the output line has been put together in `line`.
void EmitDoubledFrom(const uint32_t* line) {
    std::memcpy(r.target, line, OutputLineWords * 4);
    std::memcpy(r.target + r.pitch, line, OutputLineWords * 4);
    r.target += 2 * r.pitch;
}

// A line's words in groups of V: copied to `to`; or copied to `row` and, at
// half brightness (every 5- and 6-bit field shifted down a bit), to `below`,
// each group read once.
template <typename V>
[[gnu::always_inline]] inline void CopyLineAs(uint8_t* to, const uint32_t* line) {
    static_assert(OutputLineWords * 4 % sizeof(V) == 0);
    const uint8_t* const from = reinterpret_cast<const uint8_t*>(line);
#pragma GCC unroll 50
    for (unsigned i = 0; i < OutputLineWords * 4; i += sizeof(V)) {
        V v;
        std::memcpy(&v, from + i, sizeof v);
        std::memcpy(to + i, &v, sizeof v);
    }
}

template <typename V>
[[gnu::always_inline]] inline void ScanlinesAs(uint8_t* row, uint8_t* below, const uint32_t* line) {
    static_assert(OutputLineWords * 4 % sizeof(V) == 0);
    const V mask = V{} + 0x7BEF7BEFu;
    const uint8_t* const from = reinterpret_cast<const uint8_t*>(line);
    for (unsigned i = 0; i < OutputLineWords * 4; i += sizeof(V)) {
        V v;
        std::memcpy(&v, from + i, sizeof v);
        std::memcpy(row + i, &v, sizeof v);
        v = (v >> 1) & mask;
        std::memcpy(below + i, &v, sizeof v);
    }
}

// The line, and below it the line at half brightness.
void EmitScanlinesFrom(const uint32_t* line) {
    ScanlinesAs<Quad>(r.target, r.target + r.pitch, line);
    r.target += 2 * r.pitch;
}

// The kept lines of a still picture through the emitter's own step, as the
// walk would hand them over, in groups of V: the copy is most of a still
// frame's time.
template <typename V>
[[gnu::always_inline]] inline void EmitKeptLinesAs() {
    const auto emit = r.emitLine;
    const auto kept = [](int i) { return g_still.lines[g_still.lineOf[i]]; };
    if (emit == FrameRenderer::EmitLineDoubled) {
        for (int i = 0; i < OutputLines; ++i) {
            CopyLineAs<V>(r.target, kept(i));
            CopyLineAs<V>(r.target + r.pitch, kept(i));
            r.target += 2 * r.pitch;
        }
    } else if (emit == FrameRenderer::EmitLineScanlines) {
        for (int i = 0; i < OutputLines; ++i) {
            ScanlinesAs<V>(r.target, r.target + r.pitch, kept(i));
            r.target += 2 * r.pitch;
        }
    } else if (emit == FrameRenderer::EmitLineDirect) {
        // Its step, the next row but one, taken here.
        uint8_t* to = reinterpret_cast<uint8_t*>(r.lineBuffer);
        for (int i = 0; i < OutputLines; ++i) {
            CopyLineAs<V>(to, kept(i));
            to += 2 * r.pitch;
        }
        r.lineBuffer = reinterpret_cast<uint32_t*>(to);
    } else {
        for (int i = 0; i < OutputLines; ++i) {
            CopyLineAs<V>(reinterpret_cast<uint8_t*>(r.lineBuffer), kept(i));
            emit();
        }
    }
}

// 32-byte moves, on processors that have them.
using Wide = uint32_t __attribute__((vector_size(32)));

[[gnu::target("avx2")]] void EmitStillFrameWide() { EmitKeptLinesAs<Wide>(); }

bool g_wideCopiesAllowed = true;

bool HasWideMoves() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

void EmitStillFrame() {
    if (g_wideCopiesAllowed && HasWideMoves())
        EmitStillFrameWide();
    else
        EmitKeptLinesAs<Quad>();
}

alignas(64) uint32_t g_lineScratch[OutputLineWords];

// ---- Reading the picture ----

uint16_t RamWord(uint32_t address) {
    r.readRam = true;
    if (g_ramBase == nullptr) return 0;
    uint16_t w;
    std::memcpy(&w, g_ramBase + (address & RamMask & ~1u), sizeof w);
    return w;
}

// The 68000 word at a source position plus `offset` bytes. Positions outside
// the 64 KB copy show the emulated RAM at the same place, so nothing past the
// copy is read.
uint16_t SourceWord(uint32_t offset) {
    const uint32_t p = r.source.position + offset;
    if (r.source.inRam) return RamWord(p);
    if (p < ScreenCopyBytes - 1) {
        uint16_t w;
        std::memcpy(&w, r.copy + (p & ~1u), sizeof w);
        return w;
    }
    return RamWord(static_cast<uint32_t>(g_videoCounter) + p);
}

// The four plane words of the chunk at the source plus `offset`.
void LoadPlanes(uint32_t offset, uint16_t w[4]) {
    const uint32_t p = r.source.position + offset;
    if (!r.source.inRam && p <= ScreenCopyBytes - ChunkBytes && (p & 1) == 0) {
        std::memcpy(w, r.copy + p, ChunkBytes);
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) w[i] = SourceWord(offset + 2 * i);
}

// One byte of a plane word spread out to bit 0 of eight bytes, pixel 0 (bit
// 7) in the lowest byte.
uint64_t g_planeBytes[256];

uint64_t T(uint32_t byte) { return g_planeBytes[byte & 0xFF]; }

// The colour indices of a chunk from its plane words 0-1 (a) and 2-3 (b).
[[gnu::always_inline]] inline void DecodePixels(uint32_t a, uint32_t b, uint64_t& low, uint64_t& high) {
    low = T(b >> 24) << 3 | T(b >> 8) << 2 | T(a >> 24) << 1 | T(a >> 8);
    high = T(b >> 16) << 3 | T(b) << 2 | T(a >> 16) << 1 | T(a);
}

// The 16 words of a chunk with these pixels, from the current palette.
[[gnu::always_inline]] inline ChunkQuads ChunkWords(uint64_t low, uint64_t high) {
    const uint32_t* const p = g_renderPalette;
    auto quad = [p](uint64_t pixels) {
        return Quad{p[pixels & 15], p[(pixels >> 8) & 15], p[(pixels >> 16) & 15], p[(pixels >> 24) & 15]};
    };
    return {quad(low), quad(low >> 32), quad(high), quad(high >> 32)};
}

// Chunks decoded lately, by their plane words (0-1 in the low half): their
// pixels, and their words while the palette is the one of `paletteStamp`.
// Lines of a picture often repeat a few chunks; an empty entry holds the
// plane words 0 with their pixels.
struct DecodedChunk {
    uint64_t planes = 0;
    uint64_t pixelsLow = 0, pixelsHigh = 0;
    uint64_t paletteStamp = 0;
    ChunkQuads words = {};
};
constexpr int DecodedChunkBits = 5;
DecodedChunk g_decodedChunks[1 << DecodedChunkBits];
// Counts the palettes drawn with; never 0.
uint64_t g_paletteStamp = 1;

DecodedChunk& Decoded(uint64_t planes) {
    DecodedChunk& d = g_decodedChunks[(planes * 0x9E3779B97F4A7C15u) >> (64 - DecodedChunkBits)];
    if (d.planes != planes) {
        d.planes = planes;
        DecodePixels(static_cast<uint32_t>(planes), static_cast<uint32_t>(planes >> 32), d.pixelsLow, d.pixelsHigh);
        d.paletteStamp = 0;
    }
    if (d.paletteStamp != g_paletteStamp) {
        d.words = ChunkWords(d.pixelsLow, d.pixelsHigh);
        d.paletteStamp = g_paletteStamp;
    }
    return d;
}

// A chunk's words at o, the first replaced by `first`.
[[gnu::always_inline]] inline void StoreChunk(uint32_t* o, const ChunkQuads& words, uint32_t first) {
    std::memcpy(o, &words.q0, sizeof(Quad));
    std::memcpy(o + 4, &words.q1, sizeof(Quad));
    std::memcpy(o + 8, &words.q2, sizeof(Quad));
    std::memcpy(o + 12, &words.q3, sizeof(Quad));
    o[0] = first;
}

// Colour indices of the 16 pixels of a chunk, the pixel shift applied.
void DecodeLow(uint32_t offset) {
    uint32_t a, b;
    const uint32_t p = r.source.position + offset;
    if (r.shiftBits == 0 && !r.source.inRam && p <= ScreenCopyBytes - ChunkBytes && (p & 1) == 0) {
        // Plane words 0-1 and 2-3 as they lie in the copy.
        std::memcpy(&a, r.copy + p, 4);
        std::memcpy(&b, r.copy + p + 4, 4);
    } else {
        uint16_t w[4];
        LoadPlanes(offset, w);
        if (r.shiftBits != 0) {
            uint16_t next[4];
            LoadPlanes(offset + ChunkBytes, next);
            const int s = r.shiftBits;
            for (int i = 0; i < 4; ++i) w[i] = static_cast<uint16_t>((w[i] << s) | (next[i] >> (16 - s)));
        }
        a = w[0] | (uint32_t{w[1]} << 16);
        b = w[2] | (uint32_t{w[3]} << 16);
    }
    if (a == r.lastA && b == r.lastB) return;  // backgrounds repeat
    r.lastA = a;
    r.lastB = b;
    DecodePixels(a, b, r.pixelsLow, r.pixelsHigh);
    r.chunkWordsValid = false;
}

// ---- Output ----

void Put(uint32_t word) {
    if (r.out < OutputLineWords) r.lineBuffer[r.out] = word;
    ++r.out;
}

// The first word of a run shows the latched palette, and a pending change
// reaches the latch only after it: palette changes show one word late.
void Latch() {
    if (r.paletteChanged) {
        std::memcpy(g_renderPaletteLatched, g_renderPalette, sizeof g_renderPalette);
        r.paletteChanged = 0;
    }
}

uint32_t PixelIndex(int pixel) {
    return static_cast<uint32_t>(pixel < 8 ? r.pixelsLow >> (8 * pixel) : r.pixelsHigh >> (8 * (pixel - 8))) & 15;
}

// Four pixels of the decoded chunk from `first` on, as one run.
void DrawLowGroup(int first) {
    Put(g_renderPaletteLatched[PixelIndex(first)]);
    Latch();
    for (int j = first + 1; j < first + 4; ++j) Put(g_renderPalette[PixelIndex(j)]);
}

// A decoded chunk's 16 words: the first from the latched palette, then the
// latch; words 1-15 from the chunk words, made first when not valid.
// Latching leaves the current palette alone, so a chunk like the last one
// has the words the last one had.
void DrawLowChunk() {
    if (r.out + 16 > OutputLineWords) {
        for (int g = 0; g < 16; g += 4) {
            if (g == 0) {
                DrawLowGroup(0);
            } else {
                for (int j = g; j < g + 4; ++j) Put(g_renderPalette[PixelIndex(j)]);
            }
        }
        return;
    }
    const uint32_t first = g_renderPaletteLatched[r.pixelsLow & 15];
    Latch();
    if (!r.chunkWordsValid) r.chunkWords = ChunkWords(r.pixelsLow, r.pixelsHigh);
    r.chunkWordsValid = true;
    StoreChunk(r.lineBuffer + r.out, r.chunkWords, first);
    r.out += 16;
}

// Eight medium-resolution pixels, four words: half h of the chunk at the
// source (0 and 1 the high and low bytes of words 0-1, 2 and 3 of words 2-3).
void DrawMediumHalf(int h) {
    const uint32_t pair = (h >> 1) * 4;
    const int shift = (h & 1) ? 0 : 8;
    const uint32_t plane0 = (SourceWord(pair) >> shift) & 0xFF;
    const uint32_t plane1 = (SourceWord(pair + 2) >> shift) & 0xFF;
    const uint32_t v = g_planeTableMedium1[plane1] | g_planeTableMedium0[plane0];
    for (int k = 0; k < 4; ++k) {
        const uint32_t left = g_renderPalette[(v >> (4 * k)) & 3] & 0xFFFF;
        const uint32_t right = g_renderPalette[(v >> (4 * k + 2)) & 3] << 16;
        Put(left | right);
    }
}

// A medium-resolution chunk with no record inside: the four halves at once
// where the chunk lies whole in the copy and in the line.
void DrawMediumChunk() {
    const uint32_t p = r.source.position;
    if (r.source.inRam || p > ScreenCopyBytes - ChunkBytes || (p & 1) != 0 || r.out + 16 > OutputLineWords) {
        for (int h = 0; h < 4; ++h) DrawMediumHalf(h);
        return;
    }
    if (!r.pairWordsValid) {
        for (uint32_t i = 0; i < 16; ++i)
            r.pairWords[i] = (g_renderPalette[i & 3] & 0xFFFF) | (g_renderPalette[i >> 2] << 16);
        r.pairWordsValid = true;
    }
    uint16_t w[4];
    std::memcpy(w, r.copy + p, ChunkBytes);
    uint32_t* o = r.lineBuffer + r.out;
    for (int h = 0; h < 4; ++h) {
        const int word = (h >> 1) * 2;
        const int shift = (h & 1) ? 0 : 8;
        const uint32_t v =
            g_planeTableMedium1[(w[word + 1] >> shift) & 0xFF] | g_planeTableMedium0[(w[word] >> shift) & 0xFF];
        for (int k = 0; k < 4; ++k) o[4 * h + k] = r.pairWords[(v >> (4 * k)) & 15];
    }
    r.out += 16;
}

// ---- Replay ----

constexpr uint32_t ByteSlot = static_cast<uint32_t>(VideoEventType::ScreenByteWrite) >> 1;
constexpr uint32_t WordSlot = static_cast<uint32_t>(VideoEventType::ScreenWordWrite) >> 1;
static_assert(WordSlot == ByteSlot + 1);

uint32_t SlotOf(const TimedEvent& record) { return (static_cast<uint32_t>(record.kind) >> 1) & 0x7FFF; }

void Dispatch(const TimedEvent& record) {
    const uint32_t slot = SlotOf(record);
    // Kinds the producers never make are skipped rather than trusted.
    if (slot < VideoEventKindCount) g_videoEventHandlers[slot](record);
}

// The walk stops at the end mark or at the first record with its delta. The
// end mark's delta takes the countdown to it beyond any cycle of the frame
// (the countdown never drops below -NoMoreRecords), so once the walk stands
// at the end of the list no countdown it keeps ever falls under the cycles
// of a line again; the screen-write runs below rely on it and test only the
// countdown.
bool AtEnd(const TimedEvent* record) { return record >= r.eventsEnd || record->delta == VideoListEnd; }

// A screen write into the copy: the record holds the ST address, the copy
// starts at the video counter.
void PatchWord(const TimedEvent& e, uint32_t videoCounter) {
    const uint32_t offset = (static_cast<uint32_t>(e.value) - videoCounter) & 0xFFFE;
    const uint16_t word = static_cast<uint16_t>(static_cast<uint32_t>(e.kind) >> 16);
    std::memcpy(g_screenCopy + offset, &word, sizeof word);
}
void PatchByte(const TimedEvent& e, uint32_t videoCounter) {
    const uint32_t offset = static_cast<uint32_t>(e.value) - videoCounter;
    g_screenCopy[(offset ^ 1) & 0xFFFF] = static_cast<uint8_t>(static_cast<uint32_t>(e.kind) >> 16);
}

int32_t Advance(int32_t countdown, int32_t delta) {
    const int64_t next = int64_t{countdown} + delta;
    if (static_cast<uint64_t>(next + NoMoreRecords) <= 2 * uint64_t{NoMoreRecords}) return static_cast<int32_t>(next);
    return next < 0 ? -NoMoreRecords : NoMoreRecords;
}

// Advance from a countdown under a line's cycles, as the walk's loops have
// it: a delta from 0 to 2^29 cannot leave the clamped range.
int32_t AdvanceInLine(int32_t countdown, int32_t delta) {
    if (static_cast<uint32_t>(delta) < (1u << 29)) return countdown + delta;
    return Advance(countdown, delta);
}

// Screen writes, by far the most frequent records, change only the copy:
// they are applied here rather than through the handler table. Their kinds
// are 2 ByteSlot to 2 WordSlot + 1 in the low half of the kind word; the
// producers write words as 2 WordSlot.
//
// The walk over the screen writes from `e` to `end`, the first of them due
// at `countdown`, step by step: the countdown to `end`, and `walk`, the
// latest countdown (at least 0) one of them was due at. With `fromLatest`
// set the walk moves on to each screen write as it is applied, so a delta
// outside the usual range is counted from there. Every delta the producers
// make is in that range, where both ways give the same countdown.
struct ScreenWriteWalk {
    int32_t countdown, walk;
};
ScreenWriteWalk WalkScreenWrites(const TimedEvent* e, const TimedEvent* end, int32_t countdown, bool fromLatest) {
    int32_t walk = 0;
    for (; e != end; ++e) {
        walk = std::max(walk, countdown);
        const int32_t delta = e[1].delta;
        countdown = fromLatest ? walk + AdvanceInLine(countdown - walk, delta) : AdvanceInLine(countdown, delta);
    }
    return {countdown, walk};
}

// A screen write of another form than the producers' word writes; false
// for any other record.
bool PatchOtherScreenWrite(const TimedEvent& e, uint32_t videoCounter) {
    const uint32_t slot = (static_cast<uint32_t>(e.kind) & 0xFFFF) - 2 * ByteSlot;  // 0-1 a byte, 2-3 a word
    if (slot > 3) return false;
    if (slot >= 2)
        PatchWord(e, videoCounter);
    else
        PatchByte(e, videoCounter);
    return true;
}

// Applies the screen writes from `record` on while the countdown to them is
// under `limit`, stopping at any other record, and returns the countdown to
// the record it stopped at: the walk above with the copy patched on the way.
template <bool FromLatest>
[[gnu::always_inline]] inline int32_t PatchScreenWrites(const TimedEvent*& record, int32_t countdown, int32_t limit,
                                                        uint32_t videoCounter) {
    // From a countdown under the limit, a step to one from Low to 2^29 is a
    // plain sum, clamped by neither form: the sum is taken at once and only
    // the others are stepped as the walk has them.
    constexpr int64_t Low = -int64_t{NoMoreRecords} + 1024;
    constexpr int64_t High = int64_t{1} << 29;
    const uint64_t window = static_cast<uint64_t>(int64_t{limit} - Low);
    const TimedEvent* e = record;
    int64_t c = countdown;
    if (c < limit) {
        for (;;) {
            // The halves of the kind word read apart (the host is little-endian).
            uint16_t kind, word;
            std::memcpy(&kind, &e->kind, sizeof kind);
            if (kind == 2 * WordSlot) [[likely]] {
                std::memcpy(&word, reinterpret_cast<const uint8_t*>(&e->kind) + 2, sizeof word);
                const uint32_t offset = (static_cast<uint32_t>(e->value) - videoCounter) & 0xFFFE;
                std::memcpy(g_screenCopy + offset, &word, sizeof word);
            } else if (!PatchOtherScreenWrite(*e, videoCounter)) {
                break;
            }
            ++e;
            c += e->delta;
            if (static_cast<uint64_t>(c - Low) < window) [[likely]]
                continue;  // from Low to under the limit
            if (c >= limit && c < High) break;
            c = FromLatest ? WalkScreenWrites(record, e, countdown, true).countdown
                           : AdvanceInLine(static_cast<int32_t>(c - e->delta), e->delta);
            if (c >= limit) break;
        }
    }
    record = e;
    return static_cast<int32_t>(c);
}

// Fires the current record and returns the countdown to the next one.
int32_t FireCurrent(int32_t countdown) {
    if (AtEnd(r.current)) return NoMoreRecords;
    Dispatch(*r.current);
    ++r.current;
    if (AtEnd(r.current)) return NoMoreRecords;
    return Advance(countdown, r.current->delta);
}

// A line of one colour that border runs are copied from, refilled when the
// colour changes.
struct BorderFill {
    bool valid = false;
    uint32_t colour = 0;
    alignas(64) uint32_t words[OutputLineWords];
};
BorderFill g_borderFill;

// n words of one colour from r.out on, clipped to the line.
void FillWords(uint32_t colour, int32_t n) {
    const int32_t count = std::min(r.out + n, OutputLineWords) - r.out;
    if (count > 0) {
        if (!g_borderFill.valid || g_borderFill.colour != colour) {
            const Quad quad = {colour, colour, colour, colour};
            static_assert(OutputLineWords % 4 == 0);
            for (int i = 0; i < OutputLineWords; i += 4) std::memcpy(g_borderFill.words + i, &quad, 16);
            g_borderFill.colour = colour;
            g_borderFill.valid = true;
        }
        // The run after a border's first word, the most frequent, as a copy
        // of known size.
        if (count == BorderWords - 1)
            std::memcpy(r.lineBuffer + r.out, g_borderFill.words, (BorderWords - 1) * 4);
        else
            std::memcpy(r.lineBuffer + r.out, g_borderFill.words, static_cast<size_t>(count) * 4);
    }
    r.out += n;
}

// Border words: the run's first word from the latched palette, the rest
// colour 0 as it is now. Drawing a run in two parts gives the same words.
void DrawBorder(int32_t count, bool& first) {
    if (count <= 0) return;
    if (first) {
        Put(g_renderPaletteLatched[0]);
        Latch();
        first = false;
        --count;
    }
    FillWords(g_renderPalette[0], count);
}

// A border run of n words of colour 0; a record inside it changes the colour
// from its own word on. A screen write changes no border word: the words the
// walk passes up to one are drawn with those up to the next other record. The
// countdown is kept from the last word drawn; `walk` is how far past it the
// walk has gone, to the latest screen write applied.
void BorderRunWithRecords(int32_t n) {
    bool first = true;
    int32_t countdown = r.countdown;
    const TimedEvent* record = r.current;
    const uint32_t videoCounter = static_cast<uint32_t>(g_videoCounter);
    while (countdown < n) {
        const TimedEvent* const writes = record;
        const int32_t start = countdown;
        countdown = PatchScreenWrites<true>(record, countdown, n, videoCounter);
        if (countdown >= n) break;
        // Another record inside the run, or one the walk has already passed.
        const int32_t walk = writes == record ? 0 : WalkScreenWrites(writes, record, start, true).walk;
        const int32_t drawn = std::max(countdown, walk);
        n -= drawn;
        DrawBorder(drawn, first);
        r.current = record;
        countdown = FireCurrent(countdown - drawn);
        record = r.current;
    }
    r.current = record;
    DrawBorder(n, first);
    r.countdown = countdown - n;
}

// A run with no record inside is drawn at once.
[[gnu::always_inline]] inline void BorderRun(int32_t n) {
    if (r.countdown < n) {
        BorderRunWithRecords(n);
        return;
    }
    bool first = true;
    DrawBorder(n, first);
    r.countdown -= n;
}

// The same from the walk's current record.
int32_t ApplyScreenWrites(int32_t countdown, int32_t limit, int32_t& reach) {
    const TimedEvent* const first = r.current;
    const TimedEvent* record = first;  // a local: the patches cannot alias it
    const int32_t start = countdown;
    countdown = PatchScreenWrites<false>(record, countdown, limit, static_cast<uint32_t>(g_videoCounter));
    r.current = record;
    reach = WalkScreenWrites(first, record, start, false).walk;
    return countdown;
}

// Steps that pass no record need no call.
[[gnu::always_inline]] inline void Replay(int32_t k) {
    if (r.countdown >= k)
        r.countdown -= k;
    else
        r.countdown = FrameRenderer::ReplayEvents(r.countdown, k);
}

// A decoded low-resolution chunk with a record other than a screen write
// inside, four pixels at a time. The four-pixel steps in which the screen
// writes already applied were due fire nothing else, as the records are met
// in order; `reach` is the latest cycle one of them was due at.
void DrawLowGroups(int32_t reach) {
    for (int g = 0; g < 4; ++g) {
        if (4 * g + 4 <= reach)
            r.countdown -= 4;
        else
            Replay(4);
        DrawLowGroup(4 * g);
    }
}

// Low-resolution chunks of the line read from the copy without a pixel
// shift, the common case, with the walk held in locals. Each chunk is
// decoded before the records inside it fire: they change its colours, not
// its pixels; the screen writes inside it patch the copy for later chunks.
// The steps are those of DecodeLow, ApplyScreenWrites and DrawLowChunk. Stops
// at the line's last chunk or at a chunk it cannot take; one with another
// record inside is finished four pixels at a time. Returns the chunks drawn.
int32_t DrawCopyChunks() {
    const uint32_t position = r.source.position;
    const int32_t out = r.out;
    const int32_t chunks = r.chunksLeft;
    // The chunks that lie whole in the copy and in the line. A pending latch
    // is left to the single chunk step: after it nothing here changes a
    // colour or the latched palette.
    if (position > ScreenCopyBytes - ChunkBytes || (position & 1) != 0 || out + 16 > OutputLineWords ||
        r.paletteChanged)
        return 0;
    const int32_t inCopy = static_cast<int32_t>((ScreenCopyBytes - ChunkBytes - position) / ChunkBytes) + 1;
    const int32_t inLine = (OutputLineWords - 16 - out) / 16 + 1;
    const int32_t take = std::min({chunks, inCopy, inLine});

    const TimedEvent* record = r.current;
    const uint32_t videoCounter = static_cast<uint32_t>(g_videoCounter);
    int32_t countdown = r.countdown;
    const uint8_t* const start = r.copy + position;
    const uint8_t* source = start;
    const uint8_t* const end = start + take * ChunkBytes;
    uint32_t* o = r.lineBuffer + out;
    uint64_t last = r.lastA | uint64_t{r.lastB} << 32;
    uint64_t pixelsLow = r.pixelsLow, pixelsHigh = r.pixelsHigh;
    // The words are made as soon as the pixels change: they hold for the
    // pixels and the palette whether or not the chunk is drawn here.
    ChunkQuads words = r.chunkWordsValid ? r.chunkWords : ChunkWords(pixelsLow, pixelsHigh);
    uint32_t first = g_renderPaletteLatched[pixelsLow & 15];

    const TimedEvent* chunkRecord = record;
    int32_t chunkCountdown = countdown;
    bool recordInside = false;
    while (source != end) {
        uint64_t planes;  // plane words 0-1 in the low half, 2-3 in the high one
        std::memcpy(&planes, source, sizeof planes);
        if (planes != last) [[unlikely]] {
            last = planes;
            const DecodedChunk& d = Decoded(planes);
            pixelsLow = d.pixelsLow;
            pixelsHigh = d.pixelsHigh;
            words = d.words;
            first = g_renderPaletteLatched[pixelsLow & 15];
        }
        if (countdown < 16) {
            chunkRecord = record;
            chunkCountdown = countdown;
            countdown = PatchScreenWrites<false>(record, countdown, 16, videoCounter);
            if (countdown < 16) {
                recordInside = true;
                break;
            }
        }
        StoreChunk(o, words, first);
        o += 16;
        countdown -= 16;
        source += ChunkBytes;
    }

    const int32_t drawn = static_cast<int32_t>(source - start) / static_cast<int32_t>(ChunkBytes);
    r.current = record;
    r.countdown = countdown;
    r.source.position = position + static_cast<uint32_t>(drawn) * ChunkBytes;
    r.out = out + 16 * drawn;
    r.chunksLeft = chunks - drawn;
    r.lastA = static_cast<uint32_t>(last);
    r.lastB = static_cast<uint32_t>(last >> 32);
    r.pixelsLow = pixelsLow;
    r.pixelsHigh = pixelsHigh;
    r.chunkWordsValid = true;
    r.chunkWords = words;
    if (!recordInside) return drawn;
    DrawLowGroups(WalkScreenWrites(chunkRecord, record, chunkCountdown, false).walk);
    r.source.position += ChunkBytes;
    --r.chunksLeft;
    return drawn + 1;
}

void StartLine() { r.out = 0; }

// Every line leaves with exactly its 400 words.
void EndLine() {
    if (r.out < OutputLineWords) std::fill(r.lineBuffer + r.out, r.lineBuffer + OutputLineWords, 0u);
    if (r.capture && r.lineIndex < OutputLines) KeepLine(r.lineIndex, r.lineBuffer);
    ++r.lineIndex;
    r.emitLine();
}

void BorderLine() {
    StartLine();
    Replay(UndrawnCycles);
    BorderRun(OutputLineWords);
    r.countdown -= UndrawnCycles;
    EndLine();
}

void DisplayLine() {
    r.lineExtraBytes = 0;
    r.lineCut = 0;
    r.leftBorderOpened = 0;
    r.blankLine = 0;
    r.chunksLeft = ChunksPerLine;
    r.borderCycles = BorderWords;
    StartLine();
    Replay(UndrawnCycles);
    Latch();
    const uint32_t lineStart = r.source.position;

    // Left part: an opening record in the first cycles shows the last four
    // pixels of the chunk the left border skipped over.
    const bool leftOpened = r.borderCycles == 0;
    if (leftOpened) {
        Replay(4);
        DecodeLow(static_cast<uint32_t>(-static_cast<int32_t>(ChunkBytes)));
        DrawLowGroup(12);
        r.borderCycles = OpenedLeftWords;
    } else {
        BorderRun(r.borderCycles);
        r.borderCycles = BorderWords;
    }

    // Border-opening records met on the way add chunks.
    while (r.chunksLeft > 0) {
        if ((g_renderResolution & 1) == 0) {
            if (r.shiftBits == 0 && !r.source.inRam && DrawCopyChunks() > 0) continue;
            DecodeLow(0);
            int32_t reach = 0;
            if (r.countdown < 16) r.countdown = ApplyScreenWrites(r.countdown, 16, reach);
            if (r.countdown >= 16) {
                DrawLowChunk();
                r.countdown -= 16;
            } else {
                DrawLowGroups(reach);
            }
        } else {
            g_frameHasMediumRes = 1;
            if (r.countdown >= 16) {
                DrawMediumChunk();
                r.countdown -= 16;
            } else {
                for (int h = 0; h < 4; ++h) {
                    Replay(4);
                    DrawMediumHalf(h);
                }
            }
        }
        r.source.position += ChunkBytes;
        --r.chunksLeft;
    }
    // Without records a line reads its chunks from its start on, the next
    // chunk too under a pixel shift; a margin of a chunk each way is kept.
    if (r.noteReads) {
        r.readLow = std::min<int64_t>(r.readLow, int64_t{lineStart} - ChunkBytes);
        r.readHigh = std::max<int64_t>(r.readHigh, int64_t{r.source.position} + 2 * ChunkBytes);
    }

    // Right part: an opened right border extends the line from the next chunk
    // without consuming it; the form follows the frame, not the line.
    if (r.borderCycles == 0) {
        if (g_frameHasMediumRes == 0) {
            DecodeLow(0);
            Replay(4);
            DrawLowGroup(0);
            Replay(4);
            DrawLowGroup(4);
            if (leftOpened) {
                Replay(4);
                DrawLowGroup(8);
            }
        } else {
            Replay(4);
            DrawMediumHalf(0);
            Replay(4);
            DrawMediumHalf(1);
            if (leftOpened) {
                Replay(4);
                DrawMediumHalf(2);
            }
        }
    } else {
        BorderRun(r.borderCycles);
    }

    r.countdown -= g_frameIs50Hz ? UndrawnCycles : UndrawnCycles60Hz;
    r.source.position += static_cast<uint32_t>(r.lineExtraBytes + 2 * r.lineOffsetWords);
    if (r.blankLine) {
        std::fill(r.lineBuffer, r.lineBuffer + OutputLineWords, 0u);
        r.out = OutputLineWords;
    }
    EndLine();
    if (r.mediumMark) r.source.position += static_cast<uint32_t>(2 * r.shiftWords);
    r.mediumMark = 0;
}

// Top, display and bottom lines by the borders open.
struct Geometry {
    int top, display, bottom;
};
Geometry LineCounts() {
    if (g_topBorderOpen && g_bottomBorderOpen) return {13, 274, 13};
    if (g_topBorderOpen) return {13, 229, 58};
    if (g_bottomBorderOpen) return {42, 245, 13};
    return {42, 200, 58};
}

}  // namespace

const VideoEventHandler g_videoEventHandlers[VideoEventKindCount] = {
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnPalette,
    FrameRenderer::OnVideoCounterWrite,
    FrameRenderer::OnResolutionWrite,
    FrameRenderer::OnRightBorderOpen,
    FrameRenderer::OnLeftBorderOpen,
    FrameRenderer::OnHiresLineCut,
    FrameRenderer::OnSyncLineCut,
    FrameRenderer::OnLineOffsetWrite,
    FrameRenderer::OnScreenByteWrite,
    FrameRenderer::OnScreenWordWrite,
    FrameRenderer::OnMediumResolutionMark,
    FrameRenderer::OnLowResolutionShift,
    FrameRenderer::OnBlankLine,
};

namespace FrameRenderer {

int32_t ReplayEvents(int32_t countdown, int32_t k) {
    countdown -= k;
    if (countdown >= 0) return countdown;
    const TimedEvent* record = r.current;
    if (AtEnd(record)) return NoMoreRecords;
    // No handler moves the video counter.
    const uint32_t videoCounter = static_cast<uint32_t>(g_videoCounter);
    for (;;) {
        countdown = PatchScreenWrites<false>(record, countdown, 0, videoCounter);
        if (countdown >= 0) break;
        r.current = record;
        Dispatch(*record);
        ++record;
        countdown = AdvanceInLine(countdown, record->delta);
        if (countdown >= 0) break;
    }
    r.current = record;
    return countdown;
}

void SelectOutputMode(uint8_t* surface) {
    r.target = surface;
    r.lineBuffer = g_lineScratch;
    r.emitLine = EmitLineDoubled;
    const int mode = g_softwareMode;
    if (bUseTexture || mode == 1 || mode == 2) {
        r.lineBuffer = reinterpret_cast<uint32_t*>(surface);
        r.emitLine = EmitLineDirect;
    } else if (mode == 3) {
        r.emitLine = EmitLineScanlines;
    }
}

// The row between two drawn rows keeps what it held.
void EmitLineDirect() {
    r.lineBuffer = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(r.lineBuffer) + 2 * r.pitch);
}

void EmitLineDoubled() { EmitDoubledFrom(r.lineBuffer); }

void EmitLineScanlines() { EmitScanlinesFrom(r.lineBuffer); }

void RenderFrame(uint8_t* surface, const uint8_t* screenCopy, int32_t pitch) {
    if (surface == nullptr || screenCopy == nullptr) return;
    r.source = {};
    r.copy = screenCopy;
    r.pitch = pitch;
    r.current = g_videoEvents;
    r.eventsEnd = g_videoEventWrite;
    g_videoEventWrite->delta = VideoListEnd;  // as the frame's end left it; the walk relies on the mark
    SelectOutputMode(surface);
    g_frameHasMediumRes = 0;
    r.readRam = false;
    r.chunkWordsValid = r.pairWordsValid = false;  // the palette may have been set since
    ++g_paletteStamp;

    // The records before the walk's first cycle all take effect before any
    // line: a frame whose records all lie there is as still as one without.
    const int32_t first = AtEnd(r.current) ? NoMoreRecords : r.current->delta;
    r.countdown = ReplayEvents(first, RenderStartCycle);
    const bool eventless = AtEnd(r.current) && !r.readRam;
    FrameInputs inputs;
    bool startsLikeLast = false;
    if (eventless) {
        inputs = CurrentInputs();
        if (g_still.valid && SameInputs(inputs, g_still.inputs) && g_still.range.Same(screenCopy, g_still.copy)) {
            EmitStillFrame();
            RestoreOutcome(g_still.outcome);
            g_frameIs50Hz = g_shifterRegs[ShifterReg::Sync] & 2;
            r.shiftWords = r.shiftBits = r.mediumMark = 0;
            return;
        }
        startsLikeLast = g_still.lastValid && SameInputs(inputs, g_still.lastInputs) &&
                         g_still.lastRange.Same(screenCopy, g_still.lastCopy);
    }
    r.noteReads = eventless;
    r.readLow = ScreenCopyBytes;
    r.readHigh = 0;

    r.lineIndex = 0;
    r.capture = startsLikeLast;
    if (startsLikeLast) {
        g_still.valid = false;  // its lines are being replaced
        StartKeepingLines();
    }
    const Geometry g = LineCounts();
    for (int i = 0; i < g.top; ++i) BorderLine();
    for (int i = 0; i < g.display; ++i) DisplayLine();
    for (int i = 0; i < g.bottom; ++i) BorderLine();

    g_frameIs50Hz = g_shifterRegs[ShifterReg::Sync] & 2;
    r.shiftWords = r.shiftBits = r.mediumMark = 0;

    // A frame that read RAM outside the copy depends on more than its inputs.
    CopyRange range;
    if (eventless && r.readLow < r.readHigh) {
        range.low = static_cast<uint32_t>(std::clamp<int64_t>(r.readLow, 0, ScreenCopyBytes));
        range.high = static_cast<uint32_t>(std::clamp<int64_t>(r.readHigh, range.low, ScreenCopyBytes));
    }
    r.noteReads = false;
    if (startsLikeLast && !r.readRam && r.lineIndex == OutputLines) {
        g_still.valid = true;
        g_still.inputs = inputs;
        g_still.outcome = CurrentOutcome();
        g_still.range = range;
        range.Keep(g_still.copy, screenCopy);
    }
    r.capture = false;
    g_still.lastValid = eventless;
    if (eventless) {
        g_still.lastInputs = inputs;
        g_still.lastRange = range;
        range.Keep(g_still.lastCopy, screenCopy);
    }
}

void OnPalette(const TimedEvent& e) {
    const uint32_t colour = g_colourTable[static_cast<uint32_t>(e.value) & 0xFFFF];
    g_renderPalette[(static_cast<uint32_t>(e.kind) >> 1) & 15] = colour * 0x10001u;
    r.paletteChanged = 1;
    r.chunkWordsValid = false;
    r.pairWordsValid = false;
    ++g_paletteStamp;
}

void OnVideoCounterWrite(const TimedEvent& e) {
    r.source.inRam = true;
    r.source.position = static_cast<uint32_t>(e.value) & RamMask;
}

void OnResolutionWrite(const TimedEvent& e) { g_renderResolution = e.value & 3; }

void OnRightBorderOpen(const TimedEvent&) {
    if (r.lineCut) return;
    r.lineExtraBytes += 28;
    r.chunksLeft += 2;
    r.borderCycles = 0;
}

void OnLeftBorderOpen(const TimedEvent&) {
    if (r.leftBorderOpened) return;
    r.source.position += ChunkBytes;
    r.chunksLeft += 2;
    r.lineExtraBytes += 2;
    r.borderCycles = 0;
    r.leftBorderOpened = 1;
}

void OnHiresLineCut(const TimedEvent&) {
    if (r.lineCut) return;
    r.lineExtraBytes -= 106;
    r.lineCut = 1;
}

void OnSyncLineCut(const TimedEvent&) {
    if (r.lineCut) return;
    r.lineExtraBytes -= 2;
    r.lineCut = 1;
}

void OnLineOffsetWrite(const TimedEvent& e) {
    r.lineOffsetWords = (Machine & 1) ? static_cast<int8_t>(static_cast<uint32_t>(e.kind) >> 16) : 0;
}

void OnScreenByteWrite(const TimedEvent& e) { PatchByte(e, static_cast<uint32_t>(g_videoCounter)); }

void OnScreenWordWrite(const TimedEvent& e) { PatchWord(e, static_cast<uint32_t>(g_videoCounter)); }

void OnMediumResolutionMark(const TimedEvent&) {
    g_renderResolution = 1;
    r.mediumMark = 1;
}

// After a medium-resolution mark in the same line, the switch back to low
// resolution at position 32-44 shifts the picture by 8, 12, 0 or 4 pixels.
void OnLowResolutionShift(const TimedEvent& e) {
    g_renderResolution = 0;
    if (r.mediumMark) {
        const int32_t n = ((e.value >> 2) - 2) & 3;
        r.shiftWords = n;
        r.shiftBits = 4 * n;
        r.source.position -= static_cast<uint32_t>(2 * n);
    } else {
        r.shiftWords = r.shiftBits = 0;
    }
}

void OnBlankLine(const TimedEvent&) { r.blankLine = 1; }

void Reset() {
    r.lineOffsetWords = 0;
    g_videoBase = 0;
    g_videoCounter = 0;
    g_shifterRegs[ShifterReg::BaseHigh] = 0;
    g_shifterRegs[ShifterReg::BaseMid] = 0;
}

void AllowWideCopies(bool allowed) { g_wideCopiesAllowed = allowed; }

void ForgetStillFrame() {
    g_still.valid = false;
    g_still.lastValid = false;
}

// STE levels: the 4-bit field's top bit is the level's lowest bit.
void BuildColourTable() {
    for (uint32_t s = 0; s < 65536; ++s) {
        const uint32_t w = (s >> 8) | ((s & 0xFF) << 8);
        auto level = [w](int shift) {
            const uint32_t x = (w >> shift) & 15;
            return ((x & 7) << 1) | ((x >> 3) & 1);
        };
        g_colourTable[s] = static_cast<uint16_t>(((level(8) << 1) << 11) | ((level(4) << 2) << 5) | (level(0) << 1));
    }
}

void BuildPlaneTables() {
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t low = 0, medium = 0;
        uint64_t bytes = 0;
        for (int j = 0; j < 8; ++j) {
            if (b & (0x80u >> j)) {
                low |= 1u << (4 * j);
                medium |= 1u << (2 * j);
                bytes |= uint64_t{1} << (8 * j);
            }
        }
        g_planeTableLow[b] = low;
        g_planeBytes[b] = bytes;
        g_planeTableMedium0[b] = medium;
        g_planeTableMedium1[b] = medium << 1;
    }
}

}  // namespace FrameRenderer
