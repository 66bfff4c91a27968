// Effect text: one call of the caller's procedure per display, each with
// the display's colour, its offset rectangle (far edges left alone) and the
// clip narrowed to that rectangle; the arguments in the form of each
// vector type; an unknown type draws nothing.
#include <string>
#include <vector>

#include "tests/toolbox_appearance/theme_drawing_fixture.h"
#include "toolbox/appearance/effect_text.h"
#include "toolbox/graphics/fonts.h"

namespace effect_text_test {

using theme_drawing_fixture::ThemeDrawing;

// Draws effects through VemoDrawEffectText with recording procedures and checks what each call
// saw. AllForms puts four procedures into one EffectTextProc; each appends a Call to gCalls by way
// of Seen, which reads colour and clip from the current port while the draw is still under way.
// The tests build an effect with Effect, draw it and then read gCalls in drawing order. That list
// is shared, so SetUp empties it and tests clear it between draws whose calls must be told apart.
// A second group checks how theme text chooses its smoothing.
struct Call {
  int16_t form;
  Rect r;
  RGBColor colour;
  Rect clip;
  int32_t argument1, argument2;
  void* userData;
};
std::vector<Call> gCalls;

// Colour and clip have to be copied during the call: once the draw returns the clip is the
// caller's again, so a later look at the port could not show what this display used.
Call Seen(int16_t form, const Rect* r, int32_t a1, int32_t a2, void* userData) {
  GrafPtr port = GetPort();
  return Call{form, *r, port->rgbFgColor, GetRgnBBox(port->clipRgn), a1, a2, userData};
}
// The depth and device test works as a check: a call with other values is not recorded, and the
// count of calls then comes out short. The number 1000 marks this form in the record, as 1001,
// 1002 and 1005 mark the others.
void Tab(const Rect* r, int32_t a1, int32_t a2, int16_t depth, uint8_t colorDevice, void* userData) {
  if (depth == 24 && colorDevice) gCalls.push_back(Seen(1000, r, a1, a2, userData));
}
void Button(const Rect* r, int32_t a1, int32_t a2, void* userData, int16_t depth, uint8_t colorDevice) {
  if (depth == 24 && colorDevice) gCalls.push_back(Seen(1001, r, a1, a2, userData));
}
void Title(const Rect* r, int16_t depth, uint8_t colorDevice, void* userData) {
  if (depth == 24 && colorDevice) gCalls.push_back(Seen(1002, r, 0, 0, userData));
}
// The 16-bit argument is widened again by Seen, so the record holds what survived the narrowing:
// 70000 arrives as 70000 - 65536 = 4464.
void Static(const Rect* r, int16_t a1, int16_t depth, uint8_t colorDevice, void* userData) {
  if (depth == 24 && colorDevice) gCalls.push_back(Seen(1005, r, a1, 0, userData));
}

// Every form is filled in, so a wrong choice by type shows up as a wrong form number. 70000 does
// not fit 16 bits and -3 differs in sign, which exposes a narrowed or swapped argument.
EffectTextProc AllForms(void* userData) {
  EffectTextProc proc;
  proc.tabTitle = Tab;
  proc.buttonLabel = Button;
  proc.title = Title;
  proc.staticText = Static;
  proc.argument1 = 70000;
  proc.argument2 = -3;
  proc.userData = userData;
  return proc;
}

// Displays past the list stay zeroed, which the test of an oversized count relies on. The index is
// not checked, so pass no more displays than the effect has room for.
ThemeTextEffect Effect(std::initializer_list<ThemeTextDisplay> displays) {
  ThemeTextEffect effect{};
  effect.count = int16_t(displays.size());
  int i = 0;
  for (const ThemeTextDisplay& d : displays) effect.displays[i++] = d;
  return effect;
}

class EffectText : public ThemeDrawing {
 protected:
  void SetUp() override {
    ThemeDrawing::SetUp();
    gCalls.clear();
  }
};

// Each edge is judged by itself. With an offset of 1,1 the left edge goes from 20 to 21 while a
// right edge of 32000 stays, and edges at -32000 or 32767 stay too. An ordinary rectangle moves
// whole, also backwards: top 10 with -1 becomes 9.
TEST_F(EffectText, OffsetsMoveOnlyEdgesShortOfTheFarEdge) {
  struct Case {
    Rect r;
    Point offset;  // v, h
    Rect expected;
  } const cases[] = {
      {{10, 20, 30, 32000}, {1, 1}, {11, 21, 31, 32000}},
      {{-32000, -32000, 32000, 32000}, {2, 3}, {-32000, -32000, 32000, 32000}},
      {{10, 20, 30, 40}, {0, 0}, {10, 20, 30, 40}},
      {{10, 20, 30, 40}, {-1, 2}, {9, 22, 29, 42}},
      {{32767, 32767, 32767, 32767}, {1, 1}, {32767, 32767, 32767, 32767}},
  };
  for (const Case& c : cases) {
    const Rect moved = OffsetEffectRect(&c.r, c.offset);
    EXPECT_TRUE(EqualRect(&moved, &c.expected)) << moved.top << " " << moved.left << " " << moved.bottom << " "
                                                << moved.right;
  }
}

TEST_F(EffectText, EachDisplayInItsColourOffsetAndClip) {
  const ThemeTextEffect effect = Effect({{{0xFFFF, 0, 0}, {1, 1}}, {{0, 0, 0xFFFF}, {0, 0}}});
  const Rect r = {10, 20, 30, 32000};
  int marker = 0;
  const EffectTextProc proc = AllForms(&marker);
  // A known clip to start from: narrowing it to the moved rectangle, 21 to 32000, must leave 21 to
  // kWidth, and the restored clip can be compared with the port rectangle.
  ClipRect(&port_->portRect);
  VemoDrawEffectText(&effect, kEffectWindowTitle, &proc, &r);
  ASSERT_EQ(gCalls.size(), 2u);
  // The shadow first, right and down; its right edge stays far.
  EXPECT_EQ(gCalls[0].r.left, 21);
  EXPECT_EQ(gCalls[0].r.top, 11);
  EXPECT_EQ(gCalls[0].r.bottom, 31);
  EXPECT_EQ(gCalls[0].r.right, 32000);
  EXPECT_EQ(gCalls[0].colour.red, 0xFFFF);
  EXPECT_EQ(gCalls[0].clip.left, 21);
  EXPECT_EQ(gCalls[0].clip.right, kWidth);  // the saved clip still bounds it
  // The second display starts from the caller's rectangle, not from the first one's moved copy, so
  // the left edge is 20 again and not 21.
  EXPECT_EQ(gCalls[1].r.left, 20);
  EXPECT_EQ(gCalls[1].colour.blue, 0xFFFF);
  EXPECT_EQ(gCalls[1].userData, &marker);
  // The clip comes back as it was.
  const Rect clip = GetRgnBBox(port_->clipRgn);
  EXPECT_TRUE(EqualRect(&clip, &port_->portRect));
}

// The same filled record serves every type, so only the type can select the form. Three types
// share the title form, which takes no arguments, hence the zeros that Title records.
TEST_F(EffectText, EachVectorTypeCallsItsFormWithItsArguments) {
  const ThemeTextEffect effect = Effect({{{0, 0, 0}, {0, 0}}});
  const Rect r = {5, 5, 20, 60};
  struct Case {
    int16_t type;
    int16_t form;
    int32_t argument1, argument2;
  } const cases[] = {
      {kEffectTabTitle, 1000, 70000, -3},
      {kEffectButtonLabel, 1001, 70000, -3},
      {kEffectWindowTitle, 1002, 0, 0},
      {kEffectMenuTitle, 1002, 0, 0},
      {kEffectMenuItem, 1002, 0, 0},
      // The static text's argument is 16-bit.
      {kEffectStaticText, 1005, int16_t(70000), 0},
  };
  int marker = 0;
  const EffectTextProc proc = AllForms(&marker);
  for (const Case& c : cases) {
    gCalls.clear();
    VemoDrawEffectText(&effect, c.type, &proc, &r);
    ASSERT_EQ(gCalls.size(), 1u) << c.type;
    EXPECT_EQ(gCalls[0].form, c.form) << c.type;
    EXPECT_EQ(gCalls[0].argument1, c.argument1) << c.type;
    EXPECT_EQ(gCalls[0].argument2, c.argument2) << c.type;
    EXPECT_EQ(gCalls[0].userData, &marker) << c.type;
  }
}

TEST_F(EffectText, UnknownTypesAndBadCountsDrawNothingMore) {
  const Rect r = {5, 5, 20, 60};
  const EffectTextProc proc = AllForms(nullptr);
  const ThemeTextEffect one = Effect({{{0, 0, 0}, {0, 0}}});
  // The list is not cleared between these types, so one stray call from any of them is still there
  // for the check after the loop.
  for (int16_t type : {int16_t(999), int16_t(1006), int16_t(-1), int16_t(0)}) VemoDrawEffectText(&one, type, &proc, &r);
  EXPECT_TRUE(gCalls.empty());
  // A stored count beyond the five displays draws the five.
  ThemeTextEffect many = Effect({{{0, 0, 0}, {0, 0}}});
  // Only the first display was given; the other four are the zeroed ones from Effect and still
  // count as displays to draw.
  many.count = 200;
  VemoDrawEffectText(&many, kEffectWindowTitle, &proc, &r);
  EXPECT_EQ(gCalls.size(), 5u);
  gCalls.clear();
  many.count = -4;
  VemoDrawEffectText(&many, kEffectWindowTitle, &proc, &r);
  EXPECT_TRUE(gCalls.empty());
  // No theme item: no effect; an item of a wrong size or count is none.
  ThemeTextEffect found;
  EXPECT_FALSE(GetThemeTextEffect(kEffectElementWindowTitle, 1, &found));
  // The item's id is the element times 256 plus the second argument of the lookup, so 1 here and 0
  // below are separate items and this one cannot answer for the other.
  Add(kThemeTextEffectTag, kEffectElementWindowTitle * 256 + 1, &one, Size(sizeof one));
  EXPECT_TRUE(GetThemeTextEffect(kEffectElementWindowTitle, 1, &found));
  Add(kThemeTextEffectTag, kEffectElementWindowTitle * 256 + 0, &one, 10);
  EXPECT_FALSE(GetThemeTextEffect(kEffectElementWindowTitle, 0, &found));
}

}  // namespace effect_text_test

namespace effect_text_smoothing_test {

class ThemeTextSmoothing : public theme_drawing_fixture::ThemeDrawing {};

// Inside theme text the theme's switch decides the smoothing of drawn text;
// outside it, or without the switch, the system's setting stays.
TEST_F(ThemeTextSmoothing, ThemeTextTakesTheThemesSmoothing) {
  struct Case {
    // Only a positive depth counts as inside theme text: 0 and -1 both keep the system's setting,
    // and a nested depth of 2 acts like 1.
    int16_t depth;
    int16_t themeValue;  // -1: no item
    Size itemSize;
    int16_t system;
    // Any nonzero theme value gives 1, as the case with 7 shows.
    int16_t expected;
  } const cases[] = {
      {0, 0, 2, 1, 1},   {1, 0, 2, 1, 0},  {2, 0, 2, 2, 0},  {1, 1, 2, 0, 1},
      {1, 1, 1, 0, 1},   {1, 0, 1, 1, 0},  {1, -1, 0, 0, 0}, {1, -1, 0, 2, 2},
      {-1, 0, 2, 1, 1},  {0, 1, 2, 0, 0},  {1, 7, 2, 0, 1},
  };
  // The mode and the depth are global, so both are put back at the end. The loop uses EXPECT,
  // which lets a failed case still reach that cleanup.
  const int16_t savedMode = TextAntialiasMode;
  ASSERT_NE(ThemeTextAntialiasHook, nullptr);
  for (const Case& c : cases) {
    // Without this the item of the previous case would answer for a case that has none.
    Remove(kThemeValueTag, kThemeFontAntialiasValue);
    if (c.themeValue >= 0) {
      const int16_t word = c.themeValue;
      const uint8_t byte = uint8_t(c.themeValue);
      // A one-byte item needs its own byte variable, since the first byte of the word depends on
      // the machine's byte order. The cast gives both pointer types a common one.
      Add(kThemeValueTag, kThemeFontAntialiasValue, c.itemSize == 1 ? static_cast<const void*>(&byte) : &word,
          c.itemSize);
    }
    TextAntialiasMode = c.system;
    gThemeTextDepth = c.depth;
    EXPECT_EQ(CurrentTextAntialiasMode(), c.expected)
        << c.depth << " " << c.themeValue << " " << c.itemSize << " " << c.system;
  }
  gThemeTextDepth = 0;
  TextAntialiasMode = savedMode;
}

}  // namespace effect_text_smoothing_test
