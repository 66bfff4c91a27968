/*
 * Turns the horizontal layout preference into two opposite page view switches, exactly one being
 * set.
 */
#include "app/preferences/page_presentation.h"

#include "engine/layout/page_view.h"

void SetPageViewFromPreferences(const Preferences* preferences) {
  const bool sideBySide = preferences->horizontalLayout != 0;
  gPageViewWindow.verticalStacking = sideBySide ? 0 : 1;
  gPageViewWindow.facingPages = sideBySide ? 1 : 0;
}
