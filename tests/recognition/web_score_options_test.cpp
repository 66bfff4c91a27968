// The web-score options' defaults: every switch, the quality and the
// groups set, and whatever an earlier export left in the record cleared.
#include <gtest/gtest.h>

#include <cstring>

#include "recognition/web_score_options.h"

namespace web_score_options_test {

TEST(WebScoreOptions, DefaultsSetEveryFieldOverAnUsedRecord) {
  TlvWebOptions options;
  std::memset(&options, 0xAB, sizeof options);
  InitTlvWebOptions(&options);
  struct Switch {
    const char* name;
    uint8_t value;
    uint8_t expected;
  };
  const Switch switches[] = {
      {"displayScore", options.displayScore, 1},   {"embedAllViews", options.embedAllViews, 1},
      {"displayLyrics", options.displayLyrics, 1}, {"exportMp3", options.exportMp3, 1},
      {"exportOgg", options.exportOgg, 0},         {"exportWav", options.exportWav, 0},
      {"seeKeyboard", options.seeKeyboard, 1},     {"embedOriginal", options.embedOriginal, 1},
      {"embedMXL", options.embedMXL, 0},           {"embedXML", options.embedXML, 0},
      {"embedMID", options.embedMID, 0},           {"embedTLV", options.embedTLV, 1},
      {"metronome", options.metronome, 1},         {"compressData", options.compressData, 1},
  };
  for (const Switch& s : switches) EXPECT_EQ(s.value, s.expected) << s.name;
  EXPECT_EQ(options.exportQuality, 2);
  EXPECT_EQ(options.autoGroups, 0);
  EXPECT_STREQ(options.commands, "");
  EXPECT_STREQ(options.pagePath, "");
}

}  // namespace web_score_options_test
