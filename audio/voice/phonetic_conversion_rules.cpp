// Compiling a dictionary source: every entry spells a piece of a word with
// optional prefixes and suffixes and its pronunciation; every letter of the
// piece becomes a rule with a context balanced on both sides, and the rules
// are grouped by context width, then by letter.
#include <algorithm>
#include <cstring>
#include <string>

#include "audio/voice/phonetics.h"
#include "audio/voice/sing_languages.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/text_charsets.h"

namespace {

// Walks the key and value strings of a language's dictionary source and rebuilds its letter rule
// groups. Each key is split into its prefix, stem and suffix alternatives, and ConvertToSampa
// turns every combination into flat rules by way of the language's phonetic elements, so that
// table has to be loaded first. The rules collected over the whole source are then sorted, counted
// backwards and copied into nested arrays: groups by width, entries by letter, patterns in sorted
// order. The flat list lives only during the compile; the language keeps the arrays.
constexpr size_t kMaxPiece = 1023;
constexpr size_t kMaxValueTokens = 100;
constexpr size_t kMaxValueToken = 19;
// Six units on each side and the '.' between them fill the 13 units of a stored pattern.
constexpr size_t kMaxContextSide = kLetterPatternUnits / 2;

// Splits at '|' and keeps empty pieces. An empty text gives one empty piece, so an entry without
// prefixes or suffixes still goes once through the nested loops of CompileDictionarySource.
std::vector<std::string> Alternatives(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    pieces.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return pieces;
    start = bar + 1;
  }
}

std::string Boundaries(std::string piece) {
  std::replace(piece.begin(), piece.end(), '_', '*');
  return piece;
}

std::u16string Utf16(const std::string& text) {
  int32_t units = 0;
  char16_t* converted = Utf8ToUtf16(text.c_str(), 0, static_cast<int32_t>(text.size()), &units);
  if (converted == nullptr) return {};
  std::u16string result(converted, static_cast<size_t>(units));
  DisposeTempPtr(reinterpret_cast<Ptr>(converted));
  return result;
}

// A ten-character name fills its slot without a terminating zero, so the length has to be bounded
// by the slot.
std::string FragmentName(const char* slot) { return std::string(slot, strnlen(slot, kFragmentNameSize)); }

int FragmentCount(const PhoneticElement& element) {
  int n = 0;
  while (n < kElementFragmentSlots && element.fragmentNames[n][0] != 0) ++n;
  return n;
}

// The element symbols of the value's tokens; false when a token fits no
// element.
bool ConvertTokens(const SingLanguage& language, const std::vector<std::string>& tokens, std::u16string* symbols) {
  // An empty token ends the conversion successfully: an empty value gives no symbols, and a
  // trailing space after the last token does no harm.
  size_t t = 0;
  while (t < tokens.size() && !tokens[t].empty()) {
    const PhoneticElement* chosen = nullptr;
    int consumed = 0;
    if (language.dictionaryInSampa != 0) {
      for (const PhoneticElement& element : language.phoneticElements) {
        if (tokens[t] == element.sampaName) {
          chosen = &element;
          consumed = 1;
          break;
        }
      }
    } else {
      // The element matching the most tokens wins, and on a tie the earlier one stays. With tokens
      // a, b, c, an element with fragments a, b beats one with only a, and the next round starts
      // at c.
      for (const PhoneticElement& element : language.phoneticElements) {
        const int n = FragmentCount(element);
        if (n == 0 || n <= consumed || t + static_cast<size_t>(n) > tokens.size()) continue;
        int k = 0;
        while (k < n && FragmentName(element.fragmentNames[k]) == tokens[t + static_cast<size_t>(k)]) ++k;
        if (k == n) {
          chosen = &element;
          consumed = n;
        }
      }
    }
    if (chosen == nullptr) return false;
    symbols->push_back(chosen->symbol);
    t += static_cast<size_t>(consumed);
  }
  return true;
}

void Pad(std::u16string* side, size_t length, char16_t pad, bool front) {
  while (side->size() < length) side->insert(front ? side->begin() : side->end(), pad);
}

std::u16string WholeText(const char16_t* units) { return std::u16string(units); }

}  // namespace

bool ConvertToSampa(std::vector<CompiledRule>* collector, SingLanguage* language, const char* prefix,
                    const char* stem, const char* suffix, const char* value) {
  std::vector<std::string> tokens;
  const std::string text = value;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '+' || text[i] == ' ') {
      tokens.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // Checked before the Mac Roman conversion, so the length limit counts the bytes of the token as
  // passed in.
  const bool longToken = std::any_of(tokens.begin(), tokens.end(),
                                     [](const std::string& token) { return token.size() > kMaxValueToken; });
  if (longToken || tokens.size() > kMaxValueTokens) {
    ReportError("Phonetic conversion in language %s: value %s has more than %zu tokens or a token longer than %zu",
                language->code, value, kMaxValueTokens, kMaxValueToken);
    return false;
  }
  // Tokens are compared with the table's names in Mac Roman.
  for (std::string& token : tokens) {
    int32_t length = 0;
    char* bytes = Utf8ToMacRoman(token.c_str(), static_cast<int32_t>(token.size()), &length);
    // When the conversion gives nothing, the token keeps its bytes and is compared as it is.
    if (bytes != nullptr) {
      token.assign(bytes, static_cast<size_t>(length));
      DisposeTempPtr(bytes);
    }
  }
  std::u16string symbols;
  if (!ConvertTokens(*language, tokens, &symbols)) {
    ReportError(
        "Phonetic conversion in language %s: can't convert %s into Sampa phonetic elements. Please adjust your Sampa "
        "table.",
        language->code, value);
    return false;
  }
  const std::u16string before = Utf16(prefix);
  const std::u16string letters = Utf16(stem);
  const std::u16string after = Utf16(suffix);
  std::vector<CompiledRule> rules;
  size_t used = 0;
  // Every letter but the last takes one symbol while there are any, and the last takes all that
  // remain. Stem "abc" with symbols WXYZ gives a=W, b=X, c=YZ; with W alone, b and c get empty
  // replacements and are silent.
  for (size_t k = 0; k < letters.size(); ++k) {
    std::u16string left = before + letters.substr(0, k);
    std::u16string right = letters.substr(k + 1) + after;
    std::u16string replacement;
    if (k + 1 < letters.size()) {
      if (used < symbols.size()) replacement = symbols.substr(used++, 1);
    } else if (used < symbols.size()) {
      replacement = symbols.substr(used);
    }
    // The shorter side is padded at its outer end, which keeps the letter in the middle. A side
    // that already reaches the word boundary is padded with '*', any other with '?'. For the b of
    // prefix "*", stem "abc" and no suffix, left is "*a" and right "c" becomes "c?", so the
    // pattern is "*a.c?" with width 4.
    if (left.size() < right.size()) {
      const bool boundary = !left.empty() && (left[0] == '_' || left[0] == '*');
      Pad(&left, right.size(), boundary ? u'*' : u'?', true);
    } else {
      const bool boundary = !right.empty() && (right.back() == '_' || right.back() == '*');
      Pad(&right, left.size(), boundary ? u'*' : u'?', false);
    }
    // Past these limits the copy into a LetterPattern would cut the rule short, so the whole
    // combination is refused.
    if (left.size() > kMaxContextSide || replacement.size() > static_cast<size_t>(kLetterReplacementUnits)) {
      ReportError("Phonetic conversion in language %s: entry %s%s%s = %s refused, its context or its phonemes are too long",
                  language->code, prefix, stem, suffix, value);
      return false;
    }
    CompiledRule rule{};
    rule.width = static_cast<int16_t>(left.size() + right.size());
    rule.letter = letters[k];
    const std::u16string pattern = left + u"." + right;
    std::copy(pattern.begin(), pattern.end(), rule.pattern);
    std::copy(replacement.begin(), replacement.end(), rule.replacement);
    rules.push_back(rule);
  }
  // Reached only when every letter has its rule, so a refused combination adds neither letters nor
  // rules.
  for (const CompiledRule& rule : rules) AddLanguageLetter(language, rule.letter);
  collector->insert(collector->end(), rules.begin(), rules.end());
  return true;
}

// Orders by width, then letter, then puts patterns with an open right end after the others:
// "*a.c*" comes before "*a.c?". Everything else compares equal, and the stable sort then keeps the
// order of the dictionary.
int CompareCompiledRules(const CompiledRule* a, const CompiledRule* b) {
  if (a->width != b->width) return a->width < b->width ? -1 : 1;
  if (a->letter != b->letter) return a->letter < b->letter ? -1 : 1;
  const std::u16string pa = WholeText(a->pattern);
  const std::u16string pb = WholeText(b->pattern);
  const bool aOpen = !pa.empty() && pa.back() == '?';
  const bool bOpen = !pb.empty() && pb.back() == '?';
  if (aOpen != bOpen) return aOpen ? 1 : -1;
  return 0;
}

void CompileDictionarySource(SingLanguage* language) {
  // The walk at the end appends to letterRuleGroups, so the groups of an earlier compile have to
  // go first.
  FreeLetterRuleGroups(language);
  std::vector<CompiledRule> collector;
  const std::vector<char>& pairs = language->dictionarySource;
  size_t at = 0;
  while (at < pairs.size()) {
    // The source is a run of zero-terminated strings, key and value in turn. Each string is read
    // up to its zero, so the buffer must end with one; a last key without a value is ignored.
    const std::string key = pairs.data() + at;
    at += key.size() + 1;
    if (at >= pairs.size()) break;
    const std::string value = pairs.data() + at;
    at += value.size() + 1;
    std::string prefixes;
    size_t stemStart = 0;
    // A key reads "[prefixes]stems[suffixes]", both brackets optional. "[_|s]ch[e|es]" gives
    // prefixes "_" and "s", stem "ch" and suffixes "e" and "es", hence four combinations. Without
    // a closing ']' the rest of the key counts as prefixes and the stem is empty, which gives no
    // rules.
    if (!key.empty() && key[0] == '[') {
      const size_t close = key.find(']');
      prefixes = key.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      stemStart = close == std::string::npos ? key.size() : close + 1;
    }
    const size_t open = key.find('[', stemStart);
    const std::string stems = key.substr(stemStart, open == std::string::npos ? std::string::npos : open - stemStart);
    std::string suffixes;
    if (open != std::string::npos) {
      const size_t close = key.find(']', open);
      suffixes = key.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    std::vector<CompiledRule> entryRules;
    bool converted = true;
    for (const std::string& prefix : Alternatives(prefixes)) {
      for (const std::string& stem : Alternatives(stems)) {
        for (const std::string& suffix : Alternatives(suffixes)) {
          // Leaves only the innermost loop, but converted stays false, so the remaining
          // combinations are passed over too.
          if (!converted) break;
          converted = ConvertToSampa(&entryRules, language, Boundaries(prefix.substr(0, kMaxPiece)).c_str(),
                                     stem.substr(0, kMaxPiece).c_str(), Boundaries(suffix.substr(0, kMaxPiece)).c_str(),
                                     value.c_str());
        }
      }
    }
    // An entry that can't be converted whole is dropped whole.
    if (converted) collector.insert(collector.end(), entryRules.begin(), entryRules.end());
  }
  std::stable_sort(collector.begin(), collector.end(),
                   [](const CompiledRule& a, const CompiledRule& b) { return CompareCompiledRules(&a, &b) < 0; });
  // Counted from the end: the letters left in each group and the rules left
  // for each letter size the arrays the walk below fills.
  int32_t letters = 0;
  int32_t rulesOfLetter = 0;
  // For sorted rules of one width with letters a, a, b, the backward walk gives b 1 letter and 1
  // rule, the second a 2 and 1, the first a 2 and 2. The first rule of each group and of each
  // letter thus holds the full count.
  for (size_t i = collector.size(); i-- > 0;) {
    CompiledRule& rule = collector[i];
    const bool lastOfGroup = i + 1 == collector.size() || collector[i + 1].width != rule.width;
    const bool lastOfLetter = lastOfGroup || collector[i + 1].letter != rule.letter;
    if (lastOfGroup) letters = 0;
    if (lastOfLetter) {
      ++letters;
      rulesOfLetter = 0;
    }
    rule.lettersLeft = letters;
    rule.rulesLeft = ++rulesOfLetter;
  }
  LetterRuleGroup* group = nullptr;
  LetterRuleEntry* entry = nullptr;
  for (size_t i = 0; i < collector.size(); ++i) {
    const CompiledRule& rule = collector[i];
    const bool newGroup = group == nullptr || rule.width != collector[i - 1].width;
    if (newGroup) {
      group = static_cast<LetterRuleGroup*>(AppendDarrayElement(&language->letterRuleGroups));
      // Without memory the compile stops here, and the groups built so far stay in the language.
      if (group == nullptr) return;
      group->width = rule.width;
      group->entries.elementSize = sizeof(LetterRuleEntry);
      group->entries.step = static_cast<uint16_t>(std::min<int32_t>(rule.lettersLeft, 65535));
    }
    // A new group needs a new entry even when the letter is unchanged, because entry still points
    // into the previous group's array.
    if (newGroup || rule.letter != collector[i - 1].letter) {
      entry = static_cast<LetterRuleEntry*>(AppendDarrayElement(&group->entries));
      if (entry == nullptr) return;
      entry->letter = rule.letter;
      entry->patterns.elementSize = sizeof(LetterPattern);
      entry->patterns.step = static_cast<uint16_t>(std::min<int32_t>(rule.rulesLeft, 65535));
    }
    LetterPattern* pattern = static_cast<LetterPattern*>(AppendDarrayElement(&entry->patterns));
    if (pattern == nullptr) return;
    // The last unit is left out of the copy: the appended element is zeroed, so pattern and
    // replacement stay zero-terminated even when full.
    std::memcpy(pattern->pattern, rule.pattern, sizeof pattern->pattern - sizeof(char16_t));
    std::memcpy(pattern->replacement, rule.replacement, sizeof pattern->replacement - sizeof(char16_t));
  }
}
