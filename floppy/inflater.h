// Push decoder for DEFLATE streams (RFC 1951): stored, fixed-Huffman and
// dynamic-Huffman blocks with a 32 KB history. Compressed bytes arrive in
// pieces of any size; decoded bytes leave through a callback whenever the
// window fills and at the end of every piece. All memory comes from the
// caller's allocation functions.
#pragma once

#include <cstddef>
#include <cstdint>

class Inflater {
public:
    // Output callback: 0 to go on, nonzero to abort decoding.
    using OutputFn = int (*)(void* user, const uint8_t* bytes, size_t count);
    using AllocFn = void* (*)(size_t size);
    using FreeFn = void (*)(void* memory);

    // Null when a callback is missing or the context cannot be allocated.
    static Inflater* Create(void* user, OutputFn output, AllocFn alloc, FreeFn free);
    // Decodes as far as the bytes allow: 0 on success, 1 on failure (sticky).
    static int Feed(Inflater* context, const uint8_t* bytes, size_t count);
    // 0 when the stream ended cleanly, else 1. Frees the context (unless it is
    // null or its guard words are damaged).
    static int Finish(Inflater* context);

    // Result of building one canonical code set.
    enum BuildResult { BuildComplete = 0, BuildIncomplete = 1, BuildBad = 2, BuildNoMemory = 3 };

    struct Table;  // lookup tables of one code set, one allocation

private:
    enum class Step { Progress, NeedInput, Error };
    struct BitReader {
        uint64_t buffer;
        uint32_t count;      // valid bits in buffer
        uint32_t readIndex;  // next byte of the ring, modulo its size
        uint32_t available;  // bytes held in the ring
    };
    static constexpr uint32_t kGuard = 0xABCDABCD;
    static constexpr uint32_t kRingSize = 16384;
    static constexpr uint32_t kWindowSize = 32768;

    Inflater() = default;
    Step RunStep();
    Step BlockHeader();
    Step StoredHeader();
    Step FixedTables();
    Step DynamicTables();
    Step StoredData();
    Step HuffmanData();
    void Fill();
    bool Need(uint32_t bits);
    uint32_t Take(uint32_t bits);
    int Decode(const Table* table);
    bool Put(uint8_t byte);
    bool Flush();
    int Build(const uint8_t* lengths, int count, int requestedBits, Table** out);
    void Release(Table*& table);

    uint32_t guardHead_;
    int error_;
    bool outputAborted_;
    int state_;
    Table* literals_;
    Table* distances_;
    uint32_t storedLeft_;
    bool lastBlock_;
    BitReader bits_;
    BitReader saved_;
    uint32_t writePos_;
    uint32_t flushPos_;
    void* user_;
    OutputFn output_;
    AllocFn alloc_;
    FreeFn free_;
    uint8_t ring_[kRingSize];
    uint8_t window_[kWindowSize];
    uint32_t guardTail_;
};
