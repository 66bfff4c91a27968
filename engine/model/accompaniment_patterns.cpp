/*
 * Keeps a score's accompaniment patterns in a handle-based table, with a table of tracks for each
 * pattern. Creation appends a prepared record and raises the count only once the append has
 * succeeded, so count and table still agree after a memory failure. Readers go through the
 * accessors, which give null or 0 for a score without patterns. Disposal frees what the patterns
 * own before the table that holds them.
 */
#include "engine/model/accompaniment_patterns.h"

#include "engine/model/engine_messages.h"
#include "engine/model/time_model.h"
#include "toolbox/core/memory.h"

int AccompanimentPatternCount(Partition score) {
  return score && (*score)->patterns ? (*score)->patternCount : 0;
}

AccompanimentPattern* AccompanimentPatternsOf(Partition score) {
  return score && (*score)->patterns ? reinterpret_cast<AccompanimentPattern*>(*(*score)->patterns) : nullptr;
}

AccompanimentTrack* AccompanimentTracksOf(AccompanimentPattern* pattern) {
  return pattern && pattern->tracks ? reinterpret_cast<AccompanimentTrack*>(*pattern->tracks) : nullptr;
}

int NewAccompanimentPattern(Partition score) {
  // INT16_MAX is the highest count reached, so the largest index returned is 32766.
  if (!score || (*score)->patternCount == INT16_MAX) return -1;
  AccompanimentPattern pattern{};
  pattern.length = 1;
  TimeSignature signature{};
  GetMesureInfo(score, 0, &signature);
  // Each part falls back to 4 on its own when it is not positive: 3/8 is kept, 0/0 becomes 4/4.
  pattern.numerator = signature.numerator > 0 ? signature.numerator : 4;
  pattern.denominator = signature.denominator > 0 ? signature.denominator : 4;
  if (!AppendTableRecord(&(*score)->patterns, &pattern, sizeof pattern)) {
    ReportMemError();
    return -1;
  }
  return (*score)->patternCount++;
}

int NewAccompanimentTrack(Partition score, int index) {
  if (index < 0 || index >= AccompanimentPatternCount(score)) return -1;
  AccompanimentPattern* pattern = AccompanimentPatternsOf(score) + index;
  if (pattern->trackCount == INT16_MAX) return -1;
  const AccompanimentTrack track{};
  // Growing the track table does not move the pattern table.
  if (!AppendTableRecord(&pattern->tracks, &track, sizeof track)) {
    ReportMemError();
    return -1;
  }
  return pattern->trackCount++;
}

bool IsInstrumentInPatterns(Partition score, int instrument) {
  const int n = AccompanimentPatternCount(score);
  for (int p = 0; p < n; ++p) {
    AccompanimentPattern* pattern = AccompanimentPatternsOf(score) + p;
    const AccompanimentTrack* tracks = AccompanimentTracksOf(pattern);
    // A pattern without a track table yields null here, which ends the loop at once.
    for (int t = 0; tracks && t < pattern->trackCount; ++t)
      if (tracks[t].instrument == instrument) return true;
  }
  return false;
}

void DisposeAccompanimentPatterns(Handle table, int count) {
  if (!table) return;
  auto* patterns = reinterpret_cast<AccompanimentPattern*>(*table);
  for (int p = 0; p < count; ++p) FreeRhythmPattern(&patterns[p]);
  DisposeHandle(table);
}

void DeleteAccompanimentPatterns(Partition score) {
  if (!score) return;
  DisposeAccompanimentPatterns((*score)->patterns, (*score)->patternCount);
  (*score)->patterns = nullptr;
  (*score)->patternCount = 0;
}
