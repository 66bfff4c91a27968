// Phonetic element tables (".p2f" files and phoneme-to-fragment tables)
// and the lookups on them: by symbol, by SAMPA name, a fragment named
// directly, and the first voiced fragment of a list of symbols.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "engine/model/staff_header.h"
#include "tests/audio_voice/phonetic_language.h"
#include "toolbox/core/memory.h"

namespace phonetic_elements_test {

using phonetic_language::FileOf;
using phonetic_language::Languages;
using phonetic_language::NewLanguage;
using phonetic_language::Reports;

std::vector<PhoneticElement> Table(const std::string& text, bool p2f) {
  Languages languages;
  SingLanguage* language = NewLanguage("fre-0");
  FILE* file = FileOf(text);
  ReadElementTable(file, language, p2f);
  std::fclose(file);
  return language->phoneticElements;
}

const PhoneticElement* Named(const std::vector<PhoneticElement>& table, const char* name) {
  for (const PhoneticElement& element : table) {
    if (std::strcmp(element.sampaName, name) == 0) return &element;
  }
  return nullptr;
}

std::vector<std::string> Fragments(const PhoneticElement& element) {
  std::vector<std::string> names;
  for (int i = 0; i < kElementFragmentSlots && element.fragmentNames[i][0] != 0; ++i) {
    names.emplace_back(element.fragmentNames[i], strnlen(element.fragmentNames[i], kFragmentNameSize));
  }
  return names;
}

struct LutCase {
  const char* name;
  char16_t symbol;
  char16_t halfSymbol;
};

// Names of one character are their own symbols; longer ones are numbered
// from 128 in file order, their half symbol their first character.
TEST(PhonemeFragmentTable, LongNamesAreNumberedFrom128) {
  const std::vector<PhoneticElement> table = Table("a A1\nE~ E N\n# o~ comment\no~ O N\np P\n", false);
  const LutCase cases[] = {{"a", u'a', u'a'}, {"E~", 128, u'E'}, {"o~", 129, u'o'}, {"p", u'p', u'p'}};
  ASSERT_EQ(table.size(), 4u);
  for (const LutCase& c : cases) {
    const PhoneticElement* element = Named(table, c.name);
    ASSERT_NE(element, nullptr) << c.name;
    EXPECT_EQ(element->symbol, c.symbol) << c.name;
    EXPECT_EQ(element->halfSymbol, c.halfSymbol) << c.name;
  }
  EXPECT_EQ(Fragments(*Named(table, "E~")), (std::vector<std::string>{"E", "N"}));
}

TEST(P2fFile, LineGivesSymbolsNameExampleAndFragments) {
  const std::vector<PhoneticElement> table = Table("a a a [cat] X Y # note\n_ _ _ [] Q\n", true);
  ASSERT_EQ(table.size(), 2u);
  const PhoneticElement& a = *Named(table, "a");
  EXPECT_EQ(a.symbol, u'a');
  EXPECT_EQ(a.halfSymbol, u'a');
  EXPECT_EQ(std::u16string(a.exampleWord), u"cat");
  EXPECT_EQ(Fragments(a), (std::vector<std::string>{"X", "Y"}));
  const PhoneticElement& space = *Named(table, "_");
  EXPECT_EQ(space.symbol, u' ');
  EXPECT_EQ(space.halfSymbol, u' ');
}

struct BadLineCase {
  const char* name;
  std::string line;
  size_t elements;
  const char* reported;
};

TEST(P2fFile, BadLinesAreReportedAndReadingGoesOn) {
  std::string forty = "f f f";
  for (int i = 0; i < 40; ++i) forty += " F" + std::to_string(i);
  const BadLineCase cases[] = {
      {"symbol of two units", "ab a a X\n", 0, "Character Syphomy too long in .p2f"},
      {"half symbol of two units: kept with its symbol", "a ab a X\n", 1, "Character half-Syphomy too long in .p2f"},
      {"example of 64 units", "a a a [" + std::string(62, 'w') + "] X\n", 1, "Sample word too long in .p2f"},
      {"SAMPA name of four characters", "a a abcd X\n", 0, "longer than 3 characters"},
      {"forty fragment names", forty + "\n", 0, "More than 16 fragments"},
      // Cut into lines of 254 units: the first an element, the others
      // symbols too long.
      {"line of 100,000 units", "a a a " + std::string(100000, 'Z') + "\n", 1, nullptr},
  };
  for (const BadLineCase& c : cases) {
    Reports reports;
    const std::vector<PhoneticElement> table = Table(c.line + "b b b B\n", true);
    EXPECT_EQ(table.size(), c.elements + 1) << c.name;
    if (c.reported != nullptr) {
      EXPECT_EQ(Reports::Count(c.reported), 1) << c.name;
    }
  }
}

TEST(P2fFile, FragmentNamesAreCutToNineCharacters) {
  const std::vector<PhoneticElement> table = Table("a a a ABCDEFGHIJKL\n", true);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(Fragments(table[0]), (std::vector<std::string>{"ABCDEFGHI"}));
}

TEST(ElementTable, SortedLongestNameFirst) {
  const std::vector<PhoneticElement> table = Table("a\nE~\ntS_\nb\no~\ndZ_\ni\n", false);
  ASSERT_EQ(table.size(), 7u);
  size_t previous = 3;
  for (const PhoneticElement& element : table) {
    EXPECT_LE(std::strlen(element.sampaName), previous) << element.sampaName;
    previous = std::strlen(element.sampaName);
  }
}

// The extension chooses the form; an empty file empties the table; a
// missing one is reported and keeps it.
TEST(ElementTable, FilesByExtensionEmptyAndMissing) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("elements-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "table.P2F") << "x y z\n";
  std::ofstream(folder / "table.lut") << "x y z\n";
  std::ofstream(folder / "empty.p2f") << "";
  Languages languages;
  Reports reports;
  SingLanguage* language = NewLanguage("fre-0");
  LoadLanguageSampa((folder / "table.P2F").c_str(), language);
  ASSERT_EQ(language->phoneticElements.size(), 1u);
  EXPECT_STREQ(language->phoneticElements[0].sampaName, "z");
  LoadLanguageSampa((folder / "table.lut").c_str(), language);
  ASSERT_EQ(language->phoneticElements.size(), 1u);
  EXPECT_STREQ(language->phoneticElements[0].sampaName, "x");
  EXPECT_FALSE(ReadP2fFile((folder / "missing.p2f").c_str(), language));
  EXPECT_EQ(Reports::Count("File lut phoneme->fragment '"), 1);
  EXPECT_EQ(language->phoneticElements.size(), 1u);
  EXPECT_TRUE(ReadP2fFile((folder / "empty.p2f").c_str(), language));
  EXPECT_TRUE(language->phoneticElements.empty());
  fs::remove_all(folder);
}

// ---- Lookups ----

struct LookupLanguage : ::testing::Test {
  Languages languages;
  PhoneticContext context{};
  void SetUp() override {
    SingLanguage* language = NewLanguage("eng-0");
    FILE* file = FileOf("a A\naI A I\nI I\n@U SCHWA U\n");
    ReadElementTable(file, language, false);
    std::fclose(file);
  }
  void TearDown() override { DisposeHandle(context.fragments); }
};

TEST_F(LookupLanguage, DirectFragmentNames) {
  struct Case {
    const char16_t* text;
    const char* name;
    size_t stop;
  };
  const Case cases[] = {{u"+ASP+a", "ASP", 4}, {u"+ABCDEFGHIJKL+", "ABCDEFGHIJ", 13}, {u"+open", "open", 5}};
  for (const Case& c : cases) {
    const char16_t* at = c.text;
    const PhoneticElement* element = LookupPhoneticElement(&context, 3, &at);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->symbol, 0);
    EXPECT_EQ(Fragments(*element), std::vector<std::string>{c.name});
    EXPECT_EQ(static_cast<size_t>(at - c.text), c.stop);
  }
}

TEST_F(LookupLanguage, ElementsBySymbolAndBySampaName) {
  const char16_t text[] = {128, u'a', u'q', 0};
  const char16_t* at = text;
  const PhoneticElement* element = LookupPhoneticElement(&context, 3, &at);
  ASSERT_NE(element, nullptr);
  EXPECT_STREQ(element->sampaName, "aI");
  EXPECT_EQ(at, text + 1);
  EXPECT_STREQ(LookupPhoneticElement(&context, 3, &at)->sampaName, "a");
  EXPECT_EQ(LookupPhoneticElement(&context, 3, &at), nullptr);
  EXPECT_EQ(at, text + 2);
  at = text;
  EXPECT_EQ(LookupPhoneticElement(&context, 0, &at), nullptr);

  const char* sampa = "aIx";
  EXPECT_EQ(MatchElementBySampa(&context, 3, &sampa), 128);
  EXPECT_STREQ(sampa, "x");
  struct Case {
    const char* text;
    std::u16string symbols;
  };
  const Case cases[] = {{"aIx", u"\u0080"}, {"aIa", u"\u0080a"}, {"@UaI", u"\u0081\u0080"}, {"+ASP+", u"+ASP+"}, {"", u""}};
  for (const Case& c : cases) {
    char16_t symbols[16];
    ConvertSampaToSymbols(c.text, symbols, 16, &context, 3);
    EXPECT_EQ(std::u16string(symbols), c.symbols) << c.text;
  }
  char16_t small[3];
  ConvertSampaToSymbols("aIaIaI", small, 3, &context, 3);
  EXPECT_EQ(std::u16string(small), u"\u0080\u0080");
}

TEST_F(LookupLanguage, FirstVoicedFragmentIsOfTypeZero) {
  const char16_t aI[] = {128, 0};
  const char16_t iThenA[] = {u'I', u'a', 0};
  int32_t fragment = -1;
  EXPECT_FALSE(FindFirstVoicedFragment(&context, 3, aI, &fragment));  // no voice
  context.fragments = phonetic_language::VoiceFragments({{"A", 1}, {"I", 1}, {"X", 0}});
  EXPECT_FALSE(FindFirstVoicedFragment(&context, 3, aI, &fragment));
  DisposeHandle(context.fragments);
  context.fragments = phonetic_language::VoiceFragments({{"A", 1}, {"I", 0}});
  ASSERT_TRUE(FindFirstVoicedFragment(&context, 3, aI, &fragment));
  EXPECT_EQ(fragment, 1);
  DisposeHandle(context.fragments);
  // The first fragment of a name decides; the next symbol is tried after.
  context.fragments = phonetic_language::VoiceFragments({{"I", 2}, {"I", 0}, {"X", 0}, {"A", 0}});
  ASSERT_TRUE(FindFirstVoicedFragment(&context, 3, iThenA, &fragment));
  EXPECT_EQ(fragment, 3);
}

}  // namespace phonetic_elements_test
