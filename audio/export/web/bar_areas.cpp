// The bar areas of a score view and the times of its played bars.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/export/web/web_areas.h"
#include "audio/playback/tempo_map.h"
#include "engine/layout/drawing_scale.h"
#include "engine/layout/page_layout.h"
#include "engine/layout/page_view.h"
#include "engine/model/bar_positions.h"
#include "engine/model/played_order.h"
#include "engine/model/time_model.h"

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, so an oversized coordinate does not turn
// negative when narrowed to 16 bits.
int16_t Short(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Bar position x of the system's span to the system's own width.
int64_t SpanToSystem(const SystemBarSpan& s, int64_t x) {
  // A linear mapping in 64 bits, with the product taken before the division to keep precision.
  // With a span of 100 to 500 and a system from 0 to 200, x = 300 gives 200 * 200 / 400 + 0 = 100.
  // A span of zero width has no ratio, so everything lands on the left edge.
  const int64_t span = static_cast<int64_t>(s.spanRight) - s.spanLeft;
  if (span == 0) return s.left;
  return (static_cast<int64_t>(s.right) - s.left) * (x - s.spanLeft) / span + s.left;
}

// Thousandths of the page width: W = trunc(trunc(width / s) * 72 / dpi),
// each step kept to 16 bits.
float PageFactor(const PrintPageInfo& info, float scale) {
  // 2480 units at 300 dpi and scale 1 give 2480 * 72 / 300 = 595, hence a factor of 1000 / 595,
  // about 1.68. A missing resolution counts as 72, and a width that comes out as zero gives the
  // factor 0 rather than a division by zero.
  if (scale < 0.1f) scale = 0.1f;
  const int32_t dpi = info.hResolution > 0 ? info.hResolution : 72;
  const int16_t unscaled = Short(static_cast<int64_t>(static_cast<float>(info.page.right - info.page.left) / scale));
  const int16_t width = Short(static_cast<int64_t>(unscaled) * 72 / dpi);
  return width > 0 ? 1000.0f / static_cast<float>(width) : 0.0f;
}

// The areas from the engine's own page layout.
void AppendLayoutBarAreas(MusicDocument* document, const TlvWebOptions* options) {
  Partition score = document->currentScore;
  // The layout below runs on the live score in print view. View mode and zoom are put back at the
  // end, so a return added in between would leave the score in print view.
  const int32_t savedMode = (*score)->viewMode;
  const float savedZoom = (*score)->pageZoom;
  PrintPageInfo info{};
  GetPrintPageRect(document, &info);
  SetPartitionViewMode(score, kPrintView);
  LayoutDocumentViews(document);
  const int32_t pages = options->pageCount > 0 ? options->pageCount : LayoutPageCount(score);
  int32_t counter = 0;
  for (int32_t p = 0; p < pages && p < LayoutPageCount(score); ++p) {
    const LayoutPage* page = GetLayoutPage(score, p);
    const PageLayoutSettings* settings = GetPageLayoutSettings(document, p + 1);
    const float factor = PageFactor(info, settings ? settings->scale : 1.0f);
    for (int32_t k = 0; k < PageSystemCount(page); ++k) {
      const LayoutSystem* system = GetPageSystem(page, k);
      if (system->kind != kMusicSystem || system->endBar < system->startBar) continue;
      SystemBarSpan span{system->rect.top,  system->rect.left, system->rect.bottom, system->rect.right,
                         0,                 0,                 system->startBar,    system->endBar};
      std::vector<int32_t> x, offsets;
      // Bar endBar is included because its position is the right edge of the last area: bars 4 to
      // 7 give four positions for three areas.
      for (int32_t j = span.firstBar; j <= span.endBar; ++j) {
        x.push_back(GetMesureX(score, j));
        // Read after the query, which may lay the bars out again.
        const Handle barTable = (*score)->barTables[(*score)->viewMode & 3];
        const MesureRecord* bars = MesureTable(barTable);
        offsets.push_back(bars && j < MesureTableCount(barTable) ? bars[j].prefixWidth : 0);
      }
      span.spanLeft = x.front();
      span.spanRight = x.back();
      AppendSystemBarAreas(p, span, x.data(), offsets.data(), factor, &counter);
    }
  }
  if ((*score)->pageZoom != savedZoom) SetDocumentZoom(score, savedZoom);
  if (savedMode != (*score)->viewMode) SetPartitionViewMode(score, savedMode);
}

}  // namespace

void AppendSystemBarAreas(int32_t page, const SystemBarSpan& s, const int32_t* barX, const int32_t* offsets,
                          float factor, int32_t* counter) {
  const Rect empty{0, 0, 0, 0};
  // Bars that no system has covered get empty areas, so that an area's place keeps matching its
  // bar number. With the counter at 3 and a system starting at bar 5, two empty areas go in first.
  for (; *counter < s.firstBar; ++*counter) AppendTabArea(page, &empty, 1.0f);
  const int32_t g = barX[0];
  for (int32_t j = s.firstBar; j < s.endBar; ++j) {
    const int32_t i = j - s.firstBar;
    // The area begins after the bar's prefix width but ends at the bare position of the next bar.
    const int64_t xs = static_cast<int64_t>(barX[i]) + offsets[i];
    const int64_t xe = barX[i + 1];
    // The span starts at bar firstBar's position.
    SystemBarSpan at = s;
    at.spanLeft = g;
    const Rect r{Short(s.top), Short(SpanToSystem(at, xs)), Short(s.bottom), Short(SpanToSystem(at, xe))};
    AppendTabArea(page, &r, factor);
  }
  *counter = std::max(*counter, s.endBar);
}

bool WriteBarAreaList(void* context, TlvWebOptions* options, int32_t argument) {
  auto* document = static_cast<MusicDocument*>(context);
  InitTabAreas();
  // A provider replaces the engine's layout altogether. Either way the areas pass through the
  // shared table, which has to be initialised before it is filled and freed after it is written.
  if (options->areaProvider) {
    options->areaProvider(options->providerContext);
  } else if (document && document->currentScore) {
    AppendLayoutBarAreas(document, options);
  }
  const bool ok = WriteAreaChunks(context, options, argument);
  FreeTabAreas();
  return ok;
}

bool WriteBarTimes(void* context, TlvWebOptions* options, int32_t) {
  auto* document = static_cast<MusicDocument*>(context);
  if (!document || !document->currentScore) return true;
  Partition score = document->currentScore;
  UpdatePartition(score, kUpdateTimes);
  int32_t listed = 0;
  const PlayedMesure* list = UnrolledPlayedMesures(score, &listed);
  // Without an unrolled list the bars are taken once each in written order.
  const int32_t n = list ? listed : (*score)->barsInUse;
  for (int32_t i = 0; i <= n; ++i) {
    const int32_t bar = list ? (i < listed ? list[i].bar : -1) : i;
    const int32_t tick = GetPlayedLength(score, i);
    const int32_t ms = TicksToMilliseconds(score, tick, true);
    int32_t area = bar + 1;
    // The extra round at i == n marks the end. Played bars 0, 1, 0, 1 give areas 1, 2, 1, 2 and
    // then 0; three bars without a list give 1, 2, 3 and then 4.
    if (i == n) area = list ? 0 : n + 1;
    if (options->barAreaProvider) {
      const int32_t barStart = bar >= 0 ? GetMesureStartTime(score, bar) : -1;
      // The provider may change the area number, or refuse the entry, which is then left out.
      if (!options->barAreaProvider(options->providerContext, score, i, tick, ms, bar, barStart, &area)) continue;
    }
    WritePairChunk("Time", area, ms);
  }
  return true;
}
