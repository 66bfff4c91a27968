// The words of a page that no line-based pass took, classified one by one
// through a fixed chain of recognisers: multi-bar rest counts, fingerings
// and string numbers, clef octave marks, framed texts, text marks, staff
// and group names, bar numbers and parentheses of notes.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "recognition/bars/bars.h"
#include "recognition/directions/directions.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/slur_records.h"
#include "recognition/records/symbol_code_values.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/words/words.h"
#include "recognition/texts/text_geometry.h"
#include "recognition/texts/texts.h"
#include "recognition/tuning_parameters.h"

namespace {

// Turns loose words of a page into properties of bars, notes, clefs and staves, or into direction
// and free texts. ClassifyPageWords picks the untreated words near the staves, offers them to the
// tempo recognisers if that option is set, then sorts them and passes each to ClassifyWord, where
// the first recogniser to return true ends the search. The state shared between the steps is the
// word's category: a recogniser tests position and text, writes its result to the music, then
// changes the category. WordsToDirectionsOrFreeTexts consumes words that are still untreated, so
// it belongs after the classification. Y grows downwards, and a word's y is its lower edge, with y
// - size near its top.
constexpr int32_t kGlyphWholeRest = 183;         // PAUSE
constexpr int32_t kGlyphBreveRest = 4103;        // CARRE_PLEIN_GENERIQUE
constexpr int32_t kGlyphGenericHollowHead = 4097;  // ROND_CREUX_GENERIQUE
constexpr int32_t kGlyphHollowDot = 111;         // POINT_CREUX
constexpr int32_t kRehearsalMark = 41;
// Counts above this would make thousands of empty measures.
constexpr long kLargestMultiRest = 999;

float Param(ExpertParameterIndex index) { return gExpertParameters[index]; }

// The first note or rest of the bar, or null.
const RecSymbol* FirstNoteOrRest(const RecBar& bar) {
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol* s = SymbolAt(bar.symbols, i);
    if (s->kind == kSymbolNote || s->kind == kSymbolRest) return s;
  }
  return nullptr;
}

// Boxes that merely touch along an edge do not overlap.
bool OverlapsStrictly(const FloatRect& a, float left, float top, float right, float bottom) {
  return a.left < right && left < a.right && a.top < bottom && top < a.bottom;
}

// The path drawn around the digit, found among the inked objects under it.
PDFObject* FindCircleAroundWord(PDFDocument* document, RecPage* page, const RecWord& word, const FloatRect& box) {
  const float reach = 2 * page->meanInterline;
  long start = 0;
  FloatRect rect;
  // The variable start carries the search position from call to call, and stepping it past a
  // rejected object lets the search go on to the next one under the same point.
  while (PDFObject* object = FindObjectAtPoint(document, page->pageIndex, word.x, word.y, &start, &rect)) {
    ++start;
    if (object->kind != PDF_PATH) continue;
    const FloatRect& b = object->path.box;
    // Each edge must lie within two interlines of the digit's own edge, which keeps long curves
    // out. With an interline of 5 the reach is 10: for a digit spanning x 100 to 105, a path from
    // 96 to 109 fits, while one starting at 60 is 40 away and fails.
    if (std::fabs(b.left - box.left) < reach && std::fabs(b.top - box.top) < reach &&
        std::fabs(b.right - box.right) < reach && std::fabs(b.bottom - box.bottom) < reach)
      return object;
  }
  return nullptr;
}

// The circle is no slur: the note's ends drawn by it go.
void DropSlurEndsOfPath(RecSymbol* note, int32_t pathIndex) {
  // Runs backwards because a removal shifts the later records down; going forwards would skip the
  // record after each removed one.
  for (long i = CountSlurEnds(note->slurs) - 1; i >= 0; --i)
    if (SlurEndAt(note->slurs, i)->slurId == pathIndex) RemoveRecordAt(note->slurs, i, sizeof(SlurEnd));
}

// A changed category makes the candidate test of ClassifyPageWords fail, so the word is not
// offered again. The size is kept in staff spacings: size 12 with spacing 6 gives 2. Without a
// positive spacing a tenth of the size stands in, here 1.2, which avoids a division by zero.
void Claim(RecWord* word, int32_t category, float spacing) {
  word->category = category;
  word->relativeSize = spacing > 0 ? word->size / spacing : word->size * 0.1f;
}

}  // namespace

void ClassifyPageWords(PDFDocument* document, RecPage* page) {
  const float sp = GetPageMeanInterline(page);
  const FloatRect staves = GetStavesBounds(page, false);
  // The margin above the staves is twice the one below. With the default of 10 and an interline of
  // 5, words are taken up to 100 above the top staff and 50 below the bottom one.
  const float top = staves.top - 2 * Param(DistanceMaximaleNuancePortee) * sp;
  const float bottom = staves.bottom + Param(DistanceMaximaleNuancePortee) * sp;
  auto candidate = [&](const RecWord& w) {
    return w.category == kWordUntreated && w.y > top && w.right > 0 && w.y - w.size < bottom && w.x < 999999;
  };
  // Both tempo passes cover the whole page before any other recogniser sees a word. The candidate
  // test is repeated in every loop, so a word whose category has changed meanwhile is passed over.
  if (document->options.tempi) {
    for (long i = 0; i < CountWords(page->words); ++i) {
      RecWord* w = WordAt(page->words, i);
      FloatRect box = WordBox(*w);
      if (candidate(*w)) RecogniseMetronomeMark(document, page, w, &box);
    }
    for (long i = 0; i < CountWords(page->words); ++i) {
      RecWord* w = WordAt(page->words, i);
      FloatRect box = WordBox(*w);
      if (candidate(*w)) RecogniseTempoWord(document, page, w, &box);
    }
  }
  // Words whose x differ by at most 2 count as one column and go by y, so x 100 and 101.5 are
  // ordered from top to bottom. The result can be ignored: if the sort gets no memory it leaves
  // the old order, and the words are still classified.
  SortWords(page->words, CompareWordsByColumn);
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* w = WordAt(page->words, i);
    if (candidate(*w)) ClassifyWord(document, page, w, WordBox(*w));
  }
  // Waits for the end of the loop, when AttachStaffName has had its chance at the page's words.
  if (document->options.groupName) MoveStaffNamesToGroups(document, page);
}

// The order decides between readings that fit the same text. A "12" over a bar may pass both as a
// rest count and as a bar number, and a "3" both as a fingering and as a bar number; the earlier,
// narrower test wins. False means that no recogniser took the word.
bool ClassifyWord(PDFDocument* document, RecPage* page, RecWord* word, const FloatRect& box) {
  if (document->producerKind == kProducerPathsAsSymbols && RecogniseTimeSignatureDigit(document, page, word, box))
    return true;
  if (document->options.multiRest && RecogniseMultiRestCount(page, word, box)) return true;
  if (document->options.fingering && RecogniseFingering(document, page, word, box)) return true;
  if (RecogniseClefOctave(page, word)) return true;
  if (RecogniseFramedText(document, page, word)) return true;
  if (ClassifyDirectionWord(page, document, word)) return true;
  if (AttachStaffName(page, word, false)) return true;
  if (document->options.groupName && AttachGroupName(page, word)) return true;
  if (RecogniseBarNumber(page, word, true)) return true;
  return RecogniseParentheses(page, word, box);
}

bool RecogniseTimeSignatureDigit(PDFDocument* document, RecPage* page, RecWord* word, const FloatRect& box) {
  return TimeSignatureFromWord(document, page, word, box);
}

bool RecogniseMultiRestCount(RecPage* page, RecWord* word, const FloatRect& box) {
  const char* text = WordText(*word);
  if (!IsNumberText(text)) return false;
  RecStaff* staff = FindFirstStaffBelowY(page, box.top);
  if (!staff) return false;
  const float sp = staff->interline;
  // With the defaults 1.6 and 4 and an interline of 5, the number must be at least 8 high and end
  // less than 20 above the staff. Written as negated comparisons, these tests also refuse a value
  // that is not a number.
  if (!(box.bottom - box.top >= sp * Param(HauteurMinMultiRest))) return false;
  if (!(box.bottom < staff->top && staff->top - box.bottom < sp * Param(DistanceMaxVertPorteeMultiRest))) return false;
  RecBar* bar = FindBarAtX(staff->bars, false, box.left);
  if (!bar) return false;
  const float wordMiddle = (box.left + box.right) / 2, barMiddle = (bar->contentLeft + bar->xRight) / 2;
  if (!(std::fabs(wordMiddle - barMiddle) < sp * Param(ImprecisionCentrageMultiRest))) return false;
  // The count stands over the rest's room; a bar number over a system's
  // clef stands over a bar of its clef and key alone.
  if (!(wordMiddle > bar->contentLeft && wordMiddle < bar->xRight)) return false;
  if (CountBarNotes(bar, false) >= 2) return false;
  // A bar without notes or rests passes as it is. Otherwise its first symbol must be one that a
  // drawn multi-bar rest can be read as.
  if (const RecSymbol* first = FirstNoteOrRest(*bar)) {
    // A count of bars drawn as rests of their lengths (LilyPond's church
    // rests) starts with a breve rest.
    const bool wholeRest = first->glyphCode == kGlyphWholeRest || first->glyphCode == kGlyphBreveRest;
    const bool stemlessHead =
        first->kind == kSymbolNote && first->glyphCode == CORPS_NOIRE && first->note.stemNotFound;
    if (!wholeRest && !stemlessHead) return false;
  }
  // Blanks and opening parentheses are skipped because strtol would stop at "(" and return 0:
  // "(12)" gives 12. The upper limit also keeps the count within the 16 bits of multiRestCount.
  // Nothing has been changed up to here, so a refusal leaves the bar intact for the later
  // recognisers.
  const long count = std::strtol(text + std::strspn(text, " ("), nullptr, 10);
  if (count < 2 || count > kLargestMultiRest) return false;
  bar->multiRestCount = static_cast<int16_t>(count);
  DisableBarNotesAndRests(bar);
  Claim(word, kWordMultiRestCount, sp);
  return true;
}

bool RecogniseFingering(PDFDocument* document, RecPage* page, RecWord* word, const FloatRect& box) {
  const char* text = WordText(*word);
  // Exactly one character from 0 to 6; an empty text fails the first comparison, so text[1] is not
  // read.
  if (!(text[0] >= '0' && text[0] <= '6' && text[1] == 0)) return false;
  const int digit = text[0] - '0';
  long staffIndex = -1;
  RecSymbol* note =
      FindSymbolOnPage(page, false, word->x, word->y, 2, 6, SymbolHitRule::kNoteDistance, &staffIndex, nullptr);
  if (!note || staffIndex < 0) return false;
  const float sp = StaffAt(page->staves, staffIndex)->interline;
  // With the defaults 1 and 2.5, an interline of 5 admits sizes from 5 to 12.5.
  if (!(word->size >= sp * Param(TailleMinVertDoigte) && word->size <= sp * Param(TailleMaxVertDoigte))) return false;
  const bool hollow = note->glyphCode == kGlyphGenericHollowHead || note->glyphCode == kGlyphHollowDot;
  // Strings count from 1: a circled 0 (a thumb mark drawn as an oval) is a fingering.
  const bool stringDigit = digit >= 1;
  if (stringDigit && hollow && OverlapsStrictly(box, note->boxLeft, note->boxTop, note->boxRight, note->boxBottom)) {
    // What looked like a head is the circle of a string number.
    UnclassifySymbol(note);
    // The same search runs again now that the circle is unclassified, so that it can reach the
    // note the number belongs to. If there is none, no effect is added but the word is still
    // claimed below. String numbers are stored from 0: a circled 3 is passed as 2.
    if (RecSymbol* real = FindSymbolOnPage(page, false, word->x, word->y, 2, 6, SymbolHitRule::kNoteDistance,
                                           nullptr, nullptr))
      AddEffect(real, TECHNICAL_STRING, text[0], box, digit - 1, word->id);
  } else if (PDFObject* circle = stringDigit ? FindCircleAroundWord(document, page, *word, box) : nullptr) {
    // Slur ends name their path by its index, which is how the circle's ends are recognised. The
    // circle object itself is then disabled.
    DropSlurEndsOfPath(note, circle->pdfIndex);
    circle->enabled = 0;
    AddEffect(note, TECHNICAL_STRING, text[0], box, digit - 1, word->id);
  } else {
    // A fingering keeps its digit unshifted, unlike a string number: 3 stays 3.
    AddEffect(note, TECHNICAL_FINGERING, text[0], box, digit, word->id);
  }
  Claim(word, kWordFingering, sp);
  return true;
}

bool RecogniseClefOctave(RecPage* page, RecWord* word) {
  const char* text = WordText(*word);
  const int octaves = std::strcmp(text, "8") == 0 ? 1 : std::strcmp(text, "15") == 0 ? 2 : 0;
  if (!octaves) return false;
  RecStaff* staff = nullptr;
  RecSymbol* clef = FindClefOnPage(page, &staff, word->x, word->y - word->size);
  if (!clef || !TakesOctaveMark(*clef)) return false;
  const float e = page->meanInterline;
  // The mark must stand a quarter interline inside the clef's sides. For a clef from 100 to 120
  // and an interline of 8, x must lie between 102 and 118.
  if (!(word->x > clef->boxLeft + 0.25f * e && word->x < clef->boxRight - 0.25f * e)) return false;
  // The mark stands outside the staff: a clef drawn inside it (an F or C
  // clef) is measured from the staff's outer line on that side.
  const float top = std::fmin(clef->boxTop, staff->top), bottom = std::fmax(clef->boxBottom, staff->bottom);
  if (!(word->y > top - 2.5f * e && word->y < bottom + 2.5f * e)) return false;
  // The side of the staff gives the sign: "8" below stores -1, "15" above stores 2. A word whose y
  // lies between the outer lines is refused and the clef stays unchanged.
  if (word->y < staff->top)
    clef->clef.offsetOctave = static_cast<int8_t>(octaves);
  else if (word->y > staff->bottom)
    clef->clef.offsetOctave = static_cast<int8_t>(-octaves);
  else
    return false;
  Claim(word, kWordClefOctave, staff->interline);
  return true;
}

bool RecogniseFramedText(PDFDocument* document, RecPage* page, RecWord* word) {
  const FloatRect box = WordBox(*word);
  if (!IsEnclosedByLines(page, box)) return false;
  // The category is set directly instead of through Claim, so relativeSize keeps its earlier
  // value.
  word->category = kWordFramed;
  AddDirectionSymbol(document, page, nullptr, false, word->x, word->y, box, kRehearsalMark, word->id, WordText(*word),
                     0, word, true);
  return true;
}

namespace {

// The bar whose number the word is, over its top edge (above) or under its
// bottom edge: the first bar by the content start, any bar by its left edge.
RecBar* FindBarNumberBeside(RecStaff* staff, const RecWord& word, bool above) {
  // The check for an empty list must come before the first bar is fetched below.
  if (!staff || !(above ? word.y < staff->top : word.y > staff->bottom) || CountBarRecords(staff->bars) == 0)
    return nullptr;
  const float sp = staff->interline;
  const float dx = sp * Param(DistanceMaxHorizNumeroMesure), dy = sp * Param(DistanceMaxVertNumeroMesure);
  const auto edge = [above](const RecBar& bar) { return above ? bar.yTop : bar.yBottom; };
  RecBar* first = BarAt(staff->bars, 0);
  // The first bar has no limit to the left, so a number standing before the staff still counts.
  // With the default of 5, an interline of 5 and content starting at 80, any x below 105 fits. The
  // loop then measures bars from their left edge, in both directions.
  if (word.x < first->contentLeft + dx && std::fabs(edge(*first) - word.y) < dy) return first;
  for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
    RecBar* bar = BarAt(staff->bars, b);
    if (std::fabs(bar->xLeft - word.x) < dx && std::fabs(edge(*bar) - word.y) < dy) return bar;
  }
  return nullptr;
}

}  // namespace

RecBar* FindBarNumberAbove(RecStaff* staff, const RecWord& word) { return FindBarNumberBeside(staff, word, true); }

RecBar* FindBarNumberBelow(RecStaff* staff, const RecWord& word) { return FindBarNumberBeside(staff, word, false); }

// With set false this only answers whether the word would be a bar number; neither the bar nor the
// word changes.
bool RecogniseBarNumber(RecPage* page, RecWord* word, bool set) {
  const char* text = WordText(*word);
  if (!IsNumberText(text)) return false;
  // The staff below the word is tried first, so a number between two staves goes to the lower one
  // when both are in reach.
  RecStaff* staff = FindFirstStaffBelowY(page, word->y - word->size);
  RecBar* bar = staff ? FindBarNumberAbove(staff, *word) : nullptr;
  if (!bar) {
    staff = FindLastStaffAboveY(page, word->y);
    bar = staff ? FindBarNumberBelow(staff, *word) : nullptr;
  }
  if (!bar) return false;
  if (set) {
    bar->printedNumber = static_cast<int32_t>(std::strtol(text + std::strspn(text, " ("), nullptr, 10));
    Claim(word, kWordBarNumber, staff->interline);
  }
  return true;
}

bool RecogniseParentheses(RecPage* page, RecWord* word, const FloatRect& box) {
  const char* text = WordText(*word);
  const bool closing = std::strcmp(text, ")") == 0;
  if (!closing && std::strcmp(text, "(") != 0) return false;
  RecSymbol* note = FindSymbolOnPage(page, false, word->x, (box.top + box.bottom) / 2, 4, 1,
                                     SymbolHitRule::kNoteDistance, nullptr, nullptr);
  if (!note || box.top > note->boxBottom || note->boxTop > box.bottom) return false;
  // An opening parenthesis beside a note is absorbed without marking anything; the closing one
  // sets the flags.
  bool absorbed = !closing;
  if (closing) {
    if (word->x > note->boxRight) {
      note->inParentheses = 1;
      absorbed = true;
    }
    // The reach extends left over the note's accidentals. With boxLeft 100 and a gap of 8, a
    // closing parenthesis at 95 marks the note, while one at 90 is not absorbed and stays free for
    // later passes.
    if (word->x > note->boxLeft - note->accidentalGap) {
      note->precaution = 1;
      absorbed = true;
    }
  }
  if (absorbed) Claim(word, kWordTaken, page->meanInterline);
  return absorbed;
}

void WordsToDirectionsOrFreeTexts(RecPage* page) {
  PDFDocument* document = page->document;
  const FloatRect staves = GetStavesBounds(page, false);
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    if (word->category != kWordUntreated) continue;
    const RecStaff* top = FindStaffAtY(page, word->y - word->size);
    // Words in the first four interlines of a tablature are left untreated, neither direction nor
    // free text. With left 50 and interline 6, that means x below 74.
    if (top && top->isTablature && word->x < top->left + 4 * top->interline) continue;
    const bool inside = word->y - word->size < staves.bottom && word->x < staves.right && word->y > staves.top &&
                        word->right > staves.left;
    // A note glyph no tempo mark took, alone, says nothing: as a direction
    // it would keep an otherwise empty bar (a repeat sign's wing read as a
    // half note).
    RecStaff* staff = inside && !WordHoldsOnlyBlanks(*word) ? FindStaffAtY(page, word->y) : nullptr;
    if (staff && document) {
      const float left = staff->isTablature ? staff->left + 4 * staff->interline : staff->left;
      // AddDirectionSymbol stands last because it has an effect: it runs only once the word is
      // known to overlap the staff's width. If it fails, the word falls through to the free texts,
      // as do words outside the staves and all words of a page without a document.
      if (!(left > word->right) && !(word->x > staff->right) &&
          AddDirectionSymbol(document, page, staff, false, word->x, word->y, WordBox(*word), kDirectionWords,
                             word->id, WordText(*word), 0, word, true)) {
        Claim(word, kWordDirection, page->meanInterline);
        continue;
      }
    }
    AddFreeTextFromWord(page, word);
  }
}
