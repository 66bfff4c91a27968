// The area and lyric-time tables of the picture being written, and the
// "Area" chunks made of them.
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "audio/export/web/web_areas.h"
#include "engine/files/byte_stream.h"
#include "toolbox/core/log.h"

namespace {

// Two tables collect scaled rectangles and lyric times while a picture is written, and the chunk
// writers then read them back in the order of appending. An empty optional means that no table is
// open, which counts as -1, while an open table without entries counts as 0. Pointers handed out
// lead into the vectors, so a later append, init or free can invalidate them.
std::optional<std::vector<TabArea>> gTabArea;
std::optional<std::vector<LyricTimeRecord>> gLyricTimes;

int32_t Scaled(int16_t value, float factor) {
  const double v = std::trunc(static_cast<double>(value) * static_cast<double>(factor));
  // The negated test also catches NaN, which gives 0 like values out of range; -7 times 0.5 gives
  // -3.
  if (!(v > std::numeric_limits<int32_t>::min()) || v > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(v);
}

bool WriteAreaChunk(void*, TlvWebOptions*, int32_t index) {
  const TabArea& a = (*gTabArea)[static_cast<size_t>(index)];
  // The 0-based kind is written 1-based, so kind 0 becomes 1.
  return WriteLongChunk(a.kind + 1) && WriteFrameChunk(a.left, a.top, a.right, a.bottom);
}

}  // namespace

void InitTabAreas() { gTabArea.emplace(); }
void FreeTabAreas() { gTabArea.reset(); }
int32_t CountTabAreas() { return gTabArea ? static_cast<int32_t>(gTabArea->size()) : -1; }
const TabArea* TabAreaAt(int32_t index) {
  if (!gTabArea || index < 0 || index >= CountTabAreas()) return nullptr;
  return &(*gTabArea)[static_cast<size_t>(index)];
}

void AppendTabArea(int32_t kind, const Rect* r, float factor) {
  if (!gTabArea) {
    ReportAlert("GTabArea not inited");
    return;
  }
  gTabArea->push_back(TabArea{kind, Scaled(r->left, factor), Scaled(r->right, factor), Scaled(r->top, factor),
                              Scaled(r->bottom, factor)});
}

void InitLyricTimes() { gLyricTimes.emplace(); }
void FreeLyricTimes() { gLyricTimes.reset(); }
int32_t CountLyricTimes() { return gLyricTimes ? static_cast<int32_t>(gLyricTimes->size()) : -1; }
const LyricTimeRecord* LyricTimeAt(int32_t index) {
  if (!gLyricTimes || index < 0 || index >= CountLyricTimes()) return nullptr;
  return &(*gLyricTimes)[static_cast<size_t>(index)];
}

void AppendLyricTime(int32_t staff, int32_t ms) {
  // Unlike areas, times open their own table on the first append.
  if (!gLyricTimes) gLyricTimes.emplace();
  gLyricTimes->push_back(LyricTimeRecord{static_cast<uint16_t>(staff),
                                         static_cast<uint16_t>(gTabArea ? gTabArea->size() : 0), ms});
}

bool WriteAreaChunks(void* document, TlvWebOptions* options, int32_t) {
  // Without a table the count is -1, so nothing is written and the result is still true.
  for (int32_t i = 0; i < CountTabAreas(); ++i)
    if (!WriteContainerChunk(document, "Area", options, WriteAreaChunk, i)) return false;
  return true;
}

bool WriteLyricsTimes(void*, TlvWebOptions*, int32_t staff) {
  if (!gLyricTimes) return true;
  int32_t k = 0;
  for (const LyricTimeRecord& r : *gLyricTimes) {
    if (r.staff != staff) continue;
    // Numbers run within the staff: for records of staves 2, 5, 2, staff 2 gets 1 and 2.
    if (!WritePairChunk("Time", ++k, r.ms)) return false;
  }
  return true;
}
