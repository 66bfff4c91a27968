// QuickDraw-style drawing: ports over pixel buffers, the current port, the
// pen and text state, the span rasteriser, lines, rectangles, regions,
// rounded rectangles, ovals, arcs, polygons and packed pixel rows.
//
// Field ownership inside GrafPort (names below are stable; do not rename):
// - written by the offscreen layer (offscreen.h): dibBitmap, dc, dibWidth,
//   dibHeight, dibBase, firstPixel, portBits.rowBytes when a bitmap is made,
//   alphaBuffer (allocated and attached there, freed by DisposePortBuffers);
// - written by the picture recorder (pictures.h): picSave (OpenPicture /
//   ClosePicture), picStateFlags, picOverflow, grafProcs (the player and
//   the comment procedures install tables there);
// - everything else is kept by this header's calls.
// Pixel pointers and base addresses are pointer-sized; region sizes in
// memory are 32-bit (a picture stores them as 16-bit words).
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/memory.h"

// ---- Shared records ----

#include "toolbox/core/quickdraw_types.h"

// 8 rows from the top, bit 7 the leftmost pixel.
struct Pattern {
  uint8_t pat[8];
};

struct PenState {
  Point pnLoc;
  Point pnSize;  // v = height, h = width
  int16_t pnMode;
  Pattern pnPat;
};

using RgnHandle = Handle;
using PolyHandle = Handle;
using PicHandle = Handle;
using PixPatHandle = Handle;

// Region data as it lies in its handle. rgnSize counts bytes the way the
// picture format does (10 for a rectangle: size word + box, then the
// scan-line words); the in-memory size field is 32-bit so the handle is
// always rgnSize + kRgnSizeFieldExtra bytes long.
struct Region {
  int32_t rgnSize;
  Rect rgnBBox;
  // int16_t scan-line data follows when rgnSize > 10
};
constexpr int32_t kRectRgnSize = 10;
constexpr int32_t kRgnSizeFieldExtra = 2;  // 4-byte size field vs the 2-byte word
constexpr int16_t kRgnEnd = 0x7FFF;

// Polygon data: 16-bit size (10 + 4 x points), bounding box, points.
struct Polygon {
  int16_t polySize;
  Rect polyBBox;
  Point polyPoints[1];
};

// The bitmap part of a port. baseAddr 1..256 is the port's pixel scale (the
// pixels are then at firstPixel); any other value is the pixel address.
struct BitMap {
  uintptr_t baseAddr;
  uint16_t rowBytes;  // low 15 bits; bit 15 set for depth 2 or more
  Rect bounds;
};

// Classic pixel map and device records (the main device).
struct ColorTableHeader {
  int32_t ctSeed;
  int16_t ctFlags;
  int16_t ctSize;
};
struct PixMap {
  uintptr_t baseAddr;
  uint16_t rowBytes;
  Rect bounds;
  int16_t pmVersion;
  int16_t packType;
  int32_t packSize;
  Fixed hRes;
  Fixed vRes;
  int16_t pixelType;
  int16_t pixelSize;
  int16_t cmpCount;
  int16_t cmpSize;
  int32_t planeBytes;
  Handle pmTable;
  int32_t pmReserved;
};
using PixMapHandle = PixMap**;

struct GDevice {
  int16_t gdRefNum;
  int16_t gdID;
  int16_t gdType;
  Handle gdITable;
  int16_t gdResPref;
  void* gdSearchProc;
  void* gdCompProc;
  int16_t gdFlags;
  PixMapHandle gdPMap;
  int32_t gdRefCon;
  Handle gdNextGD;
  Rect gdRect;
};
using GDHandle = GDevice**;

// Full-colour pattern: type 1 = full colour, its pixel map and pixel data.
struct PixPat {
  int16_t patType;
  PixMapHandle patMap;
  Handle patData;
};

struct GrafPort;
using GrafPtr = GrafPort*;

// Replacement drawing procedures (null entries and a null table mean the
// standard ones). Installed by the picture player and comment handlers.
// Table: varies by kind (the standard drawing or a port's replacement).
struct QDProcs {
  void (*textProc)(int16_t byteCount, const void* textBuf, Point numer, Point denom);
  void (*lineProc)(Point newPt);
  void (*rectProc)(int16_t verb, const Rect* r);
  void (*rRectProc)(int16_t verb, const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
  void (*ovalProc)(int16_t verb, const Rect* r);
  void (*arcProc)(int16_t verb, const Rect* r, int16_t startAngle, int16_t arcAngle);
  void (*polyProc)(int16_t verb, PolyHandle poly);
  void (*rgnProc)(int16_t verb, RgnHandle rgn);
  void (*bitsProc)(const void* srcBits, const Rect* srcRect, const Rect* dstRect, int16_t mode,
                   RgnHandle maskRgn);
  void (*commentProc)(int16_t kind, int16_t dataSize, Handle dataHandle);
  int16_t (*txMeasProc)(int16_t byteCount, const void* textAddr, Point* numer, Point* denom,
                        void* info);
  void (*getPicProc)(void* dataPtr, int16_t byteCount);
  void (*putPicProc)(const void* dataPtr, int16_t byteCount);
};

// Opaque platform objects (platform/pixels_memory.h).
struct PlatformBitmap;
struct PlatformDC;

// Text settings last selected into the port's device context.
struct PortGdiTextState {
  void* font;        // platform font object, null when none
  int16_t fontId;
  int16_t size;
  uint8_t face;
  int32_t textColor;
  int32_t backMode;
};

struct GrafPort {
  int16_t device;
  BitMap portBits;
  Rect portRect;
  RgnHandle visRgn;
  RgnHandle clipRgn;
  Pattern bkPat;
  Pattern fillPat;
  Point pnLoc;
  Point pnSize;
  int16_t pnMode;
  Pattern pnPat;
  int16_t pnVis;
  int16_t txFont;
  uint8_t txFace;
  int16_t txMode;
  int16_t txSize;
  uint8_t txTextFont;
  int32_t spExtra;
  int32_t fgColor;
  int32_t bkColor;
  PicHandle picSave;
  RgnHandle rgnSave;
  QDProcs* grafProcs;
  int32_t fgIndex;
  int32_t bkIndex;
  RGBColor rgbFgColor;
  RGBColor rgbBkColor;
  RGBColor rgbOpColor;
  PixPatHandle pnPixPat;
  PixPatHandle bkPixPat;
  uint32_t picStateFlags;
  uint8_t picOverflow;
  uint8_t pnAlpha;
  int16_t frameInsets[4];  // top, left, bottom, right
  uint8_t frameMode;
  uint8_t* alphaBuffer;    // width x height bytes, null when none
  Rect screenRect;
  PortGdiTextState gdiText;
  PlatformBitmap* dibBitmap;
  PlatformDC* dc;
  int16_t dibWidth;        // device pixels
  int16_t dibHeight;
  int16_t depth;
  uint8_t* dibBase;
  uint8_t* firstPixel;
  Point globalOrigin;
  PlatformBitmap* doubleBuffer[2];
  PlatformDC* doubleBufferDC[2];
  void* savedSelections[4];  // font, pen, brush, bitmap
  // Rectangles (bitmap coordinates) waiting to be copied to the screen.
  Rect dirtyRects[5];
  int16_t dirtyCount;
};
using CGrafPort = GrafPort;
using CGrafPtr = GrafPort*;
using GWorldPtr = GrafPort*;

// ---- Constants ----

enum : int16_t {
  srcCopy = 0,
  srcOr = 1,
  srcXor = 2,
  srcBic = 3,
  patCopy = 8,
  patOr = 9,
  patXor = 10,
  patBic = 11,
  notPatCopy = 12,
  notPatOr = 13,
  notPatXor = 14,
  notPatBic = 15,
  blend = 32,
  hilite = 138,
};

constexpr int32_t whiteColor = 30;
constexpr int32_t blackColor = 33;
constexpr int32_t yellowColor = 69;
constexpr int32_t magentaColor = 137;
constexpr int32_t redColor = 205;
constexpr int32_t cyanColor = 273;
constexpr int32_t greenColor = 341;
constexpr int32_t blueColor = 409;

// Internal pen kinds of PrepareShapePen.
enum : int16_t {
  kPenFill = 0,
  kPenErase = 1,
  kPenSolidBlack = 2,
  kPenTextLike = 3,
  kPenInvert = 4,
  kPenPaint = 5,
  kPenHighlight = 6,
};

// The standard patterns, set at start-up (InitQuickDrawGlobals).
extern Pattern qdWhite, qdBlack, qdGray, qdLtGray, qdDkGray;

// Bit 7 set: an inversion inverts; clear: the next inversion highlights.
extern uint8_t HiliteMode;

// Global horizontal text scale, 0 = none.
extern float TextHorizontalScale;

// Global pixel scale for new ports (device pixels per port unit, 1..256).
extern int16_t PixelScale;

// ---- Ports and the current port ----

void SetPort(GrafPtr port);
GrafPtr GetPort();
void InitPort(GrafPtr port);
void OpenPort(GrafPtr port);
void OpenPortAtScaleOne(GrafPtr port);
GrafPtr CreateNewPort();
void ClosePort(GrafPtr port);
GWorldPtr NewGWorld(int16_t width, int16_t height, int16_t depth);
GWorldPtr NewBitMapGWorld(int16_t width, int16_t height);
GWorldPtr NewGWorldAtScaleOne(int16_t width, int16_t height, int16_t depth);
void OpenGWorld24AtScaleOne(GrafPtr port, int16_t width, int16_t height);
void DisposeGWorld(GWorldPtr port);
void SetPortEnsureDIB(GrafPtr port);
bool SetPortDepth(GrafPtr port, int16_t depth);
void PortSize(int16_t width, int16_t height);
void SetOrigin(int16_t h, int16_t v);
void ClipRect(const Rect* r);
RgnHandle CopyPortClipRegion(GrafPtr port);
RgnHandle CopyPortVisibleRegion(GrafPtr port);
void GetPortVisibleBounds(GrafPtr port, Rect* bounds);
int16_t GetPortPixelScale(GrafPtr port);
const Rect* ScaleRectToDevice(GrafPtr port, const Rect* r);
uint8_t* GetPortPixelBase(GrafPtr port);
uint8_t* GetPortPixMapInfo(GrafPtr port, Rect* bounds, int32_t* rowBytes, int16_t* depth);
int16_t GetPortDeviceWidth(GrafPtr port);
int16_t GetPortDeviceHeight(GrafPtr port);
void SetPixelScale(int16_t scale);
void SetPortFrameMode(GrafPtr port, bool on);
void SetPortFrameInsets(GrafPtr port, const int16_t insets[4]);
void ResetCombinedClip();
void ValidateCombinedClip(GrafPtr port);
void MarkCombinedClipStale();
RgnHandle GetCombinedClip();  // bitmap coordinates of the current port
GDHandle GetMainDevice();

// The screen port, template of every port (kept by the window layer).
GrafPtr GetScreenPort();
void ResizeScreenPort(int16_t width, int16_t height, int16_t flags);

// ---- Window-layer services used by ports (headless stand-ins) ----

void CreatePortDC(GrafPtr port);
void CreatePortMemoryDC(GrafPtr port);
void DisposePortBuffers(GrafPtr port);
void ReleasePortDC(GrafPtr port);
void CreatePortOffscreen(GrafPtr port);
void DisposePortOffscreen(GrafPtr port);
void AddDirtyRect(GrafPtr port, const Rect* r);
void AddPortDirtyRect(const Rect* r);

// ---- Geometry ----

bool SectRect(const Rect* r1, const Rect* r2, Rect* out);
void UnionRect(const Rect* r1, const Rect* r2, Rect* out);
void OffsetRect(Rect* r, int16_t dh, int16_t dv);
void SetRect(Rect* r, int16_t left, int16_t top, int16_t right, int16_t bottom);
bool PtInRect(Point pt, const Rect* r);
bool EmptyRect(const Rect* r);
bool EqualRect(const Rect* r1, const Rect* r2);
bool EqualPt(Point p1, Point p2);
void GlobalToLocal(Point* pt);
void LocalToGlobal(Point* pt);

// ---- Pen, colour and text state of the current port ----

struct DrawState {
  PenState pen;
  int32_t fgIndex, bkIndex;
  int32_t fgColor, bkColor;
  RGBColor rgbFgColor, rgbBkColor;
  PixPatHandle pnPixPat, bkPixPat;
};

struct TextState {
  int16_t font;
  int16_t size;
  uint8_t face;
  int16_t mode;
  int32_t spExtra;
  PicHandle picSave;
  GrafPtr tempPort;  // null when taken from a real current port
};

void TextFont(int16_t font);
void TextSize(int16_t size);
void TextFace(uint8_t face);
void TextMode(int16_t mode);
void SpaceExtra(int32_t extra);
void SetTextHorizontalScale(float factor);
void PenSize(int16_t width, int16_t height);
void PenMode(int16_t mode);
void PenPat(const Pattern* pat);
void BackPat(const Pattern* pat);
void ForeColor(int32_t color);
void BackColor(int32_t color);
void PenNormal();
void SetPenAlpha(GrafPtr port, uint8_t alpha);
void HidePen();
void ShowPen();
void MoveTo(int16_t h, int16_t v);
void Move(int16_t dh, int16_t dv);
void AddPolyPoint(Point pt);
void GetPenState(PenState* state);
void SetPenState(const PenState* state);
void SaveDrawState(DrawState* state);
void RestoreDrawState(const DrawState* state);
void SaveTextState(TextState* state);
void RestoreTextState(TextState* state);

// ---- Rasteriser, lines and rectangles ----

// Span procedures: receive inclusive bitmap-coordinate rectangles.
using PixelSpanProc = void (*)(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t localRow,
                               int16_t boundsLeft);
using PixelReadProc = void (*)(int16_t x, int16_t y, RGBColor* color);
using PixelRowMoveProc = void (*)(int16_t x1, int16_t x2, int16_t y, int16_t dh, int16_t dv);
extern PixelSpanProc gFillPixelSpanProc;
extern PixelReadProc gReadPixelColorProc;
extern PixelRowMoveProc gMovePixelRowProc;
void FillPixelSpan(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t localRow,
                   int16_t boundsLeft);
void ReadPixelColor(int16_t x, int16_t y, RGBColor* color);
void MovePixelRow(int16_t x1, int16_t x2, int16_t y, int16_t dh, int16_t dv);

void PrepareShapePen(int16_t kind);
void DrawHSpan(int16_t h1, int16_t v, int16_t h2);
void DrawVSpan(int16_t h, int16_t va, int16_t vb);
void DrawPenLine(int16_t ha, int16_t va, int16_t hb, int16_t vb);
void FillPixelRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void FrameRectXY(int16_t top, int16_t left, int16_t right, int16_t bottom);
void EraseRectXY(int16_t top, int16_t left, int16_t right, int16_t bottom);
void InvertRectDirect(const Rect* r);
void FillRectPixPat(const Rect* r, PixPatHandle pixPat);

void LineTo(int16_t h, int16_t v);
void Line(int16_t dh, int16_t dv);
void FrameRect(const Rect* r);
void PaintRect(const Rect* r);
void EraseRect(const Rect* r);
void InvertRect(const Rect* r);
void FillRect(const Rect* r, const Pattern* pat);
void GetPortPixel(int16_t h, int16_t v, RGBColor* color);
void SetPortPixel(int16_t h, int16_t v, const RGBColor* color);

// Recording suspension used by internal drawing (nests).
void SuspendRecording();
void ResumeRecording();
bool PortRecords(GrafPtr port);  // the port records a picture (and recording is not suspended)

// ---- Regions ----

RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
void CopyRgn(RgnHandle src, RgnHandle dst);
void SetEmptyRgn(RgnHandle rgn);
void RectRgn(RgnHandle rgn, const Rect* r);
void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom);
void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
bool EmptyRgn(RgnHandle rgn);
bool EqualRgn(RgnHandle a, RgnHandle b);
void SetClip(RgnHandle rgn);
bool PtInRgn(Point pt, RgnHandle rgn);
bool RectInRgn(const Rect* r, RgnHandle rgn);
void OpenRgnPicture();
void PictureToRgn(RgnHandle dst);
void FrameRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern* pat);
void DrawRgnFill(RgnHandle rgn);
void ScrollRect(const Rect* r, int16_t dh, int16_t dv, RgnHandle updateRgn);

// Region data helpers.
int32_t GetRgnSize(RgnHandle rgn);            // rgnSize (picture counting)
Rect GetRgnBBox(RgnHandle rgn);
bool IsRectRgn(RgnHandle rgn);
const int16_t* GetRgnScanData(RgnHandle rgn);  // null for a rectangular region
// Region bytes as a picture stores them: 16-bit size word (little-endian,
// machine order), box, scan lines. Fails (returns false / null) when the
// region is larger than 32767 bytes or the data is malformed.
bool RgnToPictureBytes(RgnHandle rgn, Handle out);
RgnHandle RgnFromPictureBytes(const uint8_t* data, size_t available);

// Platform region in device pixels: the rectangles of the combined clip.
struct PlatformRegion {
  Rect bounds;
  int32_t count;
  Rect* rects;  // NewPtr block of count rectangles (left/top/right/bottom as Rect)
};
bool RgnToHRGN(PlatformRegion* out);  // caller frees out->rects with DisposePtr

// ---- Update, clip and visible regions of a window's port ----

// Window fields used by the update calls (the window record belongs to the
// window layer, which may add fields after these; a window begins with its
// port). The core's opaque WindowPtr points at this record.
struct WindowRecord {
  GrafPort port;
  RgnHandle contRgn;
  RgnHandle updateRgn;  // bitmap coordinates of the port
  RgnHandle strucRgn;
};
void UpdateWindowFrameInsets(WindowRecord* window);
void BeginUpdate(WindowRecord* window);
void EndUpdate(WindowRecord* window);
void InvalRgn(RgnHandle rgn);
void ValidRgn(RgnHandle rgn);
void InvalRect(const Rect* r);
void ValidRect(const Rect* r);
void FlushSystemTimeCaches();
extern int32_t gCachedCaretTime, gCachedDoubleTime, gCachedBorderWidth;

// ---- Rounded rectangles, ovals, arcs, polygons, text, packed rows ----

void FrameRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void PaintRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void EraseRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void InvertRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void FillRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight, const Pattern* pat);
void FrameOval(const Rect* r);
void PaintOval(const Rect* r);
void EraseOval(const Rect* r);
void InvertOval(const Rect* r);
void FillOval(const Rect* r, const Pattern* pat);
void FrameArc(const Rect* r, int16_t startAngle, int16_t arcAngle);
void PaintArc(const Rect* r, int16_t startAngle, int16_t arcAngle);
void EraseArc(const Rect* r, int16_t startAngle, int16_t arcAngle);
void InvertArc(const Rect* r, int16_t startAngle, int16_t arcAngle);
void FillArc(const Rect* r, int16_t startAngle, int16_t arcAngle);
Point ArcPoint(const Rect* r, int32_t angle);
PolyHandle OpenPoly();
void ClosePoly();
void KillPoly(PolyHandle poly);
void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv);
void FramePoly(PolyHandle poly);
void PaintPoly(PolyHandle poly);
void ErasePoly(PolyHandle poly);
void InvertPoly(PolyHandle poly);
void FillPoly(PolyHandle poly, const Pattern* pat);
int32_t GetPolyPointCount(PolyHandle poly);

// Internal shape workers (no recording).
void DrawOvalFill(const Rect* r);
void DrawOvalFrame(const Rect* r);
void DrawRoundRectFrame(const Rect* r, int16_t ovalWidth, int16_t ovalHeight);
void FrameArcOutline(const Rect* r, int16_t startAngle, int16_t arcAngle);

void DrawChar(int16_t ch);
void DrawText(const void* textBuf, int16_t firstByte, int16_t byteCount);
int16_t CharWidth(int16_t ch);
int16_t StringWidth(const char* text);

// PackBits of one row; both cursors advance.
void PackBits(const uint8_t** src, uint8_t** dst, int16_t srcBytes);
// Unpacks one row of byte runs into exactly dstBytes bytes; false when the
// data ends early or a run overflows the row (the rest is zeroed).
bool UnpackBits(const uint8_t** src, const uint8_t* srcEnd, uint8_t* dst, int32_t dstBytes);
// Draws packed rows stored after `data` (ending at dataEnd); returns the
// address after them, null when the data is short or memory is out.
const uint8_t* CopyBitsBanded(const uint8_t* data, const uint8_t* dataEnd, PixMap* pixMap,
                              const Rect* srcRect, const Rect* dstRect, int16_t mode);
const uint8_t* DrawDirectPixels(const uint8_t* data, const uint8_t* dataEnd, PixMap* pixMap,
                                const Rect* dstRect, int16_t mode);

// ---- Start-up ----

// Standard patterns, combined clip, span procedures, screen port.
void InitQuickDrawGlobals();
// Puts the colour tables, the picture recorder, the offscreen bitmaps and
// CopyBits in place of the headless stand-ins the drawing starts with.
void InstallGraphicsServices();
