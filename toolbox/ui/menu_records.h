// Menu records as the window list reaches them. Stand-in until menus are
// built: no menu has a title field.
#pragma once

#include "toolbox/ui/window_list.h"

using MenuHandle = MenuRecord**;
// The menu's 256-byte UTF-8 title field; null for no menu.
char* MenuTitleField(MenuHandle menu);
