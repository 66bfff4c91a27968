// Font files: family and style from the name table, malformed and truncated
// files, and the private music font.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fonts_table.h"
#include "tests/toolbox_graphics/fonts_test_support.h"

namespace fonts_files_test {

// Font files store numbers with the high byte first, whatever the machine's own order. Put32
// builds on this by writing the high half first.
void Put16(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back(uint8_t(v >> 8));
  b->push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>* b, uint32_t v) {
  Put16(b, uint16_t(v >> 16));
  Put16(b, uint16_t(v));
}

// The platform decides how FontWithNames encodes the text, so the same ASCII string can test both
// encodings.
struct NameRecord {
  uint16_t platform, nameId;
  std::string text;  // ASCII; UTF-16BE for platforms 0 and 3
};

// A font file with one table, "name", holding the records.
std::vector<uint8_t> FontWithNames(const std::vector<NameRecord>& records) {
  std::vector<uint8_t> storage;
  std::vector<uint8_t> name;
  Put16(&name, 0);
  Put16(&name, uint16_t(records.size()));
  // Where the strings begin: a 6-byte header plus 12 bytes per record, so 42 for three records.
  Put16(&name, uint16_t(6 + 12 * records.size()));
  for (const NameRecord& r : records) {
    std::vector<uint8_t> bytes;
    for (char c : r.text) {
      // UTF-16BE writes an ASCII letter as a zero byte and the letter, so "Bold" takes 8 bytes
      // instead of 4. The length written below counts bytes, not letters.
      if (r.platform == 0 || r.platform == 3) bytes.push_back(0);
      bytes.push_back(uint8_t(c));
    }
    Put16(&name, r.platform);
    Put16(&name, 1);
    Put16(&name, 0x409);
    Put16(&name, r.nameId);
    Put16(&name, uint16_t(bytes.size()));
    // The offset is relative to the string storage and must be taken before this record's bytes
    // are appended, or it would point past them.
    Put16(&name, uint16_t(storage.size()));
    storage.insert(storage.end(), bytes.begin(), bytes.end());
  }
  name.insert(name.end(), storage.begin(), storage.end());
  std::vector<uint8_t> file;
  Put32(&file, 0x00010000);
  Put16(&file, 1);   // numTables
  // For one table the search fields are fixed: searchRange is 16 x 1, entrySelector is 0 and
  // rangeShift is 16 - 16 = 0. MalformedDirectoriesAreRefused breaks them one at a time.
  Put16(&file, 16);  // searchRange
  Put16(&file, 0);   // entrySelector
  Put16(&file, 0);   // rangeShift
  Put32(&file, 0x6E616D65);
  // The table checksum is left 0, so these files are readable only as long as the reader does not
  // insist on it.
  Put32(&file, 0);
  // The table follows the 12-byte file header and its single 16-byte directory entry, at offset
  // 28.
  Put32(&file, 12 + 16);
  Put32(&file, uint32_t(name.size()));
  file.insert(file.end(), name.begin(), name.end());
  return file;
}

// Replaces a file of the same name. The stream closes on return, so the bytes are written out
// before the caller opens the path.
std::string WriteTemp(const std::string& folder, const char* fileName,
                      const std::vector<uint8_t>& bytes) {
  std::string path = folder + "/" + fileName;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// Gives an empty vector when the file cannot be opened.
std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

using FontFiles = FontTableTest;

TEST_F(FontFiles, FamilyAndStyleFromTheNameTable) {
  std::string folder = NewTestFolder();
  const struct {
    std::vector<NameRecord> records;
    bool ok;
    const char* family;
    // Style bits add up over the records and the words match in either case: bold 1 and italic or
    // oblique 2 make 3, and "Narrow" with "WIDE" makes 0x60. For the family, platform 3 wins over
    // platform 1 whichever comes first.
    int16_t style;
  } cases[] = {
      {{{3, 1, "Long Family"}, {1, 1, "Short"}, {3, 2, "Bold Italic"}}, true, "Long Family", 3},
      {{{1, 1, "Mac"}, {3, 1, "Windows Name"}, {0, 2, "Heavy Oblique"}}, true, "Windows Name", 3},
      {{{3, 1, "Cond"}, {3, 2, "Narrow"}, {3, 2, "WIDE"}}, true, "Cond", 0x60},
      {{{3, 2, "Regular"}}, false, "", 0},  // no family
  };
  for (const auto& c : cases) {
    std::string path = WriteTemp(folder, "names.ttf", FontWithNames(c.records));
    char family[256];
    int16_t style = -1;
    EXPECT_EQ(ReadFontFileNames(path.c_str(), family, sizeof(family), &style), c.ok);
    // Without a family the call fails, and its outputs are not looked at.
    if (c.ok) {
      EXPECT_STREQ(family, c.family);
      EXPECT_EQ(style, c.style) << c.family;
    }
  }
}

TEST_F(FontFiles, MalformedDirectoriesAreRefused) {
  std::string folder = NewTestFolder();
  std::vector<uint8_t> good = FontWithNames({{3, 1, "Face"}});
  const struct {
    // Byte position in the file. Numbers are big-endian, so each odd position hits the low byte of
    // a field: 5 is the table count, 7, 9 and 11 the search fields, and 23 the table offset.
    // Setting 23 to 0xF0 moves the offset from 28 to 240, while the file has 54 bytes.
    size_t at;
    uint8_t value;
    const char* what;
  } cases[] = {
      {7, 32, "searchRange above 16 x numTables"},
      {7, 17, "searchRange not a multiple of 16"},
      {9, 1, "entrySelector"},
      {11, 16, "rangeShift"},
      {5, 0, "no tables"},
      {23, 0xF0, "name table offset past the end"},
  };
  for (const auto& c : cases) {
    // Each case changes one byte of a fresh copy, so faults do not pile up.
    std::vector<uint8_t> bad = good;
    bad[c.at] = c.value;
    std::string path = WriteTemp(folder, "bad.ttf", bad);
    char family[256];
    int16_t style;
    EXPECT_FALSE(ReadFontFileNames(path.c_str(), family, sizeof(family), &style)) << c.what;
  }
  char family[256];
  int16_t style;
  EXPECT_FALSE(ReadFontFileNames("/nonexistent/font.ttf", family, sizeof(family), &style));
}

TEST_F(FontFiles, RealFontFileNames) {
  if (!FileExists(kDejaVuBoldObliqueFile)) GTEST_SKIP();
  char family[256];
  int16_t style = 0;
  ASSERT_TRUE(ReadFontFileNames(kDejaVuBoldObliqueFile, family, sizeof(family), &style));
  // The family comes without its style words; bold and oblique appear only in the style value.
  EXPECT_STREQ(family, "DejaVu Sans");
  EXPECT_EQ(style, 3);
}

// Truncated and mutated copies of a real font: refused or read, never a
// crash or a read out of bounds.
TEST_F(FontFiles, TruncatedAndMutatedFontsAreSafe) {
  if (!FileExists(kDejaVuSansFile)) GTEST_SKIP();
  std::vector<uint8_t> original = ReadAll(kDejaVuSansFile);
  ASSERT_GT(original.size(), 1000u);
  std::string folder = NewTestFolder();
  // A fixed seed gives the same damaged files on each run, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat after short periods, so they are dropped.
    return seed >> 8;
  };
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> bytes = original;
    if (round < 20) {
      // The length can be anything from 0 to 4095, so an empty file is possible as well.
      bytes.resize(size_t(next()) % 4096);  // the header, directory and early tables
    } else {
      for (int k = 0; k < 40; ++k) bytes[size_t(next()) % 2048] = uint8_t(next());
    }
    std::string path = WriteTemp(folder, ("fuzz" + std::to_string(round) + ".ttf").c_str(), bytes);
    char family[256];
    int16_t style;
    // The result is ignored because both outcomes are allowed for a damaged file.
    ReadFontFileNames(path.c_str(), family, sizeof(family), &style);
    FontEntry e = Entry("Fuzz", uint16_t(0xE200));
    // A file whose metrics are accepted is also drawn, which takes the damaged data through the
    // glyph code. The table is emptied before and after, so the round's font is the only entry.
    if (FillFontMetricsFromFile(path.c_str(), 0, &e)) {
      ResetFontTable();
      AddFontEntry(&e);
      GWorldPtr world = NewGWorld(50, 30, 24);
      SetPort(world);
      TextFont(int16_t(0xE200));
      TextSize(12);
      MoveTo(2, 20);
      DrawTextRuns("Ag", 0, 2, false);
      SetPort(nullptr);
      DisposeGWorld(world);
      ResetFontTable();
    }
  }
  FontEntry e = Entry("Missing");
  EXPECT_FALSE(FillFontMetricsFromFile("/nonexistent/font.ttf", 0, &e));
  EXPECT_FALSE(FillFontMetricsFromFile(kDejaVuSansFile, 99, &e));  // no such face
}

TEST_F(FontFiles, MissingOrBrokenMusicFontLeavesTheTableAlone) {
  std::string folder = NewTestFolder() + "/";
  // The font system is global, so it is saved here and put back at the end for later tests.
  const PlatformFontSystem* saved = GetPlatformFontSystem();
  InstallFontServices();
  int32_t before = FontCount();
  EXPECT_FALSE(LoadMusicFontFile(folder.c_str()));  // no "Sbrisola.ttf"
  EXPECT_FALSE(LoadMusicFontFile(nullptr));
  WriteTemp(folder, kMusicFontFileName, std::vector<uint8_t>(200, 0x5A));
  EXPECT_FALSE(LoadMusicFontFile(folder.c_str()));  // not a font
  EXPECT_EQ(FontCount(), before);
  // A failed load must also leave this flag at 1, not just the font count.
  EXPECT_EQ(NewFontsAreTextFonts, 1);
  SetPlatformFontSystem(nullptr);  // the headless system loads nothing
  EXPECT_FALSE(LoadMusicFontFile(folder.c_str()));
  SetPlatformFontSystem(saved);
}

TEST_F(FontFiles, HeadlessSystemBuildsAnEmptyTable) {
  const PlatformFontSystem* saved = GetPlatformFontSystem();
  SetPlatformFontSystem(nullptr);
  SetDefaultFontNames();
  EXPECT_EQ(FontCount(), 0);
  char name[256];
  EXPECT_FALSE(GetDefaultFontName(0, name));
  // The name is filled in even when the call reports failure, so callers have a usable default
  // with an empty table.
  EXPECT_STREQ(name, "Arial");
  SetPlatformFontSystem(saved);
}

TEST_F(FontFiles, DefaultInterfaceFontPrefersTheListedFaces) {
  FontEntry verdana = Entry("Verdana", 0xE400);
  FontEntry other = Entry("Other", 0xE500);
  // The unlisted face is added first, so simply taking the first entry would give "Other" and
  // fail.
  AddFontEntry(&other);
  AddFontEntry(&verdana);
  char name[256];
  EXPECT_TRUE(GetDefaultFontName(1, name));
  EXPECT_STREQ(name, "Verdana");
}

}  // namespace fonts_files_test
