// The word pass in its fixed order: what an earlier run made of the words
// is undone, the user's word corrections applied, then every page's words
// go through text lines (lyrics, chord names) and the word-by-word
// interpretation, and the free texts are joined into paragraphs.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "recognition/bars/bars.h"
#include "recognition/chords/chords.h"
#include "recognition/corrections/corrections.h"
#include "recognition/directions/directions.h"
#include "recognition/lyrics/lyrics.h"
#include "recognition/modifiers/modifiers.h"
#include "recognition/partgroups/part_groups.h"
#include "recognition/parts/part_table.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/texts/text_geometry.h"
#include "recognition/texts/texts.h"
#include "recognition/wordpass/wordpass.h"
#include "recognition/words/words.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/progress.h"

namespace {

// Runs the word pass over a whole document. RecogniseWords wipes earlier results, applies the
// user's corrections, then lets line analysis, word classification and free text each go through
// all pages before the next starts. The word's category is the state they share: page lines are
// built from kWordUntreated words, so one settled by a correction is not grouped into them.
// SelectStaffLyrics stands apart and rebuilds lines from words already made lyrics.
constexpr int16_t kWordPassPhase = 10;
constexpr int32_t kDirectionFramedWords = 41;
constexpr int kMaxEndingNumber = 32;

long PageCount(PDFDocument* document) { return CountPageRecords(document->pages); }

void ClearLabel(LabelRecord* label) {
  if (label->nameText) DisposeHandleBudget(label->nameText);
  label->nameText = nullptr;
}

void ClearPartGroupNames(PDFDocument* document) {
  for (long p = 0; p < PageCount(document); ++p) {
    Handle systems = PageAt(document->pages, p)->systems;
    for (long s = 0; s < CountSystemRecords(systems); ++s) {
      Handle groups = SystemAt(systems, s)->partGroups;
      for (long g = 0; g < CountPartGroups(groups); ++g) {
        ClearLabel(&PartGroupAt(groups, g)->name);
        ClearLabel(&PartGroupAt(groups, g)->abbreviation);
      }
    }
  }
}

bool HasWordCorrection(PDFDocument* document) {
  for (long i = 0; i < CountCorrections(document->corrections); ++i)
    if (CorrectionAt(document->corrections, i)->kind == kCorrectionWord) return true;
  return false;
}

// The bar after the word starts an ending of the number written.
void MarkEndingFromWord(RecPage* page, const RecWord& word) {
  RecStaff* staff = FindFirstStaffBelowY(page, word.y);
  // The lookup point is two interlines right of the word's start, so that a number printed at the
  // bar line is found inside the bar it opens.
  RecBar* bar = staff ? FindBarAtX(staff->bars, false, word.x + 2 * page->meanInterline) : nullptr;
  if (!bar) return;
  // Reading starts at the first digit: "2." gives 2 and sets bit 1, value 2. A word without digits
  // reads as 0 and marks the ending with no number.
  const long number = std::strtol(WordText(word) + std::strcspn(WordText(word), "0123456789"), nullptr, 10);
  bar->endingAtStart.kind = 1;
  if (number >= 1 && number <= kMaxEndingNumber) bar->endingAtStart.numbers |= int32_t(1u << (number - 1));
}

void MakeCorrectedTempo(PDFDocument* document, RecPage* page, RecWord* word, int32_t tempo) {
  if (!document->options.tempi) return;
  RecStaff* staff = FindFirstStaffBelowY(page, word->y);
  if (!staff) staff = FindStaffAtY(page, word->y);
  if (!staff) return;
  const float left = staff->left + (staff->isTablature ? 4 * staff->interline : 0);
  // The word must overlap the staff's width; on a tablature staff that width starts four
  // interlines further in.
  if (word->right < left || word->x > staff->right) return;
  RecSymbol* symbol = AddDirectionSymbol(document, page, staff, false, word->x, word->y, WordBox(*word),
                                         kDirectionTempo, word->id, WordText(*word), 0, word, true);
  if (!symbol) return;
  symbol->direction.tempoBpm = static_cast<float>(tempo);
  symbol->direction.tempoBeat = static_cast<float>(kWordQuarterTicks);
}

void ApplyWordCorrection(PDFDocument* document, RecPage* page, long index, const CorrectionRecord& entry) {
  RecWord* word = WordAt(page->words, index);
  switch (entry.value) {
    case kWordChordSymbol: RecogniseChordWord(document, page, word); break;
    case kWordEndingNumber: MarkEndingFromWord(page, *word); break;
    case kWordFreeText: AddFreeTextFromWord(page, word); break;
    case kWordTempo: MakeCorrectedTempo(document, page, word, entry.extra); break;
    case kWordStaffName: AttachStaffName(page, word, true); break;
    case kWordGroupName: AttachGroupName(page, word); break;
    case kWordDirection:
      if (!ClassifyDirectionWord(page, document, WordAt(page->words, index)))
        AddDirectionSymbol(document, page, nullptr, false, word->x, word->y, WordBox(*word), kDirectionWords,
                           word->id, WordText(*word), 0, word, true);
      break;
    case kWordFramed:
      AddDirectionSymbol(document, page, nullptr, false, word->x, word->y, WordBox(*word), kDirectionFramedWords,
                         word->id, WordText(*word), 0, word, true);
      break;
    default: break;
  }
  // Set last and through the index, so the user's choice stands whatever the called function left
  // there. kWordLyric has no case above: the category alone makes AttachLyrics place the word
  // later.
  WordAt(page->words, index)->category = entry.value;
}

// The page's lines of words: with chord names on, first from the words cut
// one a chord; when some line then holds chord names without being a
// chord line, from the words as they were.
Handle PageTextLines(PDFDocument* document, RecPage* page) {
  Handle saved = nullptr;
  if (document->options.chords) {
    // The copy is the way back if splitting gives chords but no chord line; without memory for it
    // the words are not split.
    saved = CopyWordList(page->words);
    if (saved) SplitChordWords(page);
  }
  // Lines are created in word order and AssignLyricLines numbers verses in that order, so the list
  // is sorted before each analysis, also after splitting has changed it.
  SortWords(page->words, CompareWordsByLine);
  uint8_t someChords = 0;
  Handle lines = AnalyseTextLines(document, page, kWordUntreated, &someChords);
  if (!saved) return lines;
  if (!someChords) {
    DisposeWordList(saved);
    return lines;
  }
  // These lines index the split words and go with them; the page then owns the saved list, which
  // must not be disposed of here. The second analysis passes null, as there is nothing further to
  // try.
  DisposeTextLines(lines);
  DisposeWordList(page->words);
  page->words = saved;
  SortWords(page->words, CompareWordsByLine);
  return AnalyseTextLines(document, page, kWordUntreated, nullptr);
}

void RecognisePageLines(PDFDocument* document, RecPage* page) {
  Handle lines = PageTextLines(document, page);
  if (!lines) return;
  if (CountStaves(page->staves) == 0)
    for (long l = 0; l < CountTextLines(lines); ++l) TextLineAt(lines, l)->lyric = 0;
  // Staff and line number must be set before anything is counted or attached, and hyphens must be
  // on their words before AttachLyrics hands these to notes. Chord names are read from the same
  // lines, so the lines are freed last.
  AssignLyricLines(document, page, lines);
  CountExtenderLines(page, lines);
  AbsorbHyphenWords(page, lines);
  StripTrailingHyphens(page, lines);
  if (AttachLyrics(page, lines)) document->lyricsFound = 1;
  if (document->options.chords) RecogniseChordLines(document, page, lines);
  DumpPageWords(document, page, lines);
  DisposeTextLines(lines);
}

bool ReadsRightToLeft(int32_t category) {
  switch (category) {
    case kWordMerged:
    case kWordLyric:
    case kWordFreeText:
    case kWordStaffName:
    case kWordGroupName:
    case kWordLyricToDirection: return true;
    default: return false;
  }
}

}  // namespace

void RecogniseWords(PDFDocument* document) {
  SetProgressPhase(kWordPassPhase);
  ResetPageTexts(document);
  for (long p = 0; p < PageCount(document); ++p) DeleteEmptyWords(PageAt(document->pages, p));
  ApplyDisabledObjects(document);
  // This resets the categories before applying corrections, so it has to precede the page steps,
  // whose results it would undo.
  ApplyWordCorrections(document);
  for (long p = 0; p < PageCount(document); ++p) RecognisePageLines(document, PageAt(document->pages, p));
  for (long p = 0; p < PageCount(document); ++p) ClassifyPageWords(document, PageAt(document->pages, p));
  for (long p = 0; p < PageCount(document); ++p) WordsToDirectionsOrFreeTexts(PageAt(document->pages, p));
  BuildFreeTextParagraphs(document);
  // Text is turned round last, because the chord, tempo and direction matching before it reads the
  // words as recognised.
  FinishWords(document);
  DrawProgressBar(1, 1);
}

void ResetPageTexts(PDFDocument* document) {
  ClearCreditSlots(document);
  DisposeAllFreeTexts(document);
  ClearAllLyrics(document);
  RemoveHarmonySymbols(document);
  RemoveTextDirections(document);
  FreeStaffNames(document);
  ClearPartGroupNames(document);
  RemoveFingeringEffects(document);
  document->lyricsFound = 0;
  // AssignLyricLines raises this maximum and does not lower it, so a rerun with fewer verses needs
  // it back at 0.
  document->largestLyricLine = 0;
}

void ResetWordCategories(PDFDocument* document) {
  for (long p = 0; p < PageCount(document); ++p) {
    Handle words = PageAt(document->pages, p)->words;
    for (long i = 0; i < CountWords(words); ++i) {
      RecWord* word = WordAt(words, i);
      // The five categories listed first keep their value and counts and so stay out of the lines
      // built later; an ending number from an earlier correction is thus not applied twice.
      switch (word->category) {
        case kWordMerged:
        case kWordTupletNumber:
        case kWordEndingNumber:
        case kWordTablatureNumber:
        case kWordJoined: break;
        default:
          word->category = kWordUntreated;
          // A dash word is made untreated again and will be counted again, so the count on its
          // syllable must start from 0.
          word->hyphens = 0;
          word->extenders = 0;
      }
    }
  }
}

void ApplyWordCorrections(PDFDocument* document) {
  ResetWordCategories(document);
  if (!HasWordCorrection(document)) return;
  for (long p = 0; p < PageCount(document); ++p) {
    RecPage* page = PageAt(document->pages, p);
    for (long i = 0; i < CountWords(page->words); ++i) {
      if (WordAt(page->words, i)->category != kWordUntreated) continue;
      // Matched by word id, as sorting and splitting change positions in the list. The list's size
      // and the word are read anew at each step, since applying a correction may alter the list.
      const CorrectionRecord* entry = FindCorrection(document, WordAt(page->words, i)->id, kCorrectionWord);
      if (entry) ApplyWordCorrection(document, page, i, *entry);
    }
  }
}

void FinishWords(PDFDocument* document) {
  if (!document->rightToLeftText) return;
  for (long p = 0; p < PageCount(document); ++p) {
    Handle words = PageAt(document->pages, p)->words;
    for (long i = 0; i < CountWords(words); ++i) {
      RecWord* word = WordAt(words, i);
      if (!ReadsRightToLeft(word->category) || !word->chars) continue;
      ReverseRightToLeftTail(word->chars);
      RefreshWordText(word);
    }
  }
  ReorderFreeTextsRightToLeft(document);
  ReverseRightToLeftLyrics(document);
  ReversePartNameTails(document);
  ReverseGroupNameTails(document);
}

void SelectStaffLyrics(PDFDocument* document, const RecSymbol* note) {
  if (note->page < 0 || note->page >= PageCount(document)) return;
  RecPage* page = PageAt(document->pages, note->page);
  // The syllables are built into lines afresh: their line indices then
  // name these lines.
  Handle lines = AnalyseTextLines(document, page, kWordLyric, nullptr);
  if (!lines) return;
  // Takes the lyric flag from the lines when lyrics are off or no staff fits, so nothing is
  // selected then.
  AssignLyricLines(document, page, lines);
  const long count = CountTextLines(lines);
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    // Words of other categories may carry an index from an earlier set of lines, and lone digits
    // one beyond the end; both are passed over.
    if (word->category != kWordLyric || word->line < 0 || word->line >= count) continue;
    const TextLine* line = TextLineAt(lines, word->line);
    // Takes all lyric lines of the note's staff, not just one verse; words selected earlier stay
    // selected.
    if (line->lyric && line->staff == note->StaffLine) word->selected = 1;
  }
  DisposeTextLines(lines);
}
