// Pictures to SVG: the page strip of a document, the start and end of one
// picture's conversion, and the walk over its opcodes, which keeps the
// drawing state in the SVG drawing state and writes one element per
// drawing opcode through the primitives and the text writer.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "toolbox/core/log.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/svg.h"
#include "toolbox/graphics/svg/svg_picture_walk.h"
#include "toolbox/graphics/svg_internal.h"

using svgpict::PictureConversion;

namespace {

// Pages stand side by side, left to right, for the whole document.
RectF gFirstPage{};
RectF gCurrentPage{};
float gStripRight = 0;
float gStripBottom = 0;

// The eight classic colours; anything else is black.
struct ClassicColour {
  int32_t number;
  uint32_t rgb;
};
constexpr ClassicColour kClassicColours[] = {
    {30, 0xFFFFFF},  {69, 0xFFFF00},  {137, 0xFF00FF}, {205, 0xFF0000},
    {273, 0x00FFFF}, {341, 0x00FF00}, {409, 0x0000FF},
};

uint32_t ClassicColourRGB(int32_t number) {
  for (const ClassicColour& c : kClassicColours)
    if (c.number == number) return c.rgb;
  return 0x000000;
}

void SetFamily(const char* name) {
  std::snprintf(gSVGState.family, sizeof gSVGState.family, "%s", name);
}

void StartConversion(PictureConversion* c) {
  SVGDrawState& s = gSVGState;
  s.textRotation = 0;
  s.textFace = 0;
  s.foreColor = 0x000000;
  s.backColor = 0xFFFFFF;
  s.opacity = 1.0f;
  s.textX = s.textY = 0;
  s.penX = s.penY = 0;
  std::memset(s.backPattern.pat, 0xFF, 8);
  std::memset(s.penPattern.pat, 0xFF, 8);
  s.textSize = 12;
  s.currentFont = kNoCurrentFont;
  s.family[0] = 0;
  s.clipGroupOpen = false;
  std::memset(c->fillPattern.pat, 0xFF, 8);
  s.fillPattern = &c->fillPattern;
  c->fonts.clear();
  s.quickDrawPen = true;
  SVGPrintf("<!-- %s %ld %ld %ld %ld -->", "TalvexPageStart", long(c->page.left), long(c->page.top),
            long(c->page.right), long(c->page.bottom));
  SVGAppend(SVGLineBuffer);
  SVGAppend("\r\n");
}

// What every end of a conversion releases; the pending comment data never
// outlives the picture.
void ReleaseConversion(PictureConversion* c) {
  SVGDrawState& s = gSVGState;
  s.fillPattern = nullptr;
  svgpict::ReleasePendingPath(c);
  c->hasPendingText = false;
  c->pendingText.clear();
  c->fonts.clear();
  s.quickDrawPen = false;
}

void EndConversion(PictureConversion* c) {
  SVGDrawState& s = gSVGState;
  if (s.clipGroupOpen) {
    SVGAppend("</g>\r\n");
    s.clipGroupOpen = false;
  }
  SVGPrintf("<!-- %s -->", "TalvexPageEnd");
  SVGAppend(SVGLineBuffer);
  SVGAppend("\r\n");
  ReleaseConversion(c);
}

// The header: variant, source frame, scales. False when the picture is not
// accepted.
bool ReadHeader(PictureConversion* c, const uint8_t* data, size_t length) {
  pictures::PictureReader& in = c->in;
  in = pictures::PictureReader{};
  in.data = data;
  in.length = length;
  in.at = kPicVersionOffset;
  uint16_t first = uint16_t(in.Word());
  Rect source{};
  if (first == 0x0011) {
    uint16_t version = uint16_t(in.Word());
    if (version != 0x02FF && version != 0xCAFE) {
      AlertPrintf("PICT 2: Bad version");
      return false;
    }
    in.big = version == 0x02FF;
    in.Skip(2);  // the header opcode
    if (uint16_t(in.Word()) == 0xFFFE) {
      in.Skip(10);
      source = in.ReadRect();
      in.Skip(4);
    } else {
      in.Skip(22);
    }
  } else if (first == 0x1101) {
    c->version1 = true;
    in.bytes = true;
  } else {
    AlertPrintf("Type de PICT inconnu : %ld", long(first));
    return false;
  }
  if (source.left >= source.right || source.top >= source.bottom) {
    pictures::PictureReader frame = in;
    frame.ok = true;
    frame.at = kPicFrameOffset;
    source = frame.ReadRect();
    if (!frame.ok) return false;
  }
  float width = float(int32_t(source.right) - source.left);
  float height = float(int32_t(source.bottom) - source.top);
  if (width <= 0 || height <= 0) return false;
  c->scaleH = (c->page.right - c->page.left) / width;
  c->scaleV = (c->page.bottom - c->page.top) / height;
  c->offsetH = c->page.left - c->scaleH * source.left;
  c->offsetV = c->page.top - c->scaleV * source.top;
  return true;
}

void ResetPen() {
  SVGDrawState& s = gSVGState;
  s.penWidth = s.penHeight = 1;
  s.strokeWidth = 1;
  s.foreColor = 0x000000;
  s.backColor = 0xFFFFFF;
  std::memset(s.penPattern.pat, 0xFF, 8);
  std::memset(s.backPattern.pat, 0, 8);
  s.penX = s.penY = 0;
}

bool ReadPattern(PictureConversion* c, Pattern* pattern) {
  if (!c->in.Has(8)) return c->in.Fail();
  std::memcpy(pattern->pat, c->in.Here(), 8);
  c->in.Skip(8);
  return true;
}

void ReadMappedPoint(PictureConversion* c, float* x, float* y) {
  Point p = c->in.ReadPoint();
  *x = svgpict::MapX(*c, p.h);
  *y = svgpict::MapY(*c, p.v);
}

void LineTo(PictureConversion* c, float x, float y) {
  SVGDrawState& s = gSVGState;
  if (!c->in.ok) return;
  if (!c->suppressLines) SVGLine(s.penX, s.penY, x, y);
  s.penX = x;
  s.penY = y;
}

std::string TakeUtf8(char* converted, int32_t count) {
  std::string text;
  if (converted != nullptr) {
    text.assign(converted, size_t(std::max(count, 0)));
    DisposeTempPtr(converted);
  }
  return text;
}

// A length-prefixed string at the reader, drawn at the text location.
void DrawPictureText(PictureConversion* c) {
  SVGDrawState& s = gSVGState;
  int32_t count = c->in.Byte();
  if (!c->in.ok || !c->in.Has(size_t(count))) {
    c->in.Fail();
    return;
  }
  const char* bytes = reinterpret_cast<const char*>(c->in.Here());
  c->in.Skip(size_t(count));
  int32_t n = 0;
  char* converted;
  const FontEntry* entry = s.currentFont == kNoCurrentFont ? nullptr : GetFontEntry(int16_t(s.currentFont));
  if (c->hasPendingText) {
    s.textRotation = -c->pendingAngle;
    converted = Utf16ToUtf8(c->pendingText.data(), 0, int32_t(c->pendingText.size()), &n);
  } else if (ConvertTextForGDI && entry != nullptr && entry->textFont) {
    converted = MacRomanToUtf8(bytes, count, &n);
  } else {
    converted = Latin1ToUtf8(bytes, count, &n);
  }
  std::string utf8 = TakeUtf8(converted, n);
  SVGDrawString(utf8.c_str());
  c->hasPendingText = false;
  c->pendingText.clear();
  s.textRotation = 0;
}

void FontNameOpcode(PictureConversion* c) {
  pictures::PictureReader& in = c->in;
  size_t length = uint16_t(in.Word());
  if (!in.ok || !in.Has(length) || length < 3) {
    in.Fail();
    return;
  }
  size_t end = in.at + length;
  uint16_t number = uint16_t(in.Word());
  size_t nameLength = std::min<size_t>(in.Byte(), length - 3);
  std::string name(reinterpret_cast<const char*>(in.Here()), nameLength);
  in.at = end;
  if (!name.empty() && name[0] == '~') name.erase(0, 1);
  bool known = false;
  for (const svgpict::FontListEntry& f : c->fonts) known = known || f.number == number;
  if (!known) c->fonts.push_back(svgpict::FontListEntry{number, name});
  SetFamily(name.c_str());
  gSVGState.currentFont = number;
}

void TextFontOpcode(PictureConversion* c) {
  uint16_t number = uint16_t(c->in.Word());
  if (!c->in.ok) return;
  for (const svgpict::FontListEntry& f : c->fonts) {
    if (f.number == number) {
      SetFamily(f.name.c_str());
      gSVGState.currentFont = number;
      return;
    }
  }
  if (number < 256) SVGFontFamily(int16_t(number));
}

// Rectangles, rounded rectangles, ovals and arcs, with their "same" forms.
void ShapeOpcode(PictureConversion* c, uint16_t op) {
  int family = (op - 0x30) >> 4;
  int16_t verb = int16_t(op & 7);
  if ((op & 8) == 0) {
    RectF r = svgpict::ReadMappedRect(c);
    if (c->in.ok) c->lastRect = r;
  }
  int16_t start = 0, angle = 0;
  if (family == 3) {
    start = c->in.Word();
    angle = c->in.Word();
  }
  if (!c->in.ok) return;
  const RectF* r = &c->lastRect;
  switch (family) {
    case 0: SVGRect(r, verb); break;
    case 1: SVGRoundRect(r, verb, c->ovalV, c->ovalH); break;
    case 2:
      switch (verb) {
        case kSVGFrame: SVGFrameOval(r); break;
        case kSVGPaint: SVGPaintOval(r); break;
        case kSVGErase: SVGEraseOval(r); break;
        case kSVGInvert: SVGInvertOval(r); break;
        default: SVGFillOval(r); break;
      }
      break;
    default: SVGArc(r, start, angle, verb); break;
  }
}

bool IsShapeOpcode(uint16_t op) { return op >= 0x30 && op < 0x70 && (op & 7) <= 4; }

bool IsSkippedWithLength(uint16_t op) {
  return (op >= 0x24 && op <= 0x27) || (op >= 0x2D && op <= 0x2F) || (op >= 0x92 && op <= 0x97) ||
         (op >= 0x9C && op <= 0x9F);
}

// One opcode; false when it ends the conversion.
bool ConvertOpcode(PictureConversion* c, uint16_t op) {
  SVGDrawState& s = gSVGState;
  pictures::PictureReader& in = c->in;
  switch (op) {
    case opNOP:
    case opDefHilite: return true;
    case opClip: svgpict::ConvertRegionOpcode(c, op); return true;
    case opBkPat: ReadPattern(c, &s.backPattern); return true;
    case opTxFont: TextFontOpcode(c); return true;
    case opTxFace: s.textFace = in.Byte(); return true;
    case opTxMode:
    case opPnMode:
    case opPnLocHFrac:
    case opChExtra: in.Skip(2); return true;
    case opSpExtra: in.Skip(4); return true;
    case opPnSize: {
      Point size = in.ReadPoint();
      if (!in.ok) return true;
      s.penHeight = size.v * c->scaleV;
      s.penWidth = size.h * c->scaleH;
      s.strokeWidth = std::max(s.penWidth, s.penHeight);
      return true;
    }
    case opPnPat: ReadPattern(c, &s.penPattern); return true;
    case opFillPat: ReadPattern(c, &c->fillPattern); return true;
    case opOvSize: {
      uint16_t height = uint16_t(in.Word());
      uint16_t width = uint16_t(in.Word());
      if (!in.ok) return true;
      c->ovalV = height / 2.0f * c->scaleV;
      c->ovalH = width / 2.0f * c->scaleH;
      return true;
    }
    case opOrigin: in.Skip(4); return true;
    case opTxSize: {
      uint16_t size = uint16_t(in.Word());
      if (in.ok) s.textSize = size * c->scaleH;
      return true;
    }
    case opFgColor:
    case opBkColor: {
      uint32_t rgb = ClassicColourRGB(in.Long());
      if (in.ok) (op == opFgColor ? s.foreColor : s.backColor) = rgb;
      return true;
    }
    case opTxRatio: in.Skip(8); return true;
    case opVersion: in.Skip(1); return true;
    case opRGBFgCol:
    case opRGBBkCol: {
      // Components in the picture's operand order, as the recorder and the
      // player have them.
      uint32_t red = uint16_t(in.Word()) >> 8;
      uint32_t green = uint16_t(in.Word()) >> 8;
      uint32_t blue = uint16_t(in.Word()) >> 8;
      if (in.ok) (op == opRGBFgCol ? s.foreColor : s.backColor) = (red << 16) | (green << 8) | blue;
      return true;
    }
    case opOpColor: in.Skip(6); return true;
    case opLine: {
      float x1, y1, x2, y2;
      ReadMappedPoint(c, &x1, &y1);
      ReadMappedPoint(c, &x2, &y2);
      if (!in.ok) return true;
      s.penX = x1;
      s.penY = y1;
      LineTo(c, x2, y2);
      return true;
    }
    case opLineFrom: {
      float x, y;
      ReadMappedPoint(c, &x, &y);
      LineTo(c, x, y);
      return true;
    }
    case opShortLine: {
      float x, y;
      ReadMappedPoint(c, &x, &y);
      float dh = int8_t(in.Byte()) * c->scaleH;
      float dv = int8_t(in.Byte()) * c->scaleV;
      if (!in.ok) return true;
      s.penX = x;
      s.penY = y;
      LineTo(c, x + dh, y + dv);
      return true;
    }
    case opShortLineFrom: {
      float dh = int8_t(in.Byte()) * c->scaleH;
      float dv = int8_t(in.Byte()) * c->scaleV;
      LineTo(c, s.penX + dh, s.penY + dv);
      return true;
    }
    case opLongText: {
      float x, y;
      ReadMappedPoint(c, &x, &y);
      if (!in.ok) return true;
      s.textX = x;
      s.textY = y;
      DrawPictureText(c);
      return true;
    }
    case opDHText:
    case opDVText:
    case opDHDVText: {
      if (op != opDVText) s.textX += in.Byte() * c->scaleH;
      if (op != opDHText) s.textY += in.Byte() * c->scaleV;
      if (in.ok) DrawPictureText(c);
      return true;
    }
    case opFontName: FontNameOpcode(c); return true;
    case opBitsRect:
    case opPackBitsRect: svgpict::ConvertPixelImage(c, false); return true;
    case opDirectBitsRect: svgpict::ConvertPixelImage(c, true); return true;
    case opPackBitsRgn:
    case opDirectBitsRgn:
      SVGNotImplemented(op == opPackBitsRgn ? "PICT_PACKBITSRGN" : "PICT_009BDirectBitsRgn (ABORTED)", s.penX,
                        s.penY, 72);
      in.Skip(uint16_t(in.Word()));
      return true;
    case opShortComment: in.Skip(2); return true;
    case opLongComment: svgpict::ConvertLongComment(c); return true;
    case 0x8200:
    case 0x8201: in.Skip(uint32_t(in.Long())); return true;
    default: break;
  }
  if (IsShapeOpcode(op)) {
    ShapeOpcode(c, op);
    return true;
  }
  if ((op >= 0x70 && op <= 0x74) || (op >= 0x80 && op <= 0x84)) {
    if (op < 0x80)
      svgpict::ConvertPolygonOpcode(c, op);
    else
      svgpict::ConvertRegionOpcode(c, op);
    return true;
  }
  if (IsSkippedWithLength(op)) {
    in.Skip(uint16_t(in.Word()));
    return true;
  }
  return false;
}

}  // namespace

RectF svgpict::ReadMappedRect(PictureConversion* c) {
  Rect r = c->in.ReadRect();
  return RectF{MapY(*c, r.top), MapX(*c, r.left), MapY(*c, r.bottom), MapX(*c, r.right)};
}

void ResetSVGPageStrip() {
  gFirstPage = RectF{};
  gCurrentPage = RectF{};
  gStripRight = 0;
  gStripBottom = 0;
}

RectF GetSVGPageStrip() { return RectF{0, 0, gStripBottom, gStripRight}; }

bool WalkPictToSVG(PicHandle picture, const RectF* page) {
  PictureConversion c;
  c.page = *page;
  StartConversion(&c);
  int32_t length = picture != nullptr && *picture != nullptr ? GetPictureLength(picture) : 0;
  const uint8_t* data = length > 0 ? reinterpret_cast<const uint8_t*>(*picture) : nullptr;
  if (!ReadHeader(&c, data, size_t(std::max(length, 0)))) {
    ReleaseConversion(&c);
    return false;
  }
  ResetPen();
  for (;;) {
    uint16_t op = c.in.Opcode();
    if (op == opEndPic || !c.in.ok || !ConvertOpcode(&c, op)) break;
  }
  EndConversion(&c);
  return true;
}

bool ConvertPictureToSVG(PicHandle picture, float width, float height) {
  RectF box;
  if (gFirstPage.right == 0) {
    box = RectF{0, 0, height, width};
    gFirstPage = box;
  } else {
    box = RectF{0, gStripRight, height, gStripRight + width};
  }
  gCurrentPage = box;
  WalkPictToSVG(picture, &box);
  gStripRight = gCurrentPage.right;
  gStripBottom = std::max(gStripBottom, height);
  return true;
}
