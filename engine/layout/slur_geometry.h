// Where a tie or slur runs: its start point, apex and end point from where
// its two notes stand and the shape stored in its link; the anchors of a
// link's ends, a note's last piece across bar lines, chord membership and
// the figure level of a duration. Layout units throughout.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

struct SlurPoint {
  int32_t x;
  int32_t y;
};

// False for an index outside the staff, no link key, or a link whose end
// cannot be found (the outs then not all set).
bool GetSlurGeometry(Portee staff, int i, SlurPoint* p1, SlurPoint* pm, SlurPoint* p2, int32_t* style,
                     Portee* endStaff, int* endObjet);
bool GetLinkEndAnchor(Portee staff, int i, bool atNote, bool lastPiece, int32_t* x, int32_t* y);
// True when object i runs across at least one bar line.
bool GetObjetLastPiece(Portee staff, int i, int32_t* firstDuration, int32_t* lastStart, int32_t* lastDuration);
bool IsChordMember(const PorteeObjet* objects, int count, int i);
// The flags a figure of that duration carries; negative without a stem.
int16_t GetFigureLevel(int32_t duration, uint8_t ratio);
// The score's chain line width L scaled to its resolution, a quarter of it.
int32_t GetChainLineAllowance(Partition score);
