#include "platform/fonts_table.h"

namespace {

int32_t EnumerateNoFaces(const char*, PlatformFontFaceProc, void*) { return 0; }
bool AddNoFontFile(const char*) { return false; }

const PlatformFontSystem* gFontSystem = &kHeadlessFontSystem;

}  // namespace

const PlatformFontSystem kHeadlessFontSystem = {"headless", EnumerateNoFaces, AddNoFontFile};

const PlatformFontSystem* GetPlatformFontSystem() { return gFontSystem; }

void SetPlatformFontSystem(const PlatformFontSystem* system) {
  gFontSystem = system ? system : &kHeadlessFontSystem;
}
