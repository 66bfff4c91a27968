// Pictures rewritten in one palette colour: a copy of a picture of any
// variant as a big-endian version 2 picture whose colour opcodes give way
// to one fore colour, whose auxiliary music fonts become the main one and
// whose bit images are ORed in, so that the whole drawing takes the
// colour. The score drawing draws coloured symbols with it.
#include <cstring>
#include <vector>

#include "toolbox/core/log.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/pictures/picture_reader.h"
#include "toolbox/graphics/unicode_text.h"

MusicFontNumbers gPictureMusicFonts = {int16_t(kMusicFontId),
                                       {int16_t(kMusicFontId), int16_t(kMusicFontId), int16_t(kMusicFontId)}};

namespace {

constexpr char kHiresFailure[] = "Can't convert PICT for Hires printing because an error occured";

// How the operands of an opcode are copied.
enum class Operand : uint8_t {
  kNone,
  kByte,
  kBytes2,      // two single bytes, never swapped
  kWord,
  kTxFont,
  kLong,
  kWords2,
  kShortLine,   // a point, then two single bytes
  kRGB,         // kept only without a colour index
  kPattern,
  kWords4,
  kWords6,
  kDropLong,    // FgColor, BkColor
  kDropRGB,     // OpColor
  kLength16,
  kFontName,    // a length, then the font number and the name
  kLength32,
  kLongText,
  kDHText,
  kDVText,
  kDHDVText,
  kShape,       // clip, polygons, regions: size word, then size - 2 bytes
  kLongComment,
  kBits,
  kDirect,
  kEnd,
};

struct OpcodeOperands {
  uint16_t first, last;
  Operand operand;
};

constexpr OpcodeOperands kOperands[] = {
    {0x0000, 0x0000, Operand::kNone},      {0x0001, 0x0001, Operand::kShape},
    {0x0002, 0x0002, Operand::kPattern},   {0x0003, 0x0003, Operand::kTxFont},
    {0x0004, 0x0004, Operand::kByte},      {0x0005, 0x0005, Operand::kWord},
    {0x0006, 0x0006, Operand::kLong},      {0x0007, 0x0007, Operand::kWords2},
    {0x0008, 0x0008, Operand::kWord},      {0x0009, 0x000A, Operand::kPattern},
    {0x000B, 0x000C, Operand::kWords2},    {0x000D, 0x000D, Operand::kWord},
    {0x000E, 0x000F, Operand::kDropLong},  {0x0010, 0x0010, Operand::kWords4},
    {0x0011, 0x0011, Operand::kByte},      {0x0015, 0x0016, Operand::kWord},
    {0x001A, 0x001B, Operand::kRGB},       {0x001E, 0x001E, Operand::kNone},
    {0x001F, 0x001F, Operand::kDropRGB},   {0x0020, 0x0020, Operand::kWords4},
    {0x0021, 0x0021, Operand::kWords2},    {0x0022, 0x0022, Operand::kShortLine},
    {0x0023, 0x0023, Operand::kBytes2},    {0x0024, 0x0027, Operand::kLength16},
    {0x0028, 0x0028, Operand::kLongText},  {0x0029, 0x0029, Operand::kDHText},
    {0x002A, 0x002A, Operand::kDVText},    {0x002B, 0x002B, Operand::kDHDVText},
    {0x002C, 0x002C, Operand::kFontName},  {0x002D, 0x002F, Operand::kLength16},
    {0x0030, 0x0034, Operand::kWords4},
    {0x0038, 0x003C, Operand::kNone},      {0x0040, 0x0044, Operand::kWords4},
    {0x0048, 0x004C, Operand::kNone},      {0x0050, 0x0054, Operand::kWords4},
    {0x0058, 0x005C, Operand::kNone},      {0x0060, 0x0064, Operand::kWords6},
    {0x0068, 0x006F, Operand::kWords2},    {0x0070, 0x0074, Operand::kShape},
    {0x0080, 0x0084, Operand::kShape},     {0x008D, 0x008F, Operand::kNone},
    {0x0090, 0x0090, Operand::kBits},      {0x0092, 0x0097, Operand::kLength16},
    {0x0098, 0x0098, Operand::kBits},      {0x009A, 0x009B, Operand::kDirect},
    {0x009C, 0x009F, Operand::kLength16},  {0x00A0, 0x00A0, Operand::kWord},
    {0x00A1, 0x00A1, Operand::kLongComment}, {0x00A2, 0x00A2, Operand::kLength16},
    {0x00AF, 0x00AF, Operand::kLength16},  {0x00B0, 0x00B0, Operand::kNone},
    {0x00CF, 0x00CF, Operand::kNone},      {0x00D0, 0x00D0, Operand::kLength32},
    {0x00FE, 0x00FE, Operand::kLength32},  {0x00FF, 0x00FF, Operand::kEnd},
    {0x8100, 0xFFFE, Operand::kLength32},
};

bool FindOperands(uint16_t op, Operand* operand) {
  for (const OpcodeOperands& o : kOperands) {
    if (op >= o.first && op <= o.last) {
      *operand = o.operand;
      return true;
    }
  }
  return false;
}

struct Rewrite {
  pictures::PictureReader in;  // the source, operands in its own order
  bool version2 = false;       // a big-endian version 2 source
  int16_t colorIndex = 0;
  std::vector<uint8_t> out;

  void Byte(uint8_t b) { out.push_back(b); }
  void Word(int32_t w) {
    out.push_back(uint8_t(uint32_t(w) >> 8));
    out.push_back(uint8_t(w));
  }
  void Long(int32_t l) {
    Word(int32_t(uint32_t(l) >> 16));
    Word(l);
  }
  void Opcode(uint16_t op) {
    if (out.size() & 1) out.push_back(0);
    Word(op);
  }
  // Bytes copied as they stand.
  bool Bytes(size_t n) {
    if (!in.Has(n)) return in.Fail();
    out.insert(out.end(), in.Here(), in.Here() + n);
    in.Skip(n);
    return true;
  }
  void Words(int n) {
    for (int k = 0; k < n; ++k) Word(in.Word());
  }
  void Longs(int n) {
    for (int k = 0; k < n; ++k) Long(in.Long());
  }
  // Data of big-endian words copied as they stand; swapped from the own
  // variant's order.
  bool WordData(size_t n) {
    if (!in.Has(n)) return in.Fail();
    if (in.big) return Bytes(n);
    for (size_t k = 0; k + 1 < n; k += 2) Word(in.Word());
    return (n & 1) ? Bytes(1) : true;
  }
};

void WriteRGB(Rewrite* r, const RGBColor& c) {
  r->Word(c.red);
  r->Word(c.green);
  r->Word(c.blue);
}

bool CopyText(Rewrite* r, int offsetBytes) {
  if (!r->Bytes(size_t(offsetBytes))) return false;
  if (!r->in.Has(1)) return r->in.Fail();
  size_t count = *r->in.Here();
  return r->Bytes(1 + count);
}

// BitsRect and PackBitsRect: the map header big-endian, the mode srcOr,
// the rows as they stand.
bool CopyBitImage(Rewrite* r) {
  PixMap pm{};
  Handle table = nullptr;
  bool read = pictures::ReadImageHeader(&r->in, false, &pm, &table);
  if (read) {
    r->Word(pm.rowBytes);
    r->Word(pm.bounds.top);
    r->Word(pm.bounds.left);
    r->Word(pm.bounds.bottom);
    r->Word(pm.bounds.right);
    if (pm.rowBytes & 0x8000) {
      r->Word(pm.pmVersion);
      r->Word(pm.packType);
      r->Long(pm.packSize);
      r->Long(pm.hRes);
      r->Long(pm.vRes);
      r->Word(pm.pixelType);
      r->Word(pm.pixelSize);
      r->Word(pm.cmpCount);
      r->Word(pm.cmpSize);
      r->Long(pm.planeBytes);
      r->Long(0);
      r->Long(0);
      const ColorTable* ct = table ? reinterpret_cast<const ColorTable*>(*table) : nullptr;
      if (ct) {
        r->Long(ct->ctSeed);
        r->Word(ct->ctFlags);
        r->Word(ct->ctSize);
        for (int32_t i = 0; i <= ct->ctSize; ++i) {
          r->Word(ct->ctTable[i].value);
          WriteRGB(r, ct->ctTable[i].rgb);
        }
      }
    }
  }
  if (table) DisposeHandle(table);
  r->Words(8);  // source and destination rectangles
  r->in.Skip(2);
  r->Word(1);   // srcOr: only the set bits take the fore colour
  size_t rows = r->in.at;
  if (!read || !r->in.ok || !pictures::SkipImageRows(&r->in, &pm)) {
    ReportAlert("%s", kHiresFailure);
    return r->in.Fail();
  }
  r->out.insert(r->out.end(), r->in.data + rows, r->in.data + r->in.at);
  return true;
}

bool IsAuxiliaryMusicFont(int16_t font) {
  for (int16_t aux : gPictureMusicFonts.auxiliary)
    if (font == aux) return true;
  return false;
}

// One opcode; false when the walk ends (its end, or a failure).
bool RewriteOpcode(Rewrite* r, uint16_t op, bool* failed) {
  Operand operand;
  if (!FindOperands(op, &operand)) {
    ReportAlert("AdaptePicture: Opcode $%04x inconnu", unsigned(op));
    return true;
  }
  pictures::PictureReader& in = r->in;
  bool dropped = operand == Operand::kDropLong || operand == Operand::kDropRGB ||
                 (operand == Operand::kRGB && r->colorIndex != 0);
  if (dropped) {
    in.Skip(operand == Operand::kDropLong ? 4 : 6);
    return in.ok;
  }
  r->Opcode(op);
  switch (operand) {
    case Operand::kNone: break;
    case Operand::kEnd: return false;
    case Operand::kByte: r->Bytes(1); break;
    case Operand::kBytes2: r->Bytes(2); break;
    case Operand::kWord: r->Words(1); break;
    case Operand::kTxFont: {
      int16_t font = in.Word();
      r->Word(IsAuxiliaryMusicFont(font) ? gPictureMusicFonts.main : font);
      break;
    }
    case Operand::kLong: r->Longs(1); break;
    case Operand::kWords2: r->Words(2); break;
    case Operand::kShortLine:
      r->Words(2);
      r->Bytes(2);
      break;
    case Operand::kRGB: r->Words(3); break;
    case Operand::kPattern: r->Bytes(8); break;
    case Operand::kWords4: r->Words(4); break;
    case Operand::kWords6: r->Words(6); break;
    case Operand::kLength16: {
      int32_t length = uint16_t(in.Word());
      r->Word(length);
      r->Bytes(size_t(length));
      break;
    }
    case Operand::kFontName: {
      int32_t length = uint16_t(in.Word());
      if (length < 2) return in.Fail();
      r->Word(length);
      r->Words(1);
      r->Bytes(size_t(length - 2));
      break;
    }
    case Operand::kLength32: {
      uint32_t length = uint32_t(in.Long());
      r->Long(int32_t(length));
      r->Bytes(length);
      break;
    }
    case Operand::kLongText:
      r->Words(2);
      CopyText(r, 0);
      break;
    case Operand::kDHText:
    case Operand::kDVText: CopyText(r, 1); break;
    case Operand::kDHDVText: CopyText(r, 2); break;
    case Operand::kShape: {
      int32_t size = uint16_t(in.Word());
      if (size < 2) return in.Fail();
      r->Word(size);
      r->WordData(size_t(size - 2));
      break;
    }
    case Operand::kLongComment: {
      r->Words(1);
      int32_t size = uint16_t(in.Word());
      r->Word(size);
      r->Bytes(size_t(size));
      break;
    }
    case Operand::kBits: CopyBitImage(r); break;
    case Operand::kDirect:
      // Direct pixels keep their own colours: a big-endian source keeps
      // the rest as it is; others cannot be copied as they stand.
      if (!r->version2) {
        *failed = true;
        return false;
      }
      r->out.insert(r->out.end(), in.Here(), in.data + in.length);
      in.at = in.length;
      return false;
    default: break;
  }
  return in.ok;
}

// The extended header data of 72 dpi whose source rectangle is the frame.
void WriteExtendedHeader(Rewrite* r, const Rect& frame) {
  r->Word(int16_t(0xFFFE));
  r->Word(0);
  r->Long(72 << 16);
  r->Long(72 << 16);
  r->Word(frame.top);
  r->Word(frame.left);
  r->Word(frame.bottom);
  r->Word(frame.right);
  r->Long(0);
}

// The header of a big-endian version 2 result from any source; false for a
// bad version.
bool RewriteHeader(Rewrite* r, const uint8_t* data, size_t length) {
  pictures::PictureReader& in = r->in;
  in = pictures::PictureReader{};
  in.data = data;
  in.length = length;
  bool own = data[10] == 0x00 && data[11] == 0x11 && data[12] == 0xCA && data[13] == 0xFE;
  in.big = !own;
  in.at = kPicFrameOffset;
  Rect frame = in.ReadRect();
  r->Word(0);  // the size word, written at the end
  r->Word(frame.top);
  r->Word(frame.left);
  r->Word(frame.bottom);
  r->Word(frame.right);
  const uint8_t kVersion2[] = {0x00, 0x11, 0x02, 0xFF};
  r->out.insert(r->out.end(), kVersion2, kVersion2 + 4);
  if (data[10] == 0x00 && data[11] == 0x11) {
    r->version2 = !own;
    if (!own && !(data[12] == 0x02 && data[13] == 0xFF)) {
      ReportAlert("PICT 2: Bad version");
      return false;
    }
    if (length < kPicHeaderSize - 2) return false;
    in.at = kPicHeaderOpOffset;
    r->Word(uint16_t((data[14] << 8) | data[15]));  // the header opcode is big-endian in every variant
    in.at = 16;
    size_t mark = in.at;
    bool extended = uint16_t(in.Word()) == 0xFFFE;
    in.at = mark;
    if (extended) {
      r->Words(2);
      r->Longs(2);
      r->Words(4);
      r->Longs(1);
    } else if (!own) {
      r->Longs(6);
    } else {
      // The recorder leaves its header data empty, which readers of
      // big-endian pictures refuse: the result gets the 72-dpi header.
      WriteExtendedHeader(r, frame);
    }
    in.at = 40;
    return in.ok;
  }
  r->Word(opHeaderOp);
  WriteExtendedHeader(r, frame);
  in.at = 12;
  in.bytes = true;
  return in.ok;
}

}  // namespace

PicHandle AdaptePicture(PicHandle source, int16_t colorIndex) {
  int32_t length = source != nullptr && *source != nullptr ? GetPictureLength(source) : 0;
  if (length < 14) return nullptr;
  Rewrite r;
  r.colorIndex = colorIndex;
  if (!RewriteHeader(&r, reinterpret_cast<const uint8_t*>(*source), size_t(length))) return nullptr;
  if (colorIndex != 0) {
    RGBColor c{};
    GetStandardPaletteEntry(colorIndex >= 1 && colorIndex <= 255 ? colorIndex : 1, &c);
    r.Opcode(opRGBFgCol);
    WriteRGB(&r, c);
  }
  bool failed = false;
  bool ended = false;
  while (!failed && r.in.ok) {
    // The opcode is read by hand: the reader would take the end of the
    // data for OpEndPic, and a picture without its end is cut.
    uint16_t op;
    if (r.in.bytes) {
      if (!r.in.Has(1)) break;
      op = r.in.Byte();
    } else {
      if (r.in.at & 1) r.in.at++;
      if (!r.in.Has(2)) break;
      op = uint16_t((r.in.Here()[0] << 8) | r.in.Here()[1]);
      r.in.Skip(2);
    }
    if (!RewriteOpcode(&r, op, &failed)) {
      ended = !failed && r.in.ok;
      break;
    }
  }
  if (!ended) return nullptr;
  size_t size = r.out.size();
  r.out[0] = uint8_t(size >> 8);
  r.out[1] = uint8_t(size);
  EnterMemoryLock();
  PicHandle result = NewHandle(Size(size));
  LeaveMemoryLock();
  if (result == nullptr) return nullptr;
  std::memcpy(*result, r.out.data(), size);
  return result;
}

void DrawPictureAtResolution(PicHandle picture, const Rect* dst, int16_t colorIndex) {
  if (colorIndex != 0) {
    PicHandle adapted = AdaptePicture(picture, colorIndex);
    if (adapted != nullptr) {
      DrawPictureUnicode(adapted, dst);
      DisposeHandle(adapted);
      return;
    }
  }
  DrawPictureUnicode(picture, dst);
}
