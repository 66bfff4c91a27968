// One staff record of a native file read from memory. The first byte picks
// the file version the record is read as, so that every layout is reached.
#include <cstring>

#include "engine/files/staff_record.h"
#include "engine/model/chord_diagrams.h"
#include "engine/model/neck_definitions.h"
#include "engine/model/score_model.h"
#include "tests/fuzz/engine_stream_input.h"

namespace {

constexpr uint16_t kVersions[] = {513,  700,  769,  800,  1280, 1297, 1298, 1536,   1552,   1840,  1872,
                                  1904, 1936, 2048, 2128, 2320, 2336, 2368, 2400, 0x9630, 0x9631, 0x9700};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > INT32_MAX) return 0;
  fuzz::BeginEngineInput(data, size, kVersions);
  EngineStream& s = gEngineStream;
  MusicDocument document{};
  Partition score = NewPartition(&document);
  if (score) {
    // Once into the score, once standing alone.
    ReadPortee(score, true, TICKS_PER_WHOLE);
    s.memoryPointer = s.memoryBase;
    if (Portee staff = ReadPortee(nullptr, data[0] & 1, 0)) FreePortee(staff);
    FreeMusicDocument(&document);
  }
  // The necks and chord records a record brings stay engine-wide: one
  // input's must not grow the next one's tables.
  FreeNeckDefinitions();
  FreeChordDiagramDefs();
  fuzz::EndEngineInput();
  return 0;
}
