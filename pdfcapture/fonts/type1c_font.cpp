// Reading a compact font file (header, INDEXes, DICTs, charset, FDSelect)
// into the glyph table, and the dispatch operations on that table. Every
// read is checked against the font file's own bytes.
#include "pdfcapture/fonts/type1c_font.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <poppler/GfxFont.h>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_dispatch_debug.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "toolbox/core/byte_reader.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

const char kModule[] = "managetype1cfontfile";

constexpr int kMaxDictOperands = 48;
constexpr int kOpCharset = 15;
constexpr int kOpCharStrings = 17;
constexpr int kOpPrivate = 18;
constexpr int kOpSubrs = 19;
constexpr int kOpDefaultWidthX = 20;
constexpr int kOpNominalWidthX = 21;
// Two-byte operators are numbered 12 * 256 plus the second byte, as ReadDict builds them; this one
// is 3079.
constexpr int kOpFontMatrix = 12 * 256 + 7;
constexpr int kOpSyntheticBase = 12 * 256 + 20;
constexpr int kOpROS = 12 * 256 + 30;
constexpr int kOpFDArray = 12 * 256 + 36;
constexpr int kOpFDSelect = 12 * 256 + 37;

// Charstrings store subroutine numbers less this bias, which depends only on how many subroutines
// the INDEX holds: 1239 give 107 and 1240 give 1131. Local and global subroutines each need their
// own.
int32_t SubrBias(uint32_t count) {
  if (count < 1240) return 107;
  if (count < 33900) return 1131;
  return 32768;
}

// The reader spans the whole font, so its positions count from the header, as the offsets in the
// file do.
ByteReader ReaderAt(const std::vector<uint8_t>& data, size_t at) {
  ByteReader r(data.data(), data.size());
  r.Seek(at);
  return r;
}

// Reads the INDEX at `at`; false when it runs past the data, its offset
// size is not 1 to 4, or its offsets run backwards.
bool ReadIndex(const std::vector<uint8_t>& data, size_t at, CffIndex* index) {
  ByteReader r = ReaderAt(data, at);
  CffIndex result{};
  result.position = at;
  result.count = r.U16BE();
  if (!r.ok()) return false;
  if (result.count == 0) {
    // An empty INDEX is just its two count bytes, with no offset size or offsets. The next INDEX
    // therefore starts at once, and ParseFont relies on end to find it.
    result.dataStart = result.end = at + 2;  // no items
    *index = result;
    return true;
  }
  result.offsetSize = r.U8();
  if (!r.ok() || result.offsetSize < 1 || result.offsetSize > 4) return false;
  // There is one offset more than there are items, because the last one marks the end of the data.
  // Checking the room first keeps a damaged count from driving the loop below.
  if (!r.Fits(uint64_t(result.count) + 1, result.offsetSize)) return false;
  result.dataStart = at + 3 + (size_t(result.count) + 1) * result.offsetSize;
  uint32_t previous = 1;
  for (uint32_t i = 0; i <= result.count; ++i) {
    const uint32_t offset = r.UBE(result.offsetSize);
    // Offsets count from 1, so the first must be 1. Requiring that they never decrease means the
    // last is the largest, and the single check after the loop covers the data of the whole INDEX.
    if (offset < previous || (i == 0 && offset != 1)) return false;
    previous = offset;
  }
  if (!r.Fits(previous - 1, 1)) return false;
  result.end = result.dataStart + previous - 1;
  *index = result;
  return true;
}

// One DICT operator with its operands.
struct DictEntry {
  int op;
  int count;
  double operand[kMaxDictOperands];
};

// Decodes a real number packed two characters to a byte, up to the nibble 15 that ends it. The
// bytes 0a 00 1f give the text "0.001". Running into the end of the DICT before that nibble clears
// ok.
double ReadReal(const std::vector<uint8_t>& data, size_t* at, size_t end, bool* ok) {
  static const char kNibbles[] = "0123456789.ee -";
  std::string text;
  for (;;) {
    if (*at >= end) {
      *ok = false;
      return 0;
    }
    const uint8_t b = data[(*at)++];
    for (int nibble : {b >> 4, b & 15}) {
      if (nibble == 15) return std::strtod(text.c_str(), nullptr);
      // Characters beyond 64 are dropped but the nibbles are still consumed, so the position stays
      // right for the next DICT token.
      if (text.size() < 64) {
        text += kNibbles[nibble];
        // Nibble 12 stands for "E-", so the minus sign is added after the e from the table.
        if (nibble == 12 && text.size() < 64) text += '-';
      }
    }
  }
}

// Walks the DICT bytes [start, end), handing each operator to `use`.
template <typename Use>
bool ReadDict(const std::vector<uint8_t>& data, size_t start, size_t end, Use use) {
  // Operands come before their operator in a DICT. They gather in this one entry, which is handed
  // over and emptied at each operator, so `use` must copy what it wants to keep. Operands with no
  // operator after them are ignored.
  DictEntry entry{};
  size_t at = start;
  while (at < end) {
    const uint8_t b = data[at++];
    double value;
    bool ok = true;
    if (b == 28 || b == 29) {
      // This reader ends with the DICT, so a number cut off by the end fails instead of taking
      // bytes that follow it.
      ByteReader operand(data.data() + at, end - at);
      value = b == 28 ? double(operand.I16BE()) : double(operand.I32BE());
      if (!operand.ok()) return false;
      at += operand.position();
    } else if (b == 30) {
      value = ReadReal(data, &at, end, &ok);
      if (!ok) return false;
    } else if (b >= 32 && b <= 246) {
      value = int(b) - 139;
    } else if (b >= 247 && b <= 254) {
      if (end - at < 1) return false;
      value = b < 251 ? (b - 247) * 256 + data[at] + 108 : -(b - 251) * 256 - data[at] - 108;
      ++at;
    } else {
      entry.op = b;
      if (b == 12) {
        if (end - at < 1) return false;
        entry.op = 12 * 256 + data[at++];
      }
      use(entry);
      entry.count = 0;
      continue;
    }
    if (entry.count < kMaxDictOperands) entry.operand[entry.count++] = value;
  }
  return true;
}

// A DICT operand as an offset or size into the data; false when negative,
// fractional or beyond it.
bool AsOffset(double value, size_t limit, size_t* result) {
  // The first test is written as a negation so that a NaN, which a plain value < 0 would let
  // through, is refused too. A value equal to limit passes, so the caller still has to check that
  // something can be read there.
  if (!(value >= 0) || value > double(limit) || value != std::floor(value)) return false;
  *result = size_t(value);
  return true;
}

// Values are kept as the doubles the DICT gave and turned into offsets by AsOffset only when used.
// The flags tell a missing entry from one that is 0. The charset needs no flag, because leaving it
// out means 0, the first predefined set.
struct TopDict {
  int firstOperator = -1;
  double fontMatrix0 = 0.001;
  double charset = 0;
  bool hasCharStrings = false;
  double charStrings = 0;
  bool hasPrivate = false;
  double privateSize = 0, privateOffset = 0;
  bool hasFDArray = false;
  double fdArray = 0;
  bool hasFDSelect = false;
  double fdSelect = 0;
};

void UseTopEntry(const DictEntry& e, TopDict* top) {
  // Recorded before the operand check, because the kind of font is told from which operator comes
  // first, whatever its operands.
  if (top->firstOperator < 0) top->firstOperator = e.op;
  if (e.count < 1) return;
  switch (e.op) {
    case kOpCharset: top->charset = e.operand[0]; break;
    case kOpCharStrings: top->hasCharStrings = true; top->charStrings = e.operand[0]; break;
    case kOpPrivate:
      if (e.count >= 2) {
        top->hasPrivate = true;
        top->privateSize = e.operand[0];
        top->privateOffset = e.operand[1];
      }
      break;
    case kOpFontMatrix: top->fontMatrix0 = e.operand[0]; break;
    case kOpFDArray: top->hasFDArray = true; top->fdArray = e.operand[0]; break;
    case kOpFDSelect: top->hasFDSelect = true; top->fdSelect = e.operand[0]; break;
    default: break;
  }
}

// Reads the private dictionary of `size` bytes at `offset` and its Subrs.
bool ReadPrivate(const std::vector<uint8_t>& data, double sizeValue, double offsetValue,
                 CffPrivateDict* result) {
  // Filled in a local copy and handed over at the end, so a failure leaves *result as it was.
  CffPrivateDict p{};
  size_t size = 0;
  size_t offset = 0;
  if (!AsOffset(sizeValue, data.size(), &size) || !AsOffset(offsetValue, data.size(), &offset) ||
      size > data.size() - offset) {
    return false;
  }
  // Stays negative when the dictionary has no Subrs entry, and the font then has no local
  // subroutines.
  double subrs = -1;
  if (!ReadDict(data, offset, offset + size, [&](const DictEntry& e) {
        if (e.count < 1) return;
        if (e.op == kOpDefaultWidthX) p.defaultWidthX = e.operand[0];
        if (e.op == kOpNominalWidthX) p.nominalWidthX = e.operand[0];
        if (e.op == kOpSubrs) subrs = e.operand[0];
      })) {
    return false;
  }
  if (subrs >= 0) {
    size_t relative = 0;
    // The Subrs offset counts from the start of the private dictionary, not of the file. With the
    // dictionary at 2000 and Subrs 40, the INDEX is at 2040.
    if (!AsOffset(subrs, data.size() - offset, &relative)) return false;
    if (!ReadIndex(data, offset + relative, &p.subrs)) return false;
    p.hasSubrs = true;
    p.subrsBias = SubrBias(p.subrs.count);
  }
  *result = p;
  return true;
}

bool ReadCharset(Type1CGlyphManager* m, double offsetValue) {
  const uint32_t glyphs = m->charStrings.count;
  // Needs charStrings to be read already, since the glyph count comes from there. Glyphs that no
  // table or range reaches keep 0, which is .notdef.
  m->charset.assign(glyphs, 0);
  if (offsetValue == 0 || offsetValue == 1 || offsetValue == 2) {
    // Predefined: ISOAdobe names glyph i by string i; the Expert sets list theirs.
    const uint16_t* table = nullptr;
    uint32_t tableSize = 229;
    if (offsetValue == 1) table = kCffExpertCharset, tableSize = 166;
    if (offsetValue == 2) table = kCffExpertSubsetCharset, tableSize = 87;
    for (uint32_t g = 0; g < glyphs && g < tableSize; ++g)
      m->charset[g] = table ? table[g] : uint16_t(g);
    return true;
  }
  const std::vector<uint8_t>& data = m->data;
  size_t at = 0;
  if (!AsOffset(offsetValue, data.size(), &at)) return false;
  ByteReader r = ReaderAt(data, at);
  const uint8_t format = r.U8();
  if (!r.ok()) return false;
  uint32_t g = 1;  // glyph 0 is .notdef, not listed
  if (format == 0) {
    for (; g < glyphs; ++g) {
      m->charset[g] = r.U16BE();
      if (!r.ok()) return false;
    }
    return true;
  }
  if (format != 1 && format != 2) return false;
  const int countSize = format == 1 ? 1 : 2;
  while (g < glyphs) {
    uint32_t sid = r.U16BE();
    uint32_t left = r.UBE(countSize);
    if (!r.ok()) return false;
    // A range covers left + 1 glyphs: first identifier 34 with left 3 names four glyphs 34 to 37.
    // Each range names at least one glyph, so the outer loop ends, and a range that is too long
    // stops at the last glyph.
    for (uint32_t k = 0; k <= left && g < glyphs; ++k, ++g, ++sid) m->charset[g] = uint16_t(sid);
  }
  return true;
}

bool ReadFDSelect(Type1CGlyphManager* m, double offsetValue) {
  const uint32_t glyphs = m->charStrings.count;
  // One Font DICT number per glyph, sized by the CharStrings count. Glyphs outside the ranges keep
  // 0.
  m->fdSelect.assign(glyphs, 0);
  const std::vector<uint8_t>& data = m->data;
  size_t at = 0;
  if (!AsOffset(offsetValue, data.size(), &at)) return false;
  ByteReader r = ReaderAt(data, at);
  const uint8_t format = r.U8();
  if (!r.ok()) return false;
  if (format == 0) {
    if (!r.Fits(glyphs, 1)) return false;
    for (uint32_t g = 0; g < glyphs; ++g) m->fdSelect[g] = r.U8();
  } else if (format == 3) {
    const uint32_t ranges = r.U16BE();
    // What remains is a first glyph for each range, its Font DICT byte and one closing glyph
    // number, so 3 * ranges + 2 bytes. Checked once here, the reads in the loop need no checks of
    // their own.
    if (!r.ok() || !r.Fits(uint64_t(ranges) * 3 + 2, 1)) return false;
    uint32_t first = r.U16BE();
    for (uint32_t k = 0; k < ranges; ++k) {
      const uint8_t fd = r.U8();
      const uint32_t next = r.U16BE();  // the next first, or the sentinel
      // The range stops before next: with first 0, fd 1 and next 5, glyphs 0 to 4 use Font DICT 1.
      for (uint32_t g = first; g < next && g < glyphs; ++g) m->fdSelect[g] = fd;
      first = next;
    }
  }
  // Any other format maps every glyph to Font DICT 0.
  return true;
}

// The name of a string identifier: standard strings, then the String INDEX.
bool StringName(const Type1CGlyphManager* m, uint32_t sid, char name[256]) {
  if (sid < uint32_t(kCffStandardStringCount)) {
    std::snprintf(name, 256, "%s", kCffStandardStrings[sid]);
    return true;
  }
  size_t start = 0;
  size_t end = 0;
  if (!CffIndexItem(m->data, m->stringIndex, sid - kCffStandardStringCount, &start, &end)) return false;
  // Leaves room for the closing zero in the 256-byte name; a longer name is cut.
  const size_t length = std::min<size_t>(end - start, 255);
  std::memcpy(name, m->data.data() + start, length);
  name[length] = 0;
  return true;
}

// Fills the manager from its data bytes, and the order matters. The four leading INDEXes have no
// stored positions, so each is found from the end of the one before. The Top DICT then gives the
// offsets of the rest. On failure the manager is left half filled and InitType1CManagerWithNames
// clears it.
bool ParseFont(Type1CGlyphManager* m, const char* fontName) {
  const std::vector<uint8_t>& data = m->data;
  if (data.size() < 4) return false;
  // The header states its own size, so one longer than four bytes is skipped correctly.
  const size_t headerSize = data[2];
  if (!ReadIndex(data, headerSize, &m->nameIndex) ||
      !ReadIndex(data, m->nameIndex.end, &m->topDictIndex) ||
      !ReadIndex(data, m->topDictIndex.end, &m->stringIndex) ||
      !ReadIndex(data, m->stringIndex.end, &m->globalSubrs)) {
    LogError(kModule, __LINE__, "%s: bad CFF header or INDEX", fontName);
    return false;
  }
  m->globalBias = SubrBias(m->globalSubrs.count);

  size_t start = 0;
  size_t end = 0;
  TopDict top;
  if (!CffIndexItem(data, m->topDictIndex, 0, &start, &end) ||
      !ReadDict(data, start, end, [&](const DictEntry& e) { UseTopEntry(e, &top); })) {
    LogError(kModule, __LINE__, "%s: bad Top DICT", fontName);
    return false;
  }
  m->firstTopOperator = top.firstOperator;
  // A CID-keyed font is recognised by ROS being the first operator of its Top DICT. This decides
  // below where the private dictionaries come from, and later whether glyphs have names.
  m->isCIDKeyed = top.firstOperator == kOpROS;
  m->isSynthetic = top.firstOperator == kOpSyntheticBase;
  // A zero or unreadable scale would make every divisor infinite.
  m->fontMatrix0 = std::isfinite(top.fontMatrix0) && top.fontMatrix0 != 0 ? top.fontMatrix0 : 0.001;

  m->privates.clear();
  if (m->isCIDKeyed && top.hasFDArray) {
    CffIndex fdArray{};
    size_t at = 0;
    if (!AsOffset(top.fdArray, data.size(), &at) || !ReadIndex(data, at, &fdArray)) {
      LogError(kModule, __LINE__, "%s: bad FDArray", fontName);
      return false;
    }
    // Font DICTs are kept in file order because fdSelect refers to them by position. One without a
    // private dictionary still adds an entry with default values, otherwise the numbers after it
    // would shift.
    for (uint32_t fd = 0; fd < fdArray.count; ++fd) {
      TopDict fontDict;
      CffPrivateDict p{};
      if (!CffIndexItem(data, fdArray, fd, &start, &end) ||
          !ReadDict(data, start, end, [&](const DictEntry& e) { UseTopEntry(e, &fontDict); }) ||
          (fontDict.hasPrivate &&
           !ReadPrivate(data, fontDict.privateSize, fontDict.privateOffset, &p))) {
        LogError(kModule, __LINE__, "%s: bad Font DICT %u", fontName, unsigned(fd));
        return false;
      }
      m->privates.push_back(p);
    }
  } else if (!m->isCIDKeyed && top.hasPrivate) {
    CffPrivateDict p{};
    if (!ReadPrivate(data, top.privateSize, top.privateOffset, &p)) {
      LogError(kModule, __LINE__, "%s: bad Private DICT", fontName);
      return false;
    }
    m->privates.push_back(p);
  }
  // There is now at least one entry, so BuildGlyphs can fall back to 0 for a Font DICT number out
  // of range.
  if (m->privates.empty()) m->privates.push_back(CffPrivateDict{});

  size_t at = 0;
  if (!top.hasCharStrings || !AsOffset(top.charStrings, data.size(), &at) ||
      !ReadIndex(data, at, &m->charStrings)) {
    LogError(kModule, __LINE__, "%s: bad CharStrings INDEX", fontName);
    return false;
  }
  // FDSelect and the charset are read after CharStrings because both size their tables by its
  // glyph count.
  if (m->isCIDKeyed && top.hasFDSelect && !ReadFDSelect(m, top.fdSelect)) {
    LogError(kModule, __LINE__, "%s: bad FDSelect", fontName);
    return false;
  }
  if (!ReadCharset(m, top.charset)) {
    LogError(kModule, __LINE__, "%s: bad charset", fontName);
    return false;
  }
  return true;
}

// Adds exactly one entry per charstring, even for a glyph that cannot be converted, because a
// glyph's number is its position in m->glyphs. A glyph that fails simply has no outline, and the
// functions below check for that.
void BuildGlyphs(Type1CGlyphManager* m, const char* fontName) {
  const uint32_t glyphs = m->charStrings.count;
  m->glyphs.reserve(glyphs);
  std::vector<uint8_t> stream;
  for (uint32_t g = 0; g < glyphs; ++g) {
    Type1CGlyphEntry entry{};
    // The charset of a CID-keyed font holds CIDs, not string identifiers.
    if (!m->isCIDKeyed && !StringName(m, m->charset[g], entry.name)) entry.name[0] = 0;
    size_t start = 0;
    size_t end = 0;
    size_t fd = m->fdSelect.empty() ? 0 : m->fdSelect[g];
    if (fd >= m->privates.size()) fd = 0;
    stream.clear();
    if (CffIndexItem(m->data, m->charStrings, g, &start, &end) &&
        ConvertType2Charstring(m, fd, m->data.data() + start, end - start, &stream)) {
      entry.outline = NewGlyphOutline();
      if (entry.outline &&
          PtrAndHandBudget(stream.data(), entry.outline, Size(stream.size())) != noErr) {
        // Without room for the bytes the handle is given up, so an entry has either a complete
        // outline or none.
        DisposeHandle(entry.outline);
        entry.outline = nullptr;
      }
    } else {
      LogError(kModule, __LINE__, "%s: glyph %u cannot be read", fontName, unsigned(g));
    }
    m->glyphs.push_back(entry);
  }
  if (DebugSwitchOn(kDebugGlyphBitmaps)) {
    for (size_t g = 0; g < m->glyphs.size(); ++g) {
      const std::string name = "T1C-" + std::string(fontName) + "-" + std::to_string(g) + ".bmp";
      SaveGlyphDebugBitmap(name.c_str(), m->glyphs[g].outline, nullptr);
    }
  }
}

// The outlines are handles owned by the manager and must be disposed of before the entries are
// dropped. The manager object itself stays usable and can be initialised again.
void ClearManager(Type1CGlyphManager* m) {
  for (Type1CGlyphEntry& entry : m->glyphs) {
    if (entry.outline) DisposeHandle(entry.outline);
  }
  m->glyphs.clear();
  m->privates.clear();
  m->charset.clear();
  m->fdSelect.clear();
  m->data.clear();
  m->hasCodeNames = false;
}

bool ValidGlyph(const Type1CGlyphManager* m, int32_t glyph) {
  return m && glyph >= 0 && size_t(glyph) < m->glyphs.size();
}

// Outline units per unit of output at this size. With a fontMatrix0 of 0.001, size 1000 gives 1
// and size 10 gives 100. ParseFont has made sure that fontMatrix0 is not zero.
float Divisor(const Type1CGlyphManager* m, float size) {
  return float(1.0 / (double(size) * m->fontMatrix0));
}

// Callback that draws one component of an accented character; context is the manager
// DrawGlyphType1C passes along. It hands on no callback of its own, so a component that is itself
// accented cannot lead back here and recurse without end.
void SeacDraw(void* context, float divisor, int32_t code, int16_t x, int16_t y) {
  auto* m = static_cast<Type1CGlyphManager*>(context);
  const int32_t glyph = MapCodeToGlyphNumberType1C(m, code, nullptr);
  if (!ValidGlyph(m, glyph) || !m->glyphs[glyph].outline) return;
  Handle outline = m->glyphs[glyph].outline;
  InterpretGlyphOutline(reinterpret_cast<const uint8_t*>(*outline), size_t(GetHandleSize(outline)),
                        nullptr, divisor, x, y, false, nullptr, nullptr, nullptr, nullptr);
}

// The measuring counterpart of SeacDraw, passed on by GetType1CGlyphBounds. A code without a glyph
// is measured as glyph 0, and the box is emptied first so that a failure returns zeros. It too
// passes no callback on.
bool SeacMeasure(void* context, float divisor, int32_t code, float, float, FloatRect* box) {
  auto* m = static_cast<Type1CGlyphManager*>(context);
  int32_t glyph = MapCodeToGlyphNumberType1C(m, code, nullptr);
  if (!ValidGlyph(m, glyph)) glyph = 0;
  *box = FloatRect{0, 0, 0, 0};
  if (!ValidGlyph(m, glyph) || !m->glyphs[glyph].outline) return false;
  Handle outline = m->glyphs[glyph].outline;
  return MeasureGlyphOutline(reinterpret_cast<const uint8_t*>(*outline),
                             size_t(GetHandleSize(outline)), nullptr, divisor, 0, 0, box, nullptr,
                             nullptr);
}

}  // namespace

// Reads two neighbouring offsets, the item's own and the next one, which is where it ends. With
// one-byte offsets 1 4 9 12, item 2 runs from dataStart + 8 up to but not including dataStart +
// 11. Both results may have been written even when this returns false.
bool CffIndexItem(const std::vector<uint8_t>& data, const CffIndex& index, uint32_t item,
               size_t* start, size_t* end) {
  if (item >= index.count) return false;
  ByteReader r = ReaderAt(data, index.position + 3 + size_t(item) * index.offsetSize);
  *start = index.dataStart + r.UBE(index.offsetSize);
  *end = index.dataStart + r.UBE(index.offsetSize);
  --*start;  // offsets count from 1
  --*end;
  return r.ok() && *start <= *end && *end <= data.size();
}

// Returns null when memory is short. The caller owns the result and gives it back with
// FreeType1CManager.
Type1CGlyphManager* NewType1CManager() {
  auto* m = new (std::nothrow) Type1CGlyphManager();
  return m;
}

bool InitType1CManagerWithNames(Type1CGlyphManager* m, const uint8_t* bytes, size_t size,
                                const char* const* codeNames, const char* fontName) {
  if (!m) return false;
  if (!fontName) fontName = "";
  // Also drops the outlines of an earlier font, so one manager can be initialised repeatedly.
  ClearManager(m);
  if (!bytes || size == 0) {
    LogError(kModule, __LINE__, "%s: no font data", fontName);
    return false;
  }
  // Some producers put one stray byte before the header.
  const size_t skip = bytes[0] != 1 ? 1 : 0;
  // The bytes are copied, so the caller may release its own. Offsets in the font count from the
  // header, so a skipped first byte must be left out of the copy or they would all be one too low.
  m->data.assign(bytes + skip, bytes + size);
  if (!ParseFont(m, fontName)) {
    ClearManager(m);
    return false;
  }
  // Codes are matched to glyphs by name, which does not work for CID-keyed fonts because their
  // glyphs have none. Without names MapCodeToGlyphNumberType1C returns the code as it is.
  if (codeNames && !m->isCIDKeyed && !m->isSynthetic) {
    m->hasCodeNames = true;
    for (int code = 0; code < 256; ++code)
      std::snprintf(m->codeNames[code], sizeof m->codeNames[code], "%s",
                    codeNames[code] ? codeNames[code] : "");
  }
  BuildGlyphs(m, fontName);
  return true;
}

// Takes the code names from the encoding of a poppler font. The cast to Gfx8BitFont holds only for
// fonts that are not CID fonts, hence the test. The array holds borrowed pointers, which is enough
// because the names are copied before the call returns.
bool InitType1CManager(Type1CGlyphManager* m, const uint8_t* bytes, size_t size,
                       GfxFont* libraryFont, const char* fontName) {
  const char* names[256] = {};
  const char* const* codeNames = nullptr;
  if (libraryFont && !libraryFont->isCIDFont()) {
    char** encoding = static_cast<Gfx8BitFont*>(libraryFont)->getEncoding();
    for (int code = 0; code < 256; ++code) names[code] = encoding[code];
    codeNames = names;
  }
  return InitType1CManagerWithNames(m, bytes, size, codeNames, fontName);
}

void FreeType1CManager(Type1CGlyphManager* m) {
  if (!m) return;
  ClearManager(m);
  delete m;
}

int32_t CountType1CGlyphs(const Type1CGlyphManager* m) {
  return m ? int32_t(m->glyphs.size()) : 0;
}

// A glyph's number is its position in the table, so the nth glyph is n.
int32_t GetNthType1CGlyph(const Type1CGlyphManager*, int32_t n) { return n; }

// The pointer leads into the manager's own table and is valid only until the manager is
// initialised again or freed. Null for a number out of range.
Type1CGlyphEntry* GetType1CGlyph(Type1CGlyphManager* m, int32_t glyph) {
  return ValidGlyph(m, glyph) ? &m->glyphs[size_t(glyph)] : nullptr;
}

// Works out the same value as Divisor but also accepts a null manager, taken as 0.001, and a size
// of 0, which gives 1.
float GetType1CScaleFactor(const Type1CGlyphManager* m, float size) {
  const double m0 = m ? m->fontMatrix0 : 0.001;
  return m0 != 0 && size != 0 ? float(1.0 / (size * m0)) : 1.0f;
}

int32_t MapCodeToGlyphNumberType1C(Type1CGlyphManager* m, int32_t code, GlyphInfo* info) {
  // Codes pass through unchanged when there are no names to look up, and info is then left
  // untouched.
  if (!m || !m->hasCodeNames || code < 0 || code >= 256) return code;
  const char* name = m->codeNames[code];
  // Glyphs whose name could not be read have an empty name, so an empty code name must not be
  // searched for or it would match the first of them.
  if (name[0]) {
    for (size_t g = 0; g < m->glyphs.size(); ++g) {
      // A plain search through the table, so its cost grows with the glyph count; if two glyphs
      // share a name, the first wins.
      if (std::strcmp(m->glyphs[g].name, name) != 0) continue;
      if (info) {
        *info = m->glyphs[g].info;
        if (info->symbolCode == 0) info->symbolCode = code;
      }
      return int32_t(g);
    }
  }
  LogError(kModule, __LINE__, "MapCodeToGlyphNumberType1C code %ld", long(code));
  // With no match the code itself is returned, and it may lie beyond the table. Callers have to
  // check the result, as the two callbacks above do with ValidGlyph.
  return code;
}

void DrawGlyphType1C(Type1CGlyphManager* m, int32_t glyph, float x, float y, float size,
                     const GlyphMatrix* matrix) {
  if (!ValidGlyph(m, glyph)) {
    LogError(kModule, __LINE__, "DrawGlyphType1C idGlyphe %d hors borne", int(glyph));
    DrawMissingGlyphNumber(glyph, int16_t(x), int16_t(y));
    return;
  }
  Handle outline = m->glyphs[glyph].outline;
  // A glyph without an outline draws nothing, while a number out of range gets the missing-glyph
  // mark.
  if (!outline) return;
  InterpretGlyphOutline(reinterpret_cast<const uint8_t*>(*outline), size_t(GetHandleSize(outline)),
                        matrix, Divisor(m, size), x, y, false, SeacDraw, m, nullptr, nullptr);
}

bool GetType1CGlyphBounds(Type1CGlyphManager* m, int32_t glyph, float x, float y, float size,
                          FloatRect* box) {
  if (!ValidGlyph(m, glyph) || !m->glyphs[glyph].outline) return false;
  Type1CGlyphEntry& entry = m->glyphs[glyph];
  FloatRect& cached = entry.info.cachedBounds;
  // Bounds are measured once at size 1000 from the origin and kept in the entry, then scaled for
  // each request. Equal sides mean not measured yet, so a blank glyph such as a space is measured
  // again on each call.
  if (cached.right == cached.left) {
    MeasureGlyphOutline(reinterpret_cast<const uint8_t*>(*entry.outline),
                        size_t(GetHandleSize(entry.outline)), nullptr, Divisor(m, 1000), 0, 0,
                        &cached, SeacMeasure, m);
  }
  // At size 12, k is 0.012, so a cached right side of 500 ends up at x + 6.
  const float k = size * 0.001f;
  FloatRect result{cached.left * k + x, cached.top * k + y, cached.right * k + x,
                   cached.bottom * k + y};
  if (box) *box = result;
  // A glyph with no width returns false, although the box has been filled in.
  return result.right > result.left;
}

bool MeasureType1CGlyphAsBar(Type1CGlyphManager* m, int32_t glyph, float x, float y, float size,
                             float tolerance, float* leftX, float* leftCentreY, float* rightX,
                             float* rightCentreY, float* thickness) {
  if (!ValidGlyph(m, glyph) || !m->glyphs[glyph].outline) return false;
  Handle outline = m->glyphs[glyph].outline;
  return MeasureOutlineAsBar(reinterpret_cast<const uint8_t*>(*outline),
                             size_t(GetHandleSize(outline)), Divisor(m, size), x, y, tolerance,
                             leftX, leftCentreY, rightX, rightCentreY, thickness);
}

bool DetermineType1CGlyphs(Type1CGlyphManager* m, Type1CIdentifyGlyph identify, void* context) {
  // With nothing to do the result is true, since false means only that the user stopped the run.
  if (!m || !identify) return true;
  int identified = 0;
  for (Type1CGlyphEntry& entry : m->glyphs) {
    if (!entry.outline) continue;
    identify(context, entry.outline, &entry.info);
    // The user is asked after every twelfth glyph with an outline. Stopping keeps what identify
    // has already stored in the entries handled so far.
    if (++identified % 12 == 0 && UserAskedToStop()) {
      return false;
    }
  }
  return true;
}

Handle TakeType1CGlyphForOCR(RecFont* record, int32_t glyph) {
  if (!record) return nullptr;
  Type1CGlyphManager* m = record->type1CManager;
  if (!ValidGlyph(m, glyph)) return nullptr;
  Type1CGlyphEntry& entry = m->glyphs[glyph];
  // A glyph is handed out once; later requests get null. The handle also stays in the entry, and
  // ClearManager still disposes of it with the others.
  if (entry.givenToOCR) return nullptr;
  entry.givenToOCR = 1;
  return entry.outline;
}

void ResetType1CGlyphInfo(Type1CGlyphManager* m) {
  if (!m) return;
  // Only info is cleared. givenToOCR lies outside it, so glyphs already handed out are not offered
  // again.
  for (Type1CGlyphEntry& entry : m->glyphs) ClearGlyphIdentification(&entry.info);
}
