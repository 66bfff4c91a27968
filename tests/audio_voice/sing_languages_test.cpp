// The singing languages: codes and numbers, the ISO table, the loading of
// the language folders with their set-up keys, and the table's queries.
#include "audio/voice/sing_languages.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/audio_voice/voice_reports.h"
#include "toolbox/core/text_charsets.h"

namespace sing_languages_test {

namespace fs = std::filesystem;

std::string FixtureLanguages() { return std::string(KORVALIN_FIXTURES) + "/sing-languages"; }

using Reports = voice_reports::Reports;

struct LoadedLanguages : ::testing::Test {
  Reports reports;
  void SetUp() override { ASSERT_EQ(LoadSingLanguagesIn(FixtureLanguages().c_str()), 3); }
  void TearDown() override { FreeSingLanguages(); }
};

// A scratch languages folder that a test fills.
struct ScratchLanguages : ::testing::Test {
  Reports reports;
  fs::path root;
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("sing-languages-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override {
    FreeSingLanguages();
    fs::remove_all(root);
  }
  fs::path Write(const std::string& code, const std::string& name, const std::string& bytes) {
    fs::create_directories(root / code);
    std::ofstream(root / code / name, std::ios::binary) << bytes;
    return root / code / name;
  }
  fs::path Setup(const std::string& code, const std::string& bytes) { return Write(code, code + "-setup.txt", bytes); }
  int Load() { return LoadSingLanguagesIn(root.string().c_str()); }
};

TEST(SingLanguageCodes, CodeToNumber) {
  const struct {
    const char* code;
    int16_t number;
  } cases[] = {
      {"fre-0", 1}, {"fre-1", 2}, {"enu-0", 4}, {"ger-0", 10}, {"oci-0", 11}, {"aaa-0", 0}, {"aaa-2", 2},
      {"cat-0", static_cast<int16_t>(2 * 2028 + 0 * 78 + 19 * 3)}, {"fre-", 0}, {"fre-00", 0}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SingLanguageCodeNumber(c.code), c.number) << c.code;
}

TEST(SingLanguageCodes, NumberToCodeAndBack) {
  const struct {
    int16_t number;
    const char* code;
  } cases[] = {{1, "fre-0"}, {10, "ger-0"}, {12, "aae-0"}, {0, "aaa-0"}, {13, "aae-1"}};
  for (const auto& c : cases) {
    char code[6];
    SingLanguageNumberCode(c.number, code);
    EXPECT_STREQ(code, c.code) << c.number;
  }
  // A formula code comes back to its number.
  char code[6];
  SingLanguageNumberCode(SingLanguageCodeNumber("cat-0"), code);
  EXPECT_STREQ(code, "cat-0");
}

TEST(SingLanguageCodes, IsoCodes) {
  const struct {
    const char* iso;
    int16_t number;
  } cases[] = {{"fr", 1}, {"us", 4}, {"de", 10}, {"jp", 9}, {"ja", 0}, {"en", 3}, {"xx", 0}, {"", 0}, {"fra", 0}};
  for (const auto& c : cases) EXPECT_EQ(IsoCodeToSingLanguage(c.iso), c.number) << c.iso;
  const struct {
    int16_t number;
    const char* iso;
  } back[] = {{1, "fr"}, {2, "fr"}, {10, "de"}, {9, "jp"}, {4, "us"}, {0, "??"}};
  for (const auto& c : back) {
    char iso[3];
    SingLanguageToIsoCode(c.number, iso);
    EXPECT_STREQ(iso, c.iso) << c.number;
  }
}

// The table holds every two-letter code of the iso-codes list, sorted.
TEST(SingLanguageCodes, IsoTableIsTheIsoCodesList) {
  int count = 0;
  const IsoLanguageCode* rows = IsoLanguageCodes(&count);
  EXPECT_EQ(count, 185);
  for (int i = 1; i < count; ++i) EXPECT_LT(std::strcmp(rows[i - 1].two, rows[i].two), 0) << rows[i].two;
  if (!fs::exists("/usr/share/iso-codes/json/iso_639-2.json")) GTEST_SKIP() << "iso-codes not installed";
  const std::string command = std::string("/usr/bin/python3 ") + KORVALIN_FIXTURES +
                              "/../../tools/sing-languages/iso_language_table.py --check " + KORVALIN_FIXTURES +
                              "/../../audio/voice/iso_language_codes.inc";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(LoadedLanguages, TableIsSortedAndIndexed) {
  ASSERT_EQ(SingLanguageTable.size(), 3u);
  EXPECT_EQ(SingLanguageNumberAt(0), 1);
  EXPECT_EQ(SingLanguageNumberAt(1), 3);
  EXPECT_EQ(SingLanguageNumberAt(2), SingLanguageCodeNumber("cat-0"));
  EXPECT_EQ(SingLanguageNumberAt(3), 0);
  EXPECT_STREQ(SingLanguageCodeTextAt(0), "fre-0");
  EXPECT_EQ(SingLanguageCodeTextAt(-1), nullptr);
  EXPECT_EQ(FindSingLanguage(3), 1);
  EXPECT_EQ(FindSingLanguage(7), -1);
  const struct {
    const char* code;
    int16_t index;
  } cases[] = {{"fre-0", 0}, {"eng-0", 1}, {"cat-0", 2}, {"fre-1", -1}, {"eus-0", -1}, {"zzz-0", -1}};
  for (const auto& c : cases) EXPECT_EQ(FindSingLanguageByCodeText(c.code), c.index) << c.code;
}

TEST_F(LoadedLanguages, GetWithAndWithoutFallback) {
  EXPECT_EQ(GetSingLanguage(7, true), nullptr);
  ASSERT_NE(GetSingLanguage(7, false), nullptr);
  EXPECT_EQ(GetSingLanguage(7, false)->number, 3);  // English stands in
  EXPECT_EQ(GetSingLanguage(1, true)->number, 1);
}

TEST_F(LoadedLanguages, TextsOfTheInterfaceLanguage) {
  const int16_t saved = InterfaceLanguage;
  const char* name = nullptr;
  const char* credit = nullptr;
  const char* comment = nullptr;
  InterfaceLanguage = 0;
  EXPECT_EQ(GetSingLanguageTexts(0, &name, &credit, &comment), 1);
  EXPECT_STREQ(name, "Français");
  EXPECT_STREQ(credit, "Fixture voice");  // no French credit: the English one
  EXPECT_STREQ(comment, "Commentaire");
  InterfaceLanguage = 1;
  EXPECT_EQ(GetSingLanguageTexts(-4, &name, nullptr, nullptr), 1);
  EXPECT_STREQ(name, "French");
  name = "unchanged";
  EXPECT_EQ(GetSingLanguageTexts(3, &name, nullptr, nullptr), 0);
  EXPECT_STREQ(name, "unchanged");
  EXPECT_STREQ(SingLanguageName(3), "English");
  EXPECT_STREQ(SingLanguageName(99), "");
  InterfaceLanguage = saved;
}

TEST_F(LoadedLanguages, SetupKeys) {
  const SingLanguage* french = GetSingLanguage(1, true);
  ASSERT_NE(french, nullptr);
  EXPECT_STREQ(french->preprocessing, "FR");
  EXPECT_STREQ(french->postprocessing, "FR");
  EXPECT_STREQ(french->dictionaryFile, "french.dic");
  EXPECT_STREQ(french->sampaFile, "french.sampa");
  EXPECT_STREQ(french->rules[0].source, "a");
  EXPECT_STREQ(french->rules[1].replacement, "x");
  EXPECT_STREQ(french->rules[2].source, "œ");
  EXPECT_EQ(french->rules[3].source[0], 0);
  EXPECT_EQ(GetSingLanguage(SingLanguageCodeNumber("cat-0"), true)->caseFlag, 1);  // "yes" in any case
  EXPECT_EQ(GetSingLanguage(3, true)->caseFlag, 0);
  EXPECT_STREQ(GetSingLanguage(SingLanguageCodeNumber("cat-0"), true)->tag, "ca");
}

// "NAME_FR =" is no name key: a solo letter of its first letter, reported.
TEST_F(LoadedLanguages, SoloLetters) {
  EXPECT_TRUE(Reports::Has("Language fre-0: wrong solo letter NAME_FR ")) << Reports::texts.size();
  EXPECT_STREQ(GetSoloLetterText(1, u'A'), "ah");
  EXPECT_STREQ(GetSoloLetterText(1, u'Z'), "zède");
  EXPECT_STREQ(GetSoloLetterText(1, u'N'), "Français avec espace");
  EXPECT_EQ(GetSoloLetterText(1, u'B'), nullptr);
  EXPECT_EQ(GetSoloLetterText(3, u'A'), nullptr);
  EXPECT_STREQ(GetSingLanguage(1, true)->names[0], "Français");  // the spaced key changed no name
}

// The letter list: filled with the default letters at the first rule, then
// the replacement letters; a full list takes no more.
TEST_F(LoadedLanguages, LetterList) {
  SingLanguage* french = GetSingLanguage(1, true);
  int16_t count = 0;
  while (french->letters[count] != 0) ++count;
  EXPECT_EQ(french->letters[0], u'A');
  const int16_t at = AddLanguageLetter(french, u'é');  // a default vowel letter: already there
  EXPECT_LT(at, count);
  EXPECT_EQ(AddLanguageLetter(french, u'ß'), count - 1);
  EXPECT_EQ(GetSingLanguage(3, true)->letters[0], 0);  // no rules: the default letters stand

  SingLanguage full{};
  for (int i = 0; i < kSingLetterListSize - 1; ++i) AddLanguageLetter(&full, static_cast<char16_t>(0x4000 + i));
  EXPECT_EQ(AddLanguageLetter(&full, u'x'), kSingLetterListSize - 1);
  EXPECT_EQ(full.letters[kSingLetterListSize - 1], 0);
}

TEST_F(ScratchLanguages, FoldersThatLoadAndThatDoNot) {
  Setup("fre-0", "NAME_EN=French\n");
  Setup("abcd-0", "NAME_EN=Too long\n");  // not a code folder
  Write("ita-0", "notes.txt", "no set-up");
  Write("spa-0", "spa-0-setup.txt", "");  // empty set-up: nothing read
  std::ofstream(root / "eng-0") << "a file, not a folder";
  EXPECT_EQ(Load(), 1);
  EXPECT_EQ(FindSingLanguageByCodeText("fre-0"), 0);
}

// Two folders with one number: the second is refused with a report.
TEST_F(ScratchLanguages, SameNumberTwice) {
  Setup("aab-0", "NAME_EN=First\n");
  Setup("aaa-3", "NAME_EN=Second\n");  // 0*2028 + 0 + 1*3 + 0 == 3 == 0 + 0 + 0 + 3
  EXPECT_EQ(Load(), 1);
  EXPECT_TRUE(Reports::Has("already loaded"));
}

TEST_F(ScratchLanguages, LongValuesAreCutBetweenCharacters) {
  std::string name;
  for (int i = 0; i < 60; ++i) name += "é";  // 120 bytes
  Setup("fre-0", "NAME_EN=" + name + "\nTAG=" + std::string(30, 't') + "\nZ=" + std::string(300, 'z') + "\n");
  ASSERT_EQ(Load(), 1);
  const SingLanguage* language = GetSingLanguage(1, true);
  EXPECT_EQ(std::strlen(language->names[1]), 98u);  // 49 whole characters
  EXPECT_STREQ(language->tag, "ttttttttt");
  EXPECT_EQ(std::strlen(GetSoloLetterText(1, u'Z')), 119u);
  EXPECT_TRUE(Reports::Has("cut"));
}

// Broken set-up files: long lines, too many rules, binary bytes. Each is
// read as far as it makes sense, with reports, and never past a field.
TEST_F(ScratchLanguages, BadSetupFiles) {
  std::string rules = "PREPROCESS=";
  for (int i = 0; i < 300; ++i) rules += "q" + std::to_string(i) + "/r ";
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37 + 11) % 255 + 1);  // every byte but 0, which ends a text
  Setup("fre-0", "NAME_EN=" + std::string(5000, 'n') + "\n" + rules + "\n" + rules + "\n");
  Setup("eng-0", binary + "\nNAME_EN=Still read\n" + binary);
  Setup("ita-0", "PREPROCESS=////// / /a/ b/\nPREPROCESS=" + std::string(40, '/') + "\n");
  ASSERT_EQ(Load(), 3);
  const SingLanguage* french = GetSingLanguage(1, true);
  EXPECT_EQ(std::strlen(french->names[1]), 99u);
  EXPECT_STREQ(french->rules[kMaxPreprocessRules - 1].source, "q99");
  EXPECT_TRUE(Reports::Has("more than 100 pre-process rules"));
  EXPECT_STREQ(GetSingLanguage(3, true)->names[1], "Still read");
  const SingLanguage* italian = GetSingLanguage(7, true);
  for (int r = 0; r < kMaxPreprocessRules && italian->rules[r].source[0] != 0; ++r) {
    EXPECT_LT(std::strlen(italian->rules[r].source), 10u);
  }
}

TEST_F(ScratchLanguages, MoreThanAHundredLanguages) {
  for (int i = 0; i < 101; ++i) {
    const std::string code = std::string("b") + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26) + "-0";
    Setup(code, "NAME_EN=" + code + "\n");
  }
  EXPECT_EQ(Load(), kMaxSingLanguages);
  EXPECT_TRUE(Reports::Has("more than 100 languages"));
}

}  // namespace sing_languages_test
