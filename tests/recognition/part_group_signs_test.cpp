// Signs left of a system made into part groups: the system beside the
// sign, the staves its two ends reach, half braces and bracket hooks
// joined into one sign, and the lines that are the system's own.
#include <gtest/gtest.h>

#include "recognition/partgroups/part_group_lists.h"
#include "recognition/partgroups/part_groups.h"
#include "tests/recognition/staff_page.h"

namespace part_group_signs_test {

struct Sign {
  FloatRect box;
  int32_t kind;
  bool made;
};

struct Group {
  int32_t kind, first, last;
  bool operator==(const Group& o) const { return kind == o.kind && first == o.first && last == o.last; }
};

std::ostream& operator<<(std::ostream& out, const Group& g) {
  return out << "{" << g.kind << ", " << g.first << ", " << g.last << "}";
}

struct SignCase {
  const char* name;
  std::vector<Sign> signs;
  std::vector<Group> expected;
};

// Four staves in one system, spacing 10: staff tops 100, 200, 300, 400,
// bottoms 140, 240, 340, 440; staves start at x = 100.
const float kMid = (StaffBottom(0) + StaffTop(1)) / 2;  // 170
const SignCase kSignCases[] = {
    {"a brace over staves 0 and 1",
     {{{80, 98, 95, 242}, PART_GROUP_BRACE, true}},
     {{PART_GROUP_BRACE, 0, 1}}},
    {"an upper and a lower half brace meeting within half a spacing",
     {{{80, 98, 95, kMid}, PART_GROUP_BRACE_OPEN, true}, {{81, kMid + 4, 95, 242}, PART_GROUP_BRACE_CLOSE, true}},
     {{PART_GROUP_BRACE, 0, 1}}},
    {"the lower half brace met first",
     {{{81, kMid + 4, 95, 242}, PART_GROUP_BRACE_CLOSE, true}, {{80, 98, 95, kMid}, PART_GROUP_BRACE_OPEN, true}},
     {{PART_GROUP_BRACE, 0, 1}}},
    {"half braces a spacing apart stay halves",
     {{{80, 98, 95, kMid}, PART_GROUP_BRACE_OPEN, true}, {{80, kMid + 10, 95, 242}, PART_GROUP_BRACE_CLOSE, true}},
     {{PART_GROUP_BRACE_OPEN, 0, 3}, {PART_GROUP_BRACE_CLOSE, 0, 1}}},
    {"half braces three spacings apart sideways stay halves",
     {{{60, 98, 75, kMid}, PART_GROUP_BRACE_OPEN, true}, {{90, kMid + 2, 99, 242}, PART_GROUP_BRACE_CLOSE, true}},
     {{PART_GROUP_BRACE_OPEN, 0, 3}, {PART_GROUP_BRACE_CLOSE, 0, 1}}},
    {"bracket hooks join whatever their distance sideways",
     {{{60, 95, 75, 105}, PART_GROUP_BRACKET_OPEN, true}, {{90, 335, 99, 345}, PART_GROUP_BRACKET_CLOSE, true}},
     {{PART_GROUP_BRACKET, 0, 2}}},
    {"bracket hooks just beyond the end staves, outside the system",
     {{{85, 85, 99, 99}, PART_GROUP_BRACKET_OPEN, true}, {{85, 441, 99, 455}, PART_GROUP_BRACKET_CLOSE, true}},
     {{PART_GROUP_BRACKET, 0, 3}}},
    {"a hook more than a spacing beyond the system",
     {{{85, 75, 99, 89}, PART_GROUP_BRACKET_OPEN, false}},
     {}},
    {"a bracket's bottom hook above its top hook is no partner",
     {{{60, 295, 75, 305}, PART_GROUP_BRACKET_OPEN, true}, {{90, 235, 99, 245}, PART_GROUP_BRACKET_CLOSE, true}},
     {{PART_GROUP_BRACKET_OPEN, 2, 3}, {PART_GROUP_BRACKET_CLOSE, 0, 1}}},
    {"a line over every staff of the system is the system's own",
     {{{97, 100, 98, 440}, PART_GROUP_LINE, false}},
     {}},
    {"a line over some of the staves, seen twice",
     {{{97, 200, 98, 340}, PART_GROUP_LINE, true}, {{96, 201, 97, 339}, PART_GROUP_LINE, true}},
     {{PART_GROUP_LINE, 1, 2}}},
    {"a sign reaching one staff",
     {{{80, 298, 95, 342}, PART_GROUP_BRACE, false}},
     {}},
    {"the same bracket twice",
     {{{85, 98, 95, 342}, PART_GROUP_BRACKET, true}, {{85, 98, 95, 342}, PART_GROUP_BRACKET, true}},
     {{PART_GROUP_BRACKET, 0, 2}}},
    {"a sign below every system",
     {{{80, 600, 95, 800}, PART_GROUP_BRACE, false}},
     {}},
    {"a sign right of the system's start",
     {{{150, 98, 160, 242}, PART_GROUP_BRACE, false}},
     {}},
    {"a sign far left of every staff",
     {{{-300, 98, -290, 242}, PART_GROUP_BRACE, false}},
     {}},
    {"ends near no staff",
     {{{80, 160, 95, 260}, PART_GROUP_BRACKET, false}},
     {}},
    {"no kind", {{{80, 98, 95, 242}, kNoPartGroup, false}}, {}},
};

std::vector<Group> Groups(Handle groups) {
  std::vector<Group> result;
  for (long i = 0; i < CountPartGroups(groups); ++i) {
    const RecPartGroup& g = *PartGroupAt(groups, i);
    result.push_back({g.kind, g.firstStaff, g.lastStaff});
  }
  return result;
}

class PartGroupSigns : public StaffPage, public testing::WithParamInterface<SignCase> {};

TEST_P(PartGroupSigns, BecomeGroupsOfTheStavesTheyReach) {
  const SignCase& c = GetParam();
  AddPage(4);
  SetSystems(0, {{0, 3}});
  for (const Sign& sign : c.signs)
    EXPECT_EQ(AddPartGroupFromObject(page_(), sign.box, sign.kind, 7), sign.made) << c.name;
  EXPECT_EQ(Groups(SystemAt(page_()->systems, 0)->partGroups), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, PartGroupSigns, testing::ValuesIn(kSignCases));

TEST(PartGroupKinds, FollowTheSymbolCodes) {
  const std::pair<int32_t, int32_t> cases[] = {
      {896, PART_GROUP_BRACE},          {897, PART_GROUP_BRACKET},      {4096, PART_GROUP_LINE},
      {894, PART_GROUP_BRACE_OPEN},     {895, PART_GROUP_BRACE_CLOSE},  {264, PART_GROUP_BRACKET_OPEN},
      {74, PART_GROUP_BRACKET_OPEN},    {263, PART_GROUP_BRACKET_CLOSE}, {0, kNoPartGroup},
      {898, kNoPartGroup},              {0x7FFF, kNoPartGroup},
  };
  for (const auto& [code, kind] : cases) EXPECT_EQ(PartGroupKindOfCode(code), kind) << code;
}

// The page pass over the objects a PDF draws them with.
class PartGroupObjects : public StaffPage {
 protected:
  void SetUp() override {
    StaffPage::SetUp();
    AddPage(4);
    SetSystems(0, {{0, 3}});
  }
  void AddFrame(FloatRect r, int32_t drawMode, uint16_t grey) {
    PDFObject* o = AddObject(0, PDF_FRAME);
    o->frame = {drawMode, r.left, r.top, r.right, r.bottom, 1, 0, 0, grey, grey, grey};
  }
  void AddImage(FloatRect box, int32_t code) {
    RecImage image;
    std::memset(&image, 0, sizeof image);
    image.identification.symbolCode = code;
    ASSERT_TRUE(AppendRecord(&document_->images, &image, sizeof image));
    PDFObject* o = AddObject(0, PDF_IMAGE);
    o->image.box = box;
    o->image.imageIndex = static_cast<int32_t>(CountHandleRecords(document_->images, sizeof(RecImage)) - 1);
  }
  Handle groups() { return SystemAt(page_()->systems, 0)->partGroups; }
};

TEST_F(PartGroupObjects, FramesImagesPathsAndActiveLinesMakeGroups) {
  AddFrame({90, 200, 94, 340}, FILL, 0);           // thick: staves 1 to 2
  AddFrame({90, 100, 94, 240}, CLIP, 0);           // a clip, never a sign
  AddFrame({90, 300, 94, 440}, FILL, 65535);       // white
  AddFrame({93, 100, 94, 240}, FILL, 0);           // thinner than 0.3 spacing
  AddImage({80, 95, 92, 245}, 896);                // a brace image over staves 0 and 1
  PDFObject* path = AddObject(0, PDF_PATH);           // a thick upright path over staves 2 and 3
  path->path.pathIndex = -1;
  path->path.box = {85, 300, 89, 440};
  AddVerticalLine(0, 97, 100, 340, 41);            // an active line over staves 0 to 2
  AddVerticalLine(0, 98, 100, 440, 42);            // the system's own line
  DetectPartGroups(document_, page_());
  EXPECT_EQ(Groups(groups()), (std::vector<Group>{{PART_GROUP_BRACE, 0, 1},
                                                  {PART_GROUP_LINE, 1, 2},
                                                  {PART_GROUP_LINE, 2, 3},
                                                  {PART_GROUP_LINE, 0, 2}}));
  EXPECT_EQ(ObjectAt(page_()->objects, 5)->enabled, 0) << "the path taken as a sign";
  EXPECT_EQ(ObjectAt(page_()->objects, 0)->enabled, 1) << "frames stay";
  EXPECT_EQ(LineAt(page_()->verticalLines, 0)->active, 0);
  EXPECT_EQ(LineAt(page_()->verticalLines, 1)->active, 1);
  EXPECT_EQ(PartGroupAt(groups(), 0)->uniqueId, ObjectAt(page_()->objects, 4)->pdfIndex);
  EXPECT_FLOAT_EQ(PartGroupAt(groups(), 0)->offsetX, 80 - kStaffLeft);
  EXPECT_EQ(PartGroupAt(groups(), 3)->uniqueId, 41);
}

TEST_F(PartGroupObjects, ASignBesideNoSystemKeepsItsObject) {
  PDFObject* path = AddObject(0, PDF_PATH);
  path->path.pathIndex = -1;
  path->path.box = {85, 900, 89, 1100};
  DetectPartGroups(document_, page_());
  EXPECT_EQ(CountPartGroups(groups()), 0);
  EXPECT_EQ(ObjectAt(page_()->objects, 0)->enabled, 1);
}

}  // namespace part_group_signs_test
