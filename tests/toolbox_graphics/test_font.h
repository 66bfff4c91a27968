// Test support: a scalable installed font for text tests.
#pragma once

#include <cstdint>

#include "toolbox/graphics/fonts.h"

// A scalable installed font, -1 when none of the Debian fonts is there.
// Looked up on each call: the font-table tests empty the table, and an id
// kept from before would name no font for the tests that run after them.
inline int32_t TestFontId() {
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  bool saved = FontLookupNoDefault;
  FontLookupNoDefault = true;
  int32_t found = -1;
  for (const char* name : {"DejaVu Sans", "Liberation Sans", "Nimbus Sans"}) {
    found = GetFontIdByName(name);
    if (found != -1) break;
  }
  FontLookupNoDefault = saved;
  return found;
}
