// Compiling dictionary sources: entries expanded over their alternatives,
// values turned into element symbols, contexts balanced into patterns,
// rules sorted and grouped, and the entries that are refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "tests/audio_voice/phonetic_language.h"

namespace phonetic_conversion_rules_test {

using phonetic_language::Languages;
using phonetic_language::MakeLanguage;
using phonetic_language::Reports;

constexpr const char* kSampaTable = "a a a A\nb b b B\nk k k K\nS S S CH\nt t t T\nx x x X\n@ @ @ SCHWA\n";

// One compiled rule as the groups hold it.
struct Rule {
  int16_t width;
  char16_t letter;
  std::u16string pattern;
  std::u16string replacement;
  bool operator==(const Rule& other) const {
    return width == other.width && letter == other.letter && pattern == other.pattern &&
           replacement == other.replacement;
  }
};

std::ostream& operator<<(std::ostream& out, const Rule& rule) {
  out << rule.width << " " << static_cast<char>(rule.letter) << " ";
  for (char16_t c : rule.pattern) out << static_cast<char>(c);
  out << " ";
  for (char16_t c : rule.replacement) out << static_cast<char>(c);
  return out;
}

// Every rule in lookup storage order: groups, letters, patterns.
std::vector<Rule> Rules(const SingLanguage& language) {
  std::vector<Rule> rules;
  const LetterRuleGroup* groups = reinterpret_cast<const LetterRuleGroup*>(language.letterRuleGroups.data);
  for (uint32_t g = 0; g < language.letterRuleGroups.count; ++g) {
    const LetterRuleEntry* entries = reinterpret_cast<const LetterRuleEntry*>(groups[g].entries.data);
    for (uint32_t e = 0; e < groups[g].entries.count; ++e) {
      const LetterPattern* patterns = reinterpret_cast<const LetterPattern*>(entries[e].patterns.data);
      for (uint32_t p = 0; p < entries[e].patterns.count; ++p) {
        rules.push_back({groups[g].width, entries[e].letter, patterns[p].pattern, patterns[p].replacement});
      }
    }
  }
  return rules;
}

struct EntryCase {
  const char* name;
  const char* entries;
  std::vector<Rule> rules;
};

TEST(DictionaryCompilation, EntriesBecomeBalancedLetterRules) {
  const EntryCase cases[] = {
      {"prefix alternatives", "[a|b]c k", {{2, u'c', u"a.?", u"k"}, {2, u'c', u"b.?", u"k"}}},
      {"word end suffix", "ch[_] t S x", {{2, u'h', u"c.*", u"Sx"}, {4, u'c', u"??.h*", u"t"}}},
      {"word start prefix", "[_]ab a b", {{2, u'a', u"*.b", u"a"}, {4, u'b', u"*a.??", u"b"}}},
      {"stem alternatives", "a|b x", {{0, u'a', u".", u"x"}, {0, u'b', u".", u"x"}}},
      {"middle letters silent", "abc k", {{2, u'b', u"a.c", u""}, {4, u'a', u"??.bc", u"k"}, {4, u'c', u"ab.??", u""}}},
      {"stem underscore is a letter", "a_ a", {{2, u'_', u"a.?", u""}, {2, u'a', u"?._", u"a"}}},
      {"empty value: silent", "[_]h[_]", {{2, u'h', u"*.*", u""}}},
      {"value stops at an empty token", "k a++b", {{0, u'k', u".", u"a"}}},
  };
  for (const EntryCase& c : cases) {
    Languages languages;
    Reports reports;
    SingLanguage* language =
        MakeLanguage("fre-0", kSampaTable, true, std::string("$SAMPA\n$DATASTART\n") + c.entries + "\n", "");
    EXPECT_EQ(Rules(*language), c.rules) << c.name;
    EXPECT_TRUE(Reports::texts.empty()) << c.name;
  }
}

// Widths ascending, letters ascending, and of two rules of a letter the
// one whose pattern ends with '?' second, whatever the file's order.
TEST(DictionaryCompilation, RulesAreSortedAndGrouped) {
  Languages languages;
  SingLanguage* language = MakeLanguage("fre-0", kSampaTable, true,
                                        "$SAMPA\n$DATASTART\nba b a\nab a b\nb b\n[_]ab[_] x\nt t\n", "");
  const std::vector<Rule> expected = {
      {0, u'b', u".", u"b"},        {0, u't', u".", u"t"},        {2, u'a', u"?.b", u"a"},
      {2, u'a', u"b.?", u"a"},      {2, u'b', u"?.a", u"b"},      {2, u'b', u"a.?", u"b"},
      {4, u'a', u"**.b*", u"x"},    {4, u'b', u"*a.**", u""},
  };
  EXPECT_EQ(Rules(*language), expected);
  ASSERT_EQ(language->letterRuleGroups.count, 3u);
  const LetterRuleGroup* groups = reinterpret_cast<const LetterRuleGroup*>(language->letterRuleGroups.data);
  EXPECT_EQ(groups[0].entries.step, 2);  // letters of the group
  EXPECT_EQ(groups[1].entries.step, 2);
  const LetterRuleEntry* middle = reinterpret_cast<const LetterRuleEntry*>(groups[1].entries.data);
  EXPECT_EQ(middle[0].patterns.step, 2);  // rules of the letter
  EXPECT_EQ(std::u16string(language->letters), u"bat");
}

// Without "$SAMPA" the tokens are fragment names: the element whose whole
// sequence matches the longest run wins, the first of equals; elements
// without fragments never match.
TEST(DictionaryCompilation, FragmentNamesChooseTheLongestElement) {
  const char* table = "a A\naI A I\nI I\n@U SCHWA U\nU U\nq\n";
  struct Case {
    const char* value;
    std::u16string symbols;
  };
  const Case cases[] = {{"A I", u"\u0080"}, {"A+I+I", u"\u0080I"}, {"I A", u"Ia"}, {"SCHWA U U", u"\u0081U"}};
  for (const Case& c : cases) {
    Languages languages;
    Reports reports;
    SingLanguage* language =
        MakeLanguage("eng-0", table, false, std::string("$DATASTART\n[_]x[_] ") + c.value + "\n", "");
    const std::vector<Rule> rules = Rules(*language);
    ASSERT_EQ(rules.size(), 1u) << c.value;
    EXPECT_EQ(rules[0].replacement, c.symbols) << c.value;
  }
}

struct RefusedCase {
  const char* name;
  const char* entry;
  const char* reported;
};

// A refused entry is reported and dropped whole; the next one is compiled.
TEST(DictionaryCompilation, RefusedEntriesAreReportedAndDropped) {
  const std::string longKey = std::string(300, 'a') + " a";
  const RefusedCase cases[] = {
      {"unknown token", "[a|b]c k q", "can't convert k q into Sampa phonetic elements"},
      {"key of 300 letters", longKey.c_str(), "refused"},
      {"seven letters before", "[abcdefg]x x", "refused"},
      {"seven letters after", "xabcdefg x", "refused"},
      {"five symbols for the last letter", "x a+b+k+t+x", "refused"},
      {"token of 20 characters", "x aaaaaaaaaaaaaaaaaaaa", "token longer than 19"},
  };
  for (const RefusedCase& c : cases) {
    Languages languages;
    Reports reports;
    SingLanguage* language =
        MakeLanguage("fre-0", kSampaTable, true, std::string("$SAMPA\n$DATASTART\n") + c.entry + "\nt t\n", "");
    EXPECT_EQ(Rules(*language), (std::vector<Rule>{{0, u't', u".", u"t"}})) << c.name;
    EXPECT_EQ(Reports::Count(c.reported), 1) << c.name;
  }
  // Six letters a side and four symbols still fit.
  Languages languages;
  SingLanguage* language =
      MakeLanguage("fre-0", kSampaTable, true, "$SAMPA\n$DATASTART\n[abcdef]x a+b+k+t\n", "");
  EXPECT_EQ(Rules(*language), (std::vector<Rule>{{12, u'x', u"abcdef.??????", u"abkt"}}));
}

TEST(DictionaryCompilation, NoEntriesGiveNoGroups) {
  Languages languages;
  SingLanguage* language = MakeLanguage("fre-0", kSampaTable, true, "$SAMPA\n", "");
  EXPECT_EQ(language->letterRuleGroups.count, 0u);
}

// Loading a language folder compiles its source once the whole set-up file
// is read, whichever of "DICT" and "SAMPA" comes first.
TEST(DictionaryCompilation, LanguageFoldersCompileAfterTheirSetUp) {
  Languages languages;
  Reports reports;
  ASSERT_EQ(LoadSingLanguagesIn((std::string(KORVALIN_FIXTURES) + "/voice/languages").c_str()), 2);
  for (int16_t number : {1, 3}) {
    const SingLanguage* language = GetSingLanguage(number, true);
    ASSERT_NE(language, nullptr);
    EXPECT_GE(language->letterRuleGroups.count, 3u) << number;
    EXPECT_GE(language->phoneticElements.size(), 28u) << number;
  }
  EXPECT_STREQ(GetSingLanguage(1, true)->credits[1], "Korvalinteam");
  // The English source has one entry its table can't sound.
  EXPECT_EQ(Reports::Count("can't convert a U"), 1);
}

}  // namespace phonetic_conversion_rules_test
