// The installed fonts as the system sees them: one narrow table of
// functions, chosen once. The headless default knows no fonts and loads no
// files, so the font layer works (with an empty table) on any machine; the
// graphics library installs the fontconfig back-end at start.
#pragma once

#include <cstdint>

struct PlatformFontFace {
  char family[256];   // UTF-8
  char style[128];    // UTF-8 subfamily, e.g. "Bold Italic"
  char file[1024];
  int32_t index;      // face inside a collection file
  int32_t weight;     // 400 regular, 700 bold (CSS scale)
  int32_t slant;      // 0 upright, 1 italic or oblique
  int32_t width;      // 100 normal, below narrow, above wide
  bool scalable;      // outline font (else a bitmap font)
  bool monospace;
  // The font system read this face with FreeType itself when it listed it,
  // so the file needs no second check.
  bool opened;
};

using PlatformFontFaceProc = void (*)(const PlatformFontFace* face, void* context);

struct PlatformFontSystem {
  const char* name;
  // Calls `each` once per installed face (of that family only, when family
  // is not null); returns the number of faces reported.
  int32_t (*EnumerateFaces)(const char* family, PlatformFontFaceProc each, void* context);
  // Makes a font file available to this process only; false when the file
  // cannot be used.
  bool (*AddPrivateFontFile)(const char* path);
};

extern const PlatformFontSystem kHeadlessFontSystem;
const PlatformFontSystem* GetPlatformFontSystem();
// Null puts the headless default back.
void SetPlatformFontSystem(const PlatformFontSystem* system);
