// What a glyph matched to a staff is: a note (with its stem), a rest, a
// clef, a time signature or a direction; or no symbol at all, or a part of
// a symbol already on the staff.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/bars/bars.h"
#include "recognition/endings/endings.h"
#include "recognition/records/clef_pitch.h"
#include "recognition/symbols/symbols.h"
#include "recognition/tuning_parameters.h"

namespace {

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

bool InCodes(std::initializer_list<int32_t> codes, int32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

constexpr int32_t POINTE = 46, POINT_CREUX = 111, CORPS_NOIRE = 207, CORPS_BLANCHE = 250, APPOGIATURE = 201;
constexpr int32_t CORPS_LOSANGE_NOIRE = 226, CARRE_PLEIN_GENERIQUE = 4103, X_GENERIQUE = 4104, DBL_DIESE = 220;
constexpr int32_t ROND_CREUX_GENERIQUE = 4097, RECTANGLE = 4098, PAUSE = 183;
constexpr int32_t C_BARRE = 67, C = 99;
constexpr float kFarFromStaff = 20;          // spacings: a head beyond is no note of this staff
constexpr float kSameHeadDistance = 0.1f;    // page units between the left edges of a repeated head
constexpr float kTimeSignatureReach = 6;     // spacings from a digit to its time signature
constexpr float kDotMostSize = 0.6f;         // spacings: a filled blob no larger is a dot, never a head

// The nearest whole position; -9999 (none) for a height that is no number.
int16_t RoundedPosition(float position) {
  if (!std::isfinite(position)) return -9999;
  return static_cast<int16_t>(std::clamp(std::floor(position + 0.5f), -9000.0f, 9000.0f));
}

bool IsNoteRouteCode(int32_t code) { return IsNoteCode(code) || InCodes({119, 88, 87, 221, APPOGIATURE}, code); }
bool IsRestCode(int32_t code) {
  return InCodes({CARRE_PLEIN_GENERIQUE, PAUSE, 238, 206, 228, 197, 168, 244, 256}, code);
}

FloatRect BoxOf(const RecSymbol& s) { return {s.boxLeft, s.boxTop, s.boxRight, s.boxBottom}; }

// Directions lie twice as far above the staff as below it.
bool InDirectionBand(const RecStaff& staff, float y) {
  const float middle = (staff.top + staff.bottom) / 2;
  const float d = Parameter(DistanceMaximaleNuancePortee) * staff.interline;
  return middle - 2 * d <= y && y <= middle + d;
}

RecGlyph GlyphOfSymbol(const RecSymbol& s) {
  RecGlyph glyph;
  std::memset(&glyph, 0, sizeof glyph);
  glyph.pdfIndex = s.pdfIndex;
  glyph.xPage = s.xPage;
  glyph.yPage = s.yPage;
  glyph.fontIndex = s.fontIndex;
  glyph.glyphCode = s.glyphCode;
  glyph.width = s.glyphWidth;
  glyph.box = BoxOf(s);
  return glyph;
}

// The staff position the rest is set on (its top hook's, for the short
// rests whose hooks hang below it).
int32_t RestPosition(const RecStaff& staff, const RecSymbol& symbol) {
  const int32_t code = symbol.glyphCode;
  int32_t position = RoundedPosition(StaffPosition(staff, symbol.boxTop));
  if (code == 228) position -= 1;
  if (code == 168) position += 2;
  if (code == 244) position += 4;
  if (code == 256) position += 6;
  return position;  // within +-9004
}

// The rest's place on the staff and its durations.
void PlaceRest(const RecStaff& staff, RecSymbol* symbol) {
  const int32_t position = RestPosition(staff, *symbol);
  symbol->note.PosVerticale = static_cast<int16_t>(position);
  SetAllDurations(symbol, RestDuration(symbol->glyphCode, position));
}

// The rest stands within reach (spaces) of the staff. A 64th or 128th rest
// a voice pushes below the staff is set as near it as the same rest pushed
// above, but hangs its hooks down past where it is set: below the staff
// the reach is measured to the line it is set on.
bool RestWithinReach(const RecStaff& staff, const RecSymbol& rest, float reach) {
  if (rest.boxTop >= staff.top - reach * staff.interline && rest.boxBottom <= staff.bottom + reach * staff.interline)
    return true;
  return rest.boxTop > staff.bottom && RestPosition(staff, rest) <= 2 * reach;
}

// The rest lies wholly in the gap between the staff and another staff over
// the same x on its side: it is a rest of one of the two, however far its
// voice pushed it.
bool RestInGap(Handle staves, const RecStaff& staff, const RecSymbol& rest) {
  const float x = (rest.boxLeft + rest.boxRight) / 2;
  for (long i = 0; i < CountStaves(staves); ++i) {
    const RecStaff& other = *StaffAt(staves, i);
    if (&other == &staff || x < other.left || x > other.right) continue;
    if (rest.boxBottom < staff.top && other.bottom < rest.boxTop) return true;
    if (rest.boxTop > staff.bottom && other.top > rest.boxBottom) return true;
  }
  return false;
}

ClassifyResult ClassifyRest(RecPage* page, RecStaff* staff, RecSymbol* symbol) {
  if (!RestWithinReach(*staff, *symbol, Parameter(DistanceMaxVertSilencePortee)) &&
      !RestInGap(page->staves, *staff, *symbol))
    return kClassifyNotSymbol;
  symbol->kind = kSymbolRest;
  const int32_t code = symbol->glyphCode;
  if ((code == RECTANGLE || code == PAUSE) && HasStemLine(page, *staff, *symbol)) return kClassifyNotSymbol;
  PlaceRest(*staff, symbol);
  return kClassifyKept;
}

// A filled block narrower than tall that fills one space of the staff,
// from line to line: a breve rest, where a dot is as wide as it is tall and
// a square head stands on a stem.
bool IsBreveRestBlock(const RecStaff& staff, const RecSymbol& symbol) {
  const float s = staff.interline, w = symbol.boxRight - symbol.boxLeft, h = symbol.boxBottom - symbol.boxTop;
  if (symbol.glyphCode != CARRE_PLEIN_GENERIQUE || !(h > 0.85f * s && h < 1.15f * s) || !(w < 0.8f * h)) return false;
  // Staff positions count half spaces, even on the lines, from the top
  // line's 2(1 - lines) down to the bottom line's 0.
  const float top = StaffPosition(staff, symbol.boxTop), bottom = StaffPosition(staff, symbol.boxBottom);
  const float line = std::round(top / 2) * 2;
  return std::fabs(top - line) <= 0.3f && std::fabs(bottom - (line + 2)) <= 0.3f &&
         line >= 2.0f * (1 - staff.lineCount) && line + 2 <= 0;
}

// A small filled blob taken for a head is a dot, left to the dot pass.
ClassifyResult ClassifyAsDot(RecSymbol* symbol) {
  symbol->glyphCode = POINTE;
  return kClassifyNotSymbol;
}

ClassifyResult ClassifyNote(PDFDocument* document, RecPage* page, RecStaff* staff, RecSymbol* symbol) {
  const float s = staff->interline;
  if (symbol->boxTop < staff->top - kFarFromStaff * s || symbol->boxBottom > staff->bottom + kFarFromStaff * s)
    return kClassifyKept;
  symbol->kind = kSymbolNote;
  symbol->note.PosVerticale = RoundedPosition(StaffPosition(*staff, symbol->yPage));
  SetAllDurations(symbol, NoteDuration(symbol));
  const long count = CountSymbols(staff->symbols);
  if (count > 0) {
    RecSymbol* last = SymbolAt(staff->symbols, count - 1);
    if (last->kind == kSymbolNote && std::fabs(last->boxLeft - symbol->boxLeft) <= kSameHeadDistance &&
        last->note.PosVerticale == symbol->note.PosVerticale) {
      SetAllDurations(last, std::min(last->realDuration, symbol->realDuration));
      return kClassifyMerged;
    }
  }
  symbol->accidental = -1;
  symbol->beamSlope = -9999;
  const int32_t code = symbol->glyphCode;
  if (code == APPOGIATURE) symbol->note.hasStem = 1;
  if (code == CORPS_NOIRE || code == CORPS_BLANCHE)
    staff->largestHeadHeight = std::max(staff->largestHeadHeight, symbol->boxHeight);
  if (!IsNoteCode(code)) return kClassifyKept;
  const bool breve = (code == ROND_CREUX_GENERIQUE || code == CORPS_BLANCHE) && BreveBetweenLines(page, *staff, symbol);
  if (!breve) {
    const float width = symbol->boxRight - symbol->boxLeft;
    const bool filled = InCodes({CARRE_PLEIN_GENERIQUE, CORPS_LOSANGE_NOIRE, CORPS_NOIRE}, code);
    // An augmentation dot pushed against another voice's stem is still a
    // dot: no head, a grace head neither, is that small both ways.
    if (filled && width <= kDotMostSize * s && symbol->boxBottom - symbol->boxTop <= kDotMostSize * s)
      return ClassifyAsDot(symbol);
    if (AttachNoteStem(document, page, staff, symbol)) {
      LongaWithoutStem(symbol);
      return kClassifyKept;
    }
    if (IsBreveRestBlock(*staff, *symbol)) return ClassifyRest(page, staff, symbol);
    if (filled && width <= Parameter(TailleMaxGrace) * s) return ClassifyAsDot(symbol);
    if (code == POINT_CREUX) return kClassifyNotSymbol;
    if (code == X_GENERIQUE && (!symbol->note.stemToucheDroite || symbol->note.stemDown)) {
      symbol->glyphCode = DBL_DIESE;
      return kClassifyNotSymbol;
    }
    if (!IsStemmedNoteCode(code)) symbol->note.stemNotFound = 1;
  }
  SetAllDurations(symbol, NoteDuration(symbol));
  LongaWithoutStem(symbol);
  return kClassifyKept;
}

ClassifyResult ClassifyTimeSignature(PDFDocument* document, RecStaff* staff, RecSymbol* symbol) {
  symbol->kind = kSymbolTimeSignature;
  TimeSignatureRecord& time = symbol->timeSignature;
  if (symbol->glyphCode == C_BARRE || symbol->glyphCode == C) {
    time.abreviated = 1;
    time.numerator = symbol->glyphCode == C ? 4 : 2;
    time.denominator = symbol->glyphCode == C ? 4 : 2;
    return kClassifyKept;
  }
  const RecGlyph digit = GlyphOfSymbol(*symbol);
  for (long i = 0; i < CountSymbols(staff->symbols); ++i) {
    RecSymbol* existing = SymbolAt(staff->symbols, i);
    if (existing->kind != kSymbolTimeSignature ||
        !(std::fabs(existing->xPage - symbol->boxLeft) <= kTimeSignatureReach * staff->interline))
      continue;
    return AddTimeSignatureDigit(document, *staff, symbol->xPage, digit, symbol->yPage, &existing->timeSignature)
               ? kClassifyMerged
               : kClassifyNotSymbol;
  }
  time.referenceTop = staff->top;
  time.digitFont = symbol->fontIndex;
  return AddTimeSignatureDigit(document, *staff, symbol->xPage, digit, symbol->yPage, &time) ? kClassifyKept
                                                                                            : kClassifyNotSymbol;
}

void MakeDirection(RecSymbol* symbol, int32_t code) {
  symbol->kind = kSymbolDirection;
  symbol->direction.directionKind = code;
  symbol->direction.directionBox = BoxOf(*symbol);
}

ClassifyResult ClassifyDynamic(RecStaff* staff, RecSymbol* symbol) {
  if (!InDirectionBand(*staff, symbol->yPage)) return kClassifyKept;
  const char* name = GlyphDynamicName(symbol->glyphCode);
  const float width = symbol->boxRight - symbol->boxLeft;
  for (long i = 0; i < CountSymbols(staff->symbols); ++i) {
    RecSymbol* direction = SymbolAt(staff->symbols, i);
    if (direction->kind != kSymbolDirection) continue;
    if (!(direction->boxTop < symbol->boxBottom && direction->boxBottom > symbol->boxTop)) continue;
    if (!(std::fabs(symbol->boxLeft - direction->boxRight) < width)) continue;
    char text[256];
    GetDirectionText(*direction, text, sizeof text);
    const size_t used = std::strlen(text);
    if (used + std::strlen(name) + 1 > sizeof text) continue;
    std::strcat(text, name);
    const int32_t code = CvtDynamicTextToCode(text);
    if (code == 0) continue;
    // A dynamic drawn letter by letter ("m" then "f") becomes one.
    if (!AppendDirectionText(direction, name)) return kClassifyKept;
    direction->direction.font = symbol->fontIndex;
    direction->direction.directionKind = code;
    FloatRect& extent = direction->direction.directionBox;
    extent.left = std::min(extent.left, symbol->boxLeft);
    extent.right = std::max(extent.right, symbol->boxRight);
    return kClassifyKept;
  }
  MakeDirection(symbol, CvtDynamicTextToCode(name));
  symbol->direction.font = symbol->fontIndex;
  if (!AppendDirectionText(symbol, name)) {
    symbol->kind = kSymbolUnidentified;
    std::memset(&symbol->direction, 0, sizeof symbol->direction);
  }
  return kClassifyKept;
}

}  // namespace

ClassifyResult ClassifySymbolOnStaff(RecPage* page, PDFDocument* document, RecStaff* staff, const PDFObject* object,
                                     RecSymbol* symbol) {
  const int32_t code = symbol->glyphCode;
  if (IsNoteRouteCode(code) && !IsArrowHead(code, symbol->boxRight - symbol->boxLeft, staff->interline))
    return ClassifyNote(document, page, staff, symbol);
  if (IsRestCode(code) || IsRestRectangle(*staff, code, BoxOf(*symbol))) return ClassifyRest(page, staff, symbol);
  if (IsClefCode(code) &&
      (code == kUnknownSymbolCode || symbol->boxHeight >= Parameter(HauteurMinimaleClef) * staff->interline)) {
    symbol->kind = kSymbolClef;
    float y = symbol->yPage, anchor = symbol->referenceValue;
    if (object && object->kind == PDF_PATH) ClefAnchorFromBox(symbol->glyphCode, BoxOf(*symbol), &y, &anchor);
    if (!SetClefFromGlyph(&symbol->glyphCode, *staff, y, &symbol->clef, anchor)) {
      symbol->kind = kSymbolUnidentified;
      std::memset(&symbol->clef, 0, sizeof symbol->clef);
      return kClassifyNotSymbol;
    }
    const float reference = symbol->referenceValue;
    symbol->clef.referenceValue = std::isfinite(reference) ? static_cast<int32_t>(std::clamp(reference, -1e9f, 1e9f)) : 0;
    // A clef of a shape not recognised has no line of its own to move from.
    if (!document->options.clefShift || (object && object->kind == PDF_IMAGE) ||
        symbol->clef.clefKind == kClefUnknown)
      symbol->clef.offsetLigne = 0;
    return kClassifyKept;
  }
  if (IsTimeSignatureGlyph(document, *staff, *symbol)) return ClassifyTimeSignature(document, staff, symbol);
  if (IsDynamicCode(code) && document->options.dynamics) return ClassifyDynamic(staff, symbol);
  int32_t direction = CvtConvertedGlyphEnBreakSymbol(code);
  if (direction == 0) direction = code == 161 ? kDirectionPedalOn : code == 42 ? kDirectionPedalOff : 0;
  if (direction == 0 && IsOctaveShiftGlyph(code)) {
    symbol->glyphCode = OctaveShiftGlyphAt(code, *staff, (symbol->boxTop + symbol->boxBottom) / 2);
    direction = CvtConvertedGlyphEnOctaveShift(symbol->glyphCode);
  }
  if (direction != 0) {
    if (InDirectionBand(*staff, symbol->yPage)) MakeDirection(symbol, direction);
    return kClassifyKept;
  }
  return kClassifyNotSymbol;
}

namespace {

constexpr int32_t kSixtyFourthRestTicks = 2520, kHalfRestTicks = 80640, kWholeRestTicks = 161280;

bool ReachesX(const RecSymbol& s, const RecSymbol& rest) {
  return s.boxRight >= rest.boxLeft && s.boxLeft <= rest.boxRight;
}

// A rest of another voice of the staff, pushed the other way from a rest
// standing above it (restAbove) or below it: an interline or more off the
// middle on the far side, where a staff's only voice rests mid-staff.
bool RestPushedOtherWay(const RecStaff& staff, const RecSymbol& s, bool restAbove) {
  const float shift = (s.boxTop + s.boxBottom) / 2 - (staff.top + staff.bottom) / 2;
  return s.kind == kSymbolRest && (restAbove ? shift : -shift) >= staff.interline;
}

// The staff prints a voice on the rest's side in the rest's bar: another
// rest at its x (shorter than a whole bar's, which stands mid-bar whatever
// the columns), a note there without a stem, or a note of the bar whose
// stem points the rest's way. A 64th or shorter rest is pushed off the
// staff only by another voice of the staff, on the far side (a note
// stemmed that way, or a rest off the middle there): a lone voice's notes
// stemmed the rest's way do not claim it.
bool VoiceOnRestSide(const RecStaff& staff, const RecSymbol& rest, bool below) {
  const long bar = FindBarIndexAtX(staff.bars, true, (rest.boxLeft + rest.boxRight) / 2, staff.top);
  bool stemmedThisWay = false, farSide = false;
  for (long i = 0; i < CountSymbols(staff.symbols); ++i) {
    const RecSymbol& s = *SymbolAt(staff.symbols, i);
    if (&s == &rest) continue;
    if (s.kind == kSymbolRest && s.displayedDuration < kWholeRestTicks && ReachesX(s, rest)) return true;
    if (s.kind == kSymbolNote && !s.note.hasStem && ReachesX(s, rest)) return true;
    if (s.kind != kSymbolNote && s.kind != kSymbolRest) continue;
    if (FindBarIndexAtX(staff.bars, true, (s.boxLeft + s.boxRight) / 2, staff.top) != bar) continue;
    if (RestPushedOtherWay(staff, s, !below)) {
      farSide = true;
    } else if (s.kind == kSymbolNote && s.note.hasStem) {
      if ((s.note.stemDown != 0) == below) stemmedThisWay = true;
      else farSide = true;
    }
  }
  return stemmedThisWay && (farSide || rest.displayedDuration > kSixtyFourthRestTicks);
}

// A note of the staff stands at the rest's x, or a rest of another of its
// voices pushed the other way (shorter than a whole bar's, which stands
// mid-bar whatever the columns).
bool ColumnAtX(const RecStaff& staff, const RecSymbol& rest, bool restAbove) {
  for (long i = 0; i < CountSymbols(staff.symbols); ++i) {
    const RecSymbol& s = *SymbolAt(staff.symbols, i);
    if (!ReachesX(s, rest)) continue;
    if (s.kind == kSymbolNote) return true;
    if (s.displayedDuration < kWholeRestTicks && RestPushedOtherWay(staff, s, restAbove)) return true;
  }
  return false;
}

}  // namespace

void MoveRestsAcrossGaps(RecPage* page) {
  const long count = CountStaves(page->staves);
  for (long st = 0; st < count; ++st) {
    for (long i = 0; i < CountSymbols(StaffAt(page->staves, st)->symbols); ++i) {
      RecStaff* staff = StaffAt(page->staves, st);
      const RecSymbol& rest = *SymbolAt(staff->symbols, i);
      // Whole and half rests hang from or sit on a line of their own staff.
      if (rest.kind != kSymbolRest || rest.displayedDuration >= kHalfRestTicks) continue;
      // A 64th or shorter rest whose hooks hang down onto the staff is
      // above it by the line it is set on.
      const bool above = rest.boxBottom < staff->top || (rest.displayedDuration <= kSixtyFourthRestTicks &&
                                                         RestPosition(*staff, rest) < 2 * (1 - staff->lineCount));
      const bool below = rest.boxTop > staff->bottom;
      const long to = above ? st - 1 : below ? st + 1 : -1;
      if (to < 0 || to >= count) continue;
      RecStaff* other = StaffAt(page->staves, to);
      const float x = (rest.boxLeft + rest.boxRight) / 2;
      if (x < other->left || x > other->right) continue;
      // A rest pushed off its staff makes way for another voice of that
      // staff on its side; where its nearest staff prints no voice there,
      // it is the rest of a voice of the staff across the gap, whose notes
      // or other voice's rest stand at its x.
      if (VoiceOnRestSide(*staff, rest, below) || !ColumnAtX(*other, rest, below)) continue;
      RecSymbol moved = rest;
      PlaceRest(*other, &moved);
      moved.StaffLine = static_cast<int16_t>(to);
      if (!AppendRecord(&other->symbols, &moved, sizeof moved)) continue;
      RemoveRecordAt(StaffAt(page->staves, st)->symbols, i, sizeof moved);
      --i;
    }
  }
}
