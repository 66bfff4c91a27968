// The played-measure list of the recognised result: the bar indices in the
// order the result is played, asked of the engine through the reduced
// MusicXML of the result (its source), kept in the document until the
// result is written again.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pdfcapture/capture.h"
#include "recognition/repeats/repeats.h"
#include "recognition/repeats/standins_played_order.h"
#include "recognition/result_export.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"

namespace {

// Characters the positions text holds before it stops.
constexpr size_t kBarPlaysTextLimit = 507;

// A missing list counts as empty, so the loops below need no null check of their own.
long CountPlayedEntries(Handle list) { return list ? long(GetHandleSize(list) / Size(sizeof(int16_t))) : 0; }

// Reads through the handle afresh on each call and checks no bounds: index must lie from 0 to
// below CountPlayedEntries of the same list.
int16_t ListEntry(Handle list, long index) {
  int16_t entry;
  std::memcpy(&entry, *list + size_t(index) * sizeof entry, sizeof entry);
  return entry;
}

}  // namespace

// A return of 1 does not promise a source: without a writer the field stays null, so callers test
// it again before handing it to the engine.
int16_t EnsureMeasureListSource(PDFDocument* document) {
  if (document->measureListSource) return 1;
  if (!gWriteMeasureListSource) return 1;
  Handle source = NewHandleBudget(0);
  if (!source) return 0;
  const int16_t result = gWriteMeasureListSource(document, source);
  // A text the writer could not finish is no source to keep.
  if (!result) {
    DisposeHandleBudget(source);
    return 0;
  }
  document->measureListSource = source;
  return result;
}

Handle XMLGetMesureListe(PDFDocument* document) {
  const uint32_t start = TickCount();
  if (!EnsureMeasureListSource(document)) return nullptr;
  Handle ranges = nullptr;
  if (!gGetPlayedMesureList)
    ranges = StandinPlayedRanges(document);
  else if (document->measureListSource)
    ranges = gGetPlayedMesureList(document->measureListSource);
  if (DebugSwitchOn(kDebugMode))
    LogPrintf(2, "XMLGetMesureListe :%.02f sec", double(TickCount() - start) / 60.0);
  return ranges;
}

// Once made, the list is reused as it is; changes to the bars or to playedBarRanges show only
// after it is dropped, as BuildResultMusicXML does.
int16_t EnsureMeasureList(PDFDocument* document) {
  if (document->playedMeasureList) return 1;
  if (!EnsureMeasureListSource(document)) return 0;
  if (!gSetPlayedMesureList)
    document->playedMeasureList = StandinPlayedMeasureList(document, document->playedBarRanges);
  else if (document->measureListSource)
    document->playedMeasureList = gSetPlayedMesureList(document->measureListSource, document->playedBarRanges);
  return document->playedMeasureList ? 1 : 0;
}

int16_t IsBarPlayed(PDFDocument* document, long bar) { return CountBarPlays(document, bar) > 0 ? 1 : 0; }

// With the entries 0,1,0,1,2, bar 1 has 2 plays. The counter stops at INT16_MAX instead of turning
// negative.
int16_t CountBarPlays(PDFDocument* document, long bar) {
  EnsureMeasureList(document);
  const Handle list = document->playedMeasureList;
  int16_t plays = 0;
  for (long i = 0; i < CountPlayedEntries(list); ++i)
    if (ListEntry(list, i) == bar && plays < INT16_MAX) ++plays;
  return plays;
}

// Unlike CountBarPlays, this reads only a list that already exists, so EnsureMeasureList has to
// run first.
long LastPlayedBar(PDFDocument* document) {
  const Handle list = document->playedMeasureList;
  long last = 0;
  for (long i = 0; i < CountPlayedEntries(list); ++i) last = std::max<long>(last, ListEntry(list, i));
  return last;
}

int16_t ListBarPlays(PDFDocument* document, long bar, char* text) {
  text[0] = 0;
  const Handle list = document->playedMeasureList;
  size_t length = 0;
  for (long i = 0; i < CountPlayedEntries(list); ++i) {
    if (ListEntry(list, i) != bar) continue;
    // Tested before each append, so the text may pass the limit once: from 506 characters, a comma
    // and a five-digit position bring it to 512, still inside the 520 bytes.
    if (length >= kBarPlaysTextLimit) return 0;
    const int written = std::snprintf(text + length, kBarPlaysTextSize - length, "%s%ld", length ? "," : "", i + 1);
    // snprintf returns the length it wanted, or a negative value on error; the clamps keep length
    // within the buffer, so the next append still has room for its terminator.
    length = std::min(length + size_t(std::max(written, 0)), kBarPlaysTextSize - 1);
  }
  return 1;
}
