// Writing keyed text settings: the exact bytes of keys, blocks and values.
#include <cmath>

#include "tests/toolbox_core/cfgtext_test_support.h"

namespace cfgtest {
namespace cfgtext_writer_test {

using namespace std::string_literals;

// Compares the bytes that the settings writers append to gCfgStream, mostly in a memory handle,
// with exact expected strings. A key goes out as a newline, a tab and space for each open block,
// its name and a space. The level in the stream drives that indentation: beginning a block raises
// it and ending one lowers it, so the calls must be paired.
class CfgWriter : public CfgTest {};

TEST_F(CfgWriter, ABlockWithAStringAndAShortValue) {
  WriteToMemory();
  EXPECT_TRUE(BeginCfgBlock("DebutInternet"));
  EXPECT_TRUE(WriteCfgKeyString("EMail", ""));
  EXPECT_TRUE(WriteCfgKeyShort("CopyToSelf", 1));
  EXPECT_TRUE(EndCfgBlock("FinInternet"));
  EXPECT_EQ(Written(), "\nDebutInternet \n\t EMail \"\" \n\t CopyToSelf 1 \nFinInternet ");
  EXPECT_EQ(gCfgStream.level, 0);
}

TEST_F(CfgWriter, NestedBlocksIndentOneTabAndSpacePerLevel) {
  WriteToMemory();
  BeginCfgBlock("DebutA");
  BeginCfgBlock("DebutB");
  WriteCfgKey("Deep");
  // An empty key gives just the newline and the indentation, without the space that follows a
  // name.
  WriteCfgKey("");
  // The level drops before the closing key is written, which puts FinB at the same depth as
  // DebutB.
  EndCfgBlock("FinB");
  EndCfgBlock("FinA");
  EndCfgBlock("FinExtra");  // the level does not go below 0
  EXPECT_EQ(Written(), "\nDebutA \n\t DebutB \n\t \t Deep \n\t \t \n\t FinB \nFinA \nFinExtra ");
}

TEST_F(CfgWriter, TypedValues) {
  struct Case {
    const char* what;
    bool (*write)();
    std::string bytes;
  };
  const Case cases[] = {
      {"short", [] { return WriteCfgShort(-32768); }, "-32768 "},
      {"long", [] { return WriteCfgLong(-2147483647 - 1); }, "-2147483648 "},
      {"bool", [] { return WriteCfgBool(7) && WriteCfgBool(0); }, "1 0 "},
      {"float", [] { return WriteCfgFloat(2.5f) && WriteCfgFloat(-0.0004f); }, "2.500 -0.000 "},
      {"rect",
       [] {
         // Values go out as left, top, right, bottom, so these fields become 2 1 4 3.
         Rect r = {1, 2, 3, 4};  // top, left, bottom, right
         return WriteCfgRect(&r);
       },
       "2 1 4 3 "},
      {"float rect",
       [] {
         const float v[4] = {1.5f, 2, 3, 4};
         return WriteCfgFloatRect(v);
       },
       "1.500000 2.000000 3.000000 4.000000 "},
      {"colour",
       [] {
         RGBColor c = {65535, 0, 4660};
         return WriteCfgKeyColor("Col", &c);
       },
       "\nCol 65535 0 4660 "},
      {"played bars", [] { return WriteCfgPlayedBars("ab\0c", 4); }, "\nmesuresJouees 4 ab\0c"s},
  };
  for (const Case& c : cases) {
    WriteToMemory();
    EXPECT_TRUE(c.write()) << c.what;
    EXPECT_EQ(Written(), c.bytes) << c.what;
    // WriteToMemory replaces the handle without disposing of the old one, so it is released here.
    // Clearing it keeps TearDown from disposing of the last one twice.
    DisposeHandleGuarded(gCfgStream.handle);
    gCfgStream.handle = nullptr;
  }
}

TEST_F(CfgWriter, DataEscapesDollarsAndControlBytes) {
  WriteToMemory();
  Handle data = NewHandleGuarded(3);
  std::memcpy(*data, "\x24\x0A\x41", 3);
  EXPECT_TRUE(WriteCfgData(data));
  // The leading 3 counts source bytes, although they take six characters: $ is doubled, 0A becomes
  // $0a and A stays as it is.
  EXPECT_EQ(Written(), "3 $$$0aA");
  DisposeHandleGuarded(data);
}

TEST_F(CfgWriter, RawHandleBytesFollowTheirCount) {
  WriteToMemory();
  Handle data = NewHandleGuarded(4);
  std::memcpy(*data, "a\0$\"", 4);
  EXPECT_TRUE(WriteCfgHandle(data));
  EXPECT_EQ(Written(), std::string("4 a\0$\"", 6));
  DisposeHandleGuarded(data);
}

TEST_F(CfgWriter, AHandleCanBeWrittenIntoItself) {
  WriteToMemory();
  WriteCfgBytes("xy", 2);
  // Source and destination are the same handle, which grows during the write. The count and bytes
  // must be those from before the call, hence 2 and xy.
  EXPECT_TRUE(WriteCfgHandle(gCfgStream.handle));
  EXPECT_EQ(Written(), "xy2 xy");
}

TEST_F(CfgWriter, AnInnerDoubleQuoteIsWrittenAsAnApostrophe) {
  WriteToMemory();
  EXPECT_TRUE(WriteCfgKeyString("Title", "say \"hi\" now"));
  EXPECT_EQ(Written(), "\nTitle \"say 'hi' now\" ");
  ReadFromMemory(Written());
  char value[64];
  ASSERT_TRUE(FindCfgKey("Title", nullptr));
  ReadCfgString(value, sizeof value);
  EXPECT_STREQ(value, "say 'hi' now");
}

TEST_F(CfgWriter, AFailedFileWriteIsReported) {
  FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full";
  // Without a buffer the device's error reaches the write call itself instead of a later flush.
  std::setvbuf(full, nullptr, _IONBF, 0);
  gCfgStream = {nullptr, full, 0, 0, 0};
  EXPECT_FALSE(WriteCfgKeyLong("Key", 5));
  EXPECT_FALSE(WriteCfgString("x"));
  std::fclose(full);
  gCfgStream.file = nullptr;
}

TEST_F(CfgWriter, WritingToAFileGivesTheSameBytes) {
  char pattern[] = "/tmp/korvalin-cfgw-XXXXXX";
  int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  path_ = pattern;
  file_ = fdopen(fd, "wb");
  gCfgStream = {nullptr, file_, 0, 0, 0};
  BeginCfgBlock("DebutConfig");
  WriteCfgKeyBool("On", 1);
  EndCfgBlock("FinConfig");
  // Closing flushes the bytes before they are read back; the null below stops TearDown from
  // closing the file again.
  std::fclose(file_);
  file_ = nullptr;
  FILE* in = std::fopen(pattern, "rb");
  char bytes[64] = {0};
  size_t n = std::fread(bytes, 1, sizeof bytes, in);
  std::fclose(in);
  EXPECT_EQ(std::string(bytes, n), "\nDebutConfig \n\t On 1 \nFinConfig ");
}

}  // namespace cfgtext_writer_test
}  // namespace cfgtest
