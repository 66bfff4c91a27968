// DrawPicture: replays a picture of any variant into a rectangle of the
// current port, scaling from the picture's frame. State opcodes change a
// private copy of the port only, so the caller keeps its pen, text and
// colours; a recording destination records everything again.
#include <cmath>
#include <cstring>
#include <vector>

#include "toolbox/core/log.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/pictures/picture_reader.h"

using pictures::PictureReader;

namespace {

// Plays picture opcodes through the ordinary drawing calls. DrawPicture makes a copy of the
// caller's port current, opens the reader and gives each opcode to PlayOpcode, whose helpers take
// operands from the shared reader in Playback and map them from the picture's frame to the
// destination. A helper has to leave the reader just past its operands or fail it, which ends the
// loop. Afterwards DrawPicture hands recording and dirty data back to the caller's port and sets
// the caller's state again.
constexpr int16_t kInterfaceFontNumber = int16_t(0xE200);

// State that outlives a single opcode. lineEnd, textLoc and lastRect are already mapped to the
// destination and must not be mapped again.
struct Playback {
  PictureReader in;
  Rect frame{};
  Rect dst{};
  int32_t dstWidth = 0, dstHeight = 0, srcWidth = 0, srcHeight = 0;
  Point lineEnd{};
  Point textLoc{};
  Rect lastRect{};
  int16_t ovalWidth = 0, ovalHeight = 0;
  // Pairs of a font number used in the picture and the local one that replaces it, filled by
  // FontName and read by opTxFont.
  std::vector<std::pair<int16_t, int16_t>> fonts;
  bool setClip = false;
  GrafPtr caller = nullptr;
  GrafPtr copy = nullptr;
  RgnHandle work = nullptr;
};

// Scales a distance, so the frame's origin plays no part; positions go through MapPoint. At 150 to
// 100, 3 becomes 4.5 and is rounded to 5.
int16_t ScaleH(const Playback& p, int32_t v) { return int16_t(ScaleCoord(v, p.dstWidth, p.srcWidth)); }
int16_t ScaleV(const Playback& p, int32_t v) { return int16_t(ScaleCoord(v, p.dstHeight, p.srcHeight)); }

Point MapPoint(const Playback& p, Point pt) {
  Point other = pt;
  MapRect(&pt, &other, &p.frame, &p.dst);
  return pt;
}

Rect MapShapeRect(const Playback& p, Rect r) {
  Point a{r.top, r.left}, b{r.bottom, r.right};
  MapRect(&a, &b, &p.frame, &p.dst);
  return Rect{a.v, a.h, b.v, b.h};
}

// A region or polygon of the picture in machine order (its own handle).
Handle ShapeHandle(Playback& p) {
  const uint8_t* start;
  int32_t size;
  if (!pictures::ShapeBytes(&p.in, &start, &size)) return nullptr;
  // CopyBigEndianShape converts word by word; otherwise the bytes are in machine order already and
  // are copied as they stand.
  if (p.in.big) return CopyBigEndianShape(start, size_t(size));
  EnterMemoryLock();
  Handle h = NewHandle(size);
  LeaveMemoryLock();
  if (h) std::memcpy(*h, start, size_t(size));
  return h;
}

// The region passes through three forms, and each is freed before the next one is tested or
// returned; the caller owns the mapped one. Null means that no usable region came out.
RgnHandle ReadMappedRegion(Playback& p) {
  Handle bytes = ShapeHandle(p);
  if (!bytes) return nullptr;
  RgnHandle rgn = RgnFromPictureBytes(reinterpret_cast<const uint8_t*>(*bytes), size_t(GetHandleSize(bytes)));
  DisposeHandle(bytes);
  if (!rgn) return nullptr;
  RgnHandle mapped = MapRgn(rgn, &p.frame, &p.dst, p.srcWidth, p.srcHeight, p.dstWidth, p.dstHeight);
  DisposeRgn(rgn);
  return mapped;
}

// Goes through the port's own line procedure when one is set, so that custom ports see played
// lines too.
void DrawLineTo(Point end) {
  GrafPtr port = GetPort();
  if (port->grafProcs && port->grafProcs->lineProc) port->grafProcs->lineProc(end);
  else LineTo(end.h, end.v);
}

void DrawTextAt(Playback& p, int32_t count) {
  if (!p.in.Has(size_t(count))) {
    p.in.Fail();
    return;
  }
  const uint8_t* text = p.in.Here();
  p.in.Skip(size_t(count));
  Point numer{int16_t(p.dstHeight), int16_t(p.dstWidth)};
  Point denom{int16_t(p.srcHeight), int16_t(p.srcWidth)};
  GrafPtr port = GetPort();
  if (port->grafProcs && port->grafProcs->textProc) port->grafProcs->textProc(int16_t(count), text, numer, denom);
  else StdTextScaled(int16_t(count), text, numer, denom);
}

// Offsets count from the start of the previous text, not from the pen it left behind: from 100 at
// double scale, two offsets of 10 lead to 120 and 140 however wide the text was.
void MoveToText(Playback& p, int32_t dh, int32_t dv) {
  MoveTo(p.textLoc.h, p.textLoc.v);
  Move(ScaleH(p, dh), ScaleV(p, dv));
  p.textLoc = GetPort()->pnLoc;
}

void FontName(Playback& p) {
  int32_t length = uint16_t(p.in.Word());
  // Measured from behind the length word and before the number is read, so that the final jump
  // also passes over bytes after the name.
  size_t end = p.in.at + size_t(length);
  int16_t number = p.in.Word();
  int32_t nameLength = p.in.Byte();
  // One length byte allows at most 255 characters, so the zeroed array still ends in a zero.
  char name[256] = {};
  if (p.in.Has(size_t(nameLength))) std::memcpy(name, p.in.Here(), size_t(nameLength));
  int16_t local = kInterfaceFontNumber;
  if (nameLength < 254) {
    if (FontEntry* entry = GetFontEntryByName(name)) local = int16_t(entry->id);
  }
  bool stored = false;
  for (auto& pair : p.fonts) {
    if (pair.first == number) {
      pair.second = local;
      stored = true;
    }
  }
  if (!stored) p.fonts.emplace_back(number, local);
  if (!p.in.ok || end > p.in.length) {
    p.in.Fail();
    return;
  }
  p.in.at = end;
}

// Family 0 is rectangles, 1 round rectangles, 2 ovals, the rest arcs; verbs 0 to 4 are frame,
// paint, erase, invert and fill. PlayOpcode has refused verbs above 4 before, since here they
// would fill.
void Shape(Playback& p, int family, int verb, const Rect* r, int16_t start, int16_t angle) {
  Pattern fill = GetPort()->fillPat;
  switch (family) {
    case 0:
      if (verb == 0) FrameRect(r);
      else if (verb == 1) PaintRect(r);
      else if (verb == 2) EraseRect(r);
      else if (verb == 3) InvertRect(r);
      else FillRect(r, &fill);
      break;
    case 1:
      if (verb == 0) FrameRoundRect(r, p.ovalWidth, p.ovalHeight);
      else if (verb == 1) PaintRoundRect(r, p.ovalWidth, p.ovalHeight);
      else if (verb == 2) EraseRoundRect(r, p.ovalWidth, p.ovalHeight);
      else if (verb == 3) InvertRoundRect(r, p.ovalWidth, p.ovalHeight);
      else FillRoundRect(r, p.ovalWidth, p.ovalHeight, &fill);
      break;
    case 2:
      if (verb == 0) FrameOval(r);
      else if (verb == 1) PaintOval(r);
      else if (verb == 2) EraseOval(r);
      else if (verb == 3) InvertOval(r);
      else FillOval(r, &fill);
      break;
    default:
      if (verb == 0) FrameArc(r, start, angle);
      else if (verb == 1) PaintArc(r, start, angle);
      else if (verb == 2) EraseArc(r, start, angle);
      else if (verb == 3) InvertArc(r, start, angle);
      else FillArc(r, start, angle);
      break;
  }
}

// A polygon that MapPoly refuses is left out without stopping playback, because the reader already
// stands behind it.
void Polygon(Playback& p, int verb) {
  Handle bytes = ShapeHandle(p);
  if (!bytes) return;
  PolyHandle poly = MapPoly(bytes, &p.frame, &p.dst, p.srcWidth, p.srcHeight, p.dstWidth, p.dstHeight);
  DisposeHandle(bytes);
  if (!poly) return;
  Pattern fill = GetPort()->fillPat;
  if (verb == 0) FramePoly(poly);
  else if (verb == 1) PaintPoly(poly);
  else if (verb == 2) ErasePoly(poly);
  else if (verb == 3) InvertPoly(poly);
  else FillPoly(poly, &fill);
  KillPoly(poly);
}

void Region(Playback& p, int verb) {
  RgnHandle rgn = ReadMappedRegion(p);
  if (!rgn) return;
  Pattern fill = GetPort()->fillPat;
  if (verb == 0) FrameRgn(rgn);
  else if (verb == 1) PaintRgn(rgn);
  else if (verb == 2) EraseRgn(rgn);
  else if (verb == 3) InvertRgn(rgn);
  else FillRgn(rgn, &fill);
  DisposeRgn(rgn);
}

// A recording port hides its pen, so the rows drawn above reached nothing:
// the image goes into the picture again, its header in the recorder's byte
// order and its rows as the picture held them. A masked image keeps its
// mask (as BitsRgn), or the copy would draw the whole image.
void RecordImage(const PixMap& pixMap, const Rect& srcRect, const Rect& dstRect, int16_t mode,
                 RgnHandle mask, const uint8_t* rows, const uint8_t* rowsEnd) {
  Handle maskBytes = nullptr;
  // The mask is flattened before anything is written: a failure then sets picOverflow and leaves
  // no half-recorded image.
  if (mask) {
    EnterMemoryLock();
    maskBytes = NewHandle(0);
    LeaveMemoryLock();
    if (!maskBytes || !RgnToPictureBytes(mask, maskBytes)) {
      if (maskBytes) DisposeHandle(maskBytes);
      GetPort()->picOverflow = 1;
      return;
    }
  }
  const uint16_t opcode = mask ? opBitsRgn : opBitsRect;
  uint8_t head[46] = {};
  StorePicShort(head, pixMap.rowBytes);
  StorePicRect(head + 2, &pixMap.bounds);
  // The top bit of rowBytes marks a pixel image; a plain bitmap ends its header after the bounds
  // and has no colour table.
  const bool isPixMap = (pixMap.rowBytes & 0x8000) != 0;
  if (!isPixMap) {
    PutPicOpcode(opcode, head, 10);
  } else {
    StorePicShort(head + 10, pixMap.pmVersion);
    StorePicShort(head + 12, pixMap.packType);
    StorePicLong(head + 14, pixMap.packSize);
    StorePicLong(head + 18, pixMap.hRes);
    StorePicLong(head + 22, pixMap.vRes);
    StorePicShort(head + 26, pixMap.pixelType);
    StorePicShort(head + 28, pixMap.pixelSize);
    StorePicShort(head + 30, pixMap.cmpCount);
    StorePicShort(head + 32, pixMap.cmpSize);
    StorePicLong(head + 34, pixMap.planeBytes);
    PutPicOpcode(opcode, head, 46);
    const ColorTable* ct = pixMap.pmTable ? reinterpret_cast<const ColorTable*>(*pixMap.pmTable) : nullptr;
    uint8_t tableHead[8] = {};
    // ctSize is the index of the last entry, so 255 means 256 entries; without a table the count
    // is 0 and -1 is stored.
    int32_t entries = ct ? ct->ctSize + 1 : 0;
    StorePicLong(tableHead, ct ? ct->ctSeed : 0);
    StorePicShort(tableHead + 4, ct ? ct->ctFlags : 0);
    StorePicShort(tableHead + 6, entries - 1);
    PutPicOpcode(0, tableHead, 8);
    for (int32_t i = 0; i < entries; ++i) {
      uint8_t entry[8];
      StorePicShort(entry, ct->ctTable[i].value);
      StorePicRGB(entry + 2, &ct->ctTable[i].rgb);
      PutPicOpcode(0, entry, 8);
    }
  }
  uint8_t tail[18];
  StorePicRect(tail, &srcRect);
  StorePicRect(tail + 8, &dstRect);
  StorePicShort(tail + 16, mode);
  PutPicOpcode(0, tail, 18);
  // The mask has to lie between the mode and the rows, where Image reads it.
  if (maskBytes) {
    PutPicOpcode(0, *maskBytes, int32_t(GetHandleSize(maskBytes)));
    DisposeHandle(maskBytes);
  }
  PutPicOpcode(0, rows, int32_t(rowsEnd - rows));
}

// The rows of a bit or pixel image; the Rgn forms clip to their mask.
void Image(Playback& p, uint16_t op) {
  bool direct = op == opDirectBitsRect || op == opDirectBitsRgn;
  bool masked = op == opBitsRgn || op == opPackBitsRgn || op == opDirectBitsRgn;
  PixMap pixMap;
  Handle table = nullptr;
  if (!pictures::ReadImageHeader(&p.in, direct, &pixMap, &table)) {
    if (table) DisposeHandle(table);
    return;
  }
  Rect srcRect = p.in.ReadRect();
  Rect dstRect = MapShapeRect(p, p.in.ReadRect());
  int16_t mode = p.in.Word();
  GrafPtr port = GetPort();
  RgnHandle savedClip = nullptr;
  if (masked && p.in.ok) {
    RgnHandle mask = ReadMappedRegion(p);
    if (mask) {
      // The mask takes the place of the clip by direct assignment, so the combined clip must be
      // marked stale by hand; the old region is kept to be put back after drawing.
      savedClip = port->clipRgn;
      port->clipRgn = mask;
      MarkCombinedClipStale();
    }
  }
  const uint8_t* end = p.in.data + p.in.length;
  const uint8_t* after = nullptr;
  const uint8_t* rows = p.in.Here();
  if (p.in.ok) {
    after = direct ? DrawDirectPixels(p.in.Here(), end, &pixMap, &dstRect, mode)
                   : CopyBitsBanded(p.in.Here(), end, &pixMap, &srcRect, &dstRect, mode);
  }
  // This must come before the clip is restored, because port->clipRgn is still the mask.
  if (after && !direct && PortRecords(port)) {
    RecordImage(pixMap, srcRect, dstRect, mode, savedClip ? port->clipRgn : nullptr, rows, after);
  }
  if (savedClip) {
    DisposeRgn(port->clipRgn);
    port->clipRgn = savedClip;
    MarkCombinedClipStale();
  }
  if (table) DisposeHandle(table);
  if (!after) {
    p.in.Fail();
    return;
  }
  p.in.at = size_t(after - p.in.data);
}

void Clip(Playback& p) {
  RgnHandle rgn = ReadMappedRegion(p);
  if (!rgn) return;
  // Each clip is cut with the caller's own clip, not with the picture's previous one, so a later
  // opcode can widen the area again but not beyond the caller's.
  SectRgn(rgn, p.caller->clipRgn, p.work);
  DisposeRgn(rgn);
  SetClip(p.work);
  p.setClip = true;
}

void Comment(Playback& p, bool isLong) {
  int16_t kind = p.in.Word();
  if (!isLong) {
    if (!p.in.ok) return;
    PicComment(kind, 0, nullptr);
    if (!PortRecords(GetPort())) {
      if (kind == kCommentMappingOn) SetTextConversion(true);
      if (kind == kCommentMappingOff) SetTextConversion(false);
    }
    return;
  }
  int32_t size = uint16_t(p.in.Word());
  if (!p.in.Has(size_t(size))) {
    p.in.Fail();
    return;
  }
  Handle data = nullptr;
  if (size > 0) {
    EnterMemoryLock();
    data = NewHandle(size);
    LeaveMemoryLock();
    if (data) std::memcpy(*data, p.in.Here(), size_t(size));
  }
  // When the handle could not be allocated the comment is dropped, but its bytes are still skipped
  // so that playback stays in step.
  if (size == 0 || data) PicComment(kind, int16_t(size), data);
  if (data) DisposeHandle(data);
  p.in.Skip(size_t(size));
}

// One opcode; false when the walk stops.
bool PlayOpcode(Playback& p, uint16_t op) {
  PictureReader& in = p.in;
  switch (op) {
    case opNOP:
    case opDefHilite: return true;
    case opClip: Clip(p); return true;
    case opBkPat:
    case opPnPat:
    case opFillPat: {
      if (!in.Has(8)) return in.Fail();
      Pattern pat;
      std::memcpy(pat.pat, in.Here(), 8);
      in.Skip(8);
      if (op == opBkPat) BackPat(&pat);
      else if (op == opPnPat) PenPat(&pat);
      else GetPort()->fillPat = pat;
      return true;
    }
    case opTxFont: {
      int16_t font = in.Word();
      // Only numbers from 256 up are looked up; the cast lets those with the top bit set, such as
      // 0xE200, count as large, not negative.
      if (uint16_t(font) >= 256) {
        for (const auto& pair : p.fonts) {
          if (pair.first == font) font = pair.second;
        }
      }
      if (in.ok) TextFont(font);
      return true;
    }
    case opTxFace: { uint8_t face = in.Byte(); if (in.ok) TextFace(face); return true; }
    case opTxMode: { int16_t mode = in.Word(); if (in.ok) TextMode(mode); return true; }
    case opTxSize: {
      int16_t size = in.Word();
      // The size is set unscaled, as DrawTextAt passes the scale along with each text.
      if (in.ok) TextSize(size);
      return true;
    }
    case opSpExtra: {
      int32_t extra = in.Long();
      // The product needs 64 bits: 40 in 16.16 form is 2621440, and a width of 1000 already takes
      // it past the 32-bit range.
      if (in.ok) SpaceExtra(p.srcWidth ? int32_t(int64_t(extra) * p.dstWidth / p.srcWidth) : 0);
      return true;
    }
    case opPnSize: {
      Point size = in.ReadPoint();
      if (!in.ok) return true;
      // A visible pen stays at least one pixel wide: 1 at a quarter scale rounds to 0 and is
      // raised to 1, while a zero size stays zero.
      int16_t h = size.h ? std::max<int16_t>(ScaleH(p, size.h), 1) : 0;
      int16_t v = size.v ? std::max<int16_t>(ScaleV(p, size.v), 1) : 0;
      PenSize(h, v);
      return true;
    }
    case opPnMode: { int16_t mode = in.Word(); if (in.ok) PenMode(mode); return true; }
    case opFgColor: { int32_t c = in.Long(); if (in.ok) ForeColor(c); return true; }
    case opBkColor: { int32_t c = in.Long(); if (in.ok) BackColor(c); return true; }
    case opRGBFgCol:
    case opRGBBkCol: {
      RGBColor c{};
      c.red = uint16_t(in.Word());
      c.green = uint16_t(in.Word());
      c.blue = uint16_t(in.Word());
      if (!in.ok) return true;
      if (op == opRGBFgCol) RGBForeColor(&c);
      else RGBBackColor(&c);
      return true;
    }
    case opOvSize: {
      Point size = in.ReadPoint();
      p.ovalWidth = ScaleH(p, size.h);
      p.ovalHeight = ScaleV(p, size.v);
      return true;
    }
    case opOrigin: {
      int16_t h = in.Word();
      int16_t v = in.Word();
      if (in.ok) SetOrigin(ScaleH(p, h), ScaleV(p, v));
      return true;
    }
    case opTxRatio: {
      Point numer = in.ReadPoint();
      Point denom = in.ReadPoint();
      // StdTextScaled multiplies this factor into the stretch it computes, so it lasts until the
      // next ratio or the end of playback.
      if (in.ok && denom.h != 0) SetTextHorizontalScale(float(numer.h) / float(denom.h));
      return true;
    }
    case opVersion: in.Skip(1); return true;
    case opPnLocHFrac:
    case opChExtra: in.Skip(2); return true;
    case opOpColor: in.Skip(6); return true;
    case opLine:
    case opShortLine: {
      Point raw = in.ReadPoint();
      Point end;
      if (op == opLine) {
        end = in.ReadPoint();
      } else {
        // The offsets are signed bytes, horizontal first: 0xFD is -3. They are added before
        // mapping, so both ends are mapped the same way.
        int8_t dh = int8_t(in.Byte()), dv = int8_t(in.Byte());
        end = Point{int16_t(raw.v + dv), int16_t(raw.h + dh)};
      }
      if (!in.ok) return true;
      Point start = MapPoint(p, raw);
      end = MapPoint(p, end);
      MoveTo(start.h, start.v);
      DrawLineTo(end);
      // The pen position after drawing, already in destination coordinates, is where opLineFrom
      // and opShortLineFrom start.
      p.lineEnd = GetPort()->pnLoc;
      return true;
    }
    case opLineFrom: {
      Point end = MapPoint(p, in.ReadPoint());
      if (!in.ok) return true;
      MoveTo(p.lineEnd.h, p.lineEnd.v);
      DrawLineTo(end);
      p.lineEnd = GetPort()->pnLoc;
      return true;
    }
    case opShortLineFrom: {
      int8_t dh = int8_t(in.Byte()), dv = int8_t(in.Byte());
      if (!in.ok) return true;
      MoveTo(p.lineEnd.h, p.lineEnd.v);
      // Only a distance is known here, so it is scaled, not mapped.
      Line(ScaleH(p, dh), ScaleV(p, dv));
      p.lineEnd = GetPort()->pnLoc;
      return true;
    }
    case opLongText: {
      Point at = MapPoint(p, in.ReadPoint());
      int32_t count = in.Byte();
      if (!in.ok) return true;
      MoveTo(at.h, at.v);
      p.textLoc = at;
      DrawTextAt(p, count);
      return true;
    }
    case opDHText:
    case opDVText:
    case opDHDVText: {
      // Absent offsets count as 0; the ones present are unsigned bytes, 0 to 255, and come before
      // the count.
      int32_t dh = op == opDVText ? 0 : in.Byte();
      int32_t dv = op == opDHText ? 0 : in.Byte();
      int32_t count = in.Byte();
      if (!in.ok) return true;
      MoveToText(p, dh, dv);
      DrawTextAt(p, count);
      return true;
    }
    case opFontName: FontName(p); return true;
    case opBitsRect:
    case opBitsRgn:
    case opPackBitsRect:
    case opPackBitsRgn:
    case opDirectBitsRect:
    case opDirectBitsRgn: Image(p, op); return true;
    case opShortComment: Comment(p, false); return true;
    case opLongComment: Comment(p, true); return true;
    case 0x8200:
    case 0x8201: {
      // These blocks are not drawn; the long in front gives the size to pass over.
      uint32_t length = uint32_t(in.Long());
      in.Skip(length);
      return true;
    }
    default: break;
  }
  if ((op >= 0x24 && op <= 0x27) || (op >= 0x2D && op <= 0x2F)) {
    in.Skip(uint16_t(in.Word()));
    return true;
  }
  if (op >= 0x30 && op < 0x70) {
    // For 0x5C, (0x5C - 0x30) >> 4 = 2 selects ovals, the low three bits give 4 for fill, and bit
    // 3 reuses the last rectangle.
    int family = (op - 0x30) >> 4;
    int verb = op & 7;
    bool same = (op & 8) != 0;
    if (verb > 4) {
      AlertPrintf("PICT 2: Opcode $%04x inconnu", op);
      return false;
    }
    if (!same) p.lastRect = MapShapeRect(p, in.ReadRect());
    int16_t start = 0, angle = 0;
    if (family == 3) {
      start = in.Word();
      angle = in.Word();
    }
    if (in.ok) Shape(p, family, verb, &p.lastRect, start, angle);
    return true;
  }
  if ((op >= 0x70 && op <= 0x74) || (op >= 0x80 && op <= 0x84)) {
    if (op < 0x80) Polygon(p, op & 7);
    else Region(p, op & 7);
    return true;
  }
  // Without a known operand length the next opcode cannot be found, so playback ends here; what
  // was drawn stays.
  AlertPrintf("PICT 2: Opcode $%04x inconnu", op);
  return false;
}

// Acts on the current port, so DrawPicture calls it after switching to the copy: a picture starts
// from a standard state, not from the caller's.
void ResetDrawingState() {
  PenNormal();
  ForeColor(blackColor);
  BackColor(whiteColor);
  TextFont(0);
  TextSize(0);
  TextFace(0);
  TextMode(1);
  SpaceExtra(0);
  MoveTo(0, 0);
  // Has to follow PenNormal, which sets a pen mode of its own.
  PenMode(0);
}

// Puts the caller's state back, calling each setter whose value the
// playback changed so that a recording caller records it again.
void RestoreCallerState(GrafPtr caller, GrafPtr copy) {
  // These fields still hold the caller's values, as the setters acted on the copy during playback;
  // the caller must be the current port again by now.
  const GrafPort& mine = *caller;
  if (!EqualPt(mine.pnLoc, copy->pnLoc)) MoveTo(mine.pnLoc.h, mine.pnLoc.v);
  if (!EqualPt(mine.pnSize, copy->pnSize)) PenSize(mine.pnSize.h, mine.pnSize.v);
  if (mine.pnMode != copy->pnMode) PenMode(mine.pnMode);
  if (mine.txFont != copy->txFont) TextFont(mine.txFont);
  if (mine.txSize != copy->txSize) TextSize(mine.txSize);
  if (mine.txFace != copy->txFace) TextFace(mine.txFace);
  if (mine.spExtra != copy->spExtra) SpaceExtra(mine.spExtra);
  auto differ = [](const RGBColor& a, const RGBColor& b) {
    return a.red != b.red || a.green != b.green || a.blue != b.blue;
  };
  if (differ(mine.rgbFgColor, copy->rgbFgColor)) RGBForeColor(&mine.rgbFgColor);
  if (differ(mine.rgbBkColor, copy->rgbBkColor)) RGBBackColor(&mine.rgbBkColor);
  if (std::memcmp(mine.pnPat.pat, copy->pnPat.pat, 8) != 0) PenPat(&mine.pnPat);
  if (std::memcmp(mine.bkPat.pat, copy->bkPat.pat, 8) != 0) BackPat(&mine.bkPat);
}

}  // namespace

void DrawPicture(PicHandle picture, const Rect* dst) {
  GrafPtr caller = GetPort();
  int32_t length = GetPictureLength(picture);
  // An empty destination or a picture too short for frame and version is refused before anything
  // is allocated or the port changes.
  if (!caller || length < 12 || !dst || dst->left >= dst->right || dst->top >= dst->bottom) return;
  // The reader works on this raw pointer throughout, so a drawing procedure called during playback
  // must not resize or dispose the picture.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*picture);

  GrafPort copy = *caller;
  // The struct copy shares its region handles with the caller, so both get regions of their own
  // before playback can alter them.
  copy.visRgn = NewRgn();
  copy.clipRgn = NewRgn();
  if (caller->visRgn) CopyRgn(caller->visRgn, copy.visRgn);
  if (caller->clipRgn) CopyRgn(caller->clipRgn, copy.clipRgn);
  Playback p;
  p.caller = caller;
  p.copy = &copy;
  p.work = NewRgn();
  p.dst = *dst;
  SetPort(&copy);
  ResetDrawingState();

  Fixed hRes, vRes;
  bool known = pictures::OpenPictureReader(bytes, size_t(length), &p.in, &p.frame, &hRes, &vRes);
  if (!known) {
    if (length >= 14 && bytes[10] == 0x00 && bytes[11] == 0x11) {
      AlertPrintf("PICT 2: Bad version");
    } else {
      AlertPrintf("Type de PICT inconnu :%x", unsigned((bytes[10] << 8) | bytes[11]));
    }
    // ResetDrawingState has already run on the copy and may have recorded, so the recording fields
    // go back even though nothing was drawn.
    caller->picSave = copy.picSave;
    caller->picOverflow = copy.picOverflow;
    caller->picStateFlags = copy.picStateFlags;
    SetPort(caller);
    DisposeRgn(p.work);
    DisposeRgn(copy.visRgn);
    DisposeRgn(copy.clipRgn);
    return;
  }
  MoveTo(int16_t(dst->left - p.frame.left), int16_t(dst->top - p.frame.top));
  p.dstWidth = int32_t(dst->right) - dst->left;
  p.dstHeight = int32_t(dst->bottom) - dst->top;
  p.srcWidth = int32_t(p.frame.right) - p.frame.left;
  p.srcHeight = int32_t(p.frame.bottom) - p.frame.top;
  // A frame without area has no scale; the loop is passed over and the state is still restored
  // below.
  if (p.srcWidth > 0 && p.srcHeight > 0) {
    if (copy.pnSize.h && copy.pnSize.v) {
      PenSize(std::max<int16_t>(ScaleH(p, copy.pnSize.h), 1), std::max<int16_t>(ScaleV(p, copy.pnSize.v), 1));
    }
    for (;;) {
      uint16_t op = p.in.Opcode();
      if (op == opEndPic || !PlayOpcode(p, op) || !p.in.ok) break;
    }
  }
  SetTextHorizontalScale(1.0f);

  caller->dirtyCount = copy.dirtyCount;
  std::memcpy(caller->dirtyRects, copy.dirtyRects, sizeof copy.dirtyRects);
  // Recording went on through the copy; without this the caller would keep the fields from before
  // playback.
  caller->picSave = copy.picSave;
  caller->picOverflow = copy.picOverflow;
  caller->picStateFlags = 0;
  caller->rgnSave = copy.rgnSave;
  DisposeRgn(p.work);
  // The caller must be current before its clip and state are set and before the copy's regions are
  // disposed.
  SetPort(caller);
  if (p.setClip) SetClip(caller->clipRgn);
  // The copy's text went through the caller's device context, so what the
  // caller last selected there is no longer in it: select again next time.
  caller->gdiText.fontId = -1;
  RestoreCallerState(caller, &copy);
  // Playback may have switched the character mapping: the standard state
  // is on, and a recording caller learns it too.
  ConvertTextForGDI = 1;
  if (caller->grafProcs && caller->grafProcs->commentProc) {
    caller->grafProcs->commentProc(kCommentMappingOn, 0, nullptr);
  } else if (PortRecords(caller)) {
    StdComment(kCommentMappingOn, 0, nullptr);
  }
  DisposeRgn(copy.visRgn);
  DisposeRgn(copy.clipRgn);
}
