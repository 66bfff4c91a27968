// Bar numbers, the digits of time signatures (glyphs and printed words),
// clef and octave-mark look-ups and the bar dump.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/bars/bars.h"
#include "recognition/records/clef_pitch.h"
#include "recognition/records/part_records.h"
#include "recognition/records/word_records.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/log.h"

namespace {

// The ASCII codes of '1', '5' and '8', as ApplyClefOctaveDigit compares them with a glyph's code.
constexpr int32_t kDigitOne = 49, kDigitFive = 53, kDigitEight = 56;
constexpr int32_t kSmallEight = 165, kSmallFive = 176;  // PETIT_8, PETIT_5
// A clef's octave mark lies within this many interlines of the bar start.
constexpr float kOctaveMarkReach = 5;
// Heights in interlines, compared with YBar, which grows downwards. A digit glyph from 1 to 4 is
// refused as standing on the staff, so for it "below" in effect means beyond 4; the small digits
// of ApplyClefOctaveWord skip that test and are split at 3 alone.
constexpr float kOnStaffTop = 1, kOnStaffBottom = 4, kBelowStaff = 3;
// Printed bar numbers that read as clef octave marks: bars 8 and 15.
constexpr long kFirstNumberedBars = 15;
// Zero-based bar indices, so bar 8 is index 7 and bar 15 is index 14.
constexpr long kBarEight = 7, kBarFifteen = 14;
// A modern-notation digit this many interlines off the numerator's line
// belongs to the other number.
constexpr float kModernLineJump = 2;

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// The digit's box lies more inside the staff than outside it vertically,
// and overlaps it horizontally.
bool InsideStaff(const RecStaff& staff, const FloatRect& box) {
  // Boxes that merely touch the staff's left or right end still count as overlapping it.
  if (box.right < staff.left || box.left > staff.right) return false;
  // With the box top on the staff, the part inside is weighed against the overhang below. On a
  // staff from 100 to 140, a box from 120 to 150 has 20 inside and 10 outside and passes; one from
  // 130 to 160 fails.
  if (box.top >= staff.top && box.top <= staff.bottom)
    return std::min(box.bottom, staff.bottom) - box.top > std::max(0.0f, box.bottom - staff.bottom);
  // Here the box starts above the staff, so the overhang is measured at the top instead.
  if (box.bottom >= staff.top && box.bottom <= staff.bottom) return box.bottom - staff.top > staff.top - box.top;
  // A box that sticks out both above and below the staff also ends here and is refused.
  return false;
}

// Digits set edge to edge ("12" in LilyPond) may start this many
// interlines before the last one's box ends, by rounding.
constexpr float kTouchingDigits = 0.1f;

// Appends a digit to one number of the time signature, or to its second
// number when written apart.
void AddDigit(int16_t* number, int16_t* second, float* lastX, float* lastY, const RecGlyph& glyph, float x, float y,
              float interline, int digit) {
  // Digits of a number are expected from left to right: one that starts before the last box's
  // right edge, less the tolerance, leaves the record unchanged.
  if (x < *lastX - kTouchingDigits * interline) return;
  // A lastX of 0 means that no digit has been read yet, so the first one always goes to the main
  // number. Later digits shift the value by one decimal place: 1 followed by 2 gives 10 * 1 + 2 =
  // 12, clamped to what 16 bits hold.
  int16_t* target = *lastX != 0 && glyph.box.left > *lastX + Parameter(DecalageXMaxChiffresMetrique) * interline
                        ? second
                        : number;
  *target = static_cast<int16_t>(std::clamp(10 * *target + digit, -32768, 32767));
  *lastX = glyph.box.right;
  *lastY = y;
}

constexpr int32_t kDigitZero = 48, kDigitNine = 57;
constexpr int32_t kCommonTime = 99, kCutTime = 67;
constexpr float kOneLineReach = 3;
constexpr float kTimeSignatureReach = 6;

// The minimum height scales with the interline, so the same parameter serves staves of any size.
bool TallEnough(const FloatRect& box, float interline) {
  return box.bottom - box.top >= Parameter(TailleMinVertMetrique) * interline;
}

}  // namespace

// Decides in steps: the common and cut time letters by position alone, digits by height first and
// then by where they stand on the staff.
bool IsTimeSignatureGlyph(PDFDocument* document, const RecStaff& staff, const RecSymbol& symbol) {
  const int32_t code = symbol.glyphCode;
  const float interline = staff.interline;
  // The letters must lie strictly more than one interline inside both the top and the bottom of
  // the staff.
  if (code == kCommonTime || code == kCutTime)
    return symbol.yPage > staff.top + interline && symbol.yPage < staff.bottom - interline;
  if (!((code >= kDigitZero && code <= kDigitNine) || CvtSmallDigitToChar(code) >= 0)) return false;
  const FloatRect box{symbol.boxLeft, symbol.boxTop, symbol.boxRight, symbol.boxBottom};
  if (!TallEnough(box, interline)) return false;
  // A one-line staff is judged by the distance from its line, up to three interlines above or
  // below, instead of by InsideStaff.
  if (staff.lineCount == 1) return std::fabs(symbol.yPage - staff.top) <= kOneLineReach * interline;
  return InsideStaff(staff, box) || document->options.modernNotation;
}

// Returns the first time signature in list order whose xPage is within six interlines of the
// glyph's left edge, on either side, or null. Outside modern notation the glyph must also lie
// mostly inside the staff.
RecSymbol* FindTimeSignatureNear(PDFDocument* document, const RecStaff& staff, Handle symbols, const RecGlyph& glyph) {
  if (!document->options.modernNotation && !InsideStaff(staff, glyph.box)) return nullptr;
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    RecSymbol* s = SymbolAt(symbols, i);
    if (s->kind == kSymbolTimeSignature && std::fabs(s->xPage - glyph.box.left) <= kTimeSignatureReach * staff.interline)
      return s;
  }
  return nullptr;
}

// Adds the digit to a time signature that already exists nearby and never creates one. On false,
// neither the bar nor the record has been changed.
bool AddTimeSignatureDigitGlyph(PDFDocument* document, const RecStaff& staff, RecBar* bar, const RecGlyph& modifier) {
  if (!TallEnough(modifier.box, staff.interline)) return false;
  RecSymbol* time = FindTimeSignatureNear(document, staff, bar->symbols, modifier);
  if (!time || !AddTimeSignatureDigit(document, staff, modifier.xPage, modifier, modifier.yPage, &time->timeSignature))
    return false;
  // The maximum keeps the content edge from moving back left when a narrower or earlier digit is
  // added after a wider one.
  bar->contentLeft = std::max(bar->contentLeft, modifier.box.right);
  return true;
}

// The staff is chosen by height first, then its bars are searched in order for a clef at x.
// staffOut is written even when no clef is found, and is set to null when no staff matches.
RecSymbol* FindClefOnPage(RecPage* page, RecStaff** staffOut, float x, float y) {
  RecStaff* staff = FindStaffAtY(page, y);
  if (staffOut) *staffOut = staff;
  if (!staff) return nullptr;
  for (long b = 0; b < CountBarRecords(staff->bars); ++b)
    if (RecSymbol* clef = FindClefAtX(BarAt(staff->bars, b)->symbols, x)) return clef;
  return nullptr;
}

// Reads a whole printed number at once, where AddTimeSignatureDigit builds one digit by digit. The
// checks come before any change, so a refused word keeps its category and the bar its symbols,
// unless appending the new symbol itself fails.
bool TimeSignatureFromWord(PDFDocument* document, RecPage* page, RecWord* word, const FloatRect& glyph) {
  const char* text = WordText(*word);
  // The second test demands at least one real digit, so that strtol below has something to read.
  if (!IsNumberText(text) || !std::strpbrk(text, "0123456789")) return false;
  // A number the record's 16-bit fields cannot hold is no time signature.
  const long value = std::strtol(text + std::strspn(text, " ("), nullptr, 10);
  // strtol saturates on overflow, so a digit string too long even for a long is also refused here.
  if (value > INT16_MAX) return false;
  const float middleX = (glyph.left + glyph.right) / 2, middleY = (glyph.top + glyph.bottom) / 2;
  RecStaff* staff = FindStaffAtY(page, middleY);
  if (!staff || !TallEnough(glyph, staff->interline)) return false;
  const long index = FindBarIndexAtX(staff->bars, true, middleX, middleY);
  // The first bar of a staff may always take a time signature; later bars only when the option for
  // changes is on.
  if (index < 0 || (index > 0 && !document->options.timeSignatureChanges)) return false;
  RecBar* bar = BarAt(staff->bars, index);
  RecSymbol* time = FindTimeSignature(bar->symbols);
  if (!time) {
    RecSymbol created;
    // Zeroing matters beyond tidiness: a right edge of 0 in the time signature record is what
    // marks a number as not yet read.
    std::memset(&created, 0, sizeof created);
    created.kind = kSymbolTimeSignature;
    created.xPage = glyph.left;
    created.yPage = glyph.bottom;
    created.timeSignature.referenceTop = glyph.top;
    if (!AppendSymbolToBar(bar, created)) return false;
    SortSymbolsByX(bar->symbols);
    // The list now holds its own record and the sort may have moved it, so the symbol is looked up
    // again instead of being edited through the local one.
    time = FindTimeSignature(bar->symbols);
  }
  // The bar's mid-height splits the two numbers, and the value replaces the one held before. In a
  // bar from 100 to 140, a word centred at 110 sets the numerator and one centred at 130 the
  // denominator.
  if (middleY < (bar->yTop + bar->yBottom) / 2)
    time->timeSignature.numerator = static_cast<int16_t>(value);
  else
    time->timeSignature.denominator = static_cast<int16_t>(value);
  word->category = kWordTimeSignatureNumber;
  word->relativeSize = staff->interline > 0 ? word->size / staff->interline : 0;
  bar->contentLeft = std::max(bar->contentLeft, glyph.right);
  return true;
}

// Numbers every part on its own from 1, ignoring printed numbers. Bars must be visited in order,
// since each number is derived from the bar before it.
void NumberBars(PDFDocument* document) {
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    for (long i = 0; i < CountBarRecords(bars); ++i) {
      RecBar* bar = BarAt(bars, i);
      if (i == 0) {
        bar->barNumber = 1;
      } else {
        const RecBar* previous = BarAt(bars, i - 1);
        // A multi-bar rest takes up as many numbers as it has bars: after bar 3 with a rest of 4
        // comes bar 7. A count of 0 stands for an ordinary bar.
        bar->barNumber = previous->barNumber + (previous->multiRestCount ? previous->multiRestCount : 1);
      }
    }
  }
}

// Unlike NumberBars, this follows the numbers printed in the score and allows for a pickup. It
// recounts from the first bar on each call and stores nothing; an index out of range gives -1.
int32_t PrintedBarNumber(const RecPart& part, long index) {
  if (index < 0 || index >= CountBarRecords(part.bars)) return -1;
  // The first bar takes its length from its notes: a pickup is shorter
  // than the bar after it.
  const RecBar* first = BarAt(part.bars, 0);
  const RecBar* second = CountBarRecords(part.bars) > 1 ? BarAt(part.bars, 1) : nullptr;
  // A first bar with no duration is not taken for a pickup, nor is the only bar of a part.
  const bool pickup = second && first->physicalDuration > 0 && first->physicalDuration < second->expectedDuration;
  // Starting at 0 makes the first full bar after a pickup number 1.
  int32_t number = pickup ? 0 : 1;
  for (long i = 0; i <= index; ++i) {
    const RecBar* bar = BarAt(part.bars, i);
    if (i > 0) {
      const RecBar* previous = BarAt(part.bars, i - 1);
      number += previous->multiRestCount ? previous->multiRestCount : 1;
    }
    // A printed number overrides the count, and later bars go on from it: after a printed 9, the
    // next bar without its own number is 10.
    if (bar->printedNumber > 0) number = bar->printedNumber;
  }
  return number;
}

// Answers from the first part only, with the number NumberBars stored, so that must have run
// before. On -1, multiRest is left untouched.
int32_t GetBarNumber(PDFDocument* document, long index, int16_t* multiRest) {
  if (CountPartRecords(document->parts) == 0) return -1;
  Handle bars = PartAt(document->parts, 0)->bars;
  if (index < 0 || index >= CountBarRecords(bars)) return -1;
  if (multiRest) *multiRest = BarAt(bars, index)->multiRestCount;
  return BarAt(bars, index)->barNumber;
}

// Takes the first part, in order, that has a time signature in this bar. The record is written
// only when true is returned.
bool GetFirstTimeSignature(PDFDocument* document, long barIndex, TimeSignatureRecord* record) {
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    // Parts may differ in length, so a part without this bar is passed over and the search goes
    // on.
    if (barIndex < 0 || barIndex >= CountBarRecords(bars)) continue;
    if (const RecSymbol* s = FindTimeSignature(BarAt(bars, barIndex)->symbols)) {
      *record = s->timeSignature;
      return true;
    }
  }
  return false;
}

// Checks that the glyph fits the record, decides which number it belongs to, and lets AddDigit
// append it. The record's right edges and heights carry the state from one digit to the next, so
// the digits of one signature must go to the same record.
bool AddTimeSignatureDigit(PDFDocument* document, const RecStaff& staff, float x, const RecGlyph& glyph, float y,
                           TimeSignatureRecord* record) {
  const float interline = staff.interline;
  const bool modern = document->options.modernNotation != 0;
  // All digits must share the font noted in the record, and a record flagged as abreviated accepts
  // none.
  if (glyph.fontIndex != record->digitFont || record->abreviated) return false;
  if (glyph.box.bottom - glyph.box.top < Parameter(TailleMinVertMetrique) * interline) return false;
  if (staff.lineCount > 1 && !modern && !InsideStaff(staff, glyph.box)) return false;
  const int digit = CvtTimeSigDigitCode(glyph.glyphCode);
  if (digit < 0) return false;
  // The divider is a fraction of the staff's height from its top; a digit exactly on it counts as
  // denominator.
  bool denominator = y >= staff.top + (staff.bottom - staff.top) * Parameter(RatioDivVerticaleMetrique);
  // In modern notation both numbers may stand above the divider, so the digit is compared with the
  // numerator's line. With an interline of 10 and that line at 200, a digit at 225 goes to the
  // denominator, while one at 175 becomes the numerator and moves the earlier number down.
  if (modern && !denominator && record->numeratorRight != 0) {
    if (y > record->numeratorY + kModernLineJump * interline) {
      denominator = true;
    } else if (y < record->numeratorY - kModernLineJump * interline && record->denominatorRight == 0) {
      // What was read so far stands below this digit: it is the denominator.
      record->denominator = record->numerator;
      record->secondDenominator = record->secondNumerator;
      record->denominatorRight = record->numeratorRight;
      record->denominatorY = record->numeratorY;
      // Clearing the right edge as well as the value lets AddDigit treat this digit as a first
      // one; otherwise it would be dropped for standing left of the number just moved.
      record->numerator = record->secondNumerator = 0;
      record->numeratorRight = record->numeratorY = 0;
    }
  }
  if (denominator)
    AddDigit(&record->denominator, &record->secondDenominator, &record->denominatorRight, &record->denominatorY, glyph,
             x, y, interline, digit);
  else
    AddDigit(&record->numerator, &record->secondNumerator, &record->numeratorRight, &record->numeratorY, glyph, x, y,
             interline, digit);
  return true;
}

bool TakesOctaveMark(const RecSymbol& clef) {
  return clef.clef.clefKind != kClefUnknown && clef.clef.clefKind != kClefTablature;
}

// Returns true when the digit is used up as a clef's octave mark, so false leaves it free for
// another reading. The tests on size and place keep other digits near the clef from changing its
// octave.
bool ApplyClefOctaveDigit(RecBar* bar, const RecGlyph& modifier) {
  const int32_t code = modifier.glyphCode;
  if (code != kDigitOne && code != kDigitFive && code != kDigitEight) return false;
  RecSymbol* clef = FindClefAtX(bar->symbols, modifier.xPage);
  if (!clef || !TakesOctaveMark(*clef)) return false;
  const float interline = bar->interline;
  const float height = modifier.box.bottom - modifier.box.top;
  if (height < Parameter(TailleMinXChangeOctaveClef) * interline ||
      height > Parameter(TailleMaxXChangeOctaveClef) * interline)
    return false;
  if (modifier.XBar >= kOctaveMarkReach * interline) return false;
  if (modifier.YBar >= kOnStaffTop * interline && modifier.YBar <= kOnStaffBottom * interline) return false;
  // The 1 is accepted without touching the clef; the 5 that follows sets the two octaves.
  if (code == kDigitOne) return true;  // the first digit of 15
  // Marks above raise and marks below lower: an 8 under the staff gives -1, the 5 of a 15 above it
  // gives 2.
  const bool below = modifier.YBar > kBelowStaff * interline;
  const int8_t octaves = code == kDigitEight ? 1 : 2;
  clef->clef.offsetOctave = static_cast<int8_t>(below ? -octaves : octaves);
  return true;
}

// The counterpart of ApplyClefOctaveDigit for the small digit codes. It tests neither the height
// nor whether the glyph stands on the staff.
bool ApplyClefOctaveWord(RecPage* page, RecBar* bar, const RecGlyph& modifier) {
  const int32_t code = modifier.glyphCode;
  if (code != kSmallEight && code != kSmallFive) return false;
  RecSymbol* clef = FindClefAtX(bar->symbols, modifier.xPage);
  if (!clef || !TakesOctaveMark(*clef) || modifier.XBar >= kOctaveMarkReach * bar->interline) return false;
  const bool below = modifier.YBar > kBelowStaff * bar->interline;
  const int8_t octaves = code == kSmallEight ? 1 : 2;
  clef->clef.offsetOctave = static_cast<int8_t>(below ? -octaves : octaves);
  // Done only after the clef has taken the mark, so a refused glyph leaves its word as it was.
  MarkWordAbsorbed(page, modifier.pdfIndex);
  return true;
}

// Undoes octave marks that were really bar numbers, so it must run after the clefs have received
// their marks and the bars their printed numbers.
void DropBarNumberOctaveMarks(PDFDocument* document) {
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    bool numbered = false;
    for (long i = 0; i < std::min(kFirstNumberedBars, CountBarRecords(bars)); ++i) {
      RecBar* bar = BarAt(bars, i);
      // Once set, this stays set for the rest of the part; a number printed on bar 8 or 15 itself
      // counts too.
      numbered = numbered || bar->printedNumber != 0;
      if (!numbered || (i != kBarEight && i != kBarFifteen)) continue;
      RecSymbol* clef = FindLeadingClef(bar->symbols);
      const int8_t mark = i == kBarEight ? 1 : 2;
      // Only the exact upward mark is cleared, 1 in bar 8 and 2 in bar 15. Marks below the staff
      // are negative and therefore stay.
      if (clef && clef->clef.offsetOctave == mark) clef->clef.offsetOctave = 0;
    }
  }
}

// Appends to the text without clearing it. Lines longer than the buffer are cut off by snprintf.
void DescribeSymbol(const RecSymbol& s, std::string* text) {
  char line[256];
  std::snprintf(line, sizeof line, "Kind %d code %s (%d) id %d\n", int(s.kind), GetSymbolCodeName(s.glyphCode),
                int(s.glyphCode), int(s.pdfIndex));
  *text += line;
  std::snprintf(line, sizeof line, "Position x %.2f y %.2f bar x %.2f y %.2f staff %d voice %d\n", s.xPage, s.yPage,
                s.XBar, s.YBar, int(s.staff), int(s.voice));
  *text += line;
  if (s.kind == kSymbolNote || s.kind == kSymbolRest) {
    std::snprintf(line, sizeof line, "Durations displayed %d real %d compatible %d time %d\n", int(s.displayedDuration),
                  int(s.realDuration), int(s.compatibleDuration), int(s.TimeInBar));
    *text += line;
  }
  if (s.kind == kSymbolNote) {
    // The figures for lyrics, slurs and effects are handle sizes, not numbers of entries; a null
    // handle prints 0.
    std::snprintf(line, sizeof line,
                  "Position %d stem %s%s beam %d/%d tuplet %d %d:%d accidental %d lyrics %ld slurs %ld effects %ld\n",
                  int(s.note.PosVerticale), s.note.stemNotFound ? "not found" : "found",
                  s.note.stemDown ? " down" : " up", int(s.beamState), int(s.beamUniqueId), int(s.tupletState),
                  int(s.multiplicateur), int(s.diviseur), int(s.accidental),
                  s.lyrics ? long(GetHandleSize(s.lyrics)) : 0L, s.slurs ? long(GetHandleSize(s.slurs)) : 0L,
                  s.effects ? long(GetHandleSize(s.effects)) : 0L);
    *text += line;
  }
}

// Both indices are zero-based, and one out of range logs nothing.
void DumpBar(PDFDocument* document, long partIndex, long barIndex) {
  if (partIndex < 0 || partIndex >= CountPartRecords(document->parts)) return;
  Handle bars = PartAt(document->parts, partIndex)->bars;
  if (barIndex < 0 || barIndex >= CountBarRecords(bars)) return;
  const RecBar* bar = BarAt(bars, barIndex);
  LogPrintf(2, ">>>>>>>>>> Dump Part %ld Bar %ld <<<<<<<<<<<", partIndex, barIndex);
  LogPrintf(2, "Duration : Physical %ld Expected %ld", long(bar->physicalDuration), long(bar->expectedDuration));
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    // A fresh string for each symbol, because DescribeSymbol appends.
    std::string text;
    DescribeSymbol(*SymbolAt(bar->symbols, i), &text);
    LogPrintf(2, "Symbol #%d\n%s", int(i), text.c_str());
  }
}
