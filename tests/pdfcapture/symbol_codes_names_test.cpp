// The symbol-code table: its size and order, name look-ups both ways, and
// codes without a row.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pdfcapture/identification/symbol_codes.h"

namespace symbol_codes_names_test {

TEST(SymbolCodeNames, TableHoldsEveryRowInOrder) {
  EXPECT_STREQ(SymbolCodeNames[0].name, "???");
  EXPECT_EQ(SymbolCodeNames[0].code, 0);
  EXPECT_STREQ(SymbolCodeNames[kSymbolCodeNameCount - 1].name, "UNKNOWN");
  EXPECT_EQ(SymbolCodeNames[kSymbolCodeNameCount - 1].code, 32767);
  // Only 87 and 38 have two rows, so the names are unique and the codes
  // number two fewer than the rows.
  std::set<std::string> names;
  std::set<int> codes;
  for (const SymbolCodeName& row : SymbolCodeNames) {
    names.insert(row.name);
    codes.insert(row.code);
  }
  EXPECT_EQ(names.size(), 243u);
  EXPECT_EQ(codes.size(), 241u);
}

TEST(SymbolCodeNames, NameOfCode) {
  struct Case {
    int32_t code;
    const char* name;
  };
  const Case cases[] = {
      {87, "RONDE_DOUBLE_BARRE"},  // first of its two rows
      {38, "CLE_SOL"},
      {0, "???"},
      {1284, "?0x504"},  // used by the predicates, but has no row
      {190, "Frite_3"},
      {288, "Frite_2"},
      {48, "0"},
      {513, "Double_parenthese"},
      {1379, "BRISOLA_TIGE_QUADRUPLE_CROCHE_DOWN"},
      {12544, "OMIT"},
      {32767, "UNKNOWN"},
      {1, "?0x1"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(GetSymbolCodeName(c.code), c.name) << c.code;
  }
}

TEST(SymbolCodeNames, CodeOfName) {
  struct Case {
    const char* name;
    int32_t code;
  };
  const Case cases[] = {
      {"BREVE", 87},           {"breve", 87},   {"CHANGE_TONALITE", 38}, {"cle_sol", 38},
      {"???", 0},              {"Accolade", 896}, {"FFF", 236},          {"fff", 236},
      {"EMPTY_CHORD_DIAGRAM_SILLET", 4865},      {"NO_SUCH_CODE", -1},   {"", -1},
      {"?0x504", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetSymbolCodeByName(c.name), c.code) << c.name;
  }
  EXPECT_EQ(GetSymbolCodeByName(nullptr), -1);
}

TEST(SymbolCodeNames, EveryNameReadsBackToItsCode) {
  for (const SymbolCodeName& row : SymbolCodeNames) {
    EXPECT_EQ(GetSymbolCodeByName(row.name), row.code) << row.name;
  }
}

}  // namespace symbol_codes_names_test
