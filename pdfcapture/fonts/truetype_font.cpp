/*
 * Turns the bytes of a TrueType font into a manager of parsed glyphs, and answers look-ups,
 * measuring and drawing from it. The font file must first be set as the current one, because every
 * read during loading goes through that shared reader. Loading reads the table directory, the cmap
 * sub-tables, the header and the glyph offsets, then parses the glyphs and finally builds their
 * outlines. Glyph data and cmap bytes are copied into the manager, so later mapping, bounds,
 * drawing and bar measuring no longer need the current file. The manager owns the outlines until
 * it is freed.
 */
#include "pdfcapture/fonts/truetype_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/font_dispatch_debug.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "toolbox/core/byte_reader.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr const char* kModule = "manageglyphtruetype";
// Composite glyphs may nest; a deeper or cyclic chain stops there.
constexpr int kMaxComponentDepth = 10;

// The current font file; every field is read through it.
ByteReader gFont;

bool InFile(int64_t position, int64_t width) {
  // Works on a copy, so that a failed test leaves the shared reader as it was.
  ByteReader whole = gFont;
  return position >= 0 && width >= 0 && whole.Part(uint64_t(position), uint64_t(width)).ok();
}

// One field of the current file at a position; 0 and ok false when it lies
// outside.
template <typename T>
T ReadFontField(int64_t position, bool* ok, T (ByteReader::*read)()) {
  // *ok is only ever cleared here, never set, so a caller can make a run of reads and test the
  // flag once at the end.
  ByteReader whole = gFont;
  T value = position >= 0 && whole.Seek(uint64_t(position)) ? (whole.*read)() : T{0};
  if (position < 0 || !whole.ok()) *ok = false;
  return value;
}

struct TableRecord {
  uint32_t offset = 0;
  uint32_t length = 0;
  bool present = false;
};

// Reads a bounds-checked run of the glyph data: every read must lie inside
// the file; `end` is where the loca entry says the glyph stops.
struct GlyphReader {
  int64_t position;
  bool ok = true;
  // The position moves on even when the read fails; callers must test ok before they use or store
  // what was read.
  uint8_t U8() { return ReadFontUInt8(position++, &ok); }
  int16_t I16() {
    int16_t v = ReadFontInt16(position, &ok);
    position += 2;
    return v;
  }
  // The same two bytes taken as unsigned: a signed -1 comes back as 65535.
  uint16_t U16() { return static_cast<uint16_t>(I16()); }
};

// Parses one glyph into entry, either as a list of components (negative contour count) or as
// points. False means that the data left the file or contradicts itself; the caller then puts an
// empty glyph in its place. An empty glyph is a success with no contours.
bool ReadTrueTypeGlyph(TrueTypeGlyph* entry, uint16_t index, int64_t offset, int64_t length) {
  *entry = TrueTypeGlyph();
  entry->glyphIndex = index;
  entry->info.textChar = 32;
  // The glyph header alone takes ten bytes: the contour count and four box values of two bytes
  // each.
  if (length < 10) return true;  // an empty glyph
  GlyphReader r{offset};
  entry->numberOfContours = r.I16();
  for (double& v : entry->glyphBox) v = r.I16();
  if (!r.ok) return false;
  if (entry->numberOfContours < 0) {
    uint16_t flags = 0;
    do {
      TrueTypeComponent c{};
      // The flags are kept outside the component because bit 0x20, tested at the foot of the loop,
      // says whether another component follows.
      c.flags = flags = r.U16();
      c.glyphIndex = r.U16();
      if (flags & 0x01) {
        c.argument1 = r.I16();
        c.argument2 = r.I16();
      } else if (flags & 0x02) {
        // Offsets are signed bytes; point numbers are unsigned.
        c.argument1 = static_cast<int8_t>(r.U8());
        c.argument2 = static_cast<int8_t>(r.U8());
      } else {
        c.argument1 = r.U8();
        c.argument2 = r.U8();
      }
      // The matrix is held in 16.16 fixed point, where 0x10000 is 1.0; without a scale in the file
      // it stays the identity.
      c.matrix[0] = c.matrix[3] = 0x10000;
      if (flags & 0x08) {
        // The file stores scales in 2.14 fixed point, and times 4 brings them to 16.16: 0x4000,
        // which is 1.0, becomes 0x10000.
        c.matrix[0] = c.matrix[3] = r.I16() * 4;
      } else if (flags & 0x40) {
        c.matrix[0] = r.I16() * 4;
        c.matrix[3] = r.I16() * 4;
      } else if (flags & 0x80) {
        c.matrix[0] = r.I16() * 4;
        c.matrix[2] = r.I16() * 4;  // scale01: y from x
        c.matrix[1] = r.I16() * 4;  // scale10: x from y
        c.matrix[3] = r.I16() * 4;
      }
      if (!r.ok) return false;
      entry->components.push_back(c);
    } while (flags & 0x20);
  } else if (entry->numberOfContours > 0) {
    // Starting at -1 lets the first contour end at point 0 and makes the point count 0 + 1. An end
    // point equal to the previous one passes and gives an empty contour, which the writer skips.
    int32_t last = -1;
    for (int i = 0; i < entry->numberOfContours; ++i) {
      uint16_t end = r.U16();
      if (!r.ok || static_cast<int32_t>(end) < last) return false;  // end points must grow
      entry->endPoints.push_back(end);
      last = end;
    }
    // The point count is kept in 16 bits: an end point of 65535 would give 65536 points and wrap
    // to 0.
    if (last + 1 > 0xFFFF) return false;
    entry->pointCount = static_cast<uint16_t>(last + 1);
    uint16_t instructionLength = r.U16();
    if (!r.ok || !InFile(r.position, instructionLength)) return false;
    entry->instructions.assign(gFont.data() + r.position, gFont.data() + r.position + instructionLength);
    r.position += instructionLength;
    const int32_t count = entry->pointCount;
    entry->pointFlags.reserve(count);
    while (static_cast<int32_t>(entry->pointFlags.size()) < count) {
      uint8_t flag = r.U8();
      if (!r.ok) return false;
      entry->pointFlags.push_back(flag);
      // A repeat byte follows the flag and counts the extra copies: 0x09 followed by 3 stands for
      // four points. The copies stop at the point count, so an excessive repeat cannot make the
      // list longer than the points.
      if (flag & 0x08) {
        int repeat = r.U8();
        if (!r.ok) return false;
        for (int k = 0; k < repeat && static_cast<int32_t>(entry->pointFlags.size()) < count; ++k)
          entry->pointFlags.push_back(flag);
      }
    }
    // Points are stored as x, y pairs, but the file holds all x steps before all y steps, hence
    // one pass per axis.
    entry->points.assign(static_cast<size_t>(count) * 2, 0);
    for (int axis = 0; axis < 2; ++axis) {
      const uint8_t shortBit = axis == 0 ? 0x02 : 0x04;
      const uint8_t sameBit = axis == 0 ? 0x10 : 0x20;
      int32_t value = 0;
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t flag = entry->pointFlags[i];
        // A short step is one unsigned byte whose sign is in the second bit. For x, flag 0x12 with
        // byte 5 adds 5 and flag 0x02 subtracts 5. Without the short bit, the second bit means
        // that the coordinate is unchanged and no byte is read; otherwise a signed 16-bit step
        // follows.
        if (flag & shortBit) {
          int32_t delta = r.U8();
          value += (flag & sameBit) ? delta : -delta;
        } else if (!(flag & sameBit)) {
          value += r.I16();
        }
        if (!r.ok) return false;
        entry->points[static_cast<size_t>(i) * 2 + axis] = static_cast<int16_t>(value);
      }
    }
  }
  // Reading past the length from loca is only logged and the glyph is kept; leaving the file is
  // what makes a read fail.
  if (r.position > offset + length)
    LogError(kModule, __LINE__, "Erreur glyphe %d debordement", static_cast<int>(index));
  return true;
}

// A point of a glyph being written, in font units with y up.
struct FontPoint {
  double x, y;
  bool onCurve;
};

// Writes outline steps in thousandths from the last written position, so
// that rounding never drifts along a contour.
struct OutlineWriter {
  Handle outline;
  int64_t penX = 0, penY = 0;  // thousandths, y down
  // Once false it stays false, so the builder tests it a single time after all contours.
  bool ok = true;
  void Step(uint8_t op, double x, double y) {
    // The absolute position is cut to thousandths first and the step is the difference of two cut
    // positions. Points at 0.3334 and 0.6668 give 333 and 666, so the steps are 0.333 and 0.333
    // and their sum is exactly the pen position.
    const int64_t nx = static_cast<int64_t>(std::trunc(x * 1000.0));
    const int64_t ny = static_cast<int64_t>(std::trunc(-y * 1000.0));
    // The pen runs with y down while the written step has y up: going from y 0 to y 10 makes ny
    // -10000, and penY - ny gives +10.
    const float values[2] = {static_cast<float>((nx - penX) / 1000.0), static_cast<float>((penY - ny) / 1000.0)};
    if (!PutOutlineOp(outline, op, values, 2)) ok = false;
    penX = nx;
    penY = ny;
  }
};

// Writes one closed contour: a move to the starting point, one step for each remaining point, then
// the close. Off-curve points keep their own operator, so the curves are left to whoever
// interprets the outline.
void WriteContour(OutlineWriter* w, const std::vector<FontPoint>& contour) {
  if (contour.empty()) return;
  // Start on an on-curve point; a contour of off-curve points only starts at
  // the midpoint between its last and first points.
  size_t start = contour.size();
  for (size_t i = 0; i < contour.size(); ++i)
    if (contour[i].onCurve) {
      start = i;
      break;
    }
  if (start == contour.size()) {
    const FontPoint& a = contour.back();
    const FontPoint& b = contour.front();
    // Between two neighbouring off-curve points a TrueType curve passes through their midpoint, so
    // this is a true point of the contour. No point is used up by it, and all of them are written
    // after it.
    w->Step(GlyphOp::RMOVETO, (a.x + b.x) / 2, (a.y + b.y) / 2);
    for (const FontPoint& p : contour) w->Step(GlyphOp::RLINETOOFFCURVE, p.x, p.y);
  } else {
    w->Step(GlyphOp::RMOVETO, contour[start].x, contour[start].y);
    for (size_t k = 1; k < contour.size(); ++k) {
      // The walk wraps round the end: with four points and a start at 2 it visits 3, 0 and 1.
      const FontPoint& p = contour[(start + k) % contour.size()];
      w->Step(p.onCurve ? GlyphOp::RLINETO : GlyphOp::RLINETOOFFCURVE, p.x, p.y);
    }
  }
  if (!PutOutlineModeOp(w->outline, GlyphOp::CLOSEPATH, 1)) w->ok = false;
}

// An affine map of font units: x' = a x + b y + e, y' = c x + d y + f.
struct FontTransform {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // This map is applied first and outer second. A shift of 100 followed by a scale of 0.5 gives a
  // shift of 50; the other order would leave it at 100.
  FontTransform Then(const FontTransform& outer) const {
    FontTransform r;
    r.a = outer.a * a + outer.b * c;
    r.b = outer.a * b + outer.b * d;
    r.c = outer.c * a + outer.d * c;
    r.d = outer.c * b + outer.d * d;
    r.e = outer.a * e + outer.b * f + outer.e;
    r.f = outer.c * e + outer.d * f + outer.f;
    return r;
  }
};

// Collects the contours of a glyph (components placed and transformed as
// the format says); false when a component is missing or nests too deep.
bool CollectContours(const TrueTypeGlyphManager* m, int32_t glyph, const FontTransform& t, int depth,
                     std::vector<std::vector<FontPoint>>* contours) {
  // The glyph asked for is at depth 0, so components down to depth 10 are followed; a glyph that
  // contains itself ends here at depth 11. Contours gathered before a failure stay in the list,
  // and the caller must discard them.
  if (depth > kMaxComponentDepth || glyph < 0 || glyph >= static_cast<int32_t>(m->glyphs.size())) return false;
  const TrueTypeGlyph& g = m->glyphs[glyph];
  if (g.numberOfContours > 0) {
    size_t first = 0;
    for (uint16_t end : g.endPoints) {
      std::vector<FontPoint> contour;
      // End points are inclusive, so the next contour begins one point after this end.
      for (size_t i = first; i <= end && i < g.pointCount; ++i) {
        const double x = g.points[i * 2], y = g.points[i * 2 + 1];
        contour.push_back({t.a * x + t.b * y + t.e, t.c * x + t.d * y + t.f, (g.pointFlags[i] & 0x01) != 0});
      }
      first = static_cast<size_t>(end) + 1;
      contours->push_back(std::move(contour));
    }
    return true;
  }
  // An empty glyph also arrives here; it has no components, adds nothing and counts as a success,
  // so an empty component does not spoil the whole glyph.
  for (const TrueTypeComponent& c : g.components) {
    FontTransform local;
    local.a = c.matrix[0] / 65536.0;
    local.b = c.matrix[1] / 65536.0;
    local.c = c.matrix[2] / 65536.0;
    local.d = c.matrix[3] / 65536.0;
    if (c.flags & 0x02) {
      double dx = c.argument1, dy = c.argument2;
      // With 0x800 set and 0x1000 clear, the offset is itself put through the component's matrix:
      // a scale of 0.5 turns an offset of 200 into 100. The new x is held apart until dy has been
      // computed from the old dx.
      if ((c.flags & 0x800) && !(c.flags & 0x1000)) {
        const double sx = local.a * dx + local.b * dy;
        dy = local.c * dx + local.d * dy;
        dx = sx;
      }
      local.e = dx;
      local.f = dy;
    }
    // The component's own map comes first, then the placement of the glyph that contains it, so
    // nested placements add up from the inside outwards.
    if (!CollectContours(m, c.glyphIndex, local.Then(t), depth + 1, contours)) return false;
  }
  return true;
}

// Gives a new outline that the caller owns, or null for a glyph without contours, for a failed
// component or when writing fails. It works from the parsed points of the components, not from
// their finished outlines.
Handle BuildTrueTypeOutline(const TrueTypeGlyphManager* m, int32_t glyph) {
  std::vector<std::vector<FontPoint>> contours;
  if (!CollectContours(m, glyph, FontTransform(), 0, &contours)) {
    LogError(kModule, __LINE__, "glyph %d: component missing or nested too deep", static_cast<int>(glyph));
    return nullptr;
  }
  // A glyph without contours, such as a space, is normal and is not logged.
  if (contours.empty()) return nullptr;
  OutlineWriter w{NewGlyphOutline()};
  if (!w.outline) return nullptr;
  for (const auto& contour : contours) WriteContour(&w, contour);
  if (!w.ok || !PutOutlineEnd(w.outline)) {
    DisposeHandleBudget(w.outline);
    return nullptr;
  }
  return w.outline;
}

// The subtable look-up of formats 0, 4 and 6; 0 for anything else.
uint16_t LookUpCmap(const TrueTypeCmap& cmap, uint32_t code) {
  // The sub-table bytes may have been cut at the end of the file, so every access is tested
  // against their real size.
  const std::vector<uint8_t>& b = cmap.bytes;
  ByteReader table(b.data(), b.size());
  auto u16 = [&](size_t at, bool* ok) -> uint16_t {
    const uint16_t value = table.U16BEAt(at);
    *ok = table.ok();
    return value;
  };
  bool ok = true;
  switch (cmap.format) {
    case 0:
      // Format 0 has a header of six bytes and then one glyph byte per code.
      return code < 256 && 6 + code < b.size() ? b[6 + code] : 0;
    case 4: {
      // The file stores twice the number of segments.
      const uint32_t segCount = u16(6, &ok) / 2u;
      if (!ok || segCount == 0 || code > 0xFFFF) return 0;
      // Four parallel arrays follow each other, with two padding bytes after the end codes. With
      // two segments they start at 14, 20, 24 and 28.
      const size_t endCodes = 14, startCodes = 16 + segCount * 2, deltas = startCodes + segCount * 2,
                   rangeOffsets = deltas + segCount * 2;
      // Binary search for the first segment whose end is not below the code.
      uint32_t low = 0, high = segCount;
      // This relies on the end codes being in increasing order, as the format demands.
      while (low < high) {
        const uint32_t mid = (low + high) / 2;
        const uint16_t end = u16(endCodes + mid * 2, &ok);
        if (!ok) return 0;
        if (end < code) low = mid + 1;
        else high = mid;
      }
      if (low >= segCount) return 0;
      const uint16_t start = u16(startCodes + low * 2, &ok);
      const uint16_t delta = u16(deltas + low * 2, &ok);
      const size_t rangeAt = rangeOffsets + low * 2;
      const uint16_t rangeOffset = u16(rangeAt, &ok);
      // The segment found may begin above the code, which then lies in a gap between segments and
      // has no glyph.
      if (!ok || code < start) return 0;
      // The sum is meant to wrap at 65536: code 65 with delta 65508 gives glyph 37.
      if (rangeOffset == 0) return static_cast<uint16_t>(code + delta);
      // The range offset counts from its own place in the table. With the entry at 28, an offset
      // of 4 and a code 3 above the start, the glyph number is read at 28 + 4 + 6 = 38.
      const size_t at = rangeAt + rangeOffset + (code - start) * 2;
      const uint16_t g = u16(at, &ok);
      // A stored 0 means no glyph and must be returned before delta is added, or it would turn
      // into some other glyph.
      if (!ok || g == 0) return 0;
      return static_cast<uint16_t>(g + delta);
    }
    case 6: {
      const uint16_t first = u16(6, &ok), count = u16(8, &ok);
      // Format 6 covers one run of codes: with first 32 and count 95 it answers 32 to 126, and
      // code 65 is read at 10 + 33 * 2 = 76.
      if (!ok || code < first || code - first >= count) return 0;
      const uint16_t g = u16(10 + (code - first) * 2, &ok);
      return ok ? g : 0;
    }
    default:
      return 0;
  }
}

// Glyph 0 is the missing glyph and never counts as found. A glyph must have an outline, except for
// code 32, since a space has nothing to draw.
bool Acceptable(const TrueTypeGlyphManager* m, uint32_t glyph, uint16_t code) {
  return glyph > 0 && glyph < m->glyphs.size() && (m->glyphs[glyph].outline || code == 32);
}

// The fallback mark is set after the whole info is copied, or the copy would overwrite it. A glyph
// number outside the font leaves info untouched.
uint16_t Answer(TrueTypeGlyphManager* m, uint32_t glyph, GlyphInfo* info, bool fallback) {
  if (glyph < m->glyphs.size()) {
    *info = m->glyphs[glyph].info;
    info->mappedByFallback = fallback ? 1 : 0;
  }
  return static_cast<uint16_t>(glyph);
}

// Finds the tables by tag. Each entry of the directory must lie inside the file, even one that is
// not wanted here, and of two entries with the same tag the first is kept.
bool ReadTableDirectory(int64_t start, TableRecord* head, TableRecord* hhea, TableRecord* loca, TableRecord* maxp,
                        TableRecord* glyf, TableRecord* hmtx, TableRecord* cmap, const char* name) {
  bool ok = true;
  const uint16_t tableCount = ReadFontUInt16(start + 4, &ok);
  if (!ok) return false;
  struct Wanted {
    const char* tag;
    TableRecord* record;
  } wanted[] = {{"head", head}, {"hhea", hhea}, {"loca", loca}, {"maxp", maxp},
                {"glyf", glyf}, {"hmtx", hmtx}, {"cmap", cmap}};
  for (uint32_t i = 0; i < tableCount; ++i) {
    // Entries of 16 bytes follow a header of 12: with start 0 the third entry is at 44. Start
    // moves only the directory; the table offsets inside it count from the beginning of the file,
    // also in a collection.
    const int64_t at = start + 12 + static_cast<int64_t>(i) * 16;
    uint8_t tag[4];
    for (int k = 0; k < 4; ++k) tag[k] = ReadFontUInt8(at + k, &ok);
    const uint32_t offset = ReadFontUInt32(at + 8, &ok);
    const uint32_t length = ReadFontUInt32(at + 12, &ok);
    if (!ok) {
      LogError(kModule, __LINE__, "LoadTrueTypeFont '%s': table directory cut short", name);
      return false;
    }
    if (!InFile(offset, length)) {
      LogError(kModule, __LINE__, "LoadTrueTypeFont '%s': table %.4s outside the file", name,
                      reinterpret_cast<const char*>(tag));
      return false;
    }
    for (Wanted& w : wanted)
      if (std::memcmp(tag, w.tag, 4) == 0 && !w.record->present) *w.record = TableRecord{offset, length, true};
  }
  for (Wanted& w : wanted) {
    // Only cmap may be absent; codes are then mapped through the CID map or taken as glyph
    // numbers.
    if (!w.record->present && w.record != cmap) {
      LogError(kModule, __LINE__, "LoadTrueTypeFont '%s': table %s missing", name, w.tag);
      return false;
    }
  }
  return true;
}

}  // namespace

// Must be called with the font's bytes before LoadTrueTypeFont. Null bytes or a size of 0 or less
// give an empty file, in which every field read fails.
void SetCurrentFontFile(const uint8_t* bytes, int32_t size) {
  gFont = ByteReader(bytes, bytes && size > 0 ? static_cast<size_t>(size) : 0);
}

uint8_t ReadFontUInt8(int64_t position, bool* ok) { return ReadFontField(position, ok, &ByteReader::U8); }

uint16_t ReadFontUInt16(int64_t position, bool* ok) { return ReadFontField(position, ok, &ByteReader::U16BE); }

int16_t ReadFontInt16(int64_t position, bool* ok) { return ReadFontField(position, ok, &ByteReader::I16BE); }

uint32_t ReadFontUInt32(int64_t position, bool* ok) { return ReadFontField(position, ok, &ByteReader::U32BE); }

TrueTypeGlyphManager* NewTrueTypeManager() { return new (std::nothrow) TrueTypeGlyphManager(); }

// The outlines are handles and do not go away with the glyph records, so they are disposed of one
// by one first. Outlines handed out for the text check are the same handles and end here too.
void FreeTrueTypeManager(TrueTypeGlyphManager* manager) {
  if (!manager) return;
  for (TrueTypeGlyph& g : manager->glyphs)
    if (g.outline) DisposeHandleBudget(g.outline);
  delete manager;
}

// Fills a fresh manager from the current font file: sub-tables are appended to its list, and
// outlines already there would not be disposed of. A damaged table fails the load and may leave
// the manager partly filled; a damaged glyph only becomes empty.
bool LoadTrueTypeFont(TrueTypeGlyphManager* m, const char* name) {
  if (!m) return false;
  if (!name) name = "???";
  bool ok = true;
  int64_t start = 0;
  if (gFont.size() >= 4 && std::memcmp(gFont.data(), "ttcf", 4) == 0) {
    // In a collection the offset of the first font stands at byte 12, and that font is the one
    // loaded.
    start = ReadFontUInt32(12, &ok);
    if (!ok) {
      LogError(kModule, __LINE__, "LoadTrueTypeFont '%s': collection cut short", name);
      return false;
    }
  }
  TableRecord head, hhea, loca, maxp, glyf, hmtx, cmap;
  if (!ReadTableDirectory(start, &head, &hhea, &loca, &maxp, &glyf, &hmtx, &cmap, name)) return false;

  if (cmap.present) {
    const uint16_t count = ReadFontUInt16(cmap.offset + 2, &ok);
    for (uint32_t i = 0; ok && i < count; ++i) {
      const int64_t at = cmap.offset + 4 + static_cast<int64_t>(i) * 8;
      TrueTypeCmap sub;
      sub.platformId = ReadFontUInt16(at, &ok);
      sub.encodingId = ReadFontUInt16(at + 2, &ok);
      // Sub-table offsets count from the start of the cmap table, not of the file.
      const int64_t subtable = cmap.offset + static_cast<int64_t>(ReadFontUInt32(at + 4, &ok));
      sub.format = ReadFontUInt16(subtable, &ok);
      sub.length = ReadFontUInt16(subtable + 2, &ok);
      if (!ok) break;
      // Formats of 32-bit lengths are kept without bytes: they are not looked up.
      int64_t length = sub.format <= 6 ? sub.length : 0;
      // A stated length that runs past the end of the file is cut to what is there instead of
      // refusing the font; the look-up checks its bounds again.
      if (!InFile(subtable, length))
        length = std::max<int64_t>(0, std::min<int64_t>(length, static_cast<int64_t>(gFont.size()) - subtable));
      sub.bytes.assign(gFont.data() + subtable, gFont.data() + subtable + length);
      m->cmaps.push_back(std::move(sub));
    }
    if (!ok) {
      LogError(kModule, __LINE__, "LoadTrueTypeFont '%s': cmap outside the file", name);
      return false;
    }
  }

  const uint16_t glyphCount = ReadFontUInt16(maxp.offset + 4, &ok);
  m->checkSumAdjustment = ReadFontUInt32(head.offset + 8, &ok);
  m->magicNumber = ReadFontUInt32(head.offset + 12, &ok);
  m->headFlags = ReadFontUInt16(head.offset + 16, &ok);
  m->unitsPerEm = ReadFontUInt16(head.offset + 18, &ok);
  for (int k = 0; k < 4; ++k) m->fontBox[k] = ReadFontInt16(head.offset + 36 + k * 2, &ok);
  m->macStyle = ReadFontUInt16(head.offset + 44, &ok);
  m->lowestRecPPEM = ReadFontUInt16(head.offset + 46, &ok);
  m->fontDirectionHint = ReadFontInt16(head.offset + 48, &ok);
  m->indexToLocFormat = ReadFontInt16(head.offset + 50, &ok);
  m->glyphDataFormat = ReadFontInt16(head.offset + 52, &ok);
  // One test covers all the reads above, because the flag stays false after the first failure.
  if (!ok) {
    LogError(kModule, __LINE__, "LoadTrueTypeFont '%s': head or maxp cut short", name);
    return false;
  }
  // Every scale divides by the units per em.
  if (m->unitsPerEm == 0) {
    LogError(kModule, __LINE__, "LoadTrueTypeFont '%s': unitsPerEm is 0", name);
    return false;
  }

  // The short format stores half of each offset in two bytes, so a stored 150 means 300; the long
  // format stores the offset itself in four.
  const int64_t entrySize = m->indexToLocFormat != 0 ? 4 : 2;
  // There is one entry more than there are glyphs; the last one marks the end of the data.
  if (static_cast<int64_t>(loca.length) < (static_cast<int64_t>(glyphCount) + 1) * entrySize) {
    LogError(kModule, __LINE__, "LoadTrueTypeFont '%s': loca too short for %d glyphs", name,
                    static_cast<int>(glyphCount));
    return false;
  }
  std::vector<int64_t> offsets(static_cast<size_t>(glyphCount) + 1);
  for (size_t i = 0; i < offsets.size(); ++i) {
    const int64_t at = loca.offset + static_cast<int64_t>(i) * entrySize;
    offsets[i] = entrySize == 4 ? ReadFontUInt32(at, &ok) : 2 * static_cast<int64_t>(ReadFontUInt16(at, &ok));
    // Only the start of the glyph is tested here; its contents are tested field by field when they
    // are read.
    if (!ok || !InFile(glyf.offset + offsets[i], 0)) {
      LogError(kModule, __LINE__, "LoadTrueTypeFont '%s': loca offset outside the file", name);
      return false;
    }
  }
  // Lengths run to the next offset in increasing order, so that a loca
  // written out of order still gives every glyph its own data.
  std::vector<int64_t> lengths(glyphCount, 0);
  // Example: offsets 0, 500, 200 and the end mark 700 sort to 0, 200, 500, 700. Glyph 0 gets 200
  // bytes, glyph 1 gets 200 (500 to 700) and glyph 2 gets 300 (200 to 500).
  std::vector<uint32_t> order(offsets.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort must be stable: of glyphs with equal offsets the earlier ones get length 0, hence are
  // empty, and the last one gets the data.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return offsets[a] < offsets[b]; });
  for (size_t k = 0; k < order.size(); ++k) {
    // The end mark is no glyph and gets no length of its own.
    if (order[k] >= glyphCount) continue;
    const int64_t next = k + 1 < order.size() ? offsets[order[k + 1]] : static_cast<int64_t>(glyf.length);
    lengths[order[k]] = std::max<int64_t>(0, next - offsets[order[k]]);
  }

  m->glyphs.resize(glyphCount);
  for (uint32_t i = 0; i < glyphCount; ++i) {
    TrueTypeGlyph& g = m->glyphs[i];
    // An unreadable glyph is replaced by an empty one, so the numbers of the glyphs after it do
    // not shift.
    if (!ReadTrueTypeGlyph(&g, static_cast<uint16_t>(i), glyf.offset + offsets[i], lengths[i])) {
      LogError(kModule, __LINE__, "glyph %u of '%s' cannot be read", i, name);
      g = TrueTypeGlyph();
      g.glyphIndex = static_cast<uint16_t>(i);
      g.info.textChar = 32;
    }
  }
  // Building starts only when every glyph is parsed, because a composite may name a component with
  // a higher number. Glyphs with no contours match neither pass and keep a null outline.
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t i = 0; i < glyphCount; ++i) {
      TrueTypeGlyph& g = m->glyphs[i];
      if ((pass == 0 && g.numberOfContours > 0) || (pass == 1 && g.numberOfContours < 0))
        g.outline = BuildTrueTypeOutline(m, static_cast<int32_t>(i));
    }
  if (DebugSwitchOn(kDebugGlyphBitmaps)) {
    for (uint32_t i = 0; i < glyphCount; ++i) {
      const std::string file = "TT-" + std::string(name ? name : "") + "-" + std::to_string(i) + ".bmp";
      SaveGlyphDebugBitmap(file.c_str(), m->glyphs[i].outline, nullptr);
    }
  }
  return true;
}

void WriteTrueTypeListing(const TrueTypeGlyphManager* m, const char* name) {
  if (!m) return;
  FILE* out = CreateNumberedFontDebugFile(FontDebugFolder::kFonts, "TrueType ", name, ".txt");
  if (!out) return;
  std::fprintf(out, "checkSumAdjustment=%ld\n", static_cast<long>(m->checkSumAdjustment));
  std::fprintf(out, "magicNumber=%ld\n", static_cast<long>(m->magicNumber));
  std::fprintf(out, "flags=%d\n", m->headFlags);
  std::fprintf(out, "unitsPerEm=%d\n", m->unitsPerEm);
  std::fprintf(out, "bbox=[%ld,%ld,%ld,%ld]\n", static_cast<long>(m->fontBox[0]), static_cast<long>(m->fontBox[1]),
               static_cast<long>(m->fontBox[2]), static_cast<long>(m->fontBox[3]));
  std::fprintf(out, "macStyle=%d\n", m->macStyle);
  std::fprintf(out, "lowestRecPPEM=%d\n", m->lowestRecPPEM);
  std::fprintf(out, "fontDirectionHint=%d\n", m->fontDirectionHint);
  std::fprintf(out, "indexToLocFormat=%d\n", m->indexToLocFormat);
  std::fprintf(out, "glyphDataFormat=%d\n", m->glyphDataFormat);
  std::fprintf(out, "numGlyphs=%d\n", static_cast<int>(m->glyphs.size()));
  for (const TrueTypeGlyph& g : m->glyphs) {
    std::fprintf(out, "\tglyph %d\n", g.glyphIndex);
    if (!g.outline) {
      std::fprintf(out, "\t\t***** No data ! *******\n");
      continue;
    }
    std::fprintf(out, "\t\t\tnumberOfContours=%d\n", g.numberOfContours);
    std::fprintf(out, "\t\t\tbbox=[%g,%g,%g,%g]\n", g.glyphBox[0], g.glyphBox[1], g.glyphBox[2], g.glyphBox[3]);
    std::fprintf(out, "\t\t\tnbPoints=%d\n", g.pointCount);
    std::fprintf(out, "\t\t\tnbInstructions=%d\n", static_cast<int>(g.instructions.size()));
    std::fprintf(out, "\t\t\tnbComponents=%d\n", static_cast<int>(g.components.size()));
    for (const TrueTypeComponent& c : g.components)
      std::fprintf(out, "\t\t\t\tglyph=%d flags=0x%x args=%d,%d\n", c.glyphIndex, c.flags, c.argument1, c.argument2);
  }
  std::fclose(out);
}

void SetTrueTypeCIDMap(TrueTypeGlyphManager* manager, const int* map, int32_t count) {
  if (!manager) return;
  // Set even without a map: codes are then taken as glyph numbers and the cmap sub-tables are not
  // consulted.
  manager->cidKeyed = true;
  manager->cidToGid.clear();
  if (map && count > 0)
    for (int32_t i = 0; i < count; ++i) manager->cidToGid.push_back(map[i] < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(map[i]));
}

int32_t CountTrueTypeGlyphs(const TrueTypeGlyphManager* manager) {
  return manager ? static_cast<int32_t>(manager->glyphs.size()) : 0;
}

// This count is the range of GetNthTrueTypeGlyph: n from 0 to count - 1 finds a glyph.
int32_t CountTrueTypeOutlines(const TrueTypeGlyphManager* manager) {
  int32_t count = 0;
  if (manager)
    for (const TrueTypeGlyph& g : manager->glyphs) count += g.outline ? 1 : 0;
  return count;
}

// Font units per unit of text size: 2048 units at size 16 give 128. Size 0 gives 1 instead of a
// division by zero.
float GetTrueTypeScaleFactor(const TrueTypeGlyphManager* manager, float size) {
  return manager && size != 0 ? manager->unitsPerEm / size : 1.0f;
}

// Finds the glyph for a character code and copies its identification to info; both pointers must
// be valid. A CID font uses its map alone. Otherwise platform 0 tables are asked by Unicode value,
// then platform 3 tables, then all tables except platform 0, and the first acceptable glyph wins.
// The order matters, since the same code may lead to different glyphs in different tables.
uint16_t MapCodeToGlyphNumberTrueType(TrueTypeGlyphManager* m, uint16_t code, int32_t unicode, GlyphInfo* info,
                                      bool hasEncoding, bool usesMacRomanEncoding) {
  const uint32_t glyphCount = static_cast<uint32_t>(m->glyphs.size());
  if (m->cidKeyed) {
    uint32_t g = code;
    if (code < m->cidToGid.size()) {
      const uint32_t mapped = m->cidToGid[code];
      // A mapped glyph outside the font or without an outline is passed over and the code itself
      // stays the glyph number. Negative map entries, stored as 0xFFFFFFFF, always take this way.
      if (mapped < glyphCount && m->glyphs[mapped].outline) g = mapped;
    }
    if (g >= glyphCount) g = 0;
    return Answer(m, g, info, false);
  }
  const uint32_t u = unicode < 0 ? 0 : static_cast<uint32_t>(unicode);
  bool hasUnicodeTable = false;
  uint32_t last = 0;
  for (const TrueTypeCmap& c : m->cmaps) {
    if (c.platformId != 0) continue;
    // The mere presence of such a table, even if it finds nothing, turns off the ANSI and MacRoman
    // conversions below.
    hasUnicodeTable = true;
    last = LookUpCmap(c, u);
    if (Acceptable(m, last, code)) return Answer(m, last, info, false);
  }
  // Below 0x80 the character sets agree with ASCII, so converting would give nothing new.
  const bool accented = u >= 0x80 && u <= 0xEFFF;
  for (const TrueTypeCmap& c : m->cmaps) {
    if (c.platformId != 3) continue;
    const uint32_t byCode = LookUpCmap(c, code);
    if (!hasUnicodeTable && hasEncoding && accented) {
      const uint8_t ansi = Utf16ToAnsiChar(static_cast<char16_t>(u));
      if (ansi > 0x7F) {
        last = LookUpCmap(c, ansi);
        // When the converted character leads to the same glyph as the plain code, the test below
        // answers instead and marks it as a fallback.
        if (Acceptable(m, last, code) && last != byCode) return Answer(m, last, info, false);
      }
    }
    // The plain code decides here only if the latest attempt found no glyph or the same one. A
    // differing glyph that was not acceptable leaves the decision to the next loop.
    if (last == 0 || last == byCode) {
      if (Acceptable(m, byCode, code)) return Answer(m, byCode, info, true);
    }
  }
  for (const TrueTypeCmap& c : m->cmaps) {
    // Platform 3 tables come round again, now by the plain code without the condition above and
    // without the fallback mark.
    if (c.platformId == 0) continue;
    if (c.platformId == 1 && !hasUnicodeTable && hasEncoding && !usesMacRomanEncoding && accented) {
      const uint8_t mac = Utf16ToMacRomanChar(static_cast<char16_t>(u));
      // Only results in the upper half count as converted: é, U+00E9, is 0x8E in MacRoman.
      if (mac > 0x7F) {
        const uint32_t g = LookUpCmap(c, mac);
        if (Acceptable(m, g, code)) return Answer(m, g, info, false);
      }
    }
    const uint32_t g = LookUpCmap(c, code);
    if (Acceptable(m, g, code)) return Answer(m, g, info, false);
  }
  // With no table left the code is returned as the glyph number. It may lie outside the font; info
  // is then untouched and GetTrueTypeGlyph gives null for it.
  if (code < glyphCount) *info = m->glyphs[code].info;
  return code;
}

int32_t GetNthTrueTypeGlyph(const TrueTypeGlyphManager* manager, int32_t n) {
  if (!manager || n < 0) return -1;
  // n goes down only at glyphs that have an outline: with outlines at 0, 3 and 4, n = 1 gives 3.
  for (size_t i = 0; i < manager->glyphs.size(); ++i)
    if (manager->glyphs[i].outline && n-- == 0) return static_cast<int32_t>(i);
  return -1;
}

TrueTypeGlyph* GetTrueTypeGlyph(TrueTypeGlyphManager* manager, int32_t glyph) {
  if (!manager || glyph < 0 || glyph >= static_cast<int32_t>(manager->glyphs.size())) return nullptr;
  // The pointer leads into the manager's list and holds only as long as the list is not resized.
  return &manager->glyphs[glyph];
}

bool GetTrueTypeGlyphBounds(TrueTypeGlyphManager* m, int32_t glyph, float x, float y, float size, FloatRect* out) {
  TrueTypeGlyph* g = GetTrueTypeGlyph(m, glyph);
  if (!g || !g->outline || !out) return false;
  FloatRect& cached = g->info.cachedBounds;
  // Equal left and right edges mean that nothing is cached yet, so a box without width is measured
  // again at each call.
  if (cached.right == cached.left) {
    FloatRect box{};
    // Measured once as if at size 1000 and at the origin, so that one cached box serves all sizes
    // and positions.
    if (!MeasureGlyphOutline(reinterpret_cast<const uint8_t*>(*g->outline), GetHandleSize(g->outline), nullptr,
                             m->unitsPerEm * 0.001f, 0, 0, &box, nullptr, nullptr))
      return false;
    cached = box;
  }
  // A glyph of 1024 units in a 2048-unit font is 500 wide in the cache; at size 12 the factor
  // 0.012 makes it 6.
  const float s = size * 0.001f;
  *out = FloatRect{cached.left * s + x, cached.top * s + y, cached.right * s + x, cached.bottom * s + y};
  // A box without width is written to out but reported as false.
  return out->right > out->left;
}

void DrawGlyphTrueType(TrueTypeGlyphManager* m, int32_t glyph, float x, float y, float size,
                       const GlyphMatrix* matrix) {
  // The drawing position is cut to whole units, so 10.9 draws at 10.
  const int16_t h = static_cast<int16_t>(x);
  const int16_t v = static_cast<int16_t>(y);
  TrueTypeGlyph* g = GetTrueTypeGlyph(m, glyph);
  if (!g) {
    LogError(kModule, __LINE__, "DrawGlyphTrueType idGlyphe %d hors borne", static_cast<int>(glyph));
    DrawMissingGlyphNumber(glyph, h, v);
    return;
  }
  // The size is a divisor below, so 0 must not get through; a glyph without an outline draws
  // nothing.
  if (!g->outline || size <= 0) return;
  InterpretGlyphOutline(reinterpret_cast<const uint8_t*>(*g->outline), GetHandleSize(g->outline), matrix,
                        m->unitsPerEm / size, h, v, false, nullptr, nullptr, nullptr, nullptr);
}

bool MeasureTrueTypeGlyphAsBar(TrueTypeGlyphManager* m, int32_t glyph, float x, float y, float size,
                               float tolerance, float* x1, float* y1, float* x2, float* y2, float* thickness) {
  TrueTypeGlyph* g = GetTrueTypeGlyph(m, glyph);
  // As in drawing, the size is tested before the division by it.
  if (!g || !g->outline || size <= 0) return false;
  return MeasureOutlineAsBar(reinterpret_cast<const uint8_t*>(*g->outline), GetHandleSize(g->outline),
                             m->unitsPerEm / size, x, y, tolerance, x1, y1, x2, y2, thickness);
}

// Hands out each glyph once; a second request gives null, which RecogniseTextGlyph takes as
// nothing to check. The outline is only lent: the manager still disposes of it.
Handle TakeTrueTypeGlyphForOCR(TrueTypeGlyphManager* manager, int32_t glyph) {
  TrueTypeGlyph* g = GetTrueTypeGlyph(manager, glyph);
  if (!g || g->givenToTextCheck) return nullptr;
  g->givenToTextCheck = 1;
  return g->outline;
}

void ResetTrueTypeGlyphInfo(TrueTypeGlyphManager* manager) {
  if (!manager) return;
  // givenToTextCheck lies outside info and is not touched here, so glyphs already handed to the
  // text check are not handed out again.
  for (TrueTypeGlyph& g : manager->glyphs) ClearGlyphIdentification(&g.info);
}
