// The values the engine's global settings start with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/shell/engine_defaults.h"
#include "app/shell/language.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/log.h"

namespace {

int16_t gHorizontalDPI = 0;
int16_t gVerticalDPI = 0;
std::vector<std::string>& Alerts() {
  static std::vector<std::string> alerts;
  return alerts;
}

struct EngineDefaultsFixture : testing::Test {
  EngineDefaultsServices savedServices = gEngineDefaultsServices;
  TestInterface savedHooks;
  int16_t savedLanguage = gInterfaceLanguage;

  void SetUp() override {
    Alerts().clear();
    gEngineDefaultsServices.GetScreenDPI = [](int16_t* h, int16_t* v) {
      *h = gHorizontalDPI;
      *v = gVerticalDPI;
    };
    gEngineDefaultsServices.GetInterfaceFontNumber = [](int16_t kind) -> int16_t {
      return kind == 1 ? 100 : 200;
    };
    gEngineDefaultsServices.InstalledFontNumber = [](const char* name) -> int16_t {
      return std::strcmp(name, "Tlv Chords") == 0 ? 300 : 0;
    };
    gEngineDefaultsServices.FontNumberWithReplacement = [](const char* name) -> int16_t {
      return std::strcmp(name, "Times") == 0 ? 20 : 0;
    };
    gEngineDefaultsServices.InitSymbolStyle = [](int index, int16_t size, int16_t derived[2]) {
      derived[0] = static_cast<int16_t>(index);
      derived[1] = static_cast<int16_t>(size / 2);
    };
    savedHooks.ops.ShowAlert = [](const char* text) { Alerts().push_back(text); };
  }
  void TearDown() override {
    gEngineDefaultsServices = savedServices;
    gInterfaceLanguage = savedLanguage;
  }
};

struct ResolutionCase {
  int16_t horizontal;
  int16_t vertical;
  int16_t expected;
};

class ViewResolution : public EngineDefaultsFixture,
                       public testing::WithParamInterface<ResolutionCase> {};

TEST_P(ViewResolution, IsTheSmallerScreenResolutionOr72) {
  gHorizontalDPI = GetParam().horizontal;
  gVerticalDPI = GetParam().vertical;
  SetDefaultPreferences();
  EXPECT_EQ(gEnginePreferences.viewResolution, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, ViewResolution,
                         testing::Values(ResolutionCase{96, 96, 96}, ResolutionCase{120, 96, 96},
                                         ResolutionCase{96, 144, 96}, ResolutionCase{10, 96, 10},
                                         ResolutionCase{9, 96, 72}, ResolutionCase{0, 0, 72}));

TEST(ChordNaming, DependsOnTheInterfaceLanguage) {
  const struct {
    int16_t language;
    uint8_t naming;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 0}, {7, 1}, {-1, 1}, {8, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(ChordNamingForLanguage(c.language), c.naming) << "language " << c.language;
}

TEST_F(EngineDefaultsFixture, PlainValues) {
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
  EXPECT_EQ(look2004.substr(look2004.size() - 5), "2004/");
  EXPECT_EQ(lookAqua.substr(lookAqua.size() - 5), "Aqua/");
  EXPECT_EQ(look2004.substr(0, look2004.size() - 5), lookAqua.substr(0, lookAqua.size() - 5));
  EXPECT_EQ(gEnginePreferences.pageTexts[0].on, 1);
  EXPECT_EQ(gEnginePreferences.pageTexts[1].on, 0);
}

TEST_F(EngineDefaultsFixture, TextStylesTakeTheInterfaceFontThenTheirOwn) {
  SetDefaultPreferences();
  for (int i = 0; i < kEngineTextStyleCount; ++i) {
    const EngineTextStyle& style = gEnginePreferences.textStyles[i];
    EXPECT_EQ(style.face, 0) << i;
    switch (i) {
      case kStyleInterfaceSecondA:
      case kStyleInterfaceSecondB:
        EXPECT_EQ(style.font, 200) << i;
        EXPECT_EQ(style.size, 11) << i;
        break;
      case kStyleChordSymbols:
        EXPECT_EQ(style.font, 300) << i;
        break;
      case kStyleTimesA:
      case kStyleTimesB:
        EXPECT_EQ(style.font, 20) << i;
        EXPECT_EQ(style.size, 12) << i;
        break;
      default:
        EXPECT_EQ(style.font, 100) << i;
        EXPECT_EQ(style.size, 11) << i;
    }
  }
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(EngineDefaultsFixture, AMissingChordFontGivesFontZero) {
  gEngineDefaultsServices.InstalledFontNumber = [](const char*) -> int16_t { return 0; };
  ForceStylePref();
  EXPECT_EQ(gEnginePreferences.textStyles[kStyleChordSymbols].font, 0);
}

TEST_F(EngineDefaultsFixture, AStyleIndexOutsideTheTableIsReportedAndIgnored) {
  EnginePreferences before = gEnginePreferences;
  SetEngineTextStyle(17, 1, 1, 1);
  SetEngineTextStyle(-1, 1, 1, 1);
  ASSERT_EQ(Alerts().size(), 2u);
  EXPECT_EQ(Alerts()[0], "ForceStylePref bad index 17");
  EXPECT_EQ(Alerts()[1], "ForceStylePref bad index -1");
  for (int i = 0; i < kEngineTextStyleCount; ++i) {
    EXPECT_EQ(gEnginePreferences.textStyles[i].font, before.textStyles[i].font) << i;
    EXPECT_EQ(gEnginePreferences.textStyles[i].size, before.textStyles[i].size) << i;
    EXPECT_EQ(gEnginePreferences.textStyles[i].face, before.textStyles[i].face) << i;
  }
}

TEST_F(EngineDefaultsFixture, EverySymbolSizeIs320WithItsDerivedValues) {
  SetDefaultSizes();
  for (int i = 0; i < kEngineSymbolSizeCount; ++i) {
    const EngineSymbolSize& entry = gEnginePreferences.symbolSizes[i];
    EXPECT_EQ(entry.size, 320) << i;
    EXPECT_EQ(entry.derived[0], i) << i;
    EXPECT_EQ(entry.derived[1], 160) << i;
  }
}

}  // namespace
