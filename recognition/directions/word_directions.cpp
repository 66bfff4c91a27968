// Page words that are directions: dynamics written as text, jumps and
// marks, expression words; and the dots of ending numbers, which belong
// to a word.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "recognition/directions/directions.h"
#include "recognition/endings/endings.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/words/words.h"
#include "recognition/symbols/symbols.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/memory.h"

namespace {

// Words still free for this pass: untreated ones and those another text
// pass left for later.
bool IsJoinable(const RecWord& word) { return word.category == kWordUntreated || word.category == 20; }

// The word's text with characters past Latin-1 as '?'.
std::string Latin1Text(const RecWord& word) {
  std::string text;
  if (!word.chars) return text;
  const size_t units = static_cast<size_t>(GetHandleSize(word.chars)) / sizeof(char16_t);
  const char16_t* chars = reinterpret_cast<const char16_t*>(*word.chars);
  text.reserve(units);
  for (size_t i = 0; i < units; ++i) text.push_back(chars[i] < 256 ? static_cast<char>(chars[i]) : '?');
  return text;
}

bool AppendWordText(RecWord* word, const RecWord& next) {
  std::u16string joined = u" ";
  if (next.chars)
    joined.append(reinterpret_cast<const char16_t*>(*next.chars),
                  static_cast<size_t>(GetHandleSize(next.chars)) / sizeof(char16_t));
  return AppendUnitsToWord(word, joined.data(), static_cast<long>(joined.size()));
}

RecSymbol* MakeWordDirection(PDFDocument* document, RecPage* page, RecWord* word, const std::string& text,
                             int32_t kind, bool findBelow) {
  return AddDirectionSymbol(document, page, nullptr, findBelow, word->x, word->y, word->box, kind,
                            word->id, text.c_str(), 0, word, true);
}

// A dynamic in the gap between two staves of a system is read by its box:
// its baseline lies low in the gap, under the staff it belongs to.
RecSymbol* MakeWordDynamic(PDFDocument* document, RecPage* page, RecWord* word, const std::string& text,
                           int32_t code) {
  return AddDirectionSymbol(document, page, FindGapMarkStaff(page, word->box), false, word->x, word->y, word->box,
                            code, word->id, text.c_str(), 0, word, true);
}

RecBar* BarHolding(RecStaff* staff, const RecSymbol* symbol) {
  for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
    RecBar* bar = BarAt(staff->bars, b);
    const long count = CountSymbols(bar->symbols);
    if (count > 0 && symbol >= SymbolAt(bar->symbols, 0) && symbol <= SymbolAt(bar->symbols, count - 1)) return bar;
  }
  return nullptr;
}

// An "8va" written as a word: its mark stands a little left of the text,
// and its extent (or the octave of the clef under it) is settled at once,
// the page passes that do so for glyphs having run already.
bool MakeOctaveShiftDirection(PDFDocument* document, RecPage* page, RecWord* word, const std::string& text,
                              int32_t kind) {
  RecStaff* staff = FindStaffAtY(page, word->y);
  if (!staff) return false;
  word->x -= staff->interline / 4;
  RecSymbol* made = AddDirectionSymbol(document, page, staff, false, word->x, word->y, word->box, kind, word->id,
                                       text.c_str(), 0, word, true);
  if (!made) return false;
  if (RecBar* bar = BarHolding(staff, made)) ResolveOctaveShift(document, page, staff, bar, made);
  return true;
}

// An octave shift written as its number alone ("8", "15"), as LilyPond
// does: only with its line (dashed, often captured as one stroke) starting
// within two interlines after the number at its height; above the staff
// it shifts up, below it down. 0 for any other word.
int32_t NumberOctaveShiftKind(RecPage* page, const RecWord& word) {
  const std::u16string_view text = WordUnits(word);
  const int32_t up = text == u"8" ? kDirection8va : text == u"15" ? kDirection15ma : 0;
  const RecStaff* staff = up ? FindStaffAtY(page, word.y) : nullptr;
  if (!staff) return 0;
  const float i = staff->interline;
  if (!FindNextLineStartingNear(page->horizontalLines, nullptr, word.y, word.right + i, i,
                                gExpertParameters[ImprecisionVertLigneDecalageOctave] * i))
    return 0;
  return word.y < staff->top ? up : up + 2;  // 8vb and 15mb follow 8va and 15ma
}

// "q=96": a metronome mark of a quarter written in letters. The word keeps
// what follows the "q" and the metronome reader decides (it sets the
// word's category).
bool ReadQuarterMetronome(RecPage* page, PDFDocument* document, RecWord* word) {
  const std::u16string units(reinterpret_cast<const char16_t*>(*word->chars),
                             static_cast<size_t>(GetHandleSize(word->chars)) / sizeof(char16_t));
  const size_t q = units.find(u'q');
  const std::u16string rest = units.substr(q + 1);
  Handle chars = NewHandleBudget(0);
  if (!chars) return false;
  if (!rest.empty() && PtrAndHandBudget(rest.data(), chars, static_cast<Size>(rest.size() * 2)) != noErr) {
    DisposeHandleBudget(chars);
    return false;
  }
  DisposeHandleBudget(word->chars);
  word->chars = chars;
  RefreshWordText(word);
  word->noteDuration = kWordQuarterTicks;
  FloatRect box = word->box;
  return RecogniseMetronomeMark(document, page, word, &box);
}

}  // namespace

void JoinFollowingWords(RecPage* page, RecWord* word) {
  const long count = CountWords(page->words);
  const float lineTolerance = page->meanInterline / 4;
  for (long i = 0; i < count; ++i) {
    RecWord* next = WordAt(page->words, i);
    if (next == word || !IsJoinable(*next)) continue;
    if (!(std::fabs(next->y - word->y) <= lineTolerance)) continue;
    if (!(next->x >= word->right && next->x <= word->right + word->size)) continue;
    if (!AppendWordText(word, *next)) return;
    next->category = kWordJoined;
    word->right = next->right;
    word->box.right = std::max(word->box.right, next->box.right);
    i = -1;  // a later word may now continue the longer one
  }
}

bool ClassifyDirectionWord(RecPage* page, PDFDocument* document, RecWord* word) {
  JoinFollowingWords(page, word);
  const std::string text = Latin1Text(*word);
  bool made = false;
  const int32_t dynamic = CvtDynamicTextToCode(text.c_str());
  if (dynamic != 0 && document->options.dynamics) {
    made = MakeWordDynamic(document, page, word, text, dynamic) != nullptr;
  } else if (const int32_t kind = DirectionTextKind(text.c_str())) {
    made = MakeWordDirection(document, page, word, text, kind, true) != nullptr;
  } else if (const int32_t shift = OctaveShiftTextKind(WordUnits(*word))) {
    made = MakeOctaveShiftDirection(document, page, word, text, shift);
  } else if (const int32_t number = NumberOctaveShiftKind(page, *word)) {
    made = MakeOctaveShiftDirection(document, page, word, text, number);
  }
  if (!made) {
    if (const int32_t kind = ExpressionTextKind(text.c_str()))
      made = MakeWordDirection(document, page, word, text, kind, false) != nullptr;
  }
  if (!made && document->options.tempi && text.compare(0, 2, "q=") == 0) return ReadQuarterMetronome(page, document, word);
  if (!made) return false;
  word->category = kWordDirection;
  if (page->meanInterline > 0) word->relativeSize = word->size / page->meanInterline;
  return true;
}

bool IsEndingNumberDot(PDFDocument* document, RecPage* page, RecBar* bar, RecGlyph* dot) {
  const float interline = bar->interline;
  if (!(dot->box.bottom - dot->box.top >= gExpertParameters[HauteurMinimalePointEnding] * interline)) return false;
  return FindWordForChar(document, page->words, dot->box.left, dot->box.bottom, -1, 0, dot->box.bottom - dot->box.top,
                         0, interline, interline, 1) != nullptr;
}
