// The table of tuning parameters: its keys, defaults and ranges, and the
// live values that recognition and the capture read.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "recognition/tuning_parameters.h"
#include "tuning_test_support.h"

namespace tuning_parameter_table_test {

// Checks the constant table kExpertParameterTable and the two functions that hand out its values.
// Sample rows fix keys, defaults, ranges and panes by plain index, and loops over the whole table
// check that keys are distinct and defaults lie in range. SetDefaultExpertParameters must copy
// every default, and GetTuningParameterValue must read the live array, not the table.
TEST(TuningParameterTable, HoldsOneHundredAndNineteenParametersWithDistinctKeys) {
  EXPECT_EQ(kExpertParameterCount, 119);
  // A set keeps one copy of equal keys, so a repeated key would leave fewer than 119.
  std::set<std::string> keys;
  for (const ExpertParameterInfo& info : kExpertParameterTable) keys.insert(info.key);
  EXPECT_EQ(keys.size(), 119u);
}

struct TableRow {
  int index;
  const char* key;
  float defaultValue, minimum, maximum;
  int pane;
};

TEST(TuningParameterTable, GivesEachParameterItsKeyDefaultAndRange) {
  // The indexes are plain numbers, not the enum names, so a row that is inserted, removed or moved
  // shows up here.
  const TableRow rows[] = {
      {0, "MailleXLigne", 1.6f, 0.01f, 4.f, 0},
      {9, "ImprecisionHorizRechercheSysteme", 40.f, 0.f, 100.f, 3},
      {14, "InterligneMaximale", 80.f, 10.f, 200.f, 1},
      {49, "HauteurMinTexteTuplet", 0.9f, 0.01f, 5.f, 12},
      {59, "TailleMinVertTenuto", 0.01f, 0.01f, 10.f, 14},
      {67, "HauteurMinCoule", 0.001f, 0.f, 10.f, 16},
      {81, "RatioPoliceMusicale", 0.25f, 0.f, 1.f, 19},
      {94, "RatioCorrespondanceNotesParolesPartagees", 0.88f, 0.f, 1.f, 22},
      {116, "TailleMaxImage", 300.f, 0.f, 1000.f, 29},
      {118, "TailleMinImageExport", 16.f, 0.f, 200.f, 29},
  };
  for (const TableRow& row : rows) {
    SCOPED_TRACE(row.key);
    const ExpertParameterInfo& info = kExpertParameterTable[row.index];
    EXPECT_STREQ(info.key, row.key);
    EXPECT_EQ(info.defaultValue, row.defaultValue);
    EXPECT_EQ(info.minimum, row.minimum);
    EXPECT_EQ(info.maximum, row.maximum);
    EXPECT_EQ(info.pane, row.pane);
  }
  // These tie the enum to the table: each constant must index the row that carries its own name,
  // here 14 and the last row, 118.
  EXPECT_EQ(kExpertParameterTable[InterligneMaximale].key, std::string("InterligneMaximale"));
  EXPECT_EQ(kExpertParameterTable[TailleMinImageExport].key, std::string("TailleMinImageExport"));
}

TEST(TuningParameterTable, DefaultsAreTheNearestSinglePrecisionValuesAndLieInTheirRanges) {
  uint32_t bits;
  std::memcpy(&bits, &kExpertParameterTable[MailleXLigne].defaultValue, sizeof bits);
  // The bits of 1.6f, the float nearest to 1.6. A default computed or rounded another way could
  // differ in the last bit and still print as 1.6.
  EXPECT_EQ(bits, 0x3FCCCCCDu);
  for (const ExpertParameterInfo& info : kExpertParameterTable) {
    SCOPED_TRACE(info.key);
    // Both ends are allowed: the default of TailleMinVertTenuto, 0.01, is also its minimum.
    EXPECT_LE(info.minimum, info.defaultValue);
    EXPECT_LE(info.defaultValue, info.maximum);
  }
}

TEST(TuningParameterTable, SetDefaultsFillsEveryValue) {
  ExpertParameters values;
  // The array starts without defined values, so this gives an entry the call might skip a known
  // wrong value.
  values.fill(-1.f);
  SetDefaultExpertParameters(&values);
  for (int i = 0; i < kExpertParameterCount; ++i)
    EXPECT_EQ(values[i], kExpertParameterTable[i].defaultValue) << kExpertParameterTable[i].key;
}

// This test changes the live values, so it needs the fixture that puts them back; the tests above
// leave them alone.
class TuningHook : public TuningTest {};

TEST_F(TuningHook, GivesTheLiveValueAndTheCallersDefaultOutsideTheTable) {
  // Differs from the default 0.25, so the result shows that the live value is read.
  gExpertParameters[RatioPoliceMusicale] = 0.5f;
  EXPECT_EQ(GetTuningParameterValue(RatioPoliceMusicale, 9.f), 0.5f);
  EXPECT_EQ(GetTuningParameterValue(TailleMaxImage, 9.f), 300.f);
  EXPECT_EQ(GetTuningParameterValue(-1, 9.f), 9.f);
  // 119 is one past the last index, 118, and like -1 it gives back the caller's 9.
  EXPECT_EQ(GetTuningParameterValue(119, 9.f), 9.f);
}

}  // namespace tuning_parameter_table_test
