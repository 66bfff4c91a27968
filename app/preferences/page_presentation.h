// The page presentation of the preferences, handed down to the engine's
// page views.
#pragma once

#include "app/preferences/preferences.h"

// One page below the other by default; the horizontal presentation puts
// the pages side by side in facing pairs, as the PDF view shows them.
// The window and the document's own switches stay as they are.
void SetPageViewFromPreferences(const Preferences* preferences);
