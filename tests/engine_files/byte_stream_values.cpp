// The typed values of the engine stream: their exact bytes, the string
// forms and their limits, and what readers do at the end of data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/files/byte_stream.h"
#include "tests/engine_files/memory_stream_support.h"
#include "toolbox/core/folders.h"

namespace byte_stream_values {

using std::string;

// Pins down the exact bytes of the stream's typed values, then feeds good and damaged bytes to the
// readers. Most tests point the stream at memory through memory_stream; one opens a plain file,
// because the check of what the input can still supply has to work there too. The file version and
// the read-end flag are globals, so the fixture resets both before each test. Failing reads must
// leave something harmless behind: zero, a short text or a null collection.
const int32_t kXml = static_cast<int32_t>(FourCharCode("XML "));
const int32_t kPart = static_cast<int32_t>(FourCharCode("part"));
const int32_t kStaf = static_cast<int32_t>(FourCharCode("staf"));

class ByteStream : public ::testing::Test {
 protected:
  // The version 0x9700 is 38656, far above 2336, so strings keep their control bytes unless a test
  // sets an older version.
  void SetUp() override {
    gReadFileVersion = 0x9700;
    ClearStreamReadEnd();
  }
  // Runs even when an ASSERT leaves a test early, so no open memory stream reaches the next one.
  void TearDown() override { memory_stream::End(); }
};

// Built from numbers because a zero byte would end a plain C string literal.
string Bytes(std::initializer_list<int> values) {
  string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST_F(ByteStream, StringsTakeTheShortOrTheLongForm) {
  // Lengths up to 254 take one byte. The byte 255 announces the long form, a 16-bit length with
  // the high byte first: 1000 is 0x03E8, stored as 255, 3, 232. A length of exactly 255 therefore
  // already needs the long form.
  struct Case {
    size_t length;
    string prefix;
  } cases[] = {
      {0, Bytes({0})},
      {254, Bytes({254})},
      {255, Bytes({255, 0x00, 0xFF})},
      {1000, Bytes({255, 0x03, 0xE8})},
      {32767, Bytes({255, 0x7F, 0xFF})},
  };
  for (const Case& c : cases) {
    string text(c.length, 'q');
    memory_stream::BeginWriting();
    ASSERT_TRUE(WriteString(text.c_str())) << c.length;
    EXPECT_EQ(memory_stream::Written(), c.prefix + text) << c.length;

    // Room for the longest string, 32767 characters, and its terminator; static keeps it off the
    // stack.
    static char buffer[32768];
    // The extra Z must be the one byte left over, which shows that the reader took the prefix and
    // the text and no more.
    memory_stream::BeginReading(memory_stream::Written() + "Z");
    ASSERT_TRUE(ReadString(buffer, sizeof buffer)) << c.length;
    EXPECT_EQ(string(buffer), text);
    EXPECT_EQ(memory_stream::Left(), 1u) << "the next field starts after the string";
  }
}

TEST_F(ByteStream, StringOf32768BytesIsRefusedAndMarksTheSave) {
  string text(32768, 'x');
  memory_stream::BeginWriting();
  EXPECT_FALSE(WriteString(text.c_str()));
  EXPECT_EQ(gEngineStream.writeError, 1);
  // The length is checked before anything goes out: not even a prefix is written, so the stream
  // holds no half string.
  EXPECT_EQ(memory_stream::Written(), "");
}

TEST_F(ByteStream, LongStringIsCutToTheBufferAndTheRestSkipped) {
  string text = "0123456789012345678901234567890123456789";
  memory_stream::BeginReading(Bytes({40}) + text + "\x07");
  // Room for 31 characters and the terminator. The other 9 of the 40 must still be consumed, or
  // the 7 behind them would not be the next byte.
  char buffer[32];
  ASSERT_TRUE(ReadString(buffer, sizeof buffer));
  EXPECT_EQ(string(buffer), text.substr(0, 31));
  EXPECT_EQ(gEngineStream.ReadCar(), 7);
}

TEST_F(ByteStream, OldFilesDropControlBytesFromStrings) {
  // Versions up to 2335 lose control bytes while 2336 keeps them; a tab, 9, survives in old files
  // too. The expected text is split into two literals because "\x02b" would be read as one hex
  // escape.
  struct Case {
    uint16_t version;
    string stored, text;
  } cases[] = {
      {2335, Bytes({3, 'a', 2, 'b'}), "ab"},
      {2336, Bytes({3, 'a', 2, 'b'}), string("a\x02" "b")},
      {2335, Bytes({4, 'a', 8, 9, 'b'}), "a\tb"},
      {1298, Bytes({2, 1, 'c'}), "c"},
  };
  for (const Case& c : cases) {
    gReadFileVersion = c.version;
    memory_stream::BeginReading(c.stored);
    char buffer[16];
    ASSERT_TRUE(ReadString(buffer, sizeof buffer));
    EXPECT_EQ(string(buffer), c.text) << c.version;
    // Dropped bytes still count in the stored length: the 3 covers a, the control byte and b,
    // though only two characters come out.
    EXPECT_EQ(memory_stream::Left(), 0u);
  }
}

TEST_F(ByteStream, BadStringLengthsFailWithAnEmptyText) {
  const string cases[] = {
      Bytes({255, 0x80, 0x00}),  // 32768
      Bytes({255, 0xFF, 0xFF}),
      Bytes({255, 0x01}),        // the end inside the length
      "",                        // the end before the length
      Bytes({5, 'a', 'b'}),      // the end inside the characters
  };
  for (const string& stored : cases) {
    memory_stream::BeginReading(stored);
    char buffer[16] = "old";
    EXPECT_FALSE(ReadString(buffer, sizeof buffer)) << stored.size();
    // Input that ends inside the characters may leave the two that were there, but the three
    // letters of "old" must not survive.
    EXPECT_LE(string(buffer).size(), 2u);
  }
  // A length out of range is held to the stricter rule: the text must be empty, not merely short.
  memory_stream::BeginReading(Bytes({255, 0x80, 0x00}));
  char buffer[16] = "old";
  ReadString(buffer, sizeof buffer);
  EXPECT_EQ(string(buffer), "");
}

TEST_F(ByteStream, FixedRecordsHaveTheirFileOrder) {
  memory_stream::BeginWriting();
  // In memory the order is top, left, bottom, right, but the file has left, top, right, bottom, so
  // 10, 20, 30, 40 is stored as 20, 10, 40, 30. LongRect likewise swaps its middle two values,
  // while FloatRect is stored in memory order.
  Rect rect = {10, 20, 30, 40};
  LongRect four = {1, 2, 3, 4};
  FloatRect floats = {1.0f, -2.0f, 0.5f, 0.0f};
  ASSERT_TRUE(WriteShortRect(&rect));
  ASSERT_TRUE(WriteLongRect(&four));
  ASSERT_TRUE(WriteFloatRect(&floats));
  ASSERT_TRUE(WriteShort(-2));
  ASSERT_TRUE(WriteLong(0x12345678));
  string expected = Bytes({0x00, 0x14, 0x00, 0x0A, 0x00, 0x28, 0x00, 0x1E}) +
                    Bytes({0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 4}) +
                    Bytes({0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0}) +
                    Bytes({0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(memory_stream::Written(), expected);

  memory_stream::BeginReading(expected);
  Rect rectBack;
  LongRect fourBack;
  ASSERT_TRUE(ReadShortRect(&rectBack));
  EXPECT_EQ(rectBack.top, 10);
  EXPECT_EQ(rectBack.left, 20);
  EXPECT_EQ(rectBack.bottom, 30);
  EXPECT_EQ(rectBack.right, 40);
  ASSERT_TRUE(ReadLongRect(&fourBack));
  EXPECT_EQ(fourBack.a, 1);
  EXPECT_EQ(fourBack.b, 2);
  EXPECT_EQ(fourBack.c, 3);
  EXPECT_EQ(fourBack.d, 4);
  EXPECT_EQ(ReadFloat(), 1.0f);
  EXPECT_EQ(ReadFloat(), -2.0f);
  EXPECT_EQ(ReadFloat(), 0.5f);
  EXPECT_EQ(ReadFloat(), 0.0f);
  EXPECT_EQ(ReadShort(), -2);
  EXPECT_EQ(ReadLong(), 0x12345678);
  // Taking the very last byte is not an end of data; the flag is raised only when a read asks for
  // more than there is.
  EXPECT_FALSE(StreamReadEnded());
}

TEST_F(ByteStream, ReadersStopAtTheEndOfData) {
  // Three bytes cannot make a long: nothing is built from the missing one.
  memory_stream::BeginReading(Bytes({0x12, 0x34, 0x56}));
  EXPECT_EQ(ReadLong(), 0);
  EXPECT_TRUE(StreamReadEnded());
  EXPECT_EQ(ReadShort(), 0);
  // The flag was raised by the short long above, so it is cleared before the next input.
  ClearStreamReadEnd();
  // Five bytes, where a short rectangle needs eight.
  memory_stream::BeginReading(Bytes({0, 0x14, 0, 0x0A, 0}));
  Rect rect;
  EXPECT_FALSE(ReadShortRect(&rect));
  char buffer[4];
  EXPECT_FALSE(ReadBytes(buffer, 4));
}

TEST_F(ByteStream, CollectionsKeepTheirItems) {
  Collection items = NewCollection();
  ASSERT_NE(items, nullptr);
  AddCollectionItem(items, kXml, kPart, 4, "\0\0\0\3");
  // An item without data is allowed and must still be counted and stored.
  AddCollectionItem(items, kXml, kStaf, 0, nullptr);
  memory_stream::BeginWriting();
  ASSERT_TRUE(WriteCollection(items));
  ReleaseCollection(items);
  string written = memory_stream::Written();
  // A 4-byte count, two item heads of four 32-bit values each, and the 4 data bytes of the first
  // item; the second adds none.
  EXPECT_EQ(written.size(), 4u + 2 * 16 + 4);
  EXPECT_EQ(written.substr(0, 4), Bytes({0, 0, 0, 2}));

  memory_stream::BeginReading(written);
  Collection back = ReadCollection();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(CountCollectionItems(back), 2);
  char data[4] = {};
  // Holds the room in data on the way in, as GetCollectionItem takes the size through this
  // pointer.
  Size size = 4;
  EXPECT_EQ(GetCollectionItem(back, kXml, kPart, &size, data), noErr);
  EXPECT_EQ(string(data, 4), string("\0\0\0\3", 4));
  ReleaseCollection(back);
}

TEST_F(ByteStream, EmptyAndBrokenCollectionsReadAsNone) {
  memory_stream::BeginWriting();
  ASSERT_TRUE(WriteCollection(nullptr));
  // No collection is stored as a count of 0, and a count of 0 reads back as null, so the two forms
  // agree.
  EXPECT_EQ(memory_stream::Written(), Bytes({0, 0, 0, 0}));

  const string cases[] = {
      Bytes({0, 0, 0, 0}),
      // A count far beyond what the input holds.
      Bytes({0xFF, 0xFF, 0xFF, 0xFF}),
      // One item claiming 2^32 - 1 bytes of data.
      Bytes({0, 0, 0, 1, 'a', 'b', 'c', 'd', 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}),
      // One item whose data stop short.
      Bytes({0, 0, 0, 1, 'a', 'b', 'c', 'd', 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 1, 2}),
  };
  for (const string& stored : cases) {
    memory_stream::BeginReading(stored);
    EXPECT_EQ(ReadCollection(), nullptr) << stored.size();
  }
}

TEST_F(ByteStream, CountsFromAPlainFileMustFitWhatItHolds) {
  // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
  char pattern[] = "/tmp/korvalin-byte-stream-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  string path = string(pattern) + "/items.bin";
  ASSERT_TRUE(OpenEngineFile(path.c_str(), "wb"));
  // One item that claims 1000 bytes of data and holds 10.
  for (int value : {1, 0x54455354, 1, 1000, 0}) WriteLong(value);
  WriteBytes("0123456789", 10);
  CloseEngineFile();
  ASSERT_TRUE(OpenEngineFile(path.c_str(), "rb"));
  // Asked before the first read, so the whole file counts: five longs make 20 bytes and the data
  // 10, which gives 30.
  EXPECT_TRUE(StreamCanSupply(30));
  EXPECT_FALSE(StreamCanSupply(31));
  EXPECT_EQ(ReadCollection(), nullptr);
  CloseEngineFile();
  std::remove(path.c_str());
  // The folder can only be removed once the file in it is gone.
  rmdir(pattern);
  EXPECT_FALSE(MemoryBudgetHolds(uint64_t{0xFFFFFFFF}));
}

TEST_F(ByteStream, LargeBlocksGrowTheMemoryTargetOnce) {
  string block(100000, 'b');
  memory_stream::BeginWriting();
  ASSERT_TRUE(WriteBytes(block.data(), static_cast<int32_t>(block.size())));
  // The target goes straight to the size needed plus one step of spare room: 100000 +
  // kMemoryStreamStep.
  EXPECT_EQ(gEngineStream.memoryCapacity, static_cast<Size>(block.size()) + kMemoryStreamStep);
  EXPECT_EQ(memory_stream::Written(), block);
}

}  // namespace byte_stream_values
