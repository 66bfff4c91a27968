/*
 * Draws, finds, measures and describes the objects of captured PDF pages. DrawObjectList hands
 * records one by one to DrawPDFObject, which picks a routine by kind; a path without an outline
 * record comes back through DrawObjectList with its own elements. The clip is kept twice, as the
 * port's clip region and as document->clipRect, and the state stack saves and restores both. Clip,
 * save and restore records act on whatever follows them, so a list must be drawn in its stored
 * order. Image identification also works on outlines, rendering each one offscreen to find its
 * inked box.
 */
#include "pdfcapture/pages/graphic_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "pdfcapture/outlines/glyph_raster.h"
#include "pdfcapture/pages/path_merging.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/copybits.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/pictures.h"

namespace {

constexpr const char* kModule = "pdfobject";
constexpr uint16_t kWhiteLimit = 65530;
constexpr uint16_t kPicOpPenSize = 7;

// Clamps to the 16-bit range and cuts toward zero, so 2.7 gives 2 and -2.7 gives -2. The first
// test is negated so that a NaN, which fails every comparison, gives -32768 instead of reaching
// the cast, where it would be undefined.
int16_t Truncate16(double value) {
  if (!(value > -32768.0)) return -32768;
  if (value > 32767.0) return 32767;
  return static_cast<int16_t>(value);
}

// All three components must be at least 65530, so 65530 to 65535 counts as white and a single
// component of 65529 makes the colour ink.
bool IsWhite(uint16_t red, uint16_t green, uint16_t blue) {
  return red >= kWhiteLimit && green >= kWhiteLimit && blue >= kWhiteLimit;
}

bool IsClipMode(int32_t mode) { return mode == CLIP || mode == EOCLIP; }

// The table is indexed by the mode's number, so the names must stay in the order of the mode
// constants. A number outside 0 to EOCLIP, such as the unset mode 6, gives "?".
const char* DrawModeName(int32_t mode) {
  static const char* const kNames[] = {"STROKE", "FILL", "EOFILL", "XORFILL", "CLIP", "EOCLIP"};
  return mode >= 0 && mode <= EOCLIP ? kNames[mode] : "?";
}

FloatRect CornersOf(const PDFFrameData& frame) {
  return FloatRect{frame.x1, frame.y1, frame.x2, frame.y2};
}

// The comparisons are negated so that a rectangle with a NaN edge counts as empty, as do
// zero-width and reversed ones.
bool FloatRectEmpty(const FloatRect& r) { return !(r.right > r.left) || !(r.bottom > r.top); }

// Appends to a bounded text, always terminated.
void Append(char* text, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(char* text, size_t size, const char* format, ...) {
  // The text must already hold a terminator, as each call looks for the end of what earlier calls
  // wrote. Once only the terminator's byte is left, further calls do nothing; a piece that does
  // not fit is cut by vsnprintf.
  size_t used = strnlen(text, size);
  if (used + 1 >= size) return;
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text + used, size - used, format, arguments);
  va_end(arguments);
}

bool DrawCharacterByItsFont(PDFDocument* document, const PDFObject* object);
void DrawCharacterAsText(int32_t unicode, float angle);

// A character of an embedded font is drawn by that font; any other, or one
// its font could not draw, as text in the port's font.
void DrawStoredCharacter(PDFDocument* document, PDFObject* object) {
  const PDFCharData& c = object->character;
  RGBColor colour{c.red, c.green, c.blue};
  RGBForeColor(&colour);
  bool drawn = false;
  // A character without a font (-1) uses port font 0, and a system font's index is itself the
  // port's font number. An embedded font's index means nothing to the port, so its fallback is
  // font 3, set below.
  int16_t font = c.fontIndex == -1 ? 0 : c.fontIndex;
  if (!c.isSystemFont && c.fontIndex != -1) {
    drawn = DrawCharacterByItsFont(document, object);
    font = 3;
  }
  if (!drawn) {
    TextFont(font);
    MoveTo(Truncate16(c.charX), Truncate16(c.charY));
    TextSize(Truncate16(c.fontSize));
    TextFace(static_cast<uint8_t>(c.fontFace));
    DrawCharacterAsText(c.unicode, c.angle);
  }
  // The foreground colour belongs to the port, so it is put back to black; otherwise the objects
  // drawn next would inherit the character's colour.
  ForeColor(blackColor);
}

// Clip state followed without drawing (batch exports other than BMP).
void FollowClipState(PDFDocument* document, PDFObject* object, bool onlyEnabled, int32_t flags) {
  switch (object->kind) {
    case PDF_FRAME:
      if (IsClipMode(object->frame.drawMode)) {
        FloatRect corners = CornersOf(object->frame);
        IntersectFloatRect(&document->clipRect, &corners, &document->clipRect);
      }
      break;
    case PDF_PATH:
      // Only clipping paths go on to DrawPathObject, which hands them straight to
      // ApplyClippingPath. A filled or stroked path would be rendered there, so it is skipped
      // here.
      if (IsClipMode(object->path.drawMode)) {
        DrawPathObject(document, object, onlyEnabled, flags);
      }
      break;
    case PDF_SAVE_STATE:
      PushDrawState(document);
      break;
    case PDF_RESTORE_STATE:
      PopDrawState(document);
      break;
    default:
      break;
  }
}

void ApplyClippingPath(PDFDocument* document, PDFObject* pathObject) {
  GrafPtr port = GetPort();
  // Both regions belong to this function: each is disposed on every way out, including when only
  // one of them could be made. The port gets its clip through SetClip, which copies the region.
  RgnHandle pathRegion = CvtPDFObjectsToRegion(pathObject->path.elements);
  FloatRect box;
  CalculeAireMinPath(pathObject->path.elements, &box);
  RgnHandle clip = port ? CopyPortClipRegion(port) : NewRgn();
  if (pathRegion == nullptr || clip == nullptr) {
    if (pathRegion) DisposeRgn(pathRegion);
    if (clip) DisposeRgn(clip);
    return;
  }
  if (pathObject->path.drawMode == CLIP) {
    SectRgn(clip, pathRegion, clip);
    IntersectFloatRect(&document->clipRect, &box, &document->clipRect);
  } else {
    if (!EmptyRgn(pathRegion)) {
      // An exclusive-or with an empty region would leave the clip as it was. A path that encloses
      // nothing is therefore intersected instead, which empties the clip.
      XorRgn(clip, pathRegion, clip);
    } else {
      SectRgn(clip, pathRegion, clip);
    }
    FloatRect& r = document->clipRect;
    // The rectangle follows the same choice: an empty box intersects it down to 0, 0, 0, 0, while
    // any other box widens it to the union of the two.
    if (FloatRectEmpty(box)) {
      IntersectFloatRect(&r, &box, &r);
    } else {
      r.left = std::fmin(r.left, box.left);
      r.top = std::fmin(r.top, box.top);
      r.right = std::fmax(r.right, box.right);
      r.bottom = std::fmax(r.bottom, box.bottom);
    }
  }
  if (port) SetClip(clip);
  DisposeRgn(clip);
  DisposeRgn(pathRegion);
}

void ExpandBlackAndWhiteImage(const RecImage* image, GWorldPtr world, bool bottomUp) {
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  if (pixels == nullptr || image->pixels == nullptr) return;
  // Rows are padded to whole bytes, so a width of 10 takes (10 + 7) / 8 = 2 bytes. The sum is done
  // in 64 bits to keep a very large width from overflowing.
  const int64_t sourceRowBytes = (static_cast<int64_t>(image->width) + 7) / 8;
  const int64_t available = GetHandleSize(image->pixels);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(*image->pixels);
  for (int32_t row = 0; row < image->height; ++row) {
    // Stops at the first row the data does not hold in full, so a short handle is never read past
    // its end. The rows left over keep what the world already held.
    if ((row + 1) * sourceRowBytes > available) break;
    const uint8_t* source = data + row * sourceRowBytes;
    // With bottomUp the first source row goes to the last destination row: for a height of 4, row
    // 0 lands on 3 and row 3 on 0.
    int32_t destinationRow = bottomUp ? image->height - 1 - row : row;
    uint8_t* destination = pixels + static_cast<int64_t>(destinationRow) * rowBytes;
    for (int32_t x = 0; x < image->width; ++x) {
      // The leftmost pixel is the highest bit of its byte. Pixel 10 is in byte 10 >> 3 = 1, at
      // shift 7 - (10 & 7) = 5.
      bool bit = (source[x >> 3] >> (7 - (x & 7))) & 1;
      bool ink = image->invert ? !bit : bit;
      uint8_t value = ink ? 0 : 255;
      destination[x * 3] = destination[x * 3 + 1] = destination[x * 3 + 2] = value;
    }
  }
}

// The character's own glyph, drawn by the manager of its embedded font at
// its angle.
bool DrawCharacterByItsFont(PDFDocument* document, const PDFObject* object) {
  const PDFCharData& c = object->character;
  // Room for the turned matrix. TurnedTextState may return a pointer to it, so it has to stay in
  // scope until the draw call is over.
  double turned[6];
  return ::DrawDocumentChar(document, static_cast<uint16_t>(c.charCode), c.unicode, c.fontSize,
                            c.charX, c.charY, c.fontIndex, TurnedTextState(c, turned));
}

// Text drawn in the port's font; a character outside the basic plane is
// drawn as its surrogate pair.
void DrawCharacterAsText(int32_t unicode, float angle) {
  // Values outside the Unicode range are dropped here; the byte packing below relies on at most 21
  // bits.
  if (unicode < 0 || unicode > 0x10FFFF) return;
  const int16_t degrees = Truncate16(angle);
  if (unicode <= 0xFFFF) {
    DrawUnicodeChar(static_cast<char16_t>(unicode), degrees);
    return;
  }
  // Packs the code as four UTF-8 bytes carrying 3, 6, 6 and 6 bits. For 0x1D11E the parts are 0,
  // 0x1D, 0x04 and 0x1E, which gives F0 9D 84 9E.
  char utf8[5] = {static_cast<char>(0xF0 | (unicode >> 18)),
                  static_cast<char>(0x80 | ((unicode >> 12) & 0x3F)),
                  static_cast<char>(0x80 | ((unicode >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (unicode & 0x3F)), 0};
  DrawCString(utf8, 4, degrees);
}

}  // namespace

// The capture keeps the turn of the text's baseline (degrees,
// counter-clockwise as seen, page y growing downwards) apart from its
// matrix.
const double* TurnedTextState(const PDFCharData& c, double turned[6]) {
  // Without a usable turn the character's own matrix is returned, which may be null. Otherwise the
  // result is the caller's buffer, so it must not be kept longer than either of them.
  if (c.angle == 0 || !std::isfinite(c.angle)) return c.textMatrix;
  static const double kUpright[6] = {1, 0, 0, 1, 0, 0};
  const double* m = c.textMatrix ? c.textMatrix : kUpright;
  const double radians = double(c.angle) * M_PI / 180.0;
  const double cosine = std::cos(radians), sine = std::sin(radians);
  // Turns both axes and leaves the origin in m[4], m[5] alone, so the character rotates about its
  // own position. With an upright matrix and 90 degrees the baseline (1, 0) becomes (0, -1), which
  // points up the page because y grows downwards.
  turned[0] = cosine * m[0] + sine * m[1];
  turned[1] = cosine * m[1] - sine * m[0];
  turned[2] = cosine * m[2] + sine * m[3];
  turned[3] = cosine * m[3] - sine * m[2];
  turned[4] = m[4];
  turned[5] = m[5];
  return turned;
}

// Images (-2) and merged paths (-1) are identified as musical glyphs, kept
// out of the glyph base's exclusions and learned.
void IdentifyOutlineAsSymbol(PDFDocument*, int16_t pseudoFont, Handle outline, const double* matrix,
                             GlyphInfo* result) {
  GlyphMatrix m{};
  if (matrix) m = GlyphMatrix{matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
  IdentifyGlyph(pseudoFont, true, true, true, matrix ? &m : nullptr, outline, result, nullptr);
}

// ---- Float rectangles ----

bool PointInFloatRect(const FloatRect* rect, float x, float y) {
  // Left and top edges are inside, right and bottom edges are not, so a point on the border
  // between two adjoining rectangles belongs to just one of them.
  return rect->left <= x && x < rect->right && rect->top <= y && y < rect->bottom;
}

// Rectangles that merely touch do not overlap: 0 to 10 and 10 to 20 return false and give the
// rectangle 0, 0, 0, 0. The result is built in a local and stored last, so out may be the same
// object as a or b; the clip code relies on this to narrow clipRect in place. A null out asks only
// for the test.
bool IntersectFloatRect(const FloatRect* a, const FloatRect* b, FloatRect* out) {
  bool overlap =
      b->top < a->bottom && b->left < a->right && a->top < b->bottom && a->left < b->right;
  FloatRect result{0, 0, 0, 0};
  if (overlap) {
    result.left = a->left > b->left ? a->left : b->left;
    result.top = a->top > b->top ? a->top : b->top;
    result.right = a->right < b->right ? a->right : b->right;
    result.bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
  }
  if (out) *out = result;
  return overlap;
}

// True when a lies strictly within b. A shared edge is enough to fail, so a rectangle is not
// inside itself, and an empty one on either side gives false.
bool FloatRectInside(const FloatRect* a, const FloatRect* b) {
  if (FloatRectEmpty(*a) || FloatRectEmpty(*b)) return false;
  return b->left < a->left && b->top < a->top && a->right < b->right && a->bottom < b->bottom;
}

// Rounds outward so that the whole area stays covered: 1.2 to 3.1 becomes 1 to 4. Edges beyond 16
// bits are clamped by Truncate16.
Rect FloatRectToRect(const FloatRect* rect) {
  Rect r;
  r.left = Truncate16(std::floor(rect->left));
  r.top = Truncate16(std::floor(rect->top));
  r.right = Truncate16(std::ceil(rect->right));
  r.bottom = Truncate16(std::ceil(rect->bottom));
  return r;
}

// Can only narrow the port's clip, since the rectangle is intersected with a copy of the current
// one. document->clipRect is not touched, so the caller has to narrow it as well, as DrawPDFObject
// does for a clipping frame.
void ClipToFloatRect(const FloatRect* rect) {
  GrafPtr port = GetPort();
  if (port == nullptr) return;
  Rect r = FloatRectToRect(rect);
  RgnHandle clip = CopyPortClipRegion(port);
  RgnHandle narrow = NewRgn();
  if (clip && narrow) {
    RectRgn(narrow, &r);
    SectRgn(clip, narrow, clip);
    SetClip(clip);
  }
  if (clip) DisposeRgn(clip);
  if (narrow) DisposeRgn(narrow);
}

// Maps two opposite corners, left-bottom to the new left-top and right-top to the new
// right-bottom. This suits a matrix that flips y: the unit square under 100, 0, 0, -50, 10, 200
// becomes left 10, top 150, right 110, bottom 200. With a positive m[3] and no turn, top comes out
// greater than bottom.
void TransformFloatRect(FloatRect* rect, const double* m) {
  double left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
  FloatRect result;
  result.left = static_cast<float>(m[0] * left + m[2] * bottom + m[4]);
  result.top = static_cast<float>(m[1] * left + m[3] * bottom + m[5]);
  result.right = static_cast<float>(m[0] * right + m[2] * top + m[4]);
  result.bottom = static_cast<float>(m[1] * right + m[3] * top + m[5]);
  // A side that collapses to nothing is made one unit long, so a flat object still has an area.
  if (result.bottom == result.top) result.bottom += 1;
  if (result.right == result.left) result.right += 1;
  *rect = result;
}

void SetPenWidth(float width) {
  int16_t size = Truncate16(width);
  // Widths below 1, zero and negative ones included, still draw with a one-pixel pen.
  if (size < 1) size = 1;
  // Recording is suspended around PenSize, and the pen size is then written to the picture
  // explicitly. The opcode thus goes in once per call, and only when the port is recording.
  SuspendRecording();
  PenSize(size, size);
  ResumeRecording();
  if (PortRecords(GetPort())) {
    Point pen{size, size};
    PutPicOpcode(kPicOpPenSize, &pen, sizeof pen);
  }
}

// ---- Measures and look-ups ----

bool IsPathObjectInked(const PDFObject* pathObject) {
  const PDFPathData& p = pathObject->path;
  if (IsClipMode(p.drawMode)) return false;
  return !IsWhite(p.red, p.green, p.blue);
}

bool IsFrameInked(const PDFObject* frameObject) {
  const PDFFrameData& f = frameObject->frame;
  if (IsClipMode(f.drawMode)) return false;
  return !IsWhite(f.red, f.green, f.blue);
}

// Lines and frames are widened by 1 on each side. Corners are taken in their stored order, so left
// may exceed right and the caller has to sort them. A curve is bounded by its end points alone,
// without its controls.
bool GetObjectBounds(const PDFObject* object, FloatRect* outRect) {
  FloatRect r;
  switch (object->kind) {
    case PDF_LINE:
      r = {object->line.x1 - 1, object->line.y1 - 1, object->line.x2 + 1, object->line.y2 + 1};
      break;
    case PDF_FRAME:
      r = {object->frame.x1 - 1, object->frame.y1 - 1, object->frame.x2 + 1, object->frame.y2 + 1};
      break;
    case PDF_CURVE:
      r = {object->curve.startX, object->curve.startY, object->curve.endX, object->curve.endY};
      break;
    case PDF_CHAR:
      r = object->character.box;
      break;
    case PDF_PATH:
      // The marker -1, -1, -1, -1 makes the final test on right fail, so a path without ink
      // reports no bounds. outRect is written all the same, so callers must check the result
      // before using it.
      r = IsPathObjectInked(object) ? object->path.box : FloatRect{-1, -1, -1, -1};
      break;
    case PDF_IMAGE:
      r = object->image.box;
      break;
    default:
      return false;
  }
  *outRect = r;
  // The same test turns down any object whose right edge is left of 0.
  return r.right >= 0;
}

PDFObject* FindObjectAtPoint(PDFDocument* document, long pageIndex, float x, float y,
                             long* inOutIndex, FloatRect* outRect) {
  long pageCount = CountHandleRecords(document->pages, sizeof(RecPage));
  if (pageIndex < 0 || pageIndex >= pageCount) return nullptr;
  RecPage* page = PageAt(document->pages, pageIndex);
  long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  // The handle may hold more records than the page uses, or fewer than it claims, so the smaller
  // of the two counts is the limit.
  if (count > page->objectCount) count = page->objectCount;
  // The search includes the index passed in, and a hit writes its own index back. To find the next
  // object under the same point, the caller must add 1 before calling again; otherwise it gets the
  // same object.
  for (long i = *inOutIndex < 0 ? 0 : *inOutIndex; i < count; ++i) {
    PDFObject* object = ObjectAt(page->objects, i);
    if (object->kind == 0) continue;
    if (object->kind == PDF_FRAME && IsClipMode(object->frame.drawMode)) continue;
    FloatRect r;
    if (!GetObjectBounds(object, &r)) continue;
    // Bounds can be reversed when a line or curve runs leftwards or upwards. They are sorted
    // first, as the test below, with its margin of 1, would otherwise miss such objects.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    if (r.left - 1 <= x && x <= r.right + 1 && r.top - 1 <= y && y <= r.bottom + 1) {
      *inOutIndex = i;
      if (outRect) *outRect = r;
      return object;
    }
  }
  return nullptr;
}

// Goes through the pages in order and returns the first match. When nothing matches, outPageIndex
// is left unwritten.
PDFObject* FindObjectById(PDFDocument* document, int32_t pdfIndex, long* outPageIndex) {
  long pageCount = CountHandleRecords(document->pages, sizeof(RecPage));
  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    long count = CountHandleRecords(page->objects, sizeof(PDFObject));
    if (count > page->objectCount) count = page->objectCount;
    for (long i = 0; i < count; ++i) {
      PDFObject* object = ObjectAt(page->objects, i);
      if (object->pdfIndex == pdfIndex) {
        if (outPageIndex) *outPageIndex = p;
        return object;
      }
    }
  }
  return nullptr;
}

// Builds the text with successive calls to Append, so a buffer that is too small cuts the
// description short instead of overflowing. The empty string stored first is what Append needs to
// find its starting point.
void DescribePDFObject(PDFDocument* document, const PDFObject* object, char* text, size_t size) {
  if (size == 0) return;
  text[0] = 0;
  Append(text, size, "* PDFIndex #%ld x=%.2f y=%.2f", static_cast<long>(object->pdfIndex),
         object->x, object->y);
  if (object->clip.left > 32000) {
    Append(text, size, "Clip[%.2f,%.2f,%.2f,%.2f]", object->clip.left, object->clip.top,
           object->clip.right, object->clip.bottom);
  }
  switch (object->kind) {
    case PDF_LINE: {
      const PDFLineData& l = object->line;
      Append(text, size, "PDF_LINE (L=%.2f,T=%.2f,R=%.2f,B=%.2f,W:%.2f)", l.x1, l.y1, l.x2, l.y2,
             l.lineWidth);
      break;
    }
    case PDF_FRAME: {
      const PDFFrameData& f = object->frame;
      Append(text, size, "PDF_FRAME (L=%.2f,T=%.2f,R=%.2f,B=%.2f) %s", f.x1, f.y1, f.x2, f.y2,
             DrawModeName(f.drawMode));
      break;
    }
    case PDF_CURVE:
      Append(text, size, "PDF_CURVE");
      break;
    case PDF_CHAR: {
      const PDFCharData& c = object->character;
      const char* fontName = "";
      long fontCount = CountHandleRecords(document->fonts, sizeof(RecFont));
      if (!c.isSystemFont && c.fontIndex >= 0 && c.fontIndex < fontCount) {
        fontName = reinterpret_cast<RecFont*>(*document->fonts)[c.fontIndex].fontName;
      }
      // Codes outside 32 to 255 are shown as "?", which keeps control characters out of the text;
      // the number printed after it is still the real code.
      int shown = c.charCode < 32 || c.charCode > 255 ? '?' : c.charCode;
      Append(text, size, "PDF_CHAR car '%c' num %d CharWidth %.2f Font=%d (%s)\n", shown,
             static_cast<int>(c.charCode), c.charWidth, static_cast<int>(c.fontIndex), fontName);
      if (!c.isSystemFont && c.fontIndex >= 0 && c.fontIndex < fontCount) {
        GlyphInfo info;
        const uint16_t glyph = MapCodeToGlyphNumber(document, c.fontIndex,
                                                    static_cast<uint16_t>(c.charCode), c.unicode, &info);
        if (glyph != 0xFFFF) {
          // The identification lives in the font's glyph table.
          if (const GlyphInfo* identified = GetGlyphInfo(document, c.fontIndex, glyph)) info = *identified;
          Append(text, size, "indexGlyphe %d %s", static_cast<int>(glyph),
                 GetSymbolCodeName(info.symbolCode));
          if (info.textChar > 32) {
            const int shownText = info.textChar > 255 ? '?' : info.textChar;
            Append(text, size, "\nASCII #%d = '%c'\n", static_cast<int>(info.textChar), shownText);
          }
        }
      }
      Append(text, size, " [%.2f,%.2f,%.2f,%.2f]", c.box.left, c.box.top, c.box.right,
             c.box.bottom);
      break;
    }
    case PDF_PATH: {
      const PDFPathData& p = object->path;
      int32_t complexity = 0;
      int32_t code = 0;
      long pathCount = CountHandleRecords(document->paths, sizeof(RecPath));
      // An index outside the table is allowed: the path is then described with complexity 0 and
      // symbol code 0. Images are handled the same way below.
      if (p.pathIndex >= 0 && p.pathIndex < pathCount) {
        RecPath* record = PathRecordAt(document->paths, p.pathIndex);
        complexity = record->complexity;
        code = record->identification.symbolCode;
      }
      Append(text, size, "PDF_PATH [%s] ", GetSymbolCodeName(code));
      Append(text, size, "num %ld complexite=%d linewidth=%.2f ", static_cast<long>(p.pathIndex),
             static_cast<int>(complexity), p.lineWidth);
      Append(text, size, "[%.2f,%.2f,%.2f,%.2f] %s", p.box.left, p.box.top, p.box.right,
             p.box.bottom, DrawModeName(p.drawMode));
      if (complexity > 1 && IsSlurCode(code)) {
        SlurLimits limits{99999, 99999, -99999, -99999};
        CalculeLimiteSlurPath(p.elements, &limits);
        Append(text, size, "\nSlur start(X%.2f,Y=%.2f) end(X=%.2f,Y=%.2f)", limits.startX,
               limits.startY, limits.endX, limits.endY);
      }
      break;
    }
    case PDF_IMAGE: {
      const PDFImageData& im = object->image;
      int32_t code = 0;
      bool blackAndWhite = false;
      long imageCount = CountHandleRecords(document->images, sizeof(RecImage));
      if (im.imageIndex >= 0 && im.imageIndex < imageCount) {
        RecImage* record = ImageRecordAt(document->images, im.imageIndex);
        code = record->identification.symbolCode;
        blackAndWhite = record->isBlackAndWhite;
      }
      Append(text, size, "PDF_IMAGE [%s] ", GetSymbolCodeName(code));
      Append(text, size, "isBlackAndWhite=%s\n", blackAndWhite ? "true" : "false");
      Append(text, size, "[%.2f,%.2f,%.2f,%.2f]", im.box.left, im.box.top, im.box.right,
             im.box.bottom);
      break;
    }
    default:
      // Kinds up to PDF_RESTORE_STATE that have no case above add nothing to the header and are
      // not reported; only higher numbers are logged.
      if (object->kind > PDF_RESTORE_STATE) {
        LogError(kModule, __LINE__, "DescribePDFObject type object %d inconnu",
                        static_cast<int>(object->kind));
      }
      break;
  }
}

// The outline is drawn between OpenRgnPicture and PictureToRgn, which turns what was drawn into
// the region. Only lines and curves count; other kinds are logged and skipped. The caller owns the
// region and must dispose it; null means it could not be allocated.
RgnHandle CvtPDFObjectsToRegion(Handle objects) {
  RgnHandle region = NewRgn();
  if (region == nullptr) return nullptr;
  OpenRgnPicture();
  long count = CountHandleRecords(objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    const PDFObject* object = ObjectAt(objects, i);
    if (object->kind == PDF_LINE) {
      MoveTo(Truncate16(object->line.x1), Truncate16(object->line.y1));
      LineTo(Truncate16(object->line.x2), Truncate16(object->line.y2));
    } else if (object->kind == PDF_CURVE) {
      // The curve is approximated by the three straight segments through its control points, so
      // the region follows the control polygon and not the curve itself.
      const PDFCurveData& c = object->curve;
      MoveTo(Truncate16(c.startX), Truncate16(c.startY));
      LineTo(Truncate16(c.control1X), Truncate16(c.control1Y));
      LineTo(Truncate16(c.control2X), Truncate16(c.control2Y));
      LineTo(Truncate16(c.endX), Truncate16(c.endY));
    } else {
      LogError(kModule, __LINE__, "CvtPDFObjectsToRegion type object %d inconnu",
                      static_cast<int>(object->kind));
    }
  }
  PictureToRgn(region);
  return region;
}

// ---- Drawing ----

void DrawObjectList(Handle objects, PDFDocument* document, bool onlyEnabled, int32_t flags) {
  GrafPtr port = GetPort();
  // Keeps a copy of the port's clip so that clipping objects in this list do not affect what is
  // drawn after it. Only the port's region is put back at the end; document->clipRect is restored
  // by restore records alone.
  RgnHandle saved = port ? CopyPortClipRegion(port) : nullptr;
  long count = CountHandleRecords(objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    DrawPDFObject(document, ObjectAt(objects, i), onlyEnabled, flags);
  }
  if (saved) {
    // If drawing left another port current, SetClip would put the saved clip on the wrong one, so
    // it is skipped. The copy is disposed in either case.
    if (GetPort() == port) SetClip(saved);
    DisposeRgn(saved);
  }
}

void DrawPDFObject(PDFDocument* document, PDFObject* object, bool onlyEnabled, int32_t flags) {
  if (onlyEnabled && !object->enabled) return;
  // Stored before anything is drawn, so a clipping object records the rectangle in force before
  // it, not the one it produces. Objects skipped as disabled keep their old value.
  object->clip = document->clipRect;
  // Batch exports other than BMP need no pixels, but later objects still get their clip from
  // clipRect, so the clip state has to be followed.
  if (document->batchCapture && document->batchExportKind != kExportBMP) {
    FollowClipState(document, object, onlyEnabled, flags);
    return;
  }
  switch (object->kind) {
    case 0:
      break;
    case PDF_LINE:
      RasterLine(object);
      break;
    case PDF_FRAME: {
      const PDFFrameData& f = object->frame;
      if (IsClipMode(f.drawMode)) {
        FloatRect corners = CornersOf(f);
        ClipToFloatRect(&corners);
        IntersectFloatRect(&document->clipRect, &corners, &document->clipRect);
      } else {
        RasterFrame(object);
      }
      break;
    }
    case PDF_CURVE: {
      const PDFCurveData& c = object->curve;
      SetPenWidth(c.lineWidth);
      MoveTo(Truncate16(c.startX), Truncate16(c.startY));
      LineTo(Truncate16(c.control1X), Truncate16(c.control1Y));
      LineTo(Truncate16(c.control2X), Truncate16(c.control2Y));
      LineTo(Truncate16(c.endX), Truncate16(c.endY));
      break;
    }
    case PDF_CHAR:
      DrawStoredCharacter(document, object);
      break;
    case PDF_PATH:
      DrawPathObject(document, object, onlyEnabled, flags);
      break;
    case PDF_IMAGE: {
      const double* m = object->image.imageMatrix;
      // The position comes from the matrix's translation when there is one, otherwise from the
      // object's own x and y.
      float x = m ? static_cast<float>(m[4]) : object->x;
      float y = m ? static_cast<float>(m[5]) : object->y;
      DrawImageObject(document, object->image.imageIndex, x, y, m);
      if (DebugSwitchOn(kDebugPathTrace)) {
        ForeColor(redColor);
        FrameFloatRect(&object->image.box, 1);
        ForeColor(blackColor);
      }
      break;
    }
    case PDF_SAVE_STATE:
      PushDrawState(document);
      break;
    case PDF_RESTORE_STATE:
      PopDrawState(document);
      break;
    default:
      LogError(kModule, __LINE__, "DrawPDFObject type object %d inconnu",
                      static_cast<int>(object->kind));
      break;
  }
}

void DrawPathObject(PDFDocument* document, PDFObject* pathObject, bool onlyEnabled, int32_t flags) {
  const PDFPathData& p = pathObject->path;
  // Clipping is decided first, since such a path has to change the clip whatever its index or
  // colour.
  if (IsClipMode(p.drawMode)) {
    ApplyClippingPath(document, pathObject);
    return;
  }
  long pathCount = CountHandleRecords(document->paths, sizeof(RecPath));
  // A path with no entry in the path table has no merged outline, so its elements are drawn one by
  // one. This comes before the white test, so the path's own colour does not stop them.
  if (p.pathIndex < 0 || p.pathIndex >= pathCount) {
    DrawObjectList(p.elements, document, onlyEnabled, flags);
    return;
  }
  if (IsWhite(p.red, p.green, p.blue)) return;
  RGBColor colour{p.red, p.green, p.blue};
  DrawOutlineHandle(PathRecordAt(document->paths, p.pathIndex)->outline, nullptr, p.startX,
                    p.startY, true, &colour);
}

// PixelScale is global, so it is set to 1 just for the allocation and put back at once, even if
// that fails. This gives the world one pixel per requested unit. The caller owns the world and
// must be ready for null.
GWorldPtr NewCoverageWorld(int16_t width, int16_t height) {
  const int16_t saved = PixelScale;
  PixelScale = 1;
  GWorldPtr world = NewBitMapGWorld(width, height);
  PixelScale = saved;
  Rect bounds{};
  int32_t rowBytes = 0;
  int16_t depth = 8;
  uint8_t* pixels = world ? GetPortPixMapInfo(world, &bounds, &rowBytes, &depth) : nullptr;
  if (pixels) {
    // Coverage starts at no ink, whatever the new port held.
    memset(pixels, 0, static_cast<size_t>(rowBytes) * (bounds.bottom - bounds.top));
  }
  return world;
}

void DrawOutlineHandle(Handle outline, const double* matrix, float x, float y, bool firstMove,
                       const RGBColor* colour) {
  // Covers both a missing handle and one whose block is gone. The outline's length is taken from
  // the handle's size, so the handle must hold nothing but the outline.
  if (outline == nullptr || *outline == nullptr) return;
  GlyphMatrix m{};
  if (matrix) m = GlyphMatrix{matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
  InterpretGlyphOutline(reinterpret_cast<const uint8_t*>(*outline),
                        static_cast<size_t>(GetHandleSize(outline)), matrix ? &m : nullptr, 1, x, y,
                        firstMove, nullptr, nullptr, nullptr, colour);
}

void DrawImageObject(PDFDocument* document, int32_t imageIndex, float x, float y,
                     const double* matrix) {
  long imageCount = CountHandleRecords(document->images, sizeof(RecImage));
  if (imageIndex < 0 || imageIndex >= imageCount) return;
  RecImage* image = ImageRecordAt(document->images, imageIndex);
  // The order of the cases matters: an outline is preferred to pixels, black and white images
  // included, and is drawn in the default ink. Without one, a colour image goes to the hook and
  // only black and white bitmaps continue below.
  if (image->outline) {
    DrawOutlineHandle(image->outline, matrix, x, y, false, nullptr);
    return;
  }
  if (!image->isBlackAndWhite) {
    gCaptureHooks.DrawColourImage(document, image, x, y, matrix);
    return;
  }
  // The sizes are cast to 16 bits below, for the world and the source rectangle, so anything
  // larger than 32767 is refused here.
  if (image->width <= 0 || image->height <= 0 || image->width > 32767 || image->height > 32767) {
    return;
  }
  GrafPtr port = GetPort();
  if (port == nullptr) return;
  GWorldPtr world = NewGWorldAtScaleOne(static_cast<int16_t>(image->width),
                                        static_cast<int16_t>(image->height), 24);
  if (world == nullptr) return;
  SetPort(port);
  // A positive matrix[3] puts the image's top edge at the larger y, that is, lower on the page.
  // The rows are reversed in the bitmap for that case, because the destination's edges are sorted
  // below and CopyBits then copies upright.
  ExpandBlackAndWhiteImage(image, world, matrix == nullptr || matrix[3] > 0);
  FloatRect destination{0, 1, 1, 0};
  if (matrix) {
    // Maps the corners (0, 1) and (1, 0) of the unit square, leaving out the shear terms of each.
    // For 100, 0, 0, 50, 10, 200 this gives left 10, top 250, right 110, bottom 200, and sorting
    // turns the vertical span into 200 to 250.
    destination = FloatRect{
        static_cast<float>(matrix[2] + matrix[4]), static_cast<float>(matrix[3] + matrix[5]),
        static_cast<float>(matrix[0] + matrix[4]), static_cast<float>(matrix[1] + matrix[5])};
  }
  // A zero width or height becomes 1, so a very thin image still covers a pixel. This has to come
  // before the sorting and rounding.
  if (destination.right == destination.left) destination.right += 1;
  if (destination.bottom == destination.top) destination.bottom += 1;
  if (destination.left > destination.right) std::swap(destination.left, destination.right);
  if (destination.top > destination.bottom) std::swap(destination.top, destination.bottom);
  Rect target = FloatRectToRect(&destination);
  EraseRect(&target);
  Rect source;
  SetRect(&source, 0, 0, static_cast<int16_t>(image->width), static_cast<int16_t>(image->height));
  CopyBits(&world->portBits, &port->portBits, &source, &target, srcCopy);
  DisposeGWorld(world);
  SetPort(port);
}

// ---- Drawing-state stack ----

long CountDrawStates(PDFDocument* document) {
  return CountHandleRecords(document->stateStack, sizeof(DrawStateEntry));
}

bool PushDrawState(PDFDocument* document) {
  GrafPtr port = GetPort();
  // The entry takes its own copy of the clip region, and the stack owns it until PopDrawState
  // disposes it. If the entry cannot be appended, nothing else refers to the region, so it is
  // disposed here.
  DrawStateEntry entry{port ? CopyPortClipRegion(port) : NewRgn(), document->clipRect};
  if (document->stateStack == nullptr) document->stateStack = NewHandle(0);
  if (document->stateStack == nullptr ||
      PtrAndHand(&entry, document->stateStack, sizeof entry) != noErr) {
    if (entry.region) DisposeRgn(entry.region);
  }
  return true;
}

bool PopDrawState(PDFDocument* document) {
  long count = CountDrawStates(document);
  // A restore without a matching save changes nothing and returns false.
  if (count == 0) return false;
  // Copied out by value, because the handle is shortened below and this entry is the part cut off.
  // Its region can be disposed once SetClip has copied it into the port. Without a current port
  // the region is dropped, but clipRect is still restored.
  DrawStateEntry entry = reinterpret_cast<DrawStateEntry*>(*document->stateStack)[count - 1];
  if (entry.region) {
    if (GetPort()) SetClip(entry.region);
    DisposeRgn(entry.region);
  }
  document->clipRect = entry.clipRect;
  SetHandleSize(document->stateStack, static_cast<Size>((count - 1) * sizeof(DrawStateEntry)));
  return true;
}

// ---- Images ----

void IdentifyDocumentImages(PDFDocument* document) {
  SetProgressPhase(6);
  long count = CountHandleRecords(document->images, sizeof(RecImage));
  for (long i = 0; i < count; ++i) {
    DrawProgressBar(i, count);
    RecImage* image = ImageRecordAt(document->images, i);
    if (!image->isBlackAndWhite || image->outline == nullptr) continue;
    // Identification works on a local copy that starts from the stored result, and the record is
    // looked up again before the copy is written back. Records in a handle can move when it is
    // resized, so a pointer should not be kept across that call.
    GlyphInfo result = image->identification;
    IdentifyOutlineAsSymbol(document, -2, image->outline, image->matrix, &result);
    image = ImageRecordAt(document->images, i);
    image->identification = result;
    // Bounds come before the file, so the record holds both its new identification and its ink box
    // when the file is written.
    ComputeImageInkBounds(image);
    WriteImageIdentificationFile(document, i);
  }
  DrawProgressBar(count, count);
}

void ComputeImageInkBounds(RecImage* image) {
  // Starts as a reversed box that the first inked pixel narrows: for a 40 by 30 image it is 40,
  // 30, 0, 0. Every early return leaves it so, which lets callers recognise a left greater than
  // right as "no ink found".
  image->inkBounds =
      FloatRect{static_cast<float>(image->width), static_cast<float>(image->height), 0, 0};
  if (image->outline == nullptr) return;
  // Scales the outline by the image's width and height, so that one unit of the outline spans the
  // whole image and the measurements come out in image pixels.
  const double matrix[6] = {static_cast<double>(image->width),  0, 0,
                            static_cast<double>(image->height), 0, 0};
  const GlyphMatrix m{matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
  FloatRect box;
  if (!MeasureGlyphOutline(reinterpret_cast<const uint8_t*>(*image->outline),
                           static_cast<size_t>(GetHandleSize(image->outline)), &m, 1, 0, 0, &box,
                           nullptr, nullptr)) {
    return;
  }
  float width = std::ceil(box.right - box.left);
  float height = std::ceil(box.bottom - box.top);
  // Written as a negated range test so that a NaN size is refused too. The upper limit keeps the
  // casts to 16 bits valid.
  if (!(width >= 1 && height >= 1 && width <= 32767 && height <= 32767)) return;
  GrafPtr previous = GetPort();
  GWorldPtr world = NewCoverageWorld(static_cast<int16_t>(width), static_cast<int16_t>(height));
  if (world == nullptr) return;
  SetPort(world);
  // Shifted by the measured box so that the outline starts at the world's origin. The ink bounds
  // are therefore relative to that box's left-top corner, not to the image's.
  DrawOutlineHandle(image->outline, matrix, -box.left, -box.top, false, nullptr);
  int32_t rowBytes = 0;
  Rect bounds{};
  int16_t depth = 8;
  uint8_t* pixels = GetPortPixMapInfo(world, &bounds, &rowBytes, &depth);
  int32_t bytesPerPixel = depth >= 24 ? 3 : 1;
  FloatRect& ink = image->inkBounds;
  for (int32_t y = 0; pixels && y < bounds.bottom - bounds.top; ++y) {
    const uint8_t* row = pixels + static_cast<int64_t>(y) * rowBytes;
    for (int32_t x = 0; x < bounds.right - bounds.left; ++x) {
      // Any coverage above 0 counts as ink, however faint, which is why NewCoverageWorld has to
      // clear the pixels first. Only the first byte of a pixel is looked at.
      if (row[x * bytesPerPixel] == 0) continue;
      ink.left = std::fmin(ink.left, static_cast<float>(x));
      ink.top = std::fmin(ink.top, static_cast<float>(y));
      // Right and bottom are the last inked column and row, not one past them: ink in columns 3 to
      // 7 gives left 3 and right 7, a width of 5.
      ink.right = std::fmax(ink.right, static_cast<float>(x));
      ink.bottom = std::fmax(ink.bottom, static_cast<float>(y));
    }
  }
  // The previous port is made current first, so that the current port is never a disposed world.
  SetPort(previous);
  DisposeGWorld(world);
}
