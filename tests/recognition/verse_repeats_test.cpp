// Repeats implied by lyric verses: a run of bars with more verses than the
// result plays gets a forward repeat, a backward repeat and the pass count
// of its verses; short runs, an earlier repeat start and the user's
// bar-line corrections change what is forced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/corrections/corrections.h"
#include "recognition/records/lyric_records.h"
#include "recognition/repeats/repeats.h"
#include "recognition/result_export.h"
#include "tests/pdfcapture/adapter_log_capture.h"
#include "tests/recognition/rhythm_bars.h"
#include "tests/support/debug_switches_on.h"

namespace verse_repeats_test {

// A document of parts whose bars hold one note each, with the given number
// of lyric lines under it (0: none).
class VerseDocument {
 public:
  // The option is on from the start because ResolveRepeatsAndEndings adds nothing without it; the
  // test of that case switches it off again.
  VerseDocument() { doc_.document()->options.breakAdjust = 1; }
  PDFDocument* document() { return doc_.document(); }
  // Adds one bar per entry of verses and returns the part's index. The hasLyrics flag is set apart
  // from the lyric records, so a part can hold lyric lines and still be marked as having none.
  long AddPart(const std::vector<int>& verses, bool hasLyrics = true) {
    const long p = doc_.AddPart();
    doc_.part(p)->hasLyrics = hasLyrics ? 1 : 0;
    for (int lines : verses) {
      doc_.AddBar(p, {Note(100)});
      // The bar just added is the part's last, and its only note is symbol 0.
      RecSymbol& note = doc_.at(p, CountBarRecords(doc_.part(p)->bars) - 1, 0);
      for (int line = 0; line < lines; ++line) {
        LyricRef ref{};
        ref.line = int16_t(line);
        EXPECT_TRUE(AppendRecord(&note.lyrics, &ref, sizeof ref));
      }
    }
    return p;
  }
  RecBar* bar(long p, long b) { return doc_.bar(p, b); }
  // Per bar of the part: "[" for a forward repeat, "]n" for a backward
  // repeat played n times, "." otherwise.
  std::string Marks(long p = 0) {
    // repeatCount holds the passes after the first, so 1 is written "]2". A bar that both starts
    // and ends a repeat gives both marks, and bars without either give one dot each, which keeps
    // the position of every bar readable.
    std::string text;
    for (long b = 0; b < CountBarRecords(doc_.part(p)->bars); ++b) {
      const RecBar* bar = doc_.bar(p, b);
      if (bar->startStyle == kBarForwardRepeat) text += "[";
      if (bar->endStyle == kBarBackwardRepeat) text += "]" + std::to_string(bar->repeatCount + 1);
      if (bar->startStyle != kBarForwardRepeat && bar->endStyle != kBarBackwardRepeat) text += ".";
    }
    return text;
  }

 private:
  RhythmDocument doc_;
};

// The title becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct SmoothCase {
  const char* title;
  std::vector<int16_t> lines, smoothed;
};

class LyricLineSmoothing : public testing::TestWithParam<SmoothCase> {};

// A single bar that differs from equal neighbours takes their count: {2, 2, 1, 2, 2} becomes all
// 2. Two deviating bars in a row count as a real change and stay. The last bar has no follower to
// confirm it, so {2, 2, 2, 1} also ends in 2.
TEST_P(LyricLineSmoothing, OneDeviatingBarAndTheLastFollowTheBarBefore) {
  std::vector<int16_t> lines = GetParam().lines;
  SmoothLyricLines(&lines);
  EXPECT_EQ(lines, GetParam().smoothed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LyricLineSmoothing,
    testing::Values(SmoothCase{"OneTwoOne", {1, 2, 1}, {1, 1, 1}},
                    SmoothCase{"GapInAPassage", {2, 2, 1, 2, 2}, {2, 2, 2, 2, 2}},
                    SmoothCase{"LastBar", {2, 2, 2, 1}, {2, 2, 2, 2}},
                    SmoothCase{"TwoBarRunKept", {1, 1, 2, 2, 1, 1}, {1, 1, 2, 2, 1, 1}},
                    SmoothCase{"TwoDeviatingBarsKept", {1, 3, 3, 1, 1}, {1, 3, 3, 1, 1}},
                    SmoothCase{"OneBar", {3}, {3}}),
    [](const testing::TestParamInfo<SmoothCase>& info) { return info.param.title; });

// verses gives the lyric lines of each bar, added the expected return value, and marks the bar
// lines afterwards in the notation of VerseDocument::Marks.
struct VerseCase {
  const char* title;
  std::vector<int> verses;
  bool added;
  std::string marks;
};

// Used by the parameterized test alone; the plain TEST cases below share the suite name but derive
// from testing::Test and have no parameter.
class VerseRepeats : public testing::TestWithParam<VerseCase> {};

TEST_P(VerseRepeats, ForceRepeatsAroundRunsOfVerses) {
  VerseDocument doc;
  doc.AddPart(GetParam().verses);
  EXPECT_EQ(ResolveRepeatsAndEndings(doc.document()), GetParam().added);
  EXPECT_EQ(doc.Marks(), GetParam().marks);
}

// Three bars are enough for a run, two are not. The pass count is the number of verses: three
// verses give "]3", a repeatCount of 2. In GapSmoothedOver the run covers bars 1 to 5 (from 0)
// because bar 3 is first smoothed from 1 to 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerseRepeats,
    testing::Values(
        VerseCase{"TwoVersesUnderFourBars", {2, 2, 2, 2}, true, "[..]2"},
        VerseCase{"ThreeVerses", {3, 3, 3}, true, "[.]3"},
        VerseCase{"TwoBarRunUnchanged", {1, 1, 2, 2, 1, 1}, false, "......"},
        VerseCase{"OneVerseEverywhere", {1, 1, 1, 1}, false, "...."},
        // Bar 3 without its second verse does not split the passage.
        VerseCase{"GapSmoothedOver", {1, 2, 2, 1, 2, 2, 1, 1}, true, ".[...]2.."},
        VerseCase{"PassageAfterAnIntroduction", {0, 0, 2, 2, 2, 1, 1}, true, "..[.]2.."},
        VerseCase{"TwoPassages", {2, 2, 2, 1, 1, 3, 3, 3, 1, 1}, true, "[.]2..[.]3.."}),
    [](const testing::TestParamInfo<VerseCase>& info) { return info.param.title; });

// The verses run over bars 2 to 4 (from 0), but bar 1 already opens a repeat that nothing has
// closed. That start serves the run, so only the end at bar 4 is forced and bar 1 is repeated too.
TEST(VerseRepeats, AnEarlierRepeatStartKeepsItsPlace) {
  VerseDocument doc;
  doc.AddPart({1, 1, 2, 2, 2, 1, 1});
  doc.bar(0, 1)->startStyle = kBarForwardRepeat;
  EXPECT_TRUE(ResolveRepeatsAndEndings(doc.document()));
  EXPECT_EQ(doc.Marks(), ".[..]2..");
}

// The light-light bar line at the end of bar 1 closes the section begun at bar 0, so the search
// for an earlier start must not reach past it. The run gets a start of its own at bar 2.
TEST(VerseRepeats, ARepeatStartBeforeAClosedSectionIsNotTheRunsStart) {
  VerseDocument doc;
  doc.AddPart({1, 1, 2, 2, 2, 1, 1});
  doc.bar(0, 0)->startStyle = kBarForwardRepeat;
  doc.bar(0, 1)->endStyle = kBarLightLight;
  EXPECT_TRUE(ResolveRepeatsAndEndings(doc.document()));
  EXPECT_EQ(doc.Marks(), "[.[.]2..");
}

// The user's correction protects only the end bar line of bar 3. The start is still forced, hence
// the true result, and the pass count is still stored: Marks cannot show it without a backward
// repeat, so repeatCount is read directly.
TEST(VerseRepeats, AnEndBarLineCorrectionLeavesTheLastBarAlone) {
  VerseDocument doc;
  doc.AddPart({2, 2, 2, 2});
  ASSERT_TRUE(AddCorrection(doc.document(), 0, 3, kCorrectionEndBarLine, 0, 0, false));
  EXPECT_TRUE(ResolveRepeatsAndEndings(doc.document()));
  EXPECT_EQ(doc.Marks(), "[...");
  EXPECT_EQ(doc.bar(0, 3)->repeatCount, 1);
}

TEST(VerseRepeats, CorrectionsOfBothEndsForbidEveryChange) {
  VerseDocument doc;
  doc.AddPart({2, 2, 2, 2});
  ASSERT_TRUE(AddCorrection(doc.document(), 0, 0, kCorrectionBeginBarLine, 0, 0, false));
  ASSERT_TRUE(AddCorrection(doc.document(), 0, 3, kCorrectionEndBarLine, 0, 0, false));
  // The arguments after the document are the first bar, the last bar and the number of plays. With
  // both bar lines corrected nothing may be forced, so the result is false here and through
  // ResolveRepeatsAndEndings.
  EXPECT_FALSE(AjoutePassagesPourBar(doc.document(), 0, 3, 2));
  EXPECT_FALSE(ResolveRepeatsAndEndings(doc.document()));
  EXPECT_EQ(doc.Marks(), "....");
}

// A repeatCount of 3 already means four plays, so asking for two must not lower it; the bar lines
// are still forced, which makes the result true.
TEST(VerseRepeats, AHigherPassCountIsKept) {
  VerseDocument doc;
  doc.AddPart({2, 2, 2, 2});
  doc.bar(0, 3)->repeatCount = 3;
  EXPECT_TRUE(AjoutePassagesPourBar(doc.document(), 0, 3, 2));
  EXPECT_EQ(doc.Marks(), "[..]4");
}

// The first part has no lyrics, yet it must get the same bar lines and pass count as the second,
// or the parts would play different numbers of bars.
TEST(VerseRepeats, EveryPartGetsTheRepeatsOfTheVerses) {
  VerseDocument doc;
  doc.AddPart({0, 0, 0, 0}, false);
  doc.AddPart({2, 2, 2, 2});
  EXPECT_TRUE(ResolveRepeatsAndEndings(doc.document()));
  EXPECT_EQ(doc.Marks(0), "[..]2");
  EXPECT_EQ(doc.Marks(1), "[..]2");
}

// The notes do carry two lyric lines each; the cleared hasLyrics flag alone excludes the part.
// With no part left to count, the result is an empty list, not four zeros.
TEST(VerseRepeats, OnlyPartsWithLyricsCount) {
  VerseDocument doc;
  doc.AddPart({2, 2, 2, 2}, false);
  EXPECT_TRUE(CountLyricLinesPerBar(doc.document()).empty());
  EXPECT_FALSE(ResolveRepeatsAndEndings(doc.document()));
  EXPECT_EQ(doc.Marks(), "....");
}

TEST(VerseRepeats, BarsBeyondAShorterPartCarryNoLines) {
  VerseDocument doc;
  doc.AddPart({1, 1, 1, 1, 1});
  doc.AddPart({1, 3});
  // Each bar takes the largest count among the parts, not their sum: bar 1 has 1 and 3 lines and
  // gives 3. The list is as long as the longest part.
  EXPECT_EQ(CountLyricLinesPerBar(doc.document()), (std::vector<int16_t>{1, 3, 1, 1, 1}));
  // The forced bar lines stop at the end of the shorter part.
  EXPECT_TRUE(AjoutePassagesPourBar(doc.document(), 0, 4, 2));
  EXPECT_EQ(doc.Marks(0), "[...]2");
  // The second part ends at bar 1, before the repeat's last bar 4, so it gets the start but no
  // end.
  EXPECT_EQ(doc.Marks(1), "[.");
}

TEST(VerseRepeats, NothingWithoutTheBreakAdjustOption) {
  VerseDocument doc;
  doc.AddPart({2, 2, 2, 2});
  doc.document()->options.breakAdjust = 0;
  EXPECT_FALSE(ResolveRepeatsAndEndings(doc.document()));
  EXPECT_EQ(doc.Marks(), "....");
}

TEST(VerseRepeats, ADocumentWithoutBarsHasNoLines) {
  VerseDocument doc;
  EXPECT_TRUE(CountLyricLinesPerBar(doc.document()).empty());
  EXPECT_FALSE(ResolveRepeatsAndEndings(doc.document()));
  // The range names bars that do not exist; the call must report no change.
  EXPECT_FALSE(AjoutePassagesPourBar(doc.document(), 0, 2, 2));
}

// Written again, the result plays the passage once per verse, so a second
// run finds nothing left to add.
TEST(VerseRepeats, TheResultWrittenAgainPlaysEveryVerse) {
  VerseDocument doc;
  doc.AddPart({1, 2, 2, 2, 2, 1});
  EXPECT_EQ(CountPlaysPerBar(doc.document()), (std::vector<int16_t>{1, 1, 1, 1, 1, 1}));
  ASSERT_TRUE(ResolveRepeatsAndEndings(doc.document()));
  EXPECT_EQ(BuildResultMusicXML(doc.document()), 1);
  // The last bar plays twice although it has one verse: smoothing lets it follow the bar before,
  // so the run covers bars 1 to 5. These plays now equal the smoothed verse counts, which is why
  // the next call adds nothing.
  EXPECT_EQ(CountPlaysPerBar(doc.document()), (std::vector<int16_t>{1, 2, 2, 2, 2, 2}));
  EXPECT_FALSE(ResolveRepeatsAndEndings(doc.document()));
}

TEST(VerseRepeats, DebugModeLogsWhatIsForced) {
  VerseDocument doc;
  doc.AddPart({2, 2, 2, 2});
  doc.AddPart({2, 2, 2, 2});
  // The debug switch and the log capture must both be in place before the call whose messages are
  // checked. The messages count bars from 1, so bars 0 and 3 appear as #1 and #4.
  DebugSwitchesOn debug({kDebugMode});
  LogCapture log;
  EXPECT_TRUE(ResolveRepeatsAndEndings(doc.document()));
  // Once, for the first part.
  EXPECT_EQ(LogCapture::lines(), (std::vector<std::string>{"Repeat start forced bar #1", "Repeat end forced bar #4",
                                                           "AjoutePassagesPourBar #4 : 2"}))
      << log.All();
}

}  // namespace verse_repeats_test
