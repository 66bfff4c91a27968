// A settings text (the format of "Preferences.cfg" and of the settings kept
// in a PDF): every kind of value read from a block of keys.
#include <cstring>

#include "platform/platform.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/settings.h"

namespace {

bool ReadEveryKind(const char* token, void*) {
  char text[40];
  uint8_t hex[8];
  Rect r;
  RGBColor color;
  float values[4];
  if (!std::strcmp(token, "S")) ReadCfgString(text, sizeof text);
  if (!std::strcmp(token, "D")) {
    Handle h = NewHandleGuarded(0);
    ReadCfgData(h);
    DisposeHandleGuarded(h);
  }
  if (!std::strcmp(token, "H")) DisposeHandleGuarded(ReadCfgHandle());
  if (!std::strcmp(token, "P")) DisposePtr(ReadCfgStringPtr());
  if (!std::strcmp(token, "Q")) DisposeHandleGuarded(ReadCfgStringHandle());
  if (!std::strcmp(token, "X")) ReadCfgHex(hex, sizeof hex);
  if (!std::strcmp(token, "R")) ReadCfgRect(&r);
  if (!std::strcmp(token, "C")) ReadCfgColor(&color);
  if (!std::strcmp(token, "F")) ReadCfgFloatRect(values);
  if (!std::strcmp(token, "B")) ReadCfgBool();
  if (!std::strcmp(token, "L")) ReadCfgLong();
  if (!std::strcmp(token, "I")) ReadCfgShort();
  if (!std::strcmp(token, "Z")) ReadCfgFloat();
  return true;
}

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
  if (FindCfgKey("DebutAll", nullptr)) ReadCfgBlock("FinAll", ReadEveryKind, nullptr);
  gCfgStream = saved;
  DisposeHandleGuarded(h);
  return 0;
}
