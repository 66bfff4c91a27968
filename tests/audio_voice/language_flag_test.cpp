// The flag of a language without a flag picture: a dark frame around a
// grey box (the question mark's font is not set up in this test program).
#include <string>

#include <gtest/gtest.h>

#include "audio/voice/sing_languages.h"
#include "toolbox/graphics/quickdraw.h"

namespace language_flag_test {

TEST(LanguageFlag, NoFlagDrawsTheQuestionBox) {
  ASSERT_EQ(LoadSingLanguagesIn((std::string(KORVALIN_FIXTURES) + "/sing-languages").c_str()), 3);
  GrafPtr saved = GetPort();
  GWorldPtr port = NewGWorld(40, 40, 24);
  ASSERT_NE(port, nullptr);
  SetPort(port);
  const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
  for (int16_t v = 0; v < 40; ++v) {
    for (int16_t h = 0; h < 40; ++h) SetPortPixel(h, v, &white);
  }
  const Rect rect = {5, 5, 35, 35};
  DrawLanguageFlag(3, &rect);  // English has no FLAG key
  RGBColor c = {0, 0, 0};
  GetPortPixel(5, 5, &c);
  EXPECT_EQ(c.red >> 8, 0x20);
  GetPortPixel(6, 6, &c);
  EXPECT_EQ(c.red >> 8, 0x80);
  EXPECT_EQ(c.green >> 8, 0x80);
  GetPortPixel(2, 2, &c);
  EXPECT_EQ(c.red >> 8, 0xFF);  // nothing outside the rectangle
  EXPECT_EQ(c.green >> 8, 0xFF);
  SetPort(saved);
  DisposeGWorld(port);
  FreeSingLanguages();
}

}  // namespace language_flag_test
