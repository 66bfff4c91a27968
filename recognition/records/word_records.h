// The words of a page (its `words` list): text runs with their box, font
// and what a pass made of them.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

enum WordCategory : int32_t {
  kWordUntreated = 0,
  kWordTaken = 2,
  kWordChordSymbol = 5,
  kWordTupletNumber = 6,
  kWordEndingNumber = 7,
  kWordTablatureNumber = 8,
  kWordDirection = 17,
  kWordTimeSignatureNumber = 18,
  kWordJoined = 21,  // appended to the word before it
};

struct RecWord {
  int32_t objectIndex;
  int32_t category;  // WordCategory
  float xStart, y, xEnd;  // y: the baseline
  FloatRect box;
  float height;
  int16_t fontIndex;
  int16_t fontStyle;
  float size;
  Handle text;  // UTF-16, owned by the word
  float relativeSize;  // size in interlines
  uint8_t stemContact;  // a tuplet number that starts at a stem
  uint8_t setAside;
  float beatUnit;  // of a metronome mark
};

long CountWords(Handle words);
inline RecWord* WordAt(Handle words, long index) { return reinterpret_cast<RecWord*>(*words) + index; }
// Frees every word's text, then the list; null does nothing.
void FreeWordList(Handle words);
