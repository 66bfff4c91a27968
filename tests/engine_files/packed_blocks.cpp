// Packed blocks: the header, the choice between packed and raw bytes, the
// -lh5- round trips on made and real data, and blocks that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "engine/files/lzh_coder.h"
#include "engine/files/packed_blocks.h"
#include "tests/engine_files/corpus_files.h"

namespace packed_blocks {

using std::string;

string Random(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  string s(n, 0);
  for (char& c : s) c = static_cast<char>(random() & 0xFF);
  return s;
}

// Text-like data: words from a small vocabulary, so matches of every
// length and distance occur.
string Words(size_t n, uint32_t seed) {
  static const char* words[] = {"note ", "rest ", "staff ", "clef ", "measure ", "\n", "<pitch>", "</pitch>\n"};
  std::mt19937 random(seed);
  string s;
  while (s.size() < n) {
    s += words[random() % 8];
    if (random() % 5 == 0) s += static_cast<char>(random() & 0xFF);
  }
  s.resize(n);
  return s;
}

string Contents(Handle h) { return string(*h, static_cast<size_t>(GetHandleSize(h))); }

uint32_t HeaderField(Handle h, int at) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(*h) + at;
  return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

// Packs and unpacks; returns the stored length.
uint32_t RoundTrip(const string& data) {
  Handle block = PackBlock(data.data(), static_cast<int32_t>(data.size()));
  EXPECT_NE(block, nullptr);
  if (!block) return 0;
  EXPECT_EQ(HeaderField(block, 0), data.size());
  uint32_t stored = HeaderField(block, 4);
  EXPECT_EQ(static_cast<uint32_t>(GetHandleSize(block)), stored + 8);
  EXPECT_LE(stored, data.size());
  Handle back = UnpackBlock(block);
  EXPECT_NE(back, nullptr);
  if (back) {
    EXPECT_TRUE(Contents(back) == data) << "size " << data.size();
    DisposeHandle(back);
  }
  DisposeHandle(block);
  return stored;
}

TEST(PackedBlocks, HeaderTellsPackedFromRaw) {
  struct Case {
    const char* name;
    string data;
    bool raw;
  } cases[] = {
      {"100 zeros", string(100, '\0'), false},
      {"16 random bytes", Random(16, 5), true},
      {"one byte", "x", true},
      {"nothing", "", true},
      {"20000 bytes of words", Words(20000, 9), false},
      {"10000 equal bytes", string(10000, 'e'), false},
  };
  for (const Case& c : cases) {
    uint32_t stored = RoundTrip(c.data);
    if (c.raw)
      EXPECT_EQ(stored, c.data.size()) << c.name;
    else
      EXPECT_LT(stored, c.data.size()) << c.name;
  }
}

TEST(PackedBlocks, RawAndEmptyBlocksHoldTheBytesThemselves) {
  string data = Random(16, 5);
  Handle block = PackBlock(data.data(), 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Contents(block), string("\0\0\0\x10\0\0\0\x10", 8) + data);
  DisposeHandle(block);

  block = PackBlock(nullptr, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Contents(block), string(8, '\0'));
  Handle back = UnpackBlock(block);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GetHandleSize(back), 0);
  DisposeHandle(back);
  DisposeHandle(block);
}

TEST(PackedBlocks, PackingFitsItsCapacityExactly) {
  string data = Words(5000, 3);
  string out(data.size(), '\0');
  auto* output = reinterpret_cast<uint8_t*>(out.data());
  const auto* input = reinterpret_cast<const uint8_t*>(data.data());
  int32_t packed = LZHPack(input, 5000, output, 5000);
  ASSERT_GT(packed, 0);
  EXPECT_EQ(LZHPack(input, 5000, output, packed), packed);
  EXPECT_EQ(LZHPack(input, 5000, output, packed - 1), 0);
  EXPECT_EQ(LZHPack(input, 0, output, 5000), 0);
}

// Data that -lh5- codes into exactly their own length would read back as
// raw bytes: such a block must hold the bytes themselves.
TEST(PackedBlocks, PackedDataAsLongAsTheDataStayRaw) {
  // Random bytes followed by a growing run: the data grow a byte at a time
  // while their packed length hardly moves, so one length meets the other.
  int found = 0;
  for (size_t run = 0; run < 400 && found == 0; ++run) {
    string data = Random(200, 8) + string(run, 'a');
    size_t n = data.size();
    string out(n + 64, '\0');
    int32_t packed = LZHPack(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(n),
                             reinterpret_cast<uint8_t*>(out.data()), static_cast<int32_t>(out.size()));
    if (packed != static_cast<int32_t>(n)) continue;
    ++found;
    EXPECT_EQ(RoundTrip(data), n);
  }
  EXPECT_GT(found, 0) << "no data of the needed shape among the samples";
}

TEST(PackedBlocks, UnpackingGoesOnAcrossPortionsAndBlocks) {
  // 20000 bytes unpack in portions of 8192, 8192 and 3616; 300000 bytes of
  // words take many blocks of codes.
  for (size_t n : {size_t{8191}, size_t{8192}, size_t{8193}, size_t{20000}, size_t{300000}})
    RoundTrip(Words(n, static_cast<uint32_t>(n)));
}

TEST(PackedBlocks, CoderRoundTripsOnRandomAndLongRuns) {
  // Random data do not shrink, so the coder is driven directly.
  for (const string& data : {Random(3 * 1000 * 1000, 11), string(10000, '\0'), Random(70000, 2) + string(70000, 'r')}) {
    string packed(data.size() + data.size() / 8 + 64, '\0');
    int32_t n = LZHPack(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()),
                        reinterpret_cast<uint8_t*>(packed.data()), static_cast<int32_t>(packed.size()));
    ASSERT_GT(n, 0);
    string back(data.size(), '\x55');
    EXPECT_EQ(LZHUnpack(reinterpret_cast<const uint8_t*>(packed.data()), n, reinterpret_cast<uint8_t*>(back.data()),
                        static_cast<int32_t>(back.size())),
              static_cast<int32_t>(data.size()));
    EXPECT_TRUE(back == data) << data.size();
  }
}

TEST(PackedBlocks, RealFilesComeBackByteForByte) {
  for (const string& name : corpus_files::Names()) {
    string data = corpus_files::Read(name);
    ASSERT_FALSE(data.empty()) << name;
    SCOPED_TRACE(name);
    RoundTrip(data);
  }
}

TEST(PackedBlocks, BrokenBlocksAreRefused) {
  auto block = [](const string& bytes) {
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
  };
  const struct Case {
    const char* name;
    string bytes;
  } cases[] = {
      {"2^32 - 1 bytes claimed", string("\xFF\xFF\xFF\xFF\0\0\0\x02\x12\x34", 10)},
      {"2^32 - 1 raw bytes claimed", string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)},
      {"header cut short", string("\0\0\0\x10\0\0", 6)},
      {"stored bytes missing", string("\0\0\0\x10\0\0\0\x08\1\2\3", 11)},
      // One code; the pre-code has a single length-1 code: no complete table.
      {"bad table", string("\0\0\0\x10\0\0\0\x04\x00\x01\x08\x20", 12)},
      // A literal table of the single symbol 511, beyond the 510 there are.
      {"symbol out of range", string("\0\0\0\x10\0\0\0\x06\0\x01\0\0\x1F\xF0", 14)},
  };
  for (const Case& c : cases) {
    Handle h = block(c.bytes);
    EXPECT_EQ(UnpackBlock(h), nullptr) << c.name;
    DisposeHandle(h);
  }
  EXPECT_EQ(UnpackBlock(nullptr), nullptr);
}

TEST(PackedBlocks, MutatedBlocksNeverReachPastTheirBounds) {
  std::mt19937 random(60);
  string data = corpus_files::Read("musicxml/BWV_0773.xml").substr(0, 30000);
  Handle good = PackBlock(data.data(), static_cast<int32_t>(data.size()));
  ASSERT_NE(good, nullptr);
  string packed = Contents(good);
  DisposeHandle(good);
  for (int round = 0; round < 300; ++round) {
    string bytes = packed;
    int changes = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < changes; ++k) bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
    if (round % 10 == 0) bytes.resize(random() % bytes.size());
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    Handle back = UnpackBlock(h);
    if (back) DisposeHandle(back);
    DisposeHandle(h);
  }
}

}  // namespace packed_blocks
