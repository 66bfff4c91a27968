// One staff record of a native file read from memory. The first byte picks
// the file version the record is read as, so that every layout is reached.
#include <cstring>

#include "engine/files/byte_stream.h"
#include "engine/files/staff_record.h"
#include "engine/model/score_model.h"
#include "platform/platform.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/shell_hooks.h"

namespace {

const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};

constexpr uint16_t kVersions[] = {513,  700,  769,  800,  1280, 1297, 1298, 1536,   1552,   1840,  1872,
                                  1904, 1936, 2048, 2128, 2320, 2336, 2368, 2400, 0x9630, 0x9631, 0x9700};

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
  MusicDocument document{};
  Partition score = NewPartition(&document);
  if (score) {
    // Once into the score, once standing alone.
    ReadPortee(score, true, TICKS_PER_WHOLE);
    s.memoryPointer = s.memoryBase;
    if (Portee staff = ReadPortee(nullptr, data[0] & 1, 0)) FreePortee(staff);
    while (document.scoreCount > 0) DeletePartition(&document, document.scores[0]);
  }
  s.memoryMode = 0;
  s.memoryBase = s.memoryPointer = s.memoryEnd = nullptr;
  SelectStreamCallbacks();
  gReadFileVersion = kCurrentFileVersion;
  return 0;
}
