// A settings text (the format of "Preferences.cfg" and of the settings kept
// in a PDF): every kind of value read from a block of keys.
#include <cstring>

#include "platform/platform.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/settings.h"
#include "tests/support/cfg_every_kind.h"

namespace {

const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  SetPlatformAlert(&kSilent);
  Handle h = NewHandleGuarded(static_cast<Size>(size));
  if (!h) return 0;
  if (size > 0) std::memcpy(*h, data, size);
  const CfgStream saved = gCfgStream;
  gCfgStream = {h, nullptr, 0, 0, 0};
  if (FindCfgKey("DebutAll", nullptr)) ReadCfgBlock("FinAll", ReadEveryCfgKind, nullptr);
  gCfgStream = saved;
  DisposeHandleGuarded(h);
  return 0;
}
