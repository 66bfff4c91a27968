#include "recognised/page_exports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "pdfcapture/capture.h"
#include "recognition/command_line.h"
#include "recognition/result_export.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/svg.h"

namespace {

// The document whose pages are being written as SVG.
PDFDocument* gSVGDocument = nullptr;

std::string BaseName(const char* fileName) {
  std::string base(fileName);
  const size_t slash = base.rfind('/');
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  return base;
}

// ---- BMP page images ----

struct PageImage {
  GWorldPtr map;
};

bool WriteBMP(const char* path, void* data) {
  return SaveGWorldCopyAsBMP(path, static_cast<PageImage*>(data)->map);
}

// The page's stored bitmap decoded and written as a BMP file.
bool ExportPageBMP(RecPage* page, const char* path) {
  const float width = page->pageWidth;
  const float height = page->pageHeight;
  if (!(width >= 1 && height >= 1 && width <= 32767 && height <= 32767)) return false;
  GrafPtr previous = GetPort();
  GWorldPtr map =
      NewGWorldAtScaleOne(static_cast<int16_t>(width), static_cast<int16_t>(height), 24);
  SetPort(previous);
  if (!map) return false;
  bool written = false;
  if (UnpackPageImageInto(page, map)) {
    PageImage image{map};
    written = WriteFileThroughTemporary(path, WriteBMP, &image);
  }
  DisposeGWorld(map);
  SetPort(previous);
  return written;
}

// ---- SVG pages ----

void SetColour(uint16_t red, uint16_t green, uint16_t blue) {
  gSVGState.foreColor = (uint32_t(red >> 8) << 16) | (uint32_t(green >> 8) << 8) | (blue >> 8);
}

void SetStroke(float width) { gSVGState.strokeWidth = width > 0 ? width : 1.0f; }

// The character as escaped XML text; empty for a character XML does not
// allow, and for an unknown one.
std::string EscapedText(uint32_t unicode) {
  std::string text;
  if (unicode < 0x20 || (unicode >= 0xD800 && unicode <= 0xDFFF) || unicode == 0xFFFE ||
      unicode == 0xFFFF || unicode > 0x10FFFF)
    return text;
  uint8_t utf8[5] = {};
  Utf8EncodeCodePoint(unicode, utf8);
  AppendXmlEscaped(&text, reinterpret_cast<const char*>(utf8), XmlEscapeForm::kEntities);
  return text;
}

void DrawObjectsSVG(Handle objects, float dx, float dy, int depth);

// The smallest box holding the box's corners moved by the matrix's linear
// part about the origin: an upright glyph's box turned and scaled as drawn.
FloatRect TransformedAboutOrigin(const FloatRect& box, float x, float y, const double* m) {
  FloatRect out{x, y, x, y};
  bool first = true;
  for (const float cx : {box.left, box.right})
    for (const float cy : {box.top, box.bottom}) {
      const double dx = cx - x, dy = cy - y;
      const float px = float(x + m[0] * dx + m[2] * dy), py = float(y + m[1] * dx + m[3] * dy);
      out.left = first ? px : std::min(out.left, px);
      out.right = first ? px : std::max(out.right, px);
      out.top = first ? py : std::min(out.top, py);
      out.bottom = first ? py : std::max(out.bottom, py);
      first = false;
    }
  return out;
}

// A character of a document font as the image of its own glyph (its font
// may have no Unicode map and its shapes no system font): drawn by its
// font at page resolution, ink opaque in the character's colour, the rest
// transparent. False when it is no such character or could not be drawn.
bool DrawGlyphImageSVG(const PDFObject& o, float dx, float dy) {
  const PDFCharData& c = o.character;
  PDFDocument* document = gSVGDocument;
  if (!document || c.isSystemFont || c.fontIndex == -1) return false;
  FloatRect box;
  if (!GetCharBounds(document, static_cast<uint16_t>(c.charCode), c.unicode, c.charX, c.charY,
                     c.fontSize, c.fontIndex, nullptr, c.textMatrix, &box))
    return false;
  double turned[6];
  const double* state = TurnedTextState(c, turned);
  if (state && !c.isType3Glyph) box = TransformedAboutOrigin(box, c.charX, c.charY, state);
  const float left = std::floor(box.left) - 1, top = std::floor(box.top) - 1;
  const float width = std::ceil(box.right) + 1 - left, height = std::ceil(box.bottom) + 1 - top;
  if (!(width >= 1 && height >= 1 && width <= 4096 && height <= 4096)) return false;
  GrafPtr previous = GetPort();
  GWorldPtr world = NewGWorld(static_cast<int16_t>(width), static_cast<int16_t>(height), 24);
  if (!world) return false;
  NewGWorldAlphaBuffer(world);
  SetPort(world);
  EraseRect(&world->portRect);
  ForeColor(blackColor);
  // The character moved to the image's corner, its matrix with it.
  PDFObject moved = o;
  double matrix[6];
  moved.character.charX -= left;
  moved.character.charY -= top;
  if (c.textMatrix) {
    std::memcpy(matrix, c.textMatrix, sizeof matrix);
    matrix[4] -= left;
    matrix[5] -= top;
    moved.character.textMatrix = matrix;
  }
  const bool drawn = gObjectServices.DrawDocumentChar(document, &moved);
  SetPort(previous);
  uint8_t* pixels = nullptr;
  uint8_t* alpha = nullptr;
  int32_t rowBytes = 0, alphaRowBytes = 0;
  Rect bounds{};
  GetGWorldBuffers(world, &bounds, &pixels, &rowBytes, nullptr, &alpha, &alphaRowBytes, nullptr);
  bool inked = false;
  for (int32_t y = 0; drawn && pixels && alpha && y < bounds.bottom - bounds.top; ++y) {
    uint8_t* row = pixels + static_cast<int64_t>(y) * rowBytes;
    for (int32_t x = 0; x < bounds.right - bounds.left; ++x) {
      const uint8_t ink = static_cast<uint8_t>(255 - (row[x * 3] + row[x * 3 + 1] + row[x * 3 + 2]) / 3);
      alpha[static_cast<int64_t>(y) * alphaRowBytes + x] = ink;
      inked = inked || ink != 0;
      row[x * 3] = static_cast<uint8_t>(c.blue >> 8);
      row[x * 3 + 1] = static_cast<uint8_t>(c.green >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(c.red >> 8);
    }
  }
  Handle png = inked ? EncodePNGHandle(world, true, true, nullptr, nullptr, nullptr, nullptr) : nullptr;
  DisposeGWorld(world);
  if (!png) return drawn && pixels && alpha;
  const RectF r{top + dy, left + dx, top + height + dy, left + width + dx};
  SVGImage("png", &r, png);
  DisposeHandleGuarded(png);
  return true;
}

void DrawObjectSVG(const PDFObject& o, float dx, float dy, int depth) {
  switch (o.kind) {
    case PDF_LINE:
      SetColour(o.line.red, o.line.green, o.line.blue);
      SetStroke(o.line.lineWidth);
      SVGLine(o.line.x1 + dx, o.line.y1 + dy, o.line.x2 + dx, o.line.y2 + dy);
      break;
    case PDF_FRAME: {
      SetColour(o.frame.red, o.frame.green, o.frame.blue);
      SetStroke(o.frame.lineWidth);
      RectF r{o.frame.y1 + dy, o.frame.x1 + dx, o.frame.y2 + dy, o.frame.x2 + dx};
      if (r.top > r.bottom) std::swap(r.top, r.bottom);
      if (r.left > r.right) std::swap(r.left, r.right);
      SVGRect(&r, o.frame.drawMode == STROKE ? kSVGFrame : kSVGPaint);
      break;
    }
    case PDF_CURVE:
      gSVGState.foreColor = 0;
      SetStroke(o.curve.lineWidth);
      SVGPrintf("<path d=\"M %.2f %.2f C %.2f %.2f %.2f %.2f %.2f %.2f\"",
                double(o.curve.startX + dx), double(o.curve.startY + dy),
                double(o.curve.control1X + dx), double(o.curve.control1Y + dy),
                double(o.curve.control2X + dx), double(o.curve.control2Y + dy),
                double(o.curve.endX + dx), double(o.curve.endY + dy));
      SVGAppend(SVGLineBuffer);
      SVGStyle(kSVGFrame);
      break;
    case PDF_CHAR: {
      if (DrawGlyphImageSVG(o, dx, dy)) break;
      uint32_t unicode = o.character.unicode > 0 ? uint32_t(o.character.unicode)
                                                 : uint32_t(o.character.charCode);
      const std::string text = EscapedText(unicode);
      if (text.empty()) break;
      SVGPrintf("<text x=\"%.2f\" y=\"%.2f\" font-size=\"%.2f\" fill=\"#%02X%02X%02X\">%s</text>\r\n",
                double(o.character.charX + dx), double(o.character.charY + dy),
                double(o.character.fontSize), o.character.red >> 8, o.character.green >> 8,
                o.character.blue >> 8, text.c_str());
      SVGAppend(SVGLineBuffer);
      break;
    }
    case PDF_PATH:
      // A path's pieces are lines and curves relative to nothing else.
      if (depth < 4) DrawObjectsSVG(o.path.elements, dx, dy, depth + 1);
      break;
    default:
      break;  // images, drawing states: not drawn in page SVG
  }
}

void DrawObjectsSVG(Handle objects, float dx, float dy, int depth) {
  const long count = CountHandleRecords(objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    const PDFObject& o = *ObjectAt(objects, i);
    if (o.enabled) DrawObjectSVG(o, dx, dy, depth);
  }
}

bool WriteText(FILE* file, void* data) {
  const Handle text = static_cast<Handle>(data);
  const size_t length = size_t(GetHandleSize(text));
  return std::fwrite(*text, 1, length, file) == length;
}

int16_t WriteSVGFile(PDFDocument* document, long firstPage, long lastPage, const char* path) {
  float width = 0, height = 0;
  for (long i = firstPage; i <= lastPage; ++i) {
    const RecPage* page = PageAt(document->pages, i);
    if (page->pageWidth > width) width = page->pageWidth;
    height += page->pageHeight;
  }
  Handle text = NewHandle(0);
  if (!text) return 0;
  BeginSVGOutput(text);
  gSVGState.opacity = 1.0f;
  gSVGDocument = document;
  float top = 0;
  for (long i = firstPage; i <= lastPage; ++i) {
    RecPage* page = PageAt(document->pages, i);
    DrawObjectsSVG(page->objects, 0, top, 0);
    top += page->pageHeight;
  }
  gSVGDocument = nullptr;
  // The writer puts the header and its definitions in front of the drawing
  // and closes the document in the handle.
  SVGPrintf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"%.2f\" "
            "height=\"%.2f\" viewBox=\"0 0 %.2f %.2f\">\r\n",
            double(width), double(height), double(width), double(height));
  SVGPrependLineToDefs();
  WriteSVGFontDefs();
  // Written through the descriptor of the new file, never reopened by name.
  const bool written = ReplaceFileContents(path, WriteText, text);
  DisposeHandle(text);
  return written ? 1 : 0;
}

}  // namespace

bool WriteFileThroughTemporary(const char* path, bool (*writer)(const char* path, void* data),
                               void* data) {
  std::string temporary = std::string(path) + ".part-XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  if (!writer(temporary.c_str(), data) || std::rename(temporary.c_str(), path) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

int16_t WritePageSVG(PDFDocument* document, long pageIndex, const char* path) {
  const long count = CountPageRecords(document->pages);
  if (pageIndex == -1) return count > 0 ? WriteSVGFile(document, 0, count - 1, path) : 0;
  if (pageIndex < 0 || pageIndex >= count) return 0;
  return WriteSVGFile(document, pageIndex, pageIndex, path);
}

namespace {

// Every page as a file of its own, "<base> page-<n>.<extension>".
int16_t WritePages(PDFDocument* document, const char* destinationFolder, const char* fileName, int32_t kind,
                   char* message) {
  message[0] = 0;
  const std::string base = BaseName(fileName);
  const std::string folder = destinationFolder ? destinationFolder : "";
  const long pageCount = CountPageRecords(document->pages);
  const char* extension = kind == kExportBmp ? "bmp" : "svg";
  char path[4096];
  int16_t result = 1;
  for (long i = 1; i <= pageCount && result; ++i) {
    if (std::snprintf(path, sizeof path, "%s%s page-%ld.%s", folder.c_str(), base.c_str(), i, extension) >=
        int(sizeof path)) {
      std::snprintf(message, kExportMessageCapacity, "the file name is too long");
      return 0;
    }
    result = kind == kExportBmp ? (ExportPageBMP(PageAt(document->pages, i - 1), path) ? 1 : 0)
                                : WritePageSVG(document, i - 1, path);
    if (!result) std::snprintf(message, kExportMessageCapacity, "page %ld could not be written to %s", i, path);
  }
  return result;
}

int16_t WriteBmpPages(PDFDocument* document, const char* destinationFolder, const char* fileName,
                      char* message) {
  return WritePages(document, destinationFolder, fileName, kExportBmp, message);
}

int16_t WriteSvgPages(PDFDocument* document, const char* destinationFolder, const char* fileName,
                      char* message) {
  return WritePages(document, destinationFolder, fileName, kExportSvgPages, message);
}

int16_t WriteSvgOfAllPages(PDFDocument* document, const char* destinationFolder, const char* fileName,
                           char* message) {
  message[0] = 0;
  char path[4096];
  if (std::snprintf(path, sizeof path, "%s%s", destinationFolder ? destinationFolder : "", fileName) >=
      int(sizeof path)) {
    std::snprintf(message, kExportMessageCapacity, "the file name is too long");
    return 0;
  }
  const int16_t result = WritePageSVG(document, -1, path);
  if (!result) std::snprintf(message, kExportMessageCapacity, "%s could not be written", path);
  return result;
}

}  // namespace

void InstallPageExports() {
  gResultWriters[kExportBmp] = WriteBmpPages;
  gResultWriters[kExportSvgPages] = WriteSvgPages;
  gResultWriters[kExportSvgAllPages] = WriteSvgOfAllPages;
}
