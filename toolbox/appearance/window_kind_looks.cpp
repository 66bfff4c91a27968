/*
 * Gives the look of a window by its kind number: how it opens and closes, its shadow and its
 * background brush. Transitions and shadows are sought in the current theme first, under the
 * kind's own id and then under the shared id -1. Failing that, a transition comes from a built-in
 * table and a shadow is all zeros, while brushes come from a built-in table alone. No state is
 * kept between calls.
 */
#include "toolbox/appearance/window_kind_looks.h"

#include <cstring>

#include <initializer_list>

#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/core/files.h"

namespace {

enum : int32_t { kNone = 0, kFromTop = 1, kFromLeft = 2, kFade = 7 };

// Both ends of the kind range are included.
struct BuiltInTransition {
  int16_t firstKind, lastKind;
  int32_t openEffect;
  int16_t openDuration;
  int32_t closeEffect;
  int16_t closeDuration;
  int16_t transparency;
};
constexpr BuiltInTransition kBuiltInTransitions[] = {
    {10, 10, kFromTop, 100, kNone, 100, 75},     {11, 11, kFromLeft, 200, kNone, 100, 75},
    {20, 20, kFromLeft, 200, kNone, 100, 75},    {12, 12, kFade, 100, kFade, 100, 75},
    {13, 13, kNone, 100, kNone, 100, 75},        {101, 102, kFromTop, 100, kFromTop, 100, 85},
    {103, 104, kFade, 200, kFade, 200, 0},       {105, 105, kFade, 100, kFade, 100, 200},
    {106, 106, kFade, 300, kFade, 300, 0},
};

struct KindBrush {
  int16_t firstKind, lastKind, brush;
};
constexpr KindBrush kKindBrushes[] = {
    {10, 13, kThemeBrushMenuBackground},
    {101, 102, kThemeBrushAlertBackground},
    {103, 103, kThemeBrushDialogBackground},
    {104, 104, kThemeBrushMovableModalBackground},
    {105, 105, kThemeBrushUtilityWindowBackground},
    {106, 106, kThemeBrushDocumentWindowBackground},
};
constexpr int16_t kDialogClass = 2;
constexpr int16_t kDocumentKind = 106;

// The kind's own item, else the item of every other kind (-1).
bool GetKindItem(int32_t tag, int16_t kind, void* record, Size size) {
  ThemeValues values = GetCurrentThemeValues();
  if (!values) return false;
  for (int32_t id : {int32_t(kind), int32_t(-1)}) {
    // Reset on each pass because the call overwrites it with the size it found. An item of another
    // size is refused, and the search goes on to -1. Both callers refill the whole record when
    // this returns false.
    Size found = size;
    if (GetCollectionItem(values, tag, id, &found, record) == noErr && found == size) return true;
  }
  return false;
}

}  // namespace

OSErr GetWindowTransition(int16_t kind, WindowTransition* transition) {
  if (!transition) return paramErr;
  if (GetKindItem(kThemeTransitionTag, kind, transition, sizeof *transition)) return noErr;
  *transition = WindowTransition{kNone, 100, kNone, 100, 0, 0};
  for (const BuiltInTransition& row : kBuiltInTransitions) {
    // A kind in no row keeps the plain default above: no effect, durations of 100. The rows do not
    // overlap, so at most one applies.
    if (kind < row.firstKind || kind > row.lastKind) continue;
    *transition = WindowTransition{row.openEffect, row.openDuration, row.closeEffect, row.closeDuration,
                                   row.transparency, 0};
  }
  return noErr;
}

bool GetWindowShadow(int16_t kind, WindowShadow* shadow) {
  if (!shadow) return false;
  if (GetKindItem(kThemeShadowTag, kind, shadow, sizeof *shadow)) return true;
  // False still leaves a usable record, cleared to zeros, unless the pointer was null.
  std::memset(shadow, 0, sizeof *shadow);
  return false;
}

int16_t WindowKindBrush(int16_t kind, int16_t windowClass) {
  // Must come before the table, whose row for 106 would give the document brush to a dialog too. A
  // kind in no row gets 0.
  if (kind == kDocumentKind && windowClass == kDialogClass) return kThemeBrushDialogBackground;
  for (const KindBrush& row : kKindBrushes)
    if (kind >= row.firstKind && kind <= row.lastKind) return row.brush;
  return 0;
}
