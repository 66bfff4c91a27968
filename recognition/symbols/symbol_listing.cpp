// The debug listing of a page's symbols: per staff what the main pass put
// there, per bar what it holds, each with the object it came from.
#include <string>

#include "recognition/bars/bars.h"
#include "recognition/symbols/symbols.h"

namespace {

void DescribeSource(PDFDocument* document, int32_t pdfIndex, FILE* out) {
  long pageIndex = -1;
  const PDFObject* object = FindObjectById(document, pdfIndex, &pageIndex);
  if (!object) return;
  char text[kObjectDescriptionSize];
  DescribePDFObject(document, object, text, sizeof text);
  std::fprintf(out, "  from %s\n", text);
}

void ListSymbols(PDFDocument* document, Handle symbols, FILE* out) {
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    std::string text;
    DescribeSymbol(*SymbolAt(symbols, i), &text);
    std::fprintf(out, "%s %s", SymbolKindName(SymbolAt(symbols, i)->kind), text.c_str());
    DescribeSource(document, SymbolAt(symbols, i)->pdfIndex, out);
  }
}

void ListGlyphs(PDFDocument* document, Handle glyphs, FILE* out) {
  for (long i = 0; i < CountGlyphs(glyphs); ++i) {
    const RecGlyph& g = *GlyphAt(glyphs, i);
    std::fprintf(out, "Glyph #%ld code %s (%ld) at %.2f %.2f%s\n", long(g.pdfIndex), GetSymbolCodeName(g.glyphCode),
                 long(g.glyphCode), g.xPage, g.yPage, g.used ? " used" : "");
    DescribeSource(document, g.pdfIndex, out);
  }
}

}  // namespace

void DumpPageSymbols(PDFDocument* document, RecPage* page, FILE* out) {
  for (long s = 0; s < CountStaves(page->staves); ++s) {
    const RecStaff* staff = StaffAt(page->staves, s);
    std::fprintf(out, "Page %ld staff %ld: %ld symbols, %ld glyphs\n", long(page->pageIndex) + 1, s,
                 CountSymbols(staff->symbols), CountGlyphs(staff->modifiers));
    ListSymbols(document, staff->symbols, out);
    ListGlyphs(document, staff->modifiers, out);
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      const RecBar* bar = BarAt(staff->bars, b);
      std::fprintf(out, "Page %ld staff %ld bar %ld: %ld symbols, %ld glyphs\n", long(page->pageIndex) + 1, s, b,
                   CountSymbols(bar->symbols), CountGlyphs(bar->characters));
      ListSymbols(document, bar->symbols, out);
      ListGlyphs(document, bar->characters, out);
    }
  }
}
