/*
 * Tracks nested progress operations and turns them into calls on the table that UserInterface()
 * returns. With a full set of level routines in that table, each level is forwarded to them;
 * without it, nested begins collapse into the outermost one and the dialog opens after a delay. A
 * separate record holds the current phase, its text and its bar length, so that a repeated line or
 * a bar that has not grown is left out. BeginProgress must come before the setters and the cancel
 * test, which do nothing at depth 0, and needs a matching EndProgress before the progress record
 * is cleared.
 */
#include "toolbox/core/progress.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "toolbox/core/events.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/user_interface.h"

namespace {

struct Progress {
  int depth;
  uint32_t began;  // ticks at the outermost begin
  bool shown;
  bool cancelled;
  int64_t maximum;
};
Progress gProgress{};

// Opens the dialog at most once per outermost operation, when a position is reported after the
// delay. An operation that ends sooner never shows it.
void ShowWhenDue() {
  if (!gProgress.shown && TickCount() - gProgress.began >= kProgressDisplayDelay) {
    gProgress.shown = true;
    UserInterface()->ShowProgress();
  }
}

struct PhaseLines {
  int16_t phase = -1;
  // -1 means that no bar has been drawn in this phase, which differs from 0, an empty bar already
  // drawn.
  int16_t barLength = -1;
  std::string line;  // the last line shown
};
PhaseLines gPhase;

constexpr int16_t kCountPhase = 12;

std::string FormatText(const char* format, va_list arguments) {
  // vsnprintf uses up its argument list, so the measuring pass runs on a copy and the writing pass
  // on the original. The extra byte holds the terminating zero, which the last resize drops.
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  std::string text(size_t(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  text.resize(size_t(length));
  return text;
}

void StatusLine(int16_t phase, const std::string& detail) {
  const std::string line = std::string(InterfaceString(kProgressPhaseNameList, int16_t(phase + 1))) + detail;
  const int16_t previous = gPhase.phase;
  if (phase != previous) {
    gPhase.barLength = -1;
    // With barLength at -1, a length of 0 counts as growth, so this sends an empty bar, with the
    // pause set, ahead of the new phase's text.
    DrawProgressBar(0, 1);
    // A phase past the named ones is remembered as -1, so the next call with it counts as a change
    // again and restarts the bar.
    gPhase.phase = phase < kProgressPhaseCount ? phase : -1;
  } else if (line == gPhase.line) {
    return;
  }
  gPhase.line = line;
  UserInterface()->ShowPhaseLine(previous, phase, line.c_str());
}

std::string CountDetail(int16_t word, long n, long total) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " %ld/%ld", n, total);
  return std::string(" : ") + InterfaceString(kProgressWordList, word) + numbers;
}

// The application's back-end keeps the levels in its progress dialog;
// the count here stays, for ProgressDepth and the sticky cancel.
const UserInterfaceOps* LevelsKeeper() {
  // All six routines or none: a table with some of them missing is treated as having no levels.
  const UserInterfaceOps* ui = UserInterface();
  return ui->BeginProgressLevel && ui->SetProgressLevelMax && ui->SetProgressLevelText && ui->SetProgressLevelValue &&
                 ui->ProgressLevelCancelled && ui->EndProgressLevel
             ? ui
             : nullptr;
}

}  // namespace

void BeginProgress(int16_t stage, int64_t maximum, const void*) {
  if (const UserInterfaceOps* keeper = LevelsKeeper()) {
    // The outermost begin replaces the whole record, which drops an earlier operation's cancel.
    // Inner begins raise just the depth, so a cancel holds through all nested levels.
    if (gProgress.depth++ == 0) gProgress = Progress{1, TickCount(), false, false, maximum};
    keeper->BeginProgressLevel(stage, maximum);
    return;
  }
  if (gProgress.depth++ > 0) return;
  gProgress = Progress{1, TickCount(), false, false, maximum};
  UserInterface()->SetProgressStage(stage);
}

void SetProgressMax(int64_t maximum, const void*) {
  if (gProgress.depth == 0) return;
  gProgress.maximum = maximum;
  if (const UserInterfaceOps* keeper = LevelsKeeper()) keeper->SetProgressLevelMax(maximum);
}

void SetProgressText(const char* text, const void*) {
  if (gProgress.depth == 0) return;
  if (const UserInterfaceOps* keeper = LevelsKeeper())
    keeper->SetProgressLevelText(text ? text : "");
  else
    UserInterface()->SetProgressText(text ? text : "");
}

void SetProgressWindowStage(int16_t stage) {
  if (gProgress.depth > 0) UserInterface()->SetProgressStage(stage);
}

void SetProgressPosition(int64_t position) {
  if (gProgress.depth == 0) return;
  if (const UserInterfaceOps* keeper = LevelsKeeper()) {
    keeper->SetProgressLevelValue(position);
    return;
  }
  ShowWhenDue();
  if (!gProgress.shown) return;
  int64_t maximum = gProgress.maximum > 0 ? gProgress.maximum : 1;
  // Clamps the position into 0 to maximum; a maximum of 0 or less has become 1 above.
  int64_t value = position < 0 ? 0 : position > maximum ? maximum : position;
  // Large ranges are scaled down before the narrowing to 32 bits. With a maximum of four times
  // kProgressBarMaximum, a position halfway along becomes half of kProgressBarMaximum.
  if (maximum > kProgressBarMaximum) {
    value = value * kProgressBarMaximum / maximum;
    maximum = kProgressBarMaximum;
  }
  UserInterface()->SetProgressBar(static_cast<int32_t>(value), static_cast<int32_t>(maximum));
}

bool ProgressCancelled(int64_t position) {
  if (gProgress.depth == 0) return false;
  if (const UserInterfaceOps* keeper = LevelsKeeper()) {
    // Once stopped, the question is not asked again.
    if (!gProgress.cancelled && keeper->ProgressLevelCancelled(position)) gProgress.cancelled = true;
    return gProgress.cancelled;
  }
  // The position goes out before the question is asked, so polling for a cancel also moves the bar
  // and opens the dialog when due.
  SetProgressPosition(position);
  if (!gProgress.cancelled && UserAskedToStop()) gProgress.cancelled = true;
  return gProgress.cancelled;
}

void EndProgress(const void*) {
  if (gProgress.depth == 0) return;
  if (const UserInterfaceOps* keeper = LevelsKeeper()) {
    keeper->EndProgressLevel();
    if (--gProgress.depth == 0) gProgress = Progress{};
    return;
  }
  if (--gProgress.depth > 0) return;
  // Closes the dialog only if ShowWhenDue opened it, since a short operation has none.
  if (gProgress.shown) UserInterface()->CloseProgress();
  gProgress = Progress{};
}

int ProgressDepth() { return gProgress.depth; }

void ResetProgressPhase() { gPhase = PhaseLines{}; }

void SetProgressPhase(int16_t phase, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string detail = FormatText(format, arguments);
  va_end(arguments);
  StatusLine(phase, detail);
}

void SetProgressPhase(int16_t phase) { StatusLine(phase, std::string()); }

void ShowProgressPageCount(int16_t phase, long n, long total) {
  // A total below 2 leaves the count out of the line, though the bar is still drawn.
  StatusLine(phase, total < 2 ? std::string() : CountDetail(kProgressPageCountWord, n, total));
  DrawProgressBar(n, total);
}

void ShowProgressCount(long n, long total) { StatusLine(kCountPhase, CountDetail(kProgressItemCountWord, n, total)); }

void DrawProgressBar(long n, long total) {
  // The first bar of a phase, and a bar completed in one step, are paused
  // on so that the person sees them.
  const bool pause = gPhase.barLength < 0 || (n == 1 && total == 1 && gPhase.barLength != kProgressBarWidth);
  int16_t grown = -1;
  if (total != 0) {
    // Capping n at total stops the bar at full width, and the 128-bit product cannot overflow.
    // With n 3 and total 4 the length is three quarters of kProgressBarWidth, rounded down.
    const __int128 length = __int128(std::min(n, total)) * kProgressBarWidth / total;
    // The bar never shrinks within a phase: a shorter or equal length leaves grown at -1.
    if (length > gPhase.barLength) grown = gPhase.barLength = int16_t(std::min<__int128>(length, kProgressBarWidth));
  }
  if (grown >= 0 || pause) UserInterface()->ShowPhaseBar(grown, pause);
}

int16_t ProgressBarLength() { return gPhase.barLength; }
int16_t CurrentProgressPhase() { return gPhase.phase; }
