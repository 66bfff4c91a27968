// The main symbol pass of a page: each music glyph, symbol path, symbol
// image and rest-sized rectangle is matched to a staff (through ledger
// lines when it lies beyond one), its code corrected by its size, and
// classified onto that staff; what belongs to text goes to word building.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/chords/chords.h"
#include "recognition/records/symbol_code_values.h"
#include "recognition/zones/page_zones.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/symbols/symbols.h"
#include "recognition/tuning_parameters.h"
#include "recognition/words/words.h"

namespace {

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

bool InCodes(std::initializer_list<int32_t> codes, int32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}
bool InRange(int32_t code, int32_t first, int32_t last) { return code >= first && code <= last; }

constexpr int32_t CLE_UT = 66, POINTE = 46, TENUTO = 45, POINT_CREUX = 111;
constexpr int32_t ROND_CREUX_GENERIQUE = 4097, CARRE_PLEIN_GENERIQUE = 4103, LOSANGE_CREUX_GENERIQUE = 4101;
constexpr int32_t CODA = 222, BEMOL = 98, BECARRE = 110, DIESE = 35;
constexpr int32_t DEMI_SOUPIR = 228, SOUPIR = 206, REPETE_DERNIERE_MESURE = 212;
constexpr int32_t C_BARRE = 67, C = 99;
constexpr float kClefRaise = 3;  // spacings a C clef is matched higher

bool IsNoteLike(int32_t code) { return IsNoteCode(code) || InCodes({119, 88, 87, 221, 201}, code); }

// Stem and flag glyphs: they may stand far from their head's staff.
bool IsStemOrFlagCode(int32_t code) {
  return InCodes({106, 107, 251, 74, 75, 240}, code) || InRange(code, 257, 262) || InRange(code, 1360, 1363) ||
         InRange(code, 1376, 1379) || InRange(code, 1282, 1284);
}
bool TakesLedgerRoute(int32_t code, float width, float S) {
  return (IsNoteLike(code) && width > 0.5f * S && !IsArrowHead(code, width, S)) || InCodes({106, 107, 251}, code) ||
         InRange(code, 257, 259) || InRange(code, 1360, 1363) || IsDownFlagCode(code);
}
bool GoesToNearest(int32_t code) { return code == 4104 || IsStemOrFlagCode(code); }
bool CountsWhenLost(int32_t code) { return !IsStemOrFlagCode(code) && code != POINT_CREUX && code != ROND_CREUX_GENERIQUE; }

bool HoldsX(const RecStaff& staff, float x) { return staff.left <= x && x <= staff.right; }

// y lies above the staff with nothing between them, or below it.
bool InGap(Handle staves, long i, float y) {
  const long count = CountStaves(staves);
  const RecStaff& staff = *StaffAt(staves, i);
  if (i == 0 && y < staff.top) return true;
  if (i == count - 1 && y > staff.bottom) return true;
  if (i > 0 && StaffAt(staves, i - 1)->bottom <= y && y < staff.top) return true;
  return i + 1 < count && staff.bottom < y && y < StaffAt(staves, i + 1)->top;
}

// From the staff's edge line towards y, a ledger line one spacing beyond the
// edge each step, until the step reaches y.
bool WalkLedgerLines(PDFDocument* document, RecPage* page, const RecStaff& staff, float x, float y) {
  const float s = staff.interline;
  const bool above = y < staff.top;
  const float direction = above ? -1.0f : 1.0f;
  float edge = above ? staff.top : staff.bottom;
  bool success = true;
  // Each step moves at least half a spacing away: bounded by the page.
  for (int steps = 0;; ++steps) {
    float found = 0;
    if (steps > 1000 || !MarkLedgerCandidates(document, page, x, edge + direction * s, s, &found) ||
        !(std::fabs(found - edge) > s / 2)) {
      success = false;
      break;
    }
    if (!(std::fabs(found - y) > s)) break;
    edge = found;
  }
  ConfirmLedgerLines(page->horizontalLines, document, success ? 1 : 0);
  if (!success) return false;
  float beyond = 0;
  MarkLedgerCandidates(document, page, x, edge + 2 * direction * s, s, &beyond);
  ConfirmLedgerLines(page->horizontalLines, document, 1);
  document->ledgerPlacedCount += 1;
  return true;
}

// Without ledger lines: a head on a ledger position beyond the staff's edge.
bool OnLedgerGrid(const RecStaff& staff, float y) {
  const float s = staff.interline;
  const float d = y < staff.top ? staff.top - y : y - staff.bottom;
  const float rest = std::fmod(d, s);
  return rest <= 0.1f * s || s - rest <= 0.1f * s;
}

long NearestStaff(Handle staves, float x, float y, int32_t code) {
  long best = -1;
  long bestDistance = 0;
  for (long i = 0; i < CountStaves(staves); ++i) {
    const RecStaff& staff = *StaffAt(staves, i);
    const long distance = static_cast<long>(std::clamp(std::fabs((staff.top + staff.bottom) / 2 - y), 0.0f, 1e9f));
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  if (best >= 0 && IsNoteLike(code) && !HoldsX(*StaffAt(staves, best), x)) return -1;
  return best;
}

bool SmallerThan(const FloatRect& box, float limit) {
  return box.right - box.left < limit && box.bottom - box.top < limit;
}

FloatRect BoxOf(const RecSymbol& s) { return {s.boxLeft, s.boxTop, s.boxRight, s.boxBottom}; }

bool Finite(float v) { return std::isfinite(v); }
bool FiniteBox(const FloatRect& r) { return Finite(r.left) && Finite(r.top) && Finite(r.right) && Finite(r.bottom); }

// A small digit reaches word building at the object's origin.
void GiveDigitToWords(PDFDocument* document, RecPage* page, const PDFObject* object, const SymbolGlyph& glyph,
                      int digit) {
  CharDescription c = PageCharDescription(page, object->pdfIndex, object->x, object->y,
                                         glyph.box.right - glyph.box.left, glyph.box.bottom - glyph.box.top, digit, -1);
  if (object->kind == PDF_CHAR) c.horizontalScale = object->character.horizontalScale;
  AddCharToWord(document, nullptr, c);
}

// Another character object with the same code already used close by: the
// character is drawn twice.
bool DrawnTwice(RecPage* page, const PDFObject* object, float width) {
  if (object->kind != PDF_CHAR) return false;
  const float reach = Parameter(DistanceMinCaracteresIdentiques) * width;
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    const PDFObject* other = ObjectAt(page->objects, i);
    if (other == object || other->kind != PDF_CHAR || other->enabled) continue;
    if (other->character.charCode != object->character.charCode) continue;
    if (std::fabs(other->x - object->x) <= reach && std::fabs(other->y - object->y) <= reach) return true;
  }
  return false;
}

// In a document drawn with paths an accidental may come in nested pieces (a
// flat's bowl drawn as its outline, then its hole): a piece lying within an
// accidental of the same kind kept on the staff, or holding it, is that
// accidental; the kept box grows to hold both.
bool JoinsKeptAccidental(PDFDocument* document, RecStaff* staff, int32_t code, const FloatRect& box) {
  if (document->producerKind != kProducerPathsAsSymbols || !IsAccidentalCode(code)) return false;
  constexpr float kSlack = 0.5f;
  for (long i = 0; i < CountHandleRecords(staff->modifiers, sizeof(RecGlyph)); ++i) {
    RecGlyph* kept = GlyphAt(staff->modifiers, i);
    if (kept->glyphCode != code) continue;
    const FloatRect& k = kept->box;
    const bool inside = box.left >= k.left - kSlack && box.right <= k.right + kSlack && box.top >= k.top - kSlack &&
                        box.bottom <= k.bottom + kSlack;
    const bool holds = k.left >= box.left - kSlack && k.right <= box.right + kSlack && k.top >= box.top - kSlack &&
                       k.bottom <= box.bottom + kSlack;
    if (!inside && !holds) continue;
    kept->box = {std::min(k.left, box.left), std::min(k.top, box.top), std::max(k.right, box.right),
                 std::max(k.bottom, box.bottom)};
    return true;
  }
  return false;
}

}  // namespace

long MatchSymbolToStaff(PDFDocument* document, float x, int32_t code, float y, float width, RecPage* page) {
  Handle staves = page->staves;
  const long count = CountStaves(staves);
  if (count == 0 || !Finite(x) || !Finite(y)) return -1;
  long first = -1;
  for (long i = 0; i < count && first < 0; ++i) {
    const RecStaff& staff = *StaffAt(staves, i);
    const float reach = (staff.lineCount == 1 ? 2 : 1) * staff.interline;
    if (HoldsX(staff, x) && staff.top - reach <= y && y <= staff.bottom + reach) first = i;
  }
  const float S = page->meanInterline;
  if (code == CLE_UT) y -= kClefRaise * S;
  if (TakesLedgerRoute(code, width, S)) {
    long walked = -1;
    for (long i = 0; i < count; ++i) {
      const RecStaff& staff = *StaffAt(staves, i);
      if (!HoldsX(staff, x) || !InGap(staves, i, y) || !(staff.interline > 0)) continue;
      if (WalkLedgerLines(document, page, staff, x, y) && walked < 0) walked = i;
    }
    long result = first >= 0 ? first : walked;
    if (result < 0 && !document->options.ledgerLines) {
      for (long i = 0; i < count && result < 0; ++i) {
        const RecStaff& staff = *StaffAt(staves, i);
        if (HoldsX(staff, x) && InGap(staves, i, y) && staff.interline > 0 && OnLedgerGrid(staff, y)) result = i;
      }
    }
    if (result >= 0) return result;
    const bool onLine = code == POINT_CREUX && IsOnActiveHorizontalLine(page, x, y);
    if (!GoesToNearest(code) && !onLine) {
      if (CountsWhenLost(code) && !IsDownFlagCode(code)) document->unplacedSymbolCount += 1;
      return -1;
    }
  }
  const long result = NearestStaff(staves, x, y, code);
  if (result < 0 && CountsWhenLost(code) && code != 4104) document->unplacedSymbolCount += 1;
  return result;
}

bool CorrectGlyphCode(PDFDocument* document, RecStaff* staff, RecSymbol* symbol, RecPage* page, bool smallIsNoise) {
  const float s = staff->interline;
  const float w = symbol->boxRight - symbol->boxLeft, h = symbol->boxBottom - symbol->boxTop;
  int32_t& code = symbol->glyphCode;
  if (document->producerKind == kProducerPathsAsSymbols) {
    switch (code) {
      case HAMPE_DESC_CROCHE:
        if (h < 1.5f * s) {
          code = BEMOL;
          // The flat's step, where a music font's flat has its origin, is
          // half a space above its bowl's bottom, not at a flag's top.
          symbol->yPage = symbol->boxBottom - 0.5f * s;
          return true;
        }
        break;
      case CORPS_FRITE_NOIRE:
        if (h < s) {
          code = w < 0.9f * s ? BECARRE : DIESE;
          return true;
        }
        break;
      case LOSANGE_CREUX_GENERIQUE: code = DEMI_SOUPIR; return true;
      case Accolade:
        if (s < h && h < 4 * s) {
          code = DEMI_SOUPIR;
          return true;
        }
        break;
      case POINTE:
        if (h > s) code = SOUPIR;
        return true;
      case ROND_CREUX_GENERIQUE:
        if (h < 0.5f * s) return false;
        break;
      case CODA:
        if (w < s) return false;
        break;
      default: break;
    }
  }
  if (InCodes({CARRE_PLEIN_GENERIQUE, 226, CORPS_NOIRE, LOSANGE_CREUX_GENERIQUE}, code) &&
      !HasStemLineBesideBarLines(page, *staff, *symbol)) {
    if (w < Parameter(TailleMaximalePointe) * s)
      code = POINTE;
    else if (h <= Parameter(TailleMinVertTenuto) * s)
      code = TENUTO;
  }
  if (code == POINTE && MatchSymbolToStaff(document, symbol->xPage, CORPS_NOIRE, symbol->yPage, w, page) >= 0 &&
      HasStemLineBesideBarLines(page, *staff, *symbol))
    code = CORPS_NOIRE;
  if (code == RECTANGLE_TIRET_GENERIQUE && !IsRestRectangle(*staff, code, BoxOf(*symbol))) {
    if (Parameter(TailleMinHorizTenuto) * s < w && w < Parameter(TailleMaxHorizTenuto) * s &&
        h >= Parameter(TailleMinVertTenuto) * s) {
      code = TENUTO;
    } else {
      code = 0;
      symbol->fontIndex = -1;
    }
  }
  if (code == BARLINE_DOUBLE && staff->lineCount == 1) code = kUnknownSymbolCode;
  if ((code == 85 || code == 117) && w < 2 * s) code = SLUR;
  if (code == BARLINE_DOUBLE && symbol->boxTop >= staff->top + 0.5f * s && symbol->boxBottom <= staff->bottom - 0.5f * s)
    code = kUnknownSymbolCode;
  if (code == POINTE) {
    if (SmallerThan(BoxOf(*symbol), Parameter(TailleMinimalePointe) * s)) return false;
  } else if (smallIsNoise && SmallerThan(BoxOf(*symbol), 0.5f * s)) {
    return false;
  }
  // A wide slash is a measure-repeat sign: a percent sign's dots beside the
  // stroke make it wider than tall, where a slash head is taller than wide,
  // and a slash head stands on its stem (LilyPond's is 1.7 spaces wide).
  if (code == CORPS_FRITE_NOIRE && w > 1.2f * s && w > h && !HasStemLineBesideBarLines(page, *staff, *symbol))
    code = REPETE_DERNIERE_MESURE;
  if (symbol->secondGlyphCode == POINTE && SmallerThan(BoxOf(*symbol), 0.5f * s)) code = POINTE;
  return true;
}

bool PlaceSymbol(PDFDocument* document, const PDFObject* object, const SymbolGlyph& glyph, RecPage* page,
                 long staffIndex, float x, float y, bool smallIsNoise) {
  if (AddChordDiagramGlyph(page, glyph.code, glyph.box)) return true;
  RecStaff* staff = StaffAt(page->staves, staffIndex);
  if (!(staff->interline > 0)) return false;
  RecSymbol symbol;
  std::memset(&symbol, 0, sizeof symbol);
  symbol.page = static_cast<int16_t>(page->pageIndex);
  symbol.pdfIndex = object->pdfIndex;
  symbol.xPage = x;
  symbol.yPage = y;
  symbol.fontIndex = static_cast<int16_t>(glyph.fontIndex);
  symbol.glyphCode = glyph.code;
  symbol.secondGlyphCode = glyph.secondCode;
  symbol.textChar = glyph.textChar;
  symbol.determined = glyph.determined;
  symbol.glyphWidth = glyph.width;
  symbol.boxLeft = glyph.box.left;
  symbol.boxTop = glyph.box.top;
  symbol.boxRight = glyph.box.right;
  symbol.boxBottom = glyph.box.bottom;
  symbol.referenceValue = glyph.referenceValue;
  symbol.boxHeight = glyph.box.bottom - glyph.box.top;
  if (!CorrectGlyphCode(document, staff, &symbol, page, smallIsNoise)) return false;
  const ClassifyResult result = ClassifySymbolOnStaff(page, document, staff, object, &symbol);
  // Classification may have grown the staff's list: the staff stays put,
  // only its handles moved.
  if (result == kClassifyKept) {
    symbol.StaffLine = static_cast<int16_t>(staffIndex);
    // A rest drawn twice at one spot is the rest of two voices (no list
    // handle is set yet: the copy owns nothing).
    const bool twoVoices = symbol.kind == kSymbolRest && object->kind == PDF_CHAR && object->character.drawnAgain > 0;
    if (!AppendRecord(&staff->symbols, &symbol, sizeof symbol)) {
      DisposeSymbol(&symbol);
    } else if (twoVoices) {
      AppendRecord(&staff->symbols, &symbol, sizeof symbol);
    }
    return true;
  }
  DisposeSymbol(&symbol);
  if (result == kClassifyMerged) return true;
  if (JoinsKeptAccidental(document, staff, symbol.glyphCode, BoxOf(symbol))) return true;
  RecGlyph kept;
  std::memset(&kept, 0, sizeof kept);
  kept.pdfIndex = symbol.pdfIndex;
  kept.xPage = x;
  kept.yPage = symbol.yPage;
  kept.textX = object->x;
  kept.textY = object->y;
  kept.fontIndex = symbol.fontIndex;
  kept.glyphCode = symbol.glyphCode;
  kept.textChar = static_cast<int16_t>(symbol.textChar);
  kept.width = glyph.width;
  kept.box = BoxOf(symbol);
  kept.secondGlyphCode = symbol.secondGlyphCode;
  kept.referenceValue = symbol.referenceValue;
  AppendRecord(&staff->modifiers, &kept, sizeof kept);
  const int digit = CvtSmallDigitToChar(symbol.glyphCode);
  if (digit >= 0 && !DrawnTwice(page, object, glyph.width)) GiveDigitToWords(document, page, object, glyph, digit);
  return true;
}

namespace {

bool InsidePage(const RecPage* page, float x, float y) {
  return Finite(x) && Finite(y) && x >= 0 && y >= 0 && x < page->pageWidth && y < page->pageHeight;
}

SymbolGlyph GlyphFromInfo(const GlyphInfo& info, const FloatRect& box) {
  SymbolGlyph glyph{};
  glyph.fontIndex = info.fontIndex;
  glyph.code = info.symbolCode;
  glyph.secondCode = info.secondSymbolCode;
  glyph.textChar = info.textChar;
  glyph.determined = info.determined;
  glyph.box = box;
  glyph.width = box.right - box.left;
  return glyph;
}

// Where a path or image symbol stands: the music font's origin of the code
// in its box, else the box's left and vertical middle. A path has no font
// size: the glyphs placed from one end of their box (a note drawn with its
// stem) are measured in line spacings, so that half of it reaches the
// middle of the head.
void PathAnchor(const SymbolGlyph& glyph, float spacing, float* x, float* y) {
  *x = glyph.box.left;
  *y = (glyph.box.top + glyph.box.bottom) / 2;
  const float box[4] = {glyph.box.left, glyph.box.top, glyph.box.right, glyph.box.bottom};
  float ratio = 0;
  GetMusicGlyphOrigin(glyph.code, box, 2 * spacing, x, y, &ratio);
  if (!Finite(*x) || !Finite(*y)) {
    *x = glyph.box.left;
    *y = (glyph.box.top + glyph.box.bottom) / 2;
  }
}

}  // namespace

void FlagAnchor(int32_t code, const FloatRect& box, float* x, float* y) {
  if (IsUpFlagCode(code)) {
    *x = box.left;
    *y = box.bottom;
  } else if (IsDownFlagCode(code)) {
    // A down flag hangs below its head: its origin, at the stem's far end,
    // may lie nearer the staff below (another system's) than its own; its
    // top, where it leaves the stem, finds the head's staff.
    *x = (box.left + box.right) / 2;
    *y = box.top;
  }
}

namespace {

void DetectCharSymbol(PDFDocument* document, RecPage* page, PDFObject* object) {
  const PDFCharData& c = object->character;
  if (IsInZone(document, page, object->x, object->y)) return;
  const int32_t font = c.fontIndex;
  // An accidental read from loose strokes stands for a glyph of any music
  // font (font -2): it is a symbol, not text.
  const bool anyMusicFont = font == kAnyMusicFont;
  if ((c.isSystemFont && !anyMusicFont) || IsGraphicFont(document, font)) {
    FloatRect box;
    float scale = c.horizontalScale;
    if (GetCharBounds(document, static_cast<uint16_t>(c.charCode), c.unicode, c.charX, c.charY, c.fontSize, font,
                      &scale, c.textMatrix, &box))
      object->character.box = box;
    // A standard text font draws text only: its characters go to the words.
    if (c.isSystemFont) AddCharObjectToWords(document, page, object);
    return;
  }
  GlyphInfo info{};
  MapCodeToGlyphNumber(document, font, static_cast<uint16_t>(c.charCode), c.unicode, &info);
  const int32_t code = info.symbolCode;
  if (code > 0) {
    FloatRect box = c.box;
    float scale = c.horizontalScale;
    FloatRect measured;
    if (GetCharBounds(document, static_cast<uint16_t>(c.charCode), c.unicode, c.charX, c.charY, c.fontSize, font,
                      &scale, c.textMatrix, &measured))
      box = measured;
    if (!FiniteBox(box)) return;
    SymbolGlyph glyph = GlyphFromInfo(info, box);
    glyph.fontIndex = font;
    if (c.charWidth >= 0) glyph.width = c.charWidth;
    if (AcceptsMusicalFont(document, font)) {
      float x = c.charX, y = c.charY;
      if (anyMusicFont) {
        // An accidental read from strokes has only its box's corner for an
        // origin: anchor it where the music font puts that glyph's origin.
        PathAnchor(glyph, page->meanInterline, &x, &y);
      } else {
        FlagAnchor(code, box, &x, &y);
      }
      const long staff = MatchSymbolToStaff(document, x, code, y, box.right - box.left, page);
      if (staff >= 0 && PlaceSymbol(document, object, glyph, page, staff, x, y, false)) object->enabled = 0;
    } else if (IsTimeSigDigitCode(code)) {
      long staff = FindStaffIndexAtPoint(page->staves, c.charX, c.charY);
      if (staff < 0 && document->options.modernNotation) {
        const RecStaff* below = FindFirstStaffBelowY(page, c.charY);
        if (below) staff = below - StaffAt(page->staves, 0);
      }
      if (staff >= 0) {
        const RecStaff& s = *StaffAt(page->staves, staff);
        const bool symbolC = code == C || code == C_BARRE;
        if (!symbolC || (s.top + s.interline < c.charY && c.charY < s.bottom - s.interline))
          if (PlaceSymbol(document, object, glyph, page, staff, c.charX, c.charY, false)) object->enabled = 0;
      }
    }
  }
  if (object->enabled) AddCharObjectToWords(document, page, object);
}

// The flags at the end of the stem of a head drawn with paths and lying off
// the staves (the note of a metronome mark): a vertical line standing on the
// head's side with one end in the head, and the flag paths that start at its
// other end.
int FlagsOnHeadStem(PDFDocument* document, RecPage* page, const FloatRect& head) {
  const float S = page->meanInterline;
  for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
    const LineRecord& stem = *LineAt(page->verticalLines, i);
    const float x = (stem.left + stem.right) / 2;
    if (!(x >= head.left - 0.2f * S && x <= head.right + 0.2f * S) || !(stem.bottom - stem.top >= 1.5f * S)) continue;
    const bool up = stem.bottom >= head.top && stem.bottom <= head.bottom;
    const bool down = stem.top >= head.top && stem.top <= head.bottom;
    if (!up && !down) continue;
    int flags = 0;
    for (long k = 0; k < CountHandleRecords(page->objects, sizeof(PDFObject)); ++k) {
      const PDFObject* o = ObjectAt(page->objects, k);
      if (o->kind != PDF_PATH) continue;
      const int32_t index = o->path.pathIndex;
      if (index < 0 || index >= CountHandleRecords(document->paths, sizeof(RecPath))) continue;
      const int32_t code = PathRecordAt(document->paths, index)->identification.symbolCode;
      if (FlagCountOfCode(code) == 0 || (up ? !IsUpFlagCode(code) : !IsDownFlagCode(code))) continue;
      const FloatRect& box = o->path.box;
      const float end = up ? stem.top : stem.bottom;
      if (std::fabs(box.left - x) <= 0.5f * S && box.top <= end + 0.5f * S && box.bottom >= end - 0.5f * S)
        flags += FlagCountOfCode(code);
    }
    return flags;
  }
  return 0;
}

// A black head with flags is the note glyph of that value.
int32_t FlaggedNoteCode(int32_t headCode, int flags) {
  constexpr int32_t kFlaggedNotes[] = {101, 120, 114, 198};  // eighth to sixty-fourth
  if (!IsBlackHeadCode(headCode) || flags < 1) return headCode;
  return kFlaggedNotes[std::min(flags, 4) - 1];
}

void DetectPathSymbol(PDFDocument* document, RecPage* page, PDFObject* object) {
  const int32_t index = object->path.pathIndex;
  if (index < 0 || index >= CountHandleRecords(document->paths, sizeof(RecPath))) return;
  RecPath* path = PathRecordAt(document->paths, index);
  if (!IsPathSymbolCandidate(document, path) || IsInZone(document, page, object->x, object->y)) return;
  if (path->identification.fontIndex != MusicFontIndex()) return;
  const FloatRect box = object->path.box;
  const float S = page->meanInterline;
  if (!FiniteBox(box) || !(box.right - box.left >= Parameter(TailleMinImage) * S) ||
      !(box.bottom - box.top >= Parameter(TailleMinImage) * S))
    return;
  SymbolGlyph glyph = GlyphFromInfo(path->identification, box);
  float x = 0, y = 0;
  PathAnchor(glyph, S, &x, &y);
  if (AddChordDiagramGlyph(page, glyph.code, box)) return;
  const long staff = MatchSymbolToStaff(document, x, glyph.code, y, glyph.width, page);
  const bool placed = staff >= 0 && PlaceSymbol(document, object, glyph, page, staff, x, y, true);
  if (placed) {
    object->enabled = 0;
    path->useCount += 1;
  }
  const int digit = CvtSmallDigitToChar(glyph.code);
  const float height = box.bottom - box.top;
  if (digit >= 0)
    AddCharToWord(document, nullptr,
                  PageCharDescription(page, object->pdfIndex, box.left, box.bottom, glyph.width, height, digit, -1));
  else if (!placed)
    AddCharToWord(document, nullptr,
                  PageCharDescription(page, object->pdfIndex, box.left, box.bottom, glyph.width, height,
                                      FlaggedNoteCode(glyph.code, FlagsOnHeadStem(document, page, box)),
                                      glyph.fontIndex));
}

void DetectRectangleRest(PDFDocument* document, RecPage* page, PDFObject* object) {
  const PDFFrameData& f = object->frame;
  if (f.drawMode != FILL && f.drawMode != EOFILL) return;
  FloatRect rect{std::min(f.x1, f.x2), std::min(f.y1, f.y2), std::max(f.x1, f.x2), std::max(f.y1, f.y2)};
  const float S = page->meanInterline;
  if (!FiniteBox(rect) || !(rect.right - rect.left >= Parameter(TailleMinImage) * S) ||
      !(rect.bottom - rect.top >= Parameter(TailleMinImage) * S))
    return;
  FloatRect box = rect;
  if (FiniteBox(object->clip)) {
    box = {std::max(rect.left, object->clip.left), std::max(rect.top, object->clip.top),
           std::min(rect.right, object->clip.right), std::min(rect.bottom, object->clip.bottom)};
    if (!(box.left < box.right && box.top < box.bottom)) return;
  }
  const long staff = FindStaffIndexAtPoint(page->staves, rect.left, rect.top);
  if (staff < 0 || !IsRestRectangle(*StaffAt(page->staves, staff), RECTANGLE_TIRET_GENERIQUE, box)) return;
  SymbolGlyph glyph{};
  glyph.fontIndex = MusicFontIndex();
  glyph.code = RECTANGLE_TIRET_GENERIQUE;
  glyph.box = box;
  glyph.width = box.right - box.left;
  if (PlaceSymbol(document, object, glyph, page, staff, rect.left, rect.top, false)) object->enabled = 0;
}

void DetectImageSymbol(PDFDocument* document, RecPage* page, PDFObject* object) {
  const int32_t index = object->image.imageIndex;
  if (index < 0 || index >= CountHandleRecords(document->images, sizeof(RecImage))) return;
  RecImage* image = ImageRecordAt(document->images, index);
  if (image->identification.fontIndex != MusicFontIndex() || IsInZone(document, page, object->x, object->y)) return;
  const FloatRect r = object->image.box;
  const FloatRect ink = image->inkBounds;
  FloatRect mapped{r.left, r.top, r.left, r.top};
  if (image->width > 0 && image->height > 0) {
    const float w = r.right - r.left, h = r.bottom - r.top;
    mapped = {r.left + w * ink.left / image->width, r.top + h * ink.top / image->height,
              r.left + w * ink.right / image->width, r.top + h * ink.bottom / image->height};
  }
  if (!FiniteBox(mapped)) return;
  object->image.box = mapped;
  SymbolGlyph glyph = GlyphFromInfo(image->identification, mapped);
  float x = 0, y = 0;
  const float S = page->meanInterline;
  PathAnchor(glyph, S, &x, &y);
  if (!(mapped.right - mapped.left >= Parameter(TailleMinImage) * S) ||
      !(mapped.bottom - mapped.top >= Parameter(TailleMinImage) * S))
    return;
  const long staff = MatchSymbolToStaff(document, x, glyph.code, y, glyph.width, page);
  if (staff >= 0) {
    PlaceSymbol(document, object, glyph, page, staff, x, y, false);
    object->enabled = 0;
  } else {
    AddCharToWord(document, nullptr,
                  PageCharDescription(page, object->pdfIndex, mapped.left, mapped.bottom, glyph.width,
                                      mapped.bottom - mapped.top, glyph.code, glyph.fontIndex));
  }
}

void DisableStemLines(Handle lines) {
  for (long i = 0; i < CountLineRecords(lines); ++i)
    if (LineAt(lines, i)->usedAsStem) LineAt(lines, i)->active = 0;
}

// A confirmed ledger line drawn as a glyph is no symbol part.
void ConsumeLedgerGlyphs(RecPage* page) {
  for (long l = 0; l < CountLineRecords(page->horizontalLines); ++l) {
    const LineRecord* line = LineAt(page->horizontalLines, l);
    if (!line->ledger) continue;
    for (long s = 0; s < CountStaves(page->staves); ++s) {
      Handle glyphs = StaffAt(page->staves, s)->modifiers;
      for (long g = 0; g < CountGlyphs(glyphs); ++g)
        if (GlyphAt(glyphs, g)->pdfIndex == line->pdfIndex) GlyphAt(glyphs, g)->used = 1;
    }
  }
}

}  // namespace

void DetectSymbolsOnPage(PDFDocument* document, RecPage* page) {
  if (CountStaves(page->staves) == 0) return;
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    PDFObject* object = ObjectAt(page->objects, i);
    if (!object->enabled || !InsidePage(page, object->x, object->y)) continue;
    switch (object->kind) {
      case PDF_CHAR: DetectCharSymbol(document, page, object); break;
      case PDF_PATH: DetectPathSymbol(document, page, object); break;
      case PDF_FRAME: DetectRectangleRest(document, page, object); break;
      case PDF_IMAGE: DetectImageSymbol(document, page, object); break;
      default: break;
    }
  }
  DisableStemLines(page->horizontalLines);
  DisableStemLines(page->verticalLines);
  ConsumeLedgerGlyphs(page);
  if (count > 1) std::qsort(*page->objects, static_cast<size_t>(count), sizeof(PDFObject), CompareByFirstNumber);
}
