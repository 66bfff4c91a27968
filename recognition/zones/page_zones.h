// Page zones: rectangles the user lays on pages to steer recognition. An
// exclusion zone removes what lies inside it, an inclusion zone keeps only
// what lies inside it; each acts on symbols, on line segments or on both,
// over one page or a range of pages. The recognition asks two questions of
// them: whether a symbol's point is left out, and what remains of a line.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

// What a zone acts on (bit set) and how.
constexpr int32_t kZoneActsOnSymbols = 1;
constexpr int32_t kZoneActsOnLines = 2;
constexpr int32_t kZoneMadeWithMouse = 0xFFFF;
constexpr int32_t kZoneExclusion = 0;
constexpr int32_t kZoneInclusion = 1;
// A last page of this value covers every page to the end.
constexpr int32_t kZoneLastPageOfAll = 9999;
// The smallest side a zone keeps, in page units.
constexpr float kZoneMinimumSide = 4;

struct PageZone {
  int32_t kinds;      // areaKind
  int32_t mode;       // areaMode
  int32_t firstPage;  // areaPageStart, from 0
  int32_t lastPage;   // areaPageEnd
  FloatRect rect;     // areaRect: page units, from the page's top-left corner
};

// A line segment from (x1, y1) to (x2, y2), in captured page units.
struct ZoneSegment {
  float x1, y1, x2, y2;
};

long CountPageZones(const PDFDocument* document);
// The zone at an index; null out of range.
PageZone* PageZoneAt(const PDFDocument* document, long index);
bool ZoneCoversPage(const PageZone& zone, long page);

// Widens or heightens the zone to the minimum side and appends it, making
// the list when there is none. Its index; -1 without a document or memory.
long AddPageZone(PDFDocument* document, const PageZone* zone);
void DeletePageZone(PDFDocument* document, long index);
// Later first pages first; on one first page the smaller area first, so
// that a hit test meets the smallest of overlapping zones first.
void SortPageZones(PDFDocument* document);

// Marks the pages the zone covers (up to the last captured page) for the
// next recognition.
void ApplyZoneToPages(PDFDocument* document, const PageZone* zone);
// Marks the document for a restructuring recognition and the pages of every
// zone that acts on something; the caller runs the recognition.
void ApplyZones(PDFDocument* document);

// True when the symbol at (x, y) of the page, in captured units, is to be
// left out: inside an exclusion zone, or outside every inclusion zone of a
// page that has one (a zone over several pages then excludes nothing).
bool IsInZone(PDFDocument* document, RecPage* page, float x, float y);
// A new list of ZoneSegment: what the line zones of the page leave of the
// segment (none, the segment itself, or pieces). Null when memory ran out.
Handle ClipSegmentByZones(PDFDocument* document, long pageIndex, const ZoneSegment* segment);
// The same for a line drawn as a rectangle: its middle line along its
// longer side is clipped and each piece keeps the rectangle's thickness. A
// new list of FloatRect; null when memory ran out.
Handle SplitRectByZones(PDFDocument* document, long pageIndex, const FloatRect* rect);

// The keyed block "ZonesBegin" ... "ZonessEnd" at the current nesting
// level of the keyed text output; nothing without zones. False when a
// write failed.
bool WriteZones(const PDFDocument* document);
// Reads the keys after "ZonesBegin" up to "ZonessEnd" from the keyed text
// input. Zones whose sub-block ends early or whose rectangle is not finite
// are dropped; pages are clamped to 0 .. kZoneLastPageOfAll.
bool ReadZones(PDFDocument* document);
// The block callback of ReadZones (context: the document): reads one
// "Begin" ... "End" zone and adds it in list order.
bool ReadZoneBlock(const char* key, void* document);
