#include "engine/layout/attribute_widths.h"
#include "tests/engine_layout/layout_fixture.h"

namespace attribute_widths_test {

// Known spacing for one test, put back afterwards.
struct Spacing {
  AttributeSpacing saved = gAttributeSpacing;
  Spacing() { gAttributeSpacing = {8, 4, 6, 4, 6, 4, 6}; }
  ~Spacing() { gAttributeSpacing = saved; }
};

// Sharps (positive) or flats (negative) in their usual order.
KeySignature Key(int fifths, int32_t cancelStyle) {
  KeySignature key{};
  static const int sharps[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
  static const int flats[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F
  for (int i = 0; i < (fifths < 0 ? -fifths : fifths); ++i)
    key.accidentals[fifths < 0 ? flats[i] : sharps[i]] = fifths < 0 ? 3 : 1;
  key.cancelStyle = cancelStyle;
  return key;
}

// lead 4 + step 6 between signs + 6 a sign (72 / 12) + 4 once for naturals + trail 6.
int32_t Width(int signs, bool naturals) { return signs == 0 ? 0 : 4 + 6 * (signs - 1) + 6 * signs + (naturals ? 4 : 0) + 6; }

TEST(KeySignatureWidths, SignsAndCancellingNaturals) {
  const struct {
    const char* what;
    int from;  // 99: no previous key
    int to;
    int32_t cancelStyle;
    int signs;
    bool naturals;
  } cases[] = {
      {"D to C, naturals for both sharps", 2, 0, 2, 2, true},
      {"D to C, each step shows its sign or natural", 2, 0, 1, 2, true},
      {"G to D, F sharp stays and C sharp is new", 1, 2, 1, 2, false},
      {"G to D, nothing cancelled", 1, 2, 2, 2, false},
      {"C after no key", 99, 0, 2, 0, false},
      {"D after no key", 99, 2, 1, 2, false},
      {"E flat to A: three naturals and three sharps", -3, 3, 2, 6, true},
      {"no cancelling style", 2, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    Spacing spacing;
    Portee staff = f.Staff();
    (*staff)->musicSize = 72;
    KeySignature key = Key(c.to, c.cancelStyle);
    KeySignature previous = Key(c.from == 99 ? 0 : c.from, 0);
    EXPECT_EQ(KeySignatureWidth(staff, &key, c.from == 99 ? nullptr : &previous), Width(c.signs, c.naturals))
        << c.what;
  }
}

TEST(AttributeWidths, StavesWithoutAttributesAndBarZero) {
  LayoutFixture f;
  Spacing spacing;
  f.Bars({{4, 4}, {4, 4}});
  KeySignature key = Key(2, 2), none = Key(0, 2);
  TimeSignature time;
  GetMesureInfo(f.score, 0, &time);
  Portee normal = f.Staff();
  (*normal)->musicSize = 72;
  const int32_t all = kChangeClef | kChangeKey | kChangeTime;
  const int32_t clefOnly = AttributesWidth(normal, &key, &none, kChangeClef, &time);
  EXPECT_GE(clefOnly, 8);  // the clef space and the glyph
  EXPECT_EQ(AttributesWidth(normal, &key, &none, kChangeKey, &time), Width(2, false));
  const int32_t timeOnly = AttributesWidth(normal, &key, &none, kChangeTime, &time);
  EXPECT_GE(timeOnly, 10);  // the spaces around it and the digits
  EXPECT_EQ(AttributesWidth(normal, &key, &none, all, &time), clefOnly + Width(2, false) + timeOnly);
  Portee grid = f.Staff(kPorteeGrid);
  (*grid)->musicSize = 72;
  EXPECT_EQ(AttributesWidth(grid, &key, &none, all, &time), 0);
  (*normal)->owner = 3;  // a staff generated for playback
  EXPECT_EQ(AttributesWidth(normal, &key, &none, all, &time), 0);
  (*normal)->owner = 0;
  EXPECT_EQ(ChangeAttributesWidth(f.score, 0), 0);
}

TEST(AttributeWidths, KeyChangeWidensTheBarStart) {
  LayoutFixture f;
  Spacing spacing;
  f.Bars({{4, 4}, {4, 4}, {4, 4}});
  Portee staff = f.Staff();
  (*staff)->musicSize = 72;
  KeySignature d = Key(2, 2);
  ClefSpec clef;
  GetClefAt(staff, 0, &clef);
  ASSERT_GE(SetPorteeChange(staff, 1, &d, &clef, kChangeKey, kChangeKey, -1), 0);
  EXPECT_TRUE(HasShownAttributesAt(f.score, 1));
  EXPECT_TRUE(HasChangeAttributesAt(f.score, 1));
  EXPECT_FALSE(HasChangeAttributesAt(f.score, 2));
  EXPECT_EQ(ShownAttributesWidth(f.score, false, 1), Width(2, false));
  EXPECT_EQ(ChangeAttributesWidth(f.score, 1), Width(2, false));
  EXPECT_EQ(ChangeAttributesWidth(f.score, 2), 0);
  RequestUpdate(f.score, kUpdateMesures);
  const MesureRecord* bars = MesureTable((*f.score)->barTables[0]);
  UpdatePartition(f.score, kUpdateMesures);
  bars = MesureTable((*f.score)->barTables[0]);
  EXPECT_EQ(bars[1].timeSigWidth, Width(2, false));
  EXPECT_EQ(bars[1].leadingWidth, 16 + Width(2, false));
  EXPECT_EQ(bars[2].x, bars[1].x + bars[1].totalWidth);
  EXPECT_EQ(GetMaxTimeSigWidth(f.score), Width(2, false));
  (*staff)->hiddenInVariant = 1;  // print-hidden staves are skipped when asked
  EXPECT_EQ(ShownAttributesWidth(f.score, true, 1), 0);
  EXPECT_EQ(ShownAttributesWidth(f.score, false, 1), Width(2, false));
}

}  // namespace attribute_widths_test
