// Writes a large recognised score as MusicXML: PARTS parts of BARS bars,
// each bar a clef change every 16 bars, a beamed group of four eighths, a
// three-note chord and a quarter rest. Prints the seconds the writing took
// and leaves the file for musicxml_writer_bench.sh to time xmllint on.
//   musicxml_writer_bench OUTPUT.xml [BARS [PARTS]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pdfcapture/capture.h"
#include "recognised/musicxml/musicxml_writer.h"
#include "recognition/records/part_records.h"
#include "toolbox/core/memory.h"

namespace {

constexpr int32_t kQuarter = 40320;

RecSymbol Symbol(int32_t kind, int32_t time, int32_t ticks, int16_t position) {
  RecSymbol symbol;
  std::memset(&symbol, 0, sizeof symbol);
  symbol.kind = kind;
  symbol.TimeInBar = time;
  symbol.displayedDuration = symbol.realDuration = symbol.compatibleDuration = ticks;
  symbol.accidental = -1;
  symbol.tiedVoice = -1;
  if (kind == kSymbolNote || kind == kSymbolRest) symbol.note.PosVerticale = position;
  if (kind == kSymbolNote) {
    symbol.note.hasStem = 1;
    symbol.note.stemUniqueId = time + 1;
  }
  return symbol;
}

bool AddBar(RecPart* part, long index) {
  RecBar bar;
  std::memset(&bar, 0, sizeof bar);
  bar.barIndex = int32_t(index);
  bar.expectedDuration = 4 * kQuarter;
  bar.interline = 7;
  bar.width = 100;
  bar.newSystem = index % 4 == 0;
  if (index % 16 == 0) {
    RecSymbol clef = Symbol(kSymbolClef, 0, 0, 0);
    clef.clef.clefKind = index % 32 == 0 ? 1 : 2;
    if (!AppendRecord(&bar.symbols, &clef, sizeof clef)) return false;
  }
  for (int i = 0; i < 4; ++i) {
    RecSymbol eighth = Symbol(kSymbolNote, i * kQuarter / 2, kQuarter / 2, int16_t(-i));
    eighth.beamUniqueId = 1;
    eighth.beamState = i == 0 ? 1 : i == 3 ? 3 : 2;
    if (!AppendRecord(&bar.symbols, &eighth, sizeof eighth)) return false;
  }
  for (int16_t position : {0, -2, -4}) {
    RecSymbol member = Symbol(kSymbolNote, 2 * kQuarter, kQuarter, position);
    if (!AppendRecord(&bar.symbols, &member, sizeof member)) return false;
  }
  RecSymbol rest = Symbol(kSymbolRest, 3 * kQuarter, kQuarter, -7);
  if (!AppendRecord(&bar.symbols, &rest, sizeof rest)) return false;
  return AppendRecord(&part->bars, &bar, sizeof bar);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: musicxml_writer_bench OUTPUT.xml [BARS [PARTS]]\n");
    return 2;
  }
  const long bars = argc > 2 ? std::atol(argv[2]) : 2000;
  const long parts = argc > 3 ? std::atol(argv[3]) : 30;
  PDFDocument* document = NewRecognisedDocument(nullptr, {"bench.pdf"});
  RecPage page;
  std::memset(&page, 0, sizeof page);
  page.pageWidth = 595;
  page.pageHeight = 842;
  AppendRecord(&document->pages, &page, sizeof page);
  document->captureScale = 1;
  document->documentMeanInterline = 7;
  document->lastPageIndex = 0;
  for (long p = 0; p < parts; ++p) {
    RecPart part;
    std::memset(&part, 0, sizeof part);
    part.partIndex = int32_t(p);
    part.staffCount = 1;
    part.lineCount = 5;
    part.linkedPart = -1;
    for (long b = 0; b < bars; ++b)
      if (!AddBar(&part, b)) return 1;
    if (!AppendRecord(&document->parts, &part, sizeof part)) return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const uint8_t written = SaveMusicXML(document, argv[1], "Korvalin Pro", nullptr, true, false, nullptr, true, false);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  FreeRecognisedDocument(document);
  if (!written) return 1;
  std::printf("%.3f\n", seconds);
  return 0;
}
