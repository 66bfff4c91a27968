/*
 * Fills the hook table with defaults, so its pointers can be called from the start.
 */
#include "app/shell/preference_hooks.h"

namespace {

bool NothingSaved() { return false; }
bool KeepGlyphCache() { return false; }
char* NoFolder(int16_t) { return nullptr; }

}  // namespace

ShellPreferenceHooks gShellPreferenceHooks = {NothingSaved, KeepGlyphCache, NoFolder};
