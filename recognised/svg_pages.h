// A range of captured pages as one SVG document, side by side from left to
// right, redrawn from the pages' graphic objects: lines, frames, curves,
// characters as their glyph outlines (as text when they have none), paths
// and images. Each page lies between the comments "TalvexPageStart" (with
// its x range) and "TalvexPageEnd".
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

struct DocumentWindow;
struct PDFDocument;

// The document's size as the out record of BuildPagesSVG receives it:
// 0, total width, 0, page height.
struct PagesSVGSize {
  int32_t left, width, top, height;
};

// Writes the pages first..last (indexes from 0; cut to the document's
// pages) with their annotations into the file, through a temporary file
// renamed into place. True when the whole document was written.
bool ExportRecognisedPagesSVG(PDFDocument* document, long firstPage, long lastPage, const char* path);

// The SVG text of the document's pages first..last (numbers from 1), without
// annotations; null when it cannot be made. The caller disposes it.
Handle GetPagesSVG(PDFDocument* document, long firstPage, long lastPage, PagesSVGSize* size);

// The common worker: a new handle of SVG text, or null.
Handle BuildPagesSVG(PDFDocument* document, long firstPage, long lastPage, bool withAnnotations,
                     PagesSVGSize* size);

// Draws one page's (or one group's) objects offset by (dx, dy). False for
// an object of unknown kind, which is logged and skipped: the rest is drawn.
bool AddPDFObjectsToSVG(PDFDocument* document, Handle objects, float dx, float dy);
