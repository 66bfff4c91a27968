// The line that joins the stem ends of a chain of notes (objects linked to
// the next one), used to place slurs over beamed runs: how far a note's stem
// end lies from it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/model_records.h"

// One note of a chain as the line sees it: its x, its stem end's y, its
// stem direction and its number of flags.
struct ChainNote {
  int32_t x;
  int32_t stemEnd;
  bool stemDown;
  int16_t flags;
};

struct ChainLine {
  int32_t x1, y1, x2, y2;
};

// The line between the first and last stem ends, its slope limited by the
// staff's slope setting (100: no limit) and moved so that no inner stem of
// the first note's direction passes it, then away from the heads by the
// room extra flags need. step: the staff's vertical step; margins: its two
// margins at the score's resolution.
ChainLine AdjustChainLine(const std::vector<ChainNote>& chain, uint8_t slopeSetting, float step, int32_t margins);
// Object i's distance to its chain's line; a note outside any chain, or
// tied, answers its own stem extent.
int32_t GetChainStemOffset(Portee staff, int i);
