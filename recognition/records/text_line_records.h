// The text lines of a page: what the word pass measures of each line of
// words (how many words, chord names, numbers, dynamics, letters and
// hyphens) and what it decides (a lyric line of a staff, a line of chord
// names). Built afresh for every page; a word's `line` is its index.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

struct TextLine {
  int32_t PosY;  // baseline of the first word, whole units
  float y;       // baseline of the first word
  int32_t NbMots;
  int32_t NbChord;
  int32_t NbNumbers;
  int32_t NbDynamics;
  int32_t NbLettres;
  uint8_t lyric;
  int16_t staff;       // page staff of a lyric line
  int16_t lineNumber;  // lyric line under that staff, from 0
  uint8_t chord;       // a line of chord names
  int16_t size;        // of the first word, whole units
  int16_t NbTirets;
  Handle text;  // UTF-8: words separated by "|", a chord-like word after "*"
};

inline long CountTextLines(Handle lines) {
  return lines ? static_cast<long>(GetHandleSize(lines) / static_cast<Size>(sizeof(TextLine))) : 0;
}
inline TextLine* TextLineAt(Handle lines, long index) { return reinterpret_cast<TextLine*>(*lines) + index; }
