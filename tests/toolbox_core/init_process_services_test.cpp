// The process services: system version names, the processor speed index,
// the free address space, the caret and double-click times, the scrap file,
// the start-up messages, the symbol-font ids and the keyboard layout.
#include <cstring>

#include "platform/dialog_replies_table.h"
#include "platform/input_table.h"
#include "tests/toolbox_core/init_test_support.h"
#include "toolbox/core/dialogs.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/window_layer.h"

namespace inittest {
namespace init_process_services_test {

// These tests cover small services that a program asks for at start-up. Conversions such as
// version code to name or megahertz to index are checked with tables of inputs, mostly at the
// edges of their ranges. Services that ask the platform get a replacement function or table, which
// is put back at the end of the test because the tables are shared by the whole process. Tests
// that touch alerts or preference files run on FreshUserFolder, which records alerts and gives
// each test its own INI file.
TEST(WindowsVersion, CodesNameTheirSystem) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0x400, "Win95"},  {0x409, "Win95"},    {0x40A, "Win98"}, {0x459, "Win98"},
      {0x45A, "WinME"},  {0x500, "Win2K"},    {0x501, "WinXP"}, {0x600, "WinVista"},
      {0x601, "Win7"},   {0x602, "Win8"},     {0x603, "Win8.1"}, {0x900, "Win8.1"},
      {0xA00, "Win10"},  {0xB00, "Win11"},
  };
  for (const auto& c : cases) {
    char name[16], number[16];
    WindowsVersionNameOf(c.first, name, number);
    EXPECT_STREQ(name, c.second) << std::hex << c.first;
  }
  char name[16], number[16];
  // The high byte is the major version and the low byte the minor one, both written in decimal:
  // 0x501 gives "5.1" and 0xA00 gives "10.0".
  WindowsVersionNameOf(0x501, name, number);
  EXPECT_STREQ(number, "5.1");
  WindowsVersionNameOf(0x501, name, nullptr);  // the number is optional
  GetWindowsVersionName(name, number);
  EXPECT_STREQ(name, "Win10");
  EXPECT_STREQ(number, "10.0");
  EXPECT_FALSE(IsRunningOnWine());
}

TEST(WindowsVersion, TheDefaultThemeFollowsTheVersion) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0x501, "Xp"}, {0x600, "Vista"}, {0x601, "Vista"}, {0x602, "Windows 8"}, {0xA00, "Windows 8"}};
  for (const auto& c : cases) {
    char theme[16];
    DefaultThemeNameOf(c.first, theme);
    EXPECT_STREQ(theme, c.second) << std::hex << c.first;
  }
}

// The index never falls below 3000, even for 0 MHz, and never rises above 0xFFFF. UINT32_MAX
// checks that the arithmetic does not wrap round to a small index.
TEST(ProcessorSpeed, TheIndexIsKeptInItsRange) {
  EXPECT_EQ(ProcessorSpeedIndexOfMHz(2400), 0xFFFF);
  EXPECT_EQ(ProcessorSpeedIndexOfMHz(80), 3000);
  EXPECT_EQ(ProcessorSpeedIndexOfMHz(100), 5000);
  EXPECT_EQ(ProcessorSpeedIndexOfMHz(0), 3000);
  EXPECT_EQ(ProcessorSpeedIndexOfMHz(UINT32_MAX), 0xFFFF);
}

// The speed is rounded to a whole number, so 2399.6 gives 2400. The blank line ends the first
// processor's block, and a speed found after it does not count. Text that is no number, a negative
// or huge value, or a line without a colon gives 0.
TEST(ProcessorSpeed, TheFirstProcessorsSpeedIsReadFromCpuInfo) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"processor\t: 0\nmodel name\t: X\ncpu MHz\t\t: 2399.6\n\nprocessor\t: 1\ncpu MHz\t\t: 800.0\n",
       2400},
      {"processor\t: 0\n\nprocessor\t: 1\ncpu MHz\t\t: 800.0\n", 0},  // only a later processor
      {"processor\t: 0\nBogoMIPS\t: 48.00\n", 0},                       // no speed given
      {"cpu MHz\t\t: fast\n", 0},
      {"cpu MHz\t\t: -5\n", 0},
      {"cpu MHz\t\t: 1e300\n", 0},
      {"cpu MHz", 0},
      {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CpuInfoMegahertz(c.first, std::strlen(c.first)), c.second) << c.first;
}

TEST(ProcessorSpeed, ASpeedIsAlwaysStored) {
  MeasureProcessorSpeed();
  // The speed depends on the machine running the test, so only its being above zero can be
  // checked.
  EXPECT_GT(gProcessorSpeed, 0);
}

TEST(AddressSpace, TheLargestFreeBlockFitsThirtyTwoBits) {
  int32_t free = GetLargestFreeBlock();
  // A 64-bit size cut down to int32_t could come out as zero or negative, which this rules out.
  EXPECT_GT(free, 0);
  EXPECT_LE(free, INT32_MAX);
}

// Stands in for both time sources: 500 ms at 60 ticks a second is 500 * 60 / 1000 = 30 ticks.
uint32_t HalfSecond() { return 500; }

TEST(SystemTimes, CaretAndDoubleClickTimesAreInTicks) {
  auto previousCaret = gWindowLayerHooks.CaretBlinkMilliseconds;
  gWindowLayerHooks.CaretBlinkMilliseconds = HalfSecond;
  // A copy of the current table, so that only the double-click entry changes. It is local, so the
  // previous table must be back in place before the test returns.
  PlatformInputOps input = *PlatformInput();
  input.DoubleClickMilliseconds = HalfSecond;
  const PlatformInputOps* previousInput = SetPlatformInput(&input);
  EXPECT_EQ(GetCaretTime(), 30);
  EXPECT_EQ(GetDblTime(), 30);
  SetPlatformInput(previousInput);
  gWindowLayerHooks.CaretBlinkMilliseconds = previousCaret;
  // The real source is back by now, so 30 can only be the value kept from the first call. For the
  // same reason, nothing else in the process may call GetDblTime before this test.
  EXPECT_EQ(GetDblTime(), 30) << "asked once and kept";
}

class StartupMessages : public FreshUserFolder {};

// Each message is stored with a CR LF after it, and the alert leaves off the last one. Showing the
// messages also empties the text, so a further call has nothing to show.
TEST_F(StartupMessages, AreShownOnceInOneAlert) {
  ShowStartupMessages();
  EXPECT_TRUE(Alerts().empty()) << "nothing collected, nothing shown";
  AppendStartupMessage("first line");
  AppendStartupMessage("second line");
  EXPECT_STREQ(StartupMessagesText(), "first line\r\nsecond line\r\n");
  ShowStartupMessages();
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "first line\r\nsecond line");
  EXPECT_STREQ(StartupMessagesText(), "");
  ShowStartupMessages();
  EXPECT_EQ(Alerts().size(), 1u);
}

// What the last dialog request asked for, copied into strings so that it can be checked after the
// call has returned.
struct SeenDialog {
  std::string title;
  std::vector<std::string> patterns;
};
SeenDialog gSeenDialog;

// Takes the place of the platform's dialog: it notes the request, leaves the reply untouched and
// answers as if the user had cancelled, so no window opens.
PlatformDialogResult RecordDialog(const PlatformDialogRequest* request, PlatformDialogReply*) {
  gSeenDialog.title = request->title ? request->title : "";
  gSeenDialog.patterns.clear();
  for (int32_t i = 0; i < request->filterCount; ++i)
    gSeenDialog.patterns.push_back(request->filterPatterns[i]);
  return PlatformDialogResult::kCancelled;
}

// The part before the first bar is the title, followed by a filter's label and its patterns.
// "*.pdf;*.xml" is passed on as one pattern string. Without a bar the whole text is the title and
// the filter is "*.*"; a null text acts like an empty one.
TEST(OpenDialogPrompt, TheTextIsSplitAtItsFirstBar) {
  const PlatformDialogOps recorder = {RecordDialog};
  const PlatformDialogOps* previous = SetPlatformDialogs(&recorder);
  struct Case {
    const char* text;
    const char* title;
    std::vector<std::string> patterns;
  };
  const Case cases[] = {
      {"Open a score|Scores|*.pdf;*.xml|", "Open a score", {"*.pdf;*.xml"}},
      {"Just a title", "Just a title", {"*.*"}},
      {"", "", {"*.*"}},
      {nullptr, "", {"*.*"}},
  };
  for (const Case& c : cases) {
    StandardFileReply reply;
    std::memset(&reply, 0, sizeof reply);
    // Set beforehand so that the check for 0 proves that a cancelled dialog clears it.
    reply.good = 1;
    StandardGetFileWithPrompt(c.text, Point{0, 0}, &reply);
    EXPECT_EQ(reply.good, 0) << (c.text ? c.text : "null");
    EXPECT_EQ(gSeenDialog.title, c.title) << (c.text ? c.text : "null");
    EXPECT_EQ(gSeenDialog.patterns, c.patterns) << (c.text ? c.text : "null");
  }
  SetPlatformDialogs(previous);
}

class PreferenceFiles : public FreshUserFolder {};

TEST_F(PreferenceFiles, TheScrapFileIsInThePreferencesFolder) {
  char path[4096];
  GetScrapFilePath(path, sizeof path);
  EXPECT_EQ(std::string(path), PrefsFolder() + "ClpBoard.srp");
}

TEST_F(PreferenceFiles, SymbolFontIdsGetTheirDefaultsAndKeepAPersonsChoice) {
  // Three kinds of stored value: E2FF is a usable hexadecimal id, E1 is too short and gets
  // replaced by the default, and zzzz is long enough to be kept although it is no number.
  WriteIni("[Fontes]\nArial=E2FF\nSymbol=E1\nMarlett=zzzz\n");
  ASSERT_TRUE(InitSymbolFontOffset());
  for (int i = 0; i < kSymbolFontCount; ++i) {
    const char* name = kSymbolFontDefaults[i].name;
    std::string value = Get("Fontes", name);
    if (std::strcmp(name, "Arial") == 0) {
      EXPECT_EQ(value, "E2FF");
      EXPECT_EQ(gSymbolFontIds[i], 0xE2FF);
    } else if (std::strcmp(name, "Marlett") == 0) {
      EXPECT_EQ(value, "zzzz") << "a long value is a person's choice and stays";
      // The text in the file and the id in use part ways here: zzzz stays in the file while the id
      // is 0xE003.
      EXPECT_EQ(gSymbolFontIds[i], 0xE003);
    } else {
      char expected[8];
      // Defaults are written to the file as at least four upper-case hexadecimal digits, padded
      // with zeros.
      std::snprintf(expected, sizeof expected, "%04X", kSymbolFontDefaults[i].id);
      EXPECT_EQ(value, expected) << name;
      EXPECT_EQ(gSymbolFontIds[i], kSymbolFontDefaults[i].id) << name;
    }
  }
  // Brisola was not in the file written above, so its default must have been added by
  // InitSymbolFontOffset.
  EXPECT_EQ(Get("Fontes", "Brisola"), "F5FF");
}

}  // namespace init_process_services_test
}  // namespace inittest
