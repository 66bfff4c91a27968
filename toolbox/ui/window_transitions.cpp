// Every show and hide of a window's native window: at once, or sliding in
// from an edge, or fading. The step count follows the window's size and a
// speed factor that each animation corrects against the time it took, so
// that slow machines take fewer steps.
#include "toolbox/ui/window_transitions.h"

#include <algorithm>
#include <cmath>

#include "toolbox/appearance/theme_values.h"
#include "toolbox/core/events.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/port_images.h"
#include "toolbox/ui/window_frame_definition.h"
#include "toolbox/ui/window_kinds.h"

double gTransitionSpeed = 1.0;

namespace {

constexpr int32_t kSpeedSettingTval = 2;
constexpr int16_t kSpeedSettingAbsent = 100;
constexpr int16_t kInvisible = 1000;

int16_t SpeedSetting() {
  int16_t value = kSpeedSettingAbsent;
  if (!GetThemeTval(kSpeedSettingTval, &value)) return kSpeedSettingAbsent;
  return std::clamp<int16_t>(value, 0, 100);
}

int16_t PortScale(const GrafPort* port) {
  if (port->picSave) return 1;
  const int16_t s = GetPortPixelScale(const_cast<GrafPtr>(port));
  return s >= 1 && s <= 256 ? s : 1;
}

// The native window at its structure's place, of size width x height
// (layer units), its left edge moved so that its right edge stays when
// growing leftwards.
void SetNativeSize(ToolboxWindow* window, int32_t width, int32_t height, bool fromRight) {
  const int32_t scale = ScreenDivisor();
  const Rect& s = window->strucBox;
  const int32_t left = fromRight ? s.right - width : s.left;
  const PlatformWindowSystemOps* system = PlatformWindowSystem();
  system->MoveWindow(window->hwnd, left * scale, s.top * scale, width * scale, height * scale);
  system->ShowWindow(window->hwnd, true);
}

// The slide's moving dimension from 1 (or the full size) to the full size
// (or 1 from the top, 0 from the sides); returns the work amount.
double Slide(ToolboxWindow* window, int16_t kind, bool show, double planned) {
  GrafPtr port = &window->record.port;
  const int16_t scale = PortScale(port);
  const int32_t width = port->dibWidth / scale, height = port->dibHeight / scale;
  const double work = 5.0 * width * height;
  const int32_t steps = SlideStepCount(planned, gTransitionSpeed, width, height, scale);
  const bool vertical = kind == kTransitionFromTop, fromRight = kind == kTransitionFromRight;
  const int32_t full = vertical ? height : width;
  const double start = show ? 1 : full;
  const double end = show ? full : (vertical ? 1 : 0);
  const double step = (end - start) / steps;
  Rect whole = port->portRect;
  OffsetRect(&whole, int16_t(-whole.left), int16_t(-whole.top));
  ComposeSeeThroughRect(&whole, window);
  const auto place = [&](int32_t x) {
    if (vertical) SetNativeSize(window, width, x, false);
    else SetNativeSize(window, x, height, fromRight);
  };
  place(int32_t(start));
  window->animating = 1;
  for (int32_t i = 1; i <= steps; ++i) {
    const int32_t x = i == steps ? int32_t(end) : int32_t(start + step * i);
    place(x);
    if (vertical) BlitWindowImage(window, 0, 0, int16_t(width), int16_t(x), 0, int16_t(height - x), true);
    else if (kind == kTransitionFromLeft) BlitWindowImage(window, 0, 0, int16_t(x), int16_t(height), int16_t(width - x), 0, true);
    else BlitWindowImage(window, 0, 0, int16_t(x), int16_t(height), 0, 0, true);
    PumpMessages(false);
  }
  window->animating = 0;
  place(int32_t(end));
  PumpMessages(false);
  BlitWindowImage(window, 0, 0, int16_t(width), int16_t(height), 0, 0, window->transparency == 0);
  const Rect native = {0, 0, int16_t(window->strucBox.bottom - window->strucBox.top),
                       int16_t(window->strucBox.right - window->strucBox.left)};
  InvalidateNativeRect(window->hwnd, &native);
  return work;
}

// The port's transparency from invisible to its own for a show, from its
// own to invisible for a hide; returns the work amount.
double Fade(ToolboxWindow* window, bool show, double planned) {
  GrafPtr port = &window->record.port;
  const int16_t scale = PortScale(port);
  const int32_t width = port->dibWidth / scale, height = port->dibHeight / scale;
  const double work = double((width * height) / 10);
  const int32_t steps = FadeStepCount(planned, gTransitionSpeed, width, height, scale);
  int16_t own = window->transparency;
  // A window faded out comes back at the transparency it had before,
  // not at the invisible one the fade left.
  if (show && own == kInvisible && window->fadedOutFrom >= 0) own = window->fadedOutFrom;
  window->fadedOutFrom = show ? -1 : own;
  const int16_t from = show ? kInvisible : own, to = show ? own : kInvisible;
  const int16_t value = window->transitionValue;
  GrafPtr previous = GetPort();
  SetPort(port);
  Rect whole = port->portRect;
  OffsetRect(&whole, int16_t(-whole.left), int16_t(-whole.top));
  SetPortBackingStore(port, from);
  ComposeSeeThroughRect(&whole, window);
  PlatformWindowSystem()->ShowWindow(window->hwnd, true);
  for (int32_t i = 1; i <= steps; ++i) {
    SetPortBackingStore(port, int16_t(from + (to - from) * i / steps));
    ComposeSeeThroughRect(&whole, window);
    SetPortTransitionValue(port, int16_t(show ? value * i / steps : value - value * i / steps));
    BlitWindowImage(window, 0, 0, int16_t(width), int16_t(height), 0, 0, window->transparency == 0);
    PumpMessages(false);
  }
  SetPortBackingStore(port, to);
  SetPortTransitionValue(port, value);
  const int16_t* m = port->frameInsets;  // top, left, bottom, right
  AddDirtyRect(port, int16_t(whole.left - m[1]), int16_t(whole.top - m[0]), int16_t(whole.right + m[3] - 1),
               int16_t(whole.bottom + m[2] - 1));
  if (GetPort() != previous) SetPort(previous);
  return work;
}

}  // namespace

double TransitionPlannedTime(int16_t duration, int16_t speedSetting) {
  const double f = std::min(20.0 / (duration <= 0 ? 1 : duration), 3.0);
  const double v = speedSetting;
  const double s = v > 50 ? 1 - (v - 50) * 0.75 * 0.02 : (50 - v) * 3 * 0.02 + 1;
  return s * f;
}

int32_t SlideStepCount(double planned, double speed, int32_t width, int32_t height, int16_t scale) {
  const double work = 5.0 * width * height;
  const double n = planned / (speed * (0.0001 + work * scale * 0.000000001));
  return n >= 1 ? int32_t(std::min(n, 1e6)) : 1;
}

int32_t FadeStepCount(double planned, double speed, int32_t width, int32_t height, int16_t scale) {
  const double work = double((int64_t(width) * height) / 10);
  const double n = planned / (speed * (0.0001 + std::pow(work * scale, 1.3) * 0.00000001));
  return n >= 1 ? int32_t(std::min(n, 1e6)) : 1;
}

double CalibratedSpeed(double speed, uint32_t elapsedTicks, double planned) {
  const double p = planned == 0 ? 0.01 : planned;
  const double ratio = std::clamp((double(elapsedTicks) + 1) / 60 / p, 0.75, 1.25);
  return speed * ratio;
}

void ShowHideNativeWindow(ToolboxWindow* window, bool show) {
  if (!window || window == kFrontOfAll) return;
  GrafPtr port = &window->record.port;
  SetPortEnsureDIB(port);
  if (window->windowDefProc) window->windowDefProc(window->procID, window, wDraw, 0);
  if (window->noTransition || !window->hwnd) {
    ShowNativeWindowNow(window, show);
    PumpMessages(false);
    return;
  }
  const int16_t kind = show ? window->showTransition : window->hideTransition;
  const int16_t duration = show ? window->showDuration : window->hideDuration;
  const double planned = TransitionPlannedTime(duration, SpeedSetting());
  const uint32_t start = TickCount();
  double work = 0;
  switch (kind) {
    case kTransitionFromTop:
    case kTransitionFromLeft:
    case kTransitionFromRight:
      work = Slide(window, kind, show, planned);
      break;
    case kTransitionFade:
      work = Fade(window, show, planned);
      break;
    default:
      if (show) ShowNativeWindowNow(window, true);
      break;
  }
  if (work > 0) gTransitionSpeed = CalibratedSpeed(gTransitionSpeed, TickCount() - start, planned);
  if (!show) ShowNativeWindowNow(window, false);
  PumpMessages(false);
}
