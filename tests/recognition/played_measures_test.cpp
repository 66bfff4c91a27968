// The played-measure list of a recognised result: the recognised bars'
// repeats, pass counts and endings unrolled while the engine does not
// answer, the bar ranges of a played-bars text, the questions about one
// bar, and the source and list dropped when the result is written again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/repeats/repeats.h"
#include "recognition/repeats/standins_played_order.h"
#include "recognition/result_export.h"
#include "tests/recognition/rhythm_bars.h"

namespace played_measures_test {

// One part whose bars are written as marks: "[" forward repeat, "]" backward repeat
// ("]3": played 3 times), "(1" an ending 1 starts (numbers joined by "."
// as in "(1.2"), ")" an ending closes, "/" an ending is discontinued.
class PlayedBars {
 public:
  explicit PlayedBars(const std::vector<const char*>& bars) {
    const long p = doc_.AddPart();
    for (const char* marks : bars) {
      RecBar* bar = doc_.AddBar(p, {});
      for (const char* c = marks; *c; ++c) {
        if (*c == '[') bar->startStyle = kBarForwardRepeat;
        if (*c == ']') {
          bar->endStyle = kBarBackwardRepeat;
          if (c[1] >= '0' && c[1] <= '9') bar->repeatCount = int16_t(std::atoi(c + 1) - 1);
        }
        if (*c == '(') {
          bar->endingAtStart.kind = 1;
          for (const char* n = c + 1; *n >= '0' && *n <= '9'; n += (n[1] == '.' ? 2 : 1))
            bar->endingAtStart.numbers |= 1 << (*n - '1');
        }
        if (*c == ')') bar->endingAtEnd.kind = 2;
        if (*c == '/') bar->endingAtEnd.kind = 3;
      }
    }
  }
  PDFDocument* document() { return doc_.document(); }
  RhythmDocument& doc() { return doc_; }

 private:
  RhythmDocument doc_;
};

// Bars counted from 1, as the ranges are.
std::string Order(const std::vector<int16_t>& bars) {
  std::string text;
  for (int16_t bar : bars) text += (text.empty() ? "" : " ") + std::to_string(bar + 1);
  return text;
}

struct UnrollCase {
  const char* title;
  std::vector<const char*> bars;
  const char* order;   // bars counted from 1
  const char* ranges;  // the same as ranges
};

class RecognisedBarsUnrolled : public testing::TestWithParam<UnrollCase> {};

TEST_P(RecognisedBarsUnrolled, PlayRepeatsPassCountsAndEndings) {
  PlayedBars bars(GetParam().bars);
  const std::vector<int16_t> order = UnrollRecognisedBars(bars.document());
  EXPECT_EQ(Order(order), GetParam().order);
  EXPECT_EQ(PlayedRangesText(order), GetParam().ranges);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecognisedBarsUnrolled,
    testing::Values(
        UnrollCase{"NoMarks", {"", "", "", ""}, "1 2 3 4", "1-4"},
        UnrollCase{"RepeatFromTheStart", {"[", "", "", "]", "", ""}, "1 2 3 4 1 2 3 4 5 6", "1-4,1-6"},
        UnrollCase{"BackwardWithoutForward", {"", "]", ""}, "1 2 1 2 3", "1-2,1-3"},
        UnrollCase{"PlayedThreeTimes", {"", "[", "]3", ""}, "1 2 3 2 3 2 3 4", "1-3,2-3,2-4"},
        UnrollCase{"FirstAndSecondEnding", {"[", "(1)]", "(2)", ""}, "1 2 1 3 4", "1-2,1,3-4"},
        UnrollCase{"EndingOfTwoPasses", {"", "(1.2)]", "(3)", ""}, "1 2 1 2 1 3 4", "1-2,1-2,1,3-4"},
        // Saltarello's layout: the first ending spans two bars, the second
        // is discontinued, and a second section repeats from its own start.
        UnrollCase{"TwoSectionsWithEndings",
                   {"", "(1", "])", "(2/", "[", "", "(1", "])", "(2/", ""},
                   "1 2 3 1 4 5 6 7 8 5 6 9 10",
                   "1-3,1,4-8,5-6,9-10"},
        // The section after a finished repeat starts after it.
        UnrollCase{"SecondSectionWithoutForward", {"", "]", "", "]"}, "1 2 1 2 3 4 3 4", "1-2,1-4,3-4"},
        // A second ending nothing closes is played: the rest of the score
        // is not dropped for it.
        UnrollCase{"UnclosedEndingPlayed", {"", "(2", "", ""}, "1 2 3 4", "1-4"}),
    [](const testing::TestParamInfo<UnrollCase>& info) { return info.param.title; });

TEST(RecognisedBarsUnrolled, ARunawayPassCountStopsAtTheEnginesLimit) {
  PlayedBars bars({"", "]32767"});
  EXPECT_EQ(UnrollRecognisedBars(bars.document()).size(), kMaxPlayedBars);
}

TEST(RecognisedBarsUnrolled, NoPartsPlayNothing) {
  RhythmDocument doc;
  EXPECT_TRUE(UnrollRecognisedBars(doc.document()).empty());
  EXPECT_EQ(PlayedRangesText({}), "");
}

struct RangesCase {
  const char* title;
  const char* text;
  long barCount;
  bool valid;
  const char* order;
};

class PlayedRanges : public testing::TestWithParam<RangesCase> {};

TEST_P(PlayedRanges, ReadBarsCountedFromOne) {
  std::vector<int16_t> bars;
  EXPECT_EQ(ReadPlayedRanges(GetParam().text, std::strlen(GetParam().text), GetParam().barCount, &bars),
            GetParam().valid);
  if (GetParam().valid) { EXPECT_EQ(Order(bars), GetParam().order); }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayedRanges,
    testing::Values(RangesCase{"Ranges", "1-4,1-2,5-8", 8, true, "1 2 3 4 1 2 5 6 7 8"},
                    RangesCase{"BlanksAndControlBytes", " 1-2\t3\r\n5 ", 8, true, "1 2 3 5"},
                    RangesCase{"OpenEndRunsToTheLastBar", "6-", 8, true, "6 7 8"},
                    RangesCase{"EndPastTheLastBar", "7-20", 8, true, "7 8"},
                    RangesCase{"EndZeroIsTheStart", "3-0", 8, true, "3"},
                    RangesCase{"Empty", "", 8, true, ""},
                    RangesCase{"BarZero", "0", 8, false, ""},
                    RangesCase{"PastTheLastBar", "9", 8, false, ""},
                    RangesCase{"NoNumber", "1-2,x", 8, false, ""},
                    RangesCase{"HugeNumber", "99999999999999999999999", 8, false, ""}),
    [](const testing::TestParamInfo<RangesCase>& info) { return info.param.title; });

TEST(PlayedRanges, AFileCannotAskForMoreBarsThanTheEnginePlays) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "1-9999,";
  std::vector<int16_t> bars;
  EXPECT_TRUE(ReadPlayedRanges(text.c_str(), text.size(), 9999, &bars));
  EXPECT_EQ(bars.size(), kMaxPlayedBars);
}

// The writer of the played-measure source and the engine's answers, as
// the layers above install them.
struct Hooks {
  static int sources;
  static int16_t writerResult;
  static Handle sourceSeen;
  static std::string rangesSeen;
  static int16_t WriteSource(PDFDocument*, Handle output) {
    ++sources;
    const char text[] = "<score-partwise/>";
    SetHandleSize(output, sizeof text - 1);
    std::memcpy(*output, text, sizeof text - 1);
    return writerResult;
  }
  static Handle SetList(Handle source, Handle ranges) {
    sourceSeen = source;
    rangesSeen = ranges ? *ranges : "";
    const int16_t list[] = {0, 1, 0, 1, 2};
    Handle handle = NewHandleBudget(sizeof list);
    std::memcpy(*handle, list, sizeof list);
    return handle;
  }
  static Handle GetRanges(Handle source) {
    sourceSeen = source;
    Handle handle = NewHandleBudget(6);
    std::memcpy(*handle, "1-2,3", 6);
    return handle;
  }
};
int Hooks::sources = 0;
int16_t Hooks::writerResult = 1;
Handle Hooks::sourceSeen = nullptr;
std::string Hooks::rangesSeen;

class PlayedMeasureList : public testing::Test {
 protected:
  void SetUp() override {
    Hooks::sources = 0;
    Hooks::writerResult = 1;
    Hooks::sourceSeen = nullptr;
    Hooks::rangesSeen.clear();
  }
  void TearDown() override {
    gWriteMeasureListSource = nullptr;
    gSetPlayedMesureList = nullptr;
    gGetPlayedMesureList = nullptr;
  }
  // The ranges text of the result; "(none)" when it cannot be had.
  static std::string Ranges(PDFDocument* document) {
    Handle ranges = XMLGetMesureListe(document);
    if (!ranges) return "(none)";
    const std::string text = *ranges;
    DisposeHandleBudget(ranges);
    return text;
  }
  static void SetText(Handle* handle, const char* text) {
    *handle = NewHandleBudget(Size(std::strlen(text) + 1));
    std::memcpy(**handle, text, std::strlen(text) + 1);
  }
};

TEST_F(PlayedMeasureList, ABarInsideARepeatPlaysTwice) {
  // Bars 1 to 8 repeated from the start: bar 3 is played 3rd and 11th.
  PlayedBars bars({"", "", "", "", "", "", "", "]"});
  PDFDocument* document = bars.document();
  EXPECT_EQ(CountBarPlays(document, 2), 2);
  EXPECT_EQ(IsBarPlayed(document, 2), 1);
  EXPECT_EQ(IsBarPlayed(document, 8), 0);
  EXPECT_EQ(CountBarPlays(document, -1), 0);
  EXPECT_EQ(LastPlayedBar(document), 7);
  char text[kBarPlaysTextSize];
  EXPECT_EQ(ListBarPlays(document, 2, text), 1);
  EXPECT_STREQ(text, "3,11");
  EXPECT_EQ(ListBarPlays(document, 9, text), 1);
  EXPECT_STREQ(text, "");
}

TEST_F(PlayedMeasureList, WithoutAListTheAnswersAreEmpty) {
  RhythmDocument doc;
  char text[kBarPlaysTextSize] = "stale";
  EXPECT_EQ(LastPlayedBar(doc.document()), 0);
  EXPECT_EQ(ListBarPlays(doc.document(), 0, text), 1);
  EXPECT_STREQ(text, "");
  // Nothing to play: the list is made, and empty.
  EXPECT_EQ(CountBarPlays(doc.document(), 0), 0);
  EXPECT_EQ(EnsureMeasureList(doc.document()), 1);
}

TEST_F(PlayedMeasureList, PositionsStopAt507Characters) {
  RhythmDocument doc;
  const std::vector<int16_t> list(400, 0);
  doc.document()->playedMeasureList = NewHandleBudget(Size(list.size() * sizeof(int16_t)));
  std::memcpy(*doc.document()->playedMeasureList, list.data(), list.size() * sizeof(int16_t));
  char text[kBarPlaysTextSize];
  EXPECT_EQ(ListBarPlays(doc.document(), 0, text), 0);
  // Positions 1 to k take 4k - 109 characters from k = 100 on: 507 with
  // position 154, where the text ends.
  const std::string positions = text;
  EXPECT_EQ(positions.size(), 507u);
  EXPECT_EQ(positions.substr(positions.size() - 4), ",154");
  // Below the limit the whole list is given.
  SetHandleSize(doc.document()->playedMeasureList, Size(100 * sizeof(int16_t)));
  EXPECT_EQ(ListBarPlays(doc.document(), 0, text), 1);
  EXPECT_EQ(std::string(text).substr(std::strlen(text) - 4), ",100");
}

TEST_F(PlayedMeasureList, WritingTheResultAgainDropsTheSourceAndTheNextQuestionRebuildsIt) {
  gWriteMeasureListSource = Hooks::WriteSource;
  PlayedBars bars({"", "]", ""});
  PDFDocument* document = bars.document();
  EXPECT_EQ(CountBarPlays(document, 0), 2);
  ASSERT_NE(document->measureListSource, nullptr);
  EXPECT_EQ(Hooks::sources, 1);
  EXPECT_EQ(CountBarPlays(document, 1), 2);
  EXPECT_EQ(Hooks::sources, 1);

  // The result changes: a repeat of the last bar too.
  BarAt(bars.doc().part(0)->bars, 2)->endStyle = kBarBackwardRepeat;
  EXPECT_EQ(BuildResultMusicXML(document), 1);
  EXPECT_EQ(document->measureListSource, nullptr);
  EXPECT_EQ(document->playedMeasureList, nullptr);
  EXPECT_EQ(CountBarPlays(document, 2), 2);
  EXPECT_NE(document->measureListSource, nullptr);
  EXPECT_EQ(Hooks::sources, 2);
}

TEST_F(PlayedMeasureList, TheEngineAnswersFromTheSource) {
  gWriteMeasureListSource = Hooks::WriteSource;
  gSetPlayedMesureList = Hooks::SetList;
  gGetPlayedMesureList = Hooks::GetRanges;
  PlayedBars bars({"", "", ""});
  PDFDocument* document = bars.document();
  SetText(&document->playedBarRanges, "1-2,1-3");
  EXPECT_EQ(CountBarPlays(document, 1), 2);
  EXPECT_EQ(Hooks::sourceSeen, document->measureListSource);
  EXPECT_EQ(Hooks::rangesSeen, "1-2,1-3");
  EXPECT_EQ(Ranges(document), "1-2,3");
}

TEST_F(PlayedMeasureList, APlayedBarsTextChoosesTheOrder) {
  PlayedBars bars({"", "]", ""});
  PDFDocument* document = bars.document();
  SetText(&document->playedBarRanges, "3,1-2");
  ASSERT_EQ(EnsureMeasureList(document), 1);
  char text[kBarPlaysTextSize];
  ListBarPlays(document, 2, text);
  EXPECT_STREQ(text, "1");
  // The ranges of the result itself stay those of its repeats.
  EXPECT_EQ(Ranges(document), "1-2,1-3");
}

TEST_F(PlayedMeasureList, AnInvalidPlayedBarsTextFallsBackToTheRepeats) {
  PlayedBars bars({"", "]", ""});
  PDFDocument* document = bars.document();
  SetText(&document->playedBarRanges, "1-2,7");
  EXPECT_EQ(CountBarPlays(document, 0), 2);
  EXPECT_EQ(CountBarPlays(document, 2), 1);
}

TEST_F(PlayedMeasureList, AWriterThatFailsLeavesNoSourceAndNoList) {
  gWriteMeasureListSource = Hooks::WriteSource;
  Hooks::writerResult = 0;
  PlayedBars bars({"", ""});
  PDFDocument* document = bars.document();
  EXPECT_EQ(EnsureMeasureListSource(document), 0);
  EXPECT_EQ(document->measureListSource, nullptr);
  EXPECT_EQ(EnsureMeasureList(document), 0);
  EXPECT_EQ(Ranges(document), "(none)");
  EXPECT_EQ(CountBarPlays(document, 0), 0);
  EXPECT_EQ(IsBarPlayed(document, 0), 0);
}

}  // namespace played_measures_test
