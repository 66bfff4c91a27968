// The sung syllables of a staff, until the singing voice builds them: a
// staff whose first lyric line holds text has one pitchless syllable per
// text of that line, any other none.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"

struct SungPitch {
  int16_t pitch;  // MIDI number
  uint8_t velocity[3];  // start, middle, end
  int16_t detune;  // cents
};

struct SungSyllable {
  int16_t index;
  int32_t start;  // ms from the start of the performance
  int32_t syllableNumber;
  char16_t text[128];
  char phonetic[132];
  int32_t duration;  // ms
  int16_t pitchOffset;  // cents
  int16_t glideShare;   // -1: none
  int16_t pitchCount;
  SungPitch pitches[4];
  uint8_t spokenStaff;
  int16_t language;
  int16_t choir;
  int16_t choirCount;
  int16_t vibrato[4];
  int16_t tremolo[4];
};

// A handle of SungSyllable records (possibly empty), null without memory;
// count receives the number of lyric syllables seen.
Handle BuildSungSyllables(MusicDocument* document, Portee staff, int32_t* count);
// One pitchless syllable per played bar, for spoken staves.
Handle BuildBarSyllables(MusicDocument* document, Portee staff, int32_t* count);
