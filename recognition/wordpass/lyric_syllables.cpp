// The words of lyric lines made syllables of notes: dashes and underscores
// drawn as lines or written as "-" words counted on the syllable before
// them, each syllable attached to the note nearest to it, and a syllable
// written with a hyphen inside spread over the notes after it.
#include <cmath>
#include <cstring>
#include <string>

#include "recognition/lyrics/lyrics.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/tuning_parameters.h"
#include "recognition/wordpass/wordpass.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

// Turns the words on lyric lines into syllables held by notes. Dashes and underscores are first
// counted into the hyphens and extenders of the word at their left; then AttachLyrics gives the
// remaining words to notes and splits those with a hyphen inside. The steps share page->words,
// where a word's line indexes the lines handle and its category tells whether it is still to be
// treated. They rely on AssignLyricLines having set the staff and number of the lines before.
bool IsLyricLine(Handle lines, int16_t index) {
  return index >= 0 && index < CountTextLines(lines) && TextLineAt(lines, index)->lyric;
}

bool IsDashWord(const RecWord& word) { return std::strcmp(WordText(word), "-") == 0; }

long CountUnits(Handle chars) { return chars ? static_cast<long>(GetHandleSize(chars) / 2) : 0; }
const char16_t* Units(Handle chars) { return reinterpret_cast<const char16_t*>(*chars); }

int16_t Incremented(int16_t count) { return count < INT16_MAX ? static_cast<int16_t>(count + 1) : count; }

// The bar's next note after `index` right of the note's glyph box.
RecSymbol* NextNoteRightOf(RecBar* bar, long index, const RecSymbol& note) {
  for (long j = index + 1; j < CountSymbols(bar->symbols); ++j) {
    RecSymbol* next = SymbolAt(bar->symbols, j);
    if (next->kind == kSymbolNote && next->xPage > note.boxRight) return next;
  }
  return nullptr;
}

// The bar's nearest note before `index` left of the note's right edge.
RecSymbol* PreviousNoteLeftOf(RecBar* bar, long index, const RecSymbol& note) {
  for (long j = index - 1; j >= 0; --j) {
    RecSymbol* previous = SymbolAt(bar->symbols, j);
    if (previous->kind == kSymbolNote && previous->xPage < note.boxRight) return previous;
  }
  return nullptr;
}

// The text after the hyphen becomes the next note's syllable; the word
// keeps what comes before and the hyphen.
void SplitSyllableAt(RecStaff* staff, RecWord* word, long hyphen, RecSymbol* next, int16_t line) {
  // For "glo-ria" with the hyphen at 3, the 7 units give the tail the 3 units from index 4, and
  // the word keeps the first 4, "glo-". The caller sees to it that at least one unit follows the
  // hyphen.
  const long units = CountUnits(word->chars);
  RecWord tail = *word;
  // The copied record still points at the word's own buffers; both pointers are replaced before
  // any path can dispose of them.
  tail.text = nullptr;
  tail.chars = NewHandleBudget(0);
  if (!tail.chars) return;
  if (PtrAndHandBudget(Units(word->chars) + hyphen + 1, tail.chars, static_cast<Size>((units - hyphen - 1) * 2)) !=
      noErr) {
    DisposeHandleBudget(tail.chars);
    return;
  }
  RefreshWordText(&tail);
  tail.x = next->boxLeft;
  tail.right = next->boxRight;
  tail.hyphens = 0;
  tail.extenders = word->extenders;
  const bool added = AddLyricToNote(staff, next, &tail, line);
  DisposeHandleBudget(tail.chars);
  if (tail.text) DisposePtrBudget(tail.text);
  if (!added) return;
  SetHandleSizeBudget(word->chars, static_cast<Size>((hyphen + 1) * 2));
  word->hyphens = 1;
  word->extenders = 0;
  RefreshWordText(word);
}

// Goes through the notes in order, so a tail just handed on is split again when its note is
// reached: "al-le-lu" becomes "al-" and "le-lu", then "le-" and "lu".
void SplitStaffSyllables(RecStaff* staff) {
  for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
    RecBar* bar = BarAt(staff->bars, b);
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      RecSymbol* note = SymbolAt(bar->symbols, i);
      if (note->kind != kSymbolNote) continue;
      for (long r = 0; r < CountLyricRefs(note->lyrics); ++r) {
        const int16_t line = LyricRefAt(note->lyrics, r)->line;
        RecWord* word = LyricRefAt(note->lyrics, r)->word;
        if (!word || !word->chars) continue;
        const long units = CountUnits(word->chars);
        long at = 0;
        // A hyphen at the front ties the word to the syllable before it: the previous note's word
        // on the same lyric line gets one hyphen and loses its extenders, whatever was counted
        // earlier.
        if (units > 0 && Units(word->chars)[0] == u'-') {
          RecSymbol* previous = PreviousNoteLeftOf(bar, i, *note);
          if (LyricRef* before = previous ? FindLyricOfLine(previous->lyrics, line) : nullptr) {
            if (before->word) {
              before->word->hyphens = 1;
              before->word->extenders = 0;
            }
          }
        }
        while (at < units && Units(word->chars)[at] == u'-') ++at;
        long hyphen = at;
        while (hyphen < units && Units(word->chars)[hyphen] != u'-') ++hyphen;
        if (hyphen >= units - 1) continue;
        RecSymbol* next = NextNoteRightOf(bar, i, *note);
        if (!next || FindLyricOfLine(next->lyrics, line)) continue;
        SplitSyllableAt(staff, word, hyphen, next, line);
        note = SymbolAt(bar->symbols, i);
      }
    }
  }
}

}  // namespace

void CountExtenderLines(RecPage* page, Handle lines) {
  const float sp = page->meanInterline;
  for (long i = 0; i < CountLineRecords(page->horizontalLines); ++i) {
    if (!LineAt(page->horizontalLines, i)->active) continue;
    bool taken = false;
    for (long l = 0; l < CountTextLines(lines); ++l) {
      const TextLine line = *TextLineAt(lines, l);
      const LineRecord rule = *LineAt(page->horizontalLines, i);
      if (!line.lyric) continue;
      // With a baseline at 500, size 12 and interline 6, rules from 488 to 506 belong to the line,
      // y growing downwards. If RatioTiretSouligne were 0.25, those from 497 down would be
      // extenders and the higher ones hyphens.
      if (!(line.PosY - line.size <= rule.top && rule.top <= line.PosY + sp)) continue;
      taken = true;
      if (RecWord* word = FindWordLeftOf(page, static_cast<int16_t>(l), rule.left)) {
        if (rule.top >= line.PosY - line.size * gExpertParameters[RatioTiretSouligne])
          word->extenders = Incremented(word->extenders);
        else
          word->hyphens = Incremented(word->hyphens);
        continue;
      }
      // A dash with no syllable before it on the line keeps its place as
      // an empty word.
      if (RecWord* dash = AddWord(rule.pdfIndex, page->words, rule.left, rule.top, rule.right - rule.left, 0, 0,
                                  line.size, nullptr, 0)) {
        dash->line = static_cast<int16_t>(l);
        dash->hyphens = 1;
      }
    }
    // Cleared after all lines have been tried, as one rule may lie in the band of two lyric lines
    // and count for both.
    if (taken) LineAt(page->horizontalLines, i)->active = 0;
  }
}

// In a row of dashes the left one has to come first: once it is kWordHyphen, FindWordLeftOf passes
// over it and the second dash counts on the same syllable. A dash with no word at its left stays
// untreated.
void AbsorbHyphenWords(RecPage* page, Handle lines) {
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* dash = WordAt(page->words, i);
    if (dash->category != kWordUntreated || !IsLyricLine(lines, dash->line) || !IsDashWord(*dash)) continue;
    RecWord* syllable = FindWordLeftOf(page, dash->line, dash->x);
    if (!syllable) continue;
    syllable->hyphens = Incremented(syllable->hyphens);
    dash->category = kWordHyphen;
    dash->relativeSize = PageRelativeSize(page, dash->size);
  }
}

// Must follow AbsorbHyphenWords, as it would empty a "-" word and IsDashWord would no longer know
// it. "glo--" goes from 5 units to 3 and gains two hyphens; a lone dash left over becomes an empty
// word with one more hyphen.
void StripTrailingHyphens(RecPage* page, Handle lines) {
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    if (word->category != kWordUntreated || !IsLyricLine(lines, word->line) || !word->chars) continue;
    long units = CountUnits(word->chars);
    const long before = units;
    while (units > 0 && Units(word->chars)[units - 1] == u'-') {
      --units;
      word->hyphens = Incremented(word->hyphens);
    }
    if (units == before) continue;
    SetHandleSizeBudget(word->chars, static_cast<Size>(units * 2));
    RefreshWordText(word);
  }
}

bool AttachLyrics(RecPage* page, Handle lines) {
  bool attached = false;
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    if (word->category == kWordUntreated && IsLyricLine(lines, word->line)) {
      const TextLine& line = *TextLineAt(lines, word->line);
      if (AttachLyricToNote(page, word, line.staff, line.lineNumber, 0)) attached = true;
    } else if (word->category == kWordLyric) {
      // Marked as a lyric by the user: the first line of the staff above.
      if (RecStaff* staff = FindLastStaffAboveY(page, word->y))
        AttachLyricToNote(page, word, staff - StaffAt(page->staves, 0), 0, 1);
    }
  }
  // Splitting waits until the words of the page have their notes; earlier, a tail could take a
  // note whose own syllable was still to come.
  SplitHyphenatedLyrics(page);
  return attached;
}

// Finds the note nearest to the word's left edge, starting in the first bar that reaches that far.
// With the word at 100 and notes at 90 and 115, the second is 15 away against 10, so 90 wins; a
// note at 105 would replace 90. At equal distance the right note is taken, and of notes sharing an
// x the first.
bool AttachLyricToNote(RecPage* page, RecWord* word, long staffIndex, int16_t line, uint8_t userFlag) {
  if (staffIndex >= 0 && staffIndex < CountStaves(page->staves)) {
    RecStaff* staff = StaffAt(page->staves, staffIndex);
    RecSymbol* remembered = nullptr;
    bool decided = false;
    for (long b = 0; b < CountBarRecords(staff->bars) && !decided; ++b) {
      RecBar* bar = BarAt(staff->bars, b);
      if (bar->xRight < word->x) {
        remembered = nullptr;
        continue;
      }
      for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
        RecSymbol* note = SymbolAt(bar->symbols, i);
        if (note->kind != kSymbolNote) continue;
        if (remembered && note->xPage - word->x > word->x - remembered->xPage) {
          decided = true;
          break;
        }
        if (!remembered || note->xPage > remembered->xPage) remembered = note;
      }
    }
    if (remembered && AddLyricToNote(staff, remembered, word, line)) {
      remembered->lyricsPinned = userFlag;
      return true;
    }
    if (remembered) return false;
  }
  LogWarning("pdfmot", 2808, "Can't find symbol for word #%ld '%s'", static_cast<long>(word->id),
                    WordText(*word));
  return false;
}

LyricRef* FindLyricOfLine(Handle lyrics, int16_t line) {
  for (long r = 0; r < CountLyricRefs(lyrics); ++r)
    if (LyricRefAt(lyrics, r)->line == line) return LyricRefAt(lyrics, r);
  return nullptr;
}

// Nearest by right edge with no limit on the gap, so a dash far along the line still counts on the
// last syllable before it. A word that reaches x or passes it is not left of it.
RecWord* FindWordLeftOf(RecPage* page, int16_t lineIndex, float x) {
  RecWord* nearest = nullptr;
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    if (word->line != lineIndex || word->category == kWordHyphen || !(word->right < x)) continue;
    if (!nearest || word->right > nearest->right) nearest = word;
  }
  return nearest;
}

void SplitHyphenatedLyrics(RecPage* page) {
  for (long s = 0; s < CountStaves(page->staves); ++s) SplitStaffSyllables(StaffAt(page->staves, s));
}
