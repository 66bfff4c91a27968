// The character-to-glyph map of a TrueType font, from the first cmap
// subtable of format 4 or 12, whatever its platform.
#include <cstdio>

#include "toolbox/graphics/truetype.h"

namespace {

// Later pairs for the same code override earlier ones.
void ReadFormat4(ByteReader cmap, uint32_t start, GlyphMap* map) {
  // The header stores twice the segment count. With 2 segments and start 0 the arrays begin at 14,
  // 20, 24 and 28, the extra 2 before the start codes being a padding word, and the table must
  // hold 32 bytes.
  uint32_t segCount = cmap.U16BEAt(start + 6) / 2u;
  uint64_t ends = start + 14, starts = ends + 2 * uint64_t(segCount) + 2;
  uint64_t deltas = starts + 2 * uint64_t(segCount), rangeOffsets = deltas + 2 * uint64_t(segCount);
  if (rangeOffsets + 2 * uint64_t(segCount) > cmap.size()) return;
  for (uint32_t i = 0; i < segCount; ++i) {
    uint32_t endCode = cmap.U16BEAt(ends + 2 * i);
    uint32_t startCode = cmap.U16BEAt(starts + 2 * i);
    uint16_t delta = cmap.U16BEAt(deltas + 2 * i);
    uint64_t rangeWord = rangeOffsets + 2 * i;
    uint16_t rangeOffset = cmap.U16BEAt(rangeWord);
    // The closing segment starts at 0xFFFF and maps no character.
    if (startCode == 0xFFFF || startCode > endCode) continue;
    for (uint32_t c = startCode; c <= endCode; ++c) {
      uint32_t glyph;
      if (rangeOffset == 0) {
        // The delta works modulo 65536: code 0x41 with delta 0xFFE0 gives 0x10021, masked to glyph
        // 0x21.
        glyph = (c + delta) & 0xFFFF;
      } else {
        // The offset counts from its own word in the array: a word at 30 with offset 4, for the
        // fourth code of the segment, leads to 30 + 4 + 6 = 40. A zero found there means no glyph,
        // so no delta is added.
        uint64_t at = rangeWord + rangeOffset + 2 * uint64_t(c - startCode);
        if (at + 2 > cmap.size()) continue;
        glyph = cmap.U16BEAt(at);
        if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
      }
      // Glyph numbers from 32768 up become negative in the 16-bit entry.
      if (glyph != 0) (*map)[c] = int16_t(uint16_t(glyph));
    }
  }
}

void ReadFormat12(ByteReader cmap, uint32_t start, GlyphMap* map) {
  uint32_t groups = cmap.U32BEAt(uint64_t(start) + 12);
  if (!cmap.Seek(uint64_t(start) + 16) || !cmap.Fits(groups, 12)) return;
  for (uint32_t i = 0; i < groups; ++i) {
    uint32_t first = cmap.U32BE(), last = cmap.U32BE(), glyph = cmap.U32BE();
    if (first > last || first > 0xFFFF) continue;
    // Groups use 32-bit codes, but only those up to 0xFFFF are entered, so a group crossing that
    // limit is cut short.
    if (last > 0xFFFF) last = 0xFFFF;
    for (uint32_t c = first; c <= last; ++c) (*map)[c] = int16_t(uint16_t(((glyph & 0xFFFF) + (c - first)) & 0xFFFF));
  }
}

}  // namespace

// Entries start at -1, meaning unmapped, and stay so when cmap isn't loaded or no usable subtable
// is found.
void GetGlyphMap(TrueTypeFont* font, GlyphMap* map) {
  map->assign(kGlyphMapSize, -1);
  if (!font->cmap.loaded) return;
  ByteReader cmap(font->cmap.bytes.data(), font->cmap.bytes.size());
  uint16_t count = cmap.U16BEAt(2);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t record = 4 + 8 * uint64_t(i);
    if (record + 8 > cmap.size()) break;
    uint32_t start = cmap.U32BEAt(record + 4);
    if (uint64_t(start) + 2 > cmap.size()) continue;
    uint16_t format = cmap.U16BEAt(start);
    // The first format 4 or 12 subtable ends the search, even if its reader then rejects it.
    if (format == 4) return ReadFormat4(cmap, start, map);
    if (format == 12) return ReadFormat12(cmap, start, map);
  }
  std::printf("GetGlyphMap: No map found in font %s", font->path != nullptr ? font->path : "");
  std::fflush(stdout);
}
