/*
 * Shows the progress of one recognition, either drawn in a document window or, for a batch target,
 * printed as text lines. SetProgressTarget chooses the window and has to come before the phase
 * calls, which do nothing without one. Entering phase 0 computes the picture cells kept in
 * gProgress; later phases animate within those cells. Drawing is bracketed by a switch to the
 * target's port and back to the caller's.
 */
#include "app/shell/progress_window.h"

#include <algorithm>
#include <string>

#include "app/shell/document_window.h"
#include "app/shell/application_startup.h"
#include "pdfcapture/capture.h"
#include "platform/clock_table.h"
#include "recognition/command_line.h"
#include "recognition/result_export.h"
#include "recognition/signal_files.h"
#include "recognition/window_hooks.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/fonts.h"

namespace {

// Picture rows: a phase still ahead, the current phase, a phase done.
constexpr int kRowAhead = 4, kRowCurrent = 5, kRowDone = 6;

// The target is borrowed and nothing here deletes it. The cells stay empty until phase 0 lays them
// out, and later phases use them as they were then.
struct ProgressState {
  DocumentWindow* target = nullptr;
  Rect cells[kProgressPhaseCount] = {};
};
ProgressState gProgress;

void Inset(Rect* r, int dh, int dv) {
  *r = {int16_t(r->top + dv), int16_t(r->left + dh), int16_t(r->bottom - dv), int16_t(r->right - dh)};
}

bool IsBatchTarget() { return gProgress.target && gProgress.target->batch; }

// The debug switch in a batch that exports anything but page images: the
// drawing is left out so that the page bitmaps stay clean.
bool DrawingLeftOut() {
  return DebugSwitchOn(kDebugMode) && BatchExportActive && BatchExportKind != kExportBmp;
}

GrafPtr TargetPort() { return gProgress.target ? gProgress.target->window->port : nullptr; }

// Waits the ticks of an interactive window's animation; a batch never waits.
void WaitInWindow(uint32_t ticks) {
  if (IsBatchTarget()) return;
  const uint32_t start = TickCount();
  while (TickCount() - start < ticks) PlatformClock()->Sleep(5);
}

const RGBColor& InterfaceColor(int entry) {
  static const RGBColor kBlack = {0, 0, 0};
  return InterfaceColors ? InterfaceColors[entry] : kBlack;
}

void EraseWithColor(const Rect& r, const RGBColor& color) {
  RGBBackColor(&color);
  EraseRect(&r);
}

// The window's background under a rectangle; the skinned background comes
// with the picture tables.
void RestoreProgressBackground(const Rect& r) {
  RGBBackColorValues(0xFFFF, 0xFFFF, 0xFFFF);
  EraseRect(&r);
}

// A placeholder phase picture until the skin pictures exist: a square in
// the row's shade.
void DrawPhasePicture(int phase, int row, const Rect& cell) {
  static const RGBColor kShades[] = {{0xD000, 0xE800, 0xD800}, {0x3900, 0x8B00, 0x5900}, {0x9100, 0xD200, 0xA700}};
  Rect picture = cell;
  Inset(&picture, 8, 8);
  EraseWithColor(picture, kShades[row - kRowAhead]);
}

// The new phase's picture grows while the previous one shrinks into the
// row of phases done.
void AnimateProgressPhase(int16_t previous, int16_t phase) {
  Rect grown = phase >= 0 && phase < kProgressPhaseCount ? gProgress.cells[phase] : Rect{};
  Rect oldPicture{}, oldErase{};
  // The old picture starts 12 pixels larger on each side, the size at which its own growth ended,
  // and loses 2 in each of 6 steps, so it ends exactly on its cell.
  if (previous >= 0) {
    oldPicture = gProgress.cells[previous];
    Inset(&oldPicture, -12, -12);
    oldErase = gProgress.cells[previous];
    Inset(&oldErase, -10, -22);
  }
  for (int step = 0; step < 12; ++step) {
    if (phase >= 0 && phase < kProgressPhaseCount) {
      Inset(&grown, -1, -1);
      RestoreProgressBackground(grown);
      DrawPhasePicture(phase, kRowCurrent, grown);
    }
    if (previous >= 0 && step < 6) {
      RestoreProgressBackground(oldErase);
      Inset(&oldPicture, 2, 2);
      Inset(&oldErase, 2, 2);
      DrawPhasePicture(previous, step < 3 ? kRowCurrent : kRowDone, oldPicture);
    }
    WaitInWindow(1);
  }
}

void LayoutProgressPhases(GrafPtr port) {
  LayoutProgressPhaseCells(port->portRect, gProgress.cells);
  RestoreProgressBackground(port->portRect);
  for (int phase = 0; phase < kProgressPhaseCount; ++phase) DrawPhasePicture(phase, kRowAhead, gProgress.cells[phase]);
}

// The picture row of a new phase: the first lays the pictures out.
void ShowPhasePicture(int16_t previous, int16_t phase) {
  GrafPtr port = TargetPort();
  if (!port) return;
  GrafPtr saved = GetPort();
  SetPort(port);
  if (phase == 0) {
    LayoutProgressPhases(port);
    // Everything was just redrawn as ahead, so there is no earlier picture to shrink.
    previous = -1;
  }
  if (!DrawingLeftOut()) AnimateProgressPhase(previous, phase);
  SetPort(saved);
}

void DrawProgressStatusText(const std::string& text) {
  GrafPtr port = TargetPort();
  if (!port) return;
  GrafPtr saved = GetPort();
  SetPort(port);
  Rect band = GetProgressTextRect(port->portRect);
  TextFont(20);
  TextSize(30);
  TextFace(3);
  // The text is measured and drawn in steps the port's calls take.
  const int16_t count = int16_t(std::min<size_t>(text.size(), 32000));
  const int16_t width = TextWidth(text.data(), 0, count, false);
  const int16_t x = int16_t((band.left + band.right - width) / 2);
  const int16_t y = int16_t(band.bottom - 8);
  Rect grown = band;
  Inset(&grown, -1, -1);
  RestoreProgressBackground(grown);
  static constexpr struct { int16_t dx, dy; int color; } kLayers[] = {{3, 2, 10}, {2, 1, 11}, {1, 1, 12}, {0, 0, 13}};
  for (const auto& layer : kLayers) {
    RGBForeColor(&InterfaceColor(layer.color));
    MoveTo(int16_t(x + layer.dx), int16_t(y + layer.dy));
    DrawText(text.data(), 0, count);
  }
  SetPort(saved);
}

// Reached through the recognition's hook; sets both at once so that the progress and the document
// being recognised name the same window.
void RecognisedWindow(DocumentWindow* doc) {
  SetProgressTarget(doc);
  SetDocumentBeingRecognised(doc);
}

}  // namespace

void SetProgressTarget(DocumentWindow* doc) {
  gProgress.target = doc;
  ResetProgressPhase();
}

DocumentWindow* ProgressTarget() { return gProgress.target; }

void ShowPhaseLineInWindow(int16_t previousPhase, int16_t phase, const char* line) {
  if (!gProgress.target) return;
  if (IsBatchTarget()) {
    if (gLogSettings.verbosity > 0) SignalPrintf("%s\n", line);
    return;
  }
  // The picture comes first because phase 0 erases the whole port, which would wipe out a line
  // already drawn.
  if (phase != previousPhase) ShowPhasePicture(previousPhase, phase);
  DrawProgressStatusText(line);
}

void ShowPhaseBarInWindow(int16_t length, bool pause) {
  if (!gProgress.target || DrawingLeftOut()) return;
  GrafPtr port = TargetPort();
  // A negative length draws no bar but still allows the pause. Otherwise length is the number of
  // filled pixels, so 0 leaves the bar empty.
  if (length >= 0 && port) {
    GrafPtr saved = GetPort();
    SetPort(port);
    const Rect band = GetProgressTextRect(port->portRect);
    const int16_t middle = int16_t((band.left + band.right) / 2);
    const Rect bar = {int16_t(band.bottom + 16), int16_t(middle - kProgressBarWidth / 2), int16_t(band.bottom + 32),
                      int16_t(middle + kProgressBarWidth / 2)};
    const Rect filled = {bar.top, bar.left, bar.bottom, int16_t(bar.left + length)};
    const Rect empty = {bar.top, filled.right, bar.bottom, bar.right};
    EraseWithColor(filled, InterfaceColor(14));
    EraseWithColor(empty, InterfaceColor(15));
    Rect frame = bar;
    Inset(&frame, -2, -2);
    RGBForeColor(&InterfaceColor(16));
    FrameRect(&frame);
    SetPort(saved);
  }
  if (pause) WaitInWindow(2);
}

// A band 32 pixels high around the middle: a port from 0 to 480 gives 222 to 254, a text baseline
// at 246 and a bar from 270 to 286.
Rect GetProgressTextRect(const Rect& portRect) {
  const int16_t middle = int16_t((portRect.top + portRect.bottom) / 2);
  return {int16_t(middle - 18), portRect.left, int16_t(middle + 14), portRect.right};
}

// Tries picture sizes from 48 downwards until the rows below the text fit, then fills the cells
// row by row and returns the size.
int16_t LayoutProgressPhaseCells(const Rect& portRect, Rect cells[kProgressPhaseCount]) {
  const int w = portRect.right - portRect.left;
  const int top = (portRect.top + portRect.bottom) / 2 + 80;
  int s = 48, c = 1, g = 0;
  for (;;) {
    // m is how many pictures fit with 16 pixels between them, and adding 15 rounds the division of
    // 16 up: a width of 640 at s = 48 gives m = 10 and (10 + 15) / 10 = 2, so c is half the phase
    // count.
    const int m = std::max(1, w / (s + 16));
    c = kProgressPhaseCount / ((m + 15) / m);
    const int rows = (c + 15) / c;
    g = (w - s * c) / c;
    // The last row has to end more than 48 pixels above the bottom; otherwise the size drops by a
    // third, to 32, 21 and so on. The tests on c and s end the loop in a port too small for a fit.
    if (top + rows * (s + 36) - 36 < portRect.bottom - 48 || c < 2 || s < 3) break;
    s = 2 * s / 3;
  }
  int x = portRect.left + g / 2, y = top;
  for (int phase = 0; phase < kProgressPhaseCount; ++phase) {
    if (phase > 0 && phase % c == 0) {
      y += s + 36;
      x = portRect.left + g / 2;
    }
    // Each cell is 8 pixels larger than its picture on every side, the margin DrawPhasePicture
    // takes off again.
    cells[phase] = {int16_t(y - 8), int16_t(x - 8), int16_t(y + s + 8), int16_t(x + s + 8)};
    x += s + g;
  }
  return int16_t(s);
}

void InstallProgressServices() { gRecognitionWindowHooks.SetRecognisedWindow = RecognisedWindow; }
