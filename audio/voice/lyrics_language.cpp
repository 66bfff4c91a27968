// Language detection of lyrics. Stand-in until the singing languages and
// their word lists are built: no language wins, so callers fall back on
// their own preferences.
#include "audio/voice/lyrics_language.h"

int DetectLyricsLanguage(const char*, int32_t, float* score) {
  if (score) *score = 0;
  return 0;
}

void LoadBayesLanguage() {}
