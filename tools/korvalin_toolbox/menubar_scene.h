// The scene "menubar": the test bar of the tool's resources ('MBAR' 1000)
// across the frame's top, title 1002 highlighted.
#pragma once

#include <cstdint>

// Loads and draws the bar; false, with a message, when the tool's resource
// file or its bar cannot be loaded. Prints "bar HEIGHT", then "title ID
// LEFT RIGHT" per title (frame pixels, right excluded).
bool OpenMenuBarScene(int32_t scale);
void CloseMenuBarScene();
