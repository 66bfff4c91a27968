// The scene "frames": windows of every frame (a document, a dialog, an
// alert, a movable dialog, a utility window and a floating window with its
// title down the side), each once active and once inactive, with close,
// zoom and collapse boxes where their frames have them.
#pragma once

#include <cstdint>

#include "toolbox/ui/window_list.h"

// Makes and shows the windows; false when one cannot be made. Prints
// "window TITLE LEFT TOP RIGHT BOTTOM RRGGBB" per window, then "part-rect
// TITLE P LEFT TOP RIGHT BOTTOM" for its title bar, boxes and grow box
// (frame pixels, right and bottom excluded; empty parts left out).
bool OpenFramesScene(int32_t scale);
// "part P TITLE" for a click at a global point ("part P" outside every
// window). While tracking, the part then acts: "moved TITLE LEFT TOP" after
// a drag, "size TITLE WIDTH HEIGHT" after a grow (the structure, frame
// pixels), "zoomed TITLE" and "collapsed TITLE" (or "expanded TITLE").
void PrintFramesClick(Point where);
// Set by --track.
extern bool gFramesTrack;
