// Stand-in for the conversion of TrueType fonts into SVG fonts, until the
// converter exists: every TrueType file is reported as not convertible, so
// text falls back to the fail-safe SVG fonts or to text elements.
#include "toolbox/graphics/svg.h"

int16_t TrueTypeToSVGFont(const char* path, Handle h) { return 2; }

Handle ReadDfontFont(const char* path, int16_t style) { return nullptr; }
