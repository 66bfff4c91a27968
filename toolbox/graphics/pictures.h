// Pictures: drawing recorded as a stream of opcodes in a handle. This is
// the recorder (OpenPicture .. ClosePicture, PutPicOpcode, comments) and
// the format every reader and writer of pictures shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

// ---- Format ----

// Offsets of the header (the own variant and version 2).
constexpr int32_t kPicSizeOffset = 0;
constexpr int32_t kPicFrameOffset = 2;
constexpr int32_t kPicVersionOffset = 10;  // the running length while recording
constexpr int32_t kPicHeaderOpOffset = 14;
constexpr int32_t kPicHeaderSize = 42;
constexpr int32_t kPicHeaderDataSize = 24;

enum class PictureVariant : uint8_t {
  kUnknown,
  kVersion1,  // byte opcodes, big-endian operands
  kVersion2,  // word opcodes, big-endian operands
  kOwn,       // word opcodes, little-endian operands (what the recorder writes)
};

// The variant of picture bytes (length bytes available); kUnknown when too
// short or when the version words are none of the three.
PictureVariant GetPictureVariant(const uint8_t* data, size_t length);
// The real length of a recorded picture: its handle size. The size word
// keeps only the low 16 bits, so it cannot tell 0 from 65536.
int32_t GetPictureLength(PicHandle picture);
// The frame of a picture as its header holds it, in either byte order.
bool GetPictureFrame(PicHandle picture, Rect* frame);

enum : uint16_t {
  opNOP = 0x0000,
  opClip = 0x0001,
  opBkPat = 0x0002,
  opTxFont = 0x0003,
  opTxFace = 0x0004,
  opTxMode = 0x0005,
  opSpExtra = 0x0006,
  opPnSize = 0x0007,
  opPnMode = 0x0008,
  opPnPat = 0x0009,
  opFillPat = 0x000A,
  opOvSize = 0x000B,
  opOrigin = 0x000C,
  opTxSize = 0x000D,
  opFgColor = 0x000E,
  opBkColor = 0x000F,
  opTxRatio = 0x0010,
  opVersion = 0x0011,
  opPnLocHFrac = 0x0015,
  opChExtra = 0x0016,
  opRGBFgCol = 0x001A,
  opRGBBkCol = 0x001B,
  opDefHilite = 0x001E,
  opOpColor = 0x001F,
  opLine = 0x0020,
  opLineFrom = 0x0021,
  opShortLine = 0x0022,
  opShortLineFrom = 0x0023,
  opLongText = 0x0028,
  opDHText = 0x0029,
  opDVText = 0x002A,
  opDHDVText = 0x002B,
  opFontName = 0x002C,
  opFrameRect = 0x0030,
  opFrameRRect = 0x0040,
  opFrameOval = 0x0050,
  opFrameArc = 0x0060,
  opFramePoly = 0x0070,
  opFrameRgn = 0x0080,
  opBitsRect = 0x0090,
  opBitsRgn = 0x0091,
  opPackBitsRect = 0x0098,
  opPackBitsRgn = 0x0099,
  opDirectBitsRect = 0x009A,
  opDirectBitsRgn = 0x009B,
  opShortComment = 0x00A0,
  opLongComment = 0x00A1,
  opEndPic = 0x00FF,
  opHeaderOp = 0x0C00,
  // Not written: marks that the pen moved, so the next LineFrom becomes Line.
  opPenMoved = 0x0AFE,
};

// Picture comments of the layer.
enum : int16_t {
  kCommentTaggedText = 100,
  kCommentMappingOff = 5476,
  kCommentMappingOn = 5477,
  kCommentUnicodeText = 5478,
  kCommentAntialiasedPath = 5479,
  kCommentPenAlpha = 5480,
};

// Bits of GrafPort::picStateFlags: a set cache bit means the picture
// already holds the port's current value of that state.
enum : uint32_t {
  kPicCacheFgColor = 1u << 0,
  kPicCacheBkColor = 1u << 1,
  kPicCachePnMode = 1u << 2,
  kPicCachePnSize = 1u << 3,
  kPicCachePnPat = 1u << 4,
  kPicCacheBkPat = 1u << 5,
  kPicCacheTxFont = 1u << 6,
  kPicCacheTxSize = 1u << 7,
  kPicCacheTxFace = 1u << 8,
  kPicCacheTxMode = 1u << 9,
  kPicCacheSpExtra = 1u << 10,
  kPicCacheAll = (1u << 11) - 1,
  kPicPenMoved = 1u << 16,
};

// Little-endian operand helpers of the own variant.
inline void StorePicShort(uint8_t* at, int32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(uint32_t(value) >> 8);
}
inline void StorePicLong(uint8_t* at, int32_t value) {
  StorePicShort(at, value);
  StorePicShort(at + 2, int32_t(uint32_t(value) >> 16));
}
inline int16_t LoadPicShort(const uint8_t* at) { return int16_t(at[0] | (at[1] << 8)); }
inline int32_t LoadPicLong(const uint8_t* at) {
  return int32_t(uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) |
                 (uint32_t(at[3]) << 24));
}
inline void StorePicPoint(uint8_t* at, Point pt) {
  StorePicShort(at, pt.v);
  StorePicShort(at + 2, pt.h);
}
inline void StorePicRect(uint8_t* at, const Rect* r) {
  StorePicShort(at, r->top);
  StorePicShort(at + 2, r->left);
  StorePicShort(at + 4, r->bottom);
  StorePicShort(at + 6, r->right);
}
inline void StorePicRGB(uint8_t* at, const RGBColor* c) {
  StorePicShort(at, c->red);
  StorePicShort(at + 2, c->green);
  StorePicShort(at + 4, c->blue);
}

// ---- Recording ----

PicHandle OpenPicture(const Rect* frame);
void ClosePicture();
// Appends one opcode and its operand bytes to the current port's picture;
// opcode 0 continues the previous opcode's operands.
void PutPicOpcode(uint16_t opcode, const void* data, int32_t length);
void PicComment(int16_t kind, int16_t dataSize, Handle dataHandle);
void StdComment(int16_t kind, int16_t dataSize, Handle dataHandle);
void StdLine(Point newPt);
void PicCommentUnicodeText(const char16_t* text, int16_t count, int16_t angle);

// Puts PutPicOpcode into gGraphicsServices.
void InstallPictureServices();

// ---- Playback ----

struct PictInfo {
  Rect frame;
  Fixed hRes;  // the finest image resolution, 72 dpi without images
  Fixed vRes;
};

// Plays a picture of any variant into dst of the current port, scaled
// from its frame; the port's own drawing state is left as it was.
void DrawPicture(PicHandle picture, const Rect* dst);
// 0 when every opcode of the picture can be walked, else -11005.
int16_t GetPictInfo(PicHandle picture, PictInfo* info);
// The standard text procedure of playback: text scaled by numer / denom.
void StdTextScaled(int16_t count, const void* text, Point numer, Point denom);
// a x b / c rounded to nearest; 0 when c is 0.
int32_t ScaleCoord(int32_t a, int32_t b, int32_t c);
// Maps two points from one rectangle to another (truncating).
void MapRect(Point* a, Point* b, const Rect* from, const Rect* to);
// New copies of a polygon (machine order) or region mapped between the
// rectangles, rounding to nearest.
PolyHandle MapPoly(Handle poly, const Rect* from, const Rect* to, int32_t srcWidth, int32_t srcHeight,
                   int32_t dstWidth, int32_t dstHeight);
RgnHandle MapRgn(RgnHandle rgn, const Rect* from, const Rect* to, int32_t srcWidth, int32_t srcHeight,
                 int32_t dstWidth, int32_t dstHeight);
// A polygon or region stored big-endian (its size word first, within
// `available` bytes) copied into a new handle in machine order.
Handle CopyBigEndianShape(const uint8_t* shape, size_t available);

// ---- Rewriting in a palette colour ----

// The score drawing's music fonts: a rewritten picture draws the three
// auxiliary fonts as the main one. The score drawing sets them; until it
// does, all four are the program's music font and nothing is replaced.
struct MusicFontNumbers {
  int16_t main;
  int16_t auxiliary[3];
};
extern MusicFontNumbers gPictureMusicFonts;

// A big-endian version 2 copy of the picture in which every colour opcode
// gives way to one RGBFgCol of the standard palette's entry (1 outside
// 1..255), auxiliary music fonts become the main one and bit images are
// ORed in. Index 0 keeps the colours and drops only FgColor, BkColor and
// OpColor. Null when the picture cannot be rewritten; the caller disposes
// of the result.
PicHandle AdaptePicture(PicHandle source, int16_t colorIndex);
// Draws the picture into dst of the current port, in the palette colour
// when an index is given and the rewrite succeeds, else as it is; text
// recorded as Unicode draws as such.
void DrawPictureAtResolution(PicHandle picture, const Rect* dst, int16_t colorIndex);

// ---- Files ----

// A picture file: 512 bytes of header, then the picture. Null when the
// file cannot be read or the picture is not well formed.
PicHandle ReadPICTFile(const char* path);
// The frame of any picture in machine order (empty when too short).
void GetPictFrame(PicHandle picture, Rect* frame);
// The offscreen as PNG into an open file; true when every byte was written.
bool WriteGWorldPNG(GWorldPtr world, FILE* file, const char* title, const char* author,
                    const char* description, const char* comment);

// Rewrites the 24-bit and foreign 32-bit direct images of a picture of an
// older file into the layer's four planes with alpha, in place; 1 when
// the picture was rewritten.
uint8_t ConvertPictureFromOldFormat(PicHandle picture);

// ---- Colour icons ----

// The icon's data handle holds the 82-byte header (its 16-bit words in
// machine order), then the mask, the one-bit image and the pixel data.
constexpr int32_t kCIconHeaderSize = 82;
struct CIcon {
  Handle data;
  Handle colorTable;  // machine order, (size + 1) x 8 + 8 bytes
  Handle sizes;       // three 16-bit byte counts: mask, image, pixels
};
using CIconHandle = CIcon*;

// The 'cicn' resource of that id; null when missing, inconsistent or
// when memory is short.
CIconHandle GetCIcon(int16_t id);
// Through the mask into rect: the pixel map on deep ports, the one-bit
// image on one-bit ports.
void PlotCIcon(const Rect* rect, CIconHandle icon, int16_t mode);
void PlotCIconDefaultColors(const Rect* rect, CIconHandle icon);
int16_t DisposeCIcon(CIconHandle icon);
// A 32 x 32 one-bit icon of 128 bytes, ORed into rect.
void PlotIcon(const Rect* rect, Handle icon);

// ---- Numbered icons ----

enum : int16_t {
  kIconFromColourIcon = 0,
  kIconFromPICT = 1,
  kIconFromBMP = 2,
  kIconFromPNG = 3,
};
struct IconEntry {
  int16_t number;
  Rect frame;  // the image's size; a PICT file's own frame
  int16_t kind;
  int16_t reserved;
  GWorldPtr world;  // with alpha
};

// Appends the numbered icon files of a folder (relative or absolute) to the
// table, made when null; numbers 129 to 132 are taken only with special,
// all others only with ordinary.
Handle LoadMaskPicture(const char* folder, Handle table, uint8_t ordinary, uint8_t special);
// The start-up table: the program's "Icons/Common", then first, then second
// (which alone gives the special icons when it is named).
Handle LoadMaskPictures(const char* first, const char* second);
// Makes the table current and returns the previous one.
Handle SetIconTable(Handle table);
// Frees the current table and its offscreens; none is current afterwards.
void DisposeIconTable();
IconEntry* FindIconEntry(int16_t number);
int32_t IconEntryIndex(int16_t number);
bool DrawIconEntry(const Rect* destination, int16_t number);
// The icon at its own size at rect's top-left corner, or scaled to rect with
// fit; the colour icon resource of that number when no file gave one; a
// painted rectangle when there is neither.
void PlotIconID(const Rect* rect, int16_t number, uint8_t fit);
// The icon at its own size at (h, v).
void PlotIconAt(int16_t number, int16_t h, int16_t v);
