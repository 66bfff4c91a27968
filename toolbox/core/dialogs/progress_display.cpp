/*
 * Keeps one nested progress record and draws it through a replaceable table of display routines,
 * which starts as a set that shows nothing and never cancels. The outermost BeginProgress resets
 * the record, ProgressCancelled then moves the bar and polls for a stop, and the last matching
 * EndProgress closes the display if it was opened.
 */
#include "toolbox/core/progress.h"

#include "toolbox/core/events.h"

namespace {

void Nothing() {}
void NoBar(int32_t, int32_t) {}
void NoText(const char*) {}
void NoStage(int16_t) {}
bool NeverCancelled() { return false; }

const ProgressDisplayOps kHeadless = {Nothing, Nothing, NoBar, NoText, NoStage, NeverCancelled};
const ProgressDisplayOps* gDisplay = &kHeadless;

struct Progress {
  int depth;
  uint32_t began;  // ticks at the outermost begin
  bool shown;
  bool cancelled;
  int64_t maximum;
};
Progress gProgress{};

void ShowWhenDue() {
  if (!gProgress.shown && TickCount() - gProgress.began >= kProgressDisplayDelay) {
    gProgress.shown = true;
    gDisplay->Show();
  }
}

}  // namespace

const ProgressDisplayOps* ProgressDisplay() { return gDisplay; }

// Returns the table it replaces, so that the caller can put it back. Null selects the headless
// one, which keeps gDisplay usable without tests. The pointer itself is kept, so the table must
// outlive its use.
const ProgressDisplayOps* SetProgressDisplay(const ProgressDisplayOps* ops) {
  const ProgressDisplayOps* previous = gDisplay;
  gDisplay = ops ? ops : &kHeadless;
  return previous;
}

void BeginProgress(int16_t stage, int64_t maximum, const void*) {
  if (gProgress.depth++ > 0) return;
  gProgress = Progress{1, TickCount(), false, false, maximum};
  gDisplay->SetStage(stage);
}

void SetProgressMax(int64_t maximum, const void*) {
  if (gProgress.depth > 0) gProgress.maximum = maximum;
}

void SetProgressText(const char* text, const void*) {
  if (gProgress.depth > 0) gDisplay->SetText(text ? text : "");
}

void SetProgressWindowStage(int16_t stage) {
  if (gProgress.depth > 0) gDisplay->SetStage(stage);
}

// The display opens and the bar moves nowhere else, so an operation that never calls this stays
// invisible. A cancel sticks until the outermost end.
bool ProgressCancelled(int64_t position) {
  if (gProgress.depth == 0) return false;
  ShowWhenDue();
  if (gProgress.shown) {
    int64_t maximum = gProgress.maximum > 0 ? gProgress.maximum : 1;
    int64_t value = position < 0 ? 0 : position > maximum ? maximum : position;
    if (maximum > kProgressBarMaximum) {
      value = value * kProgressBarMaximum / maximum;
      maximum = kProgressBarMaximum;
    }
    gDisplay->SetBar(static_cast<int32_t>(value), static_cast<int32_t>(maximum));
  }
  if (!gProgress.cancelled && gDisplay->CancelPressed()) gProgress.cancelled = true;
  return gProgress.cancelled;
}

void EndProgress(const void*) {
  if (gProgress.depth == 0 || --gProgress.depth > 0) return;
  if (gProgress.shown) gDisplay->Close();
  gProgress = Progress{};
}

int ProgressDepth() { return gProgress.depth; }
