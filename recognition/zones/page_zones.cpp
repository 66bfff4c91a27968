// The document's zone list: additions, order, the pages a zone marks for
// recognition, and the keyed block the settings store it in.
#include "recognition/zones/page_zones.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "recognition/recognition_pipeline.h"
#include "recognition/records/staff_records.h"
#include "toolbox/core/settings.h"

namespace {

float Area(const PageZone& zone) {
  return (zone.rect.right - zone.rect.left) * (zone.rect.bottom - zone.rect.top);
}

// True when a comes before b in the list.
bool ComesBefore(const PageZone& a, const PageZone& b) {
  // Later first pages come first, so with (first page, area) pairs (0, 100), (2, 50) and (2, 20)
  // the order is (2, 20), (2, 50), (0, 100).
  if (a.firstPage != b.firstPage) return a.firstPage > b.firstPage;
  return Area(a) < Area(b);
}

// Only the right and bottom edges move, so the top-left corner stays where it was put: left 10 and
// right 11 give right 14. A rectangle whose right lies left of its left is turned into a narrow
// valid one the same way.
void KeepMinimumSize(PageZone* zone) {
  if (zone->rect.right < zone->rect.left + kZoneMinimumSide) zone->rect.right = zone->rect.left + kZoneMinimumSide;
  if (zone->rect.bottom < zone->rect.top + kZoneMinimumSide) zone->rect.bottom = zone->rect.top + kZoneMinimumSide;
}

// A page number of the block, read whole (a count past 32 bits is not cut
// to its low bits) and clamped to the zone's range.
int32_t ReadZonePage() {
  char token[kCfgTokenMax + 1];
  if (!ReadCfgToken(token, sizeof token)) return 0;
  const long value = std::strtol(token, nullptr, 10);
  // A missing or non-numeric token reads as page 0, and anything above 9999 becomes
  // kZoneLastPageOfAll, which as a last page means "to the end".
  return static_cast<int32_t>(value < 0 ? 0 : value > kZoneLastPageOfAll ? kZoneLastPageOfAll : value);
}

bool ReadZoneKey(const char* key, void* context) {
  PageZone* zone = static_cast<PageZone*>(context);
  if (!std::strcmp(key, "areaKind")) {
    zone->kinds = ReadCfgLong();
  } else if (!std::strcmp(key, "areaPageStart")) {
    zone->firstPage = ReadZonePage();
  } else if (!std::strcmp(key, "areaPageEnd")) {
    zone->lastPage = ReadZonePage();
  } else if (!std::strcmp(key, "areaMode")) {
    zone->mode = ReadCfgLong();
  } else if (!std::strcmp(key, "areaRect")) {
    float values[4];
    ReadCfgFloatRect(values);
    // The four values stand in the order WriteZones puts them: left, top, right, bottom.
    zone->rect = {values[0], values[1], values[2], values[3]};
  }
  return true;
}

bool IsFinite(const FloatRect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

}  // namespace

long CountPageZones(const PDFDocument* document) {
  return document ? CountHandleRecords(document->zones, sizeof(PageZone)) : 0;
}

// The pointer goes straight into the list's storage, which adding or deleting a zone may move, so
// it must not be kept across either. An empty list gives null even for index 0.
PageZone* PageZoneAt(const PDFDocument* document, long index) {
  if (index < 0 || index >= CountPageZones(document)) return nullptr;
  return reinterpret_cast<PageZone*>(*document->zones) + index;
}

bool ZoneCoversPage(const PageZone& zone, long page) {
  return zone.firstPage <= page && (page <= zone.lastPage || zone.lastPage >= kZoneLastPageOfAll);
}

long AddPageZone(PDFDocument* document, const PageZone* zone) {
  if (!document || !zone) return -1;
  // The minimum size is applied to a copy, so the caller's zone stays as it was.
  PageZone added = *zone;
  KeepMinimumSize(&added);
  if (!AppendRecord(&document->zones, &added, sizeof added)) return -1;
  // This is the index before any sorting; SortPageZones may move the zone elsewhere.
  return CountPageZones(document) - 1;
}

void DeletePageZone(PDFDocument* document, long index) {
  const long count = CountPageZones(document);
  if (index < 0 || index >= count) return;
  PageZone* zones = PageZoneAt(document, 0);
  // The ranges overlap, hence memmove. Deleting index 1 of 5 moves three records down one place,
  // and only then is the list shortened, so that the last record is not lost.
  std::memmove(zones + index, zones + index + 1, static_cast<size_t>(count - index - 1) * sizeof(PageZone));
  SetHandleSizeBudget(document->zones, static_cast<Size>((count - 1) * sizeof(PageZone)));
}

void SortPageZones(PDFDocument* document) {
  // Insertion keeps zones of equal rank in the order they came.
  const long count = CountPageZones(document);
  PageZone* zones = PageZoneAt(document, 0);
  for (long i = 1; i < count; ++i) {
    // Copied out first, because the shifting below overwrites its slot.
    const PageZone moving = zones[i];
    long j = i;
    for (; j > 0 && ComesBefore(moving, zones[j - 1]); --j) zones[j] = zones[j - 1];
    zones[j] = moving;
  }
}

void ApplyZoneToPages(PDFDocument* document, const PageZone* zone) {
  if (!document || !zone) return;
  // The bound keeps an open-ended zone within the captured pages; with no pages last is -1 and the
  // loop does not run.
  const long last = std::min<long>(zone->lastPage, CountPageRecords(document->pages) - 1);
  for (long page = std::max<long>(zone->firstPage, 0); page <= last; ++page) ClearPageProcessed(document, page);
}

void ApplyZones(PDFDocument* document) {
  const long count = CountPageZones(document);
  for (long i = 0; i < count; ++i) {
    const PageZone zone = *PageZoneAt(document, i);
    // A zone that acts on nothing neither requests a restructuring nor clears a page.
    if (zone.kinds == 0) continue;
    document->restructurePending = 1;
    ApplyZoneToPages(document, &zone);
  }
}

bool WriteZones(const PDFDocument* document) {
  const long count = CountPageZones(document);
  if (count == 0) return true;
  bool ok = WriteCfgKey("ZonesBegin");
  for (long i = 0; ok && i < count; ++i) {
    const PageZone zone = *PageZoneAt(document, i);
    const float rect[4] = {zone.rect.left, zone.rect.top, zone.rect.right, zone.rect.bottom};
    ok = BeginCfgBlock("Begin") && WriteCfgKeyLong("areaKind", zone.kinds) &&
         WriteCfgKeyLong("areaPageStart", zone.firstPage) && WriteCfgKeyLong("areaPageEnd", zone.lastPage) &&
         WriteCfgKeyLong("areaMode", zone.mode) && WriteCfgKeyFloatRect("areaRect", rect);
    // EndCfgBlock stands before "&& ok" so that it runs even when a key failed; the other way
    // round, a failed write would leave the block unclosed. The closing key after the loop follows
    // the same pattern.
    ok = EndCfgBlock("End") && ok;
  }
  return WriteCfgKey("ZonessEnd") && ok;
}

bool ReadZoneBlock(const char* key, void* context) {
  PDFDocument* document = static_cast<PDFDocument*>(context);
  if (std::strcmp(key, "Begin") != 0) return true;
  // Keys absent from the block keep zero: no kinds, exclusion mode, page 0. A missing rectangle
  // becomes a 4 by 4 one at the origin when AddPageZone widens it.
  PageZone zone{};
  // The finite test has to come before AddPageZone, whose size comparisons are false for NaN and
  // would let it through. A dropped zone still returns true, like a key other than "Begin".
  if (!ReadCfgBlock("End", ReadZoneKey, &zone) || !IsFinite(zone.rect)) return true;
  if (AddPageZone(document, &zone) >= 0) SortPageZones(document);
  return true;
}

bool ReadZones(PDFDocument* document) {
  if (!document) return false;
  // The end key must be spelled exactly as WriteZones writes it. Zones read here join those
  // already in the document; the list is not emptied first.
  return ReadCfgBlock("ZonessEnd", ReadZoneBlock, document);
}
