// A staff's display block: its names and their display fields, the name and
// lyric fonts and the lyric-line settings, the part of a staff that each
// document variant may keep its own copy of.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

struct PorteeDisplayBlock {
  char name[256];  // may begin with a format prefix: byte 1 ... byte 2
  char abbreviation[256];
  FontSpec nameFont;
  int32_t nameDisplay;
  FontSpec abbreviationFont;
  int16_t abbreviationDisplay;
  LyricLineSettings lyricSettings[2];
  uint8_t lyricLines2;  // the second lyric switch
  uint8_t extraLineSpacing;
  uint8_t scaleLyrics;
};

// A staff without header (no memory) gives and takes default name fonts.
void GetPorteeDisplayBlock(Portee staff, PorteeDisplayBlock* block);
void SetPorteeDisplayBlock(Portee staff, const PorteeDisplayBlock* block);
