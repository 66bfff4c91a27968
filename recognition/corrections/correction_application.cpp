// The stored corrections applied again by every recognition run: disabled
// objects before the symbols are built, bar lines, keys and symbols after
// the bars are built, and the page view's frames and selection commands.
#include <cstring>

#include "pdfcapture/pages/graphic_objects.h"
#include "recognition/bars/bars.h"
#include "recognition/corrections/corrections.h"
#include "recognition/texts/texts.h"
#include "recognition/document_driver.h"
#include "recognition/palettes/palettes.h"
#include "recognition/recognition_pipeline.h"
#include "recognition/records/part_records.h"
#include "recognition/records/symbol_lists.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/float_drawing.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr char kModule[] = "pdfsymbolcorrection";

// The palette that applies each kind of stored correction to a symbol.
struct KindPalette {
  int32_t kind;
  PaletteId palette;
  bool withEffect;   // the target also names the attached effect
  bool denominator;  // the time signature's denominator
};
// Kinds that share a palette differ only in the flags: both time signature rows open
// kTimeSignature, and the last column tells the two numbers apart. Key entries need no row,
// because AppliqueSymboleCorrection handles them before it looks here.
constexpr KindPalette kKindPalettes[] = {
    {kCorrectionNoteDuration, PaletteId::kNote, false, false},
    {kCorrectionNoteDots, PaletteId::kNote, false, false},
    {kCorrectionTuplet, PaletteId::kTuplet, false, false},
    {kCorrectionNoteAccidental, PaletteId::kAccidental, false, false},
    {kCorrectionRestDuration, PaletteId::kRest, false, false},
    {kCorrectionClef, PaletteId::kClef, false, false},
    {kCorrectionOctaveClef, PaletteId::kOctaveClef, false, false},
    {kCorrectionEffect, PaletteId::kEffect, true, false},
    {kCorrectionDynamic, PaletteId::kDynamics, false, false},
    {kCorrectionTimeNumerator, PaletteId::kTimeSignature, false, false},
    {kCorrectionTimeDenominator, PaletteId::kTimeSignature, false, true},
};

// Null means that no palette handles the kind; the caller then leaves the entry unapplied.
const KindPalette* PaletteOfKind(int32_t kind) {
  for (const KindPalette& entry : kKindPalettes)
    if (entry.kind == kind) return &entry;
  return nullptr;
}

// The symbol kinds each palette changes: a stored entry whose id now names
// another kind of symbol (the drawing changed, or the file was edited) is
// left alone.
bool FitsPalette(PaletteId palette, const RecSymbol& symbol) {
  switch (palette) {
    case PaletteId::kNote:
    case PaletteId::kAccidental: return symbol.kind == kSymbolNote;
    // Tuplets and effects accept a rest as well as a note, while durations, dots and accidentals
    // are tied to one symbol kind.
    case PaletteId::kTuplet: return symbol.kind == kSymbolNote || symbol.kind == kSymbolRest;
    case PaletteId::kRest: return symbol.kind == kSymbolRest;
    case PaletteId::kClef:
    case PaletteId::kOctaveClef: return symbol.kind == kSymbolClef;
    case PaletteId::kEffect: return symbol.kind == kSymbolNote || symbol.kind == kSymbolRest;
    case PaletteId::kDynamics: return symbol.kind == kSymbolDirection;
    case PaletteId::kTimeSignature: return symbol.kind == kSymbolTimeSignature;
    // A palette added to the table above also needs a case here, or its entries are refused.
    default: return false;
  }
}

// The count is read once, so the visitor must not add or remove corrections during the walk. It
// receives a copy of the entry, not a pointer into the table.
template <typename Visit>
void ForEachKind(PDFDocument* document, int32_t kind, Visit visit) {
  const long count = CountCorrections(document->corrections);
  for (long i = 0; i < count; ++i) {
    const CorrectionRecord entry = *CorrectionAt(document->corrections, i);
    if (entry.kind == kind) visit(entry);
  }
}

// The walk goes part by part, then bar by bar, and holds the list handles while it visits, so the
// visitor may change a symbol but must not replace the lists. A visitor has no way to stop the
// walk early.
template <typename Visit>
void ForEachSymbol(PDFDocument* document, Visit visit) {
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    for (long b = 0; b < CountBarRecords(bars); ++b) {
      Handle symbols = BarAt(bars, b)->symbols;
      for (long i = 0; i < CountSymbols(symbols); ++i) visit(SymbolAt(symbols, i));
    }
  }
}

}  // namespace

// For this kind the object id is in value, not in key. The function only switches objects off;
// removing a correction does not by itself switch its object on again here.
void ApplyDisabledObjects(PDFDocument* document) {
  if (!document) return;
  ForEachKind(document, kCorrectionDisableObject, [&](const CorrectionRecord& entry) {
    if (PDFObject* object = FindObjectById(document, entry.value, nullptr))
      object->enabled = 0;
    else
      LogWarning(kModule, __LINE__, "Object to delete, id #%ld not found", long(entry.value));
  });
}

void MarkCorrectedPagesForReprocess(PDFDocument* document) {
  if (!document) return;
  const long count = CountCorrections(document->corrections);
  for (long i = 0; i < count; ++i) {
    const CorrectionRecord entry = *CorrectionAt(document->corrections, i);
    // These are the kinds whose value is looked up as a page object id; other entries mark no
    // page.
    if (entry.kind != kCorrectionWord && entry.kind != kCorrectionDisableObject && entry.kind != kCorrectionFreeText)
      continue;
    long pageIndex = -1;
    // An id that no longer names an object is skipped, so a table of stale entries leaves
    // restructurePending as it was.
    if (!FindObjectById(document, entry.value, &pageIndex)) continue;
    document->restructurePending = 1;
    ClearPageProcessed(document, pageIndex);
  }
}

// Entries are applied in table order. Bar lines and keys take their own routes, and the other
// symbol kinds need a symbol found by id first.
void ApplySymbolCorrections(PDFDocument* document) {
  if (!document) return;
  ClearPaletteDocument();
  const long count = CountCorrections(document->corrections);
  for (long i = 0; i < count; ++i) {
    // A palette routine may grow the symbol lists: the entry is copied.
    const CorrectionRecord entry = *CorrectionAt(document->corrections, i);
    switch (entry.kind) {
      case kCorrectionBeginBarLine:
      case kCorrectionEndBarLine:
        // Both bar line kinds share this call, the third argument being true for the beginning
        // one. The value is passed whole, not cut to 16 bits as palette codes are.
        SetBarLineStyleAllParts(document, entry.key, entry.kind == kCorrectionBeginBarLine, entry.value);
        break;
      case kCorrectionKey:
        AppliqueSymboleCorrection(document, entry, nullptr, nullptr);
        break;
      // Listed so that their key is not looked up as a symbol id, which could log a false warning
      // or hit an unrelated symbol.
      case kCorrectionWord:
      case kCorrectionStaffPart:
      case kCorrectionJoinSystems:
      case kCorrectionFreeText:
        break;
      default: {
        EffectRecord* item = nullptr;
        if (RecSymbol* symbol = FindSymbolById(document, entry.key, &item))
          AppliqueSymboleCorrection(document, entry, symbol, item);
        else
          LogWarning(kModule, __LINE__, "Symbol id #%ld not found", long(entry.key));
      }
    }
  }
}

// The symbol and item may be null: a key entry uses neither, and the other kinds are checked
// before use.
void AppliqueSymboleCorrection(PDFDocument* document, const CorrectionRecord& entry, RecSymbol* symbol,
                               EffectRecord* item) {
  // Only the low 16 bits count, read as a signed number: 65537 gives 1 and 65535 gives -1.
  const int16_t code = static_cast<int16_t>(entry.value & 0xFFFF);
  PaletteTarget target{};
  target.document = document;
  if (entry.kind == kCorrectionKey) {
    // A key correction belongs to a bar, so entry.key is a bar id here and not a symbol id.
    target.bar = FindBarById(document, entry.key);
    if (!target.bar) {
      // The alert appears only in debug mode; otherwise the entry is skipped silently.
      if (DebugSwitchOn(kDebugMode)) ReportErrorAlert("AppliqueSymboleCorrection/CORRECTION_KEY wrong part number");
      return;
    }
    CorrectionPalette* palette = GetCorrectionPalette(PaletteId::kKey);
    palette->apply(palette, target, code, true, false);
    return;
  }
  const KindPalette* kind = PaletteOfKind(entry.kind);
  // The order of the tests matters, since FitsPalette reads both the table row and the symbol.
  if (!kind || !symbol || !FitsPalette(kind->palette, *symbol)) return;
  // An effect entry names the effect's object: without it there is
  // nothing to change.
  if (kind->withEffect && !item) return;
  target.symbol = symbol;
  // An item found for any other kind is dropped, so the target then names the symbol alone.
  target.effect = kind->withEffect ? item : nullptr;
  target.denominator = kind->denominator;
  CorrectionPalette* palette = GetCorrectionPalette(kind->palette);
  palette->apply(palette, target, code, true, false);
}

void FrameDisabledObjects(PDFDocument* document, long pageIndex, float zoom) {
  if (!document) return;
  ForEachKind(document, kCorrectionDisableObject, [&](const CorrectionRecord& entry) {
    long objectPage = -1;
    const PDFObject* object = FindObjectById(document, entry.value, &objectPage);
    FloatRect bounds;
    // The object is tested before its bounds are asked for, and bounds is used only when that call
    // succeeds.
    if (!object || objectPage != pageIndex || !GetObjectBounds(object, &bounds)) return;
    // ForeColor acts on the current QuickDraw port, so the caller must have set the port before
    // this call.
    ForeColor(magentaColor);
    FrameFloatRect(&bounds, zoom);
  });
}

void RemoveSelectionCorrections(PDFDocument* document) {
  if (!document) return;
  // Called before the first removal, while the table still holds the entries about to go.
  PushCorrectionsUndo(document);
  ForEachSymbol(document, [&](RecSymbol* symbol) {
    if (symbol->selected)
      RemoveCorrectionsOf(document, symbol->page, symbol->pdfIndex);
  });
  RemoveSelectedWordCorrections(document);
  document->restructurePending = 1;
  // Every page is cleared, not just those with a selected symbol, and this comes before
  // ReprocessDocument so that the new run sees the cleared state.
  ClearAllPagesProcessed(document);
  ReprocessDocument(document);
}

bool SelectionHasCorrection(PDFDocument* document) {
  if (!document) return false;
  bool found = false;
  ForEachSymbol(document, [&](RecSymbol* symbol) {
    // Testing found first keeps a later selected symbol without a correction from resetting the
    // result to false, and saves further lookups.
    if (!found && symbol->selected)
      found = FindCorrection(document, symbol->pdfIndex, 0) != nullptr;
  });
  // Selected words are asked about only when no selected symbol had a correction.
  return found || SelectedWordHasCorrection(document);
}
