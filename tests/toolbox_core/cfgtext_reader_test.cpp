// Reading keyed text settings: the tokeniser over memory and files, the
// typed readers and the key and block walkers.
#include "tests/toolbox_core/cfgtext_test_support.h"

namespace cfgtest {
namespace cfgtext_reader_test {

using namespace std::string_literals;

// Reads settings text at rising levels: bare tokens, typed values, then keys and blocks with
// callbacks. Select puts the same text behind a memory handle or a file, so that one test body can
// check both sources. The readers share the position held in gCfgStream, so successive calls must
// follow the order of the values in the text.
class CfgReader : public CfgTest {
 protected:
  void Select(bool fromFile, const std::string& text) {
    if (fromFile) {
      ReadFromFile(text);
    } else {
      ReadFromMemory(text);
    }
  }
  std::vector<std::string> Tokens(int count) {
    std::vector<std::string> tokens;
    char token[kCfgTokenMax + 1];
    // The count is tested before the read, so no token past the requested number is consumed.
    for (int i = 0; i < count && ReadCfgToken(token, sizeof token); ++i) tokens.push_back(token);
    return tokens;
  }
};

TEST_F(CfgReader, TokensFromMemoryAndFromAFile) {
  // The two sources have their own expectations because they differ in two ways. When a delimiter
  // ends the text, a file gives one more, empty token. The byte E9 splits a token in memory but
  // stays inside it in a file.
  struct Case {
    std::string text;
    std::vector<std::string> memory;
    std::vector<std::string> file;
  };
  const Case cases[] = {
      {"  alpha\tbeta\n", {"alpha", "beta"}, {"alpha", "beta", ""}},
      {"-12 ", {"-12"}, {"-12", ""}},
      {"12-3 ", {"12", "-3"}, {"12", "-3", ""}},
      {"a.b/c:d@e[f]g{h}~ ", {"a.b/c:d@e[f]g{h}~"}, {"a.b/c:d@e[f]g{h}~", ""}},
      {"x,y$z ", {"x", ",y", "$z"}, {"x", ",y", "$z", ""}},
      {"say\"hi\" ", {"say", "\"hi", "\""}, {"say", "\"hi", "\"", ""}},
      {"a\xE9"
       "b ",
       {"a", "b"},
       {"a\xE9"
        "b",
        ""}},
      {"abc", {"abc"}, {"abc"}},
      {"z", {"z"}, {"z"}},
      {"   ", {""}, {""}},
  };
  for (const Case& c : cases) {
    for (bool fromFile : {false, true}) {
      Select(fromFile, c.text);
      EXPECT_EQ(Tokens(10), fromFile ? c.file : c.memory)
          << (fromFile ? "file: " : "memory: ") << c.text;
      EXPECT_TRUE(AtCfgEnd());
    }
  }
}

TEST_F(CfgReader, ATokenIsCutAt255CharactersAndThe256thIsDropped) {
  // The first token takes 255 characters, X is swallowed as the 256th, and the 44 letters b form
  // the next token.
  std::string text = std::string(255, 'a') + "X" + std::string(44, 'b') + " ";
  for (bool fromFile : {false, true}) {
    Select(fromFile, text);
    auto tokens = Tokens(2);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], std::string(255, 'a'));
    EXPECT_EQ(tokens[1], std::string(44, 'b')) << "the next read starts at the 257th";
  }
}

TEST_F(CfgReader, AShortBufferKeepsWhatFitsAndTheTokenIsStillConsumed) {
  ReadFromMemory("abcdefgh next ");
  char small[4];
  ASSERT_TRUE(ReadCfgToken(small, sizeof small));
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(Tokens(1), std::vector<std::string>{"next"});
}

TEST_F(CfgReader, AtTheEndATokenReadFails) {
  ReadFromMemory("");
  char token[8] = "stale";
  EXPECT_TRUE(AtCfgEnd());
  EXPECT_FALSE(ReadCfgToken(token, sizeof token));
}

TEST_F(CfgReader, NumbersBooleansAndRectangles) {
  ReadFromMemory("-12 70000 2147483647 junk 2.5 TRUE True 1 yes 0 10 20 30 40 1 2 3 4 ");
  EXPECT_EQ(ReadCfgShort(), -12);
  // The value is cut to its low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(ReadCfgShort(), static_cast<int16_t>(70000));
  EXPECT_EQ(ReadCfgLong(), 2147483647);
  EXPECT_EQ(ReadCfgLong(), 0) << "a token that does not scan reads as 0";
  EXPECT_FLOAT_EQ(ReadCfgFloat(), 2.5f);
  EXPECT_TRUE(ReadCfgBool());
  EXPECT_TRUE(ReadCfgBool());
  EXPECT_TRUE(ReadCfgBool());
  EXPECT_FALSE(ReadCfgBool());
  EXPECT_FALSE(ReadCfgBool());
  // The text gives left, top, right, bottom, which is not the field order of Rect.
  Rect r;
  ReadCfgRect(&r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);
  RGBColor color;
  ReadCfgColor(&color);
  EXPECT_EQ(color.red, 1);
  EXPECT_EQ(color.green, 2);
  EXPECT_EQ(color.blue, 3);
  EXPECT_EQ(ReadCfgLong(), 4);
  EXPECT_EQ(ReadCfgLong(), 0) << "nothing left";
}

struct Config {
  int16_t width = 0;
  char name[32] = "";
  bool sawUnknown = false;
};

// Called with a key whose value is still unread, so a known key must consume its value here;
// otherwise the walk would offer 640 as the next key. Returning true lets the walk go on.
bool ReadConfigKey(const char* token, void* context) {
  auto* config = static_cast<Config*>(context);
  if (!std::strcmp(token, "Width")) {
    config->width = ReadCfgShort();
  } else if (!std::strcmp(token, "Name")) {
    ReadCfgString(config->name, sizeof config->name);
  } else {
    config->sawUnknown = true;
  }
  return true;
}

TEST_F(CfgReader, ABlockWrittenAtLevelZeroReadsBack) {
  WriteToMemory();
  WriteCfgKeyLong("Before", 1);
  BeginCfgBlock("DebutConfig");
  WriteCfgKeyShort("Width", 640);
  WriteCfgKeyString("Name", "Score one");
  EndCfgBlock("FinConfig");
  WriteCfgKeyLong("After", 2);
  // The text is copied out first, because selecting a source disposes of the handle that was
  // written.
  std::string text = Written();
  for (bool fromFile : {false, true}) {
    Select(fromFile, text);
    Config config;
    ASSERT_TRUE(FindCfgKey("DebutConfig", nullptr));
    ASSERT_TRUE(ReadCfgBlock("FinConfig", ReadConfigKey, &config));
    EXPECT_EQ(config.width, 640);
    EXPECT_STREQ(config.name, "Score one");
    EXPECT_FALSE(config.sawUnknown);
    ASSERT_TRUE(FindCfgKey("After", nullptr));
    EXPECT_EQ(ReadCfgLong(), 2);
    EXPECT_FALSE(FindCfgKey("Missing", nullptr));
  }
}

// Global because this kind of callback gets no context pointer; a test must reset it before the
// walk.
int gSeen = 0;
bool CountUntilStop(const char* token) {
  ++gSeen;
  return std::strcmp(token, "stop") != 0;
}

TEST_F(CfgReader, AFalseCallbackEndsTheWalk) {
  ReadFromMemory("a b stop c Key ");
  gSeen = 0;
  EXPECT_FALSE(FindCfgKey("Key", CountUntilStop));
  EXPECT_EQ(gSeen, 3);
  EXPECT_EQ(Tokens(1), std::vector<std::string>{"c"});
}

TEST_F(CfgReader, StringsStopAtTheInnerQuoteAndKeepWhatFits) {
  // The string reader passes over Title to reach the opening quote. With room for three characters
  // it keeps abc but consumes the whole value, so the next call finds "one".
  ReadFromMemory("Title \"abcdef\" \"one\"two\" next ");
  char value[4];
  ReadCfgString(value, sizeof value);
  EXPECT_STREQ(value, "abc");
  char whole[16];
  ReadCfgString(whole, sizeof whole);
  EXPECT_STREQ(whole, "one");
  EXPECT_EQ(Tokens(1), std::vector<std::string>{"two"});
}

TEST_F(CfgReader, DataDecodesEscapesAndHexPairs) {
  for (bool fromFile : {false, true}) {
    // The count is of decoded bytes, not characters: $$ is 24, $0a is 0A, and the last A stands
    // for itself because an escape takes just two digits.
    Select(fromFile, "3 $$$0aA");
    Handle h = NewHandleGuarded(0);
    EXPECT_TRUE(ReadCfgData(h));
    EXPECT_EQ(HandleText(h), "\x24\x0A\x41"s);
    DisposeHandleGuarded(h);
  }
}

TEST_F(CfgReader, CountedValues) {
  // One blank follows a count, then exactly that many bytes, so the 3 right after hello is already
  // the next count. The s suffix keeps the text beyond its NUL.
  ReadFromMemory("5 hello3 abc4 a\0b$ 2 xy"s);
  Handle h = ReadCfgHandle();
  EXPECT_EQ(HandleText(h), "hello");
  DisposeHandleGuarded(h);
  Ptr p = ReadCfgStringPtr();
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  DisposePtr(p);
  Handle s = ReadCfgStringHandle();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(GetHandleSize(s), 2) << "a copy up to the first NUL, terminated";
  EXPECT_STREQ(*s, "a");
  DisposeHandleGuarded(s);
  EXPECT_EQ(ReadCfgLong(), 2);
  char bytes[2];
  EXPECT_TRUE(ReadCfgBytes(bytes, 2));
  EXPECT_EQ(std::string(bytes, 2), "xy");
}

TEST_F(CfgReader, HexBytesBetweenAngleBrackets) {
  struct Case {
    std::string text;
    int size;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"skip <0a1B> ", 4, {0x0A, 0x1B, 0, 0}},
      {"<0a1", 3, {0x0A, 0, 0}},
      {"<0a1b2c3d>", 2, {0x0A, 0x1B}},
      {"<0a1>", 3, {0x0A, 0, 0}},
      {"no bracket", 2, {0, 0}},
  };
  for (const Case& c : cases) {
    ReadFromMemory(c.text);
    // Filled with EE so that the expected zeros prove the reader cleared what it had no full digit
    // pair for.
    std::vector<uint8_t> buffer(static_cast<size_t>(c.size), 0xEE);
    ReadCfgHex(buffer.data(), c.size);
    EXPECT_EQ(buffer, c.bytes) << c.text;
  }
}

}  // namespace cfgtext_reader_test
}  // namespace cfgtest
