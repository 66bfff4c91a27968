/*
 * Checks how a note's length is turned into written figures, first as plain arithmetic and then on
 * objects of a real staff. Decompose passes one length to DecomposeDuration and returns the single
 * figure that comes out, while Pieces and Figures ask a staff for the parts of one object and copy
 * them out of the returned handle. The staff tests keep one order: lay the bars, make the staff,
 * add the object, adjust its fields, then read the parts. Lengths are in ticks, 40320 to the
 * quarter and 161280 to a bar of 4/4.
 */
#include <climits>
#include <vector>

#include "tests/engine_layout/layout_fixture.h"

namespace note_figures_test {

// The expected part of a NoteFigure, with ratio standing for the first byte of its tuplet field.
struct Fig {
  int32_t plainValue;
  int16_t dots;
  uint8_t ratio;
  int32_t duration;
  int16_t level;
};

// Only the first tuplet byte varies. The bytes after it are a fixed pattern, so a caller can tell
// whether they reach the figure unchanged.
NoteFigure Decompose(int32_t limit, int32_t length, uint8_t ratio, int pitch, uint8_t* exact = nullptr) {
  uint8_t tuplet[kTupletFieldSize] = {ratio, 7, 1, 2, 3, 4, 5, 6, 7, 8};
  NoteFigure figure{};
  DecomposeDuration(limit, length, exact, tuplet, &figure, static_cast<int16_t>(pitch));
  return figure;
}

// The ratio byte is read as high nibble over low: 0x23 is 2/3 and 0x35 is 3/5 of the plain value.
// So 53760 is found as 80640 * 2 / 3 although 0x11 was passed in, and 24192 is 40320 * 3 / 5. Two
// dots add a half and a quarter: 70560 is 40320 + 20160 + 10080. Below the quarter the level
// counts halvings, so 20160 gives 1 and 315 gives 7.
TEST(NoteFigures, OneFigurePerDuration) {
  const struct {
    int32_t length;
    uint8_t ratio;
    int pitch;
    Fig want;
  } cases[] = {
      {161280, 0x11, 60, {161280, 0, 0x11, 161280, -1}},
      {645120, 0x11, 60, {645120, 0, 0x11, 645120, 0}},
      {322560, 0x11, 60, {322560, 0, 0x11, 322560, -2}},
      {967680, 0x11, 60, {645120, 1, 0x11, 967680, 0}},
      {60480, 0x11, 60, {40320, 1, 0x11, 60480, 0}},
      {70560, 0x11, 60, {40320, 2, 0x11, 70560, 0}},
      {20160, 0x11, 60, {20160, 0, 0x11, 20160, 1}},
      {315, 0x11, 60, {315, 0, 0x11, 315, 7}},
      {53760, 0x11, 60, {80640, 0, 0x23, 53760, 0}},
      {26880, 0, 60, {40320, 0, 0x23, 26880, 0}},
      {24192, 0x35, 60, {40320, 0, 0x35, 24192, 0}},
      {40320, 0x11, -1, {40320, 0, 0x11, 40320, kRestLevel}},
      // No form is exact: the plain whole covers more than the dotted half.
      {201600, 0x11, 60, {161280, 0, 0x11, 161280, -1}},
  };
  for (const auto& c : cases) {
    NoteFigure f = Decompose(kNoBarEnd, c.length, c.ratio, c.pitch);
    EXPECT_EQ(f.plainValue, c.want.plainValue) << c.length;
    EXPECT_EQ(f.dotCount, c.want.dots) << c.length;
    EXPECT_EQ(f.tuplet[0], c.want.ratio) << c.length;
    EXPECT_EQ(f.duration, c.want.duration) << c.length;
    EXPECT_EQ(f.level, c.want.level) << c.length;
    EXPECT_EQ(f.tuplet[1], 7) << "the rest of the tuplet field is carried";
  }
}

// The flag tells whether the figure reaches the limit, not whether the length was matched. A whole
// note with no bar end gives 0, and the start value of 9 proves that the 0 is written. A limit of
// 40320 cuts the whole note to a quarter that ends there, which gives 1 again.
TEST(NoteFigures, ExactMeansEndingAtTheLimit) {
  uint8_t exact = 9;
  Decompose(kNoBarEnd, 161280, 0x11, 60, &exact);
  EXPECT_EQ(exact, 0);
  Decompose(161280, 161280, 0x11, 60, &exact);
  EXPECT_EQ(exact, 1);
  NoteFigure f = Decompose(40320, 161280, 0x11, 60, &exact);
  EXPECT_EQ(f.duration, 40320);
  EXPECT_EQ(exact, 1);
}

TEST(NoteFigures, SpecialObjectsAreOneUnitOfTheirWholeLength) {
  uint8_t exact = 0;
  // The limit of 1000 and the ratio 0x23 are both overruled for this pitch: the odd length comes
  // back uncut, with -1 in place of a plain value.
  NoteFigure f = Decompose(1000, 123457, 0x23, kOneBarRepeatPitch, &exact);
  EXPECT_EQ(f.duration, 123457);
  EXPECT_EQ(f.plainValue, -1);
  EXPECT_EQ(f.dotCount, 0);
  EXPECT_EQ(f.tuplet[0], kPlainRatio);
  EXPECT_EQ(f.level, kRestLevel);
  EXPECT_EQ(exact, 1);
}

TEST(NoteFigures, FitFigureStopsAtAnOddValue) {
  NoteFigure f{};
  // Cut down to the target where no halving reaches it.
  EXPECT_TRUE(FitFigure(100, kFourWholes, &f));
  // Eleven halvings take 645120 down to 315, which is odd, so the plain value stops there and only
  // the duration drops to 100.
  EXPECT_EQ(f.plainValue, 315);
  EXPECT_EQ(f.duration, 100);
  EXPECT_EQ(f.level, 7);
  // False means the target was not reached: 40320 is the largest halving of 645120 that fits into
  // 50000, and 9680 ticks are left over.
  EXPECT_FALSE(FitFigure(50000, kFourWholes, &f));
  EXPECT_EQ(f.duration, 40320);
  EXPECT_TRUE(FitFigure(kFourWholes, kFourWholes, &f));
  EXPECT_EQ(f.level, 0);
}

// A zero nibble would act as a zero factor or divisor if used as it stands. Whatever the ratio, a
// figure may not take more ticks than the length had, and a negative length counts as 0.
TEST(NoteFigures, BadRatiosAndLengthsStayBounded) {
  for (uint8_t ratio : {0xF0, 0x0F, 0xFF, 0x1F, 0xF1, 0x00}) {
    for (int32_t length : {1, 315, 161280, INT32_MAX, 0, -5}) {
      NoteFigure f = Decompose(kNoBarEnd, length, ratio, 60);
      EXPECT_LE(f.duration, std::max(length, 0)) << int(ratio) << " " << length;
    }
  }
}

// A null handle becomes an empty vector. The handle belongs to the caller, so the records are
// copied out before it is disposed, and their number is its size divided by the record size.
std::vector<PorteeObjet> Pieces(Portee staff, int i) {
  Handle h = SplitObjetAtMesures(staff, i);
  std::vector<PorteeObjet> out;
  if (!h) return out;
  auto* p = reinterpret_cast<PorteeObjet*>(*h);
  out.assign(p, p + GetHandleSize(h) / sizeof(PorteeObjet));
  DisposeHandle(h);
  return out;
}

// The bar is looked up from the object's own start, so the figures are measured against the bar in
// which the object begins.
std::vector<NoteFigure> Figures(Portee staff, int i) {
  int32_t t = GetObjetTime(staff, i);
  Handle h = GetObjetFigures(staff, i, t, static_cast<int16_t>(GetMesureAtTime((*staff)->score, t)));
  std::vector<NoteFigure> out;
  if (!h) return out;
  auto* p = reinterpret_cast<NoteFigure*>(*h);
  out.assign(p, p + FigureCount(h));
  DisposeHandle(h);
  return out;
}

TEST(SplitAtBars, AHalfNoteFromTheLastBeatBecomesTwoQuarters) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Portee staff = f.Staff();
  PorteeObjet o = ModelFixture::Note(60, 80640);
  ObjetTuplet(o)[0] = 0x23;
  int i = LayoutFixture::Add(staff, o, 3 * 40320);
  // The note starts at 120960, so 40320 ticks fit before the bar line at 161280 and the other
  // 40320 form a second piece. The first piece keeps the ratio byte, the second gets the plain
  // one.
  std::vector<PorteeObjet> pieces = Pieces(staff, i);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].duration, 40320);
  EXPECT_EQ(pieces[0].startCache, 3 * 40320);
  EXPECT_EQ(ObjetTuplet(pieces[0])[0], 0x23);
  EXPECT_EQ(pieces[1].duration, 40320);
  EXPECT_EQ(pieces[1].startCache, 161280);
  EXPECT_EQ(ObjetTuplet(pieces[1])[0], kPlainRatio);
  EXPECT_EQ(pieces[1].pitch, 60);
}

TEST(SplitAtBars, FreeDurationAndJoinedBarsAreNotCut) {
  {
    LayoutFixture f;
    f.Bars({{4, 4}, {4, 4}});
    Portee staff = f.Staff();
    (*staff)->metrics.freeDuration = 1;
    int i = LayoutFixture::Add(staff, ModelFixture::Note(60, 80640), 3 * 40320);
    ASSERT_EQ(Pieces(staff, i).size(), 1u);
    EXPECT_EQ(Pieces(staff, i)[0].duration, 80640);
    // Free duration lifts the cut at bar lines but not the largest figure of four wholes: 806400
    // splits into 645120 and 161280.
    int j = LayoutFixture::Add(staff, ModelFixture::Note(62, 806400), 0);
    std::vector<PorteeObjet> long_ = Pieces(staff, j);
    ASSERT_EQ(long_.size(), 2u);
    EXPECT_EQ(long_[0].duration, 645120);
    EXPECT_EQ(long_[1].duration, 161280);
  }
  {
    LayoutFixture f;
    f.Bars({{4, 4}, {4, 4}, {4, 4}});
    // Bar 0 runs on into bar 1, so the bar line at 161280 is no limit for the note.
    MesureTable((*f.score)->barTables[0])[0].continuesIntoNext = 1;
    Portee staff = f.Staff();
    int i = LayoutFixture::Add(staff, ModelFixture::Note(60, 80640), 3 * 40320);
    ASSERT_EQ(Pieces(staff, i).size(), 1u);
    EXPECT_EQ(Figures(staff, i).size(), 1u);
  }
}

TEST(SplitAtBars, TheFirstFigureLengthShapesTheFirstPiece) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Portee staff = f.Staff();
  PorteeObjet o = ModelFixture::Note(60, 60480);
  // Left alone, 60480 is one dotted quarter. The stored first length puts 20160 in front, and the
  // remaining 40320 is a single value again.
  SetObjetFirstFigureLength(o, 20160);
  int i = LayoutFixture::Add(staff, o, 0);
  std::vector<PorteeObjet> pieces = Pieces(staff, i);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].duration, 20160);
  EXPECT_EQ(pieces[1].duration, 40320);
  std::vector<NoteFigure> figures = Figures(staff, i);
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].duration, 20160);
  EXPECT_EQ(figures[1].duration, 40320);
}

TEST(SplitAtBars, SpecialObjectsAndBadIndexes) {
  LayoutFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  int i = LayoutFixture::Add(staff, ModelFixture::Note(kOneBarRepeatPitch, 161280 * 2), 0);
  ASSERT_EQ(Pieces(staff, i).size(), 1u);
  EXPECT_EQ(Pieces(staff, i)[0].duration, 161280 * 2);
  EXPECT_TRUE(Pieces(staff, 7).empty());
  EXPECT_TRUE(Pieces(staff, -1).empty());
  EXPECT_EQ(GetObjetFigures(staff, 7, 0, 0), nullptr);
  EXPECT_EQ(GetObjetFigures(nullptr, 0, 0, 0), nullptr);
}

TEST(ObjetFigures, TheChordAndTheBarShapeTheFigures) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Portee staff = f.Staff();
  // A chord that is the staff's first object: its members are found from it.
  PorteeObjet low = ModelFixture::Note(60, 60480);
  PorteeObjet high = ModelFixture::Note(64, 60480);
  // Only the added member carries a first length, yet asking for either member must give a first
  // figure of 20160.
  SetObjetFirstFigureLength(high, 20160);
  LayoutFixture::Add(staff, low, 0);
  ASSERT_GE(AddObjetToChord(staff, &high, 0), 0);
  ASSERT_TRUE(Objets(staff)[0].flags & kChordNext);
  std::vector<NoteFigure> figures = Figures(staff, 0);
  ASSERT_FALSE(figures.empty());
  EXPECT_EQ(figures[0].duration, 20160);
  EXPECT_EQ(Figures(staff, 1)[0].duration, 20160);
}

TEST(ObjetFigures, AcrossTheBarLineEveryFigureKeepsTheFirstBarLimit) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Portee staff = f.Staff();
  // By itself 120960 is a dotted half, but from the third beat only 80640 ticks remain in bar 0.
  int i = LayoutFixture::Add(staff, ModelFixture::Note(60, 120960), 2 * 40320);
  std::vector<NoteFigure> figures = Figures(staff, i);
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].duration, 80640);
  EXPECT_EQ(figures[1].duration, 40320);
}

TEST(ObjetFigures, LengthZeroGivesOneFigureOfZero) {
  LayoutFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  int i = LayoutFixture::Add(staff, ModelFixture::Note(60, 40320), 0);
  // The zero is written into the record after the object is added. A loop that ran only while
  // ticks remain would return no figure here.
  Objets(staff)[i].duration = 0;
  std::vector<NoteFigure> figures = Figures(staff, i);
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_EQ(figures[0].duration, 0);
}

// INT32_MAX is no multiple of 315, so the last few ticks have to be counted too. The sums are 64
// bits wide, so a total that is too large cannot wrap round in the test itself.
TEST(ObjetFigures, AHugeDurationEndsWithoutOverflow) {
  LayoutFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  int i = LayoutFixture::Add(staff, ModelFixture::Note(60, 40320), 0);
  Objets(staff)[i].duration = INT32_MAX;
  (*staff)->metrics.freeDuration = 1;
  int64_t sum = 0;
  for (const NoteFigure& figure : Figures(staff, i)) sum += figure.duration;
  EXPECT_EQ(sum, INT32_MAX);
  (*staff)->metrics.freeDuration = 0;
  Handle pieces = SplitObjetAtMesures(staff, i);
  ASSERT_NE(pieces, nullptr);
  int64_t total = 0;
  auto* p = reinterpret_cast<PorteeObjet*>(*pieces);
  for (size_t k = 0; k < GetHandleSize(pieces) / sizeof(PorteeObjet); ++k) total += p[k].duration;
  EXPECT_EQ(total, INT32_MAX);
  DisposeHandle(pieces);
}

TEST(SplitAtBars, TheModelSplitsAtTheBarLineThroughTheFigures) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Portee staff = f.Staff();
  int i = LayoutFixture::Add(staff, ModelFixture::Note(60, 80640), 3 * 40320);
  // The callback supplies the length of the first part, here 40320. The rest becomes a new object
  // at the start of bar 1, and the first part is flagged as tied to it.
  SplitObjetsAtBar(f.score, 1, FirstFigureLength);
  ASSERT_GE((*staff)->objectCount, i + 2);
  EXPECT_EQ(Objets(staff)[i].duration, 40320);
  EXPECT_TRUE(Objets(staff)[i].flags & kTiedOnward);
  EXPECT_EQ(GetObjetTime(staff, i + 1), 161280);
  EXPECT_EQ(Objets(staff)[i + 1].duration, 40320);
  EXPECT_EQ(Objets(staff)[i + 1].pitch, 60);
}

// The figures run on over a joined bar line, so the note is kept whole there.
TEST(SplitAtBars, TheModelKeepsANoteWholeOverAJoinedBarLine) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}});
  MesureTable((*f.score)->barTables[0])[0].continuesIntoNext = 1;
  Portee staff = f.Staff();
  int i = LayoutFixture::Add(staff, ModelFixture::Note(60, 80640), 3 * 40320);
  int count = (*staff)->objectCount;
  SplitObjetsAtBar(f.score, 1, FirstFigureLength);
  EXPECT_EQ((*staff)->objectCount, count);
  EXPECT_EQ(Objets(staff)[i].duration, 80640);
}

}  // namespace note_figures_test
