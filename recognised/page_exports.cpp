/*
 * Writes a recognised document's pages as BMP or SVG files. InstallPageExports puts three writers
 * into the result table; the two per-page kinds share WritePages, which names each file and calls
 * ExportPageBMP or WritePageSVG, while the third asks WritePageSVG for all pages at once. Pages
 * count from 0 inside the document and from 1 in file names and messages. The table's writers
 * return 1 or 0 and explain a failure in the caller's message buffer, which must hold
 * kExportMessageCapacity bytes.
 */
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
#include "recognised/output_services.h"
#include "recognised/svg_pages.h"
#include "toolbox/core/file_beside.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/svg.h"

namespace {

std::string BaseName(const char* fileName) {
  std::string base(fileName);
  const size_t slash = base.rfind('/');
  const size_t dot = base.rfind('.');
  // A dot before the last slash belongs to a folder: "set.v1/song" stays whole, while
  // "song.v1.pdf" becomes "song.v1".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  return base;
}

// ---- BMP page images ----

// The page's stored bitmap decoded, its annotations drawn over it, and
// written as a BMP file.
bool ExportPageBMP(PDFDocument* document, long pageIndex, const char* path) {
  RecPage* page = PageAt(document->pages, pageIndex);
  const float width = page->pageWidth;
  const float height = page->pageHeight;
  // The sides are cast to 16 bits below, hence the upper limit; written as a negation, the test
  // also refuses NaN.
  if (!(width >= 1 && height >= 1 && width <= 32767 && height <= 32767)) return false;
  GrafPtr previous = GetPort();
  GWorldPtr map =
      NewGWorldAtScaleOne(static_cast<int16_t>(width), static_cast<int16_t>(height), 24);
  // Drawing elsewhere relies on the current port, so it is put back after each step that may
  // change it, on failure too.
  SetPort(previous);
  if (!map) return false;
  bool written = false;
  if (UnpackPageImageInto(page, map)) {
    // Annotations belong to the window, so a document without one is exported with its bitmap
    // alone.
    if (document->documentWindow) {
      SetPort(map);
      gRecognisedOutputServices.DrawPageAnnotationsForExport(document->documentWindow, pageIndex,
                                                             document->captureScale > 0 ? document->captureScale : 1);
      SetPort(previous);
    }
    // The BMP writer writes beside the file and renames it into place.
    written = SaveGWorldCopyAsBMP(path, map);
  }
  DisposeGWorld(map);
  SetPort(previous);
  return written;
}

}  // namespace

bool WriteFileThroughTemporary(const char* path, bool (*writer)(const char* path, void* data),
                               void* data) {
  return path && path[0] && WriteFileBeside(path, writer, data);
}

int16_t WritePageSVG(PDFDocument* document, long pageIndex, const char* path) {
  const long count = CountPageRecords(document->pages);
  // All pages go as the range 0 to count - 1, which does not exist for an empty document; that
  // returns 0.
  if (pageIndex == -1) return count > 0 && ExportRecognisedPagesSVG(document, 0, count - 1, path) ? 1 : 0;
  if (pageIndex < 0 || pageIndex >= count) return 0;
  return ExportRecognisedPagesSVG(document, pageIndex, pageIndex, path) ? 1 : 0;
}

namespace {

// Every page as a file of its own.
int16_t WritePages(PDFDocument* document, const char* destinationFolder, const char* fileName, int32_t kind,
                   char* message) {
  message[0] = 0;
  const std::string folder = destinationFolder ? destinationFolder : "";
  const long pageCount = CountPageRecords(document->pages);
  const char* extension = kind == kExportBmp ? "bmp" : "svg";
  int16_t result = 1;
  for (long i = 1; i <= pageCount && result; ++i) {
    // Folder and name are joined without a separator, so the folder has to end with its slash.
    const std::string file = folder + PageFileName(fileName, i, extension);
    const char* path = file.c_str();
    result = kind == kExportBmp ? (ExportPageBMP(document, i - 1, path) ? 1 : 0)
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
  // snprintf returns the length the full path needs. A path that was cut short is refused, since
  // it would name a different file.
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

// Sets only these three entries of the table and has to run before an export of these kinds is
// looked up there.
void InstallPageExports() {
  gResultWriters[kExportBmp] = WriteBmpPages;
  gResultWriters[kExportSvgPages] = WriteSvgPages;
  gResultWriters[kExportSvgAllPages] = WriteSvgOfAllPages;
}

// For example "song.pdf", page 3 and "svg" give "song page-3.svg".
std::string PageFileName(const char* fileName, long page, const char* extension) {
  return BaseName(fileName) + " page-" + std::to_string(page) + "." + extension;
}
