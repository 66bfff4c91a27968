// The page pass of tablature: which staves carry fret numbers, and the
// notes those numbers make.
#include <cmath>
#include <cstring>

#include "recognition/modifiers/modifiers.h"
#include "recognition/records/clef_pitch.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/records/word_records.h"
#include "recognition/tablature/tablature.h"
#include "recognition/words/words.h"
#include "toolbox/core/log.h"

namespace {

// Turns the number words printed on a page's tablature staves into notes that carry a fret and a
// string. ReadTablature picks the staves, puts back zeros that were read as whole notes, makes a
// note from each number word, and then hands the notes to the stem and modifier passes. The page's
// word list links these steps: a word's category shows whether it is still free or already taken
// as a fret. The fret and string live on the note as effects, which GetStringAndFret reads back.
constexpr char kModule[] = "pdftablature";
constexpr int32_t RONDE = 119;
constexpr int32_t POINT_CREUX = 111;
constexpr int32_t kLargestFret = 32767;

// The value of the leading digits, kLargestFret + 1 once past it.
int32_t LeadingNumber(const char* text) {
  while (*text == ' ') ++text;
  int32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Stopping here keeps a long run of digits from overflowing: value never passes 327679 before
    // the test. "32768" goes from 3276 to 32768 and returns kLargestFret + 1, which
    // ReadFretNumbers rejects.
    if (value > kLargestFret) return kLargestFret + 1;
  }
  return value;
}

// y is the baseline and grows downwards, so a word of size 8 at y 100 spans 92 to 100.
FloatRect WordBox(const RecWord& word) { return {word.x, word.y - word.size, word.right, word.y}; }

// A music-font digit that no symbol took reaches the words without its font
// (a time signature too small for the tablature's wide line spacing): the
// font of the character it was drawn with says whether it is musical.
bool IsMusicalWord(PDFDocument* document, const RecWord& word) {
  if (word.font >= 0) return IsMusicalFont(document, word.font);
  const PDFObject* object = FindObjectById(document, word.id, nullptr);
  return object && object->kind == PDF_CHAR && IsMusicalFont(document, object->character.fontIndex);
}

bool OverlapsStaff(const FloatRect& box, const RecStaff& staff) {
  // Strict comparisons: a box that only touches an edge of the staff does not overlap it.
  return box.bottom > staff.top && box.right > staff.left && box.top < staff.bottom && box.left < staff.right;
}

// The line whose y is nearest, the upper one on ties; -1 without lines.
int32_t NearestLine(const RecStaff& staff, float y) {
  int32_t best = -1;
  float bestGap = 0;
  for (int k = 0; k < staff.lineCount && k < kMaxStaffLines; ++k) {
    const float gap = std::fabs(staff.lineY[k] - y);
    if (best < 0 || gap < bestGap) {
      best = k;
      bestGap = gap;
    }
  }
  return best;
}

// A clef of unknown shape before the staff's first note: the tablature
// clef takes its place.
void RemoveUnknownLeadingClef(RecStaff* staff) {
  if (CountBarRecords(staff->bars) == 0) return;
  RecBar* bar = BarAt(staff->bars, 0);
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* symbol = SymbolAt(bar->symbols, i);
    if (symbol->kind == kSymbolNote || symbol->kind == kSymbolRest) return;
    if (symbol->kind != kSymbolClef || symbol->clef.clefKind != kClefUnknown) continue;
    // Disposed of while the pointer still refers to it; once the record is removed, index i
    // belongs to another symbol, so the search ends there.
    DisposeSymbol(symbol);
    RemoveSymbolFromBar(bar, i);
    return;
  }
}

}  // namespace

// A staff qualifies by its line count, by holding no notation, and by at least one free number
// word on it. Both this and the choice of font must be settled before the numbers are read.
bool IsTablatureStaff(PDFDocument* document, RecPage* page, const RecStaff& staff, bool* musicFont) {
  *musicFont = false;
  if (staff.lineCount < 4 || staff.lineCount > 6) return false;
  for (long b = 0; b < CountBarRecords(staff.bars); ++b) {
    Handle symbols = BarAt(staff.bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      const RecSymbol& symbol = *SymbolAt(symbols, i);
      // A whole note does not rule the staff out, since it may be a fret 0 that
      // ConvertWholeNotesToZeros will turn back into a digit. Whole notes alone do not make a
      // tablature either: a number word is still needed.
      if (symbol.kind == kSymbolNote && symbol.glyphCode != RONDE) return false;
      // A staff under a G, F or C clef is notation: a time signature printed
      // as text on a staff of rests is no fret number.
      if (symbol.kind == kSymbolClef && symbol.clef.clefKind >= kClefG && symbol.clef.clefKind <= kClefC)
        return false;
    }
  }
  // The majority decides the font of the frets: 5 musical against 2 text gives true, while 3
  // against 3 gives false, and ReadFretNumbers then skips the musical ones.
  long musical = 0, text = 0;
  for (long w = 0; w < CountWords(page->words); ++w) {
    const RecWord& word = *WordAt(page->words, w);
    if (word.category != kWordUntreated || !IsDecimalNumberText(WordText(word))) continue;
    const FloatRect box = WordBox(word);
    if (!(box.bottom > staff.top && box.top < staff.bottom && box.left >= staff.left && box.left <= staff.right))
      continue;
    if (IsMusicalWord(document, word))
      ++musical;
    else
      ++text;
  }
  *musicFont = text < musical;
  return musical + text > 0;
}

// Must run before ReadFretNumbers, which looks only at words: each whole note becomes a "0" in the
// word list, and its glyph also joins the staff's modifiers.
void ConvertWholeNotesToZeros(PDFDocument* document, RecPage* page, long staffIndex) {
  RecStaff* staff = StaffAt(page->staves, staffIndex);
  for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
    Handle symbols = BarAt(staff->bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      RecSymbol* note = SymbolAt(symbols, i);
      if (note->kind != kSymbolNote || note->glyphCode != RONDE) continue;
      UnclassifySymbol(note);
      note->glyphCode = POINT_CREUX;
      RecGlyph glyph;
      std::memset(&glyph, 0, sizeof glyph);
      glyph.pdfIndex = note->pdfIndex;
      glyph.xPage = note->xPage;
      glyph.yPage = note->yPage;
      glyph.textX = note->xPage;
      glyph.textY = note->yPage;
      glyph.fontIndex = note->fontIndex;
      glyph.glyphCode = POINT_CREUX;
      glyph.width = note->boxRight - note->boxLeft;
      glyph.box = {note->boxLeft, note->boxTop, note->boxRight, note->boxBottom};
      AppendRecord(&staff->modifiers, &glyph, sizeof glyph);
      const float width = note->boxRight - note->boxLeft, height = note->boxBottom - note->boxTop;
      CharDescription zero = PageCharDescription(page, note->pdfIndex, note->boxLeft, note->boxBottom, width, height,
                                                 '0', note->fontIndex);
      zero.noMusicGlyph = true;  // the digit, not the whole note of the music font
      // True means an existing word took the digit, as with the 0 of a "10", so no separate word
      // is made.
      if (AddCharToWord(document, nullptr, zero)) continue;
      // No word took it: the zero is a word of its own.
      if (!page->words) page->words = NewHandleBudget(0);
      RecWord* word = AddWord(note->pdfIndex, page->words, note->boxLeft, note->boxBottom, width, note->fontIndex, 0,
                              height, nullptr, 0);
      if (word) AppendTextToWord(word, "0");
    }
  }
}

// Returns null when the bar takes no note; otherwise the stored note, with its fret and string
// attached.
RecSymbol* AddTabNote(RecPage* page, long staffIndex, float x, int32_t fret, float y, const FloatRect& box,
                      int32_t objectIndex) {
  const RecStaff& staff = *StaffAt(page->staves, staffIndex);
  RecSymbol note;
  std::memset(&note, 0, sizeof note);
  note.pdfIndex = objectIndex;
  note.kind = kSymbolNote;
  note.xPage = x;
  note.yPage = y;
  note.page = static_cast<int16_t>(page->pageIndex);
  note.StaffLine = static_cast<int16_t>(staffIndex);
  note.fontIndex = -1;
  note.glyphCode = -1;
  note.boxLeft = box.left;
  note.boxTop = box.top;
  note.boxRight = box.right;
  note.boxBottom = box.bottom;
  note.boxHeight = box.bottom - box.top;
  note.tiedVoice = -1;
  // A starting value that ReadTablatureStems shortens: one beam gives 20160, and a dot then makes
  // the real duration 30240 while the displayed one stays 20160.
  note.displayedDuration = note.realDuration = note.compatibleDuration = note.headDuration = 40320;
  note.note.PosVerticale = -9999;
  note.accidental = -1;
  note.beamSlope = -9999;
  RecSymbol* stored = InsertSymbolInBar(page, staffIndex, note);
  if (!stored) return nullptr;
  const FloatRect none{0, 0, 0, 0};
  // Effects go on the stored record, not on the local one that was inserted.
  AddEffect(stored, TECHNICAL_FRET, -1, none, fret, 0);
  // The string is a line index counted from 0 at the top, so a number on the third line gets 2. It
  // is -1 on a staff without lines, which the tuning step treats as unusable.
  AddEffect(stored, TECHNICAL_STRING, -1, none, NearestLine(staff, y), 0);
  return stored;
}

void ReadFretNumbers(PDFDocument* document, RecPage* page, long staffIndex) {
  RecStaff* staff = StaffAt(page->staves, staffIndex);
  RemoveUnknownLeadingClef(staff);
  RecSymbol clef;
  std::memset(&clef, 0, sizeof clef);
  clef.kind = kSymbolClef;
  clef.xPage = staff->left;
  clef.yPage = staff->top;
  clef.page = static_cast<int16_t>(page->pageIndex);
  clef.StaffLine = static_cast<int16_t>(staffIndex);
  // The clef has no width and sits at the staff's left edge.
  clef.boxLeft = clef.boxRight = staff->left;
  clef.boxTop = staff->top;
  clef.boxBottom = staff->bottom;
  clef.tiedVoice = -1;
  clef.clef.clefKind = kClefTablature;
  InsertSymbolInBar(page, staffIndex, clef);
  for (long w = 0; w < CountWords(page->words); ++w) {
    RecWord* word = WordAt(page->words, w);
    if (word->category != kWordUntreated) continue;
    const FloatRect box = WordBox(*word);
    if (!OverlapsStaff(box, *staff) || !IsDecimalNumberText(WordText(*word))) continue;
    // When the frets are in a text font, a musical digit such as a time signature stays untreated.
    // When they are in the music font, text digits are still read.
    if (!staff->fretDigitsInMusicFont && IsMusicalWord(document, *word)) continue;
    // Marked even if the fret proves too large, so that no later staff reads the word again.
    word->category = kWordTablatureNumber;
    // Skipped without a line spacing, which would divide by zero. Size 6 on a spacing of 8 gives
    // 0.75.
    if (staff->interline > 0) word->relativeSize = word->size / staff->interline;
    const int32_t fret = LeadingNumber(WordText(*word));
    const float x = word->x, y = word->y;
    const int32_t id = word->id;
    if (fret <= kLargestFret) {
      // Adding the note may move the page's handles: the word is read first.
      AddTabNote(page, staffIndex, x, fret, y, box, id);
      staff = StaffAt(page->staves, staffIndex);
    } else if (document->captureSettings.errorTab) {
      LogError(kModule, __LINE__, "Illegal fret number : '%s'", WordText(*WordAt(page->words, w)));
    }
  }
}

// The order matters: the font flag and the zeros must be in place before the numbers are read,
// stems need the notes made from those numbers, and modifiers come last so that flags and dots
// find stemmed notes.
void ReadTablature(PDFDocument* document, RecPage* page) {
  for (long s = 0; s < CountStaves(page->staves); ++s) {
    bool musicFont = false;
    if (!IsTablatureStaff(document, page, *StaffAt(page->staves, s), &musicFont)) continue;
    RecStaff* staff = StaffAt(page->staves, s);
    staff->isTablature = 1;
    staff->fretDigitsInMusicFont = musicFont;
    ConvertWholeNotesToZeros(document, page, s);
    ReadFretNumbers(document, page, s);
    ReadTablatureStems(page, s);
    ApplyStaffModifiers(page, document, StaffAt(page->staves, s));
  }
}

// Both outputs are written even on failure, with -1 for the missing one. Test the result rather
// than the values against zero, since string 0 and fret 0 are valid.
bool GetStringAndFret(RecSymbol* note, int32_t* string, int32_t* fret) {
  const EffectRecord* s = FindEffect(note, TECHNICAL_STRING);
  const EffectRecord* f = FindEffect(note, TECHNICAL_FRET);
  *string = s ? s->value : -1;
  *fret = f ? f->value : -1;
  return s && f;
}
