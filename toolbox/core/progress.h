// The progress of a long operation, and the phases of a recognition, shown
// through the user interface's back-end (user_interface.h).
//
// Long operations: begins and ends nest, and only the outermost level owns
// the display, which appears one second after that level began. Headless,
// nothing shows and nothing is cancelled.
//
// A recognition: a status line for each phase (its name from string list 129
// and a detail such as a page count) and a bar of kProgressBarWidth pixels
// that only grows until the next phase. A line the same as the one before,
// in the same phase, is not shown again.
#pragma once

#include <cstdint>

// The bar is 16-bit: a larger maximum is scaled down to this.
constexpr int32_t kProgressBarMaximum = 32000;
// Ticks from the outermost begin to the display's appearance.
constexpr uint32_t kProgressDisplayDelay = 60;

// stage: as SetProgressWindowStage; owner: the window the operation works
// for (may be none).
void BeginProgress(int16_t stage, int64_t maximum, const void* owner);
void SetProgressMax(int64_t maximum, const void* owner);
void SetProgressText(const char* text, const void* owner);
void SetProgressWindowStage(int16_t stage);
// Moves the bar to position (showing the display once its delay has run
// out), without asking whether the user cancelled.
void SetProgressPosition(int64_t position);
// Moves the bar to position; true when the user cancelled, and from then on
// until the outermost level ends: the operation then stops.
bool ProgressCancelled(int64_t position);
void EndProgress(const void* owner);
// Levels now open; 0 when no operation shows progress.
int ProgressDepth();

constexpr int kProgressPhaseCount = 16;
constexpr int16_t kProgressBarWidth = 200;
// The string lists the lines are made of: the phase names (phase + 1), and
// the application's list with the words of the counts.
constexpr int16_t kProgressPhaseNameList = 129;
constexpr int16_t kProgressWordList = 1000;
constexpr int16_t kProgressPageCountWord = 76;
constexpr int16_t kProgressItemCountWord = 77;

// A new document's recognition: no phase yet, no bar, no line shown.
void ResetProgressPhase();
// The phase's name followed by the printf-style detail.
void SetProgressPhase(int16_t phase, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The phase's name alone.
void SetProgressPhase(int16_t phase);
// The phase with " : <pages> n/total" (no detail when total is below 2),
// then the bar for n of total.
void ShowProgressPageCount(int16_t phase, long n, long total);
// Phase 12 with " : <items> n/total"; no bar.
void ShowProgressCount(long n, long total);
// The bar for n of total; it only grows until the next phase.
void DrawProgressBar(long n, long total);
// The bar's length in pixels, -1 after a reset; the current phase, -1 none.
int16_t ProgressBarLength();
int16_t CurrentProgressPhase();
