// Pages and parts for the lyric tests: the text page's two staves (tops at
// 100 and 200, spacing 10, bars 100-500 and 500-900) with notes put into
// their bars and words under them, and parts made in code whose notes
// carry lyric references.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recognition/lyrics/lyrics.h"
#include "recognition/parts/part_table.h"
#include "recognition/wordpass/wordpass.h"
#include "tests/recognition/text_page.h"

class LyricPage : public TextPage {
 protected:
  void SetUp() override {
    TextPage::SetUp();
    document_->options.lyrics = 1;
    document_->options.dynamics = 1;
    document_->options.chords = 0;
    document_->options.sharedLyrics = 0;
  }
  void TearDown() override {
    DisposeTextLines(lines_);
    lines_ = nullptr;
    TextPage::TearDown();
  }

  // Quarter notes at these x on the staff, each in the bar that holds it.
  void Notes(const std::vector<float>& xs, int staff = 0) {
    for (float x : xs) Add(Note(x), x < 500 ? 0 : 1, staff);
  }
  // The text lines of the untreated words, assigned to staves.
  Handle Lines() {
    DisposeTextLines(lines_);
    SortWords(page_()->words, CompareWordsByLine);
    lines_ = AnalyseTextLines(document_, page_(), kWordUntreated, nullptr);
    AssignLyricLines(document_, page_(), lines_);
    return lines_;
  }
  // The line steps of the word pass up to the attached syllables.
  bool Attach() {
    Lines();
    CountExtenderLines(page_(), lines_);
    AbsorbHyphenWords(page_(), lines_);
    StripTrailingHyphens(page_(), lines_);
    return AttachLyrics(page_(), lines_);
  }
  TextLine& line(long index) { return *TextLineAt(lines_, index); }
  // The syllable of the note (in list order over both bars) on that line,
  // with its hyphens as "-"; "(none)" when it has none.
  std::string Syllable(long note, int16_t verse = 0, int staff = 0) {
    long seen = 0;
    for (long b = 0; b < 2; ++b)
      for (long i = 0; i < CountSymbols(bar(b, staff)->symbols); ++i) {
        RecSymbol* s = SymbolAt(bar(b, staff)->symbols, i);
        if (s->kind != kSymbolNote || seen++ != note) continue;
        const LyricRef* ref = FindLyricOfLine(s->lyrics, verse);
        if (!ref || !ref->word) return "(none)";
        return WordText(*ref->word) + std::string(size_t(std::max<int16_t>(0, ref->word->hyphens)), '-');
      }
    return "(no note)";
  }
  Handle lines_ = nullptr;
};

// A lyric reference owning a copy of a word of that text.
inline LyricRef MakeLyric(const char* text, int16_t line, int32_t id = 1, float size = 10) {
  RecWord word;
  std::memset(&word, 0, sizeof word);
  word.id = id;
  word.size = size;
  std::u16string units;
  for (const char* c = text; *c; ++c) units.push_back(static_cast<unsigned char>(*c));
  word.chars = NewHandleBudget(0);
  AppendUnitsToWord(&word, units.data(), static_cast<long>(units.size()));
  LyricRef ref{};
  ref.wordId = id;
  ref.line = line;
  ref.word = CopyWord(word);
  DisposeHandleBudget(word.chars);
  DisposePtrBudget(word.text);
  return ref;
}

// A note of a part's bar at XBar x starting at that time, with lyrics.
inline RecSymbol PartNote(float x, int32_t time, const std::vector<LyricRef>& lyrics = {}, int16_t staff = 0) {
  RecSymbol s;
  std::memset(&s, 0, sizeof s);
  s.kind = kSymbolNote;
  s.XBar = s.xPage = x;
  s.boxLeft = x;
  s.boxRight = x + 12;
  s.absoluteTime = s.TimeInBar = time;
  s.staff = staff;
  for (const LyricRef& ref : lyrics) EXPECT_TRUE(AppendRecord(&s.lyrics, &ref, sizeof ref));
  return s;
}

// A part of one staff whose bars hold these notes; its index.
inline long AddLyricPart(PDFDocument* document, const std::vector<std::vector<RecSymbol>>& bars, bool hasLyrics,
                         int16_t staffCount = 1) {
  const long index = AddPartRecord(document);
  EXPECT_GE(index, 0);
  for (size_t b = 0; b < bars.size(); ++b) {
    RecBar bar;
    std::memset(&bar, 0, sizeof bar);
    bar.barIndex = static_cast<int32_t>(b);
    bar.interline = 10;
    bar.xLeft = 100;
    bar.xRight = 500;
    bar.detected = 1;
    for (const RecSymbol& symbol : bars[b]) EXPECT_TRUE(AppendRecord(&bar.symbols, &symbol, sizeof symbol));
    EXPECT_TRUE(AppendRecord(&PartAt(document->parts, index)->bars, &bar, sizeof bar));
  }
  RecPart* part = PartAt(document->parts, index);
  part->partIndex = static_cast<int32_t>(index);
  part->staffCount = staffCount;
  part->hasLyrics = hasLyrics;
  part->barCount = static_cast<int32_t>(bars.size());
  return index;
}
