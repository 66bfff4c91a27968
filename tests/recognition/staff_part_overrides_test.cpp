// The parts the user forced on staves: looked up by page and staff on every
// page before the matching, anything else clearing an earlier choice.
#include "recognition/parts/staff_matching.h"
#include "tests/recognition/staff_page.h"

namespace staff_part_overrides_test {

class StaffPartOverrides : public StaffPage {
 protected:
  void AddCorrection(int32_t key, int32_t kind, int32_t value) {
    CorrectionRecord record{key, kind, value, 0};
    ASSERT_TRUE(AppendRecord(&document_->corrections, &record, sizeof record));
  }
  std::vector<int16_t> ForcedParts(long page) {
    std::vector<int16_t> parts;
    for (long i = 0; i < CountStaves(page_(page)->staves); ++i)
      parts.push_back(StaffAt(page_(page)->staves, i)->forcedPart);
    return parts;
  }
};

TEST_F(StaffPartOverrides, EveryStaffTakesItsForcedPartOrNone) {
  AddPage(3);
  AddPage(2);
  for (long p = 0; p < 2; ++p)
    for (long i = 0; i < CountStaves(page_(p)->staves); ++i) {
      StaffAt(page_(p)->staves, i)->forcedPart = 7;  // left by an earlier run
      StaffAt(page_(p)->staves, i)->edited = 1;
    }
  AddCorrection(1, kCorrectionStaffPart, 4);
  AddCorrection(1001, kCorrectionStaffPart, 0);
  AddCorrection(2, kCorrectionSplitSystem, 3);        // another kind
  AddCorrection(2, kCorrectionStaffPart, 70000);      // beyond any staff's part
  AddCorrection(1000, kCorrectionStaffPart, -5);
  ApplyStaffPartOverrides(document_);
  EXPECT_EQ(ForcedParts(0), (std::vector<int16_t>{-1, 4, -1}));
  EXPECT_EQ(ForcedParts(1), (std::vector<int16_t>{-1, 0}));
  for (long p = 0; p < 2; ++p)
    for (long i = 0; i < CountStaves(page_(p)->staves); ++i) EXPECT_EQ(StaffAt(page_(p)->staves, i)->edited, 0);
}

}  // namespace staff_part_overrides_test
