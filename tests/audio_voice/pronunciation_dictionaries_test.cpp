// Pronunciation dictionaries: compiled files read into letter-rule groups,
// sources whose header fills the language and whose entries are kept, the
// choice between the two by extension, and damaged files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "tests/audio_voice/phonetic_language.h"

namespace pronunciation_dictionaries_test {

using phonetic_language::FileOf;
using phonetic_language::Languages;
using phonetic_language::NewLanguage;
using phonetic_language::Reports;

// Feeds small texts to the dictionary readers and inspects the SingLanguage they fill. Compiled
// text ends up in letterRuleGroups, a nesting of groups, letter entries and patterns held as raw
// bytes that the accessors cast. Source text fills header fields and dictionarySource. NewLanguage
// appends to the shared SingLanguageTable, so a Languages object stands before it in each test to
// free the table at scope end. The accessors check no index, so the caller must know the count
// first.
const LetterRuleGroup& GroupAt(const SingLanguage& language, uint32_t g) {
  return reinterpret_cast<const LetterRuleGroup*>(language.letterRuleGroups.data)[g];
}
const LetterRuleEntry& EntryAt(const LetterRuleGroup& group, uint32_t e) {
  return reinterpret_cast<const LetterRuleEntry*>(group.entries.data)[e];
}
const LetterPattern& PatternAt(const LetterRuleEntry& entry, uint32_t p) {
  return reinterpret_cast<const LetterPattern*>(entry.patterns.data)[p];
}

// Passes on the reader's own result, which the damage cases need, since false can still leave
// groups in the language.
bool ReadCompiled(SingLanguage* language, const std::string& text) {
  FILE* file = FileOf(text);
  const bool read = ReadCompiledDictionary(file, language);
  std::fclose(file);
  return read;
}

// Returns nothing: callers judge the reading by the language's fields.
void ReadSource(SingLanguage* language, const std::string& text) {
  FILE* file = FileOf(text);
  ReadDictionarySource(file, language);
  std::fclose(file);
}

// The key and value pairs of the language's source.
std::vector<std::string> SourcePairs(const SingLanguage& language) {
  std::vector<std::string> pairs;
  const std::vector<char>& bytes = language.dictionarySource;
  // Strings lie end to end, each closed by a zero byte, so a step is the length plus one: "ab" at
  // 0 is followed by "x y" at 3. An empty value still takes its one byte and comes out as an empty
  // string, which keeps keys and values in step.
  for (size_t at = 0; at < bytes.size();) {
    pairs.emplace_back(bytes.data() + at);
    at += pairs.back().size() + 1;
  }
  return pairs;
}

// What a text with one group, one letter and one pattern must give. The #T line supplies width and
// entryStep, the #L line letter and patternStep.
struct CompiledCase {
  const char* text;
  int16_t width;
  uint16_t entryStep;
  char16_t letter;
  uint16_t patternStep;
  const char16_t* pattern;
  const char16_t* replacement;
};

// The growth hints of the group and letter lines, 0 or less taking the
// defaults.
TEST(CompiledDictionary, GroupAndLetterLinesGiveTheirWidthsAndSteps) {
  // Hints of 0, -3 and -1 fall back to 64 for entries and 256 for patterns, while 10 and 7 are
  // kept. The rows also vary the form: CRLF endings, blanks and tabs round the fields, a comment
  // line before the pattern, and a two-byte UTF-8 letter that must become one unit.
  const CompiledCase cases[] = {
      {"#T 4 0\n#La 0\n??.b* a\n", 4, 64, u'a', 256, u"??.b*", u"a"},
      {"#T 2 10\r\n#Lb 7\r\n  a.?\t b  \r\n", 2, 10, u'b', 7, u"a.?", u"b"},
      {"#T 6 -3\n#Lc -1\n# a comment\n***.ch* S\n", 6, 64, u'c', 256, u"***.ch*", u"S"},
      {"#T 0 0\n#L\xc3\xa9 0\n. e\n", 0, 64, u'\u00e9', 256, u".", u"e"},
  };
  for (const CompiledCase& c : cases) {
    Languages languages;
    SingLanguage* language = NewLanguage("fre-0");
    EXPECT_TRUE(ReadCompiled(language, c.text)) << c.text;
    // Asserted rather than expected, because GroupAt would read past the array if the group were
    // not there.
    ASSERT_EQ(language->letterRuleGroups.count, 1u) << c.text;
    const LetterRuleGroup& group = GroupAt(*language, 0);
    EXPECT_EQ(group.width, c.width) << c.text;
    EXPECT_EQ(group.entries.step, c.entryStep) << c.text;
    ASSERT_EQ(group.entries.count, 1u) << c.text;
    const LetterRuleEntry& entry = EntryAt(group, 0);
    EXPECT_EQ(entry.letter, c.letter) << c.text;
    EXPECT_EQ(entry.patterns.step, c.patternStep) << c.text;
    ASSERT_EQ(entry.patterns.count, 1u) << c.text;
    EXPECT_EQ(std::u16string(PatternAt(entry, 0).pattern), c.pattern) << c.text;
    EXPECT_EQ(std::u16string(PatternAt(entry, 0).replacement), c.replacement) << c.text;
  }
}

// Groups and letters keep the file's order; a new group ends the letter.
TEST(CompiledDictionary, KeepsTheOrderOfGroupsLettersAndPatterns) {
  Languages languages;
  SingLanguage* language = NewLanguage("fre-0");
  // The letter a occurs in both groups. Its second line must open a new entry in the second group,
  // which then holds two patterns of its own, and leave the first group at its two letters.
  ASSERT_TRUE(ReadCompiled(language, "#T 0 0\n#La 0\n. a\n#Lb 0\n. b\n#T 2 0\n#La 0\n?.* @\na.? x\n"));
  ASSERT_EQ(language->letterRuleGroups.count, 2u);
  EXPECT_EQ(GroupAt(*language, 0).entries.count, 2u);
  EXPECT_EQ(EntryAt(GroupAt(*language, 0), 1).letter, u'b');
  const LetterRuleEntry& late = EntryAt(GroupAt(*language, 1), 0);
  ASSERT_EQ(late.patterns.count, 2u);
  EXPECT_EQ(std::u16string(PatternAt(late, 1).pattern), u"a.?");
  // Only the groups go; the language stays in the table, so count and pointer must both be reset
  // for later use.
  FreeLetterRuleGroups(language);
  EXPECT_EQ(language->letterRuleGroups.count, 0u);
  EXPECT_EQ(language->letterRuleGroups.data, nullptr);
}

// The result and what is kept are independent: a false result can leave a group and its pattern in
// place, and a cut replacement is reported although the result is true.
struct BrokenCase {
  const char* name;
  std::string text;
  bool result;
  uint32_t groups;       // what stays read
  uint32_t patterns;     // of the first letter of the first group
  const char* reported;  // part of a report, or null
};

TEST(CompiledDictionary, DamagedFilesAreReportedAndKeepWhatWasRead) {
  // The first two cases show that a line out of order ends the reading: the valid lines after it
  // add nothing. An overlong pattern is only skipped, so the ". a" after it is the one pattern
  // counted, yet the result is still false.
  const BrokenCase cases[] = {
      {"letter before group", "#La 0\n#T 2 0\n#Lb 0\n. b\n", false, 0, 0, "letter line before any group"},
      {"pattern before letter", "#T 2 0\n. b\n#Lb 0\n. b\n", false, 1, 0, "pattern line before any letter"},
      {"long replacement kept cut", "#T 0 0\n#La 0\n. abcdef\n", true, 1, 1, "LitDico: debordement de phonetique"},
      {"300-unit pattern refused", "#T 0 0\n#La 0\n" + std::string(300, 'x') + " a\n. a\n", false, 1, 1,
       "longer than 13 units refused"},
      {"100,000-byte line", "#T 0 0\n#La 0\n. a\n" + std::string(100000, 'y') + "\n", false, 1, 1, "refused"},
      {"empty file", "", true, 0, 0, nullptr},
  };
  for (const BrokenCase& c : cases) {
    Languages languages;
    Reports reports;
    SingLanguage* language = NewLanguage("fre-0");
    EXPECT_EQ(ReadCompiled(language, c.text), c.result) << c.name;
    ASSERT_EQ(language->letterRuleGroups.count, c.groups) << c.name;
    // A group without letters has no entry to index. The pattern-before-letter case comes this
    // way, and its expected count must then be 0.
    if (c.groups > 0 && GroupAt(*language, 0).entries.count > 0) {
      EXPECT_EQ(EntryAt(GroupAt(*language, 0), 0).patterns.count, c.patterns) << c.name;
    } else {
      EXPECT_EQ(c.patterns, 0u) << c.name;
    }
    // One report or more is enough here; the next test pins the exact number for a cut
    // replacement.
    if (c.reported != nullptr) {
      EXPECT_EQ(Reports::Count(c.reported) > 0, true) << c.name;
    }
  }
}

TEST(CompiledDictionary, ReplacementCutToFourUnitsWithItsReport) {
  Languages languages;
  Reports reports;
  SingLanguage* language = NewLanguage("fre-0");
  ASSERT_TRUE(ReadCompiled(language, "#T 0 0\n#La 0\n. abcdef\n"));
  // Six units go in and the first four stay; the two lost units make one report, not two.
  EXPECT_EQ(std::u16string(PatternAt(EntryAt(GroupAt(*language, 0), 0), 0).replacement), u"abcd");
  EXPECT_EQ(Reports::Count("LitDico: debordement de phonetique"), 1);
}

struct SourceCase {
  const char* name;
  std::string text;
  std::vector<std::string> pairs;
};

TEST(DictionarySource, EntriesOfTheDataSectionAreKeptAsPairs) {
  // A run of blanks and equals signs is one separator, but blanks inside a value stay, as in "x
  // y". A repeated key is kept twice, and a key alone gets an empty value. The end of the file
  // closes a section without $DATAEND. A refused line drops out by itself, so "ab c" after it is
  // still read.
  const SourceCase cases[] = {
      {"equals and space alike", "$DATASTART\nab=x y\nab x y\n   cd  ==  z\n$DATAEND\n",
       {"ab", "x y", "ab", "x y", "cd", "z"}},
      {"value after a tab is empty", "$DATASTART\nab=\tx\n$DATAEND\n", {"ab", ""}},
      {"outside the data section", "ab x\n$DATASTART\ncd y\n$DATAEND\nef z\n", {"cd", "y"}},
      {"comments and empty lines", "$DATASTART\n# ab x\n\n\r\nh\n$DATAEND\n", {"h", ""}},
      {"unknown dollar key is an entry", "$DATASTART\n$XY z\n", {"$XY", "z"}},
      {"key of 1025 bytes refused", "$DATASTART\n" + std::string(1025, 'k') + " v\nab c\n", {"ab", "c"}},
      {"line of 100,000 bytes refused", "$DATASTART\n" + std::string(100000, 'k') + "\nab c\n", {"ab", "c"}},
  };
  for (const SourceCase& c : cases) {
    Languages languages;
    Reports reports;
    SingLanguage* language = NewLanguage("fre-0");
    ReadSource(language, c.text);
    EXPECT_EQ(SourcePairs(*language), c.pairs) << c.name;
  }
}

TEST(DictionarySource, HeaderKeysFillTheLanguage) {
  Languages languages;
  SingLanguage* language = NewLanguage("fre-0");
  // Earlier text in both fields tells appending from replacing: the credit must survive in front
  // of the new ones, the name must not.
  std::strcpy(language->credits[1], "Set-up credit. ");
  std::strcpy(language->names[1], "Old name");
  // EN keys go to index 1 and FR keys to index 0. Repeated author and comment lines are joined
  // with nothing between them.
  ReadSource(language,
             "$ENAUTHOR First\n$ENAUTHOR=Second\n$ENTITLE New name\n$FRTITLE Nouveau\n$FRCOMMENT a\n$FRCOMMENT b\n"
             "$CHARSET ab\xc3\xa9\n$SAMPA\n$PROCESSUNBREAKABLESPACE\n");
  EXPECT_STREQ(language->credits[1], "Set-up credit. FirstSecond");
  EXPECT_STREQ(language->names[1], "New name");
  EXPECT_STREQ(language->names[0], "Nouveau");
  EXPECT_STREQ(language->comments[0], "ab");
  EXPECT_EQ(std::u16string(language->letters), u"ab\u00e9");
  EXPECT_EQ(language->dictionaryInSampa, 1);
  // Only the lowest bit is compared, so other flags may be set without failing the test.
  EXPECT_EQ(language->dictionaryFlags & 1u, 1u);
  EXPECT_TRUE(language->dictionarySource.empty());
}

// Appended credits stop at the field's 1023 bytes.
TEST(DictionarySource, LongCreditsStayInTheirField) {
  Languages languages;
  Reports reports;
  SingLanguage* language = NewLanguage("fre-0");
  std::string text;
  // The first 1000 bytes fit; the second line has room for 23 more, and the remaining lines for
  // none.
  for (int i = 0; i < 5; ++i) text += "$ENAUTHOR " + std::string(1000, 'c') + "\n";
  ReadSource(language, text);
  EXPECT_EQ(std::strlen(language->credits[1]), 1023u);
}

// The extension "dic" in any case is a compiled dictionary; any other
// name, or none, a source. Missing files change nothing.
TEST(LanguageDictionary, ExtensionChoosesTheReader) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("dictionaries-" + std::to_string(::getpid()));
  fs::create_directories(folder / "with.dot");
  const std::string compiled = "#T 0 0\n#La 0\n. a\n";
  const std::string source = "$DATASTART\na a\n";
  struct Case {
    const char* name;
    const std::string* text;
    uint32_t groups;
    size_t sourceBytes;
  };
  // The folder "with.dot" checks that a dot in the path before the file name is not taken for an
  // extension. The 4 source bytes are "a" and "a", each with its zero.
  const Case cases[] = {{"french.DIC", &compiled, 1, 0},
                        {"french.dic", &compiled, 1, 0},
                        {"french", &source, 0, 4},
                        {"with.dot/french", &source, 0, 4},
                        {"french.txt", &source, 0, 4}};
  for (const Case& c : cases) {
    Languages languages;
    SingLanguage* language = NewLanguage("fre-0");
    const fs::path path = folder / c.name;
    // The unnamed stream is destroyed at the end of this statement, so the file is written out and
    // closed before it is loaded.
    std::ofstream(path, std::ios::binary) << *c.text;
    LoadLanguageDictionary(path.c_str(), language);
    EXPECT_EQ(language->letterRuleGroups.count, c.groups) << c.name;
    EXPECT_EQ(language->dictionarySource.size(), c.sourceBytes) << c.name;
  }
  Languages languages;
  SingLanguage* language = NewLanguage("fre-0");
  // The two readers answer a missing file differently, false here and true for the header, but
  // neither may add a group.
  EXPECT_FALSE(LitDico((folder / "missing.dic").c_str(), language));
  EXPECT_TRUE(ReadDictionaryHeader((folder / "missing").c_str(), language));
  EXPECT_EQ(language->letterRuleGroups.count, 0u);
  fs::remove_all(folder);
}

// Seeded random bytes, and random damage of good files, through every
// reader of the language's files and the compilation.
TEST(LanguageFiles, DamagedBytesNeverCrashTheReaders) {
  const std::string good[] = {
      "#T 2 0\n#La 0\n?.b a\n#T 4 300\n#Lb 2\n??.a* b\n",
      "$SAMPA\n$DATASTART\n[_|a]ch[e|_] S\na a\nx k+s\n",
      "a a a [patte] A1 A2\n~ ~ ~ NAS\n",
      "a A\nE~ E N\no~ O N\n",
  };
  // The fixed seed gives the same bytes in every run, so a failing round can be repeated.
  std::mt19937 random(138);
  for (int round = 0; round < 200; ++round) {
    std::string bytes = good[round % 4];
    // Every fifth round is pure noise of 0 to 599 bytes. The others overwrite 1 to 12 bytes of a
    // sample, since n counts down to 0 inclusive.
    if (round % 5 == 0) {
      bytes.resize(random() % 600);
      for (char& c : bytes) c = static_cast<char>(random());
    } else {
      for (int n = static_cast<int>(random() % 12); n >= 0; --n) bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    Languages languages;
    Reports reports;
    SingLanguage* language = NewLanguage("fre-0");
    ReadCompiled(language, bytes);
    FILE* file = FileOf(bytes);
    // The flag follows the round's parity, so the third sample is read with true and the fourth
    // with false.
    ReadElementTable(file, language, round % 2 == 0);
    std::fclose(file);
    // The added first line puts the damaged bytes inside the data section, where they can become
    // entries for the compilation below.
    ReadSource(language, "$DATASTART\n" + bytes);
    CompileDictionarySource(language);
    for (const PhoneticElement& element : language->phoneticElements) EXPECT_NE(element.symbol, 0);
  }
}

}  // namespace pronunciation_dictionaries_test
