/*
 * Places the bars of a table from left to right, giving each its start tick, x position and
 * widths. LayoutMesures carries a running tick and x from bar to bar, asks the attribute width
 * functions for each bar's needs, and can stop early at a width limit. While it runs, a scope
 * object puts the table in the score's base slot so that those functions read it. Collapsed bars
 * take up time but no width.
 */
#include "engine/layout/bar_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/layout/attribute_widths.h"
#include "engine/model/score_model.h"

namespace {

void Collapse(MesureRecord* bar) {
  bar->prefixWidth = bar->timeSigWidth = bar->changeWidth = 0;
  bar->leadingWidth = bar->notesWidth = bar->trailingWidth = bar->totalWidth = 0;
  bar->spacing = 1.0f;
}

// What LayoutMesures replaces while it runs, so that the width queries see
// the table being built as the base table.
class LayoutScope {
 public:
  // The old values are saved in the initializer list, before the body replaces them. The table is
  // only borrowed, and a zoom of 0 is taken as 1.
  LayoutScope(Partition score, Handle table, int32_t zoom)
      : score_(score), zoom_(gDrawingZoom), table_((*score)->barTables[0]), viewMode_((*score)->viewMode),
        running_(gLayoutRunning) {
    gDrawingZoom = zoom == 0 ? 1 : zoom;
    (*score)->barTables[0] = table;
    (*score)->viewMode = 0;
    gLayoutRunning = 1;
    ++(*score)->lock;
  }
  // Restoring here covers every way out of LayoutMesures, including its early return for an empty
  // range.
  ~LayoutScope() {
    --(*score_)->lock;
    gLayoutRunning = running_;
    (*score_)->viewMode = viewMode_;
    (*score_)->barTables[0] = table_;
    gDrawingZoom = zoom_;
  }
  LayoutScope(const LayoutScope&) = delete;
  LayoutScope& operator=(const LayoutScope&) = delete;

 private:
  Partition score_;
  int32_t zoom_;
  Handle table_;
  int32_t viewMode_;
  uint8_t running_;
};

}  // namespace

void LayoutMesures(Partition score, const PageLayoutSettings* settings, Handle table, int a, int e, int32_t zoom,
                   int32_t limit) {
  if (!score || !table || a < 0) return;
  // Must come before the scope, while the score still has its own base table and view mode.
  UpdatePartition(score, kUpdateTimes);
  LayoutScope scope(score, table, zoom);
  const int count = std::min({e, static_cast<int>((*score)->barsInUse), MesureTableCount(table)});
  if (a >= count) return;
  int32_t tick = 0, x = 0;
  // A later start resumes from the position stored in bar `a`, so an earlier run must have placed
  // that bar.
  if (a > 0) {
    tick = MesureTable(table)[a].startTick;
    x = MesureTable(table)[a].x;
  }
  const int32_t xa = x;
  bool first = true;
  int32_t middle = 0;
  int i = a;
  // A negative limit means none, and the first bar is always laid out. With xa 100 and limit 500,
  // a bar at 560 that is 100 wide has its middle at 560 + 50 - 5 = 605, past 600, so it is the
  // last.
  for (; i < count && (limit < 0 || first || middle <= xa + limit); ++i) {
    first = false;
    const int32_t length = GetMesureLength(score, i);
    // The width callbacks may move the table's block: fetch the bar again.
    MesureRecord probe = MesureTable(table)[i];
    if (probe.collapse == 1) {
      MesureRecord& bar = MesureTable(table)[i];
      bar.startTick = tick;
      bar.x = x;
      Collapse(&bar);
      middle = x - 5;
    } else {
      const int32_t prefix = GetMarkHeightAtBar(score, i);
      const int32_t timeSig = ShownAttributesWidth(score, settings != nullptr, i);
      const int32_t change = ChangeAttributesWidth(score, i);
      MesureRecord& bar = MesureTable(table)[i];
      bar.startTick = tick;
      bar.x = x;
      bar.prefixWidth = prefix;
      bar.timeSigWidth = timeSig;
      // Recorded for others to use; it is not part of totalWidth.
      bar.changeWidth = change;
      bar.leadingWidth = ScaleByResolution(bar.leadingExtra) + timeSig + prefix;
      bar.trailingWidth = ScaleByResolution(bar.trailingExtra);
      bar.spacing = MesureSpacingFactor(&bar);
      // Rounds to nearest: a tick width of 40500 with spacing 1.25 gives 50.625, stored as 51.
      bar.notesWidth = static_cast<int32_t>(std::floor(static_cast<float>(TicksToWidth(length)) * bar.spacing / 1000.0f + 0.5f));
      bar.totalWidth = bar.leadingWidth + bar.notesWidth + bar.trailingWidth;
      middle = x + bar.totalWidth / 2 - 5;
      x += bar.totalWidth;
    }
    tick += length;
  }
  if (i < count && i < e) {
    // Stopped by the width limit: the collapsed bars that follow and the
    // next bar still get their place.
    MesureRecord* bars = MesureTable(table);
    for (; i < count && bars[i].collapse == 1; ++i) {
      bars[i].startTick = tick;
      bars[i].x = x;
      Collapse(&bars[i]);
      tick += GetMesureLength(score, i);
    }
    // Only the position is set, not the widths; a later call starting at this bar picks up tick
    // and x from here.
    if (i < count) {
      bars[i].startTick = tick;
      bars[i].x = x;
    }
  }
}
