// The palettes of bars: the begin and end bar lines, the time signature
// (its numerator or denominator, or a pair typed in) and the key signature.
#include <cstdio>
#include <cstring>

#include "recognition/corrections/corrections.h"
#include "recognition/palettes/palette_routines.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/symbol_records.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// Translates between palette cell codes and the bar-line styles, time signature and key stored in
// a bar or symbol. The Get routines turn the stored values into the code of a cell, the Apply
// routines change the record and enter a correction for it, and the Draw routines paint cells
// whose content is not a plain icon. An Apply routine returns false when it has no fitting target
// or refuses the code. Passing withUndo on to RecordCorrection is how an edit asks for an undo
// step.
struct CodeKind {
  int16_t code;
  int32_t kind;
};

// The row for 210 has to stay last. GetBeginBarLineCode searches only the first six rows, so a bar
// of kind 4 reads back as 0, while ApplyBeginBarLineCode searches all seven and still accepts the
// code.
constexpr CodeKind kBeginKinds[] = {{kPaletteNone, -1}, {92, 0}, {241, 1}, {kPaletteRepeatBarLine, 2},
                                    {91, 3},            {93, 5}, {210, 4}};
constexpr CodeKind kEndKinds[] = {{kPaletteNone, 0}, {211, 6}, {125, 7}, {kPaletteRepeatBarLine, 2}};

constexpr int16_t kCommonTime = 99;
constexpr int16_t kCutTime = 67;
// Lies outside -7 to 7, so it cannot be mistaken for a count of accidentals. The time signature
// palette uses the same number for another purpose, and the two never meet in one routine.
constexpr int16_t kNoKey = 99;
constexpr int kLargestTimeNumber = 99;
constexpr int kMostKeyAccidentals = 7;

// N is deduced from the table, and a smaller rows limits the search to its front part. The result
// is 0 when no searched row has the kind.
template <size_t N>
int16_t CodeOfKind(const CodeKind (&table)[N], int32_t kind, size_t rows = N) {
  for (size_t i = 0; i < rows; ++i)
    if (table[i].kind == kind) return table[i].code;
  return 0;
}

// Null means that the code has no row; the bar-line routines then leave the style as it was.
template <size_t N>
const CodeKind* RowOfCode(const CodeKind (&table)[N], int16_t code) {
  for (const CodeKind& row : table)
    if (row.code == code) return &row;
  return nullptr;
}

void SetTime(TimeSignatureRecord* time, uint8_t abbreviated, int16_t numerator, int16_t denominator) {
  time->abreviated = abbreviated;
  time->numerator = numerator;
  time->denominator = denominator;
}

}  // namespace

// ---- Bar lines ----

int16_t GetBeginBarLineCode(CorrectionPalette*, const PaletteTarget& target) {
  // 210 (kind 4) is offered but not read back.
  return CodeOfKind(kBeginKinds, target.bar->startStyle, 6);
}

bool ApplyBeginBarLineCode(CorrectionPalette*, const PaletteTarget& target, int16_t code, bool, bool withUndo) {
  RecBar* bar = target.bar;
  if (!bar) return false;
  // The style is set before the correction is recorded because the entry takes its value from the
  // bar. Code 241 sets startStyle to 1, and 1 is what gets recorded.
  if (const CodeKind* row = RowOfCode(kBeginKinds, code)) bar->startStyle = row->kind;
  RecordCorrection(bar->barIndex, kCorrectionBeginBarLine, bar->startStyle, 0, withUndo);
  return true;
}

int16_t GetEndBarLineCode(CorrectionPalette*, const PaletteTarget& target) {
  // Kind 0 (a plain line) is no cell to hilite.
  const int32_t kind = target.bar->endStyle;
  return kind == 0 ? 0 : CodeOfKind(kEndKinds, kind);
}

bool ApplyEndBarLineCode(CorrectionPalette*, const PaletteTarget& target, int16_t code, bool, bool withUndo) {
  RecBar* bar = target.bar;
  if (!bar) return false;
  // As with the begin line, the entry holds the resulting kind: code 125 sets endStyle to 7 and
  // records 7.
  if (const CodeKind* row = RowOfCode(kEndKinds, code)) bar->endStyle = row->kind;
  RecordCorrection(bar->barIndex, kCorrectionEndBarLine, bar->endStyle, 0, withUndo);
  return true;
}

// ---- Time signatures ----

int16_t GetTimeSignatureCode(CorrectionPalette*, const PaletteTarget& target) {
  const TimeSignatureRecord& time = target.symbol->timeSignature;
  // The sign is one cell for both numbers, so target.denominator plays no part here. The numerator
  // tells the two signs apart: an abbreviated 4/4 gives 99 and an abbreviated 2/2 gives 67.
  if (time.abreviated) return time.numerator == 4 ? kCommonTime : kCutTime;
  return target.denominator ? time.denominator : time.numerator;
}

bool ApplyTimeSignatureCode(CorrectionPalette* palette, const PaletteTarget& target, int16_t code,
                            bool thisTargetOnly, bool withUndo) {
  RecSymbol* symbol = target.symbol;
  if (!symbol || symbol->kind != kSymbolTimeSignature) return false;
  // A selected target hands the whole job to ApplyToSelection, with this function as the routine
  // to apply. A call with thisTargetOnly set skips this branch and changes the one symbol.
  if (!thisTargetOnly && IsSelected(target))
    return ApplyToSelection(kSymbolTimeSignature, palette, target, code, false, ApplyTimeSignatureCode, withUndo);
  TimeSignatureRecord* time = &symbol->timeSignature;
  const int32_t id = symbol->pdfIndex;
  switch (code) {
    case kCutTime:
      // A single entry under the numerator stands for the whole sign, since applying its code
      // again through this switch sets both numbers and the flag.
      RecordCorrection(id, kCorrectionTimeNumerator, code, 0, withUndo);
      SetTime(time, 1, 2, 2);
      return true;
    case kCommonTime:
      RecordCorrection(id, kCorrectionTimeNumerator, code, 0, withUndo);
      SetTime(time, 1, 4, 4);
      return true;
    case kPaletteNone:
      SetTime(time, time->abreviated, 0, 0);
      RecordCorrection(id, kCorrectionTimeNumerator, 0, 0, withUndo);
      // Only the first entry of the pair passes withUndo, so that one edit does not ask for two
      // undo steps. The typed pair below does the same.
      RecordCorrection(id, kCorrectionTimeDenominator, 0, 0, false);
      return true;
    case kPaletteAskValue: {
      char prefill[32] = "4/4";
      // The dialog starts from the current signature, for instance "6/8", and falls back on "4/4"
      // when there is no numerator.
      if (time->numerator != 0) std::snprintf(prefill, sizeof prefill, "%d/%d", time->numerator, time->denominator);
      int16_t numerator = 0, denominator = 0;
      // Leaves before anything is recorded or changed when no pair was obtained.
      if (!AskTypedPair(69, prefill, '/', &numerator, &denominator)) return false;
      RecordCorrection(id, kCorrectionTimeNumerator, numerator, 0, withUndo);
      RecordCorrection(id, kCorrectionTimeDenominator, denominator, 0, false);
      SetTime(time, 0, numerator, denominator);
      return true;
    }
    case kPaletteRemove:
      // Drops the recorded entries only; the numbers in the symbol are not touched here.
      RemoveCorrections(id);
      return true;
    default:
      // 1 to 16 from the palette; a stored entry holds what was typed, or 0
      // for none. Anything else from a file changes nothing.
      if (code < 0 || code > kLargestTimeNumber) return false;
      // A plain number ends the abbreviated form, but only the targeted half is replaced. Code 3
      // on the numerator of an abbreviated 4/4 gives an ordinary 3/4.
      time->abreviated = 0;
      if (target.denominator) {
        RecordCorrection(id, kCorrectionTimeDenominator, code, 0, withUndo);
        time->denominator = code;
      } else {
        RecordCorrection(id, kCorrectionTimeNumerator, code, 0, withUndo);
        time->numerator = code;
      }
      return true;
  }
}

void DrawTimeSignatureCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect) {
  const int16_t code = palette->codes[cell];
  if (code == kPaletteNone || code == kPaletteAskValue || code == kPaletteRemove) {
    DrawPaletteIcon(palette, cell, cellRect);
    return;
  }
  MoveTo(cellRect.left + 4, cellRect.bottom - 12);
  if (code == kCommonTime || code == kCutTime) {
    DrawChar(code);
    return;
  }
  // Eight bytes hold any int16_t, whose longest form, "-32768", takes seven with the terminator.
  char number[8];
  std::snprintf(number, sizeof number, "%d", code);
  DrawText(number, 0, static_cast<int16_t>(std::strlen(number)));
}

// ---- Key signatures ----

int16_t GetKeyCode(CorrectionPalette*, const PaletteTarget& target) {
  // Folds the two counts into one signed number: two sharps give 2 and three flats give -3, the
  // same convention ApplyKeyCode reads.
  return static_cast<int16_t>(target.bar->keyAtStart.keySharps - target.bar->keyAtStart.keyFlats);
}

bool ApplyKeyCode(CorrectionPalette*, const PaletteTarget& target, int16_t code, bool, bool withUndo) {
  RecBar* bar = target.bar;
  if (!bar) return false;
  if (code == kPaletteRemove) {
    RemoveCorrections(bar->barUniqueId);
    return true;
  }
  // A stored entry from a file may hold any number.
  if (code != kNoKey && (code < -kMostKeyAccidentals || code > kMostKeyAccidentals)) return false;
  RecordCorrection(bar->barUniqueId, kCorrectionKey, code, 0, withUndo);
  KeyRecord* key = &bar->keyAtStart;
  // Every count is cleared first so that the old key cannot mix with the new one. A bar with three
  // sharps given -2 ends with no sharps and two flats. Code 0 goes on to mark a key as present
  // without accidentals, whereas kNoKey marks it as absent.
  key->keySharps = key->keyFlats = key->keyNaturals = 0;
  key->keyStepCount = 0;
  if (code == kNoKey) {
    key->keyPresent = 0;
    return true;
  }
  key->keyPresent = 1;
  if (code > 0) key->keySharps = code;
  if (code < 0) key->keyFlats = static_cast<int16_t>(-code);
  return true;
}

void DrawKeyCell(const CorrectionPalette* palette, int16_t cell, const Rect& cellRect) {
  const int16_t code = palette->codes[cell];
  if (code == kPaletteRemove) {
    DrawIconCentred(203, cellRect);
    return;
  }
  const int16_t top = cellRect.top + 8;
  // Five staff lines, 4 units apart, run from 8 to 24 units below the top of the cell.
  for (int line = 0; line < 5; ++line) {
    MoveTo(cellRect.left + 2, static_cast<int16_t>(top + 4 * line));
    LineTo(cellRect.right - 4, static_cast<int16_t>(top + 4 * line));
  }
  // kNoKey is positive and would otherwise count as 99 sharps. With both counts 0 its cell shows
  // the bare staff.
  const int16_t sharps = code > 0 && code != kNoKey ? code : 0;
  const int16_t flats = code < 0 ? static_cast<int16_t>(-code) : 0;
  // A QuickDraw Point takes the vertical coordinate first.
  DrawKeySignaturePreview(sharps, flats, Point{top, cellRect.left}, 4.0f, 1.0f);
}
