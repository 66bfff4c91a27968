// One lyric line of a note: an entry of the note's `lyrics` list.
#pragma once

#include <cstdint>

#include "recognition/records/word_records.h"

struct LyricRef {
  int32_t wordId;
  int16_t line;  // verse: 0 for the first lyric line under the staff
  int32_t justification;  // 0 left, 1 centred, 2 right
  RecWord* word;  // owned copy, with its own texts
  float offset;   // the word's baseline minus the staff's bottom line
};
