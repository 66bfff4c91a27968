// The fretted-string family: fret marks in every display mode, natural
// harmonics, pitches of strings and frets with the capo, and where objects
// and the lines sit.
#include <string>

#include "tests/engine_layout/layout_fixture.h"

namespace fretted_family_test {

// A tablature staff with the strings given (open pitch, frets, first fret).
struct FrettedFixture : LayoutFixture {
  Portee tab = nullptr;
  FamilyRecord* family = nullptr;
  explicit FrettedFixture(std::initializer_list<FamilyString> strings = {{64, 20, 0}, {59, 20, 0}, {55, 20, 0},
                                                                         {50, 20, 0}, {45, 20, 0}, {40, 20, 0}}) {
    tab = Staff(kPorteeTablature);
    family = GetOwnFamily(tab);
    EXPECT_NE(family, nullptr);
    std::vector<FamilyString> list(strings);
    EXPECT_TRUE(SetFamilyStrings(family, list.data(), static_cast<int32_t>(list.size())));
  }
  PorteeObjet Fretted(int fret, int string, int playMode = 0) const {
    PorteeObjet o = Note(64, 40320);
    ObjetFret(o) = static_cast<uint8_t>(fret);
    ObjetString(o) = static_cast<uint8_t>(string);
    ObjetPlayMode(o) = static_cast<uint8_t>(playMode);
    return o;
  }
  std::string Mark(int fret, int string, int playMode = 0) const {
    PorteeObjet o = Fretted(fret, string, playMode);
    char text[kFretMarkSize];
    FormatFretMark(tab, &o, text);
    return text;
  }
};

TEST(FretMarks, EachDisplayModeWritesItsOwnMarks) {
  const struct {
    uint8_t mode;
    int16_t capo;
    int fret;
    int string;
    const char* mark;
  } cases[] = {
      // French lute letters, courses past the sixth with slashes, then numbers.
      {kBaroqueMode, 0, 0, 6, "a"},
      {kBaroqueMode, 0, 2, 7, "/c"},
      {kBaroqueMode, 0, 0, 9, "///a"},
      {kBaroqueMode, 0, 0, 10, "4"},
      {kBaroqueMode, 0, 3, 11, "5d"},
      {kBaroqueMode, 0, 9, 0, "k"},   // no j
      {kBaroqueMode, 0, 23, 0, "z"},
      {kBaroqueMode, 0, 24, 0, "?"},  // past the 24 letters
      // Dulcimer frets counted diatonically, "+" between two of them.
      {kDulcimerMode, 0, 0, 0, "0"},
      {kDulcimerMode, 0, 1, 0, "0+"},
      {kDulcimerMode, 0, 2, 0, "1"},
      {kDulcimerMode, 0, 10, 0, "6"},
      {kDulcimerMode, 0, 11, 0, "6+"},
      {kDulcimerMode, 0, 12, 0, "7"},
      {kDulcimerMode, 1, 0, 0, "0"},
      {kDulcimerMode, 1, 1, 0, "0+"},
      {kShamisenMode, 0, 4, 0, "#"},
      {kShamisenMode, 0, 11, 0, "b"},
      {kShamisenMode, 0, 16, 0, "1#"},
      {kShamisenMode, 0, 17, 0, "14"},
      // A kountigui mark names the string, not the fret.
      {kKountiguiMode, 0, 7, 5, "4+"},
      {kKountiguiMode, 0, 0, 6, "?"},
      {kKountiguiMode, 0, 0, -1, "?"},
      {0, 0, 100, 0, "100"},
      {0, 0, 101, 0, "?"},
      {0, 0, -1, 0, "?"},
      {kBaroqueMode, 0, 101, 0, "?"},
      {kShamisenMode, 0, 101, 0, "?"},
  };
  for (const auto& c : cases) {
    FrettedFixture f;
    f.family->displayMode = c.mode;
    f.family->capo = c.capo;
    EXPECT_EQ(f.Mark(c.fret, c.string), c.mark) << int(c.mode) << " fret " << c.fret << " string " << c.string;
  }
}

TEST(FrettedPitches, HarmonicsSoundAtTheirIntervalAndAreMarkedInBrackets) {
  FrettedFixture f({{40, 20, 0}});
  const struct {
    int fret;
    int16_t pitch;
    const char* mark;
  } cases[] = {{7, 59, "<7>"}, {4, 44, "<4>"}, {12, 52, "<12>"}, {8, -1, "<8>"}, {0, -1, "<0>"}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetHarmonicPitch(f.tab, static_cast<int16_t>(c.fret), 0), c.pitch) << c.fret;
    EXPECT_EQ(f.Mark(c.fret, 0, 13), c.mark) << c.fret;
  }
  // Without the harmonics switch a harmonic play mode is a plain note.
  PorteeObjet o = f.Fretted(7, 0, 2);
  EXPECT_TRUE(IsHarmonicObjet(f.tab, &o));
  f.family->flags[kHarmonicsSwitch] = 0;
  EXPECT_FALSE(IsHarmonicObjet(f.tab, &o));
  EXPECT_EQ(f.Mark(7, 0, 2), "7");
}

TEST(FrettedPitches, StoppedPitchFollowsFirstFretCapoAndMode) {
  const struct {
    uint8_t mode;
    int16_t capo;
    int16_t fret;
    int16_t string;
    int16_t pitch;
  } cases[] = {
      {0, 0, 3, 0, 67},
      {0, 2, 3, 0, 69},
      {0, 0, 0, 1, 50},   // open string with a first fret of 5
      {0, 0, 3, 1, -2},   // below its first fret
      {0, 0, 7, 1, 52},   // counted from the first fret
      {0, 0, 0, 2, -2},   // past the strings
      {0, 0, 0, -1, -2},
      {kDulcimerMode, 1, 0, 0, 66},  // a diatonic capo of 1 is two semitones
      {kKountiguiMode, 3, 9, 0, 64},
  };
  for (const auto& c : cases) {
    FrettedFixture f({{64, 20, 0}, {50, 20, 5}});
    f.family->displayMode = c.mode;
    f.family->capo = c.capo;
    EXPECT_EQ(GetFrettedPitch(f.tab, c.fret, c.string), c.pitch) << c.fret << " on " << c.string;
  }
}

TEST(FrettedPitches, APitchGoesToTheFirstStringThatPlaysIt) {
  const struct {
    int16_t capo;
    int16_t pitch;
    int8_t string;
    int8_t fret;
  } cases[] = {
      {2, 66, 0, 0},  {2, 63, 1, 2}, {0, 64, 0, 0}, {0, 83, 0, 19},
      {0, 84, -1, -1},  // past the top string's frets
      {0, 50, -1, -1},  // below every string
  };
  for (const auto& c : cases) {
    FrettedFixture f({{64, 20, 0}, {59, 20, 0}});
    f.family->capo = c.capo;
    int8_t string = 9, fret = 9;
    FrettedPitchToStringFret(f.tab, c.pitch, &string, &fret);
    EXPECT_EQ(string, c.string) << c.pitch;
    EXPECT_EQ(fret, c.fret) << c.pitch;
  }
}

// Frets a stored neck may hold but no object byte can: no string fits
// rather than a fret that wraps round.
TEST(FrettedPitches, NecksOfImpossibleFretCountsPlaceNothingWrong) {
  FrettedFixture f({{0, -5, 0}, {0, 300, 0}});
  int8_t string = 9, fret = 9;
  FrettedPitchToStringFret(f.tab, 20, &string, &fret);
  EXPECT_EQ(string, 1);
  EXPECT_EQ(fret, 20);
  FrettedPitchToStringFret(f.tab, 200, &string, &fret);
  EXPECT_EQ(string, -1);
  EXPECT_EQ(fret, -1);
}

TEST(FrettedPitches, APointOnTheLinesGivesTheTopStringOpen) {
  FrettedFixture f({{64, 20, 0}, {59, 20, 0}});
  f.family->capo = 2;
  PorteeObjet o = f.Fretted(5, 1);
  EXPECT_EQ(FrettedPointToPitch(f.tab, 0, 0, &o), 66);
  EXPECT_EQ(o.pitch, 66);
  EXPECT_EQ(ObjetDisplayByte(o), 2);
  PorteeObjet harmonic = f.Fretted(5, 1, 2);
  EXPECT_EQ(FrettedPointToPitch(f.tab, 0, 0, &harmonic), -1);
}

TEST(FrettedGeometry, LinesCountSixCoursesForALuteAndOneForAKountigui) {
  std::vector<FamilyString> courses(8, FamilyString{60, 12, 0});
  const struct {
    uint8_t mode;
    int16_t device;  // lines height at 72 dpi with a 9-point mark style
    int32_t metrics;
  } cases[] = {{kBaroqueMode, 50, 70}, {kKountiguiMode, 0, 0}, {0, 70, 70}};
  for (const auto& c : cases) {
    FrettedFixture f;
    SetFamilyStrings(f.family, courses.data(), 8);
    f.family->displayMode = c.mode;
    f.family->fonts[0].size = 9;
    EXPECT_EQ(ComputeFrettedMetrics(f.tab), c.metrics) << int(c.mode);
    EXPECT_EQ(GetFrettedLinesHeight(f.tab, 0), c.device) << int(c.mode);
    EXPECT_EQ(GetFrettedLinesHeight(f.tab, 1), c.device + 5) << int(c.mode);
  }
}

TEST(FrettedGeometry, ObjectsSitOnTheirStringsLine) {
  FrettedFixture f;
  f.family->fonts[0].size = 9;
  ComputeFrettedMetrics(f.tab);
  (*f.tab)->metrics.top = 100;
  (*f.tab)->metrics.topLayout = 100;
  f.family->areaOffsetDevice = f.family->areaOffsetLayout = 20;
  const struct {
    uint8_t mode;
    int string;
    int8_t markOffset;
    int32_t y;
  } cases[] = {
      {0, 0, 0, 120},  {0, 3, 0, 150},   {kBaroqueMode, 9, 0, 180},  // past the seventh course: line 6
      {kKountiguiMode, 4, 0, 120}, {0, 1, 2, 132}, {0, 1, -3, 127},
  };
  for (const auto& c : cases) {
    f.family->displayMode = c.mode;
    f.family->markOffset = c.markOffset;
    PorteeObjet o = f.Fretted(0, c.string);
    uint8_t display = 0;
    EXPECT_EQ(GetFrettedObjetY(f.tab, 0, 0, &o, &display), c.y) << c.string;
    EXPECT_EQ(GetFrettedObjetYLayout(f.tab, 0, 0, &o, &display), c.y) << c.string;
    EXPECT_EQ(display, 2);
  }
}

// A mark offset of -1 point that rounds to nothing still moves the mark:
// down one unit at the zoom, up one unit at the score's resolution.
TEST(FrettedGeometry, ATinyMarkOffsetStillMovesOneUnit) {
  FrettedFixture f;
  gDrawingZoom = 20;
  (*f.score)->hResolution = 20;
  f.family->markOffset = -1;
  PorteeObjet o = f.Fretted(0, 0);
  const int32_t device = GetFrettedObjetY(f.tab, 0, 0, &o, nullptr);
  const int32_t layout = GetFrettedObjetYLayout(f.tab, 0, 0, &o, nullptr);
  f.family->markOffset = 0;
  EXPECT_EQ(device, GetFrettedObjetY(f.tab, 0, 0, &o, nullptr) + 1);
  EXPECT_EQ(layout, GetFrettedObjetYLayout(f.tab, 0, 0, &o, nullptr) - 1);
}

TEST(FrettedGeometry, RestsHaveABoxOnlyWhenTheNeckAsks) {
  FrettedFixture f;
  f.Bars({{4, 4}});
  const int eighth = LayoutFixture::Add(f.tab, ModelFixture::Note(-1, 20160), 0);
  const int sixteenth = LayoutFixture::Add(f.tab, ModelFixture::Note(-1, 10080), 20160);
  int32_t box[4] = {0, 0, 0, 0};
  EXPECT_EQ(GetFrettedObjetBox(f.tab, eighth, box), 1);
  EXPECT_EQ(box[0], -1);
  EXPECT_EQ(box[3], -1);
  f.family->tablatureFlags |= kTablatureRestBoxes;
  (*f.tab)->metrics.headWidthBase = 9;
  (*f.tab)->metrics.lineSpacingLayout = 6;
  int32_t a[4], b[4];
  GetFrettedObjetBox(f.tab, eighth, a);
  GetFrettedObjetBox(f.tab, sixteenth, b);
  EXPECT_EQ(a[1] - a[0], 9);
  EXPECT_EQ(b[1] - b[0], a[1] - a[0] + 3);
  EXPECT_EQ(b[2], a[2] - 6);
  EXPECT_EQ(b[3], a[3]);
}

TEST(FrettedGeometry, TheAreaReachesHalfASpacingAboveAndOneBelow) {
  FrettedFixture f;
  f.family->fonts[0].size = 9;
  ComputeFrettedMetrics(f.tab);
  PorteeMetrics& m = (*f.tab)->metrics;
  m.topLayout = 100;
  m.frame[0] = 10;
  m.frame[1] = 500;
  f.family->areaOffsetLayout = 20;
  int32_t area[4];
  GetFrettedArea(f.tab, area);
  EXPECT_EQ(area[0], 10);
  EXPECT_EQ(area[1], 500);
  EXPECT_EQ(area[2], 115);
  EXPECT_EQ(area[3], 120 + 50 + 10);
}

}  // namespace fretted_family_test
