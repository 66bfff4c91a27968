// Where a jump mark stands in its bar: the width of the bar line it draws,
// the x of its text, its bar and text rectangles, and the stacking of the
// texts of the marks that share a bar.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/core/quickdraw_types.h"

struct RenvoiRecord;

// The four bar-line widths of the score's style, in quarter points: the
// heavy line, the light line (the views' bar line), the gap of a double
// bar line and the gap of a heavy-light one.
struct BarLineWidths {
  int16_t w1, w2, w3, w4;
};
BarLineWidths GetScoreBarLineWidths(Partition score);

// The width of the bar line of the mark's style, at the output resolution
// (device) or at the score's resolution; 0 for a mark that draws none.
int32_t GetMarkBarLineWidth(bool device, Partition score, const RenvoiRecord* mark);
// The x of the mark's text within its bar, by its placement.
int32_t GetMarkXOffset(bool device, Partition score, const RenvoiRecord* mark);
// The mark's bar-line and text rectangles at the score's resolution,
// relative to its bar's x and its staff's top line (staff null: a staff of
// kind 0 at the nominal size). With shiftEndText, the text of a mark at the
// end of its bar ends at the bar line.
void GetMarkGeometry(Partition score, Portee staff, RenvoiRecord* mark, bool shiftEndText, Rect* bar, Rect* text);
// Lines the texts of the marks at mark i's bar (on the same side of the
// bar) up with its ending's label, and lifts the other texts above them.
void PlaceVoltas(Partition score, int i);
