// A language's fragment files: the real-singer configuration (descriptions,
// aliases, word lists) and the fragment list, and the gathering of every
// language's fragments.
#include "audio/voice/fragment_config.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "audio/voice/sing_languages.h"
#include "audio/voice/voice_fragments.h"

namespace fragment_config_test {

Handle TextHandle(const std::string& text) {
  Handle h = NewHandle(static_cast<Size>(text.size()));
  if (!text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

struct FragmentConfig : ::testing::Test {
  void TearDown() override { FreeLanguageFragments(&language); }
  void ReadConfig(const std::string& text) {
    Handle h = TextHandle(text);
    ReadFragmentConfigText(h, &language);
    DisposeHandle(h);
  }
  SingLanguage language{};
};

TEST(FragmentLocalisation, TheFirstWordOfTheTableDecides) {
  const struct {
    const char* value;
    int32_t type;
  } cases[] = {
      {"DEBUT_PLOSIVE", 3},  // PLOSIVE is looked for before DEBUT
      {"DEBUT", 1},          {"xxSHORTROLLxx", 6}, {"ASPIRATION", 8},
      {"SILENCE", 0},        {"plosive", 9},  // no word of the table: unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(FragmentLocalisationType(c.value, 9), c.type) << c.value;
}

TEST_F(FragmentConfig, DescriptionsAliasesAndWords) {
  ReadConfig(
      "DebutFragment Nom pa TypeLocalisation DEBUT_PLOSIVE DisplayName \"p-a\" TypeFragment 2 Taille 12 "
      "BeginTrans 1 EndTrans 2 Noise 3 PowerStart 40 PowerMax 90 CloseLips 0.25 LibExemple \"papa\" "
      "DebutMot papa 10 pas 20 FinMot Other 1 FinFragment\n"
      "DebutFragment Nom pp Alias pa FinFragment\n"
      "DebutFragment Nom longnamebeyondnine DebutMot a 1 b 2 finmot FinFragment\n"
      "FinFichier\n"
      "DebutFragment Nom after FinFragment\n");
  ASSERT_EQ(language.fragmentDescriptions.size(), 2u);
  ASSERT_EQ(language.fragmentAliases.size(), 1u);
  const FragmentDescription& d = language.fragmentDescriptions[0];
  EXPECT_STREQ(d.name, "pa");
  EXPECT_STREQ(d.displayName, "p-a");
  EXPECT_EQ(d.localisation, 3);
  EXPECT_EQ(d.fragmentType, 2);
  EXPECT_EQ(d.size, 12);
  EXPECT_EQ(d.noise, 3);
  EXPECT_EQ(d.powerMax, 90.0f);
  EXPECT_EQ(d.closeLips, 0.25f);
  EXPECT_STREQ(d.example, "papa");
  // The words, then "Q" 500 at the end.
  ASSERT_EQ(d.words.size(), 3u);
  EXPECT_STREQ(d.words[1].word, "pas");
  EXPECT_EQ(d.words[1].value, 20);
  EXPECT_STREQ(d.words[2].word, "Q");
  EXPECT_EQ(d.words[2].value, 500);
  EXPECT_STREQ(language.fragmentAliases[0].alias, "pa");
  EXPECT_TRUE(language.fragmentAliases[0].words.empty());
  // A lower-case "finmot" ends the words; a long name is cut to 9.
  const FragmentDescription& e = language.fragmentDescriptions[1];
  EXPECT_STREQ(e.name, "longnameb");
  ASSERT_EQ(e.words.size(), 3u);
  EXPECT_STREQ(e.words[1].word, "b");
  // Reading again starts from empty arrays.
  ReadConfig("DebutFragment Nom x FinFragment FinFichier");
  EXPECT_EQ(language.fragmentDescriptions.size(), 1u);
  EXPECT_TRUE(language.fragmentAliases.empty());
}

TEST_F(FragmentConfig, TextsCutShortKeepWhatWasRead) {
  const struct {
    const char* text;
    size_t words;  // "Q" included
  } cases[] = {
      {"DebutFragment Nom x DebutMot a 1 b", 3},  // b without its value: 0
      {"DebutFragment DebutMot", 1},
      {"DebutFragment Nom", 1},
      {"DebutFragment TypeLocalisation", 1},
  };
  for (const auto& c : cases) {
    ReadConfig(c.text);
    ASSERT_EQ(language.fragmentDescriptions.size(), 1u) << c.text;
    EXPECT_EQ(language.fragmentDescriptions[0].words.size(), c.words) << c.text;
  }
}

TEST_F(FragmentConfig, AMissingConfigurationIsReported) {
  EXPECT_FALSE(LoadFragmentConfig("/nonexistent/x-config.txt", &language));
  EXPECT_TRUE(LoadFragmentList("/nonexistent/x-list.txt", &language));
  EXPECT_EQ(language.fragmentList, nullptr);
}

TEST(FragmentList, BlocksFillOneList) {
  Handle text = TextHandle(
      "FragmentListStart DebutFragment ID \"a\" NbSpectre 1 TailleSpectre 1 DebutDataSpectre 3 FinFragment "
      "FragmentListEnd\nnoise DebutFragment ID \"skipped\" FinFragment\n"
      "FragmentListStart DebutFragment ID \"b\" PRM_F1 Val 1 FinPrm FinFragment FragmentListEnd");
  Handle list = ReadFragmentListBlocks(text);
  DisposeHandle(text);
  ASSERT_EQ(FragmentCount(list), 2);
  EXPECT_STREQ(FragmentAt(list, 0)->ID, "a");
  EXPECT_EQ(FragmentAt(list, 0)->stepLength, 256);
  EXPECT_EQ(reinterpret_cast<const float*>(*FragmentAt(list, 0)->spectrum)[0], 3.0f);
  EXPECT_STREQ(FragmentAt(list, 1)->ID, "b");
  EXPECT_EQ(FragmentAt(list, 1)->form, 1);
  FreeFragmentHandle(&list);
}

TEST(FragmentList, EveryLanguagesListIsGatheredInTableOrder) {
  ASSERT_EQ(LoadSingLanguagesIn((std::string(KORVALIN_FIXTURES) + "/sing-languages").c_str()), 3);
  const char* ids[] = {"one", "two"};
  for (int i = 0; i < 2; ++i) {
    Handle text = TextHandle(std::string("FragmentListStart DebutFragment ID \"") + ids[i] +
                             "\" FinFragment FragmentListEnd");
    SingLanguageTable[static_cast<size_t>(2 * i)].fragmentList = ReadFragmentListBlocks(text);
    DisposeHandle(text);
  }
  Handle all = NewHandle(0);
  EXPECT_TRUE(CollectLanguageFragments(all));
  ASSERT_EQ(FragmentCount(all), 2);
  EXPECT_STREQ(FragmentAt(all, 0)->ID, "one");
  EXPECT_STREQ(FragmentAt(all, 1)->ID, "two");
  EXPECT_FALSE(CollectLanguageFragments(nullptr));
  DisposeHandle(all);  // the records' spectra stay the languages'
  FreeSingLanguages();
}

}  // namespace fragment_config_test
