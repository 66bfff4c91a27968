// theme gen --hand DIR: a theme drawn by hand in the Mac look (DRAWBYHAND
// 1) with its title-bar widget pictures "BTNx62-typeT-activeA.png" (close
// when modified, close, minimise, zoom; inactive, active, under the mouse,
// pressed), one line per picture, "NAME WxH".
#pragma once

// 0, or 1 with a message when the folder cannot take the theme.
int GenerateHandTheme(const char* folder);
