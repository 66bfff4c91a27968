// LZW-coded sections of the engine stream: the exact bytes of small
// sections, round trips across width changes and dictionary resets, and
// sections between plain bytes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/files/lzw.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/files.h"

namespace lzw_sections {

class LzwSections : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLZWStreamHooks();
    char pattern[] = "/tmp/korvalin-lzw-test-XXXXXX";
    folder_ = mkdtemp(pattern);
    path_ = folder_ + "/section.bin";
  }
  void TearDown() override {
    CloseEngineFile();
    std::filesystem::remove_all(folder_);
  }

  void WriteCoded(const std::string& bytes) {
    ASSERT_TRUE(OpenEngineFile(path_.c_str(), "wb"));
    SetStreamCompression(1);
    for (unsigned char c : bytes) ASSERT_TRUE(gEngineStream.WriteCar(c));
    CloseEngineFile();
    EXPECT_EQ(gEngineStream.writeError, 0);
  }
  std::string ReadCoded(size_t count) {
    EXPECT_TRUE(OpenEngineFile(path_.c_str(), "rb"));
    SetStreamCompression(1);
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
      int c = gEngineStream.ReadCar();
      if (c < 0) break;
      bytes += static_cast<char>(c);
    }
    return bytes;
  }
  std::string Raw() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  void WriteRaw(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }

  std::string folder_, path_;
};

TEST_F(LzwSections, SmallSectionsHaveTheirExactBytes) {
  struct Case {
    std::string plain, coded;
  } cases[] = {
      {"A", "\x20\x80"},
      {"AAA", std::string("\x20\xC0\x00", 3)},
      {"AB", std::string("\x20\x90\x80", 3)},
  };
  for (const Case& c : cases) {
    WriteCoded(c.plain);
    EXPECT_EQ(Raw(), c.coded) << c.plain;
    EXPECT_EQ(ReadCoded(100), c.plain);
    EXPECT_EQ(gEngineStream.ReadCar(), -1);
    EXPECT_FALSE(LZWSectionDamaged()) << c.plain;
    CloseEngineFile();
  }
}

TEST_F(LzwSections, RepeatedBytesCrossEveryWidth) {
  std::string same(10000, '\x55');
  WriteCoded(same);
  EXPECT_LT(Raw().size(), 400u);
  EXPECT_EQ(ReadCoded(20000), same);
}

TEST_F(LzwSections, VariedDataSurvivesDictionaryResets) {
  std::mt19937 random(1562);
  std::string data;
  // Enough distinct strings for several cycles of 3840 codes, some runs too.
  for (int i = 0; i < 60000; ++i) data += static_cast<char>(i % 7 == 0 ? 'x' : random() & 0xFF);
  WriteCoded(data);
  EXPECT_EQ(ReadCoded(data.size() + 10), data);
}

TEST_F(LzwSections, SectionsBetweenPlainBytes) {
  std::string first(3000, 'a'), second = "second section";
  ASSERT_TRUE(OpenEngineFile(path_.c_str(), "wb"));
  gEngineStream.WriteCar('P');
  SetStreamCompression(1);
  for (unsigned char c : first) gEngineStream.WriteCar(c);
  SetStreamCompression(0);
  gEngineStream.WriteCar('Q');
  SetStreamCompression(1);
  for (unsigned char c : second) gEngineStream.WriteCar(c);
  SetStreamCompression(0);
  gEngineStream.WriteCar('R');
  CloseEngineFile();

  ASSERT_TRUE(OpenEngineFile(path_.c_str(), "rb"));
  EXPECT_EQ(gEngineStream.ReadCar(), 'P');
  SetStreamCompression(1);
  std::string got;
  for (size_t i = 0; i < first.size(); ++i) got += static_cast<char>(gEngineStream.ReadCar());
  EXPECT_EQ(got, first);
  SetStreamCompression(0);
  EXPECT_EQ(gEngineStream.ReadCar(), 'Q');
  SetStreamCompression(1);
  got.clear();
  for (size_t i = 0; i < second.size(); ++i) got += static_cast<char>(gEngineStream.ReadCar());
  EXPECT_EQ(got, second);
  SetStreamCompression(0);
  EXPECT_EQ(gEngineStream.ReadCar(), 'R');
  EXPECT_EQ(gEngineStream.ReadCar(), -1);
}

TEST_F(LzwSections, SectionAtTheEndOfTheFileIsEmpty) {
  WriteRaw("");
  EXPECT_EQ(ReadCoded(5), "");
  EXPECT_EQ(gEngineStream.endOfInput, 1);
}

TEST_F(LzwSections, EmptySectionWritesNothing) {
  WriteCoded("");
  EXPECT_EQ(Raw(), "");
}

TEST_F(LzwSections, CorruptCodesEndTheSectionWithoutHarm) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string junk;
    size_t length = 1 + random() % 3000;
    for (size_t i = 0; i < length; ++i) junk += static_cast<char>(random() & 0xFF);
    WriteRaw(junk);
    std::string decoded = ReadCoded(10 * 1000 * 1000);
    EXPECT_LE(decoded.size(), length * 4096);
    CloseEngineFile();
  }
  // A first code that is not a single byte.
  WriteRaw("\xFF\xFF\xFF");
  EXPECT_EQ(ReadCoded(10), "");
  EXPECT_TRUE(LZWSectionDamaged());
}

TEST_F(LzwSections, SectionsCutShortAreDamaged) {
  // "AAA" is 20 C0 00: without its last byte the second code is cut off,
  // with one byte only the first is.
  for (const std::string& cut : {std::string("\x20\xC0", 2), std::string("\x20", 1)}) {
    WriteRaw(cut);
    ReadCoded(10);
    EXPECT_TRUE(LZWSectionDamaged()) << cut.size();
    CloseEngineFile();
  }
}

TEST_F(LzwSections, RefusedBytesReachTheWriteErrorFlag) {
  ASSERT_TRUE(OpenEngineFile(path_.c_str(), "wb"));
  std::fclose(gEngineStream.file);
  gEngineStream.file = std::fopen("/dev/full", "wb");
  ASSERT_NE(gEngineStream.file, nullptr);
  setvbuf(gEngineStream.file, nullptr, _IONBF, 0);
  SetStreamCompression(1);
  for (int i = 0; i < 100; ++i) gEngineStream.WriteCar(i);
  EXPECT_EQ(gEngineStream.writeError, 1);
  CloseEngineFile();
}

}  // namespace lzw_sections
