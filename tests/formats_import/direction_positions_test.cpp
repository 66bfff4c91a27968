// Where directions, notations and chord symbols stand: ticks moved by the
// offset of their direction or harmony, heights in the staff's units, and
// page positions measured down from the top of the page.
#include <gtest/gtest.h>

#include <string>

#include "engine/model/dynamics_records.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/directions.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/layout_tables.h"
#include "tests/formats_import/note_pass_support.h"
#include "tests/formats_import/xml_test_support.h"

namespace direction_positions_test {

MusicXMLNode* First(const Tree& tree, const char* path) {
  int32_t count = 0;
  MusicXMLNode** found = QueryXMLTree(tree.get(), path, &count);
  MusicXMLNode* node = count > 0 ? found[0] : nullptr;
  if (found) DisposePtr(found);
  return node;
}

TEST(DirectionPositions, OffsetsOfDirectionsAndHarmonyMoveTheTick) {
  const struct {
    const char* xml;
    const char* path;
    int32_t divisions;
    int32_t placement;
    float tick;
    float y;
  } cases[] = {
      {"<direction><direction-type><words>a</words></direction-type><offset>-2</offset></direction>", "@words", 4, 1,
       1000 - 20160, -48},
      {"<direction><direction-type><words default-y='20'>a</words></direction-type><offset>1.5</offset></direction>",
       "@words", 2, 0, 1000 + 30240, -48},
      {"<harmony><offset>4</offset></harmony>", "@harmony", 4, 0, 1000 + 40320, 16},
      {"<direction><direction-type><words>a</words></direction-type><offset>2</offset></direction>", "@words", 0, 0,
       1000, 16},  // no divisions: no move
      {"<note><notations><dynamics relative-y='-10'/></notations><offset>4</offset></note>", "@dynamics", 4, 1, 1000,
       -40},  // a notation takes no offset; relative-y from the placement's height
      {"<direction><direction-type><words default-y='1e38'>a</words></direction-type><offset>1e38</offset></direction>",
       "@words", 1, 0, 1000, 16},  // numbers out of range count as not given
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    Tree tree = ParseText(c.xml);
    ASSERT_TRUE(tree);
    MusicXMLNode* element = First(tree, c.path);
    ASSERT_NE(element, nullptr);
    float tick = 0, y = 0, offset = -1;
    ReadPosition(element, nullptr, -1, 1000, c.divisions, &tick, &y, c.placement, &offset);
    EXPECT_FLOAT_EQ(tick, c.tick);
    EXPECT_FLOAT_EQ(y, c.y);
    EXPECT_EQ(offset, 0);
  }
}

TEST(DirectionPositions, PagePositionsAreMeasuredDownFromThePagesTop) {
  MusicDocument document{};
  ResetImportTables(&document);
  Tree defaults = ParseText(
      "<score-partwise><defaults><page-layout><page-height>1980</page-height>"
      "<page-margins type='even'><left-margin>100</left-margin><top-margin>200</top-margin></page-margins>"
      "</page-layout></defaults></score-partwise>");
  ReadMusicXMLDefaults(defaults.get());
  const struct {
    const char* xml;
    float x;
    float y;
  } cases[] = {
      {"<credit-image default-x='100' default-y='200'/>", 15, 297 - 30},
      {"<credit-image/>", 0, 297},
      {"<credit-image default-x='-40' default-y='1980'/>", -6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    Tree tree = ParseText(c.xml);
    float x = -1, y = -1;
    ReadPageXY(1, First(tree, "@credit-image"), &x, &y);
    EXPECT_NEAR(x, c.x, 1e-3);
    EXPECT_NEAR(y, c.y, 1e-3);
  }
  // The margins of the page number's parity.
  float height = 0, left = 0, top = 0;
  GetImportedPageFrame(2, &height, &left, &top);
  EXPECT_NEAR(height, 297, 1e-3);
  EXPECT_NEAR(left, 15, 1e-3);
  EXPECT_NEAR(top, 30, 1e-3);
  GetImportedPageFrame(3, &height, &left, &top);
  EXPECT_NEAR(left, 5, 1e-3);
  EXPECT_NEAR(top, 5, 1e-3);
  ResetImportTables(nullptr);
}

struct NotePositions : ImportedNotes {};

TEST_F(NotePositions, ANotesDynamicsStandByTheNoteAndShiftByItsRelativeX) {
  // C5 on a treble staff stands three steps below the top line.
  ASSERT_TRUE(Import(PartScore(
      {NoteText("C", 5, 16, "<notations><dynamics relative-y='20' relative-x='10'><p/></dynamics></notations>")},
      "<clef><sign>G</sign><line>2</line></clef>")));
  ASSERT_EQ(DynamicCount(Staff(0)), 1);
  const DynamicRecord r = Dynamics(Staff(0))[0];
  EXPECT_EQ(r.top, -(-3 + 2 + 4) * 8 - 8);
  // 10 tenths on a staff of 40 tenths at 0.15 mm: 6 x 6 mm in points / 14.4.
  EXPECT_EQ(r.startXOffset, 7);
  EXPECT_EQ(r.endXOffset, 7);
}

}  // namespace direction_positions_test
