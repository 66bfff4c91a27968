// A score's accompaniment records of a native file read from memory in a
// row: a rhythm pattern with its tracks, a chord-grid part with its written
// pattern (and, in old files, its bar ranges), the old pattern ranges and
// the chord grid; then the old ranges cut to the played bars. The first
// byte picks the file version they are read as.
#include "engine/files/accompaniment_records.h"
#include "engine/model/chord_diagrams.h"
#include "engine/model/neck_definitions.h"
#include "tests/fuzz/engine_stream_input.h"

namespace {

constexpr uint16_t kVersions[] = {513, 767, 768, 800, 1552, 1584, 1872, 2128, 2336, 0x9700};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > INT32_MAX) return 0;
  fuzz::BeginEngineInput(data, size, kVersions);
  RhythmPattern pattern{};
  ReadRhythmPattern(&pattern);
  FreeRhythmPattern(&pattern);
  UseList gridUse;
  InitUseList(&gridUse);
  ChordGridPart part{};
  ReadChordGridPart(&part, &gridUse, 0);
  FreeChordGridPart(&part);
  UseList patternUse;
  InitUseList(&patternUse);
  ReadOldPatternRanges(&patternUse);
  Handle lines = nullptr;
  int16_t lineCount = 0;
  FontSpec font{};
  ReadChordGrid(&lines, &lineCount, &font);
  if (lines) DisposeHandle(lines);
  ClipGridRangesToBars(&gridUse, lineCount);
  ClipRangeListToBars(&gridUse, lineCount);
  ClipRangeListToBars(&patternUse, lineCount);
  FreeUseList(&gridUse);
  FreeUseList(&patternUse);
  FreeNeckDefinitions();
  FreeChordDiagramDefs();
  fuzz::EndEngineInput();
  return 0;
}
