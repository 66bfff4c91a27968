// Passes of recognition that are not built yet, as the pipeline calls them.
// Each stand-in does nothing and logs at level 2 that it is not built.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

struct PDFDocument;
struct RecPage;
struct RecPart;
struct ObliqueLine;
struct RecWord;
struct RecBar;
struct RecGlyph;
struct RecSymbol;

void ReadFontConfig(PDFDocument* document);
// True when the bar order changed.
bool ResolveRepeatsAndEndings(PDFDocument* document);

