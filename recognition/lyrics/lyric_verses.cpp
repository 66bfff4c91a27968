// What is done with the lyrics of whole parts: line breaks before verse
// starts, lyrics shared by a part that sings the same notes, right-to-left
// texts, the line numbering written out, and the syllables as one text.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "recognition/lyrics/lyrics.h"
#include "recognition/partgroups/part_groups.h"
#include "recognition/records/slur_records.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

// A verse start written after this many bytes of syllables.
constexpr long kVerseLength = 15;
constexpr float kSameNoteDistance = 0.2f;

bool DebugMode() { return DebugSwitchOn(kDebugMode); }

// Visits run in list order, bar by bar, and the running length in MarkLyricLineBreaks and the text
// order in CollectPartLyrics rest on that. A const part still hands out writable notes, so
// visitors may change the lyrics they are given.
template <typename Visit>
void ForEachPartNote(const RecPart* part, Visit visit) {
  for (long b = 0; b < CountBarRecords(part->bars); ++b) {
    RecBar* bar = BarAt(part->bars, b);
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      RecSymbol* note = SymbolAt(bar->symbols, i);
      if (note->kind == kSymbolNote) visit(bar, note);
    }
  }
}

template <typename Visit>
void ForEachDocumentNote(PDFDocument* document, Visit visit) {
  for (long p = 0; p < CountPartRecords(document->parts); ++p) ForEachPartNote(PartAt(document->parts, p), visit);
}

// The sort is stable, so references that share a line keep their order. Fewer than two need no
// sorting, which also keeps LyricRefAt from being asked for an entry of an empty list.
void SortRefsByLine(Handle refs) {
  const long count = CountLyricRefs(refs);
  if (count < 2) return;
  LyricRef* first = LyricRefAt(refs, 0);
  std::stable_sort(first, first + count, [](const LyricRef& a, const LyricRef& b) { return a.line < b.line; });
}

// The first letter of the text (codes 65 to 122) is a capital.
bool StartsWithCapital(const RecWord& word) {
  const long units = word.chars ? static_cast<long>(GetHandleSize(word.chars) / 2) : 0;
  const char16_t* chars = units ? reinterpret_cast<const char16_t*>(*word.chars) : nullptr;
  // The first code in the range decides and everything before it is skipped, so "(Ave" and "1.
  // Ave" both count as capitals while "(ave" does not. A text with no code in the range gives
  // false.
  for (long i = 0; i < units; ++i)
    if (chars[i] >= 65 && chars[i] <= 122) return chars[i] <= 90;
  return false;
}

// "2.", "12.": a verse number.
bool StartsWithVerseNumber(const char* text) {
  if (std::strlen(text) < 2 || !(text[0] >= '0' && text[0] <= '9')) return false;
  // The scan needs no length check because the terminating zero is not a digit: "12" stops there
  // and fails, "12." stops at the point and passes.
  size_t i = 0;
  while (text[i] >= '0' && text[i] <= '9') ++i;
  return text[i] == '.';
}

// Measured in bytes, not characters, over all verses of the note. The verses are sung on the same
// note, so only the longest counts towards the distance between verse starts.
size_t LongestText(Handle refs) {
  size_t longest = 0;
  for (long r = 0; r < CountLyricRefs(refs); ++r)
    if (const RecWord* word = LyricRefAt(refs, r)->word) longest = std::max(longest, std::strlen(WordText(*word)));
  return longest;
}

// Bars of two parts are paired by index; with 12 and 10 bars only the first 10 are compared or
// copied.
long CommonBarCount(const RecPart* a, const RecPart* b) {
  return std::min(CountBarRecords(a->bars), CountBarRecords(b->bars));
}

bool ReverseWordTail(RecWord* word) {
  if (!word || !word->chars) return false;
  ReverseRightToLeftTail(word->chars);
  RefreshWordText(word);
  return true;
}

}  // namespace

bool PrefixLineBreak(RecWord* word) {
  if (!word->chars && !(word->chars = NewHandleBudget(0))) return false;
  const Size size = GetHandleSize(word->chars);
  SetHandleSizeBudget(word->chars, size + 2);
  // The size is read back to learn whether the block grew. On failure the text is still as it was,
  // because nothing has been moved yet.
  if (GetHandleSize(word->chars) != size + 2) return false;
  // The old and new positions overlap, hence memmove. The handle is dereferenced again after the
  // resize, since growing may have moved the block.
  std::memmove(*word->chars + 2, *word->chars, static_cast<size_t>(size));
  const char16_t carriageReturn = 13;
  std::memcpy(*word->chars, &carriageReturn, 2);
  RefreshWordText(word);
  return true;
}

void MarkLyricLineBreaks(PDFDocument* document) {
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    const RecPart* part = PartAt(document->parts, p);
    if (!part->hasLyrics) continue;
    // Bytes sung since the last break, restarted for each part. With four syllables of 4 bytes the
    // length passes 15, so a capital on the fifth note opens a new verse; a capital after two of
    // them does not.
    long length = 0;
    bool first = true;
    ForEachPartNote(part, [&](RecBar*, RecSymbol* note) {
      if (CountLyricRefs(note->lyrics) == 0) return;
      // Sorting first makes the part's opening break fall on the lowest line of its first note
      // with a word.
      SortRefsByLine(note->lyrics);
      bool lineBreak = false;
      for (long r = 0; r < CountLyricRefs(note->lyrics); ++r) {
        RecWord* word = LyricRefAt(note->lyrics, r)->word;
        if (!word) continue;
        if (first) {
          PrefixLineBreak(word);
          first = false;
        }
        if (length > kVerseLength && StartsWithCapital(*word)) {
          PrefixLineBreak(word);
          lineBreak = true;
        }
        if (StartsWithVerseNumber(WordText(*word))) {
          PrefixLineBreak(word);
          lineBreak = true;
        }
      }
      // Updated only after all lines of the note, so each verse is tested against the same length.
      // A break resets it to zero, without counting the note that caused it.
      length = lineBreak ? 0 : length + static_cast<long>(LongestText(note->lyrics));
    });
  }
}

RecSymbol* FindNoteAtX(RecBar* bar, float x) {
  // With an interline of 10 the reach is 2, and a note exactly 2 away no longer matches.
  const float reach = kSameNoteDistance * bar->interline;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* note = SymbolAt(bar->symbols, i);
    if (note->kind == kSymbolNote && std::fabs(note->XBar - x) < reach) return note;
  }
  return nullptr;
}

bool IsSharedLyricsPair(PDFDocument* document, const RecPart* a, const RecPart* b) {
  if (a->staffCount > 1 || b->staffCount > 1) return false;
  if (!HasRealLyrics(a, 0, nullptr) || HasRealLyrics(b, 0, nullptr)) return false;
  if (FindPartGroupOfStaff(document, a->partIndex, 0) != FindPartGroupOfStaff(document, b->partIndex, 0))
    return false;
  // The slur depth is declared outside the bar loop because a slur may run across bar lines.
  long counted = 0, matched = 0, depth = 0;
  for (long k = 0; k < CommonBarCount(a, b); ++k) {
    RecBar* from = BarAt(a->bars, k);
    RecBar* to = BarAt(b->bars, k);
    for (long i = 0; i < CountSymbols(from->symbols); ++i) {
      const RecSymbol* note = SymbolAt(from->symbols, i);
      if (note->kind != kSymbolNote) continue;
      // Notes under a slur or a tie carry no syllable of their own.
      if (depth == 0 && CountLyricRefs(note->lyrics) > 0) {
        ++counted;
        if (FindNoteAtX(to, note->XBar)) ++matched;
      }
      // The ends are read after the note was counted, so the note that opens a slur is still
      // compared, while those under it and the one closing it are not. The clamp at 0 keeps a
      // stray closing end from upsetting later slurs.
      for (long e = 0; e < CountSlurEnds(note->slurs); ++e) {
        const SlurEnd* end = SlurEndAt(note->slurs, e);
        if (end->broken) continue;
        depth = end->isStart ? depth + 1 : std::max(0L, depth - 1);
      }
    }
  }
  // With 10 syllable notes and 9 partners the ratio is 0.9. No counted note gives 0 rather than a
  // division by zero.
  const float ratio = counted ? static_cast<float>(matched) / static_cast<float>(counted) : 0.0f;
  if (DebugMode()) LogPrintf(2, "SharedLyrics ratio %f", static_cast<double>(ratio));
  return ratio > gExpertParameters[RatioCorrespondanceNotesParolesPartagees];
}

void CopyLyrics(PDFDocument* document, const RecPart* from, RecPart* to) {
  if (DebugMode())
    LogPrintf(2, "CopyLyrics %ld=>%ld", static_cast<long>(from->partIndex), static_cast<long>(to->partIndex));
  for (long k = 0; k < CommonBarCount(from, to); ++k) {
    RecBar* source = BarAt(from->bars, k);
    RecBar* target = BarAt(to->bars, k);
    for (long i = 0; i < CountSymbols(source->symbols); ++i) {
      const RecSymbol* note = SymbolAt(source->symbols, i);
      if (note->kind != kSymbolNote || CountLyricRefs(note->lyrics) == 0) continue;
      RecSymbol* partner = FindNoteAtX(target, note->XBar);
      // A partner that already has lyrics keeps them, so when two source notes reach the same
      // partner the first one wins.
      if (!partner || CountLyricRefs(partner->lyrics) > 0) continue;
      DisposeLyricRefs(partner->lyrics);
      partner->lyrics = CloneLyricRefs(note->lyrics);
      if (partner->lyrics) partner->lyricsShared = 1;
    }
  }
  to->hasLyrics = 1;
}

void ShareLyrics(PDFDocument* document) {
  if (!document->options.sharedLyrics) return;
  const RecPart* singing = nullptr;
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    RecPart* part = PartAt(document->parts, p);
    // Read before CopyLyrics sets the flag.
    const bool hadLyrics = part->hasLyrics;
    if (singing && IsSharedLyricsPair(document, singing, part)) {
      CopyLyrics(document, singing, part);
      // The singing part stays the source after a copy, so several parts below it can take the
      // same lyrics.
      continue;
    }
    if (hadLyrics) singing = part;
  }
}

// Must run before RenumberLyricLines, which leaves no first line above 1 and so nothing for this
// test to find.
void ReverseRightToLeftLyrics(PDFDocument* document) {
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    const RecPart* part = PartAt(document->parts, p);
    if (!part->hasLyrics) continue;
    ForEachPartNote(part, [](RecBar*, RecSymbol* note) {
      if (CountLyricRefs(note->lyrics) == 0 || LyricRefAt(note->lyrics, 0)->line <= 1) return;
      for (long r = 0; r < CountLyricRefs(note->lyrics); ++r) ReverseWordTail(LyricRefAt(note->lyrics, r)->word);
    });
  }
}

void RenumberLyricLines(PDFDocument* document) {
  ForEachDocumentNote(document, [](RecBar*, RecSymbol* note) {
    if (CountLyricRefs(note->lyrics) == 0) return;
    const int16_t shift = LyricRefAt(note->lyrics, 0)->line;
    if (shift <= 1) return;
    for (long r = 0; r < CountLyricRefs(note->lyrics); ++r) {
      LyricRef* ref = LyricRefAt(note->lyrics, r);
      ref->line = static_cast<int16_t>(ref->line - shift);
    }
  });
}

bool CollectPartLyrics(const RecPart* part, Handle text) {
  bool ok = true;
  ForEachPartNote(part, [&](RecBar*, RecSymbol* note) {
    // After a failed append the remaining notes are still visited but add nothing, and the handle
    // keeps what was appended before.
    for (long r = 0; ok && r < CountLyricRefs(note->lyrics); ++r) {
      const RecWord* word = LyricRefAt(note->lyrics, r)->word;
      if (!word) continue;
      const std::string syllable = std::string(WordText(*word)) + " ";
      ok = PtrAndHandBudget(syllable.data(), text, static_cast<Size>(syllable.size())) == noErr;
    }
  });
  return ok;
}
