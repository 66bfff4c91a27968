// The generated character tables against converters other than the ones
// they were generated from: glibc iconv (or GNU recode and ICU for the sets
// glibc lacks), whose output is kept in tests/fixtures/text by
// tools/charsets/make_reference_fixtures.py.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "toolbox/core/text_tables.h"

namespace text_charset_tables_test {

constexpr int kUndefined = -1;

// Row (or lead byte) -> 16-bit values from the fixture, kUndefined for "----".
std::map<int, std::vector<int>> ReadReference(const std::string& name, bool hexKey) {
  std::map<int, std::vector<int>> rows;
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/text/" + name);
  EXPECT_TRUE(in) << name;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key, field;
    fields >> key;
    if (!hexKey) fields >> field;  // the tool that produced the row
    std::vector<int>& values = rows[std::stoi(key, nullptr, hexKey ? 16 : 10)];
    while (fields >> field) values.push_back(field == "----" ? kUndefined : std::stoi(field, nullptr, 16));
  }
  return rows;
}

struct Entry {
  int row;
  int byte;
  int point;  // kUndefined for "undefined"
};

// The departures from the published tables that the program relies on.
std::vector<Entry> ListedDeviations() {
  std::vector<Entry> d;
  for (int row : {2, 3, 6, 7, 8, 9}) {
    d.push_back({row, 0xA5, 0x2219});
    d.push_back({row, 0xC9, 0x22EF});
  }
  d.push_back({2, 0xB4, 0x0394});
  for (int row : {3, 6, 7, 8, 9}) d.push_back({row, 0xC6, 0x0394});
  for (int row : {2, 6, 7, 8, 9}) {
    d.push_back({row, 0xF6, 0x0302});
    d.push_back({row, 0xF7, 0x0303});
  }
  for (int row : {2, 6, 7, 8}) d.push_back({row, 0xDB, 0x00A4});
  d.push_back({2, 0xD8, kUndefined});
  for (int row : {6, 7, 8, 9}) d.push_back({row, 0xF0, kUndefined});
  d.push_back({9, 0xF5, kUndefined});
  d.insert(d.end(), {{3, 0xA2, 0x00A2}, {3, 0xB6, 0x2202}, {8, 0xAF, 0x015E}, {8, 0xBF, 0x015F},
                     {8, 0xDE, 0x0162}, {8, 0xDF, 0x0163}, {11, 0xBC, 0x0178}, {11, 0xBE, 0x013D},
                     {18, 0xDA, 0x0154}, {19, 0xCC, 0x0340}, {19, 0xEC, 0x0341}, {25, 0xAA, kUndefined},
                     {39, 0xA9, 0x0300}, {39, 0xAA, 0x0302}, {39, 0xAC, 0x0303}, {39, 0xF6, 0x00AD},
                     {50, 0xA4, kUndefined}, {50, 0xA5, kUndefined}, {50, 0xAA, kUndefined}});
  return d;
}

// Where the reference converter itself follows another edition of the
// published table than the one the tables are built from (Apple's current
// tables, IBM's through Python); each stays as built.
const Entry kEditionDifferences[] = {
    // Apple's later tables put the Greek capital omega at 0xBD; recode keeps the ohm sign.
    {2, 0xBD, 0x03A9}, {8, 0xBD, 0x03A9}, {9, 0xBD, 0x03A9},
    // Mac Greek: euro sign and middle dot of the 1999 table, not recode's soft hyphen and ano teleia.
    {4, 0x9C, 0x20AC}, {4, 0xAF, 0x00B7}, {5, 0x9C, 0x20AC}, {5, 0xAF, 0x00B7},
    // glibc's MAC-IS is an older Icelandic variant than Apple's.
    {6, 0xA0, 0x00DD}, {6, 0xD0, 0x2013}, {6, 0xD1, 0x2014}, {6, 0xD7, 0x25CA},
    {6, 0xDC, 0x00D0}, {6, 0xDD, 0x00F0}, {6, 0xE0, 0x00FD},
    // Code page 851 as glibc has it, where ICU swaps two letters and differs at 0xF7.
    {24, 0xB7, 0x039D}, {24, 0xB8, 0x039C}, {24, 0xF7, 0x02DB},
};

bool IsC1UndefinedRow(int row) { return row >= 39 && row <= 52; }

int TableEntry(int row, int byte) {
  int16_t v = CharsetTable[row].points[byte - 0x20];
  return v == -1 ? kUndefined : int(uint16_t(v));
}

TEST(NumberedCharsetTable, NamesRowsAsListed) {
  EXPECT_STREQ(CharsetTable[0].name, "UTF-8");
  EXPECT_STREQ(CharsetTable[1].name, "Shift-Jis");
  EXPECT_STREQ(CharsetTable[13].name, "Windows-1252 (ANSI)");
  EXPECT_STREQ(CharsetTable[38].name, "MS-DOS-895 (Kamenicky CS)");
  EXPECT_STREQ(CharsetTable[53].name, "koi8-r (Russian U*IX encoding)");
  // NUL-padded to 256 bytes.
  for (int i = int(strlen(CharsetTable[53].name)); i < 256; ++i) ASSERT_EQ(CharsetTable[53].name[i], 0);
}

TEST(NumberedCharsetTable, EveryRowMatchesAnIndependentConverterExceptListedDeviations) {
  std::map<int, std::vector<int>> reference = ReadReference("charset_reference.txt", false);
  ASSERT_GE(reference.size(), 45u);
  std::map<std::pair<int, int>, int> expectedOverride;
  for (const Entry& e : ListedDeviations()) expectedOverride[{e.row, e.byte}] = e.point;
  for (const Entry& e : kEditionDifferences) expectedOverride[{e.row, e.byte}] = e.point;
  for (const auto& [row, values] : reference) {
    ASSERT_EQ(values.size(), 223u) << "row " << row;
    for (int byte = 0x20; byte <= 0xFE; ++byte) {
      int expected = values[byte - 0x20];
      if (byte == 0x7F || (IsC1UndefinedRow(row) && byte >= 0x80 && byte <= 0x9F)) expected = kUndefined;
      auto o = expectedOverride.find({row, byte});
      if (o != expectedOverride.end()) expected = o->second;
      EXPECT_EQ(TableEntry(row, byte), expected) << "row " << row << " byte 0x" << std::hex << byte;
    }
  }
}

TEST(NumberedCharsetTable, ListedDeviationsHoldInEveryRow) {
  for (const Entry& e : ListedDeviations())
    EXPECT_EQ(TableEntry(e.row, e.byte), e.point) << "row " << e.row << " byte 0x" << std::hex << e.byte;
}

TEST(NumberedCharsetTable, RowsWithoutAReferenceHoldTheirSetsLetters) {
  // Atari ST, code page 853 and Kamenicky have no second converter on Debian.
  EXPECT_EQ(TableEntry(10, 0x9E), 0x00DF);
  EXPECT_EQ(TableEntry(10, 0xC2), 0x05D0);
  EXPECT_EQ(TableEntry(26, 0x86), 0x0109);
  EXPECT_EQ(TableEntry(26, 0xAA), kUndefined);
  EXPECT_EQ(TableEntry(38, 0x80), 0x010C);
  EXPECT_EQ(TableEntry(38, 0x9B), 0x0160);
  for (int row : {10, 26, 38}) {
    EXPECT_EQ(TableEntry(row, 0x41), 0x41);
    EXPECT_EQ(TableEntry(row, 0x7F), kUndefined);
  }
}

TEST(SelectorTables, MatchTheIndependentConverters) {
  std::map<int, std::vector<int>> reference = ReadReference("charset_reference.txt", false);
  const std::vector<int>& macintosh = reference.at(7);
  const std::vector<int>& cp1252 = reference.at(13);
  const std::vector<int>& cp437 = reference.at(20);
  for (int byte = 0x80; byte <= 0xFE; ++byte) {
    // glibc keeps the older Greek capital delta at 0xC6 and puts the Apple
    // logo in a private-use slot of its own.
    if (byte != 0xC6 && byte != 0xF0) {
      EXPECT_EQ(MacRomanTable[byte - 0x80], macintosh[byte - 0x20]) << std::hex << byte;
    }
    int ansi = cp1252[byte - 0x20];
    EXPECT_EQ(AnsiTable[byte - 0x7F], ansi == kUndefined ? 0xFFFD : ansi) << std::hex << byte;
    EXPECT_EQ(Cp437Table[byte - 0x80], cp437[byte - 0x20]) << std::hex << byte;
  }
  EXPECT_EQ(MacRomanTable[0xDB - 0x80], 0x20AC);
  EXPECT_EQ(MacRomanTable[0xC6 - 0x80], 0x2206);
  EXPECT_EQ(MacRomanTable[0xF0 - 0x80], 0xF8FF);
  EXPECT_EQ(AnsiTable[0], 0xFFFD);
  for (int byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(AnsiTable[byte - 0x7F], 0xFFFD);
  EXPECT_EQ(Cp437Table[0xFF - 0x80], 0x00A0);
}

TEST(ShiftJisTable, IsSortedAndEndedByTheMarker) {
  EXPECT_EQ(ShiftJisTable[kShiftJisTableSize - 1].code, 0xFFFF);
  EXPECT_EQ(ShiftJisTable[kShiftJisTableSize - 1].point, 0xFFFF);
  for (int i = 1; i < kShiftJisTableSize - 1; ++i) ASSERT_LT(ShiftJisTable[i - 1].code, ShiftJisTable[i].code);
  int singles = 0, replacements = 0;
  for (int i = 0; i < kShiftJisTableSize - 1; ++i) {
    if (ShiftJisTable[i].code < 0x100) ++singles;
    else if (ShiftJisTable[i].point == 0xFFFD) ++replacements;
  }
  EXPECT_EQ(singles, 95 + 63 + 5);
  EXPECT_EQ(replacements, 55);
}

TEST(ShiftJisTable, TwoByteCodesMatchIconvExceptTheMacAdditions) {
  std::map<int, std::vector<int>> reference = ReadReference("shift_jis_reference.txt", true);
  ASSERT_EQ(reference.size(), 60u);
  std::map<int, int> table;
  for (int i = 0; i < kShiftJisTableSize - 1; ++i) table[ShiftJisTable[i].code] = ShiftJisTable[i].point;
  auto isMacAddition = [](int code) {
    int lead = code >> 8;
    return lead == 0x85 || lead == 0x86 || lead == 0x87 || (code >= 0x8840 && code <= 0x886D) ||
           (lead >= 0xEB && lead <= 0xED);
  };
  int compared = 0, additions = 0;
  for (const auto& [lead, values] : reference) {
    size_t k = 0;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      int code = (lead << 8) | trail, expected = values.at(k++);
      auto found = table.find(code);
      if (code == 0x815C) {
        EXPECT_EQ(found->second, 0x2014);  // em dash, not the horizontal bar
      } else if (expected != kUndefined) {
        ASSERT_NE(found, table.end()) << std::hex << code;
        EXPECT_EQ(found->second, expected) << std::hex << code;
        ++compared;
      } else if (found != table.end()) {
        EXPECT_TRUE(isMacAddition(code)) << std::hex << code;
        ++additions;
      }
    }
  }
  EXPECT_EQ(compared, 6879 - 1);
  EXPECT_EQ(additions, 313);
}

TEST(CaseTable, HoldsTheTitlecasePairsOfUnicode41) {
  EXPECT_EQ(kCaseTableSize - 1, 866);
  EXPECT_EQ(CaseTable[kCaseTableSize - 1].source, 0);
  EXPECT_EQ(CaseTable[kCaseTableSize - 1].mapping, 0);
  EXPECT_EQ(CaseTable[0].source, u'a');
  EXPECT_EQ(CaseTable[0].mapping, u'A');
  EXPECT_EQ(CaseTable[1].source, u'b');
  for (int i = 1; i < kCaseTableSize - 1; ++i) ASSERT_LT(CaseTable[i - 1].source, CaseTable[i].source);
  std::map<int, int> pairs;
  for (int i = 0; i < kCaseTableSize - 1; ++i) pairs[CaseTable[i].source] = CaseTable[i].mapping;
  const std::pair<int, int> expected[] = {{0x01C4, 0x01C5}, {0x01C5, 0x01C5}, {0x01C6, 0x01C5},
                                          {0x01F1, 0x01F2}, {0x01F3, 0x01F2}, {0x1F80, 0x1F88},
                                          {0x0294, 0x0241}, {0x00B5, 0x039C}, {0x0345, 0x0399},
                                          {0x03C2, 0x03A3}, {0x00FF, 0x0178}, {0xFF41, 0xFF21}};
  for (const auto& [source, mapping] : expected) EXPECT_EQ(pairs[source], mapping) << std::hex << source;
  // Added after 4.1: not in the table.
  for (int later : {0x0250, 0x0242, 0x10D0, 0x2C61, 0xA641, 0x1E9E}) EXPECT_EQ(pairs.count(later), 0u) << std::hex << later;
}

TEST(EntityTable, Holds147RowsInTheirOrder) {
  EXPECT_EQ(EntityTable[kEntityTableSize - 1].point, 0);
  EXPECT_STREQ(EntityTable[0].name, "quot");
  EXPECT_EQ(EntityTable[0].point, 34);
  EXPECT_STREQ(EntityTable[146].name, "loz");
  EXPECT_EQ(EntityTable[146].point, 9674);
  std::set<std::string> names;
  for (int i = 0; i < kEntityTableSize - 1; ++i) {
    EXPECT_NE(EntityTable[i].point, 0);
    EXPECT_LE(strlen(EntityTable[i].name), 7u);
    EXPECT_TRUE(names.insert(EntityTable[i].name).second) << EntityTable[i].name;
  }
}

}  // namespace text_charset_tables_test
