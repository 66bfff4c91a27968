// What letter rules can't see: the French mute e that is sung where its
// syllable has no other voiced sound, the French liaisons, a few English
// contractions and the linking r, and the apostrophe sign that becomes a
// sung vowel.
#include "audio/voice/word_postprocessing.h"

#include <cstring>
#include <initializer_list>

#include "audio/voice/sing_languages.h"

namespace {

bool IsOneOf(const std::u16string& word, std::initializer_list<const char16_t*> words) {
  for (const char16_t* candidate : words) {
    if (word == candidate) return true;
  }
  return false;
}

// Every liaison or linking sound is one unit.
void SetPrefix(WordInConversion* conversion, char16_t sound) {
  conversion->prefix[0] = sound;
  conversion->prefix[1] = 0;
}

int16_t SyllableOf(const WordInConversion& conversion, size_t i) {
  return conversion.syllables != nullptr ? conversion.syllables[i] : 0;
}

// Whether another letter of letter i's syllable sounds a phoneme that a
// fragment of type 0 voices.
bool SyllableIsVoiced(WordInConversion* conversion, size_t i) {
  const char16_t* slots = conversion->slots;
  for (size_t j = 0; j < conversion->word.size(); ++j) {
    if (j == i || SyllableOf(*conversion, j) != SyllableOf(*conversion, i) || slots[4 * j] == ' ') continue;
    char16_t phoneme[kLetterReplacementUnits + 1] = {0};
    for (int k = 0; k < kLetterReplacementUnits && slots[4 * j + k] != ' '; ++k) phoneme[k] = slots[4 * j + k];
    int32_t fragment = -1;
    if (FindFirstVoicedFragment(conversion->context, conversion->language->number, phoneme, &fragment)) return true;
  }
  return false;
}

char16_t LastNonSpace(const char16_t* text, size_t first) {
  size_t length = std::char_traits<char16_t>::length(text);
  while (length > first && text[length - 1] == ' ') --length;
  return length > first ? text[length - 1] : 0;
}

void CopySlots(WordInConversion* conversion, const char16_t* text) {
  std::memcpy(conversion->slots, text, (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
}

}  // namespace

void ApplyFrenchMuteE(WordInConversion* conversion) {
  const std::u16string& word = conversion->word;
  for (size_t i = 1; i < word.size(); ++i) {
    if (word[i] != 'e' || conversion->slots[4 * i] != ' ') continue;
    const char16_t before = word[i - 1];
    if (IsVowelLetter(before) && before != 'i' && IsVowelLetter(word[i + 1])) continue;
    if (conversion->language->number == 1 && SyllableIsVoiced(conversion, i)) continue;
    conversion->slots[4 * i] = '?';
  }
  if (!word.empty() && !conversion->previousWord.empty()) ApplyFrenchLiaisons(conversion);
}

void ApplyFrenchLiaisons(WordInConversion* conversion) {
  const std::u16string& previous = conversion->previousWord;
  const std::u16string& current = conversion->word;
  if (previous == u"tous") {
    if (!IsOneOf(current, {u"les", u"mes", u"tes", u"ses", u"nos", u"vos", u"leurs", u"ces"})) SetPrefix(conversion, u's');
    return;
  }
  if (IsOneOf(current, {u"ou", u"oui"})) return;
  if (IsExceptionWord(FindExceptionList(1, "LIAISON"), previous.c_str())) return;
  const char16_t* phonemes = conversion->previousPhonemes;
  const size_t phonemeLength = std::char_traits<char16_t>::length(phonemes);
  const char16_t h = phonemeLength >= 4 ? phonemes[phonemeLength - 4] : 0;
  const char16_t c = previous.empty() ? 0 : previous.back();
  if (c == 0 || std::u16string(u"szxntdrp").find(c) == std::u16string::npos) return;
  char16_t a = current.empty() ? 0 : (current[0] == 'h' ? current[1] : current[0]);
  if (IsExceptionWord(FindExceptionList(1, "HASPIRE"), current.c_str())) a = 0;
  if (!IsVowelLetter(a)) return;
  const char16_t beforeC = previous.size() >= 2 ? previous[previous.size() - 2] : 0;
  switch (c) {
    case 'p':
      if (h != 'p') SetPrefix(conversion, u'p');
      break;
    case 'r':
      if (h != 'R' && IsOneOf(previous, {u"dernier", u"premier", u"léger"})) SetPrefix(conversion, u'R');
      break;
    case 't': {
      if (h == 't') break;
      const bool named = (previous == u"devant" && IsOneOf(current, {u"un", u"une"})) ||
                         (previous == u"prêt" && current == u"à") ||
                         (previous == u"partout" && IsOneOf(current, {u"a", u"à", u"en"})) ||
                         (previous == u"nuit" && IsOneOf(current, {u"et", u"à", u"au"})) ||
                         IsOneOf(previous, {u"tout", u"est", u"quant", u"vingt"});
      const char16_t* p = previous.c_str();
      const bool ending = TextEndsWith(p, "it") || TextEndsWith(p, "ont") || TextEndsWith(p, "int") ||
                          TextEndsWith(p, "ut") || (TextEndsWith(p, "ent") && LastNonSpace(phonemes, 0) != '~');
      if (named || ending) SetPrefix(conversion, u't');
      break;
    }
    case 'd':
      if (IsOneOf(previous, {u"quand", u"grand"})) SetPrefix(conversion, u't');
      break;
    case 'n':
      if ((beforeC == 'e' && IsOneOf(previous, {u"en", u"bien", u"rien"})) ||
          (beforeC == 'i' && previous == u"plein") ||
          (beforeC == 'o' && IsOneOf(previous, {u"on", u"mon", u"ton", u"son"})) ||
          (beforeC == 'u' && IsOneOf(previous, {u"un", u"aucun"}))) {
        SetPrefix(conversion, u'n');
      }
      break;
    default:  // s, x, z
      if (h != 's' && h != 'z') SetPrefix(conversion, u'z');
      break;
  }
}

void ApplyEnglishExceptions(WordInConversion* conversion) {
  const std::u16string& word = conversion->word;
  const std::u16string next = conversion->next;
  if (word == u"the" && IsVowelLetter(next.empty() ? 0 : next[0])) CopySlots(conversion, u"D   I   ");
  if (next == u"t") {
    if (word == u"don") CopySlots(conversion, u"d   @U   n   ");
    if (word == u"won") CopySlots(conversion, u"w   @U   n   ");
    if (word == u"can") CopySlots(conversion, u"k   A    n   ");
  } else if (next == u"re") {
    if (word == u"they") CopySlots(conversion, u"d   e   ");
    if (word == u"you") CopySlots(conversion, u"j   O   ");
  }
  const char16_t* phonemes = conversion->previousPhonemes;
  if (std::char_traits<char16_t>::length(phonemes) >= 4 && !word.empty() && IsVowelLetter(word[0]) &&
      LastNonSpace(phonemes, 1) == '?') {
    SetPrefix(conversion, u'r');
  }
}

void MarkApostropheVowels(WordInConversion* conversion) {
  for (size_t i = 0; i < conversion->word.size(); ++i) {
    if (conversion->slots[4 * i] == '\'' && SyllableIsVoiced(conversion, i)) conversion->slots[4 * i] = '?';
  }
}
