// One lyric line of a note: an entry of the note's `lyrics` list. Every
// entry owns a copy of its word; the list operations below keep it so.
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

long CountLyricRefs(Handle refs);
inline LyricRef* LyricRefAt(Handle refs, long index) { return reinterpret_cast<LyricRef*>(*refs) + index; }
// Frees every entry's word copy, then the list; null does nothing.
void DisposeLyricRefs(Handle refs);
// Frees that entry's word copy and closes the gap; out of range does
// nothing.
void RemoveLyricRef(Handle refs, long index);
// A new list whose entries own copies of the words; null for null or when
// memory ran out.
Handle CloneLyricRefs(Handle refs);
