// The debug listing of a page's symbols: per staff what the main pass put
// there, per bar what it holds, each with the object it came from.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "recognition/bars/bars.h"
#include "recognition/records/part_records.h"
#include "recognition/symbols/symbols.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"

namespace {

// Turns symbol and glyph records into text for the log. The helpers append to one shared string in
// turn: a header for a staff or bar, its symbols, then its glyphs, each followed by its source
// object when that is found. The logging entry splits the finished string into lines, while the
// point search bypasses the listing and describes symbols straight from the bars of the parts.
void Append(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* text, const char* format, ...) {
  // One call adds at most kObjectDescriptionSize + 63 characters; vsnprintf cuts anything longer,
  // a closing newline included. The spare 64 bytes leave room for the words around a full
  // description.
  char line[kObjectDescriptionSize + 64];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  *text += line;
}

void DescribeSource(PDFDocument* document, int32_t pdfIndex, std::string* text) {
  long pageIndex = -1;
  const PDFObject* object = FindObjectById(document, pdfIndex, &pageIndex);
  // An index without an object adds nothing, not even a newline.
  if (!object) return;
  char description[kObjectDescriptionSize];
  DescribePDFObject(document, object, description, sizeof description);
  Append(text, "  from %s\n", description);
}

void ListSymbols(PDFDocument* document, Handle symbols, std::string* text) {
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    Append(text, "%s: ", SymbolKindName(SymbolAt(symbols, i)->kind));
    DescribeSymbol(*SymbolAt(symbols, i), text);
    DescribeSource(document, SymbolAt(symbols, i)->pdfIndex, text);
  }
}

void ListGlyphs(PDFDocument* document, Handle glyphs, std::string* text) {
  for (long i = 0; i < CountGlyphs(glyphs); ++i) {
    const RecGlyph& g = *GlyphAt(glyphs, i);
    Append(text, "Glyph #%ld code %s (%ld) at %.2f %.2f%s\n", long(g.pdfIndex), GetSymbolCodeName(g.glyphCode),
           long(g.glyphCode), g.xPage, g.yPage, g.used ? " used" : "");
    DescribeSource(document, g.pdfIndex, text);
  }
}

}  // namespace

std::string ListPageSymbols(PDFDocument* document, RecPage* page) {
  std::string text;
  for (long s = 0; s < CountStaves(page->staves); ++s) {
    const RecStaff* staff = StaffAt(page->staves, s);
    // Pages print from 1 but staves and bars from 0, so the first staff of page index 0 reads
    // "Page 1 staff 0". Once AttachSymbolsToBars has run its non-dynamics pass, the staff's own
    // lists are null and the content shows under the bars.
    Append(&text, "Page %ld staff %ld: %ld symbols, %ld glyphs\n", long(page->pageIndex) + 1, s,
           CountSymbols(staff->symbols), CountGlyphs(staff->modifiers));
    ListSymbols(document, staff->symbols, &text);
    ListGlyphs(document, staff->modifiers, &text);
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      const RecBar* bar = BarAt(staff->bars, b);
      Append(&text, "Page %ld staff %ld bar %ld: %ld symbols, %ld glyphs\n", long(page->pageIndex) + 1, s, b,
             CountSymbols(bar->symbols), CountGlyphs(bar->characters));
      ListSymbols(document, bar->symbols, &text);
      ListGlyphs(document, bar->characters, &text);
    }
  }
  return text;
}

void LogPageSymbols(PDFDocument* document, RecPage* page) {
  if (!DebugSwitchOn(kDebugMode)) return;
  const std::string text = ListPageSymbols(document, page);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Without a further newline, end is npos and the count is huge; substr clamps it to the rest
    // of the text. The "%s" keeps percent signs in a description from being read as formats.
    LogPrintf(2, "%s", text.substr(start, end - start).c_str());
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

void DumpSymbolsAtPoint(PDFDocument* document, float x, float y) {
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    for (long b = 0; b < CountBarRecords(bars); ++b) {
      Handle symbols = BarAt(bars, b)->symbols;
      for (long i = 0; i < CountSymbols(symbols); ++i) {
        const RecSymbol& s = *SymbolAt(symbols, i);
        // Box edges count as inside, and overlapping symbols are each logged.
        if (!(s.boxLeft <= x && x <= s.boxRight && s.boxTop <= y && y <= s.boxBottom)) continue;
        std::string text = std::string(SymbolKindName(s.kind)) + ": ";
        DescribeSymbol(s, &text);
        LogPrintf(2, "%s", text.c_str());
      }
    }
  }
}
