// The score's smaller tables of a native file read from memory in a row:
// part groups, rehearsal marks, layout defaults, style ranges and the old
// mark block. The first byte picks the file version they are read as.
#include "engine/files/accompaniment_records.h"
#include "engine/files/byte_stream.h"
#include "engine/files/part_group_records.h"
#include "engine/files/rehearsal_mark_records.h"
#include "engine/files/score_settings_file.h"
#include "engine/model/score_model.h"
#include "platform/platform.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/shell_hooks.h"

namespace {

const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};

constexpr uint16_t kVersions[] = {1297, 2047, 2048, 2335, 2336, 2367, 2368, 0x9700};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > INT32_MAX) return 0;
  SetPlatformAlert(&kSilent);
  gShellHooks.ReportAlert = [](const char*) {};
  gShellHooks.LogLine = [](const char*) {};
  gEngineMessagesSilenced = 1;
  gReadFileVersion = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
  EngineStream& s = gEngineStream;
  s.memoryMode = 1;
  s.memoryWriting = 0;
  s.memoryBase = s.memoryPointer = const_cast<uint8_t*>(data + 1);
  s.memoryEnd = s.memoryBase + (size - 1);
  s.memoryInputPosition = 0;
  SelectStreamCallbacks();
  ClearStreamReadEnd();
  if (Handle groups = ReadPartGroups()) DisposeHandle(groups);
  if (Handle marks = ReadRehearsalMarks()) DisposeHandle(marks);
  ScoreLayoutDefaults defaults = gCurrentLayoutDefaults;
  ReadScoreLayoutDefaults(&defaults);
  UseList list;
  ReadUseList(&list);
  FreeUseList(&list);
  SkipOldMarkBlock();
  ClearStreamReadEnd();
  s.memoryMode = 0;
  s.memoryBase = s.memoryPointer = s.memoryEnd = nullptr;
  SelectStreamCallbacks();
  gReadFileVersion = kCurrentFileVersion;
  return 0;
}
