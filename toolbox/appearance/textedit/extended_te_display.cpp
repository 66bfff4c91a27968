// Stand-ins for the drawing of extended TextEdit records: nothing is drawn
// until the display is built; the layout they follow is already current.
#include "toolbox/appearance/extended_te_display.h"

void Extended_TEUpdateLines(ExtendedTEHandle, int32_t, int32_t, float) {}

void Extended_TESelView(ExtendedTEHandle) {}
