/*
 * Scans the notes of one bar in one part for their highest lyric line, which CountLyricLinesPerBar
 * turns into a number of verses by adding 1. Lines count from 0 there, so a result of 0 means
 * either a single verse or no lyrics.
 */
#include "recognition/repeats/standins_lyric_lines.h"

#include <algorithm>

#include "recognition/records/bar_record.h"
#include "recognition/records/lyric_records.h"
#include "recognition/records/part_records.h"
#include "recognition/records/symbol_records.h"

int16_t MaxLyricLine(PDFDocument* document, long partIndex, long barIndex) {
  if (partIndex < 0 || partIndex >= CountPartRecords(document->parts)) return 0;
  Handle bars = PartAt(document->parts, partIndex)->bars;
  if (barIndex < 0 || barIndex >= CountBarRecords(bars)) return 0;
  const RecBar* bar = BarAt(bars, barIndex);
  int16_t highest = 0;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    const RecSymbol* symbol = SymbolAt(bar->symbols, i);
    if (symbol->kind != kSymbolNote || !symbol->lyrics) continue;
    // The handle's size gives the number of records, so an empty lyrics handle adds nothing.
    const long count = long(GetHandleSize(symbol->lyrics) / Size(sizeof(LyricRef)));
    for (long k = 0; k < count; ++k)
      highest = std::max(highest, reinterpret_cast<const LyricRef*>(*symbol->lyrics)[k].line);
  }
  return highest;
}
