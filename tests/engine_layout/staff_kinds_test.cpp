/*
 * Checks what the kind of a staff decides: its handler slots, pitched flag, line spaces and
 * instrument, followed by the boxes of objects and the texts of time signatures. The kind tests
 * make a staff, or switch one with SetPorteeKind, and compare its slots by address with the
 * functions expected there. The box tests call GetObjetBox directly on a staff whose frame the
 * fixture has placed. Tables of cases build a new fixture for each row where a staff is needed, so
 * no row sees changes made by the one before.
 */
#include <cstring>

#include "tests/engine_layout/layout_fixture.h"

namespace staff_kinds_test {

int gLayoutCalls = 0;
void CountLayout(Portee) { ++gLayoutCalls; }
// Does nothing; its address marks a slot, so a test can tell whether an installer has overwritten
// it.
void Spare(Portee) {}

// Kinds 0 and 8 place objects as a five-line staff; tablature through its
// fretted family; kinds 2, 3, 9 and 10 through handlers of their own.
TEST(StaffKinds, EveryKindFillsItsFieldsAndTheSlotsOthersCall) {
  enum class Slots { kNormal, kFretted, kOwn };
  const struct {
    int32_t kind;
    uint8_t pitched;
    int16_t lineSpaces;
    bool stepToPitch;
    Slots slots;
  } cases[] = {
      {kPorteeNormal, 1, 4, true, Slots::kNormal},       {kPorteePercussion, 0, 4, false, Slots::kNormal},
      {kPorteeGrid, 0, 1, false, Slots::kOwn},           {3, 0, 1, false, Slots::kOwn},
      {kPorteeTablature, 1, 3, false, Slots::kFretted},  {kPorteeVoice, 1, 3, false, Slots::kOwn},
      {kPorteeAudioTrack, 0, 1, false, Slots::kOwn},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    Portee staff = f.Staff(c.kind);
    ASSERT_NE(staff, nullptr);
    const PorteeKindHandlers& h = (*staff)->handlers;
    EXPECT_EQ((*staff)->kind, c.kind);
    EXPECT_EQ((*staff)->pitched, c.pitched) << c.kind;
    EXPECT_EQ((*staff)->metrics.lineSpaceCount, c.lineSpaces) << c.kind;
    // Percussion shares the other slots of the normal staff but has no stepToPitchProc, so callers
    // must test this slot for null before using it.
    EXPECT_EQ(h.stepToPitchProc != nullptr, c.stepToPitch) << c.kind;
    EXPECT_NE(h.layoutProc, nullptr) << c.kind;
    EXPECT_NE(h.objetYProc, nullptr) << c.kind;
    EXPECT_NE(h.objetY2Proc, nullptr) << c.kind;
    EXPECT_NE(h.pointToPitchProc, nullptr) << c.kind;
    EXPECT_NE(h.objetBoxProc, nullptr) << c.kind;
    // For these kinds it is enough that the slots are filled and differ from the five-line
    // functions. The continue keeps them away from the address checks below, which they would
    // fail.
    if (c.slots == Slots::kOwn) {
      EXPECT_NE(h.objetYProc, &GetObjetY) << c.kind;
      EXPECT_NE(h.pointToPitchProc, &PointToPitch) << c.kind;
      continue;
    }
    EXPECT_EQ(h.layoutProc, &LayoutPorteeMetrics) << c.kind;
    EXPECT_EQ(h.pointToPitchProc, &PointToPitch) << c.kind;
    if (c.slots == Slots::kFretted) {
      EXPECT_EQ(h.objetYProc, &GetFrettedObjetY);
      EXPECT_EQ(h.objetY2Proc, &GetFrettedObjetYLayout);
      EXPECT_EQ(h.objetBoxProc, &GetFrettedObjetBox);
    } else {
      EXPECT_EQ(h.objetYProc, &GetObjetY) << c.kind;
      EXPECT_EQ(h.objetY2Proc, &GetObjetY2) << c.kind;
      EXPECT_EQ(h.objetBoxProc, &GetObjetBox) << c.kind;
    }
  }
}

// The value -1 does not single out kind 3: a kPorteeTempo staff carries it too. Only -2 tells the
// audio track from the other kinds tested here.
TEST(StaffKinds, LyricsAndAudioStavesHaveNoInstrument) {
  LayoutFixture f;
  EXPECT_EQ((*f.Staff(3))->instrument, -1);
  EXPECT_EQ((*f.Staff(kPorteeAudioTrack))->instrument, -2);
}

TEST(StaffKinds, KindsWithoutInstallerChangeNothingButCallAnExistingLayout) {
  for (int32_t kind : {1, 5, 6, -1, 11, 255}) {
    LayoutFixture f;
    Portee staff = f.Staff(kPorteeNormal);
    (*staff)->handlers.layoutProc = CountLayout;
    // Zeroed after the staff is made and CountLayout is in its slot, so the count of 1 comes from
    // SetPorteeKind alone.
    gLayoutCalls = 0;
    // Copied with CountLayout already in place, so the comparison of the whole table also shows
    // that the layout slot was kept.
    PorteeKindHandlers before = (*staff)->handlers;
    // The answer is true even though nothing is installed, so it cannot be used to learn whether a
    // kind is supported.
    EXPECT_TRUE(SetPorteeKind(kind, staff));
    EXPECT_EQ((*staff)->kind, kPorteeNormal) << kind;
    EXPECT_EQ(std::memcmp(&before, &(*staff)->handlers, sizeof before), 0) << kind;
    EXPECT_EQ(gLayoutCalls, 1) << kind;
  }
}

TEST(StaffKinds, NormalAndPercussionInstallersLeaveTheSpareSlots) {
  LayoutFixture f;
  Portee tab = f.Staff(kPorteeTablature);
  (*tab)->handlers.spare11Proc = Spare;
  // Switching kind does not start from an empty table. spare12Proc is still set afterwards, while
  // a fresh percussion staff has null there, so a slot filled under one kind can outlive the
  // change to another.
  SetPorteeKind(kPorteeNormal, tab);
  EXPECT_EQ((*tab)->handlers.spare11Proc, &Spare);
  EXPECT_NE((*tab)->handlers.spare12Proc, nullptr);
  Portee fresh = f.Staff(kPorteePercussion);
  EXPECT_EQ((*fresh)->handlers.spare10Proc, nullptr);
  EXPECT_EQ((*fresh)->handlers.spare12Proc, nullptr);
}

// A staff of kind 4 has no handlers of its own; asked anyway, it answers 0.
TEST(StaffKinds, AStaffWithoutHandlersAnswersZero) {
  LayoutFixture f;
  Portee staff = f.Staff(kPorteeTempo);
  EXPECT_EQ((*staff)->kind, kPorteeTempo);
  EXPECT_EQ((*staff)->instrument, -1);
  EXPECT_EQ((*staff)->pitched, 0);
  // With a note at index 0 the zeros below cannot be put down to an empty staff or a bad index.
  LayoutFixture::Add(staff, ModelFixture::Note(64, 40320), 0);
  PorteeObjet o = Objets(staff)[0];
  uint8_t shown = 9;
  const PorteeKindHandlers& h = (*staff)->handlers;
  EXPECT_EQ(h.objetYProc(staff, 0, 0, &o, &shown), 0);
  EXPECT_EQ(h.objetY2Proc(staff, 0, 0, &o, &shown), 0);
  EXPECT_EQ(h.pointToPitchProc(staff, 0, 0, 0, &o, 0), 0);
  // Starts with nonzero values so that a box left untouched would fail. The OR of the four is 0
  // only if each of them was cleared.
  int32_t box[4] = {1, 2, 3, 4};
  EXPECT_EQ(h.objetBoxProc(staff, 0, box), 0);
  EXPECT_EQ(box[0] | box[1] | box[2] | box[3], 0);
}

TEST(StaffKinds, LayoutSetsTheLabelWidthAtTheZoom) {
  LayoutFixture f;
  Portee staff = f.Staff();
  // The staff was laid out at the fixture's zoom, so the new zoom shows only after
  // LayoutPorteeMetrics runs again. The spacing of 6 at 72 then becomes 6 x 144 / 72 = 12.
  gDrawingZoom = 144;
  LayoutPorteeMetrics(staff);
  EXPECT_EQ((*staff)->metrics.labelWidth, 118);
  EXPECT_EQ(gScaledTextSize, 144);
  EXPECT_FLOAT_EQ((*staff)->metrics.lineSpacing, 12.0f);
}

// A note's box runs from 3 above its y to 4 below: 148 gives 145 and 152. A shifted head moves by
// its whole width of 10. Each extra of a short rest adds 3 on the right and 6 at the top, so four
// give 10 + 12 = 22 and 129 - 24 = 105, while the bottom stays at 143.
TEST(ObjetBox, ByPitchAndDuration) {
  // Staff frame: bottom line at 148, spacing 6, head width 10; left and
  // right from the x of tick 0, which lies after the bar's leading zone.
  const struct {
    const char* what;
    int pitch;
    int32_t duration;
    uint8_t flags;
    int32_t left, right, top, bottom;
  } cases[] = {
      {"E4 on the bottom line", 64, 40320, 0, 0, 10, 145, 152},
      {"head set right of the stem", 64, 40320, kHeadShifted, 10, 20, 145, 152},
      {"head set left of a stem down", 64, 40320, kHeadShifted | kStemDown, -10, 0, 145, 152},
      {"one-bar repeat sign", kOneBarRepeatPitch, 161280, 0, 0, 20, 130, 142},
      {"quarter rest", kRestPitch, 40320, 0, 0, 10, 129, 143},
      {"rest of 20160 ticks: no extra", kRestPitch, 20160, 0, 0, 10, 129, 143},
      {"rest of 2519 ticks: four extra", kRestPitch, 2519, 0, 0, 22, 105, 143},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    Portee staff = f.FramedStaff();
    PorteeObjet o = ModelFixture::Note(c.pitch, c.duration);
    int i = LayoutFixture::Add(staff, o, 0);
    // The flags are ORed into the stored object, which keeps whatever Add has set there.
    Objets(staff)[i].flags |= c.flags;
    // The order is left, right, top, bottom, unlike a QuickDraw Rect, which starts with top and
    // left.
    int32_t box[4];
    EXPECT_EQ(GetObjetBox(staff, i, box), 1) << c.what;
    const int32_t x0 = TimeToX(f.score, 0);
    EXPECT_EQ(box[0] - x0, c.left) << c.what;
    EXPECT_EQ(box[1] - x0, c.right) << c.what;
    EXPECT_EQ(box[2], c.top) << c.what;
    EXPECT_EQ(box[3], c.bottom) << c.what;
  }
}

TEST(ObjetBox, AStaffOutsideADocumentSaysSo) {
  LayoutFixture f;
  Portee staff = f.FramedStaff();
  LayoutFixture::Add(staff, ModelFixture::Note(64, 40320), 0);
  (*f.score)->document = nullptr;
  int32_t box[4];
  EXPECT_EQ(GetObjetBox(staff, 0, box), 1);
  (*f.score)->document = &f.document;
  // The box call still answers 1 without a document, and the trouble shows only in the captured
  // messages. ASSERT ends the test on a wrong count, so Texts()[0] is not read from an empty list.
  ASSERT_EQ(MessageCapture::Texts().size(), 2u);
  EXPECT_EQ(MessageCapture::Texts()[0], "GetDialogPortee");
  // The staff holds one object, so 5 lies past the end and -1 before the start; both answer 0.
  EXPECT_EQ(GetObjetBox(staff, 5, box), 0);
  EXPECT_EQ(GetObjetBox(staff, -1, box), 0);
}

// The result is true only when a sign replaces the numbers. Symbol 1 has that effect for a plain
// 4/4 or 2/2; 6/8 and 3+2/8 print their numbers in spite of it. An added part joins the upper text
// with a plus, and zero or negative values leave both texts empty.
TEST(TimeSignatureTexts, UpperAndLower) {
  const struct {
    int16_t numerator, added, denominator;
    uint8_t symbol;
    const char* upper;
    const char* lower;
    bool sign;
  } cases[] = {
      {4, 0, 4, 1, "c", "", true},   {2, 0, 2, 1, "C", "", true},    {4, 0, 4, 0, "4", "4", false},
      {3, 2, 8, 0, "3+2", "8", false}, {3, 2, 8, 1, "3+2", "8", false}, {6, 0, 8, 1, "6", "8", false},
      {0, 0, 0, 0, "", "", false},   {-3, -2, -4, 0, "", "", false},
  };
  for (const auto& c : cases) {
    char upper[16], lower[16];
    EXPECT_EQ(FormatTimeSignature({c.numerator, c.added, c.denominator, c.symbol}, upper, lower), c.sign);
    EXPECT_STREQ(upper, c.upper);
    EXPECT_STREQ(lower, c.lower);
  }
}

}  // namespace staff_kinds_test
