// Areas and times of the web score: scaled areas, the empty areas before a
// system's first bar, the "Area" chunks, bar times with and without a
// played-bar list, and the syllable walk of a lyrics picture (one area per
// syllable, a pause area only after more than a quarter of silence).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/export/score_saving.h"
#include "audio/export/web/web_areas.h"
#include "audio/playback/model_playback_services.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "toolbox/graphics/fonts.h"
#include "tests/engine_files/memory_stream_support.h"
#include "tests/audio_export/shown_alerts.h"

// Checks the web export's two global tables, one of scaled rectangles and one of lyric times, and
// the chunks written from them. The plain tests fill a table by hand between its Init and Free
// calls, since what one test leaves there would be seen by the next. The WebScore tests open a
// score from MusicXML text and run the writers over it. Output is caught in memory by BytesOf and
// read back through Long and Times. Opening a score needs the score file rows, so they are
// installed during static initialisation, before a test runs.
[[maybe_unused]] static const bool kDispatchRows = (InstallScoreFileRows(), true);

namespace web_areas_test {

using memory_stream::BytesOf;

// Reads four bytes, highest first. The casts to uint8_t keep a byte of 0x80 or more from being
// sign-extended over its neighbours: FF FF FF FE gives -2. The caller makes sure that at + 4 bytes
// exist.
int32_t Long(const std::string& bytes, size_t at) {
  return static_cast<int32_t>(static_cast<uint8_t>(bytes[at]) << 24 | static_cast<uint8_t>(bytes[at + 1]) << 16 |
                              static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]));
}

// The (first, second) pairs of a run of "Time" leaves.
std::vector<std::pair<int32_t, int32_t>> Times(const std::string& bytes) {
  std::vector<std::pair<int32_t, int32_t>> times;
  // A leaf takes 21 bytes: 8 of tag, 1 of kind, 4 of length and two 4-byte numbers, which puts the
  // numbers at offsets 13 and 17. A shorter rest at the end is ignored.
  for (size_t at = 0; at + 21 <= bytes.size(); at += 21) {
    EXPECT_EQ(bytes.substr(at, 8), std::string("Time\0\0\0\0", 8));
    times.emplace_back(Long(bytes, at + 13), Long(bytes, at + 17));
  }
  return times;
}

// The two orders differ: r is top, left, bottom, right, while expected is kind, left, right, top,
// bottom.
struct TabAreaCase {
  Rect r;
  float factor;
  TabArea expected;
};

TEST(WebTabAreas, ScaledAndTruncatedTowardZero) {
  // The second case tells truncation from rounding down: -7 * 0.5 = -3.5 becomes -3 and -3 * 0.5 =
  // -1.5 becomes -1, where a floor would give -4 and -2.
  const TabAreaCase cases[] = {
      {{10, 20, 30, 40}, 1.0f, {2, 20, 40, 10, 30}},
      {{-7, -3, 7, 3}, 0.5f, {2, -1, 1, -3, 3}},
      {{100, 200, 300, 400}, 1.25f, {2, 250, 500, 125, 375}},
  };
  InitTabAreas();
  for (const TabAreaCase& c : cases) AppendTabArea(2, &c.r, c.factor);
  ASSERT_EQ(CountTabAreas(), 3);
  for (int i = 0; i < 3; ++i) {
    const TabArea* a = TabAreaAt(i);
    const TabArea& e = cases[i].expected;
    EXPECT_EQ(a->kind, e.kind);
    EXPECT_EQ(a->left, e.left) << i;
    EXPECT_EQ(a->right, e.right) << i;
    EXPECT_EQ(a->top, e.top) << i;
    EXPECT_EQ(a->bottom, e.bottom) << i;
  }
  FreeTabAreas();
}

TEST(WebTabAreas, NothingIsAppendedWhileNoTableIsKept) {
  ShownAlerts alerts;
  FreeTabAreas();
  const Rect r{1, 2, 3, 4};
  AppendTabArea(0, &r, 1.0f);
  // A count of -1 means no table exists, as opposed to 0 for an empty one. The refused append
  // shows one alert, and asking for the count adds none.
  EXPECT_EQ(CountTabAreas(), -1);
  EXPECT_EQ(ShownAlerts::Texts(), std::vector<std::string>{"GTabArea not inited"});
}

TEST(WebTabAreas, SystemStartingAtBarThreeGetsThreeEmptyAreasFirst) {
  InitTabAreas();
  // Bars 3 and 4 over positions 100..300 of a system 50..650 wide.
  const SystemBarSpan system{200, 50, 260, 650, 100, 300, 3, 5};
  // The positions have one entry more than there are bars, the last being the end of the system.
  // The offsets have one entry per bar and move its left edge.
  const int32_t x[] = {100, 200, 300};
  const int32_t offsets[] = {20, 0};
  // Counts the areas appended so far and is carried from system to system. The gap up to the
  // system's first bar is filled with empty areas, so that an area's index equals its bar number.
  int32_t counter = 0;
  AppendSystemBarAreas(0, system, x, offsets, 0.5f, &counter);
  EXPECT_EQ(counter, 5);
  ASSERT_EQ(CountTabAreas(), 5);
  for (int i = 0; i < 3; ++i) {
    const TabArea* a = TabAreaAt(i);
    EXPECT_TRUE(a->kind == 0 && a->left == 0 && a->right == 0 && a->top == 0 && a->bottom == 0) << i;
  }
  // Bar 3 from 100 + 20 -> 50 + 600 * 20 / 200 = 110, to 350; halved.
  EXPECT_EQ(TabAreaAt(3)->left, 55);
  EXPECT_EQ(TabAreaAt(3)->right, 175);
  // Bar 4 has offset 0 and starts where bar 3 ends: position 200 gives 50 + 600 * 100 / 200 = 350,
  // halved 175. Position 300 gives the right edge 650, halved 325.
  EXPECT_EQ(TabAreaAt(4)->left, 175);
  EXPECT_EQ(TabAreaAt(4)->right, 325);
  EXPECT_EQ(TabAreaAt(4)->top, 100);
  EXPECT_EQ(TabAreaAt(4)->bottom, 130);
  // The next system of the page goes on from bar 5 with no empty area.
  const SystemBarSpan next{300, 50, 360, 650, 0, 100, 5, 6};
  const int32_t x2[] = {0, 100};
  const int32_t none[] = {0};
  // The counter stands at 5, which is this system's first bar, so just one area is added.
  AppendSystemBarAreas(0, next, x2, none, 1.0f, &counter);
  EXPECT_EQ(CountTabAreas(), 6);
  FreeTabAreas();
}

TEST(WebTabAreas, AreaChunksCarryPageNumberAndFrame) {
  InitTabAreas();
  const Rect r{10, 20, 30, 40};
  AppendTabArea(1, &r, 1.0f);
  TlvWebOptions o;
  InitTlvWebOptions(&o);
  const std::string bytes = BytesOf([&] { EXPECT_TRUE(WriteAreaChunks(nullptr, &o, 0)); });
  FreeTabAreas();
  // The container header is 13 bytes, the page number leaf 13 + 4 and the frame leaf 13 + 16. The
  // container's length field leaves out its own header: 17 + 29 = 46.
  ASSERT_EQ(bytes.size(), 13u + 17u + 29u);
  EXPECT_EQ(bytes.substr(0, 9), std::string("Area\0\0\0\0\x01", 9));
  EXPECT_EQ(Long(bytes, 9), 46);
  EXPECT_EQ(Long(bytes, 26), 2);  // page 1 + 1
  // The frame's body starts at 13 + 17 + 13 = 43, after both headers and the whole page leaf.
  EXPECT_EQ(Long(bytes, 43), 20);  // left, top, right, bottom
  EXPECT_EQ(Long(bytes, 47), 10);
  EXPECT_EQ(Long(bytes, 51), 40);
  EXPECT_EQ(Long(bytes, 55), 30);
}

TEST(WebLyricTimes, NumberedPerStaffInTableOrder) {
  TlvWebOptions o;
  InitTlvWebOptions(&o);
  FreeLyricTimes();
  // Without a table the writer succeeds and writes nothing.
  EXPECT_EQ(BytesOf([&] { EXPECT_TRUE(WriteLyricsTimes(nullptr, &o, 0)); }), "");
  InitLyricTimes();
  AppendLyricTime(2, 100);
  AppendLyricTime(5, 150);
  AppendLyricTime(2, 900);
  // The numbers count matching entries, not table rows: the entry for 5 is passed over, so the
  // time 900 gets number 2 although it is third in the table.
  const auto times = Times(BytesOf([&] { WriteLyricsTimes(nullptr, &o, 2); }));
  FreeLyricTimes();
  EXPECT_EQ(times, (std::vector<std::pair<int32_t, int32_t>>{{1, 100}, {2, 900}}));
}

// A score opened from MusicXML text, with the playback services the tempo
// map needs.
class WebScore : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallModelPlaybackServices();
    // The lyrics are measured in the installed fonts.
    InstallFontServices();
    // A list that is already filled is kept, so later tests in the same process don't build it
    // again.
    if (FontCount() == 0) BuildFontList(nullptr);
  }
  // Runs after a failed ASSERT too, so the global tables are gone before the next test. The
  // fixture keeps ownership of the text handle and disposes it after the document.
  void TearDown() override {
    FreeMusicDocument(&document);
    if (text) DisposeHandle(text);
    FreeTabAreas();
    FreeLyricTimes();
  }
  // Wraps the measures in a score of one part. It returns void because the ASSERT macros leave the
  // function with a plain return.
  void Open(const std::string& measures) {
    const std::string xml =
        "<?xml version='1.0'?><score-partwise version='3.0'><part-list><score-part id='P1'><part-name>Voice"
        "</part-name></score-part></part-list><part id='P1'>" + measures + "</part></score-partwise>";
    text = NewHandle(static_cast<Size>(xml.size()));
    std::memcpy(*text, xml.data(), xml.size());
    ASSERT_TRUE(OpenPartitionFile(&document, "", text, "", 1, 0));
    ASSERT_NE(document.currentScore, nullptr);
  }
  MusicDocument document{};
  Handle text = nullptr;
  TlvWebOptions options = [] {
    TlvWebOptions o;
    InitTlvWebOptions(&o);
    return o;
  }();
};

// With 16 divisions to the quarter at tempo 60, a duration of 16 lasts one second and a full 4/4
// bar of 64 lasts 4000 ms.
const char kFirstBar[] =
    "<attributes><divisions>16</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>"
    "<sound tempo='60'/>";

std::string Note(const char* step, int duration, const char* syllable = nullptr) {
  std::string n = std::string("<note><pitch><step>") + step + "</step><octave>4</octave></pitch><duration>" +
                  std::to_string(duration) + "</duration>";
  if (syllable) n += std::string("<lyric number='1'><syllabic>single</syllabic><text>") + syllable + "</text></lyric>";
  return n + "</note>";
}
std::string Rest(int duration) { return "<note><rest/><duration>" + std::to_string(duration) + "</duration></note>"; }

TEST_F(WebScore, BarTimesEndWithTheBarAfterTheLast) {
  Open("<measure number='1'>" + std::string(kFirstBar) + Note("C", 64) + "</measure><measure number='2'>" +
       Note("D", 64) + "</measure><measure number='3'>" + Note("E", 64) + "</measure>");
  const auto times = Times(BytesOf([&] { EXPECT_TRUE(WriteBarTimes(&document, &options, 0)); }));
  EXPECT_EQ(times, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 4000}, {3, 8000}, {4, 12000}}));
}

TEST_F(WebScore, BarTimesOfARepeatFollowThePlayedBarsAndEndOnAreaZero) {
  Open("<measure number='1'>" + std::string(kFirstBar) + Note("C", 64) +
       "</measure><measure number='2'><barline location='left'><repeat direction='forward'/></barline>" +
       Note("D", 64) + "<barline location='right'><repeat direction='backward'/></barline></measure>"
       "<measure number='3'>" + Note("E", 64) + "</measure>");
  const auto times = Times(BytesOf([&] { EXPECT_TRUE(WriteBarTimes(&document, &options, 0)); }));
  // Bar 2 sounds twice, at 4000 and 8000 ms. The closing entry carries area 0 here, whereas the
  // score without a repeat closes with the number after its last bar.
  EXPECT_EQ(times,
            (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 4000}, {2, 8000}, {3, 12000}, {0, 16000}}));
}

// The return value decides whether a leaf is written, and *area gives the number it carries.
bool EveryBarSecond(void*, Partition, int32_t playedBar, int32_t, int32_t, int32_t bar, int32_t, int32_t* area) {
  *area = 100 + bar;
  return playedBar % 2 == 0;
}

TEST_F(WebScore, BarAreaProviderChoosesLeavesAndNumbers) {
  Open("<measure number='1'>" + std::string(kFirstBar) + Note("C", 64) + "</measure><measure number='2'>" +
       Note("D", 64) + "</measure>");
  options.barAreaProvider = EveryBarSecond;
  const auto times = Times(BytesOf([&] { WriteBarTimes(&document, &options, 0); }));
  // Bars count from 0 here. Played bar 1 at 4000 ms is refused; the end of the music is offered as
  // played bar 2 and so appears as 102 at 8000 ms.
  EXPECT_EQ(times, (std::vector<std::pair<int32_t, int32_t>>{{100, 0}, {102, 8000}}));
}

std::string Bar(int number, const std::string& time, const std::string& content) {
  return "<measure number='" + std::to_string(number) + "'>" + time + content + "</measure>";
}
std::string Time(int beats, int beatType) {
  return "<attributes><time><beats>" + std::to_string(beats) + "</beats><beat-type>" + std::to_string(beatType) +
         "</beat-type></time></attributes>";
}

TEST_F(WebScore, LyricsWalkGivesOneAreaPerSyllableAndPausesOnlyAfterLongSilence) {
  // Bars without words are silent: 16 steps of 2520 ticks (one quarter)
  // before "two", 17 before "three", which sounds to the end.
  Open(Bar(1, kFirstBar, Note("C", 64, "one")) + Bar(2, Time(1, 4), Rest(16)) +
       Bar(3, Time(4, 4), Note("D", 64, "two")) + Bar(4, Time(17, 64), Rest(17)) +
       Bar(5, Time(4, 4), Note("E", 64, "three")));
  // The lyric table has to exist before the walk, while the area table is not set up here and is
  // still filled afterwards.
  InitLyricTimes();
  bool ok = false;
  const std::string picture = BytesOf([&] { ok = WriteLyricsPicture(&document, &options, 0); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(picture.substr(0, 5), "Range");
  ASSERT_EQ(CountTabAreas(), 5);
  ASSERT_EQ(CountLyricTimes(), 5);
  // one, two, the pause at the silence's start, three, the end of the music.
  const int32_t expectedMs[] = {0, 5000, 9000, 10062, 14062};
  // At one second a quarter, "one" lasts 4000 ms and the rest 1000, so "two" starts at 5000 and
  // ends at 9000. The 17/64 bar lasts 1062.5 ms, which puts "three" at 10062.5 and the end at
  // 14062.5; the tolerance of 1 ms absorbs the half.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(LyricTimeAt(i)->area, i) << i;
    EXPECT_NEAR(LyricTimeAt(i)->ms, expectedMs[i], 1) << i;
  }
  const TabArea* one = TabAreaAt(0);
  const TabArea* two = TabAreaAt(1);
  const TabArea* pause = TabAreaAt(2);
  const TabArea* three = TabAreaAt(3);
  const TabArea* end = TabAreaAt(4);
  EXPECT_GT(one->right, one->left);
  EXPECT_GT(one->bottom, one->top);
  EXPECT_GE(two->left, one->right);
  // The pause is a single point at the top left corner of the syllable that follows it.
  EXPECT_TRUE(pause->left == three->left && pause->right == three->left && pause->top == three->top &&
              pause->bottom == three->top);
  EXPECT_GT(three->right, three->left);
  // The end of the music is a line without width along the right edge of the last syllable.
  EXPECT_TRUE(end->left == three->right && end->right == three->right && end->top == three->top &&
              end->bottom == three->bottom);
}

}  // namespace web_areas_test
