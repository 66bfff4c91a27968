// The font layer's entries in the graphics services table, and the choice
// of the fontconfig font system.
#include <cstring>

#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/fonts/fonts_internal.h"
#include "toolbox/graphics/recording_hooks.h"

namespace {

// Plugs the font code into the shared graphics services table through small adapters that fix the
// last argument of the text calls to false and turn a returned name pointer into a copy in the
// caller's buffer.
int16_t ServiceTextWidth(const void* text, int16_t firstByte, int16_t byteCount) {
  return TextWidth(text, firstByte, byteCount, false);
}

void ServiceDrawTextRun(const void* text, int16_t byteCount) {
  DrawTextRuns(text, 0, byteCount, false);
}

bool ServiceLookUpFontName(int16_t font, char* name) {
  const char* found = LookUpFontName(font);
  // That buffer must hold 256 bytes, and it is left untouched when false is returned.
  if (!found || !name) return false;
  fonts::CopyName(name, found, 256);
  return true;
}

}  // namespace

void InstallFontServices() {
  SetPlatformFontSystem(&fonts::kFontconfigFontSystem);
  gGraphicsServices.TextWidth = ServiceTextWidth;
  gGraphicsServices.DrawTextRun = ServiceDrawTextRun;
  gGraphicsServices.LookUpFontName = ServiceLookUpFontName;
  gGraphicsServices.FontTextFontByte = FontTextFontByte;
}
