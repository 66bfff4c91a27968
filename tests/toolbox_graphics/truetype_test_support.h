// Small TrueType fonts built in memory: tables as bytes, simple and
// composite glyphs, and whole font files written to a temporary folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "toolbox/graphics/truetype.h"

namespace truetype_test {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits, high byte first as TrueType tables need; higher bits are dropped, so
// 0x0409 becomes 04 09.
inline void Put16(Bytes* b, uint32_t v) {
  b->push_back(uint8_t(v >> 8));
  b->push_back(uint8_t(v));
}
inline void Put32(Bytes* b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}

// Coordinates are absolute here and turn into deltas in SimpleGlyph. A point with `on` false is a
// control point of a quadratic curve.
struct GlyphPoint {
  int16_t x, y;
  bool on;
};

// A simple glyph: contours of absolute points, flags without repeats and
// coordinates as 16-bit deltas.
inline Bytes SimpleGlyph(const std::vector<std::vector<GlyphPoint>>& contours, const Bytes& flagsOverride = {}) {
  Bytes b;
  Put16(&b, uint32_t(contours.size()));
  // The bounding box is left at zero.
  for (int i = 0; i < 4; ++i) Put16(&b, 0);
  std::vector<GlyphPoint> points;
  for (const auto& contour : contours) {
    points.insert(points.end(), contour.begin(), contour.end());
    // An end point is the index of the contour's last point, counted across all contours: contours
    // of 2 and 1 points give 1 and 2. The first contour must not be empty, or the index would wrap
    // to 0xFFFF.
    Put16(&b, uint32_t(points.size() - 1));
  }
  Put16(&b, 0);  // no instructions
  // An override is written as it stands while the coordinates still come from `points`, so a test
  // can make flags and points disagree.
  if (!flagsOverride.empty()) {
    b.insert(b.end(), flagsOverride.begin(), flagsOverride.end());
  } else {
    // Leaving the short-vector and same-value bits clear tells the reader that each coordinate is
    // a signed 16-bit delta.
    for (const GlyphPoint& p : points) b.push_back(p.on ? 1 : 0);
  }
  int16_t last = 0;
  // All x deltas come before any y delta. `last` moves on after each write, so x values 0, 10, 31,
  // 40 are stored as 0, 10, 21, 9.
  for (const GlyphPoint& p : points) Put16(&b, uint16_t(int16_t(p.x - last))), last = p.x;
  last = 0;
  for (const GlyphPoint& p : points) Put16(&b, uint16_t(int16_t(p.y - last))), last = p.y;
  return b;
}

struct Component {
  uint16_t glyph;
  int16_t dx, dy;
};

inline Bytes CompositeGlyph(const std::vector<Component>& components) {
  Bytes b;
  // A contour count of -1 marks the glyph as composite.
  Put16(&b, 0xFFFF);
  for (int i = 0; i < 4; ++i) Put16(&b, 0);
  for (size_t i = 0; i < components.size(); ++i) {
    // Bit 1 makes the two arguments 16-bit words and bit 2 makes them x and y offsets. Bit 0x20
    // announces another component, so it is set on all but the last; otherwise a reader would run
    // past the end.
    uint16_t flags = 1 | 2 | (i + 1 < components.size() ? 0x20 : 0);
    Put16(&b, flags);
    Put16(&b, components[i].glyph);
    Put16(&b, uint16_t(components[i].dx));
    Put16(&b, uint16_t(components[i].dy));
  }
  return b;
}

// glyf and long loca of the glyphs, and hmtx with one advance each.
inline void GlyphTables(const std::vector<Bytes>& glyphs, const std::vector<uint16_t>& advances, Bytes* glyf,
                        Bytes* loca, Bytes* hmtx) {
  glyf->clear(), loca->clear(), hmtx->clear();
  for (const Bytes& g : glyphs) {
    // Records where each glyph starts. An empty glyph adds no bytes, so its entry equals the next
    // one, which is how loca marks a glyph without an outline.
    Put32(loca, uint32_t(glyf->size()));
    glyf->insert(glyf->end(), g.begin(), g.end());
    if (glyf->size() % 2) glyf->push_back(0);
  }
  // The extra entry closes the last glyph, so n glyphs need n + 1 entries. An empty glyph followed
  // by one of 29 bytes gives 0, 0, 30 once the padding is counted.
  Put32(loca, uint32_t(glyf->size()));
  // Each metric is an advance followed by a left side bearing of 0.
  for (uint16_t a : advances) Put16(hmtx, a), Put16(hmtx, 0);
}

// With a `rangeOffset` of 0 the glyph is the character code plus `delta`, modulo 65536. Otherwise
// it is a byte distance from the segment's own idRangeOffset word to an entry in the glyph array.
struct Segment {
  uint16_t start, end, delta, rangeOffset;
};

// A format 4 subtable; glyphIdArray words follow the idRangeOffset array.
inline Bytes Format4(const std::vector<Segment>& segments, const std::vector<uint16_t>& glyphIds = {}) {
  Bytes b;
  Put16(&b, 4);
  // Fourteen header bytes and the two-byte pad make 16, and each segment adds four words: one
  // segment without glyph ids is 24 bytes.
  Put16(&b, uint32_t(16 + 8 * segments.size() + 2 * glyphIds.size()));
  Put16(&b, 0);
  Put16(&b, uint32_t(2 * segments.size()));
  Put16(&b, 0), Put16(&b, 0), Put16(&b, 0);
  // The format stores one array per field, not one record per segment, and the ends come before
  // the pad and the starts.
  for (const Segment& s : segments) Put16(&b, s.end);
  Put16(&b, 0);
  for (const Segment& s : segments) Put16(&b, s.start);
  for (const Segment& s : segments) Put16(&b, s.delta);
  for (const Segment& s : segments) Put16(&b, s.rangeOffset);
  for (uint16_t g : glyphIds) Put16(&b, g);
  return b;
}

struct Group {
  uint32_t start, end, glyph;
};

inline Bytes Format12(const std::vector<Group>& groups) {
  Bytes b;
  Put16(&b, 12), Put16(&b, 0);
  // The header takes 16 bytes and each group three 32-bit values, so two groups make 40.
  Put32(&b, uint32_t(16 + 12 * groups.size()));
  Put32(&b, 0);
  Put32(&b, uint32_t(groups.size()));
  for (const Group& g : groups) Put32(&b, g.start), Put32(&b, g.end), Put32(&b, g.glyph);
  return b;
}

inline Bytes Format0() {
  Bytes b;
  // The length 262 is six header bytes plus one glyph byte for each of 256 codes; only code 0x41
  // maps to a glyph other than 0.
  Put16(&b, 0), Put16(&b, 262), Put16(&b, 0);
  for (int i = 0; i < 256; ++i) b.push_back(uint8_t(i == 0x41 ? 9 : 0));
  return b;
}

// A cmap whose encoding records point at the subtables in order.
inline Bytes Cmap(const std::vector<Bytes>& subtables) {
  Bytes b;
  Put16(&b, 0);
  Put16(&b, uint32_t(subtables.size()));
  uint32_t offset = uint32_t(4 + 8 * subtables.size());
  for (const Bytes& s : subtables) {
    // Every record says platform 3, encoding 1, whatever format its subtable has. Offsets count
    // from the start of the cmap: with two subtables the first begins at 4 + 16 = 20.
    Put16(&b, 3), Put16(&b, 1), Put32(&b, offset);
    offset += uint32_t(s.size());
  }
  for (const Bytes& s : subtables) b.insert(b.end(), s.begin(), s.end());
  return b;
}

struct Name {
  uint16_t platform, encoding, nameID;
  std::string text;  // ASCII, widened for UTF-16 records
};

inline Bytes NameTable(const std::vector<Name>& names) {
  Bytes b, storage;
  Put16(&b, 0), Put16(&b, uint32_t(names.size())), Put16(&b, uint32_t(6 + 12 * names.size()));
  for (const Name& n : names) {
    Bytes text;
    // Unicode records (platform 0, or platform 3 with encoding 1) hold UTF-16BE, so each ASCII
    // character gets a zero high byte; the rest keep one byte per character.
    bool wide = n.platform == 0 || (n.platform == 3 && n.encoding == 1);
    for (char c : n.text) {
      if (wide) text.push_back(0);
      text.push_back(uint8_t(c));
    }
    Put16(&b, n.platform), Put16(&b, n.encoding), Put16(&b, 0x409), Put16(&b, n.nameID);
    // The length counts bytes, not characters, so "Tiny" in a wide record is 8. The offset is
    // relative to the string storage after the records.
    Put16(&b, uint32_t(text.size())), Put16(&b, uint32_t(storage.size()));
    storage.insert(storage.end(), text.begin(), text.end());
  }
  b.insert(b.end(), storage.begin(), storage.end());
  return b;
}

inline std::vector<Name> AllNames(const std::string& family) {
  return {{3, 1, 1, family}, {3, 1, 4, family + " Regular"}, {3, 1, 5, "Version 1.0"}, {3, 1, 6, family + "PS"}};
}

inline Bytes Head(uint16_t unitsPerEm, uint16_t locaFormat, uint16_t macStyle = 0) {
  Bytes b(54, 0);
  b[18] = uint8_t(unitsPerEm >> 8), b[19] = uint8_t(unitsPerEm);
  b[36] = 0xFF, b[37] = 0xF6;  // xMin -10
  b[42] = 0x03, b[43] = 0x20;  // yMax 800
  b[44] = uint8_t(macStyle >> 8), b[45] = uint8_t(macStyle);
  // Has to be 1 for fonts that take their loca from GlyphTables.
  b[50] = uint8_t(locaFormat >> 8), b[51] = uint8_t(locaFormat);
  return b;
}

inline Bytes Hhea(uint16_t metrics) {
  Bytes b(36, 0);
  b[4] = 0x03, b[5] = 0x20;  // ascender 800
  b[6] = 0xFF, b[7] = 0x38;  // descender -200
  b[34] = uint8_t(metrics >> 8), b[35] = uint8_t(metrics);
  return b;
}

inline Bytes Post() {
  Bytes b(34, 0);
  b[1] = 2;                    // version 2.0
  b[8] = 0xFF, b[9] = 0x9C;    // underline position -100
  b[10] = 0x00, b[11] = 0x32;  // thickness 50
  return b;
}

// The offset table with a valid search header, the records and the tables.
inline Bytes FontFile(const std::map<std::string, Bytes>& tables) {
  Bytes b;
  uint32_t n = uint32_t(tables.size()), power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  // The search fields come from the largest power of two that is not above the table count. Eight
  // tables give 8, 128, 3 and 0.
  Put32(&b, 0x00010000), Put16(&b, n), Put16(&b, 16 * power), Put16(&b, log2), Put16(&b, 16 * n - 16 * power);
  uint32_t offset = 12 + 16 * n;
  Bytes data;
  // The map iterates in key order, so the records come out sorted by tag, as a binary search of
  // the directory needs.
  for (const auto& [tag, bytes] : tables) {
    b.insert(b.end(), tag.begin(), tag.begin() + 4);
    // The checksum is written as 0. The length leaves out the padding, while the padding keeps
    // each table's offset a multiple of four.
    Put32(&b, 0), Put32(&b, offset + uint32_t(data.size())), Put32(&b, uint32_t(bytes.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
    while (data.size() % 4) data.push_back(0);
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A whole font: glyph 0 empty, then the given glyphs, mapped by `cmap`.
inline std::map<std::string, Bytes> FontTables(const std::vector<Bytes>& glyphs, const std::vector<uint16_t>& advances,
                                               const Bytes& cmap, const std::string& family = "Tiny") {
  Bytes glyf, loca, hmtx;
  GlyphTables(glyphs, advances, &glyf, &loca, &hmtx);
  return {{"head", Head(1000, 1)},        {"hhea", Hhea(uint16_t(advances.size()))},
          {"name", NameTable(AllNames(family))}, {"post", Post()},
          {"cmap", cmap},                 {"loca", loca},
          {"glyf", glyf},                 {"hmtx", hmtx}};
}

// Creates a new folder on each call and leaves it and the file in place, so removing them is up to
// the caller. mkdtemp fills in the X's in place, which is why `folder` is a writable array.
inline std::string WriteTemporary(const Bytes& bytes, const std::string& name) {
  char folder[] = "/tmp/truetype-test-XXXXXX";
  std::string path = std::string(mkdtemp(folder)) + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// Outline commands as text: "M x y", "L x y", "C x1 y1 x2 y2 x3 y3".
inline std::string gDrawn;
inline void Record(const char* format, double a, double b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  gDrawn += text;
}
// Clears the recorded text and installs procedures that append to it. They remain in force until
// SetOutlineProcedures is called again.
inline void RecordingProcedures() {
  gDrawn.clear();
  SetOutlineProcedures({nullptr, [](TrueTypeFont*, double x, double y) { Record("M%g %g ", x, y); },
                        [](TrueTypeFont*, double x, double y) { Record("L%g %g ", x, y); },
                        [](TrueTypeFont*, double x1, double y1, double x2, double y2, double x3, double y3) {
                          char text[128];
                          // Control points fall on thirds, so four significant digits keep the
                          // expected text short: 6.6666... prints as 6.667.
                          std::snprintf(text, sizeof text, "C%.4g %.4g %.4g %.4g %g %g ", x1, y1, x2, y2, x3, y3);
                          gDrawn += text;
                        },
                        nullptr});
}

}  // namespace truetype_test
