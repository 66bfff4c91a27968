// Tempo directions read from words: metronome marks built round a note
// glyph ("$T" = 120), tempo words of the vocabulary, and one-line free
// texts "q=108". "$T" marks where the metronome note stands in the text.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recognition/directions/directions.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/tuning_parameters.h"
#include "recognition/words/words.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/core/text_utilities.h"

namespace {

constexpr size_t kMetronomeTextBytes = 513;  // the text kept of a long word
// A value below this counts as not read, which sends RecogniseMetronomeMark to the neighbouring
// words for the number.
constexpr float kSmallestTempo = 20;
constexpr int32_t kSmallestFreeTextTempo = 40;

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// The UTF-8 text cut to at most `bytes` bytes, never inside a character.
std::string CutOnCharacter(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte dropped. While it is a continuation byte the cut would fall inside
  // a character, so it moves back: with "é" in bytes 512 and 513 and a limit of 513, the cut goes
  // to 512 and the whole letter is dropped.
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Replaces the word's characters by the UTF-8 text; false when memory ran
// out (the word is unchanged).
bool SetWordText(RecWord* word, const std::string& text) {
  int32_t units = 0;
  char16_t* converted = text.empty() ? nullptr : Utf8ToUtf16(text.c_str(), 0, static_cast<int32_t>(text.size()), &units);
  // The new characters are complete before the old handle is freed, so each failure return leaves
  // the word as it was. An empty text gives an empty handle, not a null one.
  if (!text.empty() && !converted) return false;
  Handle chars = NewHandleBudget(0);
  bool ok = chars != nullptr;
  if (ok && units > 0) ok = PtrAndHandBudget(converted, chars, static_cast<Size>(units) * 2) == noErr;
  if (converted) DisposeTempPtr(converted);
  if (!ok) {
    if (chars) DisposeHandleBudget(chars);
    return false;
  }
  if (word->chars) DisposeHandleBudget(word->chars);
  word->chars = chars;
  RefreshWordText(word);
  return true;
}

// y is the baseline and grows down the page, so the top lies one font size above it.
FloatRect WordBox(const RecWord& word) { return {word.x, word.y - word.size, word.right, word.y}; }

// The tolerance comes from the size of `other`, so swapping the two words can change the answer.
bool OnSameLine(const RecWord& word, const RecWord& other) {
  return std::fabs(other.y - word.y) < other.size * Parameter(DistanceMaxVertCarMot) * 0.5f;
}

float TempoReach() { return Parameter(DistanceMaxHorizCarTempo) * 5; }

void MarkTempo(RecPage* page, RecWord* word) {
  word->category = kWordTempo;
  word->relativeSize = PageRelativeSize(page, word->size);
}

// Callers fill this by position, so the order of the fields matters. The two right edges are x
// positions on the page, and both stay 0 when no metronome note was printed.
struct TempoFields {
  float bpm, beat, noteRight, dotted, numberRight;
};

// The tempo direction at the staff below the baseline (or at the staff
// whose band holds it), with a copy of the text; false when no staff or
// bar takes it.
bool PlaceTempoDirection(PDFDocument* document, RecPage* page, bool staffBelow, int32_t id, float x, float y,
                         const FloatRect& box, const TempoFields& tempo, Handle text, const RecWord* word) {
  RecSymbol* made = AddDirectionSymbol(document, page, nullptr, staffBelow, x, y, box, kDirectionTempo, id, nullptr,
                                       0, word, true);
  if (!made) return false;
  DirectionArea& direction = made->direction;
  direction.tempoBpm = tempo.bpm;
  direction.tempoBeat = tempo.beat;
  direction.tempoNoteRight = tempo.noteRight;
  direction.tempoDotted = tempo.dotted;
  direction.tempoNumberRight = tempo.numberRight;
  direction.fontSize = std::trunc(direction.fontSize);
  // The direction gets its own copy, because the word keeps and later frees or replaces its
  // handle.
  if (text && GetHandleSize(text) > 0) direction.directionText = HandToHandBudget(text);
  return true;
}

// The first number from the first digit on; 0 when there is none, and
// when it is not finite.
float ReadTempoValue(const std::string& text) {
  const size_t digit = text.find_first_of("0123456789");
  if (digit == std::string::npos) return 0;
  // Reading starts at the first digit, so "= 112.5" gives 112.5 and "60-72" gives 60. The upper
  // bound refuses huge values before they are narrowed to float.
  const double value = std::strtod(text.c_str() + digit, nullptr);
  return std::isfinite(value) && value < 1e6 ? static_cast<float>(value) : 0;
}

// A whole number of digits that fits 16 bits; -1 when it does not.
int32_t ReadShortNumber(const char* digits, size_t* length) {
  int32_t value = 0;
  size_t n = 0;
  for (; std::isdigit(static_cast<unsigned char>(digits[n])); ++n) {
    // Digits past the limit are still counted in the length but no longer added, so the value
    // cannot overflow: "99999" gives -1 with length 5. No digit at all gives 0 with length 0.
    if (value > 32767) continue;
    value = value * 10 + (digits[n] - '0');
  }
  *length = n;
  return value > 32767 ? -1 : value;
}

std::string RemoveMarkers(std::string text) {
  for (size_t at = text.find("$T"); at != std::string::npos; at = text.find("$T", at)) text.erase(at, 2);
  return text;
}

// "before=120after" becomes "before$Tafter": the number the note stands
// for goes, the marker takes the note's place.
std::string MetronomeText(const std::string& text) {
  // "Allegro (=120)" becomes "Allegro ($T)", and "Allegro $T=120" becomes "Allegro $T". Only
  // digits directly after the equals sign go; a text without one gets the marker at its end unless
  // it has it already.
  const bool marked = text.find("$T") != std::string::npos;
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return marked ? text : text + "$T";
  size_t after = equals + 1;
  while (after < text.size() && std::isdigit(static_cast<unsigned char>(text[after]))) ++after;
  return text.substr(0, equals) + (marked ? "" : "$T") + text.substr(after);
}

}  // namespace

// One pass over the page looks both ways: for the number on the right and for a note glyph's word
// on the left. Returns 0 when no usable number was found, including one too large for 16 bits.
int16_t JoinTempoNumber(RecPage* page, RecWord* word) {
  int16_t value = 0;
  const float reach = TempoReach();
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* p = WordAt(page->words, i);
    if (p == word || p->category != kWordUntreated || !OnSameLine(*word, *p)) continue;
    const char* text = WordText(*p);
    // A lone "=" is taken too and moves word->right to its own end, so a "120" later in the list
    // is measured from there. Once a number is found, nothing more is taken on the right.
    if (value == 0 && std::fabs(p->x - word->right) < reach &&
        (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '=')) {
      p->category = kWordTaken;
      word->right = p->right;
      const char* digits = text + std::strcspn(text, "0123456789");
      size_t length = 0;
      const int32_t number = ReadShortNumber(digits, &length);
      if (number > 0) value = static_cast<int16_t>(number);
      // Text behind the digits is kept: "=120)" gives 120 and adds ")" to the word, while
      // tempoNumberEndX records the right edge of the word that held the number.
      if (digits[length] != 0) {
        word->tempoNumberEndX = p->right;
        SetWordText(word, std::string(WordText(*word)) + (digits + length));
      }
    }
    // The note's own duration replaces the quarter that RecogniseMetronomeMark assumes for a text
    // starting with "=".
    if (std::fabs(word->x - p->right) < reach && p->noteDuration != 0) {
      p->category = kWordTaken;
      word->x = p->x;
      word->noteDuration = p->noteDuration;
    }
  }
  return value;
}

// Joins one word per call, so callers loop until it returns false. The loop ends because each
// joined word stops being untreated.
bool JoinWordOnLeft(RecPage* page, RecWord* word) {
  RecWord* nearest = nullptr;
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* p = WordAt(page->words, i);
    if (p == word || p->category != kWordUntreated || !OnSameLine(*word, *p)) continue;
    if (!(p->right < word->x) || !(word->x - p->right < TempoReach())) continue;
    // The greatest right edge wins, which keeps reading order: "brio" first takes "con", and the
    // next call puts "Allegro" in front of "con brio".
    if (!nearest || p->right > nearest->right) nearest = p;
  }
  if (!nearest) return false;
  // The text is replaced first, so that when memory runs out the neighbour is still untreated and
  // the word keeps its place.
  if (!SetWordText(word, std::string(WordText(*nearest)) + " " + WordText(*word))) return false;
  word->x = nearest->x;
  nearest->category = kWordTaken;
  return true;
}

// Takes the first word in list order that fits, not the nearest. Lines are compared where the
// words end, within half the smaller size: for sizes 10 and 12 the difference must stay below 5.
bool JoinWordOnRight(RecPage* page, RecWord* word) {
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* p = WordAt(page->words, i);
    if (p == word || p->category != kWordUntreated) continue;
    if (!(std::fabs(p->endY - word->endY) < std::fmin(p->size, word->size) / 2)) continue;
    if (!(std::fabs(p->x - word->right) < p->size * 2 * Parameter(ParagrapheDistHorizConcatSpace))) continue;
    if (!SetWordText(word, std::string(WordText(*word)) + " " + WordText(*p))) return false;
    word->right = p->right;
    p->category = kWordTempo;
    return true;
  }
  return false;
}

bool RecogniseMetronomeMark(PDFDocument* document, RecPage* page, RecWord* word, FloatRect* box) {
  RefreshWordText(word);
  const std::string text = Trimmed(CutOnCharacter(WordText(*word), kMetronomeTextBytes));
  if (word->noteDuration == 0) {
    // Without a note glyph only a text starting with "=" can be a metronome mark; its note is then
    // assumed to be a quarter.
    if (text.empty() || text[0] != '=') return false;
    word->noteDuration = kWordQuarterTicks;
  }
  float value = ReadTempoValue(text);
  // The number may be a word of its own, as with "$T=" followed by "120".
  if (value < kSmallestTempo) value = JoinTempoNumber(page, word);
  if (value < kSmallestTempo) {
    // With no tempo found, a lone "=" is used up so that it is not read as text. Another word
    // loses its marker and keeps its category, so it can still be read as something else.
    if (text == "=")
      word->category = kWordTaken;
    else
      SetWordText(word, RemoveMarkers(text));
    return false;
  }
  while (JoinWordOnLeft(page, word)) *box = WordBox(*word);
  document->unplacedSymbolCount -= 1;
  // This must come before the direction is made: the direction copies the word's characters, which
  // then hold the marker, while the number itself goes into tempoBpm.
  SetWordText(word, MetronomeText(WordText(*word)));
  if (!document->options.tempi) return false;
  // tempoSplitX is positive only when the note's end within the text is known; otherwise the
  // word's right edge stands in for it, and likewise for the end of the number.
  const TempoFields tempo{value, static_cast<float>(word->noteDuration),
                          word->tempoSplitX > 0 ? word->tempoSplitX : word->right, word->dotted ? 1.0f : 0.0f,
                          word->tempoNumberEndX > 0 ? word->tempoNumberEndX : word->right};
  if (!PlaceTempoDirection(document, page, true, word->id, word->x, word->y, *box, tempo, word->chars, word))
    return false;
  MarkTempo(page, word);
  return true;
}

bool RecogniseTempoWord(PDFDocument* document, RecPage* page, RecWord* word, FloatRect* box) {
  float tempo = TempoWordValue(Trimmed(WordText(*word)).c_str());
  if (!(tempo > 0)) return false;
  if (page->pageIndex == 0 && CountStaves(page->staves) > 0) {
    const FloatRect staves = GetStavesBounds(page, false);
    // On the first page, a word more than 16 mean interlines above the staves is no tempo. With
    // the top at 300 and an interline of 5, words with y below 220 are refused.
    if (word->y < staves.top - 16 * page->meanInterline) return false;
  }
  RefreshWordText(word);
  while (JoinWordOnRight(page, word)) *box = WordBox(*word);
  while (JoinWordOnLeft(page, word)) *box = WordBox(*word);
  const char* joined = WordText(*word);
  // Tested after the joins, because the negation may stand in a neighbouring word. A value of 120
  // becomes 60.
  if (FindTextNoAccent(joined, "Not") || FindTextNoAccent(joined, "Pas")) tempo /= 2;
  if (!document->options.tempi) return false;
  const TempoFields fields{tempo, static_cast<float>(kWordQuarterTicks), 0, 0, 0};
  if (!PlaceTempoDirection(document, page, true, word->id, word->x, word->y, *box, fields, word->chars, word))
    return false;
  MarkTempo(page, word);
  return true;
}

bool FreeTextToMetronome(PDFDocument* document, RecPage* page, RecFreeText* text) {
  if (text->lines || !text->chars || GetHandleSize(text->chars) == 0) return false;
  if (!document->options.dynamics || !document->options.tempi) return false;
  char* utf8 = UnicodeHandleToUtf8(text->chars);
  if (!utf8) return false;
  // Blanks go first so that "q = 108" matches as "q=108".
  RemoveBlanks(utf8);
  const std::string plain = utf8;
  DisposePtrBudget(utf8);
  // Where the digits start: 2 for "q=108", 3 for "(q=108)". What follows the digits is ignored, so
  // the closing bracket needs no test.
  size_t start;
  if (plain.size() >= 3 && plain.compare(0, 2, "q=") == 0)
    start = 2;
  else if (plain.size() >= 3 && plain.compare(0, 3, "(q=") == 0)
    start = 3;
  else
    return false;
  size_t length = 0;
  const int32_t number = ReadShortNumber(plain.c_str() + start, &length);
  // A number too large comes back as -1 and is refused here as well.
  if (length == 0 || number < kSmallestFreeTextTempo) return false;
  const TempoFields tempo{static_cast<float>(number), static_cast<float>(kWordQuarterTicks), 0, 0, 0};
  const FloatRect box{text->x, text->y, text->right, text->lastY};
  const long index = FindWordById(page->words, text->id);
  const RecWord* word = index >= 0 ? WordAt(page->words, index) : nullptr;
  // Unlike the word paths, this asks for the staff whose band holds the text, and hands over no
  // characters to copy.
  if (!PlaceTempoDirection(document, page, false, text->id, text->x, text->y, box, tempo, nullptr, word))
    return false;
  // Emptied only once the direction holds the tempo: a text no staff took
  // stays as it was printed.
  SetHandleSizeBudget(text->chars, 0);
  if (index >= 0) WordAt(page->words, index)->category = kWordTempo;
  return true;
}

// Runs from the end because a deletion moves the later entries down, and those have been visited
// already.
void ConvertMetronomeFreeTexts(PDFDocument* document, RecPage* page) {
  for (long i = CountFreeTexts(page->freeTexts) - 1; i >= 0; --i)
    if (FreeTextToMetronome(document, page, FreeTextAt(page->freeTexts, i))) DeleteFreeText(page->freeTexts, i);
}
