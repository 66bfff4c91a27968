// Placeholder until the glyph base lands.
#include "pdfcapture/glyph_base.h"

bool WriteGlyphBase() { return true; }
