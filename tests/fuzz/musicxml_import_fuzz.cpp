// A MusicXML document imported into a fresh document, once as a skeleton
// and once whole, as the open dispatch hands a handle to the import.
#include <cstring>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "platform/platform.h"
#include "tests/fuzz/quiet_interface.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"

namespace {
const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  SetPlatformAlert(&kSilent);
  fuzz::QuietInterface();
  MemFullAlerts = 0;
  gEngineMessagesSilenced = 1;
  Handle h = NewHandleGuarded(Size(size));
  if (!h) return 0;
  if (size > 0) std::memcpy(*h, data, size);
  for (uint8_t skeleton : {1, 0}) {
    MusicDocument document{};
    ImportMusicXML(&document, h, 0, skeleton);
    FreeMusicDocument(&document);
  }
  DisposeHandleGuarded(h);
  return 0;
}
