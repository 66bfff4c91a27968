// The debug files of path and image identification: with the debug menu's
// path or image switch on, each identified path or image is rendered as the
// filters saw it and written beside the others of its kind, named after the
// PDF, what it was identified as and its number.
#include <cstdio>
#include <string>

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/pages/path_merging.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr char kModule[] = "pdfpath";

// The file lands in its folder: no separator may lead elsewhere.
std::string Sanitised(std::string text) {
  for (char& c : text)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return text;
}

std::string DocumentFileName(const PDFDocument* document) { return Sanitised(PDFFileNameOf(document)); }

// One line per pixel row: '#' for ink, '.' for paper.
bool WriteBitmapText(GWorldPtr bitmap, const std::string& path) {
  GlyphPixels pixels;
  if (!GetGlyphPixels(bitmap, &pixels)) return false;
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  for (int32_t y = 0; y < pixels.height; ++y) {
    const uint8_t* row = pixels.pixels + static_cast<size_t>(y) * static_cast<size_t>(pixels.rowBytes);
    for (int32_t x = 0; x < pixels.width; ++x) std::fputc(row[x] >= 128 ? '#' : '.', file);
    std::fputc('\n', file);
  }
  return std::fclose(file) == 0;
}

}  // namespace

void WritePathIdentificationFiles(PDFDocument* document, long index) {
  if (!DebugSwitchOn(kDebugPathBitmaps)) return;
  const char* folder = gCaptureHooks.DebugFolder("paths");
  if (!folder) return;
  const RecPath* record = PathRecordAt(document->paths, index);
  char name[512];
  std::snprintf(name, sizeof name, "%s %s %ld #%ld", DocumentFileName(document).c_str(),
                IsSlurCode(record->identification.symbolCode) ? "slur" : "path", index,
                static_cast<long>(record->pdfIndex));
  const std::string base = std::string(folder) + name;
  GWorldPtr bitmap = MakeGlyphBitmap(nullptr, record->outline, nullptr);
  if (!bitmap) return;
  if (!WriteBitmapText(bitmap, base + ".txt") || !SaveGWorldAsBMP((base + ".bmp").c_str(), bitmap))
    LogWarning(kModule, __LINE__, "Cannot write '%s'", base.c_str());
  DisposeGWorld(bitmap);
}

void WriteImageIdentificationFile(PDFDocument* document, long index) {
  if (!DebugSwitchOn(kDebugImageBitmaps)) return;
  const char* folder = gCaptureHooks.DebugFolder("images");
  if (!folder) return;
  const RecImage* image = ImageRecordAt(document->images, index);
  char name[512];
  std::snprintf(name, sizeof name, "%s %s %ld.bmp", DocumentFileName(document).c_str(),
                Sanitised(GetSymbolCodeName(image->identification.symbolCode)).c_str(), index);
  const GlyphMatrix matrix{image->matrix[0], image->matrix[1], image->matrix[2],
                           image->matrix[3], image->matrix[4], image->matrix[5]};
  const std::string path = std::string(folder) + name;
  if (!SaveGlyphBitmap(&matrix, image->outline, path.c_str()))
    LogWarning("pdfimage", __LINE__, "Cannot write '%s'", path.c_str());
}
