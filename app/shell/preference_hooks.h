// What the quit steps and the file dialogs need of the preferences. The
// preferences install their own functions at start; until then the
// defaults keep no folder and save nothing.
#pragma once

#include <cstdint>

struct ShellPreferenceHooks {
  // Writes the preferences file; false when it could not be written.
  bool (*SavePreferences)();
  // The preference "EffacerCacheGlyphes": the learned glyph cache goes at
  // quit.
  bool (*ExportGlyphCacheAtQuit)();
  // The remembered folder of a file-dialog slot, a buffer of
  // kFolderPathSize bytes; null for a slot outside the table.
  char* (*FileSelectorFolder)(int16_t slot);
};
extern ShellPreferenceHooks gShellPreferenceHooks;
