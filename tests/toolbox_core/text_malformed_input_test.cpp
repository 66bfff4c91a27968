// Malformed and truncated input through every decoder: a mutation loop over
// random byte strings, each in a buffer of exactly its size so that a read
// past the end shows under AddressSanitizer. Decoders must give U+FFFD for
// what they can't read and never step outside the bytes they were given.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_encoding.h"

namespace text_malformed_input_test {

// Random bytes biased towards what trips decoders: lead bytes, continuation
// bytes, "&", "#", ";", "<br>", CR and LF, Shift-JIS leads.
std::vector<uint8_t> RandomBytes(std::mt19937& random) {
  static const uint8_t kInteresting[] = {0xC0, 0xC1, 0xC3, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8,
                                         0xFC, 0xFE, 0xFF, 0x80, 0xBF, 0x81, 0x9F, 0xEB, '&', '#', ';',
                                         '<', 'b', 'r', '>', '\r', '\n', 0, '1'};
  std::vector<uint8_t> bytes(random() % 40);
  for (uint8_t& b : bytes)
    b = random() % 2 ? kInteresting[random() % sizeof kInteresting] : uint8_t(random());
  return bytes;
}

// Valid UTF-8 of random code points, then one mutation: a byte changed,
// dropped, or the text cut short.
std::vector<uint8_t> MutatedUtf8(std::mt19937& random) {
  std::vector<uint8_t> bytes;
  int characters = 1 + random() % 8;
  for (int i = 0; i < characters; ++i) {
    uint32_t limits[] = {0x80, 0x800, 0x10000, 0x110000};
    uint32_t point = random() % limits[random() % 4];
    if (point >= 0xD800 && point <= 0xDFFF) point = 'x';
    if (point < 0x80) {
      bytes.push_back(uint8_t(point));
    } else if (point < 0x800) {
      bytes.insert(bytes.end(), {uint8_t(0xC0 | point >> 6), uint8_t(0x80 | (point & 0x3F))});
    } else if (point < 0x10000) {
      bytes.insert(bytes.end(), {uint8_t(0xE0 | point >> 12), uint8_t(0x80 | ((point >> 6) & 0x3F)),
                                 uint8_t(0x80 | (point & 0x3F))});
    } else {
      bytes.insert(bytes.end(), {uint8_t(0xF0 | point >> 18), uint8_t(0x80 | ((point >> 12) & 0x3F)),
                                 uint8_t(0x80 | ((point >> 6) & 0x3F)), uint8_t(0x80 | (point & 0x3F))});
    }
  }
  size_t at = random() % bytes.size();
  switch (random() % 3) {
    case 0: bytes[at] = uint8_t(random()); break;
    case 1: bytes.erase(bytes.begin() + long(at)); break;
    default: bytes.resize(at); break;
  }
  return bytes;
}

// The bytes in a heap block of exactly their size.
struct ExactBuffer {
  explicit ExactBuffer(const std::vector<uint8_t>& bytes)
      : size(int32_t(bytes.size())), data(new uint8_t[bytes.empty() ? 1 : bytes.size()]) {
    if (!bytes.empty()) memcpy(data.get(), bytes.data(), bytes.size());
  }
  const char* chars() const { return reinterpret_cast<const char*>(data.get()); }
  int32_t size;
  std::unique_ptr<uint8_t[]> data;
};

std::u16string TakeUnits(char16_t* p, const int32_t& n) {  // n read after the call filled it
  std::u16string s = p ? std::u16string(p, size_t(n)) : std::u16string();
  DisposeTempPtr(p);
  return s;
}

void CheckUtf8Decoding(const ExactBuffer& b) {
  for (int32_t i = 0; i < b.size;) {
    char16_t unit;
    int32_t used = Utf8DecodeChar(b.data.get() + i, &unit, b.size - i);
    ASSERT_GE(used, 1);
    ASSERT_LE(used, b.size - i);
    if (used > 1 && unit != 0xFFFD) {
      // Whatever is accepted is the one shortest form of its character.
      uint8_t again[3];
      int32_t n = Utf8EncodeChar(unit, again);
      ASSERT_EQ(n, used);
      ASSERT_EQ(memcmp(again, b.data.get() + i, size_t(n)), 0);
    }
    i += used;
  }
  // Decoding is stable: what comes out encodes and decodes to itself.
  int32_t n = 0;
  std::u16string units = TakeUnits(Utf8ToUtf16(b.chars(), 0, b.size, &n), n);
  ASSERT_LE(int32_t(units.size()), b.size);
  if (!units.empty()) {
    char* utf8 = Utf16ToUtf8(units.data(), 0, int32_t(units.size()), &n);
    std::vector<uint8_t> bytes(utf8, utf8 + n);
    DisposeTempPtr(utf8);
    ExactBuffer again(bytes);
    EXPECT_EQ(TakeUnits(Utf8ToUtf16(again.chars(), 0, again.size, &n), n), units);
  }
  for (int32_t o = 0; o <= b.size; ++o) {
    int32_t next = NextUtf8Offset(b.data.get(), o, b.size);
    int32_t previous = PrevUtf8Offset(b.data.get(), o, b.size);
    if (o < b.size) {
      ASSERT_GT(next, o);
      ASSERT_LE(next, b.size);
    }
    if (o > 0) {
      ASSERT_LT(previous, o);
      ASSERT_GE(previous, 0);
    }
  }
}

void RunEveryDecoder(const ExactBuffer& b) {
  int32_t n = 0;
  DisposeTempPtr(MacRomanToUtf16(b.chars(), b.size, &n));
  DisposeTempPtr(Utf8ToMacRoman(b.chars(), b.size, &n));
  DisposeTempPtr(Utf8ToAnsi(b.chars(), b.size, &n));
  DisposeTempPtr(Utf8ToShiftJis(b.chars(), b.size, &n));
  DisposeTempPtr(ShiftJisToUtf16(b.chars(), b.size, &n));
  DisposeTempPtr(ShiftJisToUtf8(b.chars(), b.size, &n));
  DisposeTempPtr(Cp437ToUtf8(b.chars(), b.size));
  int32_t saved = EntityTextHighByte;
  for (int32_t high : {0, 1, 2, 4}) {
    EntityTextHighByte = high;
    char16_t* units = HtmlToUtf16(b.chars(), b.size, &n);
    EXPECT_LE(n, b.size);
    DisposeTempPtr(units);
  }
  EntityTextHighByte = saved;
  int16_t mark;
  DetectTextEncoding(b.chars(), b.size, &mark);
  for (int set = 0; set < 54; ++set) {
    DisposeTempPtr(CharsetToUtf16(set, b.chars(), b.size, &n));
    DisposeTempPtr(CharsetToUtf8(set, b.chars(), b.size, &n));
    DisposeTempPtr(Utf8ToCharset(set, b.chars(), b.size, &n));
  }
}

TEST(MalformedInput, RandomBytesThroughEveryDecoder) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 3000; ++round) {
    ExactBuffer b(RandomBytes(random));
    CheckUtf8Decoding(b);
    RunEveryDecoder(b);
    if (HasFatalFailure()) return;
  }
}

TEST(MalformedInput, MutatedUtf8ThroughEveryDecoder) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    ExactBuffer b(MutatedUtf8(random));
    CheckUtf8Decoding(b);
    RunEveryDecoder(b);
    if (HasFatalFailure()) return;
  }
}

TEST(MalformedInput, TruncatedSequencesDecodeToReplacementCharacters) {
  const std::vector<std::vector<uint8_t>> truncated = {
      {0xC3}, {0xE2}, {0xE2, 0x82}, {0xF0}, {0xF0, 0x9F}, {0xF0, 0x9F, 0x8E}, {0xF8, 0x88, 0x80}, {0xFC}};
  for (const auto& bytes : truncated) {
    ExactBuffer b(bytes);
    int32_t n = 0;
    std::u16string units = TakeUnits(Utf8ToUtf16(b.chars(), 0, b.size, &n), n);
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units[0], 0xFFFD);
    for (char16_t u : units) EXPECT_TRUE(u == 0xFFFD || (u >= 0x80 && u <= 0xBF));
  }
}

TEST(MalformedInput, EveryKindConvertsToEveryKind) {
  std::mt19937 random(99);
  for (int round = 0; round < 150; ++round) {
    std::vector<uint8_t> bytes = RandomBytes(random);
    if (bytes.size() % 2) bytes.pop_back();  // the UTF-16 kinds count units
    ExactBuffer b(bytes);
    for (int from = 0; from <= 8; ++from) {
      int32_t count = from >= 6 ? b.size / 2 : b.size;
      for (int to = 0; to <= 8; ++to) {
        for (int ends : {0x00, 0x20, 0x40, 0xE0}) {
          int32_t n = -1;
          char* out = ConvertTextEncoding(b.data.get(), count, from | ends, to | (ends ^ 0x20), &n);
          EXPECT_GE(n, 0);
          if (!out) {
            EXPECT_EQ(n, 0);
          }
          DisposeTempPtr(out);
        }
      }
    }
    if (HasFailure()) return;
  }
}

}  // namespace text_malformed_input_test
