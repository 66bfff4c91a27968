// The recognition floor's stand-ins for the layers not built yet, each
// with the issue that replaces it: the singing voice's language of the
// sung words, and the headless document window (window_hooks.h), which
// opens no window, plays nothing, shows nothing and cancels every dialog.
#pragma once

#include <cstdint>

// The language of the sung words (utf8, length bytes): kDefaultSingLanguage
// for every text. Stand-in until issues 137-144 (the singing voice).
int32_t StandInDetectLyricsLanguage(const char* utf8, long length);
