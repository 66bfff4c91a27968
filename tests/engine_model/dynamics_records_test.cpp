// Dynamics and effect records: kinds and levels, new records, hairpins,
// the removal of a range of ticks, music-font extents and the anchors that
// carry records across a structural change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/recording_hooks.h"

namespace dynamics_records_test {

// Exercises a staff's dynamics and effect records through the engine calls that create, measure,
// move and delete them. Most tests take a staff from ModelFixture, add records, make one engine
// call and read the records back by index through Dynamics(staff) or Effets(staff). Times are in
// ticks, 40320 to a quarter. Refused calls are told by their return value or by the texts in
// MessageCapture, and the extent test swaps the global text-measuring service for a predictable
// one.
constexpr int32_t kQuarter = 40320;

int Add(Portee staff, int32_t kind, int32_t start, int32_t end) {
  return ModelFixture::AddDynamic(staff, kind, start, end);
}

TEST(DynamicLevels, KindsAndLevelsBothWays) {
  const struct {
    int level;
    int32_t kind;
  } toKind[] = {{-5, 3}, {20, 3}, {21, 4}, {40, 4}, {60, 5}, {80, 6}, {81, 7}, {100, 7},
                {101, 8}, {120, 8}, {160, 9}, {161, 10}, {1000, 10}};
  // Each band of levels includes its upper bound: 20 is still kind 3 and 21 is already 4, 80 gives
  // 6 and 81 gives 7. Levels below the first band or above the last are clamped to kinds 3 and 10.
  for (const auto& c : toKind) EXPECT_EQ(LevelToDynamicKind(c.level), c.kind) << c.level;
  const struct {
    int32_t kind;
    int level;
  } toLevel[] = {{0, 100}, {3, 20}, {6, 80}, {7, 100}, {8, 120}, {10, 200}, {11, 100}, {33, 100}, {255, 100}};
  // This is not a full inverse of the table above. Kinds 0, 11, 33 and 255 have no level of their
  // own here and fall back to 100.
  for (const auto& c : toLevel) EXPECT_EQ(DynamicKindToLevel(c.kind), c.level) << c.kind;
}

TEST(DynamicRecords, InitialValuesByKind) {
  const struct {
    int32_t kind;
    int level, endLevel, beatUnit, tempoFlagA;
  } cases[] = {
      {1, 50, 100, 0, 0}, {2, 100, 50, 0, 0}, {22, 0, 0, kQuarter, 1}, {23, 100, 0, 0, 0},
      {24, 0, 0, 0, 0},   {9, 160, 0, 0, 0},  {15, 100, 0, 0, 0},
  };
  for (const auto& c : cases) {
    DynamicRecord r;
    // Filling the record with junk first makes a field that InitDynamicRecord leaves unset show up
    // as a wrong value instead of a lucky zero.
    std::memset(&r, 0x5A, sizeof r);
    InitDynamicRecord(&r, c.kind);
    EXPECT_EQ(r.level, c.level) << c.kind;
    EXPECT_EQ(r.endLevel, c.endLevel) << c.kind;
    EXPECT_EQ(r.beatUnit, c.beatUnit) << c.kind;
    EXPECT_EQ(r.tempoFlagA, c.tempoFlagA) << c.kind;
    EXPECT_EQ(r.passMask, 0x3FFFFFFF);
    EXPECT_EQ(r.enabled, 1);
    EXPECT_EQ(r.marker, 1);
    EXPECT_EQ(r.rampShape[0], 33);
    EXPECT_EQ(r.rampShape[1], 66);
    EXPECT_EQ(r.unnamedValue, 100);
    EXPECT_EQ(r.font.font, 20);
    EXPECT_EQ(r.font.style, 3);
    EXPECT_EQ(r.font.size, 12);
    EXPECT_EQ(r.text[0], 0);
    EXPECT_EQ(r.ramp, 0);
  }
}

TEST(DynamicRecords, DeletingReportsBadIndexesAndTellsATempoMark) {
  ModelFixture f;
  Portee staff = f.Staff();
  Add(staff, 5, 0, kQuarter);
  Add(staff, kDynamicTempoMark, kQuarter, 2 * kQuarter);
  // With two records, 2 is the first index past the end. A refused deletion returns 255 and leaves
  // the count alone.
  for (int bad : {-1, 2, 70000}) {
    EXPECT_EQ(DeleteDynamic(staff, bad), 255) << bad;
    EXPECT_EQ(DynamicCount(staff), 2);
  }
  ASSERT_EQ(MessageCapture::Texts().size(), 3u);
  EXPECT_EQ(MessageCapture::Texts()[0], "BIG_BAD_ERROR NERDYNAMICS 1");
  // The return value tells what was deleted: 1 for a tempo mark, 0 for another kind. Index 1 goes
  // first so that index 0 stays valid, and removing the last record also leaves the staff's
  // dynamics handle null.
  EXPECT_EQ(DeleteDynamic(staff, 1), 1);
  EXPECT_EQ(DeleteDynamic(staff, 0), 0);
  EXPECT_EQ(DynamicCount(staff), 0);
  EXPECT_EQ((*staff)->dynamics, nullptr);
}

TEST(Hairpins, KindFromTheLevelsAndEqualLevelsMakeOneMark) {
  const struct {
    int from, to;
    int32_t kind;
    int32_t end;
  } cases[] = {
      {50, 100, kDynamicCrescendo, 3 * kQuarter},
      {100, 50, kDynamicDiminuendo, 3 * kQuarter},
      {70, 70, 6, kQuarter + kQuarter},  // a single mark lasting one quarter
      {200, 200, 10, kQuarter + kQuarter},
  };
  for (const auto& c : cases) {
    ModelFixture f;
    Portee staff = f.Staff();
    // A rising pair of levels gives a crescendo, a falling pair a diminuendo. Equal levels take
    // the kind of their band, so 70 gives 6 and 200 gives 10, and the requested end of three
    // quarters is replaced by start plus one quarter.
    int i = AddHairpin(staff, kQuarter, 3 * kQuarter, c.from, c.to);
    ASSERT_EQ(i, 0);
    const DynamicRecord& r = Dynamics(staff)[0];
    EXPECT_EQ(r.kind, c.kind) << c.from << " " << c.to;
    EXPECT_EQ(r.level, c.from);
    EXPECT_EQ(r.endLevel, c.to);
    EXPECT_EQ(r.start, kQuarter);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.top, 5);
  }
}

TEST(Hairpins, StandBelowTheLyricsOfTheirStaff) {
  ModelFixture f;
  Portee staff = f.Staff();
  (*staff)->lyricLines = 1;
  AddHairpin(staff, 0, kQuarter, 50, 100);
  // The same call gives a top of 5 in the test above, where no lyric line is set. The height stays
  // 12, so bottom moves along with top.
  EXPECT_EQ(Dynamics(staff)[0].top, -46);
  EXPECT_EQ(Dynamics(staff)[0].bottom, -46 + 12);
}

TEST(RemovingTicks, RecordsMoveEndOrAreCutWithTheirLevelAtTheCut) {
  ModelFixture f;
  Portee staff = f.Staff();
  int whole = Add(staff, kDynamicCrescendo, 0, 2 * kQuarter);
  int cut = Add(staff, kDynamicCrescendo, 50400, 100800);
  int inside = Add(staff, 5, 42000, 50000);
  int after = Add(staff, 8, 3 * kQuarter, 4 * kQuarter);
  int before = Add(staff, 3, 0, 30000);
  ASSERT_EQ(before, 4);
  (void)whole;
  (void)cut;
  (void)inside;
  (void)after;
  // The range is 20160 ticks long. Records after it move back by that much, and records touching
  // it are cut at its start, 40320.
  ShiftDynamics(staff, 40320, 60480);
  ASSERT_EQ(DynamicCount(staff), 4);  // the record inside the range is gone
  const DynamicRecord* r = Dynamics(staff);
  EXPECT_EQ(r[0].start, 0);
  // This record ran from 0 to 80640, right across the range. It ends at the cut and does not
  // resume behind it.
  EXPECT_EQ(r[0].end, 40320);
  // The range swallows the record's first 10080 ticks, 50400 to 60480, out of a length of 50400.
  // The crescendo from 50 to 100 has climbed a fifth of its way by then, so the remainder starts
  // at 60.
  EXPECT_EQ(r[1].level, 60);  // 50 + round(50 x 10080 / 50400)
  EXPECT_EQ(r[1].start, 40320);
  EXPECT_EQ(r[1].end, 80640);
  // The records behind the deleted one slide down an index, so the former records 3 and 4 are now
  // 2 and 3.
  EXPECT_EQ(r[2].kind, 8);
  EXPECT_EQ(r[2].start, 3 * kQuarter - 20160);
  EXPECT_EQ(r[2].end, 4 * kQuarter - 20160);
  EXPECT_EQ(r[3].start, 0);
  EXPECT_EQ(r[3].end, 30000);
}

TEST(RemovingTicks, DeletingATempoMarkRebuildsTheTempoMap) {
  ModelFixture f;
  Portee staff = f.Staff();
  AddTempoMark(f.score, staff, 90, 2 * kQuarter);
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, 2 * kQuarter), 90.0f);
  // The range from one to four quarters covers the mark at two quarters. No separate rebuild is
  // called, so ShiftDynamics itself must empty the tempo map, after which the tempo reads 60
  // again.
  ShiftDynamics(staff, kQuarter, 4 * kQuarter);
  EXPECT_EQ(DynamicCount(staff), 0);
  EXPECT_EQ(TempoMapCount(f.score), 0);
  EXPECT_FLOAT_EQ(GetTempoAtTime(f.score, 2 * kQuarter), 60.0f);
}

TEST(RemovingTicks, EffectsStartOrEndAtTheCutAndVanishInsideIt) {
  ModelFixture f;
  Portee staff = f.Staff();
  // The three surviving effects stand first, so the result at index i can be compared with
  // cases[i] after the other two are deleted.
  const struct {
    int32_t start, end, newStart, newEnd;
  } cases[] = {
      {50000, 100000, 40320, 100000 - 20160},  // starts inside
      {0, 50000, 0, 40320},                    // ends inside
      {90000, 120000, 90000 - 20160, 120000 - 20160},
      {40320, 60480, 40320, 40320},  // exactly the range: deleted
      {45000, 55000, 0, 0},          // inside entirely: deleted
  };
  for (const auto& c : cases) {
    int i = NewPorteeEffet(staff);
    Effets(staff)[i].start = c.start;
    Effets(staff)[i].end = c.end;
  }
  ShiftEffets(staff, 40320, 60480);
  ASSERT_EQ(EffetCount(staff), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Effets(staff)[i].start, cases[i].newStart) << i;
    EXPECT_EQ(Effets(staff)[i].end, cases[i].newEnd) << i;
  }
}

TEST(Effects, NewRecordsCopiesAndBadIndexes) {
  ModelFixture f;
  Portee source = f.Staff();
  Portee played = f.Staff();
  int i = NewPorteeEffet(source);
  // This reference is read only before the second effect is added. Later checks fetch the records
  // again, so they don't depend on the storage staying in place.
  const EffetRecord& r = Effets(source)[i];
  EXPECT_EQ(r.valueA, 3);
  EXPECT_EQ(r.flagA, 1);
  EXPECT_EQ(r.valueB, 9);
  EXPECT_EQ(r.flagB, 1);
  Effets(source)[i].owner = 7;
  Effets(source)[i].start = 1000;
  int other = NewPorteeEffet(source);
  Effets(source)[other].owner = 8;

  // Only the effect owned by 7 is copied. The source record is then flagged as copied, which is
  // why the second call adds nothing, and the copy gets the fixed owner -42 in place of 7.
  CopyEffetsToPortee(source, 7, played);
  CopyEffetsToPortee(source, 7, played);  // already copied: nothing more
  ASSERT_EQ(EffetCount(played), 1);
  EXPECT_EQ(Effets(played)[0].owner, -42);
  EXPECT_EQ(Effets(played)[0].ownerDetail, -10);
  // The test sets only the start, 1000, so the end checked here is 101800.
  EXPECT_EQ(Effets(played)[0].end, 1000 + 100800);
  EXPECT_EQ(Effets(source)[0].copied, 1);
  ClearEffetFlags(source);
  EXPECT_EQ(Effets(source)[0].copied, 0);

  DeleteEffet(source, 2);
  DeleteEffet(source, -1);
  EXPECT_EQ(EffetCount(source), 2);
  ASSERT_EQ(MessageCapture::Texts().size(), 2u);
  EXPECT_EQ(MessageCapture::Texts()[0], "BIG_BAD_ERROR NerFXs 1");
}

// A measuring service that gives every glyph code a width of its own and
// notes the font and size it was asked for.
struct GlyphWidths {
  // Member initialisers run before the constructor's body, so saved and previous hold the state
  // from before this object changes anything.
  GraphicsServices saved = gGraphicsServices;
  GrafPort port{};
  GrafPtr previous = GetPort();
  // The replacement service is a lambda without captures, which cannot reach the object. The noted
  // font and size therefore live in static storage.
  static int16_t& Font() {
    static int16_t font;
    return font;
  }
  static int16_t& Size() {
    static int16_t size;
    return size;
  }
  GlyphWidths() {
    OpenPort(&port);
    SetPort(&port);
    // Font 3 and size 9 are values the measuring code has to put back, which the test checks
    // afterwards.
    TextFont(3);
    TextSize(9);
    gGraphicsServices.TextWidth = [](const void* text, int16_t first, int16_t count) -> int16_t {
      Font() = GetPort()->txFont;
      Size() = GetPort()->txSize;
      int16_t width = 0;
      // The remainder plus one lies between 1 and 50, so no glyph measures zero. Code 196 gives 46
      // + 1 = 47.
      for (int i = 0; i < count; ++i) width += static_cast<const uint8_t*>(text)[first + i] % 50 + 1;
      return width;
    };
  }
  ~GlyphWidths() {
    gGraphicsServices = saved;
    // The previous port becomes current before this one is closed, so the current port is never a
    // closed one.
    SetPort(previous);
    ClosePort(&port);
  }
  static int Of(std::vector<uint8_t> codes) {
    int w = 0;
    for (uint8_t c : codes) w += c % 50 + 1;
    return w;
  }
};

TEST(DynamicExtents, GlyphsMeasuredInTheMusicFontAtTheStaffSize) {
  ModelFixture f;
  Portee staff = f.Staff();
  GlyphWidths widths;
  DynamicRecord ff;
  InitDynamicRecord(&ff, 9);
  int16_t extent[4];
  ComputeDynamicExtent(staff, &ff, extent);
  EXPECT_EQ(extent[0], 0);
  EXPECT_EQ(extent[1], 0);
  EXPECT_EQ(extent[2], 20);
  // The width is 47 for the glyph plus a margin of 12, 59 in all.
  EXPECT_EQ(extent[3], GlyphWidths::Of({196}) + 12);
  EXPECT_EQ(GlyphWidths::Font(), static_cast<int16_t>(kMusicFontId));
  EXPECT_EQ(GlyphWidths::Size(), 72);
  // The port's own font is back.
  EXPECT_EQ(GetPort()->txFont, 3);
  EXPECT_EQ(GetPort()->txSize, 9);

  const struct {
    int32_t kind;
    int width;
  } cases[] = {
      {1, 0},
      {12, GlyphWidths::Of({0x66, 0x7A})},
      {16, GlyphWidths::Of({122, 102, 83})},
      {33, GlyphWidths::Of({0xF3, 0x66, 0x7A})},
      {0, 0},
      {22, 0},
  };
  // Hairpins, kind 0 and the tempo mark have no glyphs and measure 0. Several glyphs add up: 0x66
  // and 0x7A give 3 + 23 = 26.
  for (const auto& c : cases) EXPECT_EQ(GetDynamicGlyphWidth(staff, c.kind), c.width) << c.kind;
  // Kind 18 is wider than its glyph by a gap whose size is not fixed here, only that it is at
  // least 1. Kind 20 must contain the same gap once.
  int gap = GetDynamicGlyphWidth(staff, 18) - GlyphWidths::Of({195});
  EXPECT_GE(gap, 1);
  EXPECT_EQ(GetDynamicGlyphWidth(staff, 20), GlyphWidths::Of({193, 176}) + gap);

  // A staff at twice the size: height and margin scale with it.
  (*staff)->musicSize = 144;
  ComputeDynamicExtent(staff, &ff, extent);
  EXPECT_EQ(extent[2], 40);
  EXPECT_EQ(extent[3], GlyphWidths::Of({196}) + 24);
  EXPECT_EQ(GlyphWidths::Size(), 144);

  DynamicRecord hairpin;
  InitDynamicRecord(&hairpin, kDynamicDiminuendo);
  // A hairpin has a fixed extent of 12 by 50, and the null staff shows that none is needed to
  // compute it.
  ComputeDynamicExtent(nullptr, &hairpin, extent);
  EXPECT_EQ(extent[2], 12);
  EXPECT_EQ(extent[3], 50);
}

TEST(DynamicAnchors, RecordsFollowTheirObjectThroughAChange) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}});
  Portee staff = f.Staff();
  for (int i = 0; i < 4; ++i) {
    PorteeObjet o = ModelFixture::Note(60 + i, kQuarter);
    ASSERT_GE(AddObjet(staff, &o, i * kQuarter), 0);
  }
  int onObject = Add(staff, 5, kQuarter, 2 * kQuarter);
  int between = Add(staff, kDynamicCrescendo, 2 * kQuarter + 10080, 3 * kQuarter);
  int effet = NewPorteeEffet(staff);
  Effets(staff)[effet].start = 3 * kQuarter;
  Effets(staff)[effet].end = 3 * kQuarter + 500;

  // The snapshot has to be taken while the notes are still at their old places. It ties each
  // record to an object, and the restore reads the new start from where that object has gone.
  PreserveObjetsPartitionAvantChangement(f.score);
  // The record starts 10080 ticks after the note at two quarters, and this distance is what must
  // survive the change.
  EXPECT_EQ(Dynamics(staff)[between].anchorOffset, 10080);
  // Two quarters open in front of the notes.
  ASSERT_TRUE(InsertFillerObjets(staff, 0, 1, 2 * kQuarter));
  RestaureObjetsPartitionApresChangement(f.score);

  EXPECT_EQ(Dynamics(staff)[onObject].start, 3 * kQuarter);
  EXPECT_EQ(Dynamics(staff)[onObject].end, 4 * kQuarter);
  // The anchor note moved from two quarters to four, and the offset of 10080 is added again. The
  // end moves by the same two quarters, so the length is kept.
  EXPECT_EQ(Dynamics(staff)[between].start, 4 * kQuarter + 10080);
  EXPECT_EQ(Dynamics(staff)[between].end, 5 * kQuarter);
  EXPECT_EQ(Effets(staff)[effet].start, 5 * kQuarter);
  EXPECT_EQ(Effets(staff)[effet].end, 5 * kQuarter + 500);
}

}  // namespace dynamics_records_test
