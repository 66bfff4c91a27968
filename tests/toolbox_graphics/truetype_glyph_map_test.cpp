// The glyph map of a TrueType font: the first format 4 or 12 subtable, its
// segments, deltas, glyph arrays and groups, and maps that run past their
// table.
#include <gtest/gtest.h>

#include "tests/toolbox_graphics/truetype_test_support.h"

namespace {

using namespace truetype_test;

// Only the listed codes are checked; -1 stands for a code without a glyph.
struct MapCase {
  const char* name;
  Bytes cmap;
  std::vector<std::pair<uint32_t, int16_t>> expected;  // code, glyph or -1
};

// Puts the cmap bytes straight into a font object, so no file is written or opened. The loaded
// flag has to be set, as a font without it maps nothing.
GlyphMap MapOf(const Bytes& cmap) {
  TrueTypeFont font;
  font.cmap.loaded = true;
  font.cmap.bytes = cmap;
  GlyphMap map;
  GetGlyphMap(&font, &map);
  return map;
}

TEST(TrueTypeGlyphMap, SubtablesSegmentsAndGroups) {
  // 0xFFFF plus delta 1 wraps to glyph 0, which counts as unmapped. The cases with a glyph array
  // put this segment first, so that the segment under test is the last one and its offset is
  // counted from the word next to the array. Sums wrap at 16 bits: 0x20 + 0xFFE3 = 0x10003 gives
  // glyph 3.
  const Segment closing{0xFFFF, 0xFFFF, 1, 0};
  // The glyphIdArray sits right after the idRangeOffset word of the last
  // segment: that word's offset 2 reaches the array's first entry.
  const MapCase cases[] = {
      {"format 0 first, format 4 used",
       Cmap({Format0(), Format4({{0x41, 0x41, 2, 0}, closing})}),
       {{0x41, 0x43}, {0x42, -1}}},
      {"format 12 group above 0xFFFF adds nothing",
       Cmap({Format12({{0x10000, 0x10010, 3}})}),
       {{0x0000, -1}, {0xFFFF, -1}}},
      {"format 12 start glyph keeps its low 16 bits",
       Cmap({Format12({{0x41, 0x43, 0x10005}})}),
       {{0x40, -1}, {0x41, 5}, {0x42, 6}, {0x43, 7}, {0x44, -1}}},
      {"format 12 group crossing 0xFFFF keeps the codes below",
       Cmap({Format12({{0xFFFE, 0x10001, 20}})}),
       {{0xFFFE, 20}, {0xFFFF, 21}}},
      {"closing segment leaves 0xFFFF unmapped",
       Cmap({Format4({{0x20, 0x21, 0xFFE3, 0}, closing})}),
       {{0x20, 3}, {0x21, 4}, {0xFFFF, -1}}},
      {"idDelta 65535 wraps",
       Cmap({Format4({{0x42, 0x42, 65535, 0}, closing})}),
       {{0x42, 0x41}}},
      {"glyphIdArray 0 leaves the code unmapped, 3 with delta 2 gives 5",
       Cmap({Format4({closing, {0x50, 0x51, 2, 2}}, {0, 3})}),
       {{0x50, -1}, {0x51, 5}}},
      {"start above end skips the segment",
       Cmap({Format4({{0x60, 0x50, 1, 0}, closing})}),
       {{0x50, -1}, {0x60, -1}}},
      {"later pair overrides an earlier one",
       Cmap({Format4({{0x41, 0x41, 1, 0}, {0x41, 0x41, 2, 0}, closing})}),
       {{0x41, 0x43}}},
      {"glyphIdArray offset past the table maps nothing",
       Cmap({Format4({closing, {0x50, 0x50, 0, 400}})}),
       {{0x50, -1}}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphMap map = MapOf(c.cmap);
    // Asserted before the loop indexes the map with codes up to 0xFFFF.
    ASSERT_EQ(map.size(), size_t(kGlyphMapSize));
    for (const auto& [code, glyph] : c.expected) EXPECT_EQ(map[code], glyph) << std::hex << code;
  }
}

TEST(TrueTypeGlyphMap, NoUsableSubtableLeavesEveryCodeUnmapped) {
  const Bytes huge = [] {
    Bytes b = Cmap({Format4({{0x41, 0x41, 2, 0}})});
    // 4 bytes of cmap header, one 8-byte record, then byte 6 of the subtable: segCountX2 goes from
    // 2 to 0x7F02.
    b[4 + 8 + 6] = 0x7F;  // segCountX2 far past the table
    return b;
  }();
  const Bytes truncated12 = [] {
    Bytes b = Cmap({Format12({{0x41, 0x43, 5}})});
    // Cuts off the start glyph of the only group, while its count still says one.
    b.resize(b.size() - 4);
    return b;
  }();
  const Bytes offsetPastEnd = [] {
    Bytes b = Cmap({Format4({{0x41, 0x41, 2, 0}})});
    // Byte 4 of the first record, the high byte of its 32-bit offset.
    b[8] = 0x7F;  // subtable offset
    return b;
  }();
  const Bytes cases[] = {Bytes{}, Cmap({Format0()}), huge, truncated12, offsetPastEnd};
  for (const Bytes& cmap : cases) {
    GlyphMap map = MapOf(cmap);
    // The map must keep its full size even when nothing could be read, or looking up 0xFFFF would
    // run past its end.
    for (uint32_t code : {0x00u, 0x41u, 0x42u, 0xFFFFu}) EXPECT_EQ(map[code], -1);
  }
  TrueTypeFont unloaded;
  GlyphMap map;
  GetGlyphMap(&unloaded, &map);
  EXPECT_EQ(map[0x41], -1);
}

}  // namespace
