// Menu tracking as the window frames reach it. Stand-in until menu tracking
// is built: a pop-up menu is never shown and nothing is chosen.
#pragma once

#include <cstdint>

#include "toolbox/ui/menu_list.h"

// (menu id << 16) | item, 0 when nothing was chosen.
int32_t PopUpMenuSelect(MenuHandle menu, int16_t top, int16_t left, int16_t item);
