// The palettes of notes and rests: note values with dots and the grace
// toggle, rest values, tuplet ratios (with a ratio typed in) and
// accidentals.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "recognition/accidentals/accidentals.h"
#include "recognition/corrections/corrections.h"
#include "recognition/palettes/palette_routines.h"
#include "recognition/records/symbol_records.h"
#include "recognition/window_hooks.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// Ties a palette code to a duration in ticks. The tables of these rows are read both ways:
// CodeOfDuration finds the code to show for a symbol, DurationOfCode the ticks to store for a
// chosen code.
struct CodeTicks {
  int16_t code;
  int32_t ticks;
};

// Longest first: the code of a duration is the first row it reaches.
constexpr CodeTicks kNoteValues[] = {{221, 645120}, {87, 322560}, {119, 161280}, {104, 80640}, {113, 40320},
                                     {101, 20160},  {120, 10080}, {114, 5040},   {198, 2520}};
// Rests have codes of their own and start at 161280 ticks, so a longer rest also gets 183. The
// rows must stay in descending order, as for the notes.
constexpr CodeTicks kRestValues[] = {{183, 161280}, {238, 80640}, {206, 40320}, {228, 20160},
                                     {197, 10080},  {168, 5040},  {244, 2520}};

constexpr int16_t kDot = 46;
constexpr int16_t kGrace = 59;
constexpr int32_t kQuarter = 40320;
// The shortest value with an open head; HeadGlyphOf gives the black head to anything below it.
constexpr int32_t kHalf = 80640;
constexpr int16_t kHalfHead = 250;
constexpr int16_t kBlackHead = 207;

// A typed ratio or number is taken from 1 to 99.
constexpr int kLargestTypedNumber = 99;

// The match is by threshold, not equality: 60480 ticks misses the 80640 row of the notes and stops
// at 40320, giving 113. Below the last row, at 2519 ticks for instance, the result is 0, which the
// pop-up treats as no current cell.
template <size_t N>
int16_t CodeOfDuration(const CodeTicks (&table)[N], int32_t ticks) {
  for (const CodeTicks& row : table)
    if (ticks >= row.ticks) return row.code;
  return 0;
}

// The inverse lookup needs an exact code. It returns 0 for a code outside the table, and the apply
// functions use that to refuse it.
template <size_t N>
int32_t DurationOfCode(const CodeTicks (&table)[N], int16_t code) {
  for (const CodeTicks& row : table)
    if (row.code == code) return row.ticks;
  return 0;
}

// The half note has a head glyph different from its palette code, while the longer values use
// their code as the head: 80640 gives 250, 161280 gives 119. A duration that equals no row also
// ends with the black head.
int16_t HeadGlyphOf(int32_t ticks) {
  for (const CodeTicks& row : kNoteValues)
    if (row.ticks == ticks && row.ticks >= kHalf) return row.ticks == kHalf ? kHalfHead : row.code;
  return kBlackHead;
}

// The dots toggled: n, or none when there were n.
int16_t ToggledDots(int16_t dots, int16_t n) { return dots == n ? 0 : n; }

// Both flags are written each time, so the marks left from the previously shown symbol are cleared
// when this one has no dots.
void SetDotFlags(CorrectionPalette* palette, const RecSymbol& symbol) {
  SetSelectedIcon(palette, kDot, symbol.dots == 1);
  SetSelectedIcon(palette, kPaletteTwoDots, symbol.dots == 2);
}

// Adds a ratio to the zero-terminated code list, just before the ask cell so that cell stays
// behind the ratios, or at the end if there is no ask cell. Returns false, with the list
// untouched, when the code is already there or the list is full.
bool InsertTupletCode(CorrectionPalette* palette, int16_t code) {
  int count = 0;
  while (count < kPaletteMaxCodes && palette->codes[count] != 0) {
    if (palette->codes[count] == code) return false;
    ++count;
  }
  if (count >= kPaletteMaxCodes) return false;
  int at = 0;
  while (at < count && palette->codes[at] != kPaletteAskValue) ++at;
  // Runs from the end downwards so that no entry is overwritten before it has been moved. The
  // selected flags move with their codes, because both arrays share one index.
  for (int i = count; i > at; --i) {
    palette->codes[i] = palette->codes[i - 1];
    palette->selected[i] = palette->selected[i - 1];
  }
  palette->codes[at] = code;
  palette->selected[at] = 0;
  palette->codes[count + 1] = 0;
  return true;
}

}  // namespace

// ---- Typed numbers ----

// Two numbers of 1 to 99 separated by the character, blanks around them
// allowed; false for anything else.
bool ScanTypedPair(const char* text, char separator, int16_t* first, int16_t* second) {
  long numbers[2] = {0, 0};
  const char* at = text;
  for (int n = 0; n < 2; ++n) {
    while (*at == ' ') ++at;
    // The digit test comes before strtol because strtol itself would accept a sign or other white
    // space. So "-3:2" and an empty text fail here.
    if (*at < '0' || *at > '9') return false;
    char* end = nullptr;
    numbers[n] = std::strtol(at, &end, 10);
    at = end;
    while (*at == ' ') ++at;
    // The separator is stepped over after the first number only; after the second the text has to
    // end, so "3:2:1" is refused.
    if (n == 0 && *at++ != separator) return false;
  }
  if (*at != 0) return false;
  // The range is checked on the long values, before narrowing. A number too large for strtol comes
  // back as the largest long and is refused too. The outputs are written only after both numbers
  // pass.
  for (long number : numbers)
    if (number < 1 || number > kLargestTypedNumber) return false;
  *first = static_cast<int16_t>(numbers[0]);
  *second = static_cast<int16_t>(numbers[1]);
  return true;
}

// Returns false both when AskText does and when the text does not scan; in either case first and
// second keep the caller's values.
bool AskTypedPair(int16_t promptIndex, const char* prefill, char separator, int16_t* first, int16_t* second) {
  char prompt[256] = "";
  GetIndString(prompt, 1000, promptIndex);
  char text[256];
  std::snprintf(text, sizeof text, "%s", prefill);
  if (!AskText(prompt, text, 20)) return false;
  // Cuts the answer at 20 characters, the same limit passed to AskText, so the scan ends there at
  // the latest.
  text[20] = 0;
  return ScanTypedPair(text, separator, first, second);
}

// ---- Notes ----

int16_t GetNoteCode(CorrectionPalette* palette, const PaletteTarget& target) {
  // The symbol is read without a null test, unlike in ApplyNoteCode, so the caller must pass a
  // target that has one. Besides returning the value's code, the function sets the dot and grace
  // flags, which can be marked together with that value.
  const RecSymbol& note = *target.symbol;
  SetDotFlags(palette, note);
  SetSelectedIcon(palette, kGrace, note.isGrace != 0);
  return CodeOfDuration(kNoteValues, note.displayedDuration);
}

// Applies one chosen code to a note. If the target is part of the selection and the call is not
// limited to one target, the work goes to ApplyToSelection, with this same function as the
// callback. A true result from the pop-up makes OpenCorrectionPaletteAt reprocess the document.
bool ApplyNoteCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                   bool withUndo) {
  RecSymbol* note = target.symbol;
  if (!note) return false;
  if (!thisTargetOnly && IsSelected(target))
    return ApplyToSelection(kSymbolNote, palette, target, code, true, ApplyNoteCode, withUndo);
  if (code < 0) return false;
  switch (code) {
    case kPaletteNone:
      // Disabling is only recorded; the note's own fields stay as they are, and the return skips
      // the duration update below.
      RecordCorrection(note->pdfIndex, kCorrectionDisableObject, note->pdfIndex, 0, withUndo);
      return true;
    case kPaletteRemove:
      RemoveCorrections(note->pdfIndex);
      return true;
    case kDot:
      // The record holds the toggle code, not the resulting number of dots. The note itself goes
      // from 0 or 2 dots to 1, and from 1 to 0.
      RecordCorrection(note->pdfIndex, kCorrectionNoteDots, code, 0, withUndo);
      note->dots = ToggledDots(note->dots, 1);
      break;
    case kPaletteTwoDots:
      RecordCorrection(note->pdfIndex, kCorrectionNoteDots, code, 0, withUndo);
      note->dots = ToggledDots(note->dots, 2);
      break;
    case kGrace:
      // The grace toggle is recorded under the same correction kind as a note value; the code 59
      // tells them apart.
      RecordCorrection(note->pdfIndex, kCorrectionNoteDuration, code, 0, withUndo);
      note->isGrace = note->isGrace ? 0 : 1;
      break;
    default: {
      const int32_t ticks = DurationOfCode(kNoteValues, code);
      // A stored value that is no note value changes nothing.
      if (ticks == 0) return false;
      RecordCorrection(note->pdfIndex, kCorrectionNoteDuration, code, 0, withUndo);
      note->displayedDuration = ticks;
      note->glyphCode = HeadGlyphOf(ticks);
      // Values shorter than a quarter get a flag only when the note is not beamed: code 101 sets
      // 20160 ticks, the black head, and flagAttached to 1 if beamState is 0. For a quarter or
      // longer, flagAttached is not touched.
      if (ticks < kQuarter) note->flagAttached = note->beamState == 0 ? 1 : 0;
    }
  }
  // Reached after a change of dots, grace state or value, so the durations are worked out from the
  // fields just set.
  UpdateSymbolDurations(note);
  return true;
}

// ---- Rests ----

int16_t GetRestCode(CorrectionPalette* palette, const PaletteTarget& target) {
  SetDotFlags(palette, *target.symbol);
  return CodeOfDuration(kRestValues, target.symbol->displayedDuration);
}

bool ApplyRestCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                   bool withUndo) {
  RecSymbol* rest = target.symbol;
  if (!rest) return false;
  if (!thisTargetOnly && IsSelected(target))
    return ApplyToSelection(kSymbolRest, palette, target, code, true, ApplyRestCode, withUndo);
  RecordCorrection(rest->pdfIndex, kCorrectionRestDuration, code, 0, withUndo);
  if (code < 0) return false;
  switch (code) {
    case kDot: rest->dots = ToggledDots(rest->dots, 1); break;
    case kPaletteTwoDots: rest->dots = ToggledDots(rest->dots, 2); break;
    case kPaletteNone:
      // Passes false for undo because the record made above has already carried withUndo for this
      // choice.
      RecordCorrection(rest->pdfIndex, kCorrectionDisableObject, rest->pdfIndex, 0, false);
      break;
    case kPaletteRemove: RemoveCorrections(rest->pdfIndex); break;
    default: {
      const int32_t ticks = DurationOfCode(kRestValues, code);
      if (ticks == 0) return false;
      rest->displayedDuration = ticks;
      // A rest's palette code is also its glyph, so no separate head lookup is needed as it is for
      // notes.
      rest->glyphCode = code;
    }
  }
  return true;
}

// ---- Tuplets ----

int16_t GetTupletCode(CorrectionPalette*, const PaletteTarget& target) {
  const RecSymbol& symbol = *target.symbol;
  // A multiplicateur of 0 stands for no tuplet, whatever diviseur still holds.
  if (symbol.multiplicateur == 0) return kPaletteNone;
  // Packs the ratio into one number, 3:2 becoming 302. With both parts at most 99 the largest code
  // is 9999, which fits 16 bits.
  return static_cast<int16_t>(symbol.multiplicateur * 100 + symbol.diviseur);
}

// Unpacks the code again, 302 giving "3:2". It sets its own font and size because DrawPaletteCell
// selects the music font before it calls a palette's draw function.
void DrawTupletCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect) {
  const int16_t code = palette->codes[cell];
  if (code == kPaletteNone || code == kPaletteAskValue) {
    DrawPaletteIcon(palette, cell, cellRect);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d:%d", code / 100, code % 100);
  TextFont(1);
  TextSize(9);
  MoveTo(cellRect.left + 4, cellRect.bottom - 8);
  DrawText(text, 0, static_cast<int16_t>(std::strlen(text)));
}

// The symbol's own kind is passed to ApplyToSelection, where the note and rest versions pass a
// fixed one.
bool ApplyTupletCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                     bool withUndo) {
  RecSymbol* symbol = target.symbol;
  if (!symbol) return false;
  if (!thisTargetOnly && IsSelected(target))
    return ApplyToSelection(symbol->kind, palette, target, code, true, ApplyTupletCode, withUndo);
  if (code == kPaletteRemove) {
    RemoveCorrections(symbol->pdfIndex);
    return true;
  }
  if (code == kPaletteAskValue) {
    char prefill[32] = "3:2";
    if (symbol->multiplicateur != 0)
      std::snprintf(prefill, sizeof prefill, "%d:%d", symbol->multiplicateur, symbol->diviseur);
    int16_t actual = 0, normal = 0;
    // A refused or unreadable answer leaves before anything is recorded, so the symbol and the
    // palette stay unchanged.
    if (!AskTypedPair(16, prefill, ':', &actual, &normal)) return false;
    // From here on the typed ratio replaces the ask code, so the correction records the ratio
    // itself, for instance 504 for 5:4.
    code = static_cast<int16_t>(actual * 100 + normal);
    // The result is not needed: a ratio already listed, or a full list, only means no new cell,
    // and the ratio is still applied.
    InsertTupletCode(palette, code);
  }
  RecordCorrection(symbol->pdfIndex, kCorrectionTuplet, code, 0, withUndo);
  if (code == kPaletteNone) {
    symbol->multiplicateur = 0;
  } else {
    // Stored values come from a file: a ratio with a count of 0 (or past
    // 99) would divide by zero or mean nothing.
    const int actual = code / 100, normal = code % 100;
    // The remainder cannot exceed 99, so only its lower bound is tested. A code of 300 splits into
    // 3 and 0 and leaves the symbol's ratio as it was.
    if (code < 0 || actual < 1 || actual > kLargestTypedNumber || normal < 1) return true;
    symbol->multiplicateur = static_cast<int16_t>(actual);
    symbol->diviseur = static_cast<int16_t>(normal);
  }
  UpdateSymbolDurations(symbol);
  return true;
}

// ---- Accidentals ----

int16_t GetAccidentalCode(CorrectionPalette*, const PaletteTarget& target) {
  // The value 2 has no row, so like other unlisted values it gives 0 and the palette opens without
  // a current cell.
  switch (target.symbol->accidental) {
    case -1: return kPaletteNone;
    case 0: return 110;
    case 1: return 35;
    case 3: return 98;
    case 4: return 220;
    case 5: return 186;
    default: return 0;
  }
}

bool ApplyAccidentalCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code, bool thisTargetOnly,
                         bool withUndo) {
  RecSymbol* note = target.symbol;
  if (!note) return false;
  if (!thisTargetOnly && IsSelected(target))
    return ApplyToSelection(kSymbolNote, palette, target, code, true, ApplyAccidentalCode, withUndo);
  // Handled before the record below, so taking the corrections away does not add a new one.
  if (code == kPaletteRemove) {
    RemoveCorrections(note->pdfIndex);
    return true;
  }
  RecordCorrection(note->pdfIndex, kCorrectionNoteAccidental, code, 0, withUndo);
  if (code == kPaletteNone) {
    note->accidental = -1;
    // The shift is cleared together with the accidental, so no offset stays behind for a sign that
    // is no longer there.
    note->accidentalShift = 0;
  } else {
    SetNoteAccidental(note, code);
  }
  return true;
}
