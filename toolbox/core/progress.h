// The progress of a long operation: begins and ends nest, and only the
// outermost level owns the display, which appears one second after that
// level began. The display is a table of functions installed by the
// window layer; the headless default shows nothing and is never
// cancelled, and a test installs one that presses cancel.
#pragma once

#include <cstdint>

struct ProgressDisplayOps {
  void (*Show)();
  void (*Close)();
  // The bar: value of maximum, the maximum at most kProgressBarMaximum.
  void (*SetBar)(int32_t value, int32_t maximum);
  void (*SetText)(const char* text);
  // The stage message: entry stage of the progress stages (none for 0).
  void (*SetStage)(int16_t stage);
  // True when the user pressed cancel and confirmed the stop question.
  bool (*CancelPressed)();
};

const ProgressDisplayOps* ProgressDisplay();
// Installs another display; null puts the headless one back. Returns the
// previous one.
const ProgressDisplayOps* SetProgressDisplay(const ProgressDisplayOps* ops);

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
// out); true when the user cancelled, and from then on until the outermost
// level ends: the operation then stops.
bool ProgressCancelled(int64_t position);
void EndProgress(const void* owner);
// Levels now open; 0 when no operation shows progress.
int ProgressDepth();
