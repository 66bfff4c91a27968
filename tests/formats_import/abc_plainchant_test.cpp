// ABC tunes on a Do or Fa clef: the staff becomes a plainchant staff whose
// notes sound an octave below their letters, each of the fixed length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/layout/score_layout.h"
#include "tests/formats_import/abc_test_support.h"

namespace abc_plainchant_test {

using abc_test_support::ABCImport;

struct ChantImport : ABCImport {
  void SetUp() override {
    ABCImport::SetUp();
    InstallLayoutServices();
  }
  void TearDown() override {
    ABCImport::TearDown();
    SetPorteeLayoutServices(PorteeLayoutServices{});
  }
};

TEST_F(ChantImport, ADohOrFaClefMakesAPlainchantStaff) {
  const struct {
    const char* key;
    const char* directive;
    int32_t kind;
    std::vector<int> pitches;
    std::vector<int32_t> durations;
  } cases[] = {
      {"C Doh2", "", kPorteeVoice, {60, 62}, {20160, 20160}},
      {"C Doh4", "", kPorteeVoice, {60, 62}, {20160, 20160}},
      {"C Fa3", "", kPorteeVoice, {60, 62}, {20160, 20160}},
      {"C clef=bass", "", kPorteeNormal, {72, 74}, {20160, 20160}},
      {"C", "%%STAVE 9 'Chant'\n", kPorteeVoice, {60, 62}, {20160, 20160}},
      {"C", "", kPorteeNormal, {72, 74}, {20160, 20160}},
  };
  for (const auto& c : cases) {
    FreeMusicDocument(&document);
    document = MusicDocument{};
    ASSERT_TRUE(Import(std::string("X:1\nT:Chant\nM:4/4\nL:1/8\nK:") + c.key + "\n" + c.directive + "c d|\n"))
        << c.key;
    EXPECT_EQ((*Staff(0))->kind, c.kind) << c.key << " " << c.directive;
    EXPECT_EQ(Pitches(), c.pitches) << c.key << " " << c.directive;
    EXPECT_EQ(Durations(), c.durations) << c.key << " " << c.directive;
  }
}

TEST_F(ChantImport, SlurredGroupsBecomeNeumes) {
  ASSERT_TRUE(Import("X:1\nT:Chant\nM:4/4\nL:1/8\nK:C Doh2\n(cdc)(ed)(gfe)|\n"));
  Portee staff = Staff(0);
  ASSERT_EQ((*staff)->objectCount, 8);
  int32_t left = INT32_MIN;
  for (int i = 0; i < 3; ++i) {
    int32_t box[4] = {0, 0, 0, 0};
    ASSERT_EQ((*staff)->handlers.objetBoxProc(staff, i, box), 1) << i;
    EXPECT_GT(box[0], left) << i;
    left = box[0];
  }
  NeumeGroup g;
  EXPECT_EQ(BuildNeumeGroup(staff, ::Objets(staff), 3, 8, 0, &g), 5);
  EXPECT_EQ(g.count, 2);
  EXPECT_EQ(g.shape, 3);
}

}  // namespace abc_plainchant_test
