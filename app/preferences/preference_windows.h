// The windows whose open state and rectangle the preferences file carries:
// the mixer, karaoke, virtual keyboard and annotation palette windows and
// the log window. Each window module keeps its own state and installs its
// functions here; until then the headless table remembers the rectangles
// and never opens a window.
#pragma once

#include "toolbox/core/quickdraw_types.h"

enum class PreferenceWindow { kMixer, kKaraoke, kVirtualKeyboard, kAnnotations, kLogWindow };
constexpr int kPreferenceWindowCount = 5;

struct PreferenceWindowOps {
  bool (*IsOpen)(PreferenceWindow window);
  void (*Open)(PreferenceWindow window);
  void (*Close)(PreferenceWindow window);
  // The window's current rectangle, or the remembered one while it is closed.
  void (*GetArea)(PreferenceWindow window, Rect* area);
  // The rectangle the window takes when it opens next.
  void (*SetArea)(PreferenceWindow window, const Rect* area);
};
extern PreferenceWindowOps gPreferenceWindowOps;
// The headless table, to put back after a test.
extern const PreferenceWindowOps kHeadlessPreferenceWindowOps;
