// A language's text rules: exception word lists, pre-process substitutions
// and the written stress accent of the "CAT" pre-processing.
#include "audio/voice/sing_languages.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "toolbox/core/text_charsets.h"

namespace language_text_rules_test {

namespace fs = std::filesystem;

struct TextRules : ::testing::Test {
  int16_t catalan = SingLanguageCodeNumber("cat-0");
  void SetUp() override {
    ASSERT_EQ(LoadSingLanguagesIn((std::string(KORVALIN_FIXTURES) + "/sing-languages").c_str()), 3);
  }
  void TearDown() override { FreeSingLanguages(); }
};

std::u16string Units(const char* utf8) {
  int32_t count = 0;
  char16_t* units = Utf8ToUtf16(utf8, 0, static_cast<int32_t>(std::strlen(utf8)), &count);
  std::u16string result(units, static_cast<size_t>(count));
  DisposeTempPtr(units);
  return result;
}

std::string Utf8(const std::u16string& units) {
  int32_t count = 0;
  char* bytes = Utf16ToUtf8(units.c_str(), 0, static_cast<int32_t>(units.size()), &count);
  std::string result(bytes, static_cast<size_t>(count));
  DisposeTempPtr(bytes);
  return result;
}

TEST_F(TextRules, StressAccent) {
  const struct {
    const char* word;
    const char* marked;
  } cases[] = {
      {"cantar", "cantàr"},     // no listed ending: the last group
      {"casa", "càsa"},         // -a: the second group from the end
      {"cançons", "cançòns"},   // -ons is not listed
      {"mai", "mài"},           // -ai: the last group, the i closes it
      {"canten", "cànten"},     // -en
      {"fàcil", "fàcil"},       // already accented
      {"café", "café"},
      {"els", "els"},           // in the ATONE list
      {"PER", "PER"},           // the list ignores case
      {"amb", "amb"},           // the list's word is cut at its space
      {"ca-sa", "cà-sa"},       // hyphens are no letters
      {"guerra", "guèrra"},     // the u after g is no group
      {"quasi", "quàsi"},
      {"brrr", "brrr"},         // no vowel
      {"a", "à"},               // one group where two are wanted: the earliest
      {"casa!", "càsa!"},       // what follows the last letter is no ending
      {"CASA", "CÀSA"},
  };
  for (const auto& c : cases) {
    std::u16string word = Units(c.word);
    MarkStressAccent(catalan, word.data());
    EXPECT_EQ(Utf8(word), c.marked) << c.word;
  }
}

TEST_F(TextRules, StressAccentOnlyForCat) {
  std::u16string word = u"cantar";
  MarkStressAccent(1, word.data());
  EXPECT_EQ(word, u"cantar");
  MarkStressAccent(catalan, nullptr);
}

TEST_F(TextRules, PreprocessFirstRuleWins) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"ab", "bb"},  // a/b before ab/x: the first rule in table order wins
      {"ccab", "ccbb"},
      {"cœur", "coeur"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char text[512];
    std::strcpy(text, c.in);
    ApplyPreprocessRules(1, text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
  char text[512] = "ab";
  ApplyPreprocessRules(3, text);  // English has no rules
  EXPECT_STREQ(text, "ab");
}

TEST_F(TextRules, PreprocessOutputIsCut) {
  char text[700];
  std::memset(text, 'z', 600);
  text[600] = 0;
  ApplyPreprocessRules(1, text);
  EXPECT_EQ(std::strlen(text), 511u);
  std::memset(text, 'a', 400);  // a rule applies at every byte
  text[400] = 0;
  ApplyPreprocessRules(1, text);
  EXPECT_EQ(std::string(text), std::string(400, 'b'));
}

TEST_F(TextRules, ExceptionLists) {
  const ExceptionList* liaison = FindExceptionList(1, "LIAISON");
  ASSERT_NE(liaison, nullptr);
  EXPECT_TRUE(IsExceptionWord(liaison, u"ET"));
  EXPECT_TRUE(IsExceptionWord(liaison, u"hors"));
  EXPECT_FALSE(IsExceptionWord(liaison, u"hor"));
  EXPECT_FALSE(IsExceptionWord(liaison, u"horse"));
  EXPECT_FALSE(IsExceptionWord(nullptr, u"et"));
  EXPECT_EQ(FindExceptionList(1, "liaison"), nullptr);  // names compare exactly
  const ExceptionList* atone = FindExceptionList(catalan, "ATONE");
  ASSERT_NE(atone, nullptr);
  EXPECT_EQ(atone->words.size(), 3u);  // the comment and the line starting with a space are skipped
  // An absent language falls back on English, which has no lists.
  EXPECT_EQ(FindExceptionList(42, "ATONE"), nullptr);
}

TEST(ExceptionFiles, MissingAndLargeFiles) {
  SingLanguage language{};
  std::strcpy(language.code, "tst-0");
  EXPECT_FALSE(LoadExceptionList(&language, "GONE", "/nonexistent/words.txt"));
  ASSERT_EQ(language.exceptionLists.size(), 1u);
  EXPECT_TRUE(language.exceptionLists[0].words.empty());

  // Ten megabytes of long lines: every word cut to its limit.
  const fs::path path = fs::temp_directory_path() / "language-text-rules-large.txt";
  {
    std::ofstream file(path, std::ios::binary);
    const std::string line(1000, 'w');
    for (int i = 0; i < 10000; ++i) file << line << '\n';
  }
  EXPECT_TRUE(LoadExceptionList(&language, std::string(60, 'N').c_str(), path.string().c_str()));
  ASSERT_EQ(language.exceptionLists.size(), 2u);
  EXPECT_EQ(std::strlen(language.exceptionLists[1].name), 39u);
  EXPECT_EQ(language.exceptionLists[1].words.size(), 10000u);
  EXPECT_EQ(language.exceptionLists[1].words[0].size(), 254u);

  // Binary bytes: whatever the text reader makes of them, words stay words.
  {
    std::ofstream file(path, std::ios::binary);
    for (int i = 0; i < 200000; ++i) file << static_cast<char>((i * 31 + i / 7) % 256);
  }
  EXPECT_TRUE(LoadExceptionList(&language, "BINARY", path.string().c_str()));
  fs::remove(path);
  for (const std::u16string& word : language.exceptionLists[2].words) {
    ASSERT_FALSE(word.empty());
    ASSERT_LE(word.size(), 254u);
    ASSERT_GT(word[0], 64);
  }
  FreeExceptionLists(&language);
  EXPECT_TRUE(language.exceptionLists.empty());
}

}  // namespace language_text_rules_test
