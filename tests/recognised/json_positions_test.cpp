// The JSON list of element positions: beats counted from the time signature
// in effect, placed by the notes of every part, bars with the positions at
// which they are played, and a file that JSON readers take whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/device/pdf_document.h"
#include "recognised/json_positions.h"
#include "recognised/output_services.h"
#include "recognition/document_driver.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/part_records.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/records/system_records.h"
#include "tests/pdfcapture/micro_pdf.h"
#include "tests/recognised/page_rendering.h"
#include "tests/support/test_interface.h"

namespace json_positions_test {

namespace fs = std::filesystem;

// Reads in binary mode, so line ends arrive unchanged and the exact comparison with the expected
// text holds. A file that can't be opened yields an empty string, not an error.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search resumes one character after the start of the last match, so overlapping matches count
// too: "aa" occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Copies the records byte for byte into one block. An empty vector gives a handle of size zero,
// not a null one. A handle held inside a record is copied as a value, so the table then refers to
// the same inner block, and TearDown has to dispose of that block separately.
template <typename T>
Handle TableOf(const std::vector<T>& records) {
  Handle h = NewHandle(0);
  if (!records.empty()) PtrAndHand(records.data(), h, Size(records.size() * sizeof(T)));
  return h;
}

// Times are in units of 40320 to the quarter note, so the default duration is one quarter and a
// 4/4 bar lasts 4 * 40320 = 161280.
RecSymbol Symbol(int32_t kind, int32_t time, float x, int32_t duration = 40320) {
  RecSymbol s{};
  s.kind = kind;
  s.TimeInBar = time;
  s.xPage = x;
  s.realDuration = duration;
  return s;
}

// TimeInBar stays zero, which puts the signature at the start of its bar.
RecSymbol TimeSig(int16_t numerator, int16_t denominator) {
  RecSymbol s{};
  s.kind = kSymbolTimeSignature;
  s.timeSignature.numerator = numerator;
  s.timeSignature.denominator = denominator;
  return s;
}

struct BarSpec {
  int32_t duration;
  float left, right;
  std::vector<RecSymbol> symbols;
};

// The error hook is a plain function without a context argument, so its messages are gathered in a
// global. SetUp empties it, and a test that checks several failures in a row has to clear it in
// between.
std::vector<std::string> gLogged;
void RecordError(const char*, long, const char* text) { gLogged.push_back(text); }
constexpr int64_t kFixedTime = 1797148800;  // 2026-12-13 08:00:00 UTC

// A recognised document built in code: one page of one system whose staves
// and bars are given, parts of bar lists, and a played-bar list.
class JsonPositions : public testing::Test {
 protected:
  void SetUp() override {
    savedCapture_ = gCaptureFolders;
    DiagnosticHooks::OnError() = RecordError;
    gLogged.clear();
    folder_ = MakeTestFolder("korvalin-json");
    document_ = std::make_unique<PDFDocument>();
    document_->captureScale = 1.0f;
    ExportSettings& exports = document_->captureSettings.exports;
    // A set time makes the "date" line of the file predictable, so the text can be compared whole.
    exports.fixedTime = kFixedTime;
    // The quotes inside the version text have to come out escaped in the "generator" string;
    // without the escape jq would reject the file.
    std::strcpy(exports.versionText, "1.0 \"test\"");
  }
  // Inner handles go before the table that holds them, since PageAt, PartAt and BarAt look into
  // that table: staves and systems before pages, symbols before bars, bars before parts. The
  // disposed handles keep their old values in document_, so a second TearDown needs a SetUp before
  // it, which puts a new document in place.
  void TearDown() override {
    for (long i = 0; i < CountPageRecords(document_->pages); ++i) {
      DisposeHandle(PageAt(document_->pages, i)->staves);
      DisposeHandle(PageAt(document_->pages, i)->systems);
    }
    DisposeHandle(document_->pages);
    for (long p = 0; p < CountPartRecords(document_->parts); ++p) {
      Handle bars = PartAt(document_->parts, p)->bars;
      for (long b = 0; b < CountBarRecords(bars); ++b) DisposeHandle(BarAt(bars, b)->symbols);
      DisposeHandle(bars);
    }
    DisposeHandle(document_->parts);
    DisposeHandle(document_->playedMeasureList);
    gCaptureFolders = savedCapture_;
    RemoveTestFolder(folder_);
  }
  // One page, one system of `staves` staves over bars 0 .. barCount - 1.
  void Page(int staves, int32_t barCount) {
    std::vector<RecStaff> list;
    for (int i = 0; i < staves; ++i) {
      RecStaff staff{};
      staff.staffIndex = i;
      // At a scale of 1, page units are points, 72 to the inch, and the file gives millimetres: a
      // left edge of 72 is written as 25.40, and a height of 36 as 12.70.
      staff.left = 72;
      staff.right = 144;
      staff.top = 72.0f * (i + 1);
      staff.bottom = staff.top + 36;
      list.push_back(staff);
    }
    RecSystem system{};
    system.firstStaff = 0;
    system.lastStaff = staves - 1;
    system.firstBar = 0;
    // The end is one past the last bar, so a count of 1 covers bar 0 alone.
    system.endBar = barCount;
    RecPage page{};
    page.pageIndex = 0;
    page.staves = TableOf(list);
    page.systems = TableOf(std::vector<RecSystem>{system});
    document_->pages = TableOf(std::vector<RecPage>{page});
  }
  // Each call appends one part, and the first call makes the table. A bar's index is its place in
  // the list, so a part given fewer bars than the page has simply lacks the later ones.
  void Part(const std::vector<BarSpec>& specs) {
    std::vector<RecBar> bars;
    for (size_t i = 0; i < specs.size(); ++i) {
      RecBar bar{};
      bar.barIndex = int32_t(i);
      bar.expectedDuration = specs[i].duration;
      bar.xLeft = specs[i].left;
      bar.xRight = specs[i].right;
      bar.symbols = TableOf(specs[i].symbols);
      bars.push_back(bar);
    }
    RecPart part{};
    part.bars = TableOf(bars);
    if (!document_->parts) document_->parts = NewHandle(0);
    PtrAndHand(&part, document_->parts, sizeof part);
  }
  // Takes zero-based bar indices in playing order, one entry for each time a bar sounds.
  void Played(const std::vector<int16_t>& bars) { document_->playedMeasureList = TableOf(bars); }
  // Writes the file; its text, or "" when the export refused.
  std::string Save() {
    // The export takes the name of the PDF and puts its result beside it with the extension .json.
    // The PDF itself need not exist here.
    const std::string name = folder_ + "/score.pdf";
    if (!SaveJSONPositions(document_.get(), name.c_str())) return "";
    const std::string path = folder_ + "/score.json";
    const std::string parsed = folder_ + "/parsed.txt";
    // An EXPECT and not an ASSERT, since the function returns a value; the text still goes back to
    // the caller for its own checks.
    EXPECT_TRUE(RunTool({"jq", ".", path.c_str()}, parsed)) << "jq does not parse " << path;
    return ReadWhole(path);
  }

  std::string folder_;
  std::unique_ptr<PDFDocument> document_;
  DiagnosticHooks diagnostics_;
  // Taken in SetUp and put back in TearDown, so a change to the global folders does not reach the
  // next test.
  CaptureFolders savedCapture_;
};

// The whole file of the smallest document: one page, system, staff, bar and
// beat, each closed without a trailing comma.
TEST_F(JsonPositions, TheSmallestDocumentIsWrittenLineForLine) {
  Page(1, 1);
  // A numerator of 0 leaves the bar with a single beat, which then takes the bar's whole width:
  // from 72 to 144 is 72 points, written as 25.40.
  Part({{161280, 72, 144, {TimeSig(0, 4)}}});
  // Bar 0 as the first entry gives "PlayedAs": [1]. Both the written number and the played
  // positions count from 1 in the file.
  Played({0});
  const std::string expected =
      "{\n"
      "\t\"generator\":\"Korvalin Pro 1.0 \\\"test\\\"\",\n"
      "\t\"date\":\"2026/12/13 08:00:00 GMT\",\n"
      "\t\"elements\":[\n"
      "\t\t{\n\t\t\"levelId\": 1,\n\t\t\"elementType\": \"page\",\n\t\t\"children\": [\n"
      "\t\t\t{\n\t\t\t\"levelId\": 1,\n\t\t\t\"elementType\": \"system\",\n\t\t\t\"staves\": [\n"
      "\t\t\t\t{\n\t\t\t\t\"levelId\": 1,\n\t\t\t\t\"elementType\": \"staff\",\n"
      "\t\t\t\t\"X\": 25.40,\n\t\t\t\t\"Y\": 25.40,\n\t\t\t\t\"Width\": 25.40,\n\t\t\t\t\"Height\": 12.70\n"
      "\t\t\t\t}\n"
      "\t\t\t],\n"
      "\t\t\t\"measures\": [\n"
      "\t\t\t\t{\n\t\t\t\t\"levelId\": 1,\n\t\t\t\t\"elementType\": \"measure\",\n\t\t\t\t\"WrittenAs\": 1,\n"
      "\t\t\t\t\"PlayedAs\": [1],\n"
      "\t\t\t\t\"children\": [\n"
      "\t\t\t\t\t{\n\t\t\t\t\t\"levelId\": 1,\n\t\t\t\t\t\"elementType\": \"beat\",\n"
      "\t\t\t\t\t\"X\": 25.40,\n\t\t\t\t\t\"Width\": 25.40\n"
      "\t\t\t\t\t}\n"
      "\t\t\t\t]}\n"
      "\t\t\t]}\n"
      "\t\t]}\n"
      "\t]\n"
      "}\n";
  EXPECT_EQ(Save(), expected);
}

struct BeatCase {
  const char* title;
  std::vector<BarSpec> bars;
  std::vector<size_t> beats;  // per bar
};

class BeatCount : public JsonPositions, public testing::WithParamInterface<BeatCase> {};

TEST_P(BeatCount, FollowsTheTimeSignatureInEffect) {
  const BeatCase& c = GetParam();
  Page(1, int32_t(c.bars.size()));
  Part(c.bars);
  const std::string json = Save();
  ASSERT_FALSE(json.empty());
  std::vector<size_t> beats;
  // Cuts the file at the start of each measure and counts the beats up to the next one. The last
  // piece runs to the end of the text, and the loop stops when no further measure is found.
  for (size_t at = json.find("\"elementType\": \"measure\""); at != std::string::npos;) {
    const size_t next = json.find("\"elementType\": \"measure\"", at + 1);
    beats.push_back(Count(json.substr(at, next == std::string::npos ? std::string::npos : next - at),
                          "\"elementType\": \"beat\""));
    at = next;
  }
  EXPECT_EQ(beats, c.beats);
}

// The denominator sets the length of a beat: 6/8 and 3/4 both last 120960, but give six beats of
// 20160 and three of 40320. Bars before the first signature count as 4/4, and a signature holds
// until the next. A zero or negative half of the signature gives one beat. The titles become part
// of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Signatures, BeatCount,
    testing::Values(
        BeatCase{"ThreeFour", {{120960, 0, 90, {TimeSig(3, 4)}}}, {3}},
        BeatCase{"SixEight", {{120960, 0, 90, {TimeSig(6, 8)}}}, {6}},
        BeatCase{"FourFourBeforeAnySignatureThenKept",
                 {{161280, 0, 90, {}}, {120960, 90, 180, {TimeSig(3, 4)}}, {120960, 180, 270, {}}},
                 {4, 3, 3}},
        BeatCase{"ZeroNumerator", {{161280, 0, 90, {TimeSig(0, 4)}}}, {1}},
        BeatCase{"ZeroDenominator", {{161280, 0, 90, {TimeSig(4, 0)}}}, {1}},
        BeatCase{"NegativeDenominator", {{161280, 0, 90, {TimeSig(4, -4)}}}, {1}}),
    [](const testing::TestParamInfo<BeatCase>& info) { return info.param.title; });

// A bar no part holds: one beat at X 0, Width 0.
TEST_F(JsonPositions, ABarMissingFromEveryPartHasOneEmptyBeat) {
  // The page spans two bars while the part holds one, so bar 1 has a place in its system but no
  // record.
  Page(1, 2);
  Part({{161280, 0, 90, {}}});
  const std::string json = Save();
  // Searching from the second bar on keeps the first bar's values out of the checks below.
  const size_t second = json.find("\"WrittenAs\": 2,");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(json.find("\"X\": 0.00,\n\t\t\t\t\t\"Width\": 0.00\n", second), std::string::npos);
  EXPECT_EQ(Count(json.substr(second), "\"elementType\": \"beat\""), 1u);
}

// Beats of a 4/4 bar from x 100 to 200: X of each beat in page units.
std::vector<float> BeatXs(PDFDocument* document) {
  std::vector<BeatPosition> table;
  const int32_t duration = BuildBeatPositions(document, 0, &table);
  std::vector<float> xs;
  // Samples the bar at its quarters: for 161280 the times are 0, 40320, 80640 and 120960.
  for (int i = 0; i < 4; ++i) xs.push_back(BeatXAtTime(table, duration * i / 4));
  return xs;
}

TEST_F(JsonPositions, BeatsFallWhereTheNotesOfEveryPartStand) {
  struct Case {
    const char* title;
    std::vector<RecSymbol> first, second;  // two parts' symbols
    std::vector<float> xs;
  };
  // The bar's edges, 100 and 200, anchor times 0 and 161280, and beats between known positions are
  // interpolated by time. With notes at 110 (beat 2) and 190 (beat 4), beat 3 lies halfway, at
  // 150. In the third case the note alone sets the places, so beat 2 falls halfway between 100 and
  // 150. In the last, the rest adds nothing, and the 20 units from 180 to 200 are shared over
  // three beats.
  const Case cases[] = {
      {"a whole-bar rest adds no position", {Symbol(kSymbolRest, 0, 104, 161280)}, {}, {100, 125, 150, 175}},
      {"notes of both parts", {Symbol(kSymbolNote, 40320, 110)}, {Symbol(kSymbolNote, 120960, 190)},
       {100, 110, 150, 190}},
      {"a rest right of the following note moves to it",
       {Symbol(kSymbolRest, 40320, 180), Symbol(kSymbolNote, 80640, 150)}, {}, {100, 125, 150, 175}},
      {"a note right of the following rest keeps its place",
       {Symbol(kSymbolNote, 40320, 180), Symbol(kSymbolRest, 80640, 150)}, {}, {100, 180, 180 + 20.0f / 3, 180 + 40.0f / 3}},
  };
  for (const Case& c : cases) {
    // A fresh document for each case, since Part would otherwise add to the parts of the case
    // before. The fixture's own TearDown releases the last one.
    TearDown();
    SetUp();
    Part({{161280, 100, 200, c.first}});
    Part({{161280, 100, 200, c.second}});
    const std::vector<float> xs = BeatXs(document_.get());
    ASSERT_EQ(xs.size(), c.xs.size()) << c.title;
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.xs[i], 0.01) << c.title << " beat " << i;
  }
}

TEST_F(JsonPositions, PlayedPositionsListEveryPassOfTheBar) {
  Page(1, 3);
  Part({{161280, 0, 90, {}}, {161280, 90, 180, {}}, {161280, 180, 270, {}}});
  // Bar 2 is played third and eleventh; bar 1 never.
  Played({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2});
  // The bar is asked for by its zero-based index, while the answer counts places in the list from
  // 1. A bar that is not played gives an empty string, and so a valid empty list in the file.
  EXPECT_EQ(PlayedPositions(document_.get(), 2), "3,11");
  EXPECT_EQ(PlayedPositions(document_.get(), 1), "");
  const std::string json = Save();
  EXPECT_NE(json.find("\"PlayedAs\": [3,11],"), std::string::npos);
  EXPECT_NE(json.find("\"PlayedAs\": [],"), std::string::npos);
}

// Without a list of its own, the document's is made from its repeats.
TEST_F(JsonPositions, ThePlayedListIsMadeFromTheRepeats) {
  Page(1, 3);
  Part({{161280, 0, 90, {}}, {161280, 90, 180, {}}, {161280, 180, 270, {}}});
  // The repeat closes the second bar, so the playing order is bars 0, 1, 0, 1, 2. That puts bar 0
  // at 1 and 3, bar 1 at 2 and 4, and bar 2 at 5.
  BarAt(PartAt(document_->parts, 0)->bars, 1)->endStyle = 7;  // a backward repeat
  const std::string json = Save();
  EXPECT_NE(json.find("\"PlayedAs\": [1,3],"), std::string::npos) << json;
  EXPECT_NE(json.find("\"PlayedAs\": [2,4],"), std::string::npos);
  EXPECT_NE(json.find("\"PlayedAs\": [5],"), std::string::npos);
}

TEST_F(JsonPositions, ALongPlayedListIsCutAfterAWholeNumber) {
  Page(1, 1);
  Part({{161280, 0, 90, {}}});
  Played(std::vector<int16_t>(600, 0));  // "1,2,...,600": far past 506 characters
  const std::string played = PlayedPositions(document_.get(), 0);
  EXPECT_LE(played.size(), 506u);
  ASSERT_FALSE(played.empty());
  EXPECT_NE(played.back(), ',');
  std::string full;
  for (int i = 1; i <= 600; ++i) full += (i > 1 ? "," : "") + std::to_string(i);
  EXPECT_EQ(full.compare(0, played.size(), played), 0);
  // The next character of the full list is a comma, which proves that the cut did not fall inside
  // a number and leave, say, 16 of 165.
  EXPECT_EQ(full[played.size()], ',');
  // Compared before Save runs, so the log holds just what the direct call reported.
  EXPECT_EQ(gLogged, std::vector<std::string>{"JSonSaveMeasure overflow"});
  EXPECT_FALSE(Save().empty());  // and jq parses the file
}

TEST_F(JsonPositions, AScaleNotAboveZeroRefusesTheExport) {
  Page(1, 1);
  Part({{161280, 0, 90, {}}});
  // NaN is the case that a test for scale <= 0 would let through, since its comparisons are false;
  // the export has to require scale > 0.
  for (float scale : {0.0f, -2.0f, std::nanf("")}) {
    document_->captureScale = scale;
    gLogged.clear();
    EXPECT_FALSE(SaveJSONPositions(document_.get(), (folder_ + "/score.pdf").c_str()));
    EXPECT_FALSE(fs::exists(folder_ + "/score.json"));
    // Stops the test here if nothing was logged, because the next line reads the first entry.
    ASSERT_EQ(gLogged.size(), 1u);
    EXPECT_NE(gLogged[0].find("scale"), std::string::npos);
  }
}

// A recognised PDF: its pages, systems and staves (bars come with part
// assembly).
TEST(JsonPositionsOfAPdf, ListsThePagesSystemsAndStavesRecognised) {
  const std::string folder = MakeTestFolder("korvalin-json-pdf");
  const std::string pdf = folder + "/morgenlied.pdf";
  // Works on a copy, since the JSON file is written beside the PDF and must not land among the
  // fixtures.
  fs::copy_file(fs::path(KORVALIN_FIXTURES) / "pdf" / "lilypond-morgenlied.pdf", pdf);
  ASSERT_EQ(ProcessPDFDocument(pdf.c_str(), 1, 9999, nullptr), kProcessRecognised);
  PDFDocument* document = DriverDocument();
  ASSERT_NE(document, nullptr);
  // The outcome is kept and tested later, so that a refused export still releases the document
  // before the ASSERT leaves the test.
  const bool written = SaveJSONPositions(document, pdf.c_str());
  FreeRecognisedDocument(document);
  ForgetDriverDocument();
  ASSERT_TRUE(written);
  const std::string path = folder + "/morgenlied.json";
  EXPECT_TRUE(RunTool({"jq", ".", path.c_str()}, folder + "/parsed.txt"));
  const std::string json = ReadWhole(path);
  EXPECT_EQ(Count(json, "\"elementType\": \"page\""), 1u);
  EXPECT_EQ(Count(json, "\"elementType\": \"system\""), 4u);
  // Twelve staves in four systems, three to a system on average.
  EXPECT_EQ(Count(json, "\"elementType\": \"staff\""), 12u);
  RemoveTestFolder(folder);
}

}  // namespace json_positions_test
