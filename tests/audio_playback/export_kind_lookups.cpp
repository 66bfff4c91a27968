// The export-kind table seen through its lookups: preferences keys,
// extensions and menu items, both ways, and what lies outside the table.
#include <gtest/gtest.h>

#include <string>

#include "audio/playback/export_kinds.h"

namespace export_kind_lookups {

// Looks kinds up in the export-kind table from three sides: the exact preferences key, the
// extension in any case, and the menu item. A lookup that finds no kind returns -1, while the way
// back gives menu item 0 or an empty name. Menu item 0 itself stands for no kind, so the two
// directions agree even for a kind without an item.
TEST(ExportKindLookups, EveryKindRoundTripsThroughItsKeyAndMenuItem) {
  for (int kind = 0; kind < kExportKindCount; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(FindExportKindByConfigName(GetExportKindConfigName(kind)), kind);
    int item = ExportKindToMenuIndex(kind);
    if (kind == 13) {
      EXPECT_EQ(item, 0) << "the PDF kind has no menu item";
    } else {
      EXPECT_EQ(MenuIndexToExportKind(item), kind);
    }
  }
}

TEST(ExportKindLookups, PreferencesKeysAreExact) {
  struct Case {
    const char* key;
    int kind;
  };
  const Case cases[] = {
      {"Aiff", 6}, {"Mpeg3", 7}, {"Svg", 11}, {"Svg_mult", 12}, {"Tlv_Talvex", 2},
      {"aiff", -1}, {"Unknown", -1}, {"", -1}, {nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key ? c.key : "(null)");
    EXPECT_EQ(FindExportKindByConfigName(c.key), c.kind);
  }
}

TEST(ExportKindLookups, ExtensionsIgnoreCaseAndFindTheFirstKind) {
  struct Case {
    const char* extension;
    int kind;
  };
  // The whole extension is compared, so "html" doesn't match "tlvweb.html". "svg" gives 11 and not
  // 12, which is found by its key or menu item instead.
  const Case cases[] = {
      {"svg", 11}, {"SVG", 11}, {"tlvweb.html", 10}, {"TLVWEB.HTML", 10}, {"html", -1},
      {"Mp3", 7},  {"aif", 6},  {"pdf", 13},         {"", -1},            {nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension ? c.extension : "(null)");
    EXPECT_EQ(FindExportKindByName(c.extension), c.kind);
  }
}

TEST(ExportKindLookups, SeparatorsAndOutsideValuesAreNoKind) {
  for (int item : {-1, 0, 7, 12, 16, 1000}) EXPECT_EQ(MenuIndexToExportKind(item), -1) << item;
  EXPECT_EQ(MenuIndexToExportKind(15), 12) << "one SVG per page is reached by its menu item";
  for (int kind : {-1, kExportKindCount, 99}) {
    EXPECT_EQ(ExportKindToMenuIndex(kind), 0);
    // The std::string needs a non-null pointer, so kinds outside the table must still give an
    // empty string.
    EXPECT_EQ(std::string(GetExportKindName(kind)), "");
    EXPECT_EQ(std::string(GetExportKindConfigName(kind)), "");
  }
}

}  // namespace export_kind_lookups
