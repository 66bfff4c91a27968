// Drawing of an extended TextEdit record into its port: lines, caret,
// highlight and scrolling. Stand-ins that draw nothing until the display
// is built; the editing calls already go through them.
#pragma once

#include <cstdint>

#include "toolbox/appearance/extended_textedit.h"

// Redraws after a change of the text between two offsets; oldHeight is
// the height of the lines before it.
void Extended_TEUpdateLines(ExtendedTEHandle te, int32_t first, int32_t last, float oldHeight);
// Scrolls the selection into view when autoView is set.
void Extended_TESelView(ExtendedTEHandle te);
