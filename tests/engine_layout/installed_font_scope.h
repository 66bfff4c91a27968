// Text measured in an installed font for one test: the font services, the
// font system and the font table are put back afterwards, so that the tests
// after it measure as before.
#pragma once

#include "platform/fonts_table.h"
#include "tests/toolbox_graphics/test_font.h"
#include "toolbox/graphics/recording_hooks.h"

struct InstalledFontScope {
  GraphicsServices services = gGraphicsServices;
  const PlatformFontSystem* system = GetPlatformFontSystem();
  int32_t font = TestFontId();  // -1 when none is installed
  ~InstalledFontScope() {
    ResetFontTable();
    ResetDrawingCaches();
    gGraphicsServices = services;
    SetPlatformFontSystem(system);
  }
};
