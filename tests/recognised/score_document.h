// A recognised score built in code for the MusicXML writer: one page,
// parts with their bars, and the symbols of each bar, as the recognition
// leaves them (times and durations in ticks, 40320 a quarter).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pdfcapture/capture.h"
#include "recognised/musicxml/musicxml_writer.h"
#include "recognition/records/clef_pitch.h"
#include "recognition/records/part_records.h"
#include "recognition/records/system_records.h"
#include "toolbox/core/memory.h"

constexpr int32_t kQuarter = 40320;
constexpr int32_t kWhole = 4 * kQuarter;

inline RecSymbol BlankSymbol(int32_t kind, int16_t staff = 0) {
  RecSymbol symbol;
  std::memset(&symbol, 0, sizeof symbol);
  symbol.kind = kind;
  symbol.staff = staff;
  symbol.tiedVoice = -1;
  symbol.accidental = -1;
  if (kind == kSymbolNote || kind == kSymbolRest) symbol.note.PosVerticale = -9999;
  return symbol;
}

// A note at `time` lasting `ticks`, `position` half spaces above (negative)
// or below the bottom line.
inline RecSymbol Note(int32_t time, int32_t ticks, int16_t position, int16_t staff = 0, int16_t voice = 0) {
  RecSymbol note = BlankSymbol(kSymbolNote, staff);
  note.TimeInBar = time;
  note.displayedDuration = note.realDuration = note.compatibleDuration = ticks;
  note.note.PosVerticale = position;
  note.note.hasStem = 1;
  note.note.stemUniqueId = time + 1000 * staff + 100000 * voice + 1;
  note.voice = voice;
  note.yPage = 100;
  return note;
}

inline RecSymbol Rest(int32_t time, int32_t ticks, int16_t staff = 0, int16_t voice = 0) {
  RecSymbol rest = BlankSymbol(kSymbolRest, staff);
  rest.TimeInBar = time;
  rest.displayedDuration = rest.realDuration = rest.compatibleDuration = ticks;
  rest.note.PosVerticale = -7;
  rest.voice = voice;
  return rest;
}

inline RecSymbol Clef(int32_t kind, int16_t staff = 0, int8_t lineShift = 0, int8_t octave = 0) {
  RecSymbol clef = BlankSymbol(kSymbolClef, staff);
  clef.clef.clefKind = kind;
  clef.clef.offsetLigne = lineShift;
  clef.clef.offsetOctave = octave;
  return clef;
}

inline RecSymbol Time(int16_t numerator, int16_t denominator) {
  RecSymbol time = BlankSymbol(kSymbolTimeSignature);
  time.timeSignature.numerator = numerator;
  time.timeSignature.denominator = denominator;
  return time;
}

class ScoreDocument {
 public:
  ScoreDocument() {
    document_ = NewRecognisedDocument(nullptr, {"score.pdf"});
    RecPage page;
    std::memset(&page, 0, sizeof page);
    page.document = document_;
    page.pageWidth = 595;
    page.pageHeight = 842;
    page.meanInterline = 7;
    EXPECT_TRUE(AppendRecord(&document_->pages, &page, sizeof page));
    document_->captureScale = 1;
    document_->documentMeanInterline = 7;
    document_->firstPageIndex = 0;
    document_->lastPageIndex = 0;
  }
  ~ScoreDocument() { FreeRecognisedDocument(document_); }
  ScoreDocument(const ScoreDocument&) = delete;
  ScoreDocument& operator=(const ScoreDocument&) = delete;

  PDFDocument* document() { return document_; }

  // A part of `staves` staves of `lines` lines; returns its index.
  long AddPart(int16_t staves = 1, int16_t lines = 5) {
    RecPart part;
    std::memset(&part, 0, sizeof part);
    part.partIndex = int32_t(CountPartRecords(document_->parts));
    part.staffCount = staves;
    part.lineCount = lines;
    part.linkedPart = -1;
    part.used = 1;
    part.ambitus[0] = -9999;
    part.ambitus[1] = 9999;
    EXPECT_TRUE(AppendRecord(&document_->parts, &part, sizeof part));
    return part.partIndex;
  }
  RecPart* part(long index) { return PartAt(document_->parts, index); }

  // A bar of the part lasting `ticks`; returns it (valid until the next
  // bar of the part).
  RecBar* AddBar(long partIndex, int32_t ticks = kWhole) {
    RecPart* p = part(partIndex);
    RecBar bar;
    std::memset(&bar, 0, sizeof bar);
    bar.barIndex = int32_t(CountBarRecords(p->bars));
    bar.expectedDuration = ticks;
    bar.interline = 7;
    bar.xLeft = 50 + 100 * bar.barIndex;
    bar.xRight = bar.xLeft + 100;
    bar.width = 100;
    bar.yTop = 72;
    bar.newSystem = bar.barIndex == 0;
    bar.newPage = bar.barIndex == 0;
    EXPECT_TRUE(AppendRecord(&p->bars, &bar, sizeof bar));
    ++p->barCount;
    return BarAt(p->bars, CountBarRecords(p->bars) - 1);
  }
  RecBar* bar(long partIndex, long barIndex) { return BarAt(part(partIndex)->bars, barIndex); }

  // Appends the symbols in order; each gets the next PDF index.
  void Add(RecBar* bar, std::initializer_list<RecSymbol> symbols) {
    for (RecSymbol symbol : symbols) {
      symbol.pdfIndex = ++document_->lastPdfIndex;
      symbol.indexInBar = int32_t(CountSymbols(bar->symbols));
      EXPECT_TRUE(AppendRecord(&bar->symbols, &symbol, sizeof symbol));
    }
  }
  RecSymbol* symbol(long partIndex, long barIndex, long index) {
    return SymbolAt(bar(partIndex, barIndex)->symbols, index);
  }

  void AddInstrument(long partIndex, int16_t code, int16_t channel = 1) {
    InstrumentEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.partIndex = int16_t(partIndex);
    entry.channel = channel;
    entry.instrument = code;
    entry.volume = 64;
    EXPECT_TRUE(AppendRecord(&part(partIndex)->instruments, &entry, sizeof entry));
  }

  // The MusicXML text, written into a handle; with an images folder, the
  // images go there as files.
  std::string Write(bool version2, bool exportLayout = false, const char* imagesFolder = nullptr) {
    Handle output = NewHandleBudget(0);
    const uint8_t result = SaveMusicXML(document_, nullptr, "Korvalin Pro", output, version2, imagesFolder != nullptr,
                                        imagesFolder, exportLayout, false);
    EXPECT_EQ(result, 1);
    std::string text(*output, size_t(GetHandleSize(output)));
    DisposeHandleBudget(output);
    return text;
  }

 private:
  PDFDocument* document_ = nullptr;
};

// The text between the first `from` at or after `start` and the next `to`
// after it, both included; "" when either is missing.
inline std::string Between(const std::string& text, const std::string& from, const std::string& to,
                           size_t start = 0) {
  const size_t begin = text.find(from, start);
  if (begin == std::string::npos) return "";
  const size_t end = text.find(to, begin + from.size());
  if (end == std::string::npos) return "";
  return text.substr(begin, end + to.size() - begin);
}

inline int Occurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}
