/*
 * Redraws captured pages as one SVG text, side by side. BuildPagesSVG saves the shared gSVGState,
 * directs the writer into a new handle, draws the pages of the range through AddObjects, then puts
 * the root element in front and restores the state. AddObject switches on an object's kind, sets
 * colour and pen width and calls the matching drawer; a path object may be a group, which leads
 * back into AddObjects one level deeper. A character with a document font is tried as a glyph
 * outline first and becomes a text element when that fails. ExportRecognisedPagesSVG writes the
 * result to a file, and GetPagesSVG returns it.
 */
#include "recognised/svg_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "pdfcapture/capture.h"
#include "pdfcapture/outlines/glyph_raster.h"
#include "recognised/output_services.h"
#include "recognised/svg_images.h"
#include "recognised/svg_outlines.h"
#include "recognition/document_driver.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/graphics/svg.h"

namespace {

constexpr const char* kModule = "pdfsavesvg";
// Groups of paths nest only a few levels; a deeper table is damaged.
constexpr int kMaxGroupDepth = 8;

// Strokes are never thinner than a device pixel, as a PDF renderer draws
// them.
float PenWidth(float width) { return std::isfinite(width) && width > 1.0f ? width : 1.0f; }

// Keeps the high byte of each 16-bit channel, packed as 0xRRGGBB: red 0xFFFF, green 0x8000 and
// blue 0x00FF give 0xFF8000.
void SetColour(uint16_t red, uint16_t green, uint16_t blue) {
  gSVGState.foreColor = (uint32_t(red >> 8) << 16) | (uint32_t(green >> 8) << 8) | (blue >> 8);
}


// The character drawn by its own glyph outline, as its font draws it on
// the page; false when the font has no outline for it.
bool DrawCharacterOutline(PDFDocument* document, const PDFObject& o, float dx, float dy) {
  const PDFCharData& c = o.character;
  RecFont* record = GetFontRecord(document, c.fontIndex);
  // Each false in this function sends the character to DrawCharacterText, so a disabled font still
  // leaves readable text.
  if (!record || record->disabled) return false;
  GlyphInfo info{};
  const uint16_t glyph = MapCodeToGlyphNumber(document, c.fontIndex, uint16_t(c.charCode), c.unicode, &info);
  if (glyph == 0xFFFF) return false;
  Handle outline = GetGlyphOutline(document, c.fontIndex, glyph);
  if (!outline || !*outline || GetHandleSize(outline) <= 0) return false;
  // The scale divides the outline's units. Type 3 outlines are taken at 1, without the font size
  // entering here.
  const float scale = record->fontKind == kFontType3 ? 1.0f : GetFontScaleFactor(document, c.fontIndex, c.fontSize);
  if (!std::isfinite(scale) || scale <= 0) return false;
  double turned[6];
  const double* state = TurnedTextState(c, turned);
  GlyphMatrix linear{1, 0, 0, 1, 0, 0};
  // Just the linear part of the text state is used. The position comes from charX and charY in the
  // call below, and a translation here would move the glyph twice.
  if (state) linear = GlyphMatrix{state[0], state[1], state[2], state[3], 0, 0};
  RunGlyphOutline(reinterpret_cast<const uint8_t*>(*outline), size_t(GetHandleSize(outline)), state ? &linear : nullptr,
                  scale, c.charX + dx, c.charY + dy);
  // True once the outline has been walked, even if it painted nothing, so a blank glyph does not
  // turn into a text element.
  return true;
}

// The character as a text element in its font's name.
void DrawCharacterText(PDFDocument* document, const PDFObject& o, float dx, float dy) {
  const PDFCharData& c = o.character;
  // A code without a Unicode value is drawn by its character code instead.
  const uint32_t unicode = c.unicode > 0 ? uint32_t(c.unicode) : uint32_t(c.charCode);
  // Surrogates, 0xFFFE, 0xFFFF and values above 0x10FFFF are not XML characters; one of them would
  // make the whole document malformed.
  if (unicode < 0x20 || (unicode >= 0xD800 && unicode <= 0xDFFF) || unicode == 0xFFFE || unicode == 0xFFFF ||
      unicode > 0x10FFFF)
    return;
  // Four bytes for the longest UTF-8 sequence, and a zero that ends the string.
  uint8_t utf8[5] = {};
  Utf8EncodeCodePoint(unicode, utf8);
  std::string text, family;
  AppendXmlEscaped(&text, reinterpret_cast<const char*>(utf8), XmlEscapeForm::kEntities);
  const char* name = c.fontIndex != -1 ? GetDocumentFontName(document, c.fontIndex) : nullptr;
  AppendXmlEscaped(&family, name && *name ? name : "serif", XmlEscapeForm::kEntities);
  if (text.empty()) return;
  // The formatted part holds numbers alone; the font name and the text are appended separately, so
  // their length does not matter to the line buffer.
  SVGPrintf("<text x=\"%.2f\" y=\"%.2f\" font-size=\"%.2f\" fill=\"#%06lX\"", double(c.charX + dx),
            double(c.charY + dy), double(c.fontSize), static_cast<unsigned long>(gSVGState.foreColor));
  SVGAppend(SVGLineBuffer);
  SVGAppend(" font-family=\"");
  SVGAppend(family.c_str());
  SVGAppend("\">");
  SVGAppend(text.c_str());
  SVGAppend("</text>\r\n");
}

void DrawCurve(const PDFCurveData& c, float dx, float dy) {
  // Each entry holds a point, the control before it and the control after it. The outer controls
  // at both ends repeat the end point itself, as no curve continues there.
  const BezierPoint points[2] = {
      {c.startX + dx, c.startY + dy, c.startX + dx, c.startY + dy, c.control1X + dx, c.control1Y + dy},
      {c.endX + dx, c.endY + dy, c.control2X + dx, c.control2Y + dy, c.endX + dx, c.endY + dy}};
  BezierPathRecord record{};
  // The writer numbers joins 1 bevel, 2 round; PDF 1 round, 2 bevel.
  record.joinStyle = int16_t(c.lineJoin == 1 ? 2 : c.lineJoin == 2 ? 1 : 0);
  record.miterLimit = 1.0f;
  record.closed = false;
  record.pointCount = 2;
  record.points = points;
  gSVGState.strokeWidth = PenWidth(c.lineWidth);
  SVGBezierPath(&record, kSVGFrame);
}

// A filled side thinner than a pixel covers the whole pixel its middle
// falls in, as PDF renderers adjust thin fills (a stem is not left grey).
void WidenToOnePixel(float* low, float* high) {
  // A side from 10.8 to 11.4 has its middle at 11.1 and becomes 11 to 12. Written as a negated
  // test so that a NaN side is left alone too.
  if (!(*high - *low < 1.0f)) return;
  *low = std::floor((*low + *high) * 0.5f);
  *high = *low + 1.0f;
}

// Clip shapes paint nothing; the callers count them as handled.
bool IsClip(int32_t mode) { return mode == CLIP || mode == EOCLIP; }

// Declared ahead because groups make AddObject and AddObjects call each other.
bool AddObjects(PDFDocument* document, Handle objects, float dx, float dy, int depth);

// False means an unknown kind, here or inside a group. Objects that are merely left out, such as
// clips or paths without an outline, return true.
bool AddObject(PDFDocument* document, const PDFObject& o, float dx, float dy, int depth) {
  switch (o.kind) {
    case PDF_LINE:
      SetColour(o.line.red, o.line.green, o.line.blue);
      gSVGState.strokeWidth = PenWidth(o.line.lineWidth);
      SVGLine(o.line.x1 + dx, o.line.y1 + dy, o.line.x2 + dx, o.line.y2 + dy);
      // The pen position follows the line to its end, in the shifted coordinates of the output.
      gSVGState.penX = o.line.x2 + dx;
      gSVGState.penY = o.line.y2 + dy;
      return true;
    case PDF_FRAME: {
      const PDFFrameData& f = o.frame;
      if (IsClip(f.drawMode)) return true;
      SetColour(f.red, f.green, f.blue);
      gSVGState.strokeWidth = PenWidth(f.lineWidth);
      // The corners may come in any order, so they are sorted first; the width test below relies
      // on low before high.
      RectF r{std::min(f.y1, f.y2) + dy, std::min(f.x1, f.x2) + dx, std::max(f.y1, f.y2) + dy,
              std::max(f.x1, f.x2) + dx};
      // A stroked frame keeps its exact place, as its pen already has a minimum width.
      if (f.drawMode != STROKE) {
        WidenToOnePixel(&r.left, &r.right);
        WidenToOnePixel(&r.top, &r.bottom);
      }
      // Every fill rule fills a rectangle whole, in its own colour.
      SVGRect(&r, f.drawMode == STROKE ? kSVGFrame : kSVGPaint);
      return true;
    }
    case PDF_CURVE:
      DrawCurve(o.curve, dx, dy);
      return true;
    case PDF_CHAR:
      SetColour(o.character.red, o.character.green, o.character.blue);
      if (!o.character.isSystemFont && o.character.fontIndex != -1 && DrawCharacterOutline(document, o, dx, dy))
        return true;
      DrawCharacterText(document, o, dx, dy);
      return true;
    case PDF_PATH: {
      const PDFPathData& p = o.path;
      if (IsClip(p.drawMode)) return true;
      const long count = CountHandleRecords(document->paths, sizeof(RecPath));
      // An index inside the path table names a recorded outline; any other value marks a group,
      // whose pieces are in elements.
      if (p.pathIndex < 0 || p.pathIndex >= count) {
        // A group: its own pieces.
        if (depth >= kMaxGroupDepth) return true;
        // Page objects have depth 0, so pieces are drawn down to depth 8. The limit also ends the
        // recursion if a damaged group contains itself.
        return AddObjects(document, p.elements, dx, dy, depth + 1);
      }
      Handle outline = PathRecordAt(document->paths, p.pathIndex)->outline;
      if (!outline || !*outline) return true;
      SetColour(p.red, p.green, p.blue);
      // No transform and a scale of 1: the outline's points count as page units, moved by the
      // path's start.
      RunGlyphOutline(reinterpret_cast<const uint8_t*>(*outline), size_t(GetHandleSize(outline)), nullptr, 1.0f,
                      p.startX + dx, p.startY + dy);
      return true;
    }
    case PDF_IMAGE:
      WriteImageObjectSVG(document, o, dx, dy);
      return true;
    case 0:
    case PDF_SAVE_STATE:
    case PDF_RESTORE_STATE:
      return true;
    default:
      LogError(kModule, __LINE__, "AddPDFObjectsToSVG: bad kind %d", int(o.kind));
      return false;
  }
}

// Disabled objects are passed over, and an unknown kind does not stop the loop; it is remembered
// for the result.
bool AddObjects(PDFDocument* document, Handle objects, float dx, float dy, int depth) {
  bool allKnown = true;
  const long count = CountHandleRecords(objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    const PDFObject o = *ObjectAt(objects, i);  // drawing may move the table's block
    if (o.enabled && !AddObject(document, o, dx, dy, depth)) allKnown = false;
  }
  return allKnown;
}

// The drawing state of the SVG writer, kept around an export.
struct SavedDrawing {
  uint32_t foreColor, backColor;
  float strokeWidth, penWidth, penHeight, opacity, penX, penY;
  bool quickDrawPen;
  Pattern penPattern;
};

SavedDrawing SaveDrawing() {
  const SVGDrawState& s = gSVGState;
  // The values are matched to the struct by position. A new field needs the same place in
  // SavedDrawing and here, and a line in RestoreDrawing.
  return SavedDrawing{s.foreColor, s.backColor, s.strokeWidth, s.penWidth, s.penHeight, s.opacity,
                      s.penX,      s.penY,      s.quickDrawPen, s.penPattern};
}

void RestoreDrawing(const SavedDrawing& d) {
  SVGDrawState& s = gSVGState;
  s.foreColor = d.foreColor;
  s.backColor = d.backColor;
  s.strokeWidth = d.strokeWidth;
  s.penWidth = d.penWidth;
  s.penHeight = d.penHeight;
  s.opacity = d.opacity;
  s.penX = d.penX;
  s.penY = d.penY;
  s.quickDrawPen = d.quickDrawPen;
  s.penPattern = d.penPattern;
}

bool WriteHandle(FILE* file, void* data) {
  const Handle text = static_cast<Handle>(data);
  const size_t length = size_t(GetHandleSize(text));
  // The flush is part of the test because a full disk may show up only when buffered bytes are
  // written out.
  return std::fwrite(*text, 1, length, file) == length && std::fflush(file) == 0;
}

}  // namespace

bool AddPDFObjectsToSVG(PDFDocument* document, Handle objects, float dx, float dy) {
  return AddObjects(document, objects, dx, dy, 0);
}

// After SaveDrawing there is no early return before RestoreDrawing; a new exit in between would
// leave the writer's state changed for later drawing.
Handle BuildPagesSVG(PDFDocument* document, long firstPage, long lastPage, bool withAnnotations,
                     PagesSVGSize* size) {
  // Cleared first, so a failed call leaves zeros and not old values.
  if (size) *size = PagesSVGSize{0, 0, 0, 0};
  if (!document) return nullptr;
  const long pageCount = CountPageRecords(document->pages);
  if (pageCount <= 0) return nullptr;
  Handle text = NewHandle(0);
  if (!text) return nullptr;
  const SavedDrawing saved = SaveDrawing();
  BeginSVGOutput(text);
  // This counter is not among the saved fields: it restarts for each document and is left as the
  // export ends.
  gSVGState.glyphCounter = 0;
  gSVGState.quickDrawPen = false;
  gSVGState.opacity = 1.0f;
  gSVGState.strokeWidth = 1.0f;

  const std::string version = ExportVersionText(document);
  WriteSvgComment("Page drawing of a PDF, written by %s", kProductName);
  WriteSvgComment("Generated by %s %s", kProductName, version.c_str());
  WriteSvgComment("!!Talvex From file '%s' page [%ld to %ld]", PDFFileNameOf(document), firstPage + 1, lastPage);

  if (firstPage < 0) firstPage = 0;
  if (firstPage >= pageCount) firstPage = pageCount - 1;
  // A negative last page means up to the end. With 10 pages, 20 to -1 becomes the single page with
  // index 9. A last page before the first leaves a document without pages.
  if (lastPage < 0 || lastPage >= pageCount) lastPage = pageCount - 1;

  // Every page takes the frame of the largest page, as the page view does.
  float width = 0, height = 0;
  // All pages are measured, not just the range, so a page gets the same frame whichever range is
  // exported. Sizes that are not finite are ignored.
  for (long i = 0; i < pageCount; ++i) {
    const RecPage* page = PageAt(document->pages, i);
    if (std::isfinite(page->pageWidth)) width = std::max(width, page->pageWidth);
    if (std::isfinite(page->pageHeight)) height = std::max(height, page->pageHeight);
  }
  // Capped while still a float, since converting a value too large for the integer type is
  // undefined.
  const long w = long(std::min(width, 32767.0f)), h = long(std::min(height, 32767.0f));
  long k = 0;
  // n is the page's index, k its place in the output: pages 2 and 3 with a width of 600 are drawn
  // at x = 0 and 600.
  for (long n = firstPage; n <= lastPage; ++n, ++k) {
    WriteSvgComment("%s %ld %ld %ld %ld", "TalvexPageStart", n * w, 0L, w * (n + 1), h);
    const float x = float(k) * width;
    AddPDFObjectsToSVG(document, PageAt(document->pages, n)->objects, x, 0);
    // Annotations are reached through the document's window, so without one they are left out.
    if (withAnnotations && document->documentWindow)
      gRecognisedOutputServices.WritePageAnnotationsSVG(document->documentWindow, n, height, x);
    WriteSvgComment("%s", "TalvexPageEnd");
  }
  // The cap keeps the total within the 32-bit field of PagesSVGSize.
  const long totalWidth = long(std::min(float(k) * width, 2.0e9f));
  // The root element is formatted after the pages because it carries the total width, and then
  // goes in front of what is already written.
  SVGPrintf("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<svg xml:space=\"preserve\" xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"%ld\" height=\"%ld\" "
            "viewBox=\"0,0,%ld,%ld\">",
            totalWidth, h, totalWidth, h);
  SVGPrependLineToDefs();
  WriteSVGFontDefs();
  RestoreDrawing(saved);
  // A handle whose block is gone holds no document, so it is disposed and the caller gets null.
  if (!*text) {
    DisposeHandle(text);
    return nullptr;
  }
  if (size) *size = PagesSVGSize{0, int32_t(totalWidth), 0, int32_t(h)};
  return text;
}

// Page indexes count from 0 here, unlike in GetPagesSVG. The text is disposed whether or not the
// write succeeded.
bool ExportRecognisedPagesSVG(PDFDocument* document, long firstPage, long lastPage, const char* path) {
  Handle text = BuildPagesSVG(document, firstPage, lastPage, true, nullptr);
  if (!text) return false;
  // Written through the descriptor of the new file, never reopened by name.
  const bool written = ReplaceFileContents(path, WriteHandle, text);
  DisposeHandle(text);
  return written;
}

Handle GetPagesSVG(PDFDocument* document, long firstPage, long lastPage, PagesSVGSize* size) {
  if (!document) return nullptr;
  // Turns numbers from 1 into indexes: 2 to 3 becomes 1 to 2. A last page of 0 becomes -1 and so
  // means the end of the document.
  return BuildPagesSVG(document, firstPage - 1, lastPage - 1, false, size);
}
