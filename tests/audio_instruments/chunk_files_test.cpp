// Instrument chunk files: the writer's bytes, finding chunks and named
// values, reading them with their counts, and the change hash.
#include "audio/instruments/virtual/chunk_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chunk_files_test {

// Each test fills a fresh chunk writer through Write, which hands back a copy of the finished
// bytes, then compares those bytes or reads them again by offset and name. Written owns the copy,
// and the ChunkBuffer it gives out is just a pointer and a size into it, so the Written must
// outlive the buffer. Three tests go round Write: one lays out bytes by hand to get a count larger
// than its data, one watches the writer's capacity, and one hashes plain strings.
struct Written {
  std::vector<uint8_t> bytes;
  ChunkBuffer buffer() const { return ChunkBuffer{bytes.data(), bytes.size()}; }
};

template <typename Fill>
Written Write(Fill fill) {
  ChunkWriter* w = NewChunkWriter();
  fill(w);
  Written out;
  // The copy is made before DisposeChunkWriter, because p points into storage the writer holds. A
  // null p leaves the vector empty.
  const uint8_t* p = ChunkWriterBytes(w);
  if (p) out.bytes.assign(p, p + w->used);
  DisposeChunkWriter(w);
  return out;
}

TEST(ChunkFiles, EmptyChunkIsThirteenBytesOfLengthZero) {
  // OpenChunk runs first, as the argument, and its result tells CloseChunk which chunk to finish.
  // The 13 bytes are 0xFF, four of tag, four of id and four of length, both numbers high byte
  // first.
  const Written file = Write([](ChunkWriter* w) { CloseChunk(w, OpenChunk(w, "INST", 7)); });
  const std::vector<uint8_t> expected = {0xFF, 'I', 'N', 'S', 'T', 0, 0, 0, 7, 0, 0, 0, 0};
  EXPECT_EQ(file.bytes, expected);
}

TEST(ChunkFiles, NamedValueLayoutAndNestedLengths) {
  const Written file = Write([](ChunkWriter* w) {
    const int32_t outer = OpenChunk(w, "BODY", 0);
    WriteNamedShort(w, "n", -2);
    CloseChunk(w, outer);
  });
  // BODY's length of 13 leaves out its own header and counts the value: name and its end (2), type
  // (1), count (4), byte length (4) and data (2), where -2 is 0xFF 0xFE.
  const std::vector<uint8_t> expected = {0xFF, 'B', 'O', 'D', 'Y', 0, 0, 0, 0, 0, 0, 0, 13,
                                         'n', 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFE};
  EXPECT_EQ(file.bytes, expected);
}

TEST(ChunkFiles, ValueOfCountZeroIsAbsentAndReadsAsZero) {
  const float values[2] = {1, 2};
  const Written file = Write([&](ChunkWriter* w) {
    WriteNamedValue(w, "none", kChunkFloat, 0, values);
    WriteNamedValue(w, "negative", kChunkFloat, -3, values);
  });
  EXPECT_TRUE(file.bytes.empty());
  // The 5 and 6 must be overwritten: for a value that is absent the reader clears every place
  // asked for.
  float read[2] = {5, 6};
  ReadNamedValue(file.buffer(), 0, "none", kChunkFloat, 2, read);
  EXPECT_EQ(read[0], 0.0f);
  EXPECT_EQ(read[1], 0.0f);
}

// Tags compare without regard to case, ids exactly; only direct items of
// the body are seen.
TEST(ChunkFiles, FindChunkByTagAndId) {
  const Written file = Write([](ChunkWriter* w) {
    for (int id = 2; id <= 3; ++id) {
      const int32_t body = OpenChunk(w, "STRG", id);
      const int32_t inner = OpenChunk(w, "MROW", 9);
      CloseChunk(w, inner);
      CloseChunk(w, body);
    }
  });
  const ChunkBuffer b = file.buffer();
  struct Case {
    const char* tag;
    int32_t id;
    bool found;
  } cases[] = {{"strg", 3, true}, {"STRG", 2, true}, {"strg", 4, false}, {"MROW", 9, false}, {"STR", 3, false}};
  for (const Case& c : cases) {
    const int32_t at = FindChunk(b, 0, c.tag, c.id);
    EXPECT_EQ(at >= 0, c.found) << c.tag << " " << c.id;
  }
  const int32_t strg = FindChunk(b, 0, "strg", 3);
  // Each STRG takes 26 bytes, its header and the empty MROW inside it, so the second starts at 26
  // and its body at 39. FindChunk returns the body's position, from which the nested MROW can then
  // be found.
  EXPECT_EQ(strg, 26 + 13);
  EXPECT_GE(FindChunk(b, strg, "mrow", 9), 0);
}

TEST(ChunkFiles, FewerStoredValuesFillTheFirstAndKeepTheRest) {
  const float stored[5] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
  const Written file = Write([&](ChunkWriter* w) { WriteNamedValue(w, "v", kChunkFloat, 5, stored); });
  // The nines show which places were touched. A value that is present but short leaves places 5 to
  // 7 alone, unlike an absent one.
  float read[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  ReadNamedValue(file.buffer(), 0, "v", kChunkFloat, 8, read);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(read[i], stored[i]);
  for (int i = 5; i < 8; ++i) EXPECT_EQ(read[i], 9.0f);
  // Found under the name and the type only.
  int32_t count = 8;
  EXPECT_NE(FindNamedValue(file.buffer(), 0, "v", kChunkFloat, &count), nullptr);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(FindNamedValue(file.buffer(), 0, "v", kChunkLong, &count), nullptr);
  EXPECT_EQ(FindNamedValue(file.buffer(), 0, "V", kChunkFloat, &count), nullptr);
}

TEST(ChunkFiles, TextReadsBackExactly) {
  for (const char* text : {"Classic nylon", "", "x"}) {
    const Written file = Write([&](ChunkWriter* w) { WriteNamedText(w, "name", text); });
    char read[64] = "previous";
    ReadNamedText(file.buffer(), 0, "name", read, sizeof read);
    EXPECT_STREQ(read, text);
  }
  // A text longer than the place is cut, and a missing one is empty.
  const Written file = Write([](ChunkWriter* w) { WriteNamedText(w, "name", "abcdefgh"); });
  // Four bytes hold three letters and the end of the text, so "abcdefgh" becomes "abc".
  char small[4] = "zz";
  ReadNamedText(file.buffer(), 0, "name", small, sizeof small);
  EXPECT_STREQ(small, "abc");
  ReadNamedText(file.buffer(), 0, "other", small, sizeof small);
  EXPECT_STREQ(small, "");
}

TEST(ChunkFiles, NumbersOfEveryWidthRoundTrip) {
  const Written file = Write([](ChunkWriter* w) {
    // 200 does not fit a signed byte, so this also shows that bytes are read back unsigned.
    WriteNamedByte(w, "b", 200);
    WriteNamedShort(w, "s", -12345);
    WriteNamedLong(w, "l", -123456789);
    WriteNamedFloat(w, "f", 0.39f);
  });
  const ChunkBuffer b = file.buffer();
  EXPECT_EQ(ReadNamedByte(b, 0, "b"), 200);
  EXPECT_EQ(ReadNamedShort(b, 0, "s"), -12345);
  EXPECT_EQ(ReadNamedLong(b, 0, "l"), -123456789);
  EXPECT_EQ(ReadNamedFloat(b, 0, "f"), 0.39f);
}

TEST(ChunkFiles, FloatArrayHasAPlaceForEveryValueAsked) {
  const float stored[3] = {1, 2, 3};
  const Written file = Write([&](ChunkWriter* w) { WriteNamedValue(w, "frets", kChunkFloat, 3, stored); });
  // The count goes in as the 12 places wanted and comes back as the 3 stored, but the array keeps
  // all 12. The caller frees it with DisposePtr; a missing value gives null and count 0.
  int32_t count = 12;
  float* frets = ReadFloatArray(file.buffer(), 0, "frets", &count);
  ASSERT_NE(frets, nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(frets[2], 3.0f);
  EXPECT_EQ(frets[11], 0.0f);  // zeroed, and there to read
  DisposePtr(frets);
  count = 4;
  EXPECT_EQ(ReadFloatArray(file.buffer(), 0, "missing", &count), nullptr);
  EXPECT_EQ(count, 0);
}

// A stored count larger than the stored bytes never reads past them.
TEST(ChunkFiles, CountsAreHeldToTheStoredBytes) {
  // The header claims 100 floats but only 8 bytes, so two floats are read. Byte 10 is the low byte
  // of that length; at 200 it runs past the 8 bytes left.
  std::vector<uint8_t> bytes = {'v', 0, kChunkFloat, 0, 0, 0, 100, 0, 0, 0, 8,
                                0x3F, 0x80, 0, 0, 0x40, 0, 0, 0};
  const ChunkBuffer b{bytes.data(), bytes.size()};
  float read[100] = {};
  ReadNamedValue(b, 0, "v", kChunkFloat, 100, read);
  EXPECT_EQ(read[0], 1.0f);
  EXPECT_EQ(read[1], 2.0f);
  EXPECT_EQ(read[2], 0.0f);
  // A byte length past the end hides the value.
  bytes[10] = 200;
  const ChunkBuffer cut{bytes.data(), bytes.size()};
  int32_t count = 2;
  EXPECT_EQ(FindNamedValue(cut, 0, "v", kChunkFloat, &count), nullptr);
}

TEST(ChunkFiles, WriterGrowsByTheStepBeyondTheNeed) {
  ChunkWriter* w = NewChunkWriter();
  AppendByte(w, 1);
  // The first byte needs 1 and gets 2048 more. Closing the empty chunk then trims the handle to
  // what is used, 1 + 13 = 14 bytes.
  EXPECT_EQ(w->capacity, 1 + 2048);
  const int32_t body = OpenChunk(w, "ADDS", 0);
  CloseChunk(w, body);
  EXPECT_EQ(w->capacity, w->used);
  EXPECT_EQ(GetHandleSize(w->handle), w->used);
  DisposeChunkWriter(w);
}

// The bytes count as one number, high byte first, modulo 999999937: "abc" is 0x616263 = 6382179,
// already below it, and four 0xFF bytes leave 294967547.
TEST(ChunkFiles, ChangeHash) {
  struct Case {
    std::string bytes;
    uint32_t hash;
  } cases[] = {
      {"", 0},
      {"abc", 6382179},
      // 2^32 - 1 reduced bit by bit: stays below the modulus.
      {std::string(4, '\xff'), static_cast<uint32_t>(4294967295ull % 999999937ull)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChunkHash(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.hash) << c.bytes;
}

}  // namespace chunk_files_test
