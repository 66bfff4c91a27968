// The score's smaller tables of a native file read from memory in a row:
// part groups, rehearsal marks, layout defaults, style ranges and the old
// mark block. The first byte picks the file version they are read as.
#include "engine/files/accompaniment_records.h"
#include "engine/files/part_group_records.h"
#include "engine/files/rehearsal_mark_records.h"
#include "engine/files/score_settings_file.h"
#include "engine/model/score_model.h"
#include "tests/fuzz/engine_stream_input.h"

namespace {

constexpr uint16_t kVersions[] = {1297, 2047, 2048, 2335, 2336, 2367, 2368, 0x9700};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > INT32_MAX) return 0;
  fuzz::BeginEngineInput(data, size, kVersions);
  if (Handle groups = ReadPartGroups()) DisposeHandle(groups);
  if (Handle marks = ReadRehearsalMarks()) DisposeHandle(marks);
  ScoreLayoutDefaults defaults = gCurrentLayoutDefaults;
  ReadScoreLayoutDefaults(&defaults);
  UseList list;
  ReadUseList(&list);
  FreeUseList(&list);
  SkipOldMarkBlock();
  fuzz::EndEngineInput();
  return 0;
}
