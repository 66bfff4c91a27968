/*
 * Checks how the $ macros in a mark's text are expanded and how wide the result is. Mark builds a
 * record from a template, and Shown passes a copy to MeasureMarkText, which answers the width,
 * gives the text as shown and notes in the record where an opening hook stands. Expansion is
 * tested in the template's own font; the width tests hold a MarkFontScope, which must exist before
 * the marks are built, as Mark reads gFont. Pass labels depend on the global InterfaceLanguage, so
 * the tests that set it put it back.
 */
#include <string>

#include "engine/layout/mark_geometry.h"
#include "engine/layout/mark_texts.h"
#include "engine/model/jump_marks.h"
#include "tests/engine_layout/layout_fixture.h"
#include "tests/engine_layout/installed_font_scope.h"
#include "toolbox/core/text_charsets.h"

namespace mark_texts_test {

// The installed font of the test, -1 for the template's own.
int32_t gFont = -1;
// The member is built before the constructor body reads its font. On the way out gFont is cleared
// first, and then the member puts the font services back.
struct MarkFontScope {
  InstalledFontScope fonts;
  MarkFontScope() { gFont = fonts.font; }
  ~MarkFontScope() { gFont = -1; }
};

// A mark of template t with that text and these passes.
RenvoiRecord Mark(int t, const char* text, std::initializer_list<int> passes = {}) {
  RenvoiRecord mark = kRenvoiTemplates[t];
  if (gFont >= 0) mark.textStyle.font = static_cast<int16_t>(gFont);
  std::snprintf(mark.text, sizeof mark.text, "%s", text);
  // Passes count from 1 and the flags from 0, so pass 1 sets passFlags[0]; a pass of 0 would write
  // before the array.
  for (int p : passes) mark.passFlags[p - 1] = 1;
  return mark;
}

// The mark is taken by value because measuring writes to the record. A test that wants the stored
// labelWidth has to call MeasureMarkText itself.
std::string Shown(Partition score, RenvoiRecord mark, int32_t* width = nullptr) {
  std::string shown;
  const int32_t w = MeasureMarkText(score, &mark, 72, &shown);
  if (width) *width = w;
  return shown;
}

const std::string kCoda = "\xEF\x83\x9E";   // U+F0DE
const std::string kSegno = "\xEF\x80\xA5";  // U+F025

TEST(MarkTexts, MacrosExpandToTheTextAsShown) {
  LayoutFixture f;
  const int16_t language = InterfaceLanguage;
  InterfaceLanguage = 1;
  // Counts and numbers are stored from 0 and shown from 1: count 1 reads "2nd", count 20 "21st"
  // and number 4 "5". Set passes read "1.2." through $# but "1, 3" through $P.
  const struct {
    const char* what;
    int t;
    const char* text;
    std::initializer_list<int> passes;
    int32_t rule, count;
    int16_t number;
    std::string shown;
  } cases[] = {
      {"ending with passes 1 and 2", 9, "$[$#", {1, 2}, kPassByFlags, 0, 0, "1.2."},
      {"ending of no pass", 9, "$[$#", {}, kPassByFlags, 0, 0, ""},
      {"closing hook", 10, "$]", {}, 0, 0, 0, ""},
      {"a dollar", 0, "$$", {}, 0, 0, 0, "$"},
      {"coda, either case", 14, "Da $C $c", {}, 0, 0, 0, "Da " + kCoda + " " + kCoda},
      {"segno, either case", 16, "Dal Segno $S$s", {}, 0, 0, 0, "Dal Segno " + kSegno + kSegno},
      {"number", 11, "no. $N", {}, 0, 0, 4, "no. 5"},
      {"counted pass with its label", 0, "$P$T", {}, kPassCounted, 1, 0, "2nd time"},
      {"every n-th pass", 0, "$p$t", {}, kPassEveryNth, 20, 0, "21st time"},
      {"pass list has no label", 0, "$P$T", {1, 3}, kPassByFlags, 0, 0, "1, 3"},
      {"label without a pass", 0, "$T", {}, kPassAlways, 0, 0, ""},
      {"other rules show no pass", 0, "[$P]", {}, kPassWhenArmed, 3, 0, "[]"},
      {"a size factor shows nothing", 12, "$2.5$C", {}, 0, 0, 0, kCoda},
      {"unknown macro and a trailing dollar", 0, "a$Xb$", {}, 0, 0, 0, "ab"},
  };
  for (const auto& c : cases) {
    RenvoiRecord mark = Mark(c.t, c.text, c.passes);
    mark.passRule = c.rule;
    mark.count = static_cast<int16_t>(c.count);
    mark.number = c.number;
    EXPECT_EQ(Shown(f.score, mark), c.shown) << c.what;
  }
  // The checks above are all EXPECTs, which do not leave the test on failure, so this line is
  // reached.
  InterfaceLanguage = language;
}

TEST(MarkTexts, LabelsLeaveTheEngineInUtf8) {
  LayoutFixture f;
  const int16_t language = InterfaceLanguage;
  InterfaceLanguage = 2;
  RenvoiRecord mark = Mark(0, "$P$T");
  mark.passRule = kPassCounted;
  // The degree sign is one character but two bytes in UTF-8, C2 B0. The template's count gives the
  // first pass.
  EXPECT_EQ(Shown(f.score, mark), "1\xC2\xB0 volte");
  InterfaceLanguage = language;
}

TEST(MarkTexts, WidthsFollowWhatIsShown) {
  MarkFontScope font;
  if (gFont < 0) GTEST_SKIP() << "no installed font";
  LayoutFixture f;
  int32_t dollar = 0, coda = 0, lowerCoda = 0, twice = 0, large = 0, hook = 0, plain = 0;
  Shown(f.score, Mark(0, "$$"), &dollar);
  RenvoiRecord single = Mark(0, "$");
  // "$" alone is an unfinished macro: nothing.
  EXPECT_EQ(Shown(f.score, single, &plain), "");
  EXPECT_EQ(plain, 0);
  Shown(f.score, Mark(0, "$C"), &coda);
  Shown(f.score, Mark(0, "$c"), &lowerCoda);
  Shown(f.score, Mark(0, "$C$C"), &twice);
  Shown(f.score, Mark(0, "$2$C"), &large);
  Shown(f.score, Mark(10, "$]"), &hook);
  EXPECT_GT(dollar, 0);
  EXPECT_EQ(lowerCoda, coda);
  EXPECT_EQ(twice, 2 * coda);
  // Not a strict comparison: it also holds where both widths are 0.
  EXPECT_GE(large, coda);
  EXPECT_EQ(hook, 12);  // points, at a zoom of 72
}

TEST(MarkTexts, OpeningHookStoresWhereItStands) {
  MarkFontScope font;
  if (gFont < 0) GTEST_SKIP() << "no installed font";
  LayoutFixture f;
  RenvoiRecord alone = Mark(9, "$[$#", {1});
  RenvoiRecord after = Mark(9, "Ab$[$#", {1});
  RenvoiRecord plain = Mark(0, "Ab");
  int32_t before = 0;
  Shown(f.score, plain, &before);
  MeasureMarkText(f.score, &alone, 72);
  MeasureMarkText(f.score, &after, 72);
  // The stored position is the width of what precedes the hook, here the width of "Ab" alone.
  EXPECT_EQ(after.labelWidth, before);
  // At the start, the position in points is the least nonzero one.
  EXPECT_EQ(alone.labelWidth, 1);
  // Both marks show the same label, so the difference is the room that the opening hook itself
  // takes.
  int32_t withHook = 0, withoutHook = 0;
  Shown(f.score, Mark(9, "$[$#", {1}), &withHook);
  Shown(f.score, Mark(9, "$#", {1}), &withoutHook);
  EXPECT_EQ(withHook - withoutHook, 7);  // 72 x 7 / 72 points
}

TEST(MarkTexts, BadTextsAreMeasuredWithoutHarm) {
  LayoutFixture f;
  // One less than the record's text size, so that the text and its terminating zero just fit.
  const std::string dollars(kRenvoiTextSize - 1, '$');
  for (const char* text : {dollars.c_str(), "$9999999", "$9999999$C$#$[", "$99999999999999999999999.9$C", "$.$C$0$S"}) {
    // Sixteen passes make the list that $# expands to long as well.
    RenvoiRecord mark = Mark(9, text, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // A width is not negative, so -1 would show that none was delivered.
    int32_t width = -1;
    Shown(f.score, mark, &width);
    EXPECT_GE(width, 0) << text;
  }
  // Texts that fill their record without an end.
  RenvoiRecord full = Mark(0, "");
  // Overwrites the terminating zero too, so the measuring has to stop at the record's size and not
  // at the end of a string.
  std::memset(full.text, 'a', sizeof full.text);
  std::string shown;
  MeasureMarkText(f.score, &full, 72, &shown);
  EXPECT_EQ(shown.size(), sizeof full.text);
  std::memset(full.text, '$', sizeof full.text);
  // Emptied so that the next check sees this call's text alone. Each pair of dollars shows as one,
  // which halves the length.
  shown.clear();
  MeasureMarkText(f.score, &full, 72, &shown);
  EXPECT_EQ(shown, std::string(sizeof full.text / 2, '$'));
}

}  // namespace mark_texts_test
