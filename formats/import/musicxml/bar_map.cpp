// The bar map between the measures of an imported file and the engine's
// bars, kept in the score's collection.
#include "formats/import/musicxml/bar_map.h"

#include "formats/import/musicxml/measure_records.h"
#include "toolbox/core/collections.h"

namespace {

// Keeps one packed measure record per source measure in the score's collection and answers lookups
// from it. StoreBarMap writes the records under ids counting from 0, and both lookups unpack them
// through this function, which returns false for an id that has no entry. The ids must run without
// gaps, because BarMapLocate stops at the first one it cannot read.
bool ReadEntry(Collection collection, int32_t id, ImportMeasureRecord* record) {
  uint8_t bytes[kMeasureRecordSize] = {};
  Size size = kMeasureRecordSize;
  if (GetCollectionItem(collection, kBarMapTag, id, &size, bytes) != noErr) return false;
  UnpackMeasureRecord(bytes, record);
  return true;
}

}  // namespace

void StoreBarMap(Partition score, Handle measureTable) {
  if (!score) return;
  const int32_t count = MeasureRecordCount(measureTable);
  if (count == 0) return;
  if (!(*score)->collection) {
    (*score)->collection = NewCollection();
    if (!(*score)->collection) return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* record = reinterpret_cast<const uint8_t*>(*measureTable) + static_cast<size_t>(i) * kMeasureRecordSize;
    // A failure leaves the entries added so far, so the map covers only the first measures.
    if (AddCollectionItem((*score)->collection, kBarMapTag, i, kMeasureRecordSize, record) != noErr) return;
  }
}

void ClearBarMap(Partition score) {
  if (!score || !(*score)->collection) return;
  Collection collection = (*score)->collection;
  // Goes from the last index down, because a removal shifts the items after it. Items with other
  // tags stay.
  for (int32_t i = CountCollectionItems(collection); i >= 1; --i) {
    int32_t tag = 0, id = 0, attributes = 0;
    Size size = 0;
    if (GetIndexedCollectionItemInfo(collection, i, &tag, &id, &size, &attributes) == noErr && tag == kBarMapTag)
      RemoveIndexedCollectionItem(collection, i);
  }
}

int16_t BarMapLookup(Partition score, int32_t n) {
  ImportMeasureRecord record;
  if (!score || !(*score)->collection || n < 1 || !ReadEntry((*score)->collection, n - 1, &record))
    return static_cast<int16_t>(n);
  // Source measure 5 is entry 4; if its record holds bar 6, counted from 0, the result is 7.
  return static_cast<int16_t>(record.bar + 1);
}

void BarMapLocate(Partition score, int32_t tick, int32_t* sourceBar, float* fraction) {
  *sourceBar = 0;
  *fraction = 0.0f;
  if (!score || !(*score)->collection) return;
  Collection collection = (*score)->collection;
  ImportMeasureRecord work, holding;
  bool found = false;
  int32_t holdingId = 0;
  int32_t hidden = 0;
  for (int32_t id = 0; ReadEntry(collection, id, &work); ++id) {
    // Relies on starts that never decrease: the last record starting at or before the tick holds
    // it.
    if (work.start > tick) break;
    hidden += work.hidden;
    holding = work;
    holdingId = id;
    found = true;
  }
  if (!found) return;
  // If entries 2 and 3 are hidden, a tick in entry 3 gives 3 - 2 = 1, the bar where the rest
  // began, and entry 4 gives 2.
  const int32_t bar = holdingId - hidden;
  *sourceBar = bar < 0 ? 0 : bar;
  // A zero length leaves the fraction at 0. A tick past the last measure gives more than 1.
  if (holding.length != 0)
    *fraction = static_cast<float>(static_cast<double>(tick) - holding.start) / static_cast<float>(holding.length);
}
