// The SVG writer: growable text buffers with number compaction, one
// document under construction at a time (body, definitions, drawing state),
// its primitives, clips, gradients and images, and text written either as
// text elements or as references to glyphs of SVG fonts.
//
// A document is assembled in this order: ScanSVGFonts, BeginSVGOutput, the
// drawing, the header through SVGPrintf and SVGPrependLineToDefs, and
// WriteSVGFontDefs. Body lines end in CR LF, definition lines in CR.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

// ---- Growable text buffers ----

struct SVGBuffer {
  Handle handle;       // the text, not zero-terminated
  int32_t capacity;    // the handle's allocated size
  int32_t length;      // bytes in use
  int32_t growthStep;  // extra bytes at each growth
};

constexpr int32_t kSVGGrowthStep = 100000;
constexpr int32_t kSVGLineBufferSize = 1000;
constexpr int32_t kSVGPrintLineSize = 8192;
constexpr int32_t kSVGFontWorkSize = 1024;

// Receives each piece formatted by SVGPrintf.
extern char SVGLineBuffer[kSVGLineBufferSize];
// Where the text of an SVG font being written goes (null outside a conversion).
extern SVGBuffer* SVGFontOutput;

void SVGBufferInit(Handle h, SVGBuffer* buffer);
SVGBuffer* SVGBufferNew();
void SVGBufferDispose(SVGBuffer* buffer);
void SVGBufferAppend(const void* text, SVGBuffer* buffer, int32_t n);
void SVGBufferPrepend(const void* text, SVGBuffer* buffer, int32_t n);
void SVGFontAppendBuffer(SVGBuffer* buffer);
void SVGAppend(const char* text);
void SVGAppendDefsLine(const char* text);
void SVGPrependLineToDefs();
void SVGPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SVGPrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CompactSVGNumbers();
// The compaction itself, on any zero-terminated piece.
void CompactSVGNumberText(char* piece);

// ---- Document records ----

struct RectF {
  float top, left, bottom, right;
};

struct SVGRegion {
  uint16_t sizeWord;  // 10 for a rectangle, 0 for a rotated rectangle
  float top, left, bottom, right;
  float angle, centreX, centreY;
  const int16_t* scanData;  // raw scan-line words, or null
  uint32_t digest;          // Md5Fold32 of the scan data, 0 without
  Handle rects;             // RectF list, or null
};

struct SVGGlyphEntry {
  int32_t fontIndex;     // SVG font table index, -1 for outline glyphs
  uint32_t glyphFontId;  // style << 16 | font number
  uint32_t glyphCode;    // Unicode value, or the outline glyph counter
  char joinName[20];
  char capName[20];
  int16_t advance;
  char* pathData;  // owned, or null
};

constexpr uint32_t kOutlineGlyphFontId = 0x10000000;
constexpr uint16_t kNoCurrentFont = 0xFFFF;
constexpr int32_t kSVGFamilyMax = 2047;

struct SVGDrawState {
  SVGBuffer output;
  SVGBuffer definitions;
  char idPrefix[7];
  int32_t gradientCounter;
  uint32_t foreColor;  // 0xRRGGBB
  uint32_t backColor;
  Pattern penPattern;
  const Pattern* fillPattern;
  Pattern backPattern;
  float penWidth, penHeight;
  float strokeWidth;
  float opacity;
  bool quickDrawPen;
  float penX, penY;
  float textX, textY;
  float textSize;
  uint16_t textFace;
  char family[kSVGFamilyMax + 1];
  uint16_t currentFont;
  float textRotation;
  RGBColor gradientStart, gradientEnd;
  float gradientOpacity;
  bool gradientHorizontal;
  bool clipGroupOpen;
  SVGBuffer clipCache;    // SVGRegion records
  SVGBuffer glyphDefs;    // SVGGlyphEntry records
  int32_t glyphCounter;
};

extern SVGDrawState gSVGState;

enum : int16_t {
  kSVGFrame = 0,
  kSVGPaint = 1,
  kSVGErase = 2,
  kSVGInvert = 3,
  kSVGFill = 4,
  kSVGGradientFill = 5,
  kSVGGradientFrame = 6,
};

struct SVGPoint {
  float y, x;
};

struct SVGPoly {
  int16_t reserved;
  int16_t joinStyle;  // 1 bevel, 2 round, other miter
  int32_t fillRule;   // 0 evenodd, other nonzero
  float miterLimit;
  float top, left, bottom, right;
  int16_t pointCount;
  const SVGPoint* points;
};

struct BezierPoint {
  float x, y;        // anchor
  float inX, inY;    // incoming control
  float outX, outY;  // outgoing control
};

struct BezierPathRecord {
  int16_t unused;
  int16_t joinStyle;
  int32_t kind;
  int32_t fillRule;
  float miterLimit;
  bool closed;
  int32_t pointCount;
  const BezierPoint* points;
};

// ---- Document ----

void BeginSVGOutput(Handle output);
void ResetSVGState();
void WriteSVGFontDefs();
// Text form of a glyph font id ("%s%lX" or "%s%ld-%lX" after the prefix).
void GlyphFontIdText(uint32_t glyphFontId, char* text);  // text of 32 bytes

uint32_t PatternColour(const Pattern* pattern);
void SVGStyle(int16_t kind);
void WriteSVGGradient(int16_t kind, char* id);  // id of 32 bytes

// ---- Primitives ----

void SVGLine(float x1, float y1, float x2, float y2);
void SVGRect(const RectF* r, int16_t kind);
void SVGFrameRect(const RectF* r);
void SVGPaintRect(const RectF* r);
void SVGEraseRect(const RectF* r);
void SVGInvertRect(const RectF* r);
void SVGFillRect(const RectF* r);
void SVGRoundRect(const RectF* r, int16_t kind, float rv, float rh);
void SVGFrameOval(const RectF* r);
void SVGPaintOval(const RectF* r);
void SVGEraseOval(const RectF* r);
void SVGInvertOval(const RectF* r);
void SVGFillOval(const RectF* r);
void SVGGradientFillOval(const RectF* r);
void SVGGradientFrameOval(const RectF* r);
// An arc of the oval in r (angles in degrees, clockwise from twelve
// o'clock): the curve when framed, the wedge otherwise.
void SVGArc(const RectF* r, float startAngle, float arcAngle, int16_t kind);
void SVGPolygon(const SVGPoly* poly, int16_t kind);
void SVGErasePolygon(const SVGPoly* poly);
void SVGBezierPath(const BezierPathRecord* rec, int16_t kind);
void SVGGlyphUse(const char* d, const char* cap, const char* join, float x, float y,
                 float scale, int16_t fillMode);
void SVGImage(const char* type, const RectF* r, Handle image);
void PixMapToSVGImage(const PixMap* pixMap, const uint8_t* data, int32_t dataLength,
                      const RectF* r);
void SVGClipRegion(const SVGRegion* region, const RectF* bounds);
void SVGClipRect(const Rect* r, float angle, float cx, float cy);
void SVGNotImplemented(const char* name, float x, float y, float size);
void SVGArcPlaceholder(const RectF* r);
void SVGRegionPlaceholder(const SVGRegion* region, int16_t kind);

// ---- Pictures ----

// Converts a picture into the next page of the document's page strip
// (pages of width x height side by side, left to right); always true.
bool ConvertPictureToSVG(PicHandle picture, float width, float height);
// The conversion into a page box; false when the picture is not accepted
// (unknown kind, bad version, empty frame).
bool WalkPictToSVG(PicHandle picture, const RectF* page);
// The extent of the pages converted since BeginSVGOutput: right is the
// strip's right edge, bottom the tallest page's height.
RectF GetSVGPageStrip();

// The rectangles of a QuickDraw region (RectF list, bitmap coordinates);
// null for a damaged region.
Handle RegionToRects(RgnHandle rgn);

// ---- Text and SVG fonts ----

struct SVGFontRecord {
  uint8_t permanent;
  uint8_t missing;
  uint32_t fontId;  // style << 16 | font number
  char familyName[512];
  char filePath[781];
  uint8_t loaded;
  int16_t style;
  int16_t unitsPerEm;
  uint32_t firstCode, lastCode;
  int16_t underlineThickness, underlinePosition;
  int32_t dataSize;
  char* data;  // owned copy of the font text
};

void SVGDrawString(const char* utf8);
void SVGDrawText(const char* text, int32_t length);
void SVGText(const char* utf8, bool escape, const char* family);
void VemoSVGDisplayCustomChars(const char* utf8);
void SVGFontFamily(int16_t fontNumber);
void ScanSVGFonts();
int16_t FindSVGFontFile(int16_t face);
// Underline position and thickness come out in output units.
float SVGFontMetrics(int16_t* style, float* underlinePosition, float* underlineThickness);
float GetSVGChar(char16_t unit, int16_t face, uint32_t* glyphFontId, float* advance,
                 bool* hasPath);
void ParseSVGFontFace(SVGFontRecord* record, Handle h);
void PruneSVGFonts();

// The font table (for the font list and tests).
int32_t SVGFontCount();
const SVGFontRecord* SVGFontAt(int32_t index);
// Forgets the whole table, permanent fonts included, so that the next
// ScanSVGFonts reads the folder current then.
void ForgetSVGFonts();

// XML elements and attributes of font texts.
struct XMLAttribute {
  char* name;
  char* value;
};
Handle XMLElementAttributes(const char* text, const char* element, int32_t length,
                            int32_t* position);
const char* XMLAttributeValue(Handle pairs, const char* name);
void DisposeXMLAttributes(Handle pairs);

// SVG fonts made from TrueType files: 0 when the handle holds an SVG font,
// 2 when the file is not convertible, -1 when the writer failed.
int16_t TrueTypeToSVGFont(const char* path, Handle h);
// The TrueType font of a style taken out of a ".dfont" suitcase, or null.
Handle ReadDfontFont(const char* path, int16_t style);

// Keeps only letters, digits, blank, '_' and '-' of a family name that
// becomes part of a file name (out of at least `capacity` bytes).
void FamilyToFileName(const char* family, char* out, int32_t capacity);
