// The values the engine's global settings start with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/engine_defaults.h"
#include "app/shell/language.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/fonts.h"

namespace engine_defaults_test {

// Checks the values that the engine's global preferences receive at start-up. Tests call
// SetDefaultPreferences, ForceStylePref or SetDefaultSizes and then read gEnginePreferences, which
// is shared and not put back afterwards. The fixture sends alerts into the list kept here, empties
// it before each test and restores the interface language. Two small rules, the view resolution
// and the chord naming, are checked through their own functions with tables of cases.
std::vector<std::string>& Alerts() {
  static std::vector<std::string> alerts;
  return alerts;
}

struct EngineDefaultsFixture : testing::Test {
  TestInterface savedHooks;
  // Read when the fixture object is built, which is before SetUp and the test body, so it holds
  // the language from before the test.
  int16_t savedLanguage = gInterfaceLanguage;

  void SetUp() override {
    Alerts().clear();
    savedHooks.ops.ShowAlert = [](const char* text) { Alerts().push_back(text); };
  }
  void TearDown() override {
    gInterfaceLanguage = savedLanguage;
  }
  static int16_t TimesNumber() {
    // Starts at 0, so a look-up that finds nothing is caught by the caller's check against 0.
    int16_t times = 0;
    GetIDFontSelonNom("Times", &times, nullptr);
    return times;
  }
};

struct ResolutionCase {
  int16_t horizontal;
  int16_t vertical;
  int16_t expected;
};

class ViewResolution : public testing::TestWithParam<ResolutionCase> {};

TEST_P(ViewResolution, IsTheSmallerScreenResolutionOr72) {
  EXPECT_EQ(ViewResolutionOf(GetParam().horizontal, GetParam().vertical), GetParam().expected);
}

// Without a screen to ask, the view takes the default.
TEST(ViewResolutionAtStart, IsTheDefaultWithoutAScreen) {
  SetDefaultPreferences();
  EXPECT_EQ(gEnginePreferences.viewResolution, 72);
}

// The pairs 10 and 9 stand on either side of the lower limit: 10 is still accepted, 9 gives the
// default of 72. The smaller number wins whether it is the horizontal or the vertical one.
INSTANTIATE_TEST_SUITE_P(Screens, ViewResolution,
                         testing::Values(ResolutionCase{96, 96, 96}, ResolutionCase{120, 96, 96},
                                         ResolutionCase{96, 144, 96}, ResolutionCase{10, 96, 10},
                                         ResolutionCase{9, 96, 72}, ResolutionCase{0, 0, 72}));

TEST(ChordNaming, DependsOnTheInterfaceLanguage) {
  // From 0 to 7 the even languages give 0 and the odd ones 1. Numbers outside that range give 1,
  // and 8 shows that this is not simply a test for odd numbers.
  const struct {
    int16_t language;
    uint8_t naming;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 0}, {7, 1}, {-1, 1}, {8, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(ChordNamingForLanguage(c.language), c.naming) << "language " << c.language;
}

TEST_F(EngineDefaultsFixture, PlainValues) {
  // The language is set before the call, because the chord naming is taken from it at that moment.
  // Changing it later has no effect until the defaults are set again, as below.
  gInterfaceLanguage = 0;
  SetDefaultPreferences();
  EXPECT_EQ(gEnginePreferences.newInstrumentOutputKinds[0], FourCharCode("obsn"));
  EXPECT_EQ(gEnginePreferences.newInstrumentOutputKinds[1], FourCharCode("obsn"));
  EXPECT_EQ(gEnginePreferences.audioBufferSize, 1048576);
  EXPECT_EQ(gEnginePreferences.chordNaming, 0);
  gInterfaceLanguage = 1;
  SetDefaultPreferences();
  EXPECT_EQ(gEnginePreferences.chordNaming, 1);
  std::string look2004 = gEnginePreferences.lookFolders[0];
  std::string lookAqua = gEnginePreferences.lookFolders[1];
  // Both endings are 5 characters long, so cutting 5 from each path leaves the parent folder,
  // which must be the same for the two looks.
  EXPECT_EQ(look2004.substr(look2004.size() - 5), "2004/");
  EXPECT_EQ(lookAqua.substr(lookAqua.size() - 5), "Aqua/");
  EXPECT_EQ(look2004.substr(0, look2004.size() - 5), lookAqua.substr(0, lookAqua.size() - 5));
  EXPECT_EQ(gEnginePreferences.pageTexts[0].on, 1);
  EXPECT_EQ(gEnginePreferences.pageTexts[1].on, 0);
}

// The interface fonts are Arial (0xE200) for the styles of the first kind
// and font 3 for the second; "Times" is looked up through the
// replacements and always gives a font.
TEST_F(EngineDefaultsFixture, TextStylesTakeTheInterfaceFontThenTheirOwn) {
  SetDefaultPreferences();
  const int16_t times = TimesNumber();
  ASSERT_NE(times, 0);
  for (int i = 0; i < kEngineTextStyleCount; ++i) {
    const EngineTextStyle& style = gEnginePreferences.textStyles[i];
    EXPECT_EQ(style.face, 0) << i;
    switch (i) {
      case kStyleTimesA:
      case kStyleTimesB:
        EXPECT_EQ(style.font, times) << i;
        EXPECT_EQ(style.size, 12) << i;
        break;
      case kStyleInterfaceSecondA:
      case kStyleInterfaceSecondB:
        EXPECT_EQ(style.font, 3) << i;
        EXPECT_EQ(style.size, 11) << i;
        break;
      // The font is left unchecked here because it depends on whether the chord font is installed,
      // which the next test covers.
      case kStyleChordSymbols:
        EXPECT_EQ(style.size, 11) << i;
        break;
      default:
        // As a signed 16-bit number 0xE200 is -7680. Without the cast the literal would be 57856
        // and the two would not match.
        EXPECT_EQ(style.font, int16_t(0xE200)) << i;
        EXPECT_EQ(style.size, 11) << i;
    }
  }
  EXPECT_TRUE(Alerts().empty());
}

// The chord font counts only when installed: no other font stands in.
TEST_F(EngineDefaultsFixture, TheChordFontIsZeroUntilInstalled) {
  // The first run has to come before the font is added, since it checks the value without it.
  ForceStylePref();
  EXPECT_EQ(gEnginePreferences.textStyles[kStyleChordSymbols].font, 0);
  FontEntry chords{};
  chords.id = 0xFFFF;
  std::snprintf(chords.name, sizeof chords.name, "Tlv Chords");
  std::snprintf(chords.utf8Name, sizeof chords.utf8Name, "Tlv Chords");
  AddFontEntry(&chords);
  int16_t installed = 0;
  // The number is asked for by name, so the test does not rely on the id put into the entry above.
  FontNumFromName("Tlv Chords", &installed);
  ASSERT_NE(installed, 0);
  // The style keeps the font number found when this last ran, so a newly installed font counts
  // only after another run.
  ForceStylePref();
  EXPECT_EQ(gEnginePreferences.textStyles[kStyleChordSymbols].font, installed);
}

TEST_F(EngineDefaultsFixture, AStyleIndexOutsideTheTableIsReportedAndIgnored) {
  EnginePreferences before = gEnginePreferences;
  // This relies on 17 being outside the table. If the table grew past that, the call would change
  // a style instead of raising an alert.
  SetEngineTextStyle(17, 1, 1, 1);
  SetEngineTextStyle(-1, 1, 1, 1);
  // Stops here unless both alerts came, because the lines below index the list.
  ASSERT_EQ(Alerts().size(), 2u);
  EXPECT_EQ(Alerts()[0], "ForceStylePref bad index 17");
  EXPECT_EQ(Alerts()[1], "ForceStylePref bad index -1");
  for (int i = 0; i < kEngineTextStyleCount; ++i) {
    EXPECT_EQ(gEnginePreferences.textStyles[i].font, before.textStyles[i].font) << i;
    EXPECT_EQ(gEnginePreferences.textStyles[i].size, before.textStyles[i].size) << i;
    EXPECT_EQ(gEnginePreferences.textStyles[i].face, before.textStyles[i].face) << i;
  }
}

TEST_F(EngineDefaultsFixture, EverySymbolSizeIs320) {
  SetDefaultSizes();
  for (int i = 0; i < kEngineSymbolSizeCount; ++i) {
    const EngineSymbolSize& entry = gEnginePreferences.symbolSizes[i];
    EXPECT_EQ(entry.size, 320) << i;
    // Nothing derives them until the score is drawn.
    EXPECT_EQ(entry.derived[0], 0) << i;
    EXPECT_EQ(entry.derived[1], 0) << i;
  }
}

}  // namespace engine_defaults_test
