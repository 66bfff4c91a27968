// Words to phonemes: letter rules matched widest context first, the
// letters no rule knows, and the post-processing of French (mute e,
// liaisons), English (contractions, linking r) and the apostrophe sign.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "engine/model/staff_header.h"
#include "tests/audio_voice/phonetic_language.h"
#include "toolbox/core/memory.h"

namespace word_phonemes_test {

using phonetic_language::Languages;
using phonetic_language::MakeLanguage;
using phonetic_language::Reports;

constexpr int16_t kFrench = 1;
constexpr int16_t kEnglish = 3;

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

struct Converted {
  bool ok;
  std::u16string slots;
  std::u16string prefix;
};

Converted Convert(PhoneticContext* context, int16_t language, const std::u16string& word,
                  const std::u16string& next = u"", const std::u16string& previous = u"",
                  const std::u16string& previousPhonemes = u"", const int16_t* syllables = nullptr) {
  std::vector<char16_t> slots(kPhonemeSlotsSize, u'#');
  char16_t prefix[kPhonemePrefixSize] = {u'#', 0};
  const bool ok = ConvertWordToPhonemes(context, language, word.c_str(), syllables, next.c_str(), previous.c_str(),
                                        previousPhonemes.c_str(), slots.data(), prefix);
  return {ok, slots.data(), prefix};
}

// The fixture languages: a French-like one in SAMPA names with its liaison
// and h-aspiré lists, an English-like one in fragment names.
struct FixtureLanguages : ::testing::Test {
  Languages languages;
  Reports reports;
  PhoneticContext context{};
  void SetUp() override {
    ASSERT_EQ(LoadSingLanguagesIn((std::string(KORVALIN_FIXTURES) + "/voice/languages").c_str()), 2);
  }
  void TearDown() override { DisposeHandle(context.fragments); }
  // The liaison sound in front of `word` after `previous`.
  std::u16string Liaison(const std::u16string& previous, const std::u16string& word) {
    const Converted before = Convert(&context, kFrench, previous);
    return Convert(&context, kFrench, word, u"", previous, before.slots).prefix;
  }
};

struct SlotCase {
  int16_t language;
  const char16_t* word;
  const char16_t* slots;
};

TEST_F(FixtureLanguages, LettersTakeTheWidestMatchingRule) {
  const SlotCase cases[] = {
      {kFrench, u"les", u"l   e       "},         // whole word before the letter rules
      {kFrench, u"LES  ", u"l   e       "},       // lower-cased, trailing spaces dropped
      {kFrench, u"chat", u"S       a       "},    // two letters, one sound
      {kFrench, u"taxi", u"t   a   ks  i   "},  // one letter, two sounds
      {kFrench, u"vent", u"v   a   ~       "},    // the word before the ending "ent"
      {kFrench, u"s\u0153ur", u"s   \u0153   y   R   "},  // a letter no rule knows keeps itself
      {kFrench, u"", u""},
      {kEnglish, u"time", u"t   \u0080   m       "},  // numbered element of a long name
      {kEnglish, u"the", u"D   @       "},
      {0, u"the", u"D   @       "},  // language 0 is English
  };
  for (const SlotCase& c : cases) {
    const Converted converted = Convert(&context, c.language, c.word, u"", u"", u"");
    EXPECT_TRUE(converted.ok);
    EXPECT_EQ(converted.slots, c.slots) << static_cast<int>(c.language);
    EXPECT_EQ(converted.prefix, u"");
  }
}

TEST_F(FixtureLanguages, WordsAreCutTo254Units) {
  const Converted converted = Convert(&context, kFrench, std::u16string(300, u'a'));
  EXPECT_EQ(converted.slots.size(), 4u * 254u);
}

TEST_F(FixtureLanguages, LanguageWithoutRulesIsReported) {
  SingLanguage* bare = phonetic_language::NewLanguage("ita-0");
  std::strcpy(bare->postprocessing, "FR");
  const Converted converted = Convert(&context, 7, u"ami");
  EXPECT_FALSE(converted.ok);
  EXPECT_EQ(converted.slots, u"            ");
  EXPECT_EQ(converted.prefix, u"");
  EXPECT_EQ(Reports::Count("Orvanel: can't found dictionary for language #7"), 1);
}

struct LiaisonCase {
  const char16_t* previous;
  const char16_t* word;
  const char16_t* prefix;
};

TEST_F(FixtureLanguages, FrenchLiaisons) {
  const LiaisonCase cases[] = {
      {u"tous", u"les", u""},        {u"tous", u"garçons", u"s"}, {u"tous", u"amis", u"s"},
      {u"les", u"amis", u"z"},       {u"Les", u"amis", u"z"},     {u"les", u"garçons", u""},
      {u"petit", u"ami", u"t"},      {u"grand", u"homme", u"t"},  {u"grand", u"héros", u""},
      {u"grand", u"ami", u"t"},      {u"font", u"a", u"t"},       {u"chantent", u"à", u"t"},
      {u"vent", u"a", u""},          {u"est", u"elle", u"t"},     {u"trop", u"aimé", u""},
      {u"cap", u"ami", u"p"},        {u"premier", u"ami", u"R"},  {u"hiver", u"ami", u""},
      {u"en", u"avant", u"n"},       {u"mon", u"ami", u"n"},      {u"bien", u"aimé", u"n"},
      {u"un", u"ami", u"n"},         {u"plein", u"air", u"n"},    {u"vin", u"ami", u""},
      {u"les", u"ou", u""},          {u"les", u"oui", u""},       {u"nuit", u"et", u"t"},
      {u"quand", u"il", u"t"},       {u"nez", u"ami", u"z"},      {u"deux", u"amis", u"z"},
  };
  for (const LiaisonCase& c : cases) {
    EXPECT_EQ(Liaison(c.previous, c.word), c.prefix) << Narrow(c.previous) << " " << Narrow(c.word);
  }
}

// The sound the previous word already ends with blocks its own liaison,
// and so does an "ent" sounded as a nasal.
TEST_F(FixtureLanguages, LiaisonNeedsAnUnsoundedLastLetter) {
  struct Case {
    const char16_t* previous;
    const char16_t* previousPhonemes;
    const char16_t* prefix;
  };
  const Case cases[] = {{u"les", u"l   e   s   ", u""},     {u"les", u"l   e   z   ", u""},
                        {u"cap", u"k   a   p   ", u""},     {u"petit", u"t   ", u""},
                        {u"chantent", u"a   ~   ", u""},     {u"chantent", u"a   t   ", u""},
                        {u"chantent", u"a   t       ", u"t"}, {u"les", u"l   e       ", u"z"}};
  for (const Case& c : cases) {
    const Converted converted = Convert(&context, kFrench, u"amis", u"", c.previous, c.previousPhonemes);
    EXPECT_EQ(converted.prefix, c.prefix) << Narrow(c.previous) << " " << Narrow(c.previousPhonemes);
  }
}

// In language 1 the e is sung ('?') unless another letter of its syllable
// sounds a fragment of type 0; other languages with the French step sing
// it always. An e between a vowel other than i and a vowel stays silent.
TEST_F(FixtureLanguages, FrenchMuteE) {
  const int16_t oneSyllable[] = {0, 0, 0};
  const int16_t threeSyllables[] = {0, 0, 1, 1, 2, 2};
  EXPECT_EQ(Convert(&context, kFrench, u"vie", u"", u"", u"", oneSyllable).slots, u"v   i   ?   ");
  EXPECT_EQ(Convert(&context, kFrench, u"le").slots, u"l   ?   ");
  context.fragments = phonetic_language::VoiceFragments({{"V", 1}, {"I1", 0}, {"T", 0}});
  EXPECT_EQ(Convert(&context, kFrench, u"vie", u"", u"", u"", oneSyllable).slots, u"v   i       ");
  EXPECT_EQ(Convert(&context, kFrench, u"le").slots, u"l   ?   ");
  EXPECT_EQ(Convert(&context, kFrench, u"petite", u"", u"", u"", threeSyllables).slots,
            u"p   @   t   i   t       ");
  DisposeHandle(context.fragments);
  context.fragments = phonetic_language::VoiceFragments({{"I1", 0}});
  EXPECT_EQ(Convert(&context, kFrench, u"petite", u"", u"", u"", threeSyllables).slots,
            u"p   @   t   i   t   ?   ");
}

struct EnglishCase {
  const char16_t* word;
  const char16_t* next;
  const char16_t* previousPhonemes;
  const char16_t* slots;
  const char16_t* prefix;
};

TEST_F(FixtureLanguages, EnglishContractionsAndLinkingR) {
  const EnglishCase cases[] = {
      {u"the", u"apple", u"", u"D   I   ", u""},
      {u"the", u"pear", u"", u"D   @       ", u""},
      {u"can", u"t", u"", u"k   A    n   ", u""},
      {u"don", u"t", u"", u"d   @U   n   ", u""},
      {u"won", u"t", u"", u"w   @U   n   ", u""},
      {u"can", u"re", u"", u"k   {   n   ", u""},
      {u"they", u"re", u"", u"d   e   ", u""},
      {u"you", u"re", u"", u"j   O   ", u""},
      {u"apple", u"", u"f   O   ?   ", u"{   p   p   l       ", u"r"},
      {u"apple", u"", u"f   O   ?       ", u"{   p   p   l       ", u"r"},
      {u"apple", u"", u"?   ", u"{   p   p   l       ", u""},
      {u"pear", u"", u"f   O   ?   ", u"p   i       r   ", u""},
  };
  for (const EnglishCase& c : cases) {
    const Converted converted = Convert(&context, kEnglish, c.word, c.next, u"x", c.previousPhonemes);
    EXPECT_EQ(converted.slots, c.slots);
    EXPECT_EQ(converted.prefix, c.prefix);
  }
}

// "HEB": an apostrophe becomes a sung vowel when its syllable holds a
// voiced sound.
TEST(ApostropheSign, SungWhereTheSyllableIsVoiced) {
  Languages languages;
  MakeLanguage("heb-0", "m m m M\nb b b B\n' ' ' Q\n", true, "$SAMPA\n$DATASTART\nm m\nb b\nh '\n", "HEB");
  const int16_t number = SingLanguageCodeNumber("heb-0");
  const int16_t syllables[] = {0, 0, 1, 1};
  PhoneticContext context{};
  EXPECT_EQ(Convert(&context, number, u"mhbh", u"", u"", u"", syllables).slots, u"m   '   b   '   ");
  context.fragments = phonetic_language::VoiceFragments({{"M", 0}});
  EXPECT_EQ(Convert(&context, number, u"mhbh", u"", u"", u"", syllables).slots, u"m   ?   b   '   ");
  DisposeHandle(context.fragments);
}

TEST(LetterContext, WindowsAndPatterns) {
  struct Case {
    const char16_t* word;
    int32_t position;
    int16_t width;
    const char16_t* window;
  };
  const Case cases[] = {{u"chat", 0, 4, u"**.ha"}, {u"chat", 3, 4, u"ha.**"}, {u"chat", 1, 3, u"c.at"},
                        {u"a", 0, 0, u"."},        {u"ab", 1, 12, u"*****a.******"}};
  for (const Case& c : cases) {
    char16_t window[kLetterPatternUnits + 1];
    BuildLetterContext(c.word, c.position, c.width, window);
    EXPECT_EQ(std::u16string(window), c.window);
  }
  Languages languages;
  SingLanguage* language = phonetic_language::NewLanguage("fre-0");
  std::FILE* file = phonetic_language::FileOf("#T 4 0\n#Lh 0\n*c.a? x\n?c.?? y\n??.?t z\n#T 14 0\n#Lh 0\n. w\n");
  ASSERT_TRUE(ReadCompiledDictionary(file, language));
  std::fclose(file);
  const LetterRuleGroup* groups = reinterpret_cast<const LetterRuleGroup*>(language->letterRuleGroups.data);
  const struct {
    const char16_t* word;
    int32_t position;
    const char16_t* replacement;
  } matches[] = {{u"chat", 1, u"x"}, {u"achat", 2, u"y"}, {u"hot", 0, u"z"}, {u"ht", 0, nullptr}, {u"ahut", 1, u"z"}};
  for (const auto& m : matches) {
    const char16_t* replacement = nullptr;
    EXPECT_EQ(MatchLetterRule(&groups[0], m.word, m.position, &replacement), m.replacement != nullptr);
    if (m.replacement != nullptr) {
      EXPECT_EQ(std::u16string(replacement), m.replacement);
    }
    EXPECT_FALSE(MatchLetterRule(&groups[1], m.word, m.position, &replacement));  // wider than any pattern
  }
}

TEST(WordHelpers, EndingsLinesAndLetters) {
  EXPECT_TRUE(TextEndsWith(u"petit", "it"));
  EXPECT_TRUE(TextEndsWith(u"it", "it"));
  EXPECT_FALSE(TextEndsWith(u"t", "it"));
  EXPECT_FALSE(TextEndsWith(u"petit ", "it"));
  const std::u16string text = u"\r\n\nab\r\ncd\n" + std::u16string(300, u'x');
  char16_t line[kMaxPhonemeWord + 1];
  int32_t length = 0;
  std::vector<std::u16string> lines;
  for (int32_t at = 0; at < static_cast<int32_t>(text.size());) {
    at = ReadTextLine(text.data(), at, static_cast<int32_t>(text.size()), line, &length);
    lines.emplace_back(line, static_cast<size_t>(length));
  }
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"ab", u"cd", std::u16string(254, u'x'), std::u16string(46, u'x')}));
  Languages languages;
  SingLanguage* language = phonetic_language::NewLanguage("fre-0");
  EXPECT_TRUE(IsLanguageLetter(language, u'Q'));
  EXPECT_TRUE(IsLanguageLetter(language, u'\u00df'));
  EXPECT_TRUE(IsLanguageLetter(language, u'\u1ebd'));
  EXPECT_FALSE(IsLanguageLetter(language, u'-'));
  EXPECT_FALSE(IsLanguageLetter(language, 0));
  AddLanguageLetter(language, u'-');
  EXPECT_TRUE(IsLanguageLetter(language, u'-'));
  EXPECT_FALSE(IsLanguageLetter(language, u'Q'));
}

}  // namespace word_phonemes_test
