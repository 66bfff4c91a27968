/*
 * Checks the text that follows a pass number in a volta and the list of passes built from a jump
 * mark's flags. Label sets the global InterfaceLanguage for a single call and puts it back, so
 * cases in different languages do not affect each other. The expected labels hold Mac Roman bytes,
 * and one test converts two of them to UTF-8.
 */
#include <string>

#include "engine/layout/volta_labels.h"
#include "engine/model/jump_marks.h"
#include "tests/engine_layout/layout_fixture.h"
#include "toolbox/core/text_charsets.h"

namespace volta_labels_test {

// The initializer of saved runs before the constructor body, so it holds the old language when the
// destructor restores it.
struct LanguageScope {
  int16_t saved = InterfaceLanguage;
  explicit LanguageScope(int16_t language) { InterfaceLanguage = language; }
  ~LanguageScope() { InterfaceLanguage = saved; }
};

std::string Label(int16_t language, int pass) {
  LanguageScope scope(language);
  char label[kVoltaLabelSize];
  GetVoltaLabel(label, pass);
  return label;
}

// In English the last two digits decide: 21 and 101 take "st", but 11 and 112 take "th". Languages
// -1 and 9 fall back to the English words.
TEST(VoltaLabels, OrdinalOfThePassInEachInterfaceLanguage) {
  const struct {
    int16_t language;
    int pass;
    const char* label;
  } cases[] = {
      {0, 1, "ere fois"},       {0, 2, "eme fois"},      {0, 11, "eme fois"},
      {1, 1, "st time"},        {1, 2, "nd time"},       {1, 3, "rd time"},
      {1, 4, "th time"},        {1, 11, "th time"},      {1, 12, "th time"},
      {1, 13, "th time"},       {1, 21, "st time"},      {1, 22, "nd time"},
      {1, 23, "rd time"},       {1, 101, "st time"},     {1, 112, "th time"},
      {2, 1, "\xA1 volte"},     {2, 3, "\xA1 volte"},    {3, 2, ".te"},
      {4, 2, "o veces"},        {5, 2, ""},              {6, 1, "\xBB vez"},
      {7, 2, "e keer"},         {-1, 2, "nd time"},      {9, 3, "rd time"},
  };
  for (const auto& c : cases) EXPECT_EQ(Label(c.language, c.pass), c.label) << c.language << " " << c.pass;
}

TEST(VoltaLabels, PassZeroHasNoLabelInAnyLanguage) {
  for (int16_t language = -1; language <= 8; ++language) EXPECT_EQ(Label(language, 0), "") << language;
}

TEST(VoltaLabels, TheTwoHighBytesBecomeTheirCharactersInUtf8) {
  for (const auto& c : {std::pair<int16_t, const char*>{2, "\xC2\xB0 volte"}, {6, "\xC2\xAA vez"}}) {
    // The conversion works in place and lengthens the text, since one high byte becomes two, so
    // the buffer has room to grow.
    char text[3 * kVoltaLabelSize];
    std::snprintf(text, sizeof text, "%s", Label(c.first, 1).c_str());
    MacRomanToUtf8InPlace(text);
    EXPECT_STREQ(text, c.second) << c.first;
  }
}

TEST(VoltaLabels, PassListNamesTheSetFlagsWithTheSeparatorBetween) {
  const struct {
    std::vector<int> passes;
    const char* separator;
    const char* list;
  } cases[] = {
      {{}, ", ", ""},
      {{1}, ", ", "1"},
      {{1, 2}, ", ", "1, 2"},
      {{2, 5, 16}, ".", "2.5.16"},
  };
  for (const auto& c : cases) {
    RenvoiRecord mark = kRenvoiTemplates[9];
    // Pass p lives in flag p - 1, so pass 16 sets passFlags[15].
    for (int p : c.passes) mark.passFlags[p - 1] = 1;
    // The leading "x" shows that the list is appended to the string and does not replace it.
    std::string out = "x";
    BuildPassList(c.separator, &mark, &out);
    EXPECT_EQ(out, std::string("x") + c.list);
  }
}

}  // namespace volta_labels_test
