// ConvertPictureFromOldFormat: pictures of older score files keep their
// direct images in 24-bit or other 32-bit forms; they are rewritten into
// the layer's form (four 8-bit planes with alpha) so that every player and
// exporter finds one form.
#include <cstring>
#include <vector>

#include "toolbox/core/log.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/pictures/picture_reader.h"

using pictures::PictureReader;

namespace {

// Walks a picture opcode by opcode and splices a new one together from old bytes and rewritten
// image parts. ConvertPictureFromOldFormat works on a copy of the bytes and tracks how much of it
// has gone to the output; SkipOperands moves the shared reader past what needs no change,
// ConvertRows re-encodes 24-bit rows, and the Put functions write fields in the picture's own byte
// order. The handle is changed only after the walk has met the end opcode and at least one image
// was converted.
enum class Step { kNext, kStop, kUnknown };

// Passes over the operands of every opcode but the direct images.
Step SkipOperands(PictureReader& in, uint16_t op) {
  switch (op) {
    case opNOP: case opDefHilite: case 0x8D: case 0x8E: case 0x8F: case 0xB0: case 0xCF:
      return Step::kNext;
    case opTxFace: case opVersion: in.Skip(1); return Step::kNext;
    case opTxFont: case opTxMode: case opPnMode: case opTxSize: case opPnLocHFrac:
    case opChExtra: case opShortLineFrom: case opShortComment: in.Skip(2); return Step::kNext;
    case opSpExtra: case opPnSize: case opOvSize: case opOrigin: case opFgColor:
    case opBkColor: case opLineFrom: in.Skip(4); return Step::kNext;
    case opRGBFgCol: case opRGBBkCol: case opShortLine: case opOpColor: in.Skip(6); return Step::kNext;
    case opBkPat: case opPnPat: case opFillPat: case opTxRatio: case opLine: in.Skip(8); return Step::kNext;
    // The cast makes the length unsigned, so a word of 0x9000 means 36864 bytes.
    case 0xA2: case 0xAF: case opFontName: in.Skip(uint16_t(in.Word())); return Step::kNext;
    case 0xD0: case 0xFE: in.Skip(uint32_t(in.Long())); return Step::kNext;
    case opLongText: in.Skip(4); in.Skip(in.Byte()); return Step::kNext;
    case opDHText: case opDVText: in.Skip(1); in.Skip(in.Byte()); return Step::kNext;
    case opDHDVText: in.Skip(2); in.Skip(in.Byte()); return Step::kNext;
    case opLongComment: in.Skip(2); in.Skip(uint16_t(in.Word())); return Step::kNext;
    default: break;
  }
  if ((op >= 0x24 && op <= 0x27) || (op >= 0x2D && op <= 0x2F)) {
    in.Skip(uint16_t(in.Word()));
    return Step::kNext;
  }
  // The low three bits are the verb, and bit 3 marks the form that reuses the last shape: 0x31
  // carries an 8-byte rectangle, 0x39 nothing.
  if (op >= 0x30 && op < 0x60 && (op & 7) <= 4) {
    in.Skip((op & 8) ? 0 : 8);
    return Step::kNext;
  }
  if (op >= 0x60 && op <= 0x64) { in.Skip(12); return Step::kNext; }
  if (op >= 0x68 && op <= 0x6F) { in.Skip(4); return Step::kNext; }
  if (op == opClip || (op >= 0x70 && op <= 0x74) || (op >= 0x80 && op <= 0x84)) {
    const uint8_t* start;
    int32_t size;
    pictures::ShapeBytes(&in, &start, &size);
    return Step::kNext;
  }
  if (op == opBitsRect || op == opPackBitsRect) {
    PixMap pixMap;
    Handle table = nullptr;
    pictures::ReadImageHeader(&in, false, &pixMap, &table);
    if (table) DisposeHandle(table);
    // Two rectangles of 8 bytes and a 2-byte transfer mode lie between the header and the rows.
    in.Skip(18);
    pictures::SkipImageRows(&in, &pixMap);
    return Step::kNext;
  }
  if (op >= 0x8100 && op <= 0xFFFE) {
    in.Skip(uint32_t(in.Long()));
    return Step::kNext;
  }
  return Step::kUnknown;
}

void PutWord(std::vector<uint8_t>& out, int32_t value, bool big) {
  uint16_t v = uint16_t(value);
  if (big) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
  } else {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
}

// Orders the halves like the bytes within them: 72 << 16 becomes 00 48 00 00 in big order and 00
// 00 48 00 otherwise.
void PutLong(std::vector<uint8_t>& out, int32_t value, bool big) {
  uint32_t v = uint32_t(value);
  PutWord(out, int32_t(big ? v >> 16 : v & 0xFFFF), big);
  PutWord(out, int32_t(big ? v & 0xFFFF : v >> 16), big);
}

// Writes 50 bytes in the order of the image header; the first long and the last two are zero,
// whatever the old header held there.
void PutHeader(std::vector<uint8_t>& out, const PixMap& m, bool big) {
  PutLong(out, 0, big);
  PutWord(out, m.rowBytes, big);
  PutWord(out, m.bounds.top, big);
  PutWord(out, m.bounds.left, big);
  PutWord(out, m.bounds.bottom, big);
  PutWord(out, m.bounds.right, big);
  PutWord(out, m.pmVersion, big);
  PutWord(out, m.packType, big);
  PutLong(out, m.packSize, big);
  PutLong(out, m.hRes, big);
  PutLong(out, m.vRes, big);
  PutWord(out, m.pixelType, big);
  PutWord(out, m.pixelSize, big);
  PutWord(out, m.cmpCount, big);
  PutWord(out, m.cmpSize, big);
  PutLong(out, m.planeBytes, big);
  PutLong(out, 0, big);
  PutLong(out, 0, big);
}

// The rows of a 24-bit image re-encoded with an alpha plane; false when
// they run past the end.
bool ConvertRows(PictureReader& in, const PixMap& m, std::vector<uint8_t>& out) {
  int32_t oldRowBytes = m.rowBytes & 0x7FFF;
  int32_t width = int32_t(m.bounds.right) - m.bounds.left;
  int32_t rows = int32_t(m.bounds.bottom) - m.bounds.top;
  // Four planes of a row must fit the 15 bits left beside the rowBytes flag and the int16_t length
  // given to PackBits: 8191 pixels make 32764 bytes and pass, 8192 make 32768 and fail.
  if (width <= 0 || rows <= 0 || int64_t(width) * 4 > 0x7FFF) return false;
  int32_t newBytes = 4 * width;
  std::vector<uint8_t> row(static_cast<size_t>(newBytes));
  std::vector<uint8_t> packed(static_cast<size_t>(newBytes + newBytes / 127 + 2));
  for (int32_t y = 0; y < rows; ++y) {
    // The first plane is alpha, filled as opaque; the three colour planes of the source follow it.
    std::fill(row.begin(), row.begin() + width, uint8_t(255));
    if (oldRowBytes < 8) {
      if (!in.Has(size_t(newBytes))) return in.Fail();
      std::memcpy(row.data(), in.Here(), size_t(newBytes));
      in.Skip(size_t(newBytes));
    } else {
      size_t count;
      if (oldRowBytes > 250) {
        // The high byte comes first whatever the picture's byte order, and it is read in its own
        // statement because C++ does not fix the order of two calls in one expression.
        uint8_t hi = in.Byte();
        count = size_t(hi << 8 | in.Byte());
      } else {
        count = in.Byte();
      }
      if (!in.Has(count)) return in.Fail();
      const uint8_t* src = in.Here();
      uint8_t* components = row.data() + width;
      if (m.packType == 4) {
        UnpackBits(&src, src + count, components, 3 * width);
      } else {
        std::memcpy(components, src, std::min<size_t>(count, size_t(3 * width)));
      }
      // Moves by the stated count, not by what was unpacked, so the next row starts where the
      // picture says.
      in.Skip(count);
    }
    const uint8_t* source = row.data();
    uint8_t* end = packed.data();
    PackBits(&source, &end, int16_t(newBytes));
    size_t n = size_t(end - packed.data());
    if (oldRowBytes > 250) out.push_back(uint8_t(n >> 8));
    out.push_back(uint8_t(n));
    out.insert(out.end(), packed.data(), end);
  }
  return true;
}

}  // namespace

// Returns 1 only when the handle now holds a rewritten picture; 0 covers both a picture with
// nothing to convert and a failure.
uint8_t ConvertPictureFromOldFormat(PicHandle picture) {
  int32_t length = GetPictureLength(picture);
  if (length < 14) return 0;
  std::vector<uint8_t> old(reinterpret_cast<const uint8_t*>(*picture),
                           reinterpret_cast<const uint8_t*>(*picture) + length);
  auto big = [&](size_t at) { return int16_t((old[at] << 8) | old[at + 1]); };
  if (big(2) >= big(6) || big(4) >= big(8)) return 0;
  PictureReader in;
  in.data = old.data();
  in.length = old.size();
  if (old[10] == 0x00 && old[11] == 0x11) {
    bool own = old[12] == 0xCA && old[13] == 0xFE;
    if (!own && !(old[12] == 0x02 && old[13] == 0xFF)) {
      AlertPrintf("PICT 2: Bad version");
      return 0;
    }
    in.big = !own;
    in.at = 40;
  } else {
    in.bytes = true;
    in.at = 12;
  }
  std::vector<uint8_t> out;
  // Old bytes before this offset are already in out or have been replaced there.
  size_t copied = 0;
  bool converted = false;
  for (;;) {
    // Nothing is written unless the walk reaches OpEndPic.
    if (!in.bytes && (in.at & 1)) ++in.at;
    if (!in.Has(in.bytes ? 1 : 2)) return 0;
    uint16_t op = in.Opcode();
    if (op == opEndPic) break;
    if (op != opDirectBitsRect && op != opDirectBitsRgn) {
      // An unknown opcode is logged and the walk goes on with the bytes after it; a failed read
      // gives up.
      if (SkipOperands(in, op) == Step::kUnknown)
        AlertPrintf("ConvertPictureFromOldFormat: Opcode $%04x inconnu", op);
      if (!in.ok) return 0;
      continue;
    }
    size_t headerAt = in.at;
    PixMap m;
    Handle table = nullptr;
    if (!pictures::ReadImageHeader(&in, true, &m, &table)) return 0;
    size_t rectsAt = in.at;
    in.Skip(18);
    if (op == opDirectBitsRgn) {
      const uint8_t* start;
      int32_t size;
      pictures::ShapeBytes(&in, &start, &size);
    }
    if (!in.ok) return 0;
    size_t rowsAt = in.at;
    // Images already in the layer's form or below 24 bits stay as they are; copied is left alone,
    // so they go out with the next verbatim stretch.
    if (m.pixelType == 16 || m.pixelSize < 24) {
      if (!pictures::SkipImageRows(&in, &m)) return 0;
      continue;
    }
    std::vector<uint8_t> rows;
    if (m.pixelSize == 24) {
      if (!ConvertRows(in, m, rows)) return 0;
    } else {
      if (!pictures::SkipImageRows(&in, &m)) return 0;
      rows.assign(old.begin() + long(rowsAt), old.begin() + long(in.at));
    }
    int32_t width = int32_t(m.bounds.right) - m.bounds.left;
    if (m.pixelSize == 24) {
      // 100 pixels give 0x8000 | 400 = 0x8190; the width test in ConvertRows keeps the count clear
      // of the flag bit.
      m.rowBytes = uint16_t(0x8000 | (4 * width));
      m.packType = 4;
      m.hRes = m.vRes = 72 << 16;
      m.pixelSize = 32;
      m.cmpCount = 4;
    }
    m.pixelType = 16;
    m.cmpSize = 8;
    out.insert(out.end(), old.begin() + long(copied), old.begin() + long(headerAt));
    PutHeader(out, m, in.big);
    out.insert(out.end(), old.begin() + long(rectsAt), old.begin() + long(rowsAt));
    out.insert(out.end(), rows.begin(), rows.end());
    // Two-byte opcodes start at even offsets, and the new rows may differ in parity from the old
    // ones. The old pad byte is therefore passed over through copied, and a new one is added when
    // needed.
    if (out.size() & 1) out.push_back(0);
    copied = in.at + (in.at & 1);
    converted = true;
  }
  if (!converted) return 0;
  if (copied < old.size()) out.insert(out.end(), old.begin() + long(copied), old.end());
  SetHandleSizeGuarded(picture, Size(out.size()));
  if (MemError() != noErr || GetHandleSize(picture) != Size(out.size())) return 0;
  std::memcpy(*picture, out.data(), out.size());
  return 1;
}
