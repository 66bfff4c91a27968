// The reader of a theme's "Setup.txt", open on any stream.
#pragma once

#include <cstdio>

#include "toolbox/appearance/theme_values.h"

// Longest word or line rest kept; the rest of a longer word starts the next.
constexpr int kSetupWordLength = 254;

// Reads the commands of file into values; folder names the theme in error
// reports. japanese: the interface has the Japanese language group (FONT
// also stores a derived description, JPFONT is ignored). False when a
// command failed.
bool ReadThemeSetup(FILE* file, const char* folder, ThemeValues values, bool japanese);
// A name of a file inside the theme folder: not empty, no separator, no "..".
bool IsPlainThemeFileName(const char* name);
// The description's first usable entry, sized x 1.25, as a Japanese
// interface's description; false when no entry qualifies.
bool DeriveJapaneseFontDescription(const char* description, char* out, size_t outSize);
