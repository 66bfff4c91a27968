// The inverse colour table and its cache file: written once, read on the
// next run, rewritten when its version is wrong, never half written.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"

namespace colors_inverse_table_test {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

const uint8_t* Cells() { return reinterpret_cast<uint8_t*>(*InverseColorTable) + 6; }

class InverseTable : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    folder_ = NewTestFolder();
    ASSERT_FALSE(folder_.empty());
    cache_ = folder_ + "/InverseColorTable.cfg";
    ForgetInverseColorTable();
  }
  // Later tests get a freshly computed table: never the user's
  // preferences, nor a cache or cells these tests have edited.
  void TearDown() override { UseComputedInverseTable(); }
  std::string folder_, cache_;
};

TEST_F(InverseTable, FirstRunComputesAndWritesTheCache) {
  EXPECT_FALSE(LoadInverseColorTableIn(folder_.c_str()));
  std::vector<uint8_t> file = ReadAll(cache_);
  ASSERT_EQ(file.size(), 32772u);
  EXPECT_EQ(file[0], 0x00);
  EXPECT_EQ(file[1], 0x00);
  EXPECT_EQ(file[2], 0x01);
  EXPECT_EQ(file[3], 0x00);
  EXPECT_TRUE(std::equal(file.begin() + 4, file.end(), Cells()));
  // The table's own header: the standard table's seed and 5 bits.
  int32_t seed;
  int16_t bits;
  std::memcpy(&seed, *InverseColorTable, 4);
  std::memcpy(&bits, *InverseColorTable + 4, 2);
  EXPECT_EQ(seed, 598);
  EXPECT_EQ(bits, 5);
  EXPECT_EQ(GetHandleSize(InverseColorTable), 32776);
  // Only the cache is left behind: the temporary file was renamed.
  EXPECT_EQ(Names(folder_), std::vector<std::string>{"InverseColorTable.cfg"});
}

TEST_F(InverseTable, NextRunReadsTheCache) {
  LoadInverseColorTableIn(folder_.c_str());
  std::vector<uint8_t> file = ReadAll(cache_);
  RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  int32_t cell = InverseTableCell(&white);
  EXPECT_EQ(file[4 + cell], 215);
  file[4 + cell] = 7;  // a value the hue rule would never give
  WriteAll(cache_, file);
  ForgetInverseColorTable();
  EXPECT_TRUE(LoadInverseColorTableIn(folder_.c_str()));
  EXPECT_EQ(Cells()[cell], 7);
}

TEST_F(InverseTable, WrongVersionIsIgnoredAndRewritten) {
  std::vector<uint8_t> bad(32772, 9);
  bad[0] = 0, bad[1] = 0, bad[2] = 1, bad[3] = 1;
  WriteAll(cache_, bad);
  EXPECT_FALSE(LoadInverseColorTableIn(folder_.c_str()));
  std::vector<uint8_t> file = ReadAll(cache_);
  ASSERT_EQ(file.size(), 32772u);
  EXPECT_EQ(file[3], 0x00);
  EXPECT_NE(file[4], 9);
}

TEST_F(InverseTable, ShortCacheReadsAsWhiteIndexPastItsEnd) {
  std::vector<uint8_t> shortFile = {0, 0, 1, 0, 1, 2, 3};
  WriteAll(cache_, shortFile);
  EXPECT_TRUE(LoadInverseColorTableIn(folder_.c_str()));
  EXPECT_EQ(Cells()[0], 1);
  EXPECT_EQ(Cells()[2], 3);
  EXPECT_EQ(Cells()[3], 255);
  EXPECT_EQ(Cells()[32767], 255);
}

TEST_F(InverseTable, OldCacheOfTheSameVersionIsDeleted) {
  WriteAll(folder_ + "/InvTable.cfg", {0, 0, 1, 0, 5});
  WriteAll(folder_ + "/Other.cfg", {0, 0, 1, 0, 5});
  LoadInverseColorTableIn(folder_.c_str());
  std::vector<std::string> names = Names(folder_);
  EXPECT_EQ(std::count(names.begin(), names.end(), "InvTable.cfg"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Other.cfg"), 1);
}

TEST_F(InverseTable, MissingFolderStillGivesATable) {
  EXPECT_FALSE(LoadInverseColorTableIn((folder_ + "/absent/deeper").c_str()));
  RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  EXPECT_EQ(Cells()[InverseTableCell(&white)], 215);
}

TEST_F(InverseTable, Color2IndexReadsTheCellAndCachesTheLastColour) {
  LoadInverseColorTableIn(folder_.c_str());
  GWorldPtr world = NewGWorld(2, 2, 24);
  GrafPtr saved = GetPort();
  SetPort(world);
  RGBColor c{0x3333, 0x6666, 0x9999};
  int32_t expected = Cells()[InverseTableCell(&c)];
  EXPECT_EQ(Color2Index(&c), expected);
  // The cell index: red slowest, 5 bits each.
  EXPECT_EQ(InverseTableCell(&c), (6 << 10) + (12 << 5) + 19);
  (reinterpret_cast<uint8_t*>(*InverseColorTable) + 6)[InverseTableCell(&c)] = uint8_t(expected + 1);
  EXPECT_EQ(Color2Index(&c), expected);  // the same colour hits the one-entry cache
  SetPort(saved);
  DisposeGWorld(world);
}

}  // namespace colors_inverse_table_test
