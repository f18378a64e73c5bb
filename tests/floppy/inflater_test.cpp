// DEFLATE decoder and CRC-32 against zlib, and the decoder's edge cases.
#include "floppy/inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>

#include "floppy/crc32.h"
#include "tests/floppy/disk_fixtures.h"

namespace {

struct Sink {
  Bytes bytes;
  std::vector<size_t> pieces;
  int abortAfter = -1;  // abort on this call (0-based), -1 never
};

int Collect(void* user, const uint8_t* bytes, size_t count) {
  Sink* sink = static_cast<Sink*>(user);
  if (sink->abortAfter >= 0 && int(sink->pieces.size()) == sink->abortAfter) return 1;
  sink->bytes.insert(sink->bytes.end(), bytes, bytes + count);
  sink->pieces.push_back(count);
  return 0;
}

struct Result {
  Bytes bytes;
  int feed = 0;
  int finish = 1;
};

// Feeds the stream in pieces of `piece` bytes (0: whole).
Result Inflate(const Bytes& stream, size_t piece, Sink* sink = nullptr) {
  Sink local;
  if (!sink) sink = &local;
  Inflater* inflater = Inflater::Create(sink, Collect, std::malloc, std::free);
  EXPECT_NE(inflater, nullptr);
  Result r;
  size_t step = piece ? piece : std::max<size_t>(stream.size(), 1);
  for (size_t at = 0; at < stream.size(); at += step)
    r.feed |= Inflater::Feed(inflater, stream.data() + at, std::min(step, stream.size() - at));
  r.finish = Inflater::Finish(inflater);
  r.bytes = sink->bytes;
  return r;
}

Bytes SampleData(const std::string& kind) {
  std::mt19937 rng(1234);
  Bytes out;
  if (kind == "text")
    for (int i = 0; i < 3000; ++i) {
      std::string line = "sector " + std::to_string(i * 7 % 1000) + " of track " + std::to_string(i % 80) + "\n";
      out.insert(out.end(), line.begin(), line.end());
    }
  if (kind == "random")
    for (int i = 0; i < 70000; ++i) out.push_back(uint8_t(rng()));
  if (kind == "disk") out = RawImage(2, 10, 9);
  if (kind == "zeros") out.assign(200000, 0);
  return out;
}

}  // namespace

TEST(Crc32, MatchesTheStandardCheckValueAndZlib) {
  const char* check = "123456789";
  EXPECT_EQ(Crc32Update(0xFFFFFFFF, reinterpret_cast<const uint8_t*>(check), 9) ^ 0xFFFFFFFF, 0xCBF43926u);
  Bytes data = SampleData("random");
  EXPECT_EQ(Crc32Update(0xFFFFFFFF, data.data(), data.size()) ^ 0xFFFFFFFF,
            uint32_t(crc32(0, data.data(), uInt(data.size()))));
}

// Every level and strategy of zlib, fed whole, byte by byte and in odd pieces.
TEST(Inflater, DecodesWhatZlibEncodes) {
  for (const std::string kind : {"text", "random", "disk", "zeros"}) {
    const Bytes data = SampleData(kind);
    for (int level = 0; level <= 9; ++level) {
      for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE}) {
        if (strategy != Z_DEFAULT_STRATEGY && level != 6) continue;
        const Bytes stream = RawDeflate(data, level, strategy);
        for (size_t piece : {size_t(0), size_t(1), size_t(8191)}) {
          if (piece == 1 && kind != "text" && level % 3 != 0) continue;  // keep byte-by-byte runs short
          Result r = Inflate(stream, piece);
          SCOPED_TRACE(kind + " level " + std::to_string(level) + " strategy " + std::to_string(strategy) +
                       " piece " + std::to_string(piece));
          EXPECT_EQ(r.feed, 0);
          EXPECT_EQ(r.finish, 0);
          EXPECT_TRUE(r.bytes == data);
        }
      }
    }
  }
}

TEST(Inflater, EdgeCasesOfTheStream) {
  struct Case {
    const char* name;
    Bytes stream;
    int feed;
    int finish;
    size_t outputBytes;
  };
  Bytes text = SampleData("text");
  Bytes stream = RawDeflate(text, 9);
  Bytes trailing = stream;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
  Bytes cut(stream.begin(), stream.begin() + long(stream.size() / 2));
  const Case cases[] = {
      {"empty final stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, 0, 0, 0},
      {"bytes after the final block are ignored", trailing, 0, 0, text.size()},
      {"a stream cut in the middle", cut, 0, 1, 0},
      {"block type 3", {0x07, 0x00}, 1, 1, 0},
      {"stored length and its complement disagree", {0x01, 0x05, 0x00, 0x00, 0x00}, 1, 1, 0},
      {"no input at all", {}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t piece : {size_t(0), size_t(1)}) {
      Result r = Inflate(c.stream, piece);
      EXPECT_EQ(r.feed, c.feed);
      EXPECT_EQ(r.finish, c.finish);
      if (c.outputBytes) {
        EXPECT_EQ(r.bytes.size(), c.outputBytes);
      }
    }
  }
}

TEST(Inflater, DistanceBeforeTheFirstByteCopiesTheZeroWindow) {
  // Encoded against a dictionary of zeros, the stream reaches back before its
  // first byte; the decoder's window starts as zeros, so the data comes back.
  Bytes data = SampleData("text");
  data.resize(5000);
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes dictionary(32768, 0);
  std::fill(data.begin() + 100, data.begin() + 400, 0);
  ASSERT_EQ(deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size())), Z_OK);
  Bytes stream(deflateBound(&z, data.size()) + 64);
  z.next_in = data.data();
  z.avail_in = uInt(data.size());
  z.next_out = stream.data();
  z.avail_out = uInt(stream.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  stream.resize(stream.size() - z.avail_out);
  deflateEnd(&z);
  Result r = Inflate(stream, 0);
  EXPECT_EQ(r.feed, 0);
  EXPECT_EQ(r.finish, 0);
  EXPECT_TRUE(r.bytes == data);
}

TEST(Inflater, OutputPiecesEndAtEachWindowBoundary) {
  const Bytes data = SampleData("zeros");
  Sink sink;
  Result r = Inflate(RawDeflate(data, 6), 0, &sink);
  ASSERT_EQ(r.finish, 0);
  ASSERT_TRUE(r.bytes == data);
  size_t total = 0;
  for (size_t i = 0; i + 1 < sink.pieces.size(); ++i) {
    total += sink.pieces[i];
    EXPECT_EQ(total % 32768, 0u) << "piece " << i;
  }
}

TEST(Inflater, AnAbortingCallbackFailsEveryLaterFeed) {
  const Bytes data = SampleData("zeros");
  const Bytes stream = RawDeflate(data, 6);
  Sink sink;
  sink.abortAfter = 1;
  Inflater* inflater = Inflater::Create(&sink, Collect, std::malloc, std::free);
  ASSERT_NE(inflater, nullptr);
  EXPECT_EQ(Inflater::Feed(inflater, stream.data(), stream.size() / 2), 1);
  EXPECT_EQ(Inflater::Feed(inflater, stream.data() + stream.size() / 2, stream.size() - stream.size() / 2), 1);
  EXPECT_EQ(Inflater::Finish(inflater), 1);
  EXPECT_EQ(sink.bytes.size(), 32768u);
}

namespace {
int g_allocationsLeft = 0;
void* LimitedAlloc(size_t size) { return g_allocationsLeft-- > 0 ? std::malloc(size) : nullptr; }
}  // namespace

TEST(Inflater, MissingCallbacksAndMemory) {
  Sink sink;
  EXPECT_EQ(Inflater::Create(&sink, nullptr, std::malloc, std::free), nullptr);
  EXPECT_EQ(Inflater::Create(&sink, Collect, nullptr, std::free), nullptr);
  EXPECT_EQ(Inflater::Create(&sink, Collect, std::malloc, nullptr), nullptr);
  g_allocationsLeft = 0;
  EXPECT_EQ(Inflater::Create(&sink, Collect, LimitedAlloc, std::free), nullptr);
  EXPECT_EQ(Inflater::Feed(nullptr, nullptr, 0), 1);
  EXPECT_EQ(Inflater::Finish(nullptr), 1);
  // The context itself, then no memory for the block's tables.
  g_allocationsLeft = 1;
  Inflater* inflater = Inflater::Create(&sink, Collect, LimitedAlloc, std::free);
  ASSERT_NE(inflater, nullptr);
  const Bytes stream = RawDeflate(SampleData("text"), 6);
  EXPECT_EQ(Inflater::Feed(inflater, stream.data(), stream.size()), 1);
  EXPECT_EQ(Inflater::Finish(inflater), 1);
}
