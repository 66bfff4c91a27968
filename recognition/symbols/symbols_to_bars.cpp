// Moving a page's symbols from their staves into the bars that hold them:
// dynamics first (in a gap between staves of a system to the staff above,
// else to the staff of their nearest note), then the others, each bar
// learning its clef, its time signature and where its content starts; then
// the kept glyphs.
#include <cstdio>
#include <cstring>

#include "pdfcapture/device/capture_services.h"
#include "recognition/bars/bars.h"
#include "recognition/directions/directions.h"
#include "recognition/recognition_options.h"
#include "recognition/records/document_messages.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/symbols/symbols.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"

namespace {

// Walks each staff's symbol list, picks a target staff and bar for every symbol of the current
// pass, and appends a copy to that bar. The dynamics pass has to run first, because the other pass
// disposes the staff lists at its end, along with whatever is still in them. A small state carried
// along the staff hands the current clef from bar to bar. Ownership of a symbol's handles passes
// to the bar's copy only when the append succeeds.
constexpr char kModule[] = "pdfsymbol";
constexpr int16_t kBarMessageList = 131, kBarMessageEntry = 5;

bool IsDynamic(const RecSymbol& s) {
  return s.kind == kSymbolDirection && s.direction.directionKind >= kDirectionFirstDynamic &&
         s.direction.directionKind <= kDirectionLastDynamic;
}

void ReportSymbolWithoutBar(PDFDocument* document, const RecPage* page, long staffIndex, const RecSymbol& s) {
  // With this option off, the failure is neither logged nor counted in barNotFoundCount.
  if (!ErrorBarSymbol) return;
  LogError(kModule, __LINE__, "Can't find  bar for symbol #%ld, staff %ld", long(s.pdfIndex), staffIndex);
  const char* text = InterfaceString(kBarMessageList, kBarMessageEntry);
  if (!text) text = "";
  AddDocumentMessage(document, kMessageSymbolWithoutBar, page->pageIndex, (s.boxLeft + s.boxRight) / 2,
                     (s.boxTop + s.boxBottom) / 2, text);
  document->barNotFoundCount += 1;
}

// Lives for one walk over one staff. newBar stays true until the bar's first clef, note or rest,
// and clef holds the last one accepted.
struct StaffState {
  ClefRecord clef{};
  bool newBar = true;
  long previousBar = -1;
};

// True when the symbol goes into the bar.
bool AcceptInBar(PDFDocument* document, RecBar* bar, long barIndex, const RecSymbol& s, StaffState* state) {
  if (CountSymbols(bar->symbols) == 0 && s.kind == kSymbolClef) bar->firstClefRight = bar->clefRight = bar->contentLeft = s.boxRight;
  bool keep = true;
  if (s.kind == kSymbolTimeSignature) {
    // Past the first bar a time signature needs the document option, and both numbers must be at
    // least 1: 0/4 is dropped anywhere.
    keep = (barIndex == 0 || document->options.timeSignatureChanges) && s.timeSignature.numerator >= 1 &&
           s.timeSignature.denominator >= 1;
    if (keep) bar->timeSignatureRight = s.boxRight;
  }
  if (s.kind == kSymbolClef) {
    // A clef of kind 4 is accepted in the first bar only; elsewhere it is dropped and the carried
    // clef stays as it was.
    if (s.clef.clefKind == 4 && barIndex != 0)
      keep = false;
    else
      state->clef = s.clef;
    if (state->newBar) bar->clefRight = s.boxRight;
  }
  // A time signature or direction does not end the bar's opening, so a clef after it still moves
  // clefRight.
  if (s.kind == kSymbolClef || s.kind == kSymbolNote || s.kind == kSymbolRest) state->newBar = false;
  // Kind 0 means the bar has no clef yet. The first symbol to get here with a known clef fixes it:
  // a bar opening with a note inherits the carried clef, and a clef after that note counts for
  // later bars only.
  if (bar->clefKind == 0) {
    bar->clefKind = state->clef.clefKind;
    bar->clefOffsetLigne = state->clef.offsetLigne;
    bar->clefOffsetOctave = state->clef.offsetOctave;
  }
  return keep;
}

void AttachStaffSymbols(PDFDocument* document, RecPage* page, long staffIndex, bool dynamicsPass) {
  StaffState state;
  RecStaff* staff = StaffAt(page->staves, staffIndex);
  for (long i = 0; i < CountSymbols(staff->symbols); ++i) {
    RecSymbol* s = SymbolAt(staff->symbols, i);
    // The two passes split the list between them, so no symbol is handled in both.
    if (IsDynamic(*s) != dynamicsPass) continue;
    long target = staffIndex;
    if (dynamicsPass) {
      const FloatRect& extent = s->direction.directionBox;
      long nearest = -1;
      // The gap staff takes precedence over the nearest note; if neither is found, the dynamic
      // remains on its own staff. The subtraction turns the staff pointer into an index.
      if (const RecStaff* gapStaff = FindGapMarkStaff(page, extent))
        target = gapStaff - StaffAt(page->staves, 0);
      else if (FindNearestNote(page, staffIndex, (extent.left + extent.right) / 2, (extent.top + extent.bottom) / 2,
                               &nearest))
        target = nearest;
    }
    Handle bars = StaffAt(page->staves, target)->bars;
    const float x = (s->boxLeft + s->boxRight) / 2;
    const bool direction = s->kind == kSymbolDirection;
    long barIndex = FindBarIndexAtX(bars, !direction, x, StaffAt(page->staves, target)->top);
    // A direction outside the bars goes to the last one. On a staff without bars this gives -1
    // again, and the direction is reported below.
    if (barIndex < 0 && direction) barIndex = CountBarRecords(bars) - 1;
    if (barIndex != state.previousBar) state.newBar = true;
    state.previousBar = barIndex;
    if (barIndex < 0) {
      if (s->kind != kSymbolTimeSignature) ReportSymbolWithoutBar(document, page, staffIndex, *s);
      continue;
    }
    RecBar* bar = BarAt(bars, barIndex);
    // Set before the append so that the copy carries it; in a bar already holding three symbols it
    // is 3.
    s->indexInBar = static_cast<int32_t>(CountSymbols(bar->symbols));
    // A refused symbol keeps its handles and is freed with the staff list.
    if (!AcceptInBar(document, bar, barIndex, *s, &state)) continue;
    if (AppendSymbolToBar(bar, *s)) ForgetOwnedHandles(s);  // the copy in the bar owns them now
  }
}

void AttachStaffGlyphs(RecStaff* staff) {
  for (long i = 0; i < CountGlyphs(staff->modifiers); ++i) {
    // Works on a copy, because the bar-relative position belongs to the bar's record: xPage 150 in
    // a bar starting at 120 gives XBar 30.
    RecGlyph glyph = *GlyphAt(staff->modifiers, i);
    const long barIndex = FindBarIndexAtX(staff->bars, true, (glyph.box.left + glyph.box.right) / 2, staff->top);
    // A glyph outside the bars is dropped without a message when the list is disposed.
    if (barIndex < 0) continue;
    RecBar* bar = BarAt(staff->bars, barIndex);
    glyph.XBar = glyph.xPage - bar->xLeft;
    glyph.YBar = glyph.yPage - bar->yTop;
    glyph.indexInBar = static_cast<int32_t>(CountGlyphs(bar->characters));
    AppendRecord(&bar->characters, &glyph, sizeof glyph);
  }
  if (staff->modifiers) DisposeHandleBudget(staff->modifiers);
  staff->modifiers = nullptr;
}

}  // namespace

void AttachSymbolsToBars(PDFDocument* document, RecPage* page, int16_t dynamicsPass) {
  for (long s = 0; s < CountStaves(page->staves); ++s) {
    AttachStaffSymbols(document, page, s, dynamicsPass != 0);
    if (dynamicsPass) continue;
    RecStaff* staff = StaffAt(page->staves, s);
    // What was moved left no handle behind; what found no bar goes here.
    DisposeSymbolList(staff->symbols);
    // Cleared so that later readers, such as the page listing, do not follow a disposed handle.
    staff->symbols = nullptr;
    AttachStaffGlyphs(staff);
  }
  if (dynamicsPass) return;
  // Done once all staves are finished: lines used as stems become inactive, and searches for free
  // lines such as BreveBetweenLines then pass over them.
  for (long i = 0; i < CountLineRecords(page->verticalLines); ++i)
    if (LineAt(page->verticalLines, i)->usedAsStem) LineAt(page->verticalLines, i)->active = 0;
}
