// The TrueType glyph manager on small fonts built here: table reading, loca
// in any order, simple and composite outlines, cmap and CID look-ups, and
// damaged files that must fail cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "pdfcapture/fonts/truetype_font.h"

namespace truetype_font_test {

using Bytes = std::vector<uint8_t>;

// Writes the high byte first, as TrueType files store their numbers. The casts keep the low 16
// bits in two's complement, so -50 goes out as FF CE and one function serves signed and unsigned
// fields alike.
void Put16(Bytes* b, int v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
// Splits the value into halves and sends the upper one first: 0x00010000 becomes 00 01 00 00.
void Put32(Bytes* b, uint32_t v) {
  Put16(b, static_cast<int>(v >> 16));
  Put16(b, static_cast<int>(v & 0xFFFF));
}

struct Point {
  int x, y;
  bool on;
};

// A simple glyph of one or more contours, every coordinate a 16-bit delta.
Bytes SimpleGlyph(const std::vector<std::vector<Point>>& contours) {
  // The limits start inside out, so the first point replaces all four of them.
  int xMin = 32767, yMin = 32767, xMax = -32768, yMax = -32768;
  std::vector<Point> all;
  Bytes b;
  for (const auto& c : contours)
    for (const Point& p : c) {
      // The contours are flattened into one list because the flag, x and y arrays each run through
      // the whole glyph, with no break between contours.
      all.push_back(p);
      xMin = std::min(xMin, p.x), yMin = std::min(yMin, p.y);
      xMax = std::max(xMax, p.x), yMax = std::max(yMax, p.y);
    }
  // A contour count of zero or more marks a simple glyph; CompositeGlyph writes -1 in the same
  // place.
  Put16(&b, static_cast<int>(contours.size()));
  Put16(&b, xMin), Put16(&b, yMin), Put16(&b, xMax), Put16(&b, yMax);
  // End points are inclusive point indexes over the whole glyph. Starting from -1, contours of 4
  // and 3 points give 3 and 6.
  int end = -1;
  for (const auto& c : contours) Put16(&b, end += static_cast<int>(c.size()));
  Put16(&b, 0);  // no instructions
  // Only the on-curve bit is ever set. With the short, same and repeat bits clear, a reader must
  // take one flag per point and a signed 16-bit delta for each coordinate, which is what the loops
  // below write.
  for (const Point& p : all) b.push_back(p.on ? 1 : 0);
  int last = 0;
  // Deltas run on from the previous point, the first one from 0: the x values 0, 500, 500, 0 are
  // written as 0, 500, 0, -500.
  for (const Point& p : all) Put16(&b, p.x - last), last = p.x;
  // The y array follows all of the x values and counts from the origin again.
  last = 0;
  for (const Point& p : all) Put16(&b, p.y - last), last = p.y;
  return b;
}

struct Component {
  int glyph;
  int dx, dy;
  double scale;  // 0: no transform
  // True writes the offsets as 16-bit words. False writes them as signed bytes, so dx and dy must
  // then lie within -128 to 127.
  bool wordArgs;
};

Bytes CompositeGlyph(const std::vector<Component>& parts) {
  Bytes b;
  // A negative contour count tells the reader that component records follow instead of contours.
  Put16(&b, -1);
  // The header's box stays zero. The expected composite boxes are not zero, so they can only come
  // from the component outlines.
  for (int k = 0; k < 4; ++k) Put16(&b, 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    const Component& c = parts[i];
    // Bit 0x02 makes the two arguments x and y offsets; without it they would be read as point
    // numbers to align.
    int flags = 0x02;
    if (c.wordArgs) flags |= 0x01;
    if (c.scale != 0) flags |= 0x08;
    // More components follow. The last record lacks this bit, and that alone ends the list.
    if (i + 1 < parts.size()) flags |= 0x20;
    Put16(&b, flags);
    Put16(&b, c.glyph);
    if (c.wordArgs) {
      Put16(&b, c.dx), Put16(&b, c.dy);
    } else {
      b.push_back(static_cast<uint8_t>(static_cast<int8_t>(c.dx)));
      b.push_back(static_cast<uint8_t>(static_cast<int8_t>(c.dy)));
    }
    // A single scale for both axes in 2.14 fixed point: 0.5 is written as 8192. The format holds
    // values from -2 to just below 2.
    if (c.scale != 0) Put16(&b, static_cast<int>(c.scale * 16384));
  }
  return b;
}

struct FontSpec {
  int unitsPerEm = 1000;
  // Chooses 32-bit loca offsets; otherwise loca holds 16-bit halves of them. The head table must
  // announce the same choice, so BuildFont reads this field for both.
  bool longLoca = true;
  bool reverseGlyf = false;  // glyph data stored last glyph first
  // The index is the glyph number. An empty entry gets no glyf data and a loca range of length
  // zero.
  std::vector<Bytes> glyphs;
  // An ordered map, because format 4 wants its segments sorted by end code.
  std::map<uint16_t, uint16_t> cmap;  // format 4, platform 3
};

// A cmap format 4 subtable: one segment per code plus the final 0xFFFF one.
Bytes Format4(const std::map<uint16_t, uint16_t>& codes) {
  const int segCount = static_cast<int>(codes.size()) + 1;
  Bytes b;
  Put16(&b, 4);
  // The subtable's length: 16 bytes of fixed fields and four 2-byte values per segment. Five codes
  // make six segments and 64 bytes.
  Put16(&b, 16 + segCount * 8);
  Put16(&b, 0);
  Put16(&b, segCount * 2);
  // The three binary search helpers are left at zero, so a reader has to work from the segment
  // count.
  Put16(&b, 0), Put16(&b, 0), Put16(&b, 0);
  // The end codes here and the start codes after the padding word are the same list, which makes
  // each segment cover exactly one code.
  for (const auto& c : codes) Put16(&b, c.first);
  Put16(&b, 0xFFFF);
  Put16(&b, 0);
  for (const auto& c : codes) Put16(&b, c.first);
  Put16(&b, 0xFFFF);
  // The delta is added to the code modulo 65536. For 'A' (65) on glyph 1 it is -64, stored as
  // 0xFFC0, and 65 + 0xFFC0 wraps round to 1.
  for (const auto& c : codes) Put16(&b, (c.second - c.first) & 0xFFFF);
  // With delta 1 the closing segment sends 0xFFFF to glyph 0.
  Put16(&b, 1);
  // Zero range offsets mean that the glyph is code plus delta, with no glyph array to follow.
  for (int i = 0; i < segCount; ++i) Put16(&b, 0);
  return b;
}

Bytes BuildFont(const FontSpec& spec) {
  const int n = static_cast<int>(spec.glyphs.size());
  Bytes glyf, loca;
  // One entry more than there are glyphs: glyph i spans from offsets[i] to offsets[i + 1], so the
  // last one needs an end too.
  std::vector<uint32_t> offsets(n + 1);
  std::vector<int> order;
  for (int i = 0; i < n; ++i) order.push_back(spec.reverseGlyf ? n - 1 - i : i);
  for (int i : order) {
    // Out of order, an empty glyph points at the end, where no data follows.
    if (spec.reverseGlyf && spec.glyphs[i].empty()) continue;
    // Padding after each glyph keeps this offset a multiple of four, so that halving it for a
    // short loca loses nothing.
    offsets[i] = static_cast<uint32_t>(glyf.size());
    glyf.insert(glyf.end(), spec.glyphs[i].begin(), spec.glyphs[i].end());
    while (glyf.size() % 4) glyf.push_back(0);
  }
  // A second pass, since the end of glyf is known only after all the data has been placed.
  for (int i = 0; i < n; ++i)
    if (spec.reverseGlyf && spec.glyphs[i].empty()) offsets[i] = static_cast<uint32_t>(glyf.size());
  offsets[n] = static_cast<uint32_t>(glyf.size());
  for (uint32_t o : offsets) spec.longLoca ? Put32(&loca, o) : Put16(&loca, static_cast<int>(o / 2));

  // Only two head fields are filled: units per em at 18 and the loca format at 50, whose low byte
  // is 51. All else stays zero, so the loader has to accept such a head table.
  Bytes head(54, 0);
  head[18] = static_cast<uint8_t>(spec.unitsPerEm >> 8);
  head[19] = static_cast<uint8_t>(spec.unitsPerEm);
  head[51] = spec.longLoca ? 1 : 0;
  Bytes maxp(6, 0);
  maxp[4] = static_cast<uint8_t>(n >> 8);
  maxp[5] = static_cast<uint8_t>(n);
  // All metrics are zero; hmtx still has its four bytes per glyph.
  Bytes hhea(36, 0), hmtx(static_cast<size_t>(n) * 4, 0);
  Bytes cmap;
  // Version 0, one record for platform 3, encoding 1, and the subtable at 12, just past the 4-byte
  // header and the 8-byte record.
  Put16(&cmap, 0), Put16(&cmap, 1), Put16(&cmap, 3), Put16(&cmap, 1), Put32(&cmap, 12);
  Bytes sub = Format4(spec.cmap);
  cmap.insert(cmap.end(), sub.begin(), sub.end());

  // Sorted by tag. The damaged glyph count case below finds maxp as the seventh entry, so a table
  // added before it would move its target.
  const std::vector<std::pair<const char*, const Bytes*>> tables = {
      {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
      {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
  Bytes font;
  Put32(&font, 0x00010000);
  Put16(&font, static_cast<int>(tables.size()));
  Put16(&font, 0), Put16(&font, 0), Put16(&font, 0);
  // Table data starts after the 12-byte header and 16 bytes per directory entry: 124 for seven
  // tables.
  uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
  for (const auto& t : tables) {
    font.insert(font.end(), t.first, t.first + 4);
    Put32(&font, 0);
    Put32(&font, offset);
    // The directory states the true length while the offset moves on by the padded one: head
    // counts 54 bytes but takes up 56.
    Put32(&font, static_cast<uint32_t>(t.second->size()));
    offset += static_cast<uint32_t>((t.second->size() + 3) & ~size_t{3});
  }
  for (const auto& t : tables) {
    // The same order and padding as in the directory loop; if the two differed, the offsets
    // already written would point at the wrong data.
    font.insert(font.end(), t.second->begin(), t.second->end());
    while (font.size() % 4) font.push_back(0);
  }
  return font;
}

// Glyphs: 0 .notdef (empty), 1 a square, 2 a quadratic arch, 3 a composite
// of both, 4 the space (empty).
FontSpec SampleFont() {
  FontSpec spec;
  spec.glyphs.push_back({});
  spec.glyphs.push_back(SimpleGlyph({{{0, 0, true}, {500, 0, true}, {500, 700, true}, {0, 700, true}}}));
  spec.glyphs.push_back(SimpleGlyph({{{100, 0, true}, {300, 400, false}, {500, 0, true}}}));
  // The square halved and moved covers x 100 to 350 and y -50 to 300; the arch moved covers x 200
  // to 600 and y 20 to 420. Together they give x 100 to 600 and y -50 to 420, the box the first
  // test expects. The two components also cover both argument sizes.
  spec.glyphs.push_back(CompositeGlyph({{1, 100, -50, 0.5, true}, {2, 100, 20, 0, false}}));
  spec.glyphs.push_back({});
  // 'D' shares the space's empty glyph on purpose, to show that the mapping treats the two codes
  // differently.
  spec.cmap = {{' ', 4}, {'A', 1}, {'B', 2}, {'C', 3}, {'D', 4}};
  return spec;
}

struct LoadedFont {
  TrueTypeGlyphManager* manager = NewTrueTypeManager();
  bool loaded = false;
  explicit LoadedFont(const Bytes& bytes, size_t size) {
    // The bytes are the current file only during the load. Everything the tests ask afterwards
    // runs with the current file cleared.
    SetCurrentFontFile(bytes.data(), static_cast<int32_t>(size));
    loaded = LoadTrueTypeFont(manager, "Sample");
    SetCurrentFontFile(nullptr, 0);
  }
  explicit LoadedFont(const Bytes& bytes) : LoadedFont(bytes, bytes.size()) {}
  ~LoadedFont() { FreeTrueTypeManager(manager); }
};

// The point box of a glyph at size 1000, y down.
FloatRect PointBox(TrueTypeGlyphManager* m, int glyph) {
  // Stays all zero when the glyph is absent or has no outline.
  FloatRect box{0, 0, 0, 0};
  TrueTypeGlyph* g = GetTrueTypeGlyph(m, glyph);
  if (g && g->outline)
    GetGlyphOutlineBox(reinterpret_cast<const uint8_t*>(*g->outline), GetHandleSize(g->outline), nullptr,
                       m->unitsPerEm * 0.001f, 0, 0, &box);
  return box;
}

void ExpectBox(const FloatRect& box, float left, float top, float right, float bottom, const std::string& what) {
  // One unit of tolerance covers rounding, for instance where 500 units of 2048 come to 244.14 at
  // size 1000.
  EXPECT_NEAR(box.left, left, 1.0) << what;
  EXPECT_NEAR(box.top, top, 1.0) << what;
  EXPECT_NEAR(box.right, right, 1.0) << what;
  EXPECT_NEAR(box.bottom, bottom, 1.0) << what;
}

TEST(TrueTypeFont, GlyphsKeepTheirShapesWhateverTheLocaLayout) {
  struct Case {
    const char* name;
    bool longLoca;
    bool reverseGlyf;
    int unitsPerEm;
  };
  const Case cases[] = {
      {"long loca in order", true, false, 1000},
      {"short loca in order", false, false, 1000},
      {"long loca out of order", true, true, 1000},
      {"short loca out of order", false, true, 1000},
      {"2048 units per em", true, true, 2048},
  };
  for (const Case& c : cases) {
    FontSpec spec = SampleFont();
    spec.longLoca = c.longLoca;
    spec.reverseGlyf = c.reverseGlyf;
    spec.unitsPerEm = c.unitsPerEm;
    LoadedFont font(BuildFont(spec));
    ASSERT_TRUE(font.loaded) << c.name;
    // Empty glyphs count as well, so glyph numbers match positions in the font.
    ASSERT_EQ(CountTrueTypeGlyphs(font.manager), 5) << c.name;
    const float k = 1000.0f / c.unitsPerEm;
    EXPECT_EQ(GetTrueTypeGlyph(font.manager, 0)->outline, nullptr) << c.name;
    EXPECT_EQ(GetTrueTypeGlyph(font.manager, 4)->outline, nullptr) << c.name;
    // The box has y down: a square from 0 to 700 in the font has its top at -700 and its bottom at
    // 0.
    ExpectBox(PointBox(font.manager, 1), 0, -700 * k, 500 * k, 0, std::string(c.name) + " square");
    // The arch's off-curve point counts in the point box.
    ExpectBox(PointBox(font.manager, 2), 100 * k, -400 * k, 500 * k, 0, std::string(c.name) + " arch");
    // Half a square moved by (100, -50), then the arch moved by (100, 20).
    ExpectBox(PointBox(font.manager, 3), 100 * k, -420 * k, 600 * k, 50 * k, std::string(c.name) + " composite");
    // The n-th look-up counts only glyphs with an outline, here 1, 2 and 3; position 3 is past the
    // last of them and gives -1.
    EXPECT_EQ(GetNthTrueTypeGlyph(font.manager, 0), 1) << c.name;
    EXPECT_EQ(GetNthTrueTypeGlyph(font.manager, 2), 3) << c.name;
    EXPECT_EQ(GetNthTrueTypeGlyph(font.manager, 3), -1) << c.name;
  }
}

TEST(TrueTypeFont, SimpleOutlineIsMovesLinesAndOffCurvePointsClosedOnce) {
  LoadedFont font(BuildFont(SampleFont()));
  ASSERT_TRUE(font.loaded);
  Handle outline = GetTrueTypeGlyph(font.manager, 2)->outline;
  ASSERT_NE(outline, nullptr);
  const uint8_t* s = reinterpret_cast<const uint8_t*>(*outline);
  const size_t size = GetHandleSize(outline);
  std::vector<uint8_t> ops;
  for (size_t at = 0; at < size;) {
    const size_t item = OutlineItemSize(s + at, size - at);
    // A zero item size means an unreadable item, and going on would loop for ever on the same
    // spot.
    ASSERT_GT(item, 0u);
    ops.push_back(s[at]);
    at += item;
  }
  // Three points make three items. The closing step back to the start is left to CLOSEPATH and not
  // written as another line.
  const std::vector<uint8_t> expected = {GlyphOp::RMOVETO, GlyphOp::RLINETOOFFCURVE, GlyphOp::RLINETO,
                                         GlyphOp::CLOSEPATH, GlyphOp::END};
  EXPECT_EQ(ops, expected);
  // Steps in thousandths: (100, 0) from the origin, then (+200, +400).
  EXPECT_EQ(LoadOutlineValue(s + 1), 100000);
  EXPECT_EQ(LoadOutlineValue(s + 5), 0);
  // An item is one operator byte and two 4-byte values, so the second item starts at 9 and its
  // values lie at 10 and 14. The y step is positive here: outlines keep y up, and only boxes turn
  // it down.
  EXPECT_EQ(LoadOutlineValue(s + 10), 200000);
  EXPECT_EQ(LoadOutlineValue(s + 14), 400000);
}

TEST(TrueTypeFont, CodesMapThroughTheCmapAndFallBackToTheCode) {
  LoadedFont font(BuildFont(SampleFont()));
  ASSERT_TRUE(font.loaded);
  struct Case {
    uint16_t code;
    int32_t unicode;
    uint16_t glyph;
    uint8_t fallback;
  };
  const Case cases[] = {
      {'A', 'A', 1, 1},  // found by the code in a Windows subtable
      {'C', 'C', 3, 1},
      {' ', ' ', 4, 1},  // the space maps to its empty glyph
      {'D', 'D', 'D', 0},  // another code on an empty glyph falls through to itself
      {'Z', 'Z', 'Z', 0},  // a code outside the subtable
      {2, 2, 2, 0},        // the code itself, here a glyph number
  };
  for (const Case& c : cases) {
    GlyphInfo info{};
    EXPECT_EQ(MapCodeToGlyphNumberTrueType(font.manager, c.code, c.unicode, &info, false, false), c.glyph)
        << c.code;
    // The flag is compared only when the expected number is a glyph of this five-glyph font; 'D'
    // (68) and 'Z' (90) returned as themselves are not.
    if (c.glyph < 5) {
      EXPECT_EQ(info.mappedByFallback, c.fallback) << c.code;
    }
  }
}

TEST(TrueTypeFont, CidFontsMapThroughTheirMapOrIdentity) {
  LoadedFont font(BuildFont(SampleFont()));
  ASSERT_TRUE(font.loaded);
  // Indexed by code, with the glyph as the value: code 1 goes to glyph 3. The last two entries
  // name the empty glyph and one outside the font.
  const int map[] = {0, 3, 1, 4, 77};
  SetTrueTypeCIDMap(font.manager, map, 5);
  struct Case {
    uint16_t code;
    uint16_t glyph;
  };
  const Case withMap[] = {
      {1, 3},      // mapped
      {2, 1},      // mapped
      {3, 3},      // maps to an empty glyph: the code itself
      {4, 4},      // maps outside the font: the code itself
      {'A', 0},    // outside the map and the font: glyph 0
  };
  for (const Case& c : withMap) {
    GlyphInfo info{};
    EXPECT_EQ(MapCodeToGlyphNumberTrueType(font.manager, c.code, c.code, &info, false, false), c.glyph) << c.code;
  }
  // Identity: codes are glyph numbers, the cmap is not asked.
  SetTrueTypeCIDMap(font.manager, nullptr, 0);
  // The cmap would give 1 for 'A'; the expected 0 shows that it is not consulted.
  const Case identity[] = {{1, 1}, {3, 3}, {'A', 0}};
  for (const Case& c : identity) {
    GlyphInfo info{};
    EXPECT_EQ(MapCodeToGlyphNumberTrueType(font.manager, c.code, c.code, &info, false, false), c.glyph) << c.code;
  }
}

TEST(TrueTypeFont, BoundsAreMeasuredOnceAndScaledBySize) {
  LoadedFont font(BuildFont(SampleFont()));
  ASSERT_TRUE(font.loaded);
  FloatRect at1000{}, at10{};
  ASSERT_TRUE(GetTrueTypeGlyphBounds(font.manager, 1, 0, 0, 1000, &at1000));
  ASSERT_TRUE(GetTrueTypeGlyphBounds(font.manager, 1, 5, 7, 10, &at10));
  EXPECT_NEAR(at1000.right - at1000.left, 500, 2);
  EXPECT_NEAR(at1000.bottom - at1000.top, 700, 2);
  // Tolerance can be this tight because size 10 is the size 1000 box times 0.01, moved by the
  // position afterwards. A box measured afresh in pixels at size 10 would be far coarser.
  EXPECT_NEAR(at10.left, at1000.left * 0.01f + 5, 1e-3);
  EXPECT_NEAR(at10.bottom, at1000.bottom * 0.01f + 7, 1e-3);
  FloatRect none{};
  // No box for an empty glyph, for the number one past the last, or for a negative one.
  EXPECT_FALSE(GetTrueTypeGlyphBounds(font.manager, 4, 0, 0, 1000, &none));
  EXPECT_FALSE(GetTrueTypeGlyphBounds(font.manager, 5, 0, 0, 1000, &none));
  EXPECT_FALSE(GetTrueTypeGlyphBounds(font.manager, -1, 0, 0, 1000, &none));
}

TEST(TrueTypeFont, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    // Receives a sound spec and an empty byte vector, and must leave in the bytes the file to be
    // loaded.
    void (*damage)(FontSpec* spec, Bytes* bytes);
  };
  // In the last case 0x7F in the high byte turns the count 5 into 32517, while loca holds six
  // offsets.
  const Case cases[] = {
      {"units per em 0", [](FontSpec* s, Bytes* b) { s->unitsPerEm = 0, *b = BuildFont(*s); }},
      {"file cut inside loca", [](FontSpec* s, Bytes* b) {
         *b = BuildFont(*s);
         // Counted from the end, 60 bytes take away maxp (8 with padding), loca (24), hmtx (20)
         // and the last 8 bytes of hhea.
         b->resize(b->size() - 60);  // tables past the cut lie outside the file
       }},
      {"empty file", [](FontSpec*, Bytes* b) { b->clear(); }},
      {"table directory cut short", [](FontSpec* s, Bytes* b) { *b = BuildFont(*s), b->resize(40); }},
      {"maxp glyph count past loca", [](FontSpec* s, Bytes* b) {
         *b = BuildFont(*s);
         // maxp is the seventh table; its glyph count sits at +4.
         const size_t maxp = (static_cast<size_t>((*b)[12 + 6 * 16 + 8]) << 24 | (*b)[12 + 6 * 16 + 9] << 16 |
                              (*b)[12 + 6 * 16 + 10] << 8 | (*b)[12 + 6 * 16 + 11]);
         (*b)[maxp + 4] = 0x7F;
       }},
  };
  for (const Case& c : cases) {
    FontSpec spec = SampleFont();
    Bytes bytes;
    c.damage(&spec, &bytes);
    LoadedFont font(bytes);
    EXPECT_FALSE(font.loaded) << c.name;
  }
}

TEST(TrueTypeFont, ComponentCyclesEndWithoutOutline) {
  FontSpec spec = SampleFont();
  // The first component is sound, so the missing outline shows that the whole composite is given
  // up and not only the part that refers back to itself.
  spec.glyphs[3] = CompositeGlyph({{1, 0, 0, 0, true}, {3, 10, 10, 0, false}});  // itself
  LoadedFont font(BuildFont(spec));
  ASSERT_TRUE(font.loaded);
  EXPECT_EQ(GetTrueTypeGlyph(font.manager, 3)->outline, nullptr);
  EXPECT_NE(GetTrueTypeGlyph(font.manager, 1)->outline, nullptr);
}

TEST(TrueTypeFont, UnreadableGlyphKeepsItsPlace) {
  FontSpec spec = SampleFont();
  // Two contours whose end points go backwards.
  Bytes broken;
  Put16(&broken, 2);
  for (int k = 0; k < 4; ++k) Put16(&broken, 0);
  // End points 5 and 2, then no instructions. They have to rise, since the last one gives the
  // number of points.
  Put16(&broken, 5), Put16(&broken, 2), Put16(&broken, 0);
  // Inserting at 1 moves the square to glyph 2, hence the new cmap and the count of 6. A loader
  // that dropped the unreadable glyph would shift every later number.
  spec.glyphs.insert(spec.glyphs.begin() + 1, broken);
  spec.cmap = {{'A', 2}};
  LoadedFont font(BuildFont(spec));
  ASSERT_TRUE(font.loaded);
  ASSERT_EQ(CountTrueTypeGlyphs(font.manager), 6);
  EXPECT_EQ(GetTrueTypeGlyph(font.manager, 1)->outline, nullptr);
  GlyphInfo info{};
  EXPECT_EQ(MapCodeToGlyphNumberTrueType(font.manager, 'A', 'A', &info, false, false), 2);
  ExpectBox(PointBox(font.manager, 2), 0, -700, 500, 0, "square after the broken glyph");
}

// Every truncation and many random byte changes: the load answers, and what
// loaded can be mapped and measured without reading outside the bytes
// (checked under the address sanitiser).
TEST(TrueTypeFont, TruncatedAndFuzzedFilesNeverReadOutsideTheirBytes) {
  const Bytes good = BuildFont(SampleFont());
  auto exercise = [](const Bytes& bytes, size_t size) {
    // An exact-size copy, so that a read past `size` is a heap overflow.
    Bytes copy(bytes.begin(), bytes.begin() + static_cast<long>(size));
    LoadedFont font(copy);
    // A refusal is a valid answer for damaged bytes; only a font that loaded is exercised further.
    if (!font.loaded) return;
    // Zero, the space, a simple glyph, a composite and the largest code. Results are ignored, as a
    // changed font may map them anywhere.
    for (uint16_t code : {uint16_t{0}, uint16_t{' '}, uint16_t{'A'}, uint16_t{'C'}, uint16_t{0xFFFF}}) {
      GlyphInfo info{};
      MapCodeToGlyphNumberTrueType(font.manager, code, code, &info, true, false);
    }
    for (int g = 0; g < CountTrueTypeGlyphs(font.manager); ++g) {
      FloatRect box;
      GetTrueTypeGlyphBounds(font.manager, g, 0, 0, 100, &box);
    }
  };
  for (size_t size = 0; size < good.size(); ++size) exercise(good, size);
  // The fixed seed makes every run try the same changes, so a failing round can be repeated.
  std::mt19937 random(13);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = good;
    // One to four changes a round; two may hit the same byte, or write the value already there.
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < changes; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    exercise(bytes, bytes.size());
  }
}

}  // namespace truetype_font_test
