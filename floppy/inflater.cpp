// DEFLATE decoder. Codes are looked up through a first-level table indexed by
// the next bits of the stream (least significant first, so the index is the
// bit-reversed code) and, for codes longer than that level, one sub-table per
// first-level prefix. A step that runs out of input rolls the bit reader back
// to where it started and waits for the next piece.
#include "floppy/inflater.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// kInvalid marks bit patterns that belong to no code. Such an entry still carries a width, so
// Decode asks for more input until that many bits are there and reports a bad code only then.
enum EntryKind : uint8_t { kSymbol = 0, kSubTable = 1, kInvalid = 2 };

struct Entry {
    uint16_t value;  // symbol, or first entry of a sub-table
    uint8_t bits;    // code bits this level consumes; sub-table width for kSubTable
    uint8_t kind;
};

// Indexed by the literal/length symbol minus 257, with the count of extra bits to add in
// kLengthExtra. Symbol 266 gives index 9, base 13 and one extra bit, so a length of 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol. Symbol 4 has base 5 and one extra bit, so distance 5 or 6;
// symbol 29 reaches furthest, 24577 + 8191 = 32768.
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The 3-bit lengths of a dynamic header arrive in this order. Those the header leaves off the end
// stay 0, which means the symbol has no code.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Canonical codes are built with their first bit highest, while the bit buffer holds the first bit
// lowest, so table indexes need the code turned round: 110 with length 3 becomes 011.
uint32_t Reverse(uint32_t code, uint32_t length) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

}  // namespace

// Header of a lookup table. The entries follow it in the same allocation, so one free_ call
// releases both, and the size asked of alloc_ has to include them.
struct Inflater::Table {
    uint32_t rootBits;
    uint32_t codeCount;  // 0: the set has no codes at all
    Entry* Entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* Entries() const { return reinterpret_cast<const Entry*>(this + 1); }
};

// Builds the decoder in memory from the caller's allocator, which also supplies the code tables
// later. Null comes back when a callback is missing or the allocation fails. The context must be
// given to Finish, which frees it.
Inflater* Inflater::Create(void* user, OutputFn output, AllocFn alloc, FreeFn free) {
    if (!output || !alloc || !free) return nullptr;
    void* memory = alloc(sizeof(Inflater));
    if (!memory) return nullptr;
    Inflater* s = new (memory) Inflater();
    s->guardHead_ = kGuard;
    s->guardTail_ = kGuard;
    s->error_ = 0;
    s->outputAborted_ = false;
    // -1 means a block header comes next. The header's two type bits become states 0 to 2
    // directly; 10, 11 and 12 are the block bodies.
    s->state_ = -1;
    s->literals_ = nullptr;
    s->distances_ = nullptr;
    s->storedLeft_ = 0;
    s->lastBlock_ = false;
    s->bits_ = BitReader{0, 0, 0, 0};
    s->saved_ = s->bits_;
    s->writePos_ = 0;
    s->flushPos_ = 0;
    s->user_ = user;
    s->output_ = output;
    s->alloc_ = alloc;
    s->free_ = free;
    // A distance reaching back before the first byte of output copies zeros.
    std::memset(s->window_, 0, sizeof(s->window_));
    return s;
}

// Queues input in the ring and runs steps until the final block ends, a step fails or the input is
// used up. A return of 0 doesn't mean the stream is complete: Finish tells that. After an error,
// later calls return 1 at once.
int Inflater::Feed(Inflater* s, const uint8_t* bytes, size_t count) {
    if (!s || s->guardHead_ != kGuard || s->guardTail_ != kGuard || s->error_) return 1;
    size_t used = 0;
    for (;;) {
        // Bytes after the final block are ignored.
        if (s->state_ == -1 && s->lastBlock_) break;
        // New bytes go behind the unread ones and are limited to the free room, so nothing a step
        // may roll back to is overwritten. Bytes that don't fit wait for a later turn of the loop.
        size_t room = kRingSize - s->bits_.available;
        size_t n = std::min(room, count - used);
        for (size_t i = 0; i < n; ++i)
            s->ring_[(s->bits_.readIndex + s->bits_.available + i) % kRingSize] = bytes[used + i];
        s->bits_.available += static_cast<uint32_t>(n);
        used += n;
        Step step = s->RunStep();
        if (step == Step::Error) {
            s->error_ = 1;
            break;
        }
        if (step == Step::NeedInput) {
            if (used == count) break;
            // No step needs more than a full ring; a stall here would loop forever.
            if (s->bits_.available == kRingSize) {
                s->error_ = 1;
                break;
            }
        }
    }
    // Hands over what is decoded so far, so output doesn't wait for a full window. This also
    // happens after a decoding error, but not once the callback has refused data.
    if (!s->outputAborted_ && s->writePos_ > s->flushPos_ && !s->Flush()) s->error_ = 1;
    return s->error_ ? 1 : 0;
}

// Frees the context whatever the outcome, and returns 0 only when the final block was decoded to
// its end without error. Truncated input shows up here, as a state other than -1 or a missing last
// block.
int Inflater::Finish(Inflater* s) {
    if (!s || s->guardHead_ != kGuard || s->guardTail_ != kGuard) return 1;
    int result = (s->error_ || s->state_ != -1 || !s->lastBlock_) ? 1 : 0;
    // Tables of an unfinished block go with the context rather than leaking.
    s->Release(s->literals_);
    s->Release(s->distances_);
    // The function pointer lives in the object being destroyed, so it is copied out first.
    FreeFn free = s->free_;
    s->guardHead_ = 0;
    s->~Inflater();
    free(s);
    return result;
}

Inflater::Step Inflater::RunStep() {
    switch (state_) {
        case -1: return BlockHeader();
        case 0: return StoredHeader();
        case 1: return FixedTables();
        case 2: return DynamicTables();
        case 10: return StoredData();
        case 11:
        case 12: return HuffmanData();
        default: return Step::Error;
    }
}

// Adds whole bytes above the bits already held. With at most 56 bits present the next byte still
// fits in the 64-bit buffer.
void Inflater::Fill() {
    while (bits_.count <= 56 && bits_.available > 0) {
        bits_.buffer |= static_cast<uint64_t>(ring_[bits_.readIndex % kRingSize]) << bits_.count;
        bits_.readIndex = (bits_.readIndex + 1) % kRingSize;
        bits_.available--;
        bits_.count += 8;
    }
}

// False means the ring is empty and the bits still don't suffice. Bits already held are kept, but
// a caller that has taken some before this must restore its own copy of the reader.
bool Inflater::Need(uint32_t bits) {
    if (bits_.count < bits) Fill();
    return bits_.count >= bits;
}

// The caller must have made sure that the bits are there, since count would wrap below zero
// otherwise. Taking 0 bits is allowed and gives 0.
uint32_t Inflater::Take(uint32_t bits) {
    uint32_t value = static_cast<uint32_t>(bits_.buffer & ((uint64_t{1} << bits) - 1));
    bits_.buffer >>= bits;
    bits_.count -= bits;
    return value;
}

// Returns the next symbol, -1 when more input is needed, -2 for an unused code.
int Inflater::Decode(const Table* table) {
    Fill();
    const Entry* entries = table->Entries();
    uint32_t root = table->rootBits;
    // Near the end of the input fewer than root bits may be held; the missing ones read as 0. The
    // entry found is trusted only after its width is checked against count below.
    const Entry* e = &entries[bits_.buffer & ((1u << root) - 1)];
    uint32_t used = e->bits;
    if (e->kind == kSubTable) {
        // The sub-table choice depends on all the root bits, so with fewer of them the padding
        // zeros could have picked the wrong one.
        if (bits_.count < root) return -1;
        uint32_t index = static_cast<uint32_t>((bits_.buffer >> root) & ((1u << e->bits) - 1));
        e = &entries[e->value + index];
        used = root + e->bits;
    }
    // This check comes before the one for kInvalid: a pattern that looks unused may only be
    // incomplete. A 7-bit code with just 7 bits left still passes, even in a 9-bit table.
    if (used > bits_.count) return -1;
    if (e->kind == kInvalid) return -2;
    Take(used);
    return e->value;
}

// Passes on the bytes between flushPos_ and writePos_; a nonzero result from the callback stops
// decoding. The window contents stay in place after the wrap to 0, as later matches copy from
// them.
bool Inflater::Flush() {
    if (writePos_ > flushPos_ && output_(user_, window_ + flushPos_, writePos_ - flushPos_) != 0) {
        outputAborted_ = true;
        return false;
    }
    if (writePos_ == kWindowSize) writePos_ = 0;
    flushPos_ = writePos_;
    return true;
}

// Flushing as soon as the window fills keeps writePos_ below kWindowSize for the next byte. False
// means that the output callback refused the data.
bool Inflater::Put(uint8_t byte) {
    window_[writePos_++] = byte;
    return writePos_ < kWindowSize || Flush();
}

void Inflater::Release(Table*& table) {
    if (table) free_(table);
    table = nullptr;
}

// Makes a lookup table from code lengths of 0 to 15, where 0 means no code. On BuildBad and
// BuildNoMemory *out stays null; on BuildIncomplete it holds a table, which the caller must
// release if it rejects the result.
int Inflater::Build(const uint8_t* lengths, int count, int requestedBits, Table** out) {
    *out = nullptr;
    uint32_t perLength[16] = {};
    for (int i = 0; i < count; ++i) perLength[lengths[i]]++;
    int codes = count - static_cast<int>(perLength[0]);
    // A block of literals alone may have no distance codes, so an empty set counts as complete.
    // Both entries are invalid, and codeCount 0 lets HuffmanData reject a match.
    if (codes == 0) {
        Table* t = static_cast<Table*>(alloc_(sizeof(Table) + 2 * sizeof(Entry)));
        if (!t) return BuildNoMemory;
        t->rootBits = 1;
        t->codeCount = 0;
        t->Entries()[0] = t->Entries()[1] = Entry{0, 1, kInvalid};
        *out = t;
        return BuildComplete;
    }
    // left counts the codes still free at the current length. Lengths 1, 2, 3, 3 leave 1, 1 and 0:
    // complete. Below 0 there are more codes than bit patterns.
    int left = 1;
    uint32_t minLength = 0, maxLength = 0;
    for (uint32_t len = 1; len <= 15; ++len) {
        left <<= 1;
        left -= static_cast<int>(perLength[len]);
        if (left < 0) return BuildBad;
        if (perLength[len]) {
            if (!minLength) minLength = len;
            maxLength = len;
        }
    }
    // A lone code of length 1 leaves one pattern free but is accepted as complete.
    int result = (left > 0 && maxLength > 1) ? BuildIncomplete : BuildComplete;
    // A first level wider than the longest code would only repeat entries, and one narrower than
    // the shortest would resolve no code by itself.
    uint32_t root = std::clamp<uint32_t>(static_cast<uint32_t>(requestedBits), minLength, maxLength);
    uint32_t sub = maxLength - root;

    // Symbols sorted by code length (then by value): canonical codes taken in
    // this order rise when left-aligned, so the codes sharing a first-level
    // prefix come one after another.
    uint16_t sorted[320];
    uint32_t firstCode[16] = {};
    uint32_t slot[16] = {};
    {
        // For symbols 0 to 3 with lengths 2, 1, 3, 3, the first codes are 0, 10 and 110 and the
        // slots 0, 1 and 2. The sorted order is 1, 0, 2, 3.
        uint32_t code = 0, offset = 0;
        perLength[0] = 0;
        for (uint32_t len = 1; len <= 15; ++len) {
            code = (code + perLength[len - 1]) << 1;
            firstCode[len] = code;
            slot[len] = offset;
            offset += perLength[len];
        }
        for (int symbol = 0; symbol < count; ++symbol)
            if (lengths[symbol]) sorted[slot[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
    }
    // A dry run over the same codes as the filling loop below, to size the allocation. Both must
    // count prefixes alike, or the entries would run past its end.
    uint32_t subTables = 0;
    {
        uint32_t code = 0, len = 0;
        int64_t lastPrefix = -1;
        for (int i = 0; i < codes; ++i) {
            uint32_t l = lengths[sorted[i]];
            code = l == len ? code + 1 : firstCode[l];
            len = l;
            if (l <= root) continue;
            uint32_t prefix = code >> (l - root);
            if (prefix != lastPrefix) {
                ++subTables;
                lastPrefix = prefix;
            }
        }
    }
    size_t entryCount = (size_t{1} << root) + subTables * (size_t{1} << sub);
    Table* t = static_cast<Table*>(alloc_(sizeof(Table) + entryCount * sizeof(Entry)));
    if (!t) return BuildNoMemory;
    t->rootBits = root;
    t->codeCount = static_cast<uint32_t>(codes);
    Entry* entries = t->Entries();
    // Entries that no code fills stay invalid, with the full width of their level.
    for (size_t i = 0; i < (size_t{1} << root); ++i) entries[i] = Entry{0, static_cast<uint8_t>(root), kInvalid};
    for (size_t i = size_t{1} << root; i < entryCount; ++i) entries[i] = Entry{0, static_cast<uint8_t>(sub), kInvalid};

    int64_t lastPrefix = -1;
    uint32_t subStart = 0;
    uint32_t nextSub = 1u << root;
    uint32_t c = 0, len = 0;
    for (int i = 0; i < codes; ++i) {
        const uint16_t symbol = sorted[i];
        const uint32_t l = lengths[symbol];
        c = l == len ? c + 1 : firstCode[l];
        len = l;
        if (l <= root) {
            // The bits above a short code belong to whatever follows, so its entry is repeated for
            // every value of them. With root 3, code 10 is stored at indexes 1 and 5.
            for (uint32_t k = Reverse(c, l); k < (1u << root); k += 1u << l)
                entries[k] = Entry{symbol, static_cast<uint8_t>(l), kSymbol};
            continue;
        }
        uint32_t prefix = c >> (l - root);
        if (prefix != lastPrefix) {
            lastPrefix = prefix;
            // Sub-tables share one width, sub, and lie one after another behind the first level.
            // The first code with a new prefix claims the next one and links it from the first
            // level.
            subStart = nextSub;
            nextSub += 1u << sub;
            entries[Reverse(prefix, root)] =
                Entry{static_cast<uint16_t>(subStart), static_cast<uint8_t>(sub), kSubTable};
        }
        uint32_t restLength = l - root;
        // Only the bits after the prefix index the sub-table. With sub 3, an 11-bit code under a
        // 9-bit root has 2 bits left and fills two of the eight entries.
        uint32_t rest = c & ((1u << restLength) - 1);
        for (uint32_t k = Reverse(rest, restLength); k < (1u << sub); k += 1u << restLength)
            entries[subStart + k] = Entry{symbol, static_cast<uint8_t>(restLength), kSymbol};
    }
    *out = t;
    return result;
}

Inflater::Step Inflater::BlockHeader() {
    saved_ = bits_;
    if (!Need(3)) {
        bits_ = saved_;
        return Step::NeedInput;
    }
    lastBlock_ = Take(1) != 0;
    uint32_t type = Take(2);
    if (type == 3) return Step::Error;
    state_ = static_cast<int>(type);
    return Step::Progress;
}

Inflater::Step Inflater::StoredHeader() {
    saved_ = bits_;
    // Stored data starts on a byte boundary. Fill adds whole bytes, so count % 8 is what remains
    // of the current byte: 61 bits held means 5 to drop. A rollback brings them back, so the retry
    // drops them again.
    Take(bits_.count % 8);
    if (!Need(32)) {
        bits_ = saved_;
        return Step::NeedInput;
    }
    uint32_t length = Take(16);
    uint32_t complement = Take(16);
    if (length != (complement ^ 0xFFFF)) return Step::Error;
    storedLeft_ = length;
    state_ = 10;
    return Step::Progress;
}

// Needs no rollback, because each byte is finished as it is taken. Bytes that Fill has already
// moved into the bit buffer come before those in the ring.
Inflater::Step Inflater::StoredData() {
    while (storedLeft_ > 0) {
        uint8_t byte;
        if (bits_.count >= 8) {
            byte = static_cast<uint8_t>(Take(8));
        } else if (bits_.available > 0) {
            byte = ring_[bits_.readIndex];
            bits_.readIndex = (bits_.readIndex + 1) % kRingSize;
            bits_.available--;
        } else {
            return Step::NeedInput;
        }
        storedLeft_--;
        if (!Put(byte)) return Step::Error;
    }
    state_ = -1;
    return Step::Progress;
}

Inflater::Step Inflater::FixedTables() {
    uint8_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    // These 288 lengths use up the code space exactly. Symbols 286 and 287 get codes too, and
    // HuffmanData rejects them.
    if (Build(lengths, 288, 7, &literals_) != BuildComplete) {
        Release(literals_);
        return Step::Error;
    }
    std::fill(lengths, lengths + 30, 5);
    int r = Build(lengths, 30, 5, &distances_);
    // Thirty 5-bit codes leave two of the 32 patterns unused, so an incomplete set is expected
    // here; Decode returns -2 for those two.
    if (r != BuildComplete && r != BuildIncomplete) {
        Release(literals_);
        Release(distances_);
        return Step::Error;
    }
    state_ = 11;
    return Step::Progress;
}

// Reads the whole header in one step. If input runs out anywhere, the length table is released and
// the reader goes back to the start, so the next try parses everything again and nothing half-read
// is kept in the object.
Inflater::Step Inflater::DynamicTables() {
    saved_ = bits_;
    if (!Need(14)) {
        bits_ = saved_;
        return Step::NeedInput;
    }
    uint32_t literalCount = Take(5) + 257;
    uint32_t distanceCount = Take(5) + 1;
    uint32_t lengthCodeCount = Take(4) + 4;
    if (literalCount > 288 || distanceCount > 32) return Step::Error;
    uint8_t codeLengths[19] = {};
    for (uint32_t i = 0; i < lengthCodeCount; ++i) {
        if (!Need(3)) {
            bits_ = saved_;
            return Step::NeedInput;
        }
        codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(Take(3));
    }
    Table* lengthCodes = nullptr;
    if (Build(codeLengths, 19, 7, &lengthCodes) != BuildComplete) {
        Release(lengthCodes);
        return Step::Error;
    }
    uint8_t lengths[288 + 32] = {};
    // Literal and distance lengths form one sequence, and a repeat may run from the first into the
    // second. They are split only once all are read.
    uint32_t total = literalCount + distanceCount;
    uint32_t filled = 0;
    while (filled < total) {
        int symbol = Decode(lengthCodes);
        if (symbol == -2) {
            Release(lengthCodes);
            return Step::Error;
        }
        if (symbol == -1) {
            Release(lengthCodes);
            bits_ = saved_;
            return Step::NeedInput;
        }
        if (symbol < 16) {
            lengths[filled++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint32_t extraBits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
        if (!Need(extraBits)) {
            Release(lengthCodes);
            bits_ = saved_;
            return Step::NeedInput;
        }
        uint32_t repeat = Take(extraBits) + (symbol == 16 ? 3 : symbol == 17 ? 3 : 11);
        uint8_t value = (symbol == 16 && filled > 0) ? lengths[filled - 1] : 0;
        // Checked before the repeat is written, so filled stays within total, which is at most 288
        // + 32 and fits the array.
        if (filled + repeat > total) {
            Release(lengthCodes);
            return Step::Error;
        }
        for (uint32_t i = 0; i < repeat; ++i) lengths[filled++] = value;
    }
    Release(lengthCodes);
    if (Build(lengths, static_cast<int>(literalCount), 9, &literals_) != BuildComplete) {
        Release(literals_);
        return Step::Error;
    }
    int r = Build(lengths + literalCount, static_cast<int>(distanceCount), 6, &distances_);
    if (r != BuildComplete && r != BuildIncomplete) {
        Release(literals_);
        Release(distances_);
        return Step::Error;
    }
    state_ = 12;
    return Step::Progress;
}

Inflater::Step Inflater::HuffmanData() {
    for (;;) {
        // The restart point is taken per symbol, so output already written isn't decoded twice. A
        // match cut off in its extra bits or distance starts over from its length symbol.
        BitReader start = bits_;
        int symbol = Decode(literals_);
        if (symbol == -1) return Step::NeedInput;
        if (symbol == -2) return Step::Error;
        if (symbol < 256) {
            if (!Put(static_cast<uint8_t>(symbol))) return Step::Error;
            continue;
        }
        if (symbol == 256) {
            Release(literals_);
            Release(distances_);
            state_ = -1;
            return Step::Progress;
        }
        if (symbol > 285) return Step::Error;
        uint32_t index = static_cast<uint32_t>(symbol - 257);
        if (!Need(kLengthExtra[index])) {
            bits_ = start;
            return Step::NeedInput;
        }
        uint32_t length = kLengthBase[index] + Take(kLengthExtra[index]);
        // Without distance codes the block may hold literals but no match.
        if (distances_->codeCount == 0) return Step::Error;
        int distanceCode = Decode(distances_);
        if (distanceCode == -1) {
            bits_ = start;
            return Step::NeedInput;
        }
        if (distanceCode == -2 || distanceCode > 29) return Step::Error;
        if (!Need(kDistanceExtra[distanceCode])) {
            bits_ = start;
            return Step::NeedInput;
        }
        uint32_t distance = kDistanceBase[distanceCode] + Take(kDistanceExtra[distanceCode]);
        // Copied byte by byte, since a match may overlap its own output: distance 1 with length 5
        // repeats the last byte five times. Put may flush and wrap midway, so the source index is
        // worked out anew for each byte.
        for (uint32_t i = 0; i < length; ++i)
            if (!Put(window_[(writePos_ + kWindowSize - distance) % kWindowSize])) return Step::Error;
    }
}
