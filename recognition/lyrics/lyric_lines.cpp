// Syllables attached to notes, and the checks per staff and per part that
// take back what does not read as lyrics.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "recognition/bars/bars.h"
#include "recognition/directions/directions.h"
#include "recognition/lyrics/lyrics.h"
#include "recognition/rhythm/rhythm.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/symbols/symbols.h"
#include "recognition/texts/text_geometry.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

// Values of LyricRef::justification: the part of the word that sits at the note.
constexpr int32_t kJustifyLeft = 0;
constexpr int32_t kJustifyCentred = 1;
constexpr int32_t kJustifyRight = 2;

bool DebugMode() { return DebugSwitchOn(kDebugMode); }

// The text is stored in 16-bit units, so half the handle's size in bytes is the length.
long CountUnits(Handle chars) { return chars ? static_cast<long>(GetHandleSize(chars) / 2) : 0; }

bool SameTextStyle(const RecWord& a, const RecWord& b) {
  return a.font == b.font && a.style == b.style && a.size == b.size;
}

int32_t Justification(const RecSymbol& note, const RecWord& word) {
  const float middle = (note.boxLeft + note.boxRight) / 2;
  const float left = word.x, right = word.right;
  // Centred when the overhangs on the two sides differ by less than half the word's width. For a
  // word 10..30 and a note middle of 22 they are 12 and 8, a ratio of 0.2. With the middle at 28
  // they are 18 and 2, a ratio of 0.8, and the word counts as right-justified. The first test also
  // keeps a word without width out of the division.
  if (right > left && std::fabs((right - middle) - (middle - left)) / (right - left) < 0.5f) return kJustifyCentred;
  return middle - left >= right - middle ? kJustifyRight : kJustifyLeft;
}

RecPage* PageOfBar(PDFDocument* document, const RecBar* bar) {
  if (!document || bar->pageIndex < 0 || bar->pageIndex >= CountPageRecords(document->pages)) return nullptr;
  return PageAt(document->pages, bar->pageIndex);
}

// The part bar a direction made from the word goes to.
RecBar* DirectionBarOfWord(PDFDocument* document, RecPage* page, RecPart* part, const RecWord& word, int32_t code) {
  // A recognised direction belongs to the staff below it, so its bar is looked up there by x and
  // then found again by its unique id; this need not be a bar of the given part. Plain words, and
  // directions for which a step fails, use the bar noted by MarkLyricWordForDirection.
  if (code != kDirectionWords) {
    RecStaff* staff = FindFirstStaffBelowY(page, word.y);
    RecBar* staffBar = staff ? FindBarAtX(staff->bars, true, word.x) : nullptr;
    RecBar* partBar = staffBar ? FindBarById(document, staffBar->barUniqueId) : nullptr;
    if (partBar) return partBar;
  }
  if (word.lyricBar < 0 || word.lyricBar >= CountBarRecords(part->bars)) return nullptr;
  return BarAt(part->bars, word.lyricBar);
}

bool AddWordDirection(RecBar* bar, const RecWord& word, int32_t code) {
  RecSymbol symbol;
  std::memset(&symbol, 0, sizeof symbol);
  // Holds the word's id, by which MuteLyricEnDirection finds the new symbol again to set its time.
  symbol.pdfIndex = word.id;
  symbol.kind = kSymbolDirection;
  symbol.page = static_cast<int16_t>(bar->pageIndex);
  symbol.xPage = word.x;
  symbol.yPage = word.y;
  symbol.boxLeft = word.x;
  symbol.boxTop = word.y - word.size;
  symbol.boxRight = word.right;
  symbol.boxBottom = word.y;
  symbol.boxHeight = word.size;
  symbol.fontIndex = static_cast<int16_t>(word.font);
  symbol.textMark = 1;
  DirectionArea& direction = symbol.direction;
  direction.directionKind = code;
  direction.directionBox = {word.x, word.y - word.size, word.right, word.y};
  direction.fromText = 1;
  direction.font = word.font;
  direction.fontStyle = word.style;
  // Whole sizes within the 16-bit range: 14.7 becomes 14, and a size that is not finite becomes 0.
  direction.fontSize = std::isfinite(word.size) ? std::trunc(std::clamp(word.size, -32767.0f, 32767.0f)) : 0;
  direction.staffIndex = bar->staffIndex;
  // The direction gets its own copy of the text. Until the symbol is in the bar nobody else owns
  // that copy, so a failed append has to free it.
  if (word.chars && !(direction.directionText = HandToHandBudget(word.chars))) return false;
  if (AppendSymbolToBar(bar, symbol)) return true;
  if (direction.directionText) DisposeHandleBudget(direction.directionText);
  return false;
}

}  // namespace

void ClearAllLyrics(PDFDocument* document) {
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    Handle staves = PageAt(document->pages, p)->staves;
    for (long s = 0; s < CountStaves(staves); ++s) {
      Handle bars = StaffAt(staves, s)->bars;
      for (long b = 0; b < CountBarRecords(bars); ++b) {
        Handle symbols = BarAt(bars, b)->symbols;
        for (long i = 0; i < CountSymbols(symbols); ++i) {
          RecSymbol* symbol = SymbolAt(symbols, i);
          // The references are freed first and the field cleared at once, so that no symbol keeps
          // a handle to freed lyrics.
          DisposeLyricRefs(symbol->lyrics);
          symbol->lyrics = nullptr;
        }
      }
    }
  }
}

// Every unit up to the space counts as blank, control characters included, and so does a word
// without text.
bool IsBlankText(const RecWord& word) {
  const long units = CountUnits(word.chars);
  const char16_t* chars = units ? reinterpret_cast<const char16_t*>(*word.chars) : nullptr;
  for (long i = 0; i < units; ++i)
    if (chars[i] > u' ') return false;
  return true;
}

bool AddLyricToNote(RecStaff* staff, RecSymbol* note, RecWord* word, int16_t line) {
  if (!word->chars || IsBlankText(*word)) return false;
  word->category = kWordLyric;
  // The size in staff spaces: 12 on a staff with spacing 8 gives 1.5. Without a known spacing a
  // tenth of the size stands in.
  word->relativeSize = staff->interline > 0 ? word->size / staff->interline : word->size * 0.1f;
  // A note holds one syllable per lyric line. A further word for the same line is appended to that
  // syllable instead of getting a reference of its own.
  for (long i = 0; i < CountLyricRefs(note->lyrics); ++i) {
    LyricRef* ref = LyricRefAt(note->lyrics, i);
    if (ref->line != line || !ref->word) continue;
    RecWord* syllable = ref->word;
    // Only words of the same font, style and size are separated by a space; a change of style is
    // joined directly.
    if (SameTextStyle(*syllable, *word) && !AppendUnitsToWord(syllable, u" ", 1)) return false;
    if (!AppendUnitsToWord(syllable, reinterpret_cast<const char16_t*>(*word->chars), CountUnits(word->chars)))
      return false;
    syllable->hyphens = static_cast<int16_t>(std::min(32767, syllable->hyphens + word->hyphens));
    syllable->extenders = static_cast<int16_t>(std::min(32767, syllable->extenders + word->extenders));
    syllable->right = std::max(syllable->right, word->right);
    // The appended word takes the syllable's id, so that MarkLyricWordForDirection later finds
    // every word that went into the syllable.
    word->id = ref->wordId;
    return true;
  }
  LyricRef ref{};
  ref.wordId = word->id;
  ref.line = line;
  ref.justification = Justification(*note, *word);
  ref.offset = word->y - staff->bottom;
  // The note keeps a copy, independent of the word passed in. It belongs to the note only once the
  // reference has been appended, so a failure before that frees it here.
  ref.word = CopyWord(*word);
  if (!ref.word) return false;
  if (!AppendRecord(&note->lyrics, &ref, sizeof ref)) {
    DisposeWord(ref.word);
    return false;
  }
  staff->hasLyrics = 1;
  return true;
}

// Counts onsets and the syllables under them; a negative staffNumber takes all staves. Only notes
// later than the latest one so far count, so the lyrics of a chord's further notes are not looked
// at.
bool HasRealLyrics(const RecPart* part, int16_t staffNumber, long* syllables) {
  long onsets = 0, count = 0;
  size_t longest = 0;
  int64_t latest = INT64_MIN;
  for (long b = 0; b < CountBarRecords(part->bars); ++b) {
    Handle symbols = BarAt(part->bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      const RecSymbol* note = SymbolAt(symbols, i);
      if (note->kind != kSymbolNote || (staffNumber >= 0 && note->staff != staffNumber)) continue;
      // Notes of a chord share their start: one onset.
      if (note->absoluteTime <= latest) continue;
      latest = note->absoluteTime;
      ++onsets;
      const long refs = CountLyricRefs(note->lyrics);
      if (refs == 0) continue;
      const RecWord* first = LyricRefAt(note->lyrics, 0)->word;
      // Each hyphen adds a syllable, so a word with two hyphens counts as three. Only the note's
      // first reference is counted, so further verses do not raise the share.
      count += 1 + (first ? std::max<int16_t>(0, first->hyphens) : 0);
      for (long r = 0; r < refs; ++r)
        if (const RecWord* word = LyricRefAt(note->lyrics, r)->word) longest = std::max(longest, std::strlen(WordText(*word)));
    }
  }
  if (syllables) *syllables = count;
  // Two conditions: some syllable is longer than two bytes, and enough onsets are sung. With a
  // ratio of 4, for instance, 40 onsets need more than 10 syllables.
  return longest > 2 && static_cast<float>(count) > static_cast<float>(onsets) / gExpertParameters[RatioNotesParoles];
}

void MarkLyricWordForDirection(PDFDocument* document, const RecBar* bar, int32_t wordId) {
  RecPage* page = PageOfBar(document, bar);
  bool found = false;
  for (long i = 0; page && i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    // The search goes on after a match, because several words share one id once AddLyricToNote has
    // joined them.
    if (word->id != wordId) continue;
    word->category = kWordLyricToDirection;
    // Remembered for DirectionBarOfWord, which falls back on this bar.
    word->lyricBar = bar->barIndex;
    found = true;
  }
  if (!found && DebugMode()) LogPrintf(2, "MuteLyricEnDirection Word #%ld not found", static_cast<long>(wordId));
}

void MuteLyricEnDirection(PDFDocument* document, RecPart* part) {
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    for (long i = 0; i < CountWords(page->words); ++i) {
      if (WordAt(page->words, i)->category != kWordLyricToDirection) continue;
      JoinFollowingWords(page, WordAt(page->words, i));
      // Fetched again after the join, which works on the same word list, so that no earlier
      // pointer is used.
      RecWord* word = WordAt(page->words, i);
      const char* text = WordText(*word);
      // Dynamics are tried first, then the other known directions; text that matches neither
      // becomes plain words.
      int32_t code = CvtDynamicTextToCode(text);
      if (code == 0) code = DirectionTextKind(text);
      if (code == 0) code = kDirectionWords;
      // Set before the bar is looked up, so a word that finds no bar is not tried again by the
      // next call.
      word->category = kWordDirection;
      RecBar* bar = DirectionBarOfWord(document, page, part, *word, code);
      if (!bar || !AddWordDirection(bar, *word, code)) continue;
      // The order matters: the symbols are sorted, then TimeTextSymbols runs, and only then is
      // TimeInBar added to the bar's start. The sum is formed in 64 bits and clamped to the 32-bit
      // field.
      SortSymbolsByX(bar->symbols);
      TimeTextSymbols(bar);
      for (long k = 0; k < CountSymbols(bar->symbols); ++k) {
        RecSymbol* symbol = SymbolAt(bar->symbols, k);
        if (symbol->kind == kSymbolDirection && symbol->pdfIndex == word->id)
          symbol->absoluteTime = static_cast<int32_t>(
              std::clamp<int64_t>(int64_t{bar->startTime} + symbol->TimeInBar, INT32_MIN, INT32_MAX));
      }
      if (DebugMode())
        LogPrintf(2, "MuteLyricEnDirection %d Word deleted at bar %ld id%ld [%s]", static_cast<int>(code),
                  static_cast<long>(bar->barIndex) + 1, static_cast<long>(word->id), text);
    }
  }
}

void DeleteLyricLine(PDFDocument* document, RecPart* part, int16_t staffNumber, int16_t line) {
  if (DebugMode())
    LogPrintf(2, "Deleting lyric part %d staff %d line %d", static_cast<int>(part->partIndex),
              static_cast<int>(staffNumber), static_cast<int>(line));
  for (long b = 0; b < CountBarRecords(part->bars); ++b) {
    bool removed = false;
    for (long i = 0; i < CountSymbols(BarAt(part->bars, b)->symbols); ++i) {
      RecBar* bar = BarAt(part->bars, b);
      RecSymbol* note = SymbolAt(bar->symbols, i);
      // Pinned lyrics stay, whichever staff or line is being deleted.
      if (note->kind != kSymbolNote || note->lyricsPinned) continue;
      if (staffNumber >= 0 && note->staff != staffNumber) continue;
      // Runs backwards, so that removing a reference does not shift those still to be checked. A
      // negative line removes all lines.
      for (long r = CountLyricRefs(note->lyrics) - 1; r >= 0; --r) {
        const LyricRef* ref = LyricRefAt(note->lyrics, r);
        if (line >= 0 && ref->line != line) continue;
        // Must come before the removal, which takes the reference and its wordId away.
        MarkLyricWordForDirection(document, bar, ref->wordId);
        RemoveLyricRef(note->lyrics, r);
        // Only noted here: turning words into directions adds symbols to bars and sorts them,
        // which would upset the index of the loop over this bar.
        removed = true;
      }
    }
    // The words go back as directions, timed in their bars.
    if (removed) MuteLyricEnDirection(document, part);
  }
}

// A result of 0 also stands for a missing part or bar and for a bar without lyrics, so callers can
// compare parts of different lengths without checks of their own.
int16_t MaxLyricLine(PDFDocument* document, long partIndex, long barIndex) {
  if (partIndex < 0 || partIndex >= CountPartRecords(document->parts)) return 0;
  Handle bars = PartAt(document->parts, partIndex)->bars;
  if (barIndex < 0 || barIndex >= CountBarRecords(bars)) return 0;
  Handle symbols = BarAt(bars, barIndex)->symbols;
  int16_t highest = 0;
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    const RecSymbol* note = SymbolAt(symbols, i);
    if (note->kind != kSymbolNote) continue;
    for (long r = 0; r < CountLyricRefs(note->lyrics); ++r)
      highest = std::max(highest, LyricRefAt(note->lyrics, r)->line);
  }
  return highest;
}

void PruneLyricLines(PDFDocument* document) {
  const long partCount = CountPartRecords(document->parts);
  long withLyrics = 0;
  for (long p = 0; p < partCount; ++p) {
    RecPart* part = PartAt(document->parts, p);
    if (!part->hasLyrics) continue;
    ++withLyrics;
    // Each staff is judged by itself and loses all its lines when it fails. A part that gives no
    // staff count is still checked as one staff.
    for (int16_t staff = 0; staff < std::max<int16_t>(1, part->staffCount); ++staff)
      if (!HasRealLyrics(part, staff, nullptr)) DeleteLyricLine(document, part, staff, -1);
  }
  // The comparison below needs another part with lyrics. The count comes from the parts' flags,
  // whatever was deleted above.
  if (partCount < 2 || withLyrics < 2) return;
  const long lastIndex = partCount - 1;
  RecPart* last = PartAt(document->parts, lastIndex);
  if (!last->hasLyrics) return;
  // The last system of a page: lines that only the last part has there are
  // no verses of the score.
  const long barCount = CountBarRecords(last->bars);
  for (long start = 0; start < barCount; ++start) {
    if (!BarAt(last->bars, start)->lastOnPage) continue;
    long end = start + 1;
    while (end < barCount && !BarAt(last->bars, end)->newPage) ++end;
    // The highest line of the last part and of all other parts over the bars of this system,
    // matched by bar index.
    int16_t own = 0, others = 0;
    for (long b = start; b < end; ++b) {
      own = std::max(own, MaxLyricLine(document, lastIndex, b));
      for (long p = 0; p < lastIndex; ++p) others = std::max(others, MaxLyricLine(document, p, b));
    }
    for (int16_t line = own; line > others; --line) DeleteLyricLine(document, last, -1, line);
    // The loop's own increment then continues at `end`, the first bar after this system.
    start = end - 1;
  }
}
