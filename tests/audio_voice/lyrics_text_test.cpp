// A staff's lyric line as one text in playing order: the filter, the
// verses of repeated bars, the played-bar table and its lookups.
#include "audio/voice/lyrics_text.h"

#include <cstring>
#include <tuple>

#include "engine/model/lyric_lines.h"
#include "engine/model/lyric_slots.h"
#include "engine/model/played_order.h"
#include "engine/model/staff_objects.h"
#include "engine/model/time_model.h"
#include "tests/engine_model/model_fixture.h"

namespace lyrics_text_test {

constexpr int32_t kQuarter = 40320;
constexpr int32_t kWhole = 4 * kQuarter;

TEST(LyricsText, FilterKeepsWhatIsShown) {
  const struct {
    const char* in;
    bool hyphens;
    const char* out;
  } cases[] = {
      {"Ky-ri-e_e", false, "Kyrie e"},
      {"Ky-ri-e_e", true, "Ky-ri-e e"},
      {"a=b", false, "a-b"},
      {"a=b", true, "a^b"},
      {"o^ver", false, "o ver"},
      {"[!dup]la$(note) $5", false, "la $5"},
      {"open [never closed", false, "open "},
      {"$(x", false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterLyricText(c.in, c.hyphens), c.out) << c.in;
}

struct LyricsFixture : ModelFixture {
  Portee staff = nullptr;

  // One whole note per bar; the played order given as text when not empty.
  explicit LyricsFixture(int bars, const char* played = "") {
    for (int b = 0; b < bars; ++b) EXPECT_TRUE(SetSimpleTimeSignature(score, b, 4, 4));
    staff = Staff();
    for (int b = 0; b < bars; ++b) {
      PorteeObjet o = Note(60 + b, kWhole);
      AddObjet(staff, &o, b * kWhole);
    }
    UpdateMesureCount(score, true);
    (*staff)->lyricLines = 1;
    (*staff)->lyricSettings[0].slotMode = kSlotsAtNotes;
    if (played[0]) {
      EXPECT_TRUE(SetPlayedMesuresFromText(played, score, static_cast<int32_t>(std::strlen(played))));
      (*score)->playedOrderGiven = 1;
    }
  }

  void Text(int bar, int pass, const char* text) { EXPECT_GE(SetLyricText(staff, bar, pass, 1, text, nullptr), 0); }

  std::string Build(LyricBarTable* bars = nullptr, int verse = 0) {
    auto record = BuildStaffLyricsText(1, staff, false, false, bars, verse, 0, 0);
    return record ? record->text : "<none>";
  }
};

TEST(LyricsText, ARepeatedBarSingsItsVersesInTurn) {
  const struct {
    const char* name;
    std::vector<std::tuple<int, int, const char*>> texts;
    std::string built;
  } cases[] = {
      {"two verses", {{0, 0, "la "}, {0, 1, "lo "}}, "la lo "},
      {"one verse sung twice", {{0, 0, "la "}}, "la la "},
      {"no repeat after nodup", {{0, 0, "[!nodup]la "}}, "la "},
  };
  for (const auto& c : cases) {
    LyricsFixture f(1, "1,1");
    for (const auto& t : c.texts) f.Text(std::get<0>(t), std::get<1>(t), std::get<2>(t));
    LyricBarTable bars;
    EXPECT_EQ(f.Build(&bars), c.built) << c.name;
    ASSERT_EQ(bars.size(), 2u) << c.name;
    EXPECT_EQ(bars[1].firstTick, kWhole) << c.name;
    EXPECT_EQ(bars[1].lastTick, 2 * kWhole - 1) << c.name;
  }
}

TEST(LyricsText, VerseFilterAndLineKinds) {
  LyricsFixture f(1, "1,1");
  f.Text(0, 0, "la ");
  f.Text(0, 1, "lo ");
  EXPECT_EQ(f.Build(nullptr, 2), "lo ");
  EXPECT_EQ(BuildStaffLyricsText(3, f.staff, false, false, nullptr, 0, 0, 0), nullptr);
  (*f.staff)->lyricLines = 0;
  EXPECT_EQ(BuildStaffLyricsText(1, f.staff, false, false, nullptr, 0, 0, 0), nullptr) << "a line switched off";
}

TEST(LyricsText, BarTableLookups) {
  LyricsFixture f(3);
  f.Text(0, 0, "a ");
  f.Text(2, 0, "c ");
  LyricBarTable bars;
  EXPECT_EQ(f.Build(&bars), "a c ");
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[1].textIndex, -1);
  EXPECT_EQ(bars[2].offset, 2);
  const struct {
    int32_t tick;
    int bar;
  } atTick[] = {{-1, -1}, {0, 0}, {kWhole - 1, 0}, {kWhole, 1}, {3 * kWhole - 1, 2}, {3 * kWhole, -1}};
  for (const auto& c : atTick) EXPECT_EQ(FindLyricBarAtTick(c.tick, bars), c.bar) << c.tick;
  EXPECT_EQ(FindLyricBarByNumber(bars, 1), 1);
  EXPECT_EQ(FindLyricBarByNumber(bars, 9), 2);
  EXPECT_EQ(FindLyricBarByNumber(LyricBarTable{}, 0), -1);
}

TEST(LyricsText, TheSyllableAtATickFollowsTheNotes) {
  ModelFixture m;
  ASSERT_TRUE(SetSimpleTimeSignature(m.score, 0, 4, 4));
  Portee staff = m.Staff();
  for (int i = 0; i < 4; ++i) {
    PorteeObjet o = ModelFixture::Note(60 + i, kQuarter);
    AddObjet(staff, &o, i * kQuarter);
  }
  UpdateMesureCount(m.score, true);
  (*staff)->lyricLines = 1;
  (*staff)->lyricSettings[0].slotMode = kSlotsAtNotes;
  ASSERT_GE(SetLyricText(staff, 0, 0, 1, "Ky-ri-e[x] e_son", nullptr), 0);
  LyricBarTable bars;
  auto record = BuildStaffLyricsText(1, staff, false, false, &bars, 0, 0, 0);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->text, "Kyrie e son");
  const struct {
    int32_t tick;
    std::string syllable;
  } cases[] = {{0, "Ky"}, {kQuarter - 1, "Ky"}, {kQuarter, "ri"}, {2 * kQuarter, "e "}, {3 * kQuarter, "e son"}};
  for (const auto& c : cases) {
    int32_t length = 0;
    const int32_t at = GetLyricSyllableAt(staff, c.tick, &length, bars);
    ASSERT_GE(at, 0) << c.tick;
    EXPECT_EQ(record->text.substr(static_cast<size_t>(at), static_cast<size_t>(length)), c.syllable) << c.tick;
  }
  int32_t length = 5;
  EXPECT_EQ(GetLyricSyllableAt(staff, kWhole, &length, bars), -1);
  EXPECT_EQ(length, 0);
}

}  // namespace lyrics_text_test
