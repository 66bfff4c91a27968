// An ABC file imported into a fresh document with one staff, as the open
// dispatch makes it, read through the engine stream from memory.
#include "engine/model/score_model.h"
#include "formats/import/abc/abc_import.h"
#include "platform/platform.h"
#include "tests/fuzz/quiet_interface.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {
const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  SetPlatformAlert(&kSilent);
  fuzz::QuietInterface();
  MemFullAlerts = 0;
  gEngineMessagesSilenced = 1;
  EngineStream& s = gEngineStream;
  s.memoryMode = 1;
  s.memoryWriting = 0;
  s.memoryBase = s.memoryPointer = const_cast<uint8_t*>(data);
  s.memoryEnd = s.memoryBase + size;
  s.memoryInputPosition = 0;
  SelectStreamCallbacks();
  MusicDocument document{};
  if (NewPartition(&document) && AddPortee(document.currentScore, kPorteeNormal, 0)) ImportABC(&document, 0);
  FreeMusicDocument(&document);
  s.memoryMode = 0;
  s.memoryBase = s.memoryPointer = s.memoryEnd = nullptr;
  SelectStreamCallbacks();
  return 0;
}
