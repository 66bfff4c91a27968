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
void ReadTablature(PDFDocument* document, RecPage* page);
void CollectSlurCandidates(PDFDocument* document);
void AttachSlurCandidates(PDFDocument* document, RecPage* page);
void RunWordPass(PDFDocument* document);
void FindTitleTexts(PDFDocument* document, int32_t pageIndex);
void BuildLyricLines(PDFDocument* document);
void MarkLyricVerses(PDFDocument* document);
void ShareLyrics(PDFDocument* document);
void BuildTablatureNotes(PDFDocument* document);
void BuildSlurs(PDFDocument* document);
void BuildTies(PDFDocument* document);
void NormaliseLyricLines(PDFDocument* document);
// True when the bar order changed.
bool ResolveRepeatsAndEndings(PDFDocument* document);

// Word building: a character object, or one character at a position with
// its size, font (-1 none) and horizontal scale, true when it was added.
// Silent: every text character of a page passes here.
void AddCharObjectToWords(PDFDocument* document, RecPage* page, PDFObject* object);
bool AddCharToWord(PDFDocument* document, RecPage* page, float x, float y, float width, float height,
                   char16_t character, int32_t font, float horizontalScale);
// One glyph of the given code at (x, y) joined to the page's words within
// the tolerances; true when added.
bool AddCharToWord(PDFDocument* document, RecPage* page, int32_t objectIndex, float x, float y, float width,
                   float height, int32_t code, int32_t font, float horizontalTolerance, float verticalTolerance);
// The index of the page word whose baseline is nearest y within the
// tolerance and whose span holds x; -1 when none.
long FindWordNear(PDFDocument* document, Handle words, float x, float y, int16_t font, int16_t style, float size,
                  float height, float horizontalTolerance, float verticalTolerance, float factor);
