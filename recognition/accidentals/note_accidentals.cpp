// The accidental glyphs of a bar that are no key signature: a note's own
// accidental, one written on an ornament, a key change before the bar's
// end, an accidental mark above or below the staff, or a character of a
// text such as a chord symbol.
#include <cmath>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/accidentals/accidental_glyphs.h"
#include "recognition/accidentals/accidentals.h"
#include "recognition/chords/chords.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/records/word_records.h"
#include "recognition/words/words.h"

namespace {

struct NoteAccidentalRow {
  int32_t code;
  int32_t accidental;
  int16_t shift;
  uint8_t courtesy;    // written in parentheses
  int32_t markEffect;  // written above or below the staff; 0 none
};

constexpr NoteAccidentalRow kNoteAccidentals[] = {
    {DIESE, 1, +1, 0, ACCIDENTAL_MARK_SHARP},
    {BEMOL, 3, -1, 0, ACCIDENTAL_MARK_FLAT},
    {BECARRE, 0, 0, 0, ACCIDENTAL_MARK_NATURAL},
    {DBL_BEMOL, 5, -2, 0, 0},
    {DBL_DIESE, 4, +2, 0, 0},
    {Diese_parenthese, 1, +1, 1, ACCIDENTAL_MARK_SHARP},
    {Bemol_parenthese, 3, -1, 1, ACCIDENTAL_MARK_FLAT},
    {Becarre_parenthese, 0, 0, 1, ACCIDENTAL_MARK_NATURAL},
    {Double_diese_parenthese, 4, +2, 1, 0},
    {Double_bemol_parenthese, 5, -2, 1, 0},
};

const NoteAccidentalRow* FindRow(int32_t code) {
  for (const NoteAccidentalRow& row : kNoteAccidentals)
    if (row.code == code) return &row;
  return nullptr;
}

// Distances closer than this many line spacings count as equal.
constexpr float kSameDistance = 0.01f;

float BoxCentreY(const RecSymbol& s) { return (s.boxTop + s.boxBottom) / 2; }

// Another glyph of the bar with the same code, already placed, drawn over
// this one: the left edge of the right one of the two not right of the
// other's centre (some engravers draw an accidental in two overlapping
// pieces).
bool DrawnOverPlacedGlyph(const RecBar& bar, const RecGlyph& modifier) {
  for (long m = 0; m < CountGlyphs(bar.characters); ++m) {
    const RecGlyph& other = *GlyphAt(bar.characters, m);
    if (&other == &modifier || !other.used || other.glyphCode != modifier.glyphCode) continue;
    const RecGlyph& left = other.box.left <= modifier.box.left ? other : modifier;
    const RecGlyph& right = &left == &other ? modifier : other;
    const bool sameColumn = right.box.left <= (left.box.left + left.box.right) / 2;
    const bool sameRows = right.box.top < left.box.bottom && left.box.top < right.box.bottom;
    if (sameColumn && sameRows) return true;
  }
  return false;
}

void AttachToNote(const RecBar& bar, RecSymbol* note, const RecGlyph& modifier) {
  // The same accidental drawn twice is no second one (a second flat would
  // make a double flat).
  if (note->accidental != -1 && DrawnOverPlacedGlyph(bar, modifier)) return;
  note->accidentalGap = note->boxLeft - modifier.box.right;
  SetNoteAccidental(note, modifier.glyphCode);
}

// The last note of the page, in page order, that stands right of the
// accidental at its height: the note of an accidental cut off from it by a
// bar line.
RecSymbol* NoteRightOfAccidentalOnPage(RecPage* page, const RecGlyph& modifier) {
  RecSymbol* found = nullptr;
  for (long s = 0; s < CountStaves(page->staves); ++s) {
    const RecStaff* staff = StaffAt(page->staves, s);
    const float i = staff->interline;
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      Handle symbols = BarAt(staff->bars, b)->symbols;
      for (long n = 0; n < CountSymbols(symbols); ++n) {
        RecSymbol* note = SymbolAt(symbols, n);
        if (note->kind != kSymbolNote) continue;
        const float dx = note->xPage - modifier.xPage;
        if (dx >= 0 && dx < AccidentalParameter(DistanceMaxHorizNoteAlteration) * i &&
            std::fabs(modifier.yPage - BoxCentreY(*note)) <= AccidentalParameter(DistanceMaxVertNoteAlteration) * i)
          found = note;
      }
    }
  }
  return found;
}

bool IsAccidentalOrnament(int kind) { return kind >= ORNAMENT_TRILL && kind <= ORNAMENT_UP_MORDENT; }

// An accidental written over or under a trill, turn or mordent; or, in the
// ornament's column, beyond the staff on its other side: the note stands
// between them, and the accidental (of the ornament's lower note, printed
// under the note) is no accidental mark that alters the note itself.
bool StandsByOrnament(const FloatRect& ornament, const FloatRect& accidental, const RecBar& bar) {
  const float interline = bar.interline;
  if (accidental.left - 0.5f * interline > ornament.right || ornament.left > accidental.right) return false;
  if (std::fabs(ornament.top - accidental.top) < 3 * interline) return true;
  const float centre = (accidental.left + accidental.right) / 2;
  if (!(centre >= ornament.left - 0.5f * interline && centre <= ornament.right + 0.5f * interline)) return false;
  return (ornament.bottom < bar.yTop && accidental.top > bar.yBottom) ||
         (ornament.top > bar.yBottom && accidental.bottom < bar.yTop);
}

// An ornament glyph of the bar that the modifier pass has not yet made an
// effect of, with the accidental standing by it.
bool ByOrnamentGlyph(const RecBar& bar, const RecGlyph& accidental) {
  for (long m = 0; m < CountGlyphs(bar.characters); ++m) {
    const RecGlyph& glyph = *GlyphAt(bar.characters, m);
    if (!glyph.used && IsAccidentalOrnament(CvtGlyphCodeToEffectKind(glyph.glyphCode)) &&
        StandsByOrnament(glyph.box, accidental.box, bar))
      return true;
  }
  return false;
}

// The bar's accidental glyphs not yet used, from the last to the first.
// With leaveOrnaments, one that no note takes but that stands by an
// ornament glyph still to be placed waits for that ornament.
void PlaceBarAccidentals(PDFDocument* document, RecPage* page, RecBar* bar, bool leaveOrnaments) {
  const float reach = AccidentalParameter(DistanceMaxHorizNoteAlteration);
  for (long m = CountGlyphs(bar->characters) - 1; m >= 0; --m) {
    RecGlyph* modifier = GlyphAt(bar->characters, m);
    if (modifier->used || !IsAccidentalCode(modifier->glyphCode)) continue;
    if (leaveOrnaments && ByOrnamentGlyph(*bar, *modifier) && !FindNoteForAccidental(bar, *modifier, -1, reach))
      continue;
    if (AttachAccidental(document, page, bar, modifier)) GlyphAt(bar->characters, m)->used = 1;
  }
}

long IndexInBar(const RecBar& bar, const RecGlyph* modifier) {
  const long count = CountGlyphs(bar.characters);
  if (count == 0) return -1;
  const long index = modifier - GlyphAt(bar.characters, 0);
  return index >= 0 && index < count ? index : -1;
}

// A key signature or a key change written in the staff; false when the
// accidental stands among the bar's notes.
bool AttachToKey(PDFDocument* document, RecBar* bar, const RecGlyph* modifier) {
  if (!(modifier->yPage >= bar->yTop - bar->interline && modifier->yPage < bar->yBottom)) return false;
  const long index = IndexInBar(*bar, modifier);
  if (index < 0) return false;
  const RecSymbol* first = FirstTimedSymbol(*bar);
  if ((bar->barIndex == 0 || document->options.keyChanges) && (!first || first->xPage > modifier->xPage)) {
    AddKeyAccidental(bar, true, index);
    return true;
  }
  const RecSymbol* last = LastTimedSymbolOfBar(bar);
  if (!last || modifier->xPage > last->xPage) {
    AddKeyAccidental(bar, false, index);
    return true;
  }
  return false;
}

// A digit of the music font, as figures and fingerings print them.
bool IsDigitGlyph(int32_t code) { return (code >= '0' && code <= '9') || CvtSmallDigitToChar(code) >= 0; }

// The digit stands in the accidental's row (its centre within the
// accidental's height) or right above or below it in its column.
bool DigitBesideFigure(const FloatRect& digit, const FloatRect& accidental) {
  const float centre = (digit.top + digit.bottom) / 2;
  if (centre > accidental.top && centre < accidental.bottom) return true;
  const float height = accidental.bottom - accidental.top;
  const bool sameColumn = digit.left < accidental.right && accidental.left < digit.right;
  return sameColumn && digit.top < accidental.bottom + height && accidental.top < digit.bottom + height;
}

// Figures over a bass are written under its staff: digits, with accidentals
// beside them or alone (a raised or lowered third). An accidental under the
// staff in the row of one of the staff's figure digits, or in a digit's
// column, is a figure and no mark of the note over it.
bool StandsAmongFigures(RecPage* page, const RecBar& bar, const RecGlyph& accidental) {
  if (!(accidental.box.top > bar.yBottom) || bar.staffIndex < 0 || bar.staffIndex >= CountStaves(page->staves))
    return false;
  const RecStaff* staff = StaffAt(page->staves, bar.staffIndex);
  for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
    Handle glyphs = BarAt(staff->bars, b)->characters;
    for (long m = 0; m < CountGlyphs(glyphs); ++m) {
      const RecGlyph& digit = *GlyphAt(glyphs, m);
      if (IsDigitGlyph(digit.glyphCode) && digit.box.top > bar.yBottom && DigitBesideFigure(digit.box, accidental.box))
        return true;
    }
  }
  for (long w = 0; w < CountWords(page->words); ++w) {
    const RecWord& word = *WordAt(page->words, w);
    const bool digits = word.text && word.text[0] >= '0' && word.text[0] <= '9';
    if (digits && word.box.top > bar.yBottom && word.box.left < staff->right && word.box.right > staff->left &&
        DigitBesideFigure(word.box, accidental.box))
      return true;
  }
  return false;
}

// The accidental as a character of the page's words, joined to a chord
// symbol it continues; over a note with no word near, an accidental mark;
// among the figures under a bass, nothing of the note's.
void AttachToText(PDFDocument* document, RecPage* page, RecBar* bar, const RecGlyph& modifier) {
  const float h = modifier.box.bottom - modifier.box.top;
  // The accidental is read as its letter ('b', '#'), in no font: it may
  // continue a word of any font.
  CharDescription c = PageCharDescription(page, modifier.pdfIndex, modifier.box.left, modifier.box.bottom,
                                          modifier.box.right - modifier.box.left, h, modifier.glyphCode, -1);
  c.horizontalLimit = 0.6f * h;
  c.verticalLimit = 1.5f * h;
  c.noMusicGlyph = true;
  const RecWord* found = FindWordForChar(document, c.words, modifier.xPage, modifier.box.bottom, -1, 0, h, 0,
                                         c.horizontalLimit, c.verticalLimit, 1);
  if (!found && StandsAmongFigures(page, *bar, modifier)) return;
  if (!found && AttachAccidentalMark(bar, modifier)) return;
  const long word = found ? found - WordAt(c.words, 0) : -1;
  const bool added = AddCharToWord(document, nullptr, c);
  if (added && word >= 0 && word < CountWords(page->words)) JoinAccidentalToChordWord(page->words, WordAt(page->words, word));
}

}  // namespace

float HeadCentreY(const RecSymbol& note, float interline) {
  float top = note.boxTop, bottom = note.boxBottom;
  switch (note.glyphCode) {
    case 59: case 101: case 114: case 120: case 198: case 201:
      top = bottom - interline;
      break;
    case 113: case 1282: case 1283: case 1284:
      bottom = top + interline;
      break;
    default:
      break;
  }
  return (top + bottom) / 2;
}

int16_t SetNoteAccidental(RecSymbol* note, int32_t code) {
  const NoteAccidentalRow* row = FindRow(code);
  if (!row) return note->accidentalShift;
  if (code == BEMOL && note->accidental == 3) {
    note->accidental = 5;
    note->accidentalShift = -2;
    return note->accidentalShift;
  }
  note->accidental = row->accidental;
  note->accidentalShift = row->shift;
  if (row->courtesy) note->precaution = 1;
  return note->accidentalShift;
}

RecSymbol* FindNoteForAccidental(RecBar* bar, const RecGlyph& modifier, float minGap, float horizontalFactor) {
  const float i = bar->interline;
  RecSymbol* best = nullptr;
  float bestDistance = 0;
  for (long n = 0; n < CountSymbols(bar->symbols); ++n) {
    RecSymbol* note = SymbolAt(bar->symbols, n);
    if (note->kind != kSymbolNote) continue;
    const float d = note->boxLeft - modifier.box.right;
    if (!(minGap < 0 || d < minGap)) continue;
    const bool free = note->accidental == -1 || note->accidental == 0 ||
                      (note->accidental == 3 && modifier.glyphCode == BEMOL);
    if (!free) continue;
    if (!(std::fabs(modifier.yPage - HeadCentreY(*note, i)) <= AccidentalParameter(DistanceMaxVertNoteAlteration) * i))
      continue;
    if (!(note->boxRight > modifier.box.right) || !(d < horizontalFactor * i)) continue;
    const float distance = std::fabs(BoxCentreY(*note) - modifier.yPage);
    // Page coordinates carry rounding noise: a note no closer than that
    // keeps the first one found.
    if (!best || distance < bestDistance - kSameDistance * i) {
      best = note;
      bestDistance = distance;
    }
  }
  return best;
}

bool AttachAccidentalToOrnament(RecBar* bar, RecSymbol* symbol, const RecGlyph& modifier) {
  Handle* effects = EffectListOf(symbol);
  if (!effects) return false;
  for (long e = 0; e < CountEffects(*effects); ++e) {
    EffectRecord* effect = EffectAt(*effects, e);
    if (!IsAccidentalOrnament(effect->kind) || !StandsByOrnament(effect->box, modifier.box, *bar)) continue;
    switch (modifier.glyphCode) {
      case DIESE: effect->ornamentAccidental = 1; break;
      case BEMOL: effect->ornamentAccidental = 3; break;
      case BECARRE: effect->ornamentAccidental = 0; break;
      default: break;
    }
    return true;
  }
  return false;
}

bool AttachAccidentalMark(RecBar* bar, const RecGlyph& modifier) {
  if (!(modifier.yPage < bar->yTop || modifier.yPage > bar->yBottom)) return false;
  for (long n = 0; n < CountSymbols(bar->symbols); ++n) {
    RecSymbol* note = SymbolAt(bar->symbols, n);
    if (note->kind != kSymbolNote || note->isGrace || note->accidental != -1) continue;
    if (!(std::fabs(note->xPage - modifier.xPage) < 1.5f * bar->interline)) continue;
    SetNoteAccidental(note, modifier.glyphCode);
    const NoteAccidentalRow* row = FindRow(modifier.glyphCode);
    if (row && row->markEffect) {
      AddEffect(note, row->markEffect, modifier.glyphCode, modifier.box, 0, modifier.pdfIndex);
      note->accidentalIsMark = 1;
    }
    return true;
  }
  return false;
}

bool AttachAccidental(PDFDocument* document, RecPage* page, RecBar* bar, RecGlyph* modifier) {
  const float reach = AccidentalParameter(DistanceMaxHorizNoteAlteration);
  // A double sharp is about a space tall; one over three spaces is a
  // segno's slashed S: no accidental of a note near it, nor a word's letter.
  if (modifier->glyphCode == DBL_DIESE && modifier->box.bottom - modifier->box.top > 2.5f * bar->interline) return true;
  if (CountSymbols(bar->symbols) > 0) {
    if (RecSymbol* note = FindNoteForAccidental(bar, *modifier, -1, reach)) {
      AttachToNote(*bar, note, *modifier);
      return true;
    }
    for (long n = 0; n < CountSymbols(bar->symbols); ++n)
      if (AttachAccidentalToOrnament(bar, SymbolAt(bar->symbols, n), *modifier)) return true;
  }
  if (RecSymbol* note = NoteRightOfAccidentalOnPage(page, *modifier)) {
    // A note that has another accidental already keeps it.
    if (note->accidental == -1 || note->accidental == 0 || note->accidental == 3) AttachToNote(*bar, note, *modifier);
    return true;
  }
  if (RecSymbol* note = FindNoteForAccidental(bar, *modifier, -1, 2 * reach)) {
    AttachToNote(*bar, note, *modifier);
    return true;
  }
  if (AttachToKey(document, bar, modifier)) return true;
  AttachToText(document, page, bar, *modifier);
  return true;
}

void ApplyBarAccidentals(PDFDocument* document, RecPage* page, RecBar* bar) {
  if (CountGlyphs(bar->characters) == 0) return;
  DetectKeySignature(document, bar);
  PlaceBarAccidentals(document, page, bar, true);
}

void ApplyOrnamentAccidentals(PDFDocument* document, RecPage* page, RecBar* bar) {
  PlaceBarAccidentals(document, page, bar, false);
}
