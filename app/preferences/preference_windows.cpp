/*
 * Backs the window operations with plain memory when there are no windows: each window reports
 * itself closed, and a rectangle stored for one is what a later read returns, starting from all
 * zeros.
 */
#include "app/preferences/preference_windows.h"

namespace {

Rect gRememberedAreas[kPreferenceWindowCount] = {};

bool NeverOpen(PreferenceWindow) { return false; }
void NoWindow(PreferenceWindow) {}
void GetRemembered(PreferenceWindow window, Rect* area) {
  *area = gRememberedAreas[static_cast<int>(window)];
}
void SetRemembered(PreferenceWindow window, const Rect* area) {
  gRememberedAreas[static_cast<int>(window)] = *area;
}

}  // namespace

const PreferenceWindowOps kHeadlessPreferenceWindowOps = {NeverOpen, NoWindow, NoWindow,
                                                          GetRemembered, SetRemembered};
PreferenceWindowOps gPreferenceWindowOps = kHeadlessPreferenceWindowOps;
