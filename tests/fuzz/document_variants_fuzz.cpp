// The document variants section of a native file read from memory into a
// document with one score. The first byte picks the file version and the
// score's view mode.
#include "engine/files/byte_stream.h"
#include "engine/files/variant_records.h"
#include "engine/model/score_model.h"
#include "platform/platform.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/shell_hooks.h"

namespace {

const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};

constexpr uint16_t kVersions[] = {2367, 2368, 2400, 0x9700};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > INT32_MAX) return 0;
  SetPlatformAlert(&kSilent);
  gShellHooks.ReportAlert = [](const char*) {};
  gShellHooks.LogLine = [](const char*) {};
  gEngineMessagesSilenced = 1;
  gReadFileVersion = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
  MusicDocument document{};
  Partition score = NewPartition(&document);
  if (score) (*score)->viewMode = (data[0] >> 4) & 3;
  EngineStream& s = gEngineStream;
  s.memoryMode = 1;
  s.memoryWriting = 0;
  s.memoryBase = s.memoryPointer = const_cast<uint8_t*>(data + 1);
  s.memoryEnd = s.memoryBase + (size - 1);
  s.memoryInputPosition = 0;
  SelectStreamCallbacks();
  ClearStreamReadEnd();
  if (ReadVariants(&document)) {
    // What a load does next with the variants it read.
    InitBaseVariant(&document);
    FixupVariantsAfterLoad(&document);
    for (int i = -1; i < CountVariants(&document) && i < 8; ++i) SelectVariant(&document, i);
  }
  ClearStreamReadEnd();
  s.memoryMode = 0;
  s.memoryBase = s.memoryPointer = s.memoryEnd = nullptr;
  SelectStreamCallbacks();
  gReadFileVersion = kCurrentFileVersion;
  FreeVariants(&document);
  while (document.scoreCount > 0) DeletePartition(&document, document.scores[0]);
  return 0;
}
