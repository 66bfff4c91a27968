// Glyphs that change a note the main symbol pass made: an augmentation dot
// right of a note or rest (or a repeat dot beside a bar line), a flag
// beside a stem, a closing parenthesis after a head or its accidental.
#include <algorithm>
#include <cmath>
#include <vector>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/accidentals/accidental_glyphs.h"
#include "recognition/accidentals/accidentals.h"
#include "recognition/bars/bars.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/rhythm/rhythm_symbols.h"

namespace {

constexpr float kNoDistance = 99999;

float CentreY(const RecSymbol& s) { return (s.boxTop + s.boxBottom) / 2; }

// The bar before this one in its staff's list, or null.
const RecBar* PreviousBar(RecPage* page, const RecBar* bar) {
  if (bar->staffIndex < 0 || bar->staffIndex >= CountStaves(page->staves) || bar->barIndex <= 0) return nullptr;
  Handle bars = StaffAt(page->staves, bar->staffIndex)->bars;
  if (bar->barIndex >= CountBarRecords(bars) || BarAt(bars, bar->barIndex) != bar) return nullptr;
  return BarAt(bars, bar->barIndex - 1);
}

// Whether the dot, o above or below the symbol's centre, is the symbol's;
// the dot's vertical place in *shift. On a line the dot stands in a space,
// and the heads of one chord take their dots on the same side.
bool DotFits(const RecSymbol& s, const RecGlyph& dot, float o, float i, int32_t* state, const RecSymbol* last,
             int32_t* shift) {
  *shift = 0;
  if (s.kind == kSymbolRest) return dot.box.top <= s.boxBottom && s.boxTop <= dot.box.bottom;
  const float tolerance = AccidentalParameter(DistanceMaxVertTetePoint) * i;
  const bool above = std::fabs(o + 0.5f * i) < tolerance, below = std::fabs(o - 0.5f * i) < tolerance;
  if (s.note.PosVerticale % 2 != 0) return std::fabs(o) < tolerance;
  if (!s.note.hasStem) *state = s.dotShift;
  const bool sameChord = *state != 0 && last && !(s.xPage > last->xPage) &&
                         (last->kind != kSymbolNote ||
                          (last->note.stemDown == s.note.stemDown && (s.note.hasStem || s.dotShift != 0)));
  if (sameChord) {
    *shift = *state;
    return (*state == -1 && above) || (*state == 1 && below);
  }
  *shift = above ? -1 : 1;
  return above || below;
}

// Dots in the middle spaces beside a bar line without a note: the bar's
// repeat sign.
bool AttachRepeatDot(RecPage* page, RecBar* bar, const RecGlyph& dot) {
  const float reach = AccidentalParameter(DistanceMaxHorizRepetPoint) * bar->interline;
  if (dot.xPage - bar->xLeft >= bar->xRight - dot.xPage) {
    if (!(dot.xPage >= bar->xRight - reach)) return false;
    if (bar->endStyle == kBarLightHeavy || bar->endStyle == kBarHeavy) bar->endStyle = kBarBackwardRepeat;
    return true;
  }
  if (!(dot.xPage < bar->contentLeft + reach)) return false;
  const RecBar* previous = PreviousBar(page, bar);
  if (bar->startStyle == kBarHeavyLight || bar->startStyle == kBarHeavy ||
      (previous && previous->endStyle == kBarBackwardRepeat))
    bar->startStyle = kBarForwardRepeat;
  return true;
}

// A dot in a middle space of the bar's right half, with a second dot over
// or under it in the other middle space, before a thick end line: the pair
// may be the bar's backward repeat sign. The second dot (a dot already
// decided has its code cleared), or null.
const RecGlyph* RepeatDotPartner(const RecBar& bar, const RecGlyph& dot) {
  if (bar.endStyle != kBarLightHeavy && bar.endStyle != kBarHeavy && bar.endStyle != kBarBackwardRepeat) return nullptr;
  if (!(dot.xPage - bar.xLeft >= bar.xRight - dot.xPage)) return nullptr;
  const float i = bar.interline;
  for (long k = 0; k < CountGlyphs(bar.characters); ++k) {
    const RecGlyph* other = GlyphAt(bar.characters, k);
    if (other == &dot || (other->glyphCode != dot.glyphCode && other->glyphCode != 0)) continue;
    if (!(std::fabs(other->box.left - dot.box.left) <= 0.2f * i)) continue;
    const float middle = (other->box.top + other->box.bottom) / 2 - bar.yTop;
    const float apart = std::fabs(other->box.top + other->box.bottom - dot.box.top - dot.box.bottom) / 2;
    if (middle > i && middle < 3 * i && apart > 0.5f * i && apart < 1.5f * i) return other;
  }
  return nullptr;
}

// Whether another head of the note's chord stands where the second dot of
// a pair is its dot: two dotted heads, not a repeat sign.
bool ChordHeadAtDot(const RecBar& bar, const RecSymbol& note, const RecGlyph& dot) {
  const float i = bar.interline;
  for (long n = 0; n < CountSymbols(bar.symbols); ++n) {
    const RecSymbol* head = SymbolAt(bar.symbols, n);
    if (head == &note || head->kind != kSymbolNote || head->staff != note.staff) continue;
    if (!OnOneStem(*head, note) && !(std::fabs(head->xPage - note.xPage) < 0.5f * i)) continue;
    if (std::fabs((dot.box.top + dot.box.bottom) / 2 - CentreY(*head)) < i) return true;
  }
  return false;
}

struct FlagRow {
  int32_t code;
  bool up;
  int32_t divisor;  // each flag halves the note
  bool withStem;    // the glyph draws the stem with its flags
};

FlagRow FindFlag(int32_t code) {
  const int flags = FlagCountOfCode(code);
  if (flags == 0) return {code, false, 1, false};
  // The flag glyphs that draw their stem too: 1360-1363 up, 1376-1379 down.
  const bool withStem = code >= 1360;
  return {code, IsUpFlagCode(code), 1 << flags, withStem};
}

void DivideDurations(RecSymbol* note, int32_t divisor) {
  note->displayedDuration /= divisor;
  note->realDuration /= divisor;
  note->compatibleDuration /= divisor;
}

bool AdmitsFlag(const RecSymbol& note, const FlagRow& flag) {
  const uint8_t down = flag.up ? 0 : 1;
  if (flag.withStem) return note.note.stemNotFound || note.note.stemDown == down;
  return note.note.hasStem && note.note.stemDown == down;
}

// A flag alone hangs at its stem's end: one lying wholly more than an
// interline beyond it (the note of a metronome mark above the staff) is not
// this stem's flag.
bool FlagBeyondStem(const RecSymbol& note, const RecGlyph& flag, const FlagRow& row, float interline) {
  if (!(note.note.stemBottom > note.note.stemTop)) return false;
  if (row.up) return flag.box.bottom < note.note.stemTop - interline;
  return flag.box.top > note.note.stemBottom + interline;
}

// How far a flag alone lies from the end of the note's own stem.
float FlagToStemEnd(const RecSymbol& note, const RecGlyph& flag, const FlagRow& row) {
  return row.up ? std::fabs(flag.box.top - note.note.stemTop) : std::fabs(flag.box.bottom - note.note.stemBottom);
}

// A flag alone whose end lies within an interline of the stem's end: of
// two voices' stems drawn at one x, the one ending at the flag is the
// flag's, not the one passing it by. A stem of unknown extent may be.
bool StemEndsAtFlag(const RecSymbol& note, const RecGlyph& flag, const FlagRow& row, float interline) {
  if (row.withStem || !(note.note.stemBottom > note.note.stemTop)) return true;
  return FlagToStemEnd(note, flag, row) <= interline;
}

// The note of the bar whose stem side lies nearest the flag, one whose
// stem ends at the flag before any other; of two stems at one x both
// ending near it, the one ending nearer.
RecSymbol* FindFlaggedNote(RecBar* bar, const RecGlyph& flag, const FlagRow& row) {
  const float i = bar->interline;
  RecSymbol* chosen = nullptr;
  bool chosenEnds = false;
  float best = AccidentalParameter(DistanceDrapeauCrocheNote) * i;
  for (long n = 0; n < CountSymbols(bar->symbols); ++n) {
    RecSymbol* note = SymbolAt(bar->symbols, n);
    if (note->kind != kSymbolNote || !AdmitsFlag(*note, row)) continue;
    if (!row.withStem && FlagBeyondStem(*note, flag, row, i)) continue;
    float width = std::trunc(note->boxRight - note->boxLeft);
    if (!(width > 0)) width = i;
    const float distance = std::fabs(note->XBar + (row.up ? width : 0) - flag.XBar);
    if (!(distance < AccidentalParameter(DistanceDrapeauCrocheNote) * i)) continue;
    const bool ends = StemEndsAtFlag(*note, flag, row, i);
    if (chosen && ends == chosenEnds && std::fabs(distance - best) <= 0.1f && !OnOneStem(*chosen, *note)) {
      // Two voices' stems at one x each carry their own flag, the second
      // often drawn over the first: a flagged stem leaves the flag to one
      // that has none yet. Else a flag alone is the one's whose stem ends
      // nearer it.
      const float nearer = row.withStem ? 0 : FlagToStemEnd(*chosen, flag, row) - FlagToStemEnd(*note, flag, row);
      bool take = distance < best;
      if (chosen->flagAttached != note->flagAttached)
        take = chosen->flagAttached;
      else if (std::fabs(nearer) > 0.1f)
        take = nearer > 0;
      if (take) {
        chosen = note;
        best = std::min(best, distance);
      }
    } else if (!chosen || (ends && !chosenEnds) || (ends == chosenEnds && distance < best)) {
      chosen = note;
      chosenEnds = ends;
      best = distance;
    }
  }
  return chosen;
}

// The value of one undotted note: a breve down to a 128th.
bool IsPlainValue(int64_t ticks) {
  for (int64_t value = 2 * kWholeTicks; value >= kWholeTicks / 128; value /= 2)
    if (ticks == value) return true;
  return false;
}

// The length of the note's beam group over the page's staves (a beam may
// cross to the other staff), each stem counted once; the note counted with
// its dots or without. The shortest undotted value of the group's notes in
// *shortest.
int64_t BeamGroupLength(RecPage* page, const RecSymbol* note, bool withDots, int64_t* shortest) {
  int64_t total = 0;
  *shortest = 0;
  std::vector<int32_t> stems;
  ForEachPageBar(page, [&](RecBar& bar) {
    for (long n = 0; n < CountSymbols(bar.symbols); ++n) {
      const RecSymbol* s = SymbolAt(bar.symbols, n);
      if (s->kind != kSymbolNote || s->isGrace || s->beamState == 0 || s->beamUniqueId != note->beamUniqueId)
        continue;
      if (s->note.stemUniqueId != 0) {
        if (std::find(stems.begin(), stems.end(), s->note.stemUniqueId) != stems.end()) continue;
        stems.push_back(s->note.stemUniqueId);
      }
      total += NotatedLength(*s, s == note && !withDots ? 0 : s->dots);
      const int64_t value = NotatedLength(*s, 0);
      if (value > 0 && (*shortest == 0 || value < *shortest)) *shortest = value;
    }
  });
  return total;
}

enum class DotFit { kEither, kWithDotOnly, kWithoutDotOnly };

// Whether the note's beam group adds up to a plain value with its dot,
// without it, or either way (an unbeamed note tells nothing). Where that
// does not decide, a dot that leaves the group off the grid of its shortest
// value (a dotted eighth among eighths and no sixteenth) is not the note's.
DotFit BeamGroupDotFit(RecPage* page, const RecSymbol* note) {
  if (note->beamState == 0 || note->beamUniqueId == 0) return DotFit::kEither;
  int64_t shortest = 0;
  const int64_t withLength = BeamGroupLength(page, note, true, &shortest);
  const int64_t withoutLength = BeamGroupLength(page, note, false, &shortest);
  const bool with = IsPlainValue(withLength);
  const bool without = IsPlainValue(withoutLength);
  if (with != without) return with ? DotFit::kWithDotOnly : DotFit::kWithoutDotOnly;
  if (shortest > 0 && withLength % shortest != 0 && withoutLength % shortest == 0) return DotFit::kWithoutDotOnly;
  return DotFit::kEither;
}

void SettleDotOfPair(RecPage* page, RecSymbol* a, RecSymbol* b) {
  const DotFit fa = BeamGroupDotFit(page, a), fb = BeamGroupDotFit(page, b);
  RecSymbol* loser = nullptr;
  if (fa == DotFit::kWithoutDotOnly && fb != DotFit::kWithoutDotOnly)
    loser = a;
  else if (fb == DotFit::kWithoutDotOnly && fa != DotFit::kWithoutDotOnly)
    loser = b;
  else if (fa == DotFit::kWithDotOnly && fb == DotFit::kEither)
    loser = b;
  else if (fb == DotFit::kWithDotOnly && fa == DotFit::kEither)
    loser = a;
  if (loser) loser->dots = 0;
}

bool StemsOpposite(const RecSymbol& a, const RecSymbol& b) {
  return a.kind == kSymbolNote && b.kind == kSymbolNote && a.note.hasStem && b.note.hasStem &&
         !a.note.stemNotFound && !b.note.stemNotFound && a.note.stemDown != b.note.stemDown;
}

// The head of the note's chord that its stem was measured from: its stem
// direction is the chord's. A head on the other side of an up stem (a
// second in the chord) touches the stem with its left edge, as a head of a
// down stem does, and reads as one on its own.
const RecSymbol& StemMaster(const RecBar& bar, const RecSymbol& note) {
  if (note.kind != kSymbolNote || note.note.stemUniqueId == 0 || note.note.masterStem) return note;
  for (long n = 0; n < CountSymbols(bar.symbols); ++n) {
    const RecSymbol& s = *SymbolAt(bar.symbols, n);
    if (s.kind == kSymbolNote && s.note.masterStem && s.note.stemUniqueId == note.note.stemUniqueId) return s;
  }
  return note;
}

float EdgeGapY(const RecGlyph& dot, const RecSymbol& s) {
  return std::max({dot.box.top - s.boxBottom, s.boxTop - dot.box.bottom, 0.0f});
}

}  // namespace

void SettleSharedHeadDots(RecPage* page) {
  ForEachPageBar(page, [page](RecBar& bar) {
    const long count = CountSymbols(bar.symbols);
    // Two voices in unison on one stem: their heads stand side by side at
    // one height, and the one dot right of them serves both.
    for (long i = 0; i < count; ++i) {
      const RecSymbol* dotted = SymbolAt(bar.symbols, i);
      if (dotted->kind != kSymbolNote || dotted->dots == 0 || dotted->note.PosVerticale == -9999) continue;
      for (long j = 0; j < count; ++j) {
        RecSymbol* head = SymbolAt(bar.symbols, j);
        if (head->kind != kSymbolNote || head->dots != 0 || !OnOneStem(*head, *dotted) ||
            head->note.PosVerticale != dotted->note.PosVerticale || head->staff != dotted->staff ||
            head->isGrace != dotted->isGrace)
          continue;
        head->dots = dotted->dots;
        head->dotShift = dotted->dotShift;
        head->lastDotX = dotted->lastDotX;
      }
    }
    for (long i = 0; i < count; ++i) {
      RecSymbol* a = SymbolAt(bar.symbols, i);
      if (a->kind != kSymbolNote || !a->inDoubleStem || a->dots == 0) continue;
      for (long j = i + 1; j < count; ++j) {
        RecSymbol* partner = SymbolAt(bar.symbols, j);
        if (partner->kind == kSymbolNote && partner->inDoubleStem && partner->pdfIndex == a->pdfIndex &&
            partner->dots == a->dots)
          SettleDotOfPair(page, a, partner);
      }
    }
  });
}

bool AttachDot(RecPage* page, RecBar* bar, RecGlyph* dot, int32_t* dotShiftState, RecSymbol** lastDottedNote) {
  const float i = bar->interline;
  // The dot's centre, not its glyph's anchor (at its foot in some fonts).
  const float middle = (dot->box.top + dot->box.bottom) / 2 - bar->yTop;
  const bool middleSpaces = middle > i && middle < 3 * i;
  // A dot nearer the bar's edge than to a note is no augmentation dot.
  float best = middleSpaces ? std::min(dot->box.left - bar->xLeft, bar->xRight - dot->box.right) : kNoDistance;
  const float dotY = (dot->box.top + dot->box.bottom) / 2;
  // A dot inside a note's span belongs to something else (a staccato)...
  long overStaff = -1, overBar = -1;
  const RecSymbol* over = CountSymbols(bar->symbols) > 0
                              ? FindSymbolOnPage(page, false, (dot->box.left + dot->box.right) / 2, dot->box.top,
                                                 0.5f, 4, SymbolHitRule::kNoteBox, &overStaff, &overBar)
                              : nullptr;
  const int32_t stateBefore = *dotShiftState;
  // A note's own dot stands close to its head; a repeat sign's dots keep
  // their room before the bar line, farther than an interline from a head,
  // or stand where no head of the chord before them puts a dot.
  const RecGlyph* partner = middleSpaces ? RepeatDotPartner(*bar, *dot) : nullptr;

  RecSymbol* winner = nullptr;
  int32_t winnerShift = 0;
  for (long n = 0; n < CountSymbols(bar->symbols); ++n) {
    RecSymbol* s = SymbolAt(bar->symbols, n);
    if (s->kind != kSymbolNote && s->kind != kSymbolRest) continue;
    if (!(dot->box.left >= s->boxRight - 0.2f * i)) continue;
    const float f = dot->box.left - s->boxRight;
    if (!(std::fabs(f) < AccidentalParameter(DistanceMaxHorizTetePoint) * (s->boxRight - s->boxLeft))) continue;
    if (s->inDoubleStem && s->dots > 0) continue;
    if (partner && (f > i || s->kind != kSymbolNote || !ChordHeadAtDot(*bar, *s, *partner))) continue;
    // A head and a rest of another voice in one column: a dot at the head's
    // height is the head's, however far the rest's tall box reaches.
    const bool oneColumn = winner && s->boxLeft < winner->boxRight && winner->boxLeft < s->boxRight;
    if (oneColumn && winner->kind == kSymbolNote && s->kind == kSymbolRest) continue;
    const bool headOverRest = oneColumn && winner->kind == kSymbolRest && s->kind == kSymbolNote;
    if (!(f < best) && !headOverRest) continue;
    int32_t shift = 0;
    if (!DotFits(*s, *dot, dotY - CentreY(*s), i, dotShiftState, *lastDottedNote, &shift)) continue;
    best = f;
    winner = s;
    winnerShift = shift;
  }
  // ...unless it stands at a head's side where that head's own dot goes,
  // the note it lies under or over has its stem the other way (another
  // voice), and the dot is nearer the head's edge than that note's.
  const RecSymbol* overChord = over && overStaff >= 0 && overBar >= 0
                                   ? &StemMaster(*BarAt(StaffAt(page->staves, overStaff)->bars, overBar), *over)
                                   : over;
  if (over && !(winner && StemsOpposite(StemMaster(*bar, *winner), *overChord) &&
                std::max(best, 0.0f) < EdgeGapY(*dot, *over))) {
    *dotShiftState = stateBefore;
    return false;
  }
  if (!winner) return middleSpaces && AttachRepeatDot(page, bar, *dot);

  // A second dot drawn at the place of one already counted adds nothing.
  if (std::fabs(winner->lastDotX - dot->box.left) > 0.1f * i) {
    const int32_t object = winner->pdfIndex;
    for (long n = 0; n < CountSymbols(bar->symbols); ++n) {
      RecSymbol* s = SymbolAt(bar->symbols, n);
      if (s->pdfIndex != object) continue;
      s->dots = static_cast<int16_t>(s->dots + 1);
      s->dotShift = static_cast<int16_t>(winnerShift);
      s->lastDotX = dot->box.left;
    }
  }
  *dotShiftState = winnerShift;
  *lastDottedNote = winner;
  return true;
}

bool AttachFlag(RecBar* bar, RecGlyph* flag) {
  const FlagRow row = FindFlag(flag->glyphCode);
  RecSymbol* chosen = FindFlaggedNote(bar, *flag, row);
  if (!chosen) return false;
  // The chosen note's stem changes below: compare with it as it was.
  const RecSymbol before = *chosen;
  // Heads whose stem was not found share no stem; a stem drawn with its
  // flag still serves the stemless heads at its x.
  const auto shares = [&](const RecSymbol* note) {
    const bool sameX = std::fabs(note->XBar - before.XBar) <= 0.1f;
    return note == chosen || OnOneStem(before, *note) ||
           (row.withStem && sameX && before.note.stemUniqueId == 0 && note->note.stemNotFound);
  };
  // No hollow head carries a flag: beside black heads on the stem, a half
  // head is another voice's whose stem was drawn along this one.
  bool black = false;
  for (long n = 0; n < CountSymbols(bar->symbols); ++n) {
    const RecSymbol* note = SymbolAt(bar->symbols, n);
    if (note->kind == kSymbolNote && note->displayedDuration < kHalfTicks && shares(note)) black = true;
  }
  for (long n = 0; n < CountSymbols(bar->symbols); ++n) {
    RecSymbol* note = SymbolAt(bar->symbols, n);
    if (note->kind != kSymbolNote) continue;
    const bool sameX = std::fabs(note->XBar - before.XBar) <= 0.1f;
    if (!shares(note) || (black && note->displayedDuration >= kHalfTicks)) continue;
    if (row.withStem) {
      if (!sameX) continue;
      if (note->note.stemNotFound)
        note->note.stemLength = row.up ? note->yPage - flag->box.top : flag->box.bottom - note->yPage;
      note->note.stemDown = row.up ? 0 : 1;
      note->note.stemNotFound = 0;
      note->note.stemUniqueId = flag->pdfIndex;
    } else {
      // The stem reaches the flag's end.
      if (note->note.stemDown)
        note->note.stemBottom = std::max(note->note.stemBottom, flag->box.bottom);
      else
        note->note.stemTop = std::min(note->note.stemTop, flag->box.top);
      const float head = CentreY(*note);
      note->note.stemLength = std::max(head - note->note.stemTop, note->note.stemBottom - head);
    }
    note->flagAttached = 1;
    DivideDurations(note, row.divisor);
  }
  return true;
}

bool AttachParenthesis(RecBar* bar, RecGlyph* parenthesis) {
  const int32_t code = parenthesis->glyphCode;
  if (code != Parenthese_fermee && code != Double_parenthese) return false;
  const FloatRect& p = parenthesis->box;
  // From the last note back: the nearest note left of a closing parenthesis
  // is the one it closes.
  for (long n = CountSymbols(bar->symbols) - 1; n >= 0; --n) {
    RecSymbol* note = SymbolAt(bar->symbols, n);
    if (note->kind != kSymbolNote || p.top > note->boxBottom || note->boxTop > p.bottom) continue;
    const float accidentalRight = note->boxLeft - note->accidentalGap;
    if (code == Parenthese_fermee) {
      if (p.left > note->boxRight) {
        note->inParentheses = 1;
        return true;
      }
      if (p.left > accidentalRight) {
        note->precaution = 1;
        return true;
      }
    } else if (p.right >= note->boxRight && note->boxLeft >= p.left) {
      note->inParentheses = 1;
      return true;
    } else if (accidentalRight > p.left && accidentalRight < p.right) {
      note->precaution = 1;
      return true;
    }
  }
  return false;
}
