/*
 * Checks the two directions between pitch and height on a staff. GetObjetY2 and GetObjetY turn an
 * object into a y and a byte of display bits; StepToPitch and PointToPitch turn a y and an
 * accidental code into a pitch, which they also write into the object. Heights grow downwards and
 * one step is half a spacing, 3 units, so higher notes have smaller y. A round trip over natural
 * notes ties the two directions together.
 */
#include "tests/engine_layout/layout_fixture.h"

namespace staff_positions_test {

// Staff frame of the fixture: bottom line at y 148, spacing 6.
constexpr int32_t kBottom = 148;

// A4 lies three steps above E4 (F, G, A), so its y is 148 - 3 x 3 = 139. The automatic stem turns
// down from the middle line on: A4, one step below it, still points up.
TEST(ObjetPositions, NotesUnderTheGClef) {
  const struct {
    const char* what;
    int pitch;
    int32_t y;
    bool stemDown;
  } cases[] = {
      {"E4 on the bottom line", 64, kBottom, false},
      {"A4 three steps up", 69, kBottom - 9, false},
      {"B4 on the middle line", 71, kBottom - 12, true},
      {"C4 one step under the bottom line", 60, kBottom + 6, false},
      {"F#4 takes the step of F", 66, kBottom - 3, false},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    Portee staff = f.FramedStaff();
    int i = LayoutFixture::Add(staff, ModelFixture::Note(c.pitch, 40320), 0);
    PorteeObjet o = Objets(staff)[i];
    uint8_t shown = 0;
    EXPECT_EQ(GetObjetY2(staff, 0, i, &o, &shown), c.y) << c.what;
    EXPECT_EQ((shown & kStemDownBit) != 0, c.stemDown) << c.what;
    // The device and layout heights agree here because the fixture's zoom gives both the same
    // scale.
    EXPECT_EQ(GetObjetY(staff, 0, i, &o, &shown), c.y) << c.what;
  }
}

// Setting 1 forces the stem down and 2 forces it up, on the object or on the staff; 0 leaves the
// choice open. Each forced row uses a pitch whose automatic direction is the opposite: 64 would
// point up and 71 down.
TEST(ObjetPositions, StemSettingsOverTheAutomaticDirection) {
  const struct {
    uint8_t objectSetting, staffSetting;
    int pitch;
    bool down;
  } cases[] = {
      {1, 0, 64, true}, {2, 0, 71, false}, {0, 1, 64, true}, {0, 2, 71, false}, {0, 0, 71, true},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    Portee staff = f.FramedStaff();
    (*staff)->metrics.stemDirection = c.staffSetting;
    PorteeObjet o = ModelFixture::Note(c.pitch, 40320);
    ObjetStemSetting(o) = c.objectSetting;
    uint8_t shown = 0;
    // The object was not added to the staff, so its pitch and setting are read through the pointer
    // and not looked up by index.
    GetObjetY2(staff, 0, 0, &o, &shown);
    EXPECT_EQ((shown & kStemDownBit) != 0, c.down) << int(c.objectSetting) << " " << int(c.staffSetting);
  }
}

// A positive offset raises the rest and a negative one lowers it: 148 - 12 - 5 = 131, and 148 - 6
// + 4 = 146 for the one-bar repeat.
TEST(ObjetPositions, RestsStandAboveTheBottomLineMovedByTheirOffset) {
  const struct {
    int pitch;
    int8_t offset;
    int32_t y;
  } cases[] = {
      {kOneBarRepeatPitch, 0, kBottom - 6},
      {kRestPitch, 0, kBottom - 12},
      {kFillerPitch, 0, kBottom - 12},
      {kTwoBarRepeatPitch, 0, kBottom - 12},
      {kRestPitch, 5, kBottom - 17},
      {kOneBarRepeatPitch, -4, kBottom - 2},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    Portee staff = f.FramedStaff();
    PorteeObjet o = ModelFixture::Note(c.pitch, 40320);
    ObjetRestOffset(o) = c.offset;
    uint8_t shown = 0;
    EXPECT_EQ(GetObjetY2(staff, 0, 0, &o, &shown), c.y) << c.pitch << " " << int(c.offset);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(GetObjetY(staff, 0, 0, &o, &shown), c.y);
  }
}

TEST(ObjetPositions, OnlyTheDeviceHandlerCarriesTheDisplayBit) {
  LayoutFixture f;
  Portee staff = f.FramedStaff();
  PorteeObjet o = ModelFixture::Note(64, 40320);
  ObjetDisplayByte(o) |= 0x10;
  uint8_t shown = 0;
  GetObjetY(staff, 0, 0, &o, &shown);
  EXPECT_TRUE(shown & 0x10);
  // shown still holds 0x10 from the call above, so GetObjetY2 has to replace the byte and not
  // merely add bits to it.
  GetObjetY2(staff, 0, 0, &o, &shown);
  EXPECT_FALSE(shown & 0x10);
}

TEST(PitchOfHeight, StepToPitchSpellsInAKeyWithoutAccidentals) {
  const struct {
    int32_t y;
    // Code 2 gives the natural, 1 the sharp and 3 the flat of the step: y 145 is F4, 65, and code
    // 1 makes it 66.
    uint8_t code;
    int pitch;
  } cases[] = {
      {kBottom, 2, 64},        // E4 on the bottom line
      {kBottom - 12, 2, 71},   // B4
      {kBottom - 3, 1, 66},    // F sharp
      {kBottom - 12, 3, 70},   // B flat
      {kBottom + 6000, 2, 0},  // far below: step 0, never a negative step
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    Portee staff = f.FramedStaff();
    PorteeObjet o = ModelFixture::Note(60, 40320);
    EXPECT_EQ(StepToPitch(staff, c.y, 0, c.code, &o, 0), c.pitch) << c.y;
    // The object started at 60, which no row expects, so this shows that the pitch was written
    // back.
    EXPECT_EQ(o.pitch, c.pitch);
  }
}

TEST(PitchOfHeight, RestCodeAndSpecialObjects) {
  LayoutFixture f;
  Portee staff = f.FramedStaff();
  PorteeObjet note = ModelFixture::Note(64, 40320);
  // A rest code overrides the height: -1 is both returned and stored as the pitch.
  EXPECT_EQ(StepToPitch(staff, kBottom, 0, kRestCode, &note, 0), -1);
  EXPECT_EQ(note.pitch, -1);
  EXPECT_EQ(ObjetDisplayByte(note), 2);
  PorteeObjet repeat = ModelFixture::Note(kTwoBarRepeatPitch, 40320);
  // PointToPitch takes the height as its second number, while StepToPitch takes it first. A repeat
  // sign keeps its special pitch at whatever height it is asked for.
  EXPECT_EQ(PointToPitch(staff, 0, kBottom, 2, &repeat, 0), kTwoBarRepeatPitch);
  EXPECT_EQ(repeat.pitch, kTwoBarRepeatPitch);
}

// The position-keeping clef change asks slot 6, or slot 7 where a kind has
// no slot 6: a percussion staff answers through PointToPitch.
TEST(PitchOfHeight, PercussionStavesAnswerThroughPointToPitch) {
  LayoutFixture f;
  Portee staff = f.FramedStaff(kPorteePercussion);
  const PorteeKindHandlers& h = (*staff)->handlers;
  ASSERT_EQ(h.stepToPitchProc, nullptr);
  PorteeObjet o = ModelFixture::Note(60, 40320);
  // The code 0x12 combines the natural, 2, with the display bit 0x10. The first gives B4, 71, and
  // the second ends up in the object's display byte.
  EXPECT_EQ(h.pointToPitchProc(staff, 0, kBottom - 12, 0x12, &o, 0), 71);
  EXPECT_TRUE(ObjetDisplayByte(o) & 0x10);
}

TEST(PitchOfHeight, HeightsOfNotesMapBackToTheirPitches) {
  LayoutFixture f;
  Portee staff = f.FramedStaff();
  // Only naturals can come back unchanged with code 2. F sharp shares the height of F, so 66 would
  // return as 65.
  for (int pitch : {40, 47, 52, 55, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84}) {
    PorteeObjet o = ModelFixture::Note(pitch, 40320);
    uint8_t shown = 0;
    int32_t y = GetObjetY2(staff, 0, 0, &o, &shown);
    PorteeObjet back = ModelFixture::Note(0, 40320);
    EXPECT_EQ(StepToPitch(staff, y, 0, 2, &back, 0), pitch) << pitch;
  }
}

TEST(PitchOfHeight, AZeroSpacingOrNoObjectDoesNotCrash) {
  LayoutFixture f;
  Portee staff = f.FramedStaff();
  (*staff)->metrics.lineSpacingLayout = 0.0f;
  PorteeObjet o = ModelFixture::Note(60, 40320);
  // One step away and right on the line: a plain float division by the zero spacing would give
  // infinity in the first case and NaN in the second. No pitch is expected, only that both calls
  // return.
  StepToPitch(staff, kBottom + 1, 0, 2, &o, 0);
  StepToPitch(staff, kBottom, 0, 2, &o, 0);
  EXPECT_EQ(StepToPitch(staff, 0, 0, 2, nullptr, 0), 0);
  EXPECT_EQ(GetObjetY2(staff, 0, 0, nullptr, nullptr), 0);
}

}  // namespace staff_positions_test
