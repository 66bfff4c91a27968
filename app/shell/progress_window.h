// The progress of a recognition, shown inside the document window being
// filled: a status line (the phase's name and a detail such as a page
// count), a 200-pixel bar under it and a row of 16 phase pictures. A batch
// document draws nothing and waits for nothing: its status line goes to the
// console or the signal file when the job's verbosity is above 0. The lines
// and the bar are the toolbox's (toolbox/core/progress.h); this is how the
// application shows them.
#pragma once

#include <cstdint>

#include "toolbox/core/progress.h"
#include "toolbox/graphics/quickdraw.h"

struct DocumentWindow;

// The window whose recognition is running, or null: without one no line is
// shown. A new target starts with no phase.
void SetProgressTarget(DocumentWindow* doc);
DocumentWindow* ProgressTarget();

// The user interface's entries for the phase lines and the bar.
void ShowPhaseLineInWindow(int16_t previousPhase, int16_t phase, const char* line);
void ShowPhaseBarInWindow(int16_t length, bool pause);

// The status band of a port rectangle: the vertical middle -18 to +14.
Rect GetProgressTextRect(const Rect& portRect);
// Lays the 16 phase cells out in the port rectangle and returns the
// picture size chosen: 48 pixels, smaller by a third while the rows do not
// fit, down to a single column.
int16_t LayoutProgressPhaseCells(const Rect& portRect, Rect cells[kProgressPhaseCount]);

// Has the driver's recognised window become the progress target.
void InstallProgressServices();
