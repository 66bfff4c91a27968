// A mouse scripted over fake time for the palette pop-ups: each step, from
// its millisecond on, holds the button down or up and puts the mouse on a
// point, or on a cell of the pop-up open at a depth (0 the first, 1 the one
// nested in it), found from where that pop-up was placed. The pop-ups are
// offscreen ports whose bounds are kept.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "recognition/palettes/palettes.h"
#include "recognition/window_hooks.h"
#include "tests/toolbox_core/events_fake_platform.h"

struct MouseStep {
  uint64_t at;
  bool down;
  int depth;  // -1: the point; else the pop-up holding the cell
  int16_t cell;
  Point where;
};

inline MouseStep At(uint64_t at, bool down, Point where) { return MouseStep{at, down, -1, 0, where}; }
inline MouseStep OnCell(uint64_t at, bool down, int depth, int16_t cell) {
  return MouseStep{at, down, depth, cell, Point{0, 0}};
}

struct OpenedPopUp {
  Rect bounds;
  GrafPtr port;
  bool closed;
};

class ScriptedPaletteMouse {
 public:
  ScriptedPaletteMouse() {
    saved_ = gRecognitionWindowHooks;
    self_ = this;
    gRecognitionWindowHooks.OpenPopUpWindow = Open;
    gRecognitionWindowHooks.ClosePopUpWindow = Close;
  }
  ~ScriptedPaletteMouse() {
    FakePlatform::afterSleep = nullptr;
    gRecognitionWindowHooks = saved_;
    self_ = nullptr;
  }
  ScriptedPaletteMouse(const ScriptedPaletteMouse&) = delete;
  ScriptedPaletteMouse& operator=(const ScriptedPaletteMouse&) = delete;

  // The palettes at each depth, to find their cells.
  void Run(std::vector<MouseStep> steps, std::vector<CorrectionPalette*> palettes) {
    steps_ = std::move(steps);
    palettes_ = std::move(palettes);
    start_ = FakePlatform::milliseconds;
    Apply();
    FakePlatform::afterSleep = [] { self_->Apply(); };
  }

  FakePlatform clock;
  // The document window's global rectangle the pop-ups are handed.
  Rect window = kOpenWindowRect;
  std::vector<OpenedPopUp> opened;

 private:
  void Apply() {
    for (const MouseStep& step : steps_) {
      if (FakePlatform::milliseconds - start_ < step.at) break;
      gMouseButtonState = step.down ? 1 : 0;
      if (step.depth < 0) {
        gGlobalMouse = step.where;
        continue;
      }
      const OpenedPopUp* popUp = Innermost(step.depth);
      if (!popUp || step.depth >= int(palettes_.size())) continue;
      Rect cell = GetPaletteCellRect(palettes_[size_t(step.depth)], step.cell);
      gGlobalMouse = Point{static_cast<int16_t>(popUp->bounds.top + (cell.top + cell.bottom) / 2),
                           static_cast<int16_t>(popUp->bounds.left + (cell.left + cell.right) / 2)};
    }
  }
  // The open pop-up at that depth: the nth of those still open.
  const OpenedPopUp* Innermost(int depth) {
    int seen = 0;
    for (const OpenedPopUp& popUp : opened)
      if (!popUp.closed && seen++ == depth) return &popUp;
    return nullptr;
  }
  static GrafPtr Open(const Rect& bounds) {
    GrafPtr port = HeadlessRecognitionWindowHooks().OpenPopUpWindow(bounds);
    self_->opened.push_back(OpenedPopUp{bounds, port, false});
    return port;
  }
  static void Close(GrafPtr port) {
    for (OpenedPopUp& popUp : self_->opened)
      if (popUp.port == port && !popUp.closed) popUp.closed = true;
    HeadlessRecognitionWindowHooks().ClosePopUpWindow(port);
  }

  static inline ScriptedPaletteMouse* self_ = nullptr;
  RecognitionWindowHooks saved_;
  std::vector<MouseStep> steps_;
  std::vector<CorrectionPalette*> palettes_;
  uint64_t start_ = 0;
};
