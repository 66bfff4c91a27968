// The page count of the page layout, which is not built yet: no layout is
// possible, so every search keeps its starting interval.
#include "engine/layout/drawing_scale.h"

int32_t CountLayoutPages(MusicDocument*, PageLayoutSettings*) { return kNoLayoutPages; }
