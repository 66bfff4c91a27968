// The lyrics language model file: the version line, the base count, the
// tree of letter branches with their counts per language, and damaged
// files, which leave a partial model and never crash.
#include "audio/voice/lyrics_language.h"

#include <string>

#include <gtest/gtest.h>

#include "audio/voice/sing_languages.h"

namespace lyrics_language_test {

struct LanguageModel : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(LoadSingLanguagesIn((std::string(KORVALIN_FIXTURES) + "/sing-languages").c_str()), 3);
  }
  void TearDown() override {
    gBayesModel = BayesModel{};
    FreeSingLanguages();
  }
  static int32_t Count(const LetterBranch& branch, const char* code) {
    const int16_t index = FindSingLanguageByCodeText(code);
    if (branch.counts.empty() || index < 0) return 0;
    return branch.counts[static_cast<size_t>(index)];
  }
};

TEST_F(LanguageModel, TheTreeHoldsTheCountsOfEachLanguage) {
  ASSERT_TRUE(ReadBayesLanguageText(
      "1.0.1\n40\n+0 \n2\n+65 eng-0=7 fre-0=3 \n1\n+66 fre-0=9 \n0\n+67 zzz-9=5 \n0\n"));
  EXPECT_EQ(gBayesModel.languageCount, 3);
  EXPECT_EQ(gBayesModel.baseCount, 40);
  const LetterBranch& root = gBayesModel.root;
  EXPECT_TRUE(root.counts.empty());
  ASSERT_EQ(root.children.size(), 2u);
  const LetterBranch& a = root.children[0];
  EXPECT_EQ(a.letter, 65);
  EXPECT_EQ(Count(a, "eng-0"), 7);
  EXPECT_EQ(Count(a, "fre-0"), 3);
  EXPECT_EQ(Count(a, "cat-0"), 0);
  ASSERT_EQ(a.children.size(), 1u);
  EXPECT_EQ(a.children[0].letter, 66);
  EXPECT_EQ(Count(a.children[0], "fre-0"), 9);
  // A language the table does not know adds nothing.
  EXPECT_EQ(root.children[1].letter, 67);
  EXPECT_TRUE(root.children[1].counts.empty());
}

TEST_F(LanguageModel, DamagedFilesLeaveWhatWasRead) {
  std::string deep = "1.0.1\n1\n";
  for (int i = 0; i < 40; ++i) deep += "+65 eng-0=1\n1\n";
  const struct {
    std::string text;
    bool read;
    size_t rootChildren;
    int32_t firstEnglish;  // the first child's count
  } cases[] = {
      {"1.0.2\n40\n+0\n1\n+65 eng-0=1\n0\n", false, 0, 0},  // another version
      {"", false, 0, 0},
      {"1.0.1\n40\n+0\n99999999\n+65 eng-0=1\n0\n", true, 0, 0},  // more children than bytes
      {"1.0.1\n40\n+0\n3\n+65 eng-0=1\n", true, 3, 1},           // cut short
      {"1.0.1\n40\n+0\n1\n+65 fre-0= eng-0=2\n0\n", true, 1, 0},  // a pair without its count ends the line
      {deep, true, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadBayesLanguageText(c.text), c.read) << c.text.substr(0, 40);
    ASSERT_EQ(gBayesModel.root.children.size(), c.rootChildren) << c.text.substr(0, 40);
    if (c.rootChildren > 0) { EXPECT_EQ(Count(gBayesModel.root.children[0], "eng-0"), c.firstEnglish); }
  }
}

}  // namespace lyrics_language_test
