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
void ApplyDisabledObjects(PDFDocument* document);
void WeighTupletDigits(PDFDocument* document);
void RunWordPass(PDFDocument* document);
void BuildLyricLines(PDFDocument* document);
void MarkLyricVerses(PDFDocument* document);
void ShareLyrics(PDFDocument* document);
void NormaliseLyricLines(PDFDocument* document);
// True when the bar order changed.
bool ResolveRepeatsAndEndings(PDFDocument* document);

// A tuplet bracket made of the line (and a continuing one) with the number
// word: true when they make a tuplet.
bool BuildTupletFromBracket(PDFDocument* document, RecPage* page, ObliqueLine* line, ObliqueLine* found,
                            RecWord* word, int32_t extra);
