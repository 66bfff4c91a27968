// Damaged settings text: byte counts are checked against what is left of
// the input before anything is allocated; random damage never crashes.
#include <random>

#include "tests/support/cfg_every_kind.h"
#include "tests/toolbox_core/cfgtext_test_support.h"

namespace cfgtest {
namespace cfgtext_bad_input_test {

// Feeds the settings readers false byte counts, then whole blocks with random damage. Each test
// selects a text through the fixture, which resets the shared gCfgStream, and then calls readers
// that move along it. Refusals are judged by the return value, by an untouched destination and, in
// some tests, by the recorded alerts. A handle or pointer that a reader returns belongs to the
// test, which disposes of it.
class CfgBadInput : public CfgTest {};

TEST_F(CfgBadInput, CountsThatTheInputCannotHoldAreRefused) {
  // 2^32 + 4 and 2^40 would be 4 and 0 if the count were cut to 32 bits.
  const char* texts[] = {"-5 abcdef", "99999999999 x", "2147483647 x", "10 abc", "4 abc", "4294967300 abcdefgh",
                         "1099511627776 abcd"};
  for (const char* text : texts) {
    for (bool fromFile : {false, true}) {
      for (int reader = 0; reader < 3; ++reader) {
        // The text is selected afresh for each reader, since the one before it used the same
        // shared stream.
        if (fromFile) {
          ReadFromFile(text);
        } else {
          ReadFromMemory(text);
        }
        Alerts().clear();
        bool refused;
        if (reader == 0) {
          Handle h = NewHandleGuarded(0);
          refused = !ReadCfgData(h);
          EXPECT_EQ(GetHandleSize(h), 0) << text;
          DisposeHandleGuarded(h);
        } else if (reader == 1) {
          Handle h = ReadCfgHandle();
          refused = h == nullptr;
          if (h) DisposeHandleGuarded(h);
        } else {
          Ptr p = ReadCfgStringPtr();
          refused = p == nullptr;
          if (p) DisposePtr(p);
        }
        EXPECT_TRUE(refused) << text << " reader " << reader << (fromFile ? " file" : " memory");
        ASSERT_EQ(Alerts().size(), 1u) << text;
        EXPECT_EQ(Alerts()[0].rfind("Settings: bad byte count ", 0), 0u) << Alerts()[0];
      }
    }
  }
}

TEST_F(CfgBadInput, CountsAboveTheCallersLimitAreRefused) {
  // Six bytes follow the count 5, so the input could hold it and only the limit of 4 refuses it. A
  // count equal to the limit is accepted below.
  ReadFromMemory("5 abcdef 5 abcdef");
  Handle h = NewHandleGuarded(0);
  EXPECT_FALSE(ReadCfgData(h, 4));
  EXPECT_EQ(GetHandleSize(h), 0);
  DisposeHandleGuarded(h);
  ReadFromMemory("5 abcdef");
  EXPECT_EQ(ReadCfgHandle(4), nullptr);
  ReadFromMemory("4 abcdef");
  Handle kept = ReadCfgHandle(4);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(std::string(*kept, 4), "abcd");
  DisposeHandleGuarded(kept);
}

TEST_F(CfgBadInput, DataThatEndsEarlyIsZeroFilled) {
  // The count 4 passes, because four characters remain. Then $$ gives one dollar, and $4 lacks its
  // second hex digit, so decoding fails after one byte and the other three are zeros.
  ReadFromMemory("4 $$$4");
  Handle h = NewHandleGuarded(0);
  EXPECT_FALSE(ReadCfgData(h));
  ASSERT_EQ(GetHandleSize(h), 4);
  EXPECT_EQ(std::string(*h, 4), std::string("$\0\0\0", 4));
  DisposeHandleGuarded(h);
}

TEST_F(CfgBadInput, ANegativeByteCountCopiesNothing) {
  ReadFromMemory("abc");
  char buffer[4] = "zzz";
  EXPECT_FALSE(ReadCfgBytes(buffer, -1));
  EXPECT_STREQ(buffer, "zzz");
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "BlockMove negatif");
}

TEST_F(CfgBadInput, MutatedSettingsNeverCrash) {
  WriteToMemory();
  BeginCfgBlock("DebutAll");
  WriteCfgKeyString("S", "some text");
  Handle data = NewHandleGuarded(6);
  std::memcpy(*data, "$\n\x01xyz", 6);
  WriteCfgKey("D");
  WriteCfgData(data);
  WriteCfgKey("H");
  WriteCfgHandle(data);
  WriteCfgKey("P");
  WriteCfgHandle(data);
  WriteCfgKey("Q");
  WriteCfgHandle(data);
  DisposeHandleGuarded(data);
  WriteCfgKey("X");
  WriteCfgBytes("<0a0b0c>", 8);
  Rect r = {1, 2, 3, 4};
  WriteCfgKeyRect("R", &r);
  RGBColor c = {1, 2, 3};
  WriteCfgKeyColor("C", &c);
  const float values[4] = {1, 2, 3, 4};
  WriteCfgKeyFloatRect("F", values);
  WriteCfgKeyBool("B", 1);
  EndCfgBlock("FinAll");
  const std::string good = Written();

  // The fixed seed gives the same damage on every run, so a failure can be repeated.
  std::mt19937 random(1213);
  const char interesting[] = "0123456789-$\"<> \n\x80\xff";
  for (int round = 0; round < 20000; ++round) {
    std::string text = good;
    int changes = 1 + static_cast<int>(random() % 6);
    for (int n = 0; n < changes; ++n) {
      size_t at = random() % text.size();
      switch (random() % 4) {
        case 0:
          text[at] = interesting[random() % (sizeof interesting - 1)];
          break;
        case 1:
          text.erase(at, 1 + random() % 4);
          break;
        case 2:
          text.insert(at, std::to_string(static_cast<int32_t>(random())));
          break;
        default:
          text[at] = static_cast<char>(random());
          break;
      }
      // Erasing can empty the text, and the next change would then take a remainder by zero when
      // it picks a position.
      if (text.empty()) text = " ";
    }
    if (round % 2) {
      ReadFromMemory(text);
    } else {
      ReadFromFile(text);
    }
    // Damage may have destroyed the opening key, and then the block is not walked. The results are
    // ignored: surviving all the rounds is the whole test.
    if (FindCfgKey("DebutAll", nullptr)) ReadCfgBlock("FinAll", ReadEveryCfgKind, nullptr);
  }
  SUCCEED();
}

}  // namespace cfgtext_bad_input_test
}  // namespace cfgtest
