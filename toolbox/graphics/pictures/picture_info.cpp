// GetPictInfo: checks that every opcode of a picture can be walked and
// reports its frame and the finest resolution of its images.
#include <algorithm>

#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/pictures/picture_reader.h"

using pictures::PictureReader;

namespace {

// Walks a picture without drawing it, to make sure that its opcodes have known lengths and that an
// end opcode is reached. GetPictInfo takes fixed lengths from FixedOperandSize, works out the
// variable ones itself, and returns 0 on success or the error below. The caller's info is written
// only after a complete walk.
constexpr int16_t kBadPicture = -11005;

// Operand bytes of the opcodes of fixed size; -1 for the others.
int32_t FixedOperandSize(uint16_t op) {
  switch (op) {
    case opNOP: case opDefHilite: return 0;
    case opTxFace: case opVersion: return 1;
    case opTxFont: case opTxMode: case opPnMode: case opTxSize: case opPnLocHFrac:
    case opChExtra: case opShortLineFrom: case opShortComment: return 2;
    case opSpExtra: case opPnSize: case opOvSize: case opOrigin: case opFgColor:
    case opBkColor: case opLineFrom: return 4;
    case opRGBFgCol: case opRGBBkCol: case opShortLine: return 6;
    case opBkPat: case opPnPat: case opFillPat: case opTxRatio: case opLine: return 8;
    default: break;
  }
  if (op >= 0x30 && op < 0x60) {
    // Verbs run from 0 to 4, so 0x35 has no known length; 0x31 has an 8-byte rectangle and 0x39,
    // which reuses the last one, has nothing.
    if ((op & 7) > 4) return -1;
    return (op & 8) ? 0 : 8;
  }
  if (op >= 0x60 && op <= 0x64) return 12;
  return -1;
}

}  // namespace

int16_t GetPictInfo(PicHandle picture, PictInfo* info) {
  int32_t length = GetPictureLength(picture);
  if (length < 12 || !info) return kBadPicture;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*picture);
  PictureReader in;
  Rect frame;
  Fixed hRes, vRes;
  if (!pictures::OpenPictureReader(bytes, size_t(length), &in, &frame, &hRes, &vRes)) return kBadPicture;
  for (;;) {
    // Two-byte opcodes are aligned to even offsets, so operands of odd size leave a pad byte to
    // pass.
    if (!in.bytes && (in.at & 1)) ++in.at;
    if (!in.Has(in.bytes ? 1 : 2)) return kBadPicture;  // no OpEndPic
    uint16_t op = in.Opcode();
    if (op == opEndPic) break;
    int32_t fixed = FixedOperandSize(op);
    if (fixed >= 0) {
      in.Skip(size_t(fixed));
    } else if (op == opClip || (op >= 0x70 && op <= 0x74) || (op >= 0x80 && op <= 0x84)) {
      const uint8_t* start;
      int32_t size;
      pictures::ShapeBytes(&in, &start, &size);
    } else if ((op >= 0x24 && op <= 0x27) || (op >= 0x2D && op <= 0x2F) || op == opFontName) {
      in.Skip(uint16_t(in.Word()));
    } else if (op == opLongText) {
      in.Skip(4);
      in.Skip(in.Byte());
    } else if (op == opDHText || op == opDVText) {
      in.Skip(1);
      in.Skip(in.Byte());
    } else if (op == opDHDVText) {
      in.Skip(2);
      in.Skip(in.Byte());
    } else if (op == opLongComment) {
      in.Skip(2);
      in.Skip(uint16_t(in.Word()));
    } else if (op == opBitsRect || op == opPackBitsRect || op == opDirectBitsRect ||
               op == opDirectBitsRgn) {
      bool direct = op == opDirectBitsRect || op == opDirectBitsRgn;
      PixMap pixMap;
      Handle table = nullptr;
      bool ok = pictures::ReadImageHeader(&in, direct, &pixMap, &table);
      // The colour table is not used here; it is freed before the result is tested so that a
      // failed header does not leak it.
      if (table) DisposeHandle(table);
      if (!ok) return kBadPicture;
      in.Skip(18);
      if (op == opDirectBitsRgn) {
        const uint8_t* start;
        int32_t size;
        pictures::ShapeBytes(&in, &start, &size);
      }
      if (!pictures::SkipImageRows(&in, &pixMap)) return kBadPicture;
      // The larger value is the finer resolution; the starting values come from OpenPictureReader.
      hRes = std::max(hRes, pixMap.hRes);
      vRes = std::max(vRes, pixMap.vRes);
    } else {
      return kBadPicture;
    }
    // Skips and reads report failure through this flag, so one test per opcode covers them.
    if (!in.ok) return kBadPicture;
  }
  info->frame = frame;
  // A zero resolution is reported as 72 per inch in 16.16 form, 0x00480000.
  info->hRes = hRes ? hRes : 72 << 16;
  info->vRes = vRes ? vRes : 72 << 16;
  return 0;
}
