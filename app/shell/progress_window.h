// The progress of a recognition, shown inside the document window being
// filled: a status line (the phase's name and a detail such as a page
// count), a 200-pixel bar under it and a row of 16 phase pictures. A batch
// document draws nothing and waits for nothing: its status line goes to the
// console or the signal file when the job's verbosity is above 0.
#pragma once

#include <cstdint>

#include "toolbox/graphics/quickdraw.h"

struct DocumentWindow;

constexpr int kProgressPhaseCount = 16;
constexpr int16_t kProgressBarWidth = 200;

// The window whose recognition is running, or null: without one every
// progress call returns at once. A new target starts with no phase.
void SetProgressTarget(DocumentWindow* doc);
DocumentWindow* ProgressTarget();

// The phase's name from string list 129 (phase + 1) followed by the
// printf-style detail.
void SetProgressPhase(int16_t phase, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The phase with " : <pages> n/total" (no detail when total is below 2),
// then the bar for n of total.
void ShowProgressPageCount(int16_t phase, long n, long total);
// Phase 12 with " : <items> n/total"; no bar.
void ShowProgressCount(long n, long total);
// The bar for n of total; it only grows until the next phase.
int16_t DrawProgressBar(long n, long total);
// The bar's length in pixels, -1 after a reset; the current phase, -1 none.
int16_t ProgressBarLength();
int16_t CurrentProgressPhase();

// The status band of a port rectangle: the vertical middle -18 to +14.
Rect GetProgressTextRect(const Rect& portRect);
// Lays the 16 phase cells out in the port rectangle and returns the
// picture size chosen: 48 pixels, smaller by a third while the rows do not
// fit, down to a single column.
int16_t LayoutProgressPhaseCells(const Rect& portRect, Rect cells[kProgressPhaseCount]);

// Fills the capture's and the driver's progress entries.
void InstallProgressServices();
