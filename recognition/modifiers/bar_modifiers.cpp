// The modifier pass of a bar: every glyph left beside its notes is decided
// by its code, in a fixed order of kinds, in the bar or in the bar of the
// staff above or below that it lies closer to.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/accidentals/accidentals.h"
#include "recognition/bars/bars.h"
#include "recognition/directions/directions.h"
#include "recognition/modifiers/modifiers.h"
#include "recognition/records/document_messages.h"
#include "recognition/records/symbol_code_values.h"
#include "recognition/words/words.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"

namespace {

constexpr int32_t kDot = 46;                 // POINTE
constexpr int32_t kRepeatDots = 123;         // DEUX_POINTS
constexpr int32_t kTilde = 126;              // TILDE
constexpr int32_t kArpeggioGlyph = 103;      // ARPEGGIO
constexpr int32_t kSlashHead = 159;          // CORPS_FRITE_NOIRE
constexpr int32_t kRepeatLastBar = 212;      // REPETE_DERNIERE_MESURE
constexpr int32_t kSmallEight = 165;         // PETIT_8
constexpr int32_t kSmallFive = 176;          // PETIT_5
constexpr int32_t kOpenParenthesis = 40, kCloseParenthesis = 41, kDoubleParenthesis = 513;

constexpr int16_t kMessageKindModifier = 1;
constexpr int16_t kRecognitionTexts = 131;
constexpr int16_t kTextFlagNotApplied = 3, kTextEffectNotApplied = 4;

// A measure-repeat sign stands alone: no note within this many interlines.
constexpr float kMeasureRepeatClearance = 2;
// A sign reaching this many interlines past a bar line stands over it.
constexpr float kTwoBarRepeatOverhang = 0.5f;
// The strokes of a two-bar repeat drawn as lines: at least this thick and
// this steep (in interlines and rise per run), at most this long.
constexpr float kStrokedRepeatThickness = 0.2f, kStrokedRepeatSlope = 0.3f, kStrokedRepeatLength = 4;
// A flag this many interlines into the bar is worth reporting; nearer the
// start it is mostly part of a clef or key.
constexpr float kReportedFlagReach = 2;
// Repeat dots sit in the two middle spaces, and end a bar within three
// interlines of its right line.
constexpr float kRepeatDotsTop = 1, kRepeatDotsBottom = 3, kRepeatDotsEndReach = 3;
// Dots whose left edges lie this many interlines apart or less stand in one
// column, as a chord's dots do.
constexpr float kDotColumnWidth = 0.1f;

// The place of a staff or bar in its list; the record's own index when it
// is not in the list.
long StaffPosition(RecPage* page, const RecStaff* staff) {
  const long count = CountStaves(page->staves);
  if (count > 0) {
    const long position = staff - StaffAt(page->staves, 0);
    if (position >= 0 && position < count) return position;
  }
  return staff->staffIndex;
}

long BarPosition(const RecStaff* staff, const RecBar* bar) {
  const long count = CountBarRecords(staff->bars);
  if (count > 0) {
    const long position = bar - BarAt(staff->bars, 0);
    if (position >= 0 && position < count) return position;
  }
  return bar->barIndex;
}

// The staff above or below that a glyph outside its staff may belong to,
// and its bar under the glyph.
struct Neighbour {
  RecStaff* staff = nullptr;
  RecBar* bar = nullptr;
};

Neighbour FindNeighbour(RecPage* page, long staffPosition, const RecGlyph& modifier) {
  Neighbour found;
  if (staffPosition < 0 || staffPosition >= CountStaves(page->staves)) return found;
  const RecStaff* own = StaffAt(page->staves, staffPosition);
  long other = -1;
  if (modifier.yPage < own->top && staffPosition > 0)
    other = staffPosition - 1;
  else if (modifier.yPage > own->bottom && staffPosition + 1 < CountStaves(page->staves))
    other = staffPosition + 1;
  if (other < 0) return found;
  RecStaff* staff = StaffAt(page->staves, other);
  const long index = FindBarIndexAtX(staff->bars, true, modifier.xPage, staff->top);
  if (index < 0) return found;
  found.staff = staff;
  found.bar = BarAt(staff->bars, index);
  return found;
}

// Entry of the recognition texts with its one "%s" replaced by the name.
std::string MessageText(int16_t entry, const char* name) {
  std::string text = InterfaceString(kRecognitionTexts, entry);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

void AddModifierMessage(PDFDocument* document, RecPage* page, const RecGlyph& modifier, const std::string& text) {
  const FloatRect& box = modifier.box;
  AddDocumentMessage(document, kMessageKindModifier, page->pageIndex, (box.left + box.right) / 2,
                     (box.top + box.bottom) / 2, text.c_str(), modifier.pdfIndex);
}

struct BarWalk {
  RecPage* page;
  PDFDocument* document;
  RecStaff* staff;
  RecBar* bar;
  long staffPosition;
  long barPosition;
  // The dots of one bar share the shift of the last dotted note.
  int32_t dotShiftState = 0;
  RecSymbol* lastDottedNote = nullptr;
};

void DotToWords(BarWalk* walk, RecGlyph* dot) {
  // The dot of an ending number is text: it joins the number's word.
  AddCharToWord(walk->document, nullptr,
                PageCharDescription(walk->page, dot->pdfIndex, dot->xPage, dot->yPage, dot->box.right - dot->box.left,
                                    dot->box.bottom - dot->box.top, '.', -1));
  dot->used = 1;
}

void ApplyDot(BarWalk* walk, RecGlyph* dot, const Neighbour& neighbour) {
  RecBar* bar = walk->bar;
  if (AttachDot(walk->page, bar, dot, &walk->dotShiftState, &walk->lastDottedNote)) {
    dot->glyphCode = 0;
    dot->used = 1;
    return;
  }
  if (dot->box.top < bar->yTop && IsEndingNumberDot(walk->document, walk->page, bar, dot))
    return DotToWords(walk, dot);
  if (neighbour.bar &&
      AttachDot(walk->page, neighbour.bar, dot, &walk->dotShiftState, &walk->lastDottedNote)) {
    dot->used = 1;
    return;
  }
  // A dot at the bar's start belongs to its clef or key; elsewhere a dot no
  // note takes is a staccato or text.
  if (!(dot->xPage > bar->contentLeft) || AttachEffectToNote(walk->page, walk->staff, bar, *dot)) {
    dot->used = 1;
    return;
  }
  DotToWords(walk, dot);
}

void ApplyEffect(BarWalk* walk, RecGlyph* modifier, const Neighbour& neighbour) {
  if (AttachEffectToNote(walk->page, walk->staff, walk->bar, *modifier) ||
      (neighbour.bar && AttachEffectToNote(walk->page, neighbour.staff, neighbour.bar, *modifier))) {
    modifier->used = 1;
    return;
  }
  if (modifier->used) return;
  if (modifier->textChar != 0) {
    ModifierToText(walk->document, walk->page, modifier);
    return;
  }
  const int32_t code = modifier->glyphCode;
  if (!walk->document->captureSettings.errorEffect || code == kTilde || code == kArpeggioGlyph) return;
  LogError("pdfmodifier", __LINE__, "Can't applicate effect %s page %ld staff %ld bar %ld  object #%ld",
                  GetSymbolCodeName(code), long(walk->page->pageIndex) + 1, walk->staffPosition + 1,
                  walk->barPosition + 1, long(modifier->pdfIndex));
  AddModifierMessage(walk->document, walk->page, *modifier,
                     MessageText(kTextEffectNotApplied, EffectKindName(CvtGlyphCodeToEffectKind(code))));
}

bool IsBarLineGlyph(int32_t code) {
  return code == BARLINE_DOUBLE || code == DEBUT_REPET || code == DEBUT_MUSIQUE || code == FIN_MUSIQUE ||
         code == FIN_REPET;
}

// A bar-line glyph over the bar styles its start or its end. A closing
// glyph in the left half of a bar (past the staff's second) closes the bar
// before it.
void ApplyBarLineGlyph(BarWalk* walk, RecGlyph* glyph) {
  RecBar* bar = walk->bar;
  const FloatRect& box = glyph->box;
  glyph->used = 1;
  if (!(box.top < bar->yBottom && box.left < bar->xRight && bar->yTop < box.bottom && bar->xLeft < box.right)) return;
  switch (glyph->glyphCode) {
    case BARLINE_DOUBLE: bar->startStyle = kBarLightLight; return;
    case DEBUT_REPET: bar->startStyle = kBarForwardRepeat; return;
    case DEBUT_MUSIQUE: bar->startStyle = kBarHeavyLight; return;
    default: break;
  }
  RecBar* closed = bar;
  if (walk->barPosition > 1 && box.left < (bar->xLeft + bar->xRight) / 2)
    closed = BarAt(walk->staff->bars, walk->barPosition - 1);
  closed->endStyle = glyph->glyphCode == FIN_REPET ? kBarBackwardRepeat : kBarLightHeavy;
}

void ApplyRepeatDots(BarWalk* walk, RecGlyph* dots) {
  RecBar* bar = walk->bar;
  const float i = bar->interline;
  dots->used = 1;
  if (!(dots->box.top > bar->yTop + kRepeatDotsTop * i && dots->box.top < bar->yTop + kRepeatDotsBottom * i)) return;
  if (dots->xPage >= bar->xRight - kRepeatDotsEndReach * i)
    bar->endStyle = kBarBackwardRepeat;
  else
    bar->startStyle = kBarForwardRepeat;
}

bool HoldsNote(const RecBar& bar) {
  for (long i = 0; i < CountSymbols(bar.symbols); ++i)
    if (SymbolAt(bar.symbols, i)->kind == kSymbolNote) return true;
  return false;
}

// A measure-repeat sign drawn over the bar line between two empty bars
// repeats the two bars before them: each of its halves crosses that line.
void ApplyMeasureRepeat(BarWalk* walk, const RecGlyph& sign) {
  RecBar* bar = walk->bar;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    const RecSymbol& s = *SymbolAt(bar->symbols, i);
    if (s.kind == kSymbolNote && std::fabs(s.xPage - sign.xPage) <= kMeasureRepeatClearance * bar->interline) return;
  }
  const float overhang = kTwoBarRepeatOverhang * bar->interline;
  long pair = -1;
  if (sign.box.right > bar->xRight + overhang) pair = walk->barPosition + 1;
  if (sign.box.left < bar->xLeft - overhang) pair = walk->barPosition - 1;
  if (pair >= 0 && pair < CountBarRecords(walk->staff->bars) && !HoldsNote(*BarAt(walk->staff->bars, pair))) {
    bar->measureRepeat = BarAt(walk->staff->bars, pair)->measureRepeat = 2;
    return;
  }
  if (!bar->measureRepeat) bar->measureRepeat = 1;
}

// A two-bar repeat may be drawn as two thick parallel strokes rising
// across the bar line between two empty bars: both bars repeat two bars.
void MarkStrokedTwoBarRepeats(RecPage* page, RecStaff* staff) {
  for (long b = 0; b + 1 < CountBarRecords(staff->bars); ++b) {
    RecBar* left = BarAt(staff->bars, b);
    RecBar* right = BarAt(staff->bars, b + 1);
    if (HoldsNote(*left) || HoldsNote(*right) || left->measureRepeat || right->measureRepeat) continue;
    const float s = left->interline, barLine = left->xRight;
    ObliqueLine* strokes[2] = {nullptr, nullptr};
    int found = 0;
    for (long i = 0; i < CountObliqueLines(page->obliqueLines) && found < 2; ++i) {
      ObliqueLine* line = ObliqueLineAt(page->obliqueLines, i);
      if (line->state != OBLIC_LINE_NOT_PROCESSED || !(line->thickness >= kStrokedRepeatThickness * s) ||
          !(line->slope < -kStrokedRepeatSlope))
        continue;
      const bool across = line->x1 < barLine - s / 2 && line->x2 > barLine + s / 2;
      if (!across || !(line->x2 - line->x1 <= kStrokedRepeatLength * s)) continue;
      if (!(std::min(line->y1, line->y2) >= left->yTop - s && std::max(line->y1, line->y2) <= left->yBottom + s))
        continue;
      if (found == 1 && !(std::fabs(line->slope - strokes[0]->slope) <= 0.1f * std::fabs(strokes[0]->slope)))
        continue;
      strokes[found++] = line;
    }
    if (found < 2) continue;
    left->measureRepeat = right->measureRepeat = 2;
    strokes[0]->state = strokes[1]->state = OBLIC_LINE_PROCESSED;
  }
}

void ApplyFlag(BarWalk* walk, RecGlyph* flag, const Neighbour& neighbour) {
  if (AttachFlag(walk->bar, flag) || (neighbour.bar && AttachFlag(neighbour.bar, flag))) {
    flag->used = 1;
    return;
  }
  if (!walk->document->captureSettings.errorCroche || !(flag->XBar > kReportedFlagReach * walk->bar->interline))
    return;
  LogError("pdfmodifier", __LINE__, "Impossible d'appliquer la croche Bar # %ld StaffLigne # %ld modifier #%ld",
                  walk->barPosition + 1, walk->staffPosition + 1, long(flag->pdfIndex));
  AddModifierMessage(walk->document, walk->page, *flag, MessageText(kTextFlagNotApplied, ""));
}

bool IsParenthesisGlyph(int32_t code) {
  return code == kOpenParenthesis || code == kCloseParenthesis || code == kDoubleParenthesis;
}

void ApplyModifier(BarWalk* walk, RecGlyph* modifier) {
  const int32_t code = modifier->glyphCode;
  const Neighbour neighbour = FindNeighbour(walk->page, walk->staffPosition, *modifier);
  if (IsAccidentalCode(code)) return;  // the accidentals' own pass decided them
  if (code == kDot) return ApplyDot(walk, modifier, neighbour);
  if (CvtGlyphCodeToEffectKind(code) != 0) return ApplyEffect(walk, modifier, neighbour);
  if (IsBarLineGlyph(code)) return ApplyBarLineGlyph(walk, modifier);
  if (code == kRepeatDots) return ApplyRepeatDots(walk, modifier);
  if (code == kSlashHead || code == kRepeatLastBar) return ApplyMeasureRepeat(walk, *modifier);
  if (IsFlagCode(code)) return ApplyFlag(walk, modifier, neighbour);
  if (code == kSmallEight || code == kSmallFive) {
    if (ApplyClefOctaveWord(walk->page, walk->bar, *modifier))
      modifier->used = 1;
    else
      ModifierToText(walk->document, walk->page, modifier);
    return;
  }
  if (code >= '0' && code <= '9') {
    if (ApplyClefOctaveDigit(walk->bar, *modifier) ||
        AddTimeSignatureDigitGlyph(walk->document, *walk->staff, walk->bar, *modifier))
      modifier->used = 1;
    else
      ModifierToText(walk->document, walk->page, modifier);
    return;
  }
  if (IsTimeSigDigitCode(code) && AddTimeSignatureDigitGlyph(walk->document, *walk->staff, walk->bar, *modifier)) {
    modifier->used = 1;
    return;
  }
  if (IsParenthesisGlyph(code)) {
    if (AttachParenthesis(walk->bar, modifier)) modifier->used = 1;
    return;
  }
  ModifierToText(walk->document, walk->page, modifier);
}

// Whether the dot stands over or under a note of the bar (a staccato)
// rather than beside the heads.
bool DotOverANote(const RecBar& bar, const RecGlyph& dot) {
  const float x = (dot.box.left + dot.box.right) / 2;
  for (long n = 0; n < CountSymbols(bar.symbols); ++n) {
    const RecSymbol* s = SymbolAt(bar.symbols, n);
    if (s->kind == kSymbolNote && s->boxLeft <= x && x <= s->boxRight) return true;
  }
  return false;
}

// The highest dot not yet decided that stands in the column of the given
// one, above it; -1 when none.
long DotAboveInColumn(const RecBar& bar, const RecGlyph& dot) {
  const float column = kDotColumnWidth * bar.interline;
  long above = -1;
  for (long k = 0; k < CountGlyphs(bar.characters); ++k) {
    const RecGlyph* other = GlyphAt(bar.characters, k);
    if (other == &dot || other->used || other->glyphCode != kDot) continue;
    if (!(std::fabs(other->box.left - dot.box.left) <= column) || !(other->box.top < dot.box.top)) continue;
    if (above < 0 || other->box.top < GlyphAt(bar.characters, above)->box.top) above = k;
  }
  return above;
}

}  // namespace

void ApplyBarModifiers(RecPage* page, PDFDocument* document, RecStaff* staff, RecBar* bar) {
  BarWalk walk{page, document, staff, bar, StaffPosition(page, staff), BarPosition(staff, bar)};
  // The passes called here add no modifiers, but the list is read afresh
  // for each one all the same.
  for (long i = 0; i < CountGlyphs(bar->characters); ++i) {
    RecGlyph* modifier = GlyphAt(bar->characters, i);
    if (modifier->used) continue;
    // The dots of a chord are read from the top, whatever order they were
    // drawn in: each head's dot follows the side the top head's dot took.
    if (modifier->glyphCode == kDot && !DotOverANote(*bar, *modifier)) {
      for (long above = DotAboveInColumn(*bar, *modifier); above >= 0; above = DotAboveInColumn(*bar, *modifier)) {
        RecGlyph* higher = GlyphAt(bar->characters, above);
        ApplyModifier(&walk, higher);
        higher->used = 1;  // decided, whatever took it
      }
    }
    ApplyModifier(&walk, modifier);
  }
}

void ApplyStaffModifiers(RecPage* page, PDFDocument* document, RecStaff* staff) {
  for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
    ApplyBarAccidentals(document, page, BarAt(staff->bars, b));
    ApplyBarModifiers(page, document, staff, BarAt(staff->bars, b));
    ApplyOrnamentAccidentals(document, page, BarAt(staff->bars, b));
  }
  if (page->obliqueLines) MarkStrokedTwoBarRepeats(page, staff);
}

void ApplyModifiersPass(PDFDocument* document, RecPage* page) {
  if (!page->words) page->words = NewHandle(0);
  RemoveDocumentMessages(document, page->pageIndex, kMessageKindModifier);
  for (long s = 0; s < CountStaves(page->staves); ++s) ApplyStaffModifiers(page, document, StaffAt(page->staves, s));
}
