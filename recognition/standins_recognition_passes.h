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
void ReadTablature(PDFDocument* document, RecPage* page);
void DetectEndings(PDFDocument* document, RecPage* page);
void WeighTupletDigits(PDFDocument* document);
void CollectSlurCandidates(PDFDocument* document);
void ExtendOctaveShifts(PDFDocument* document, RecPage* page);
void AttachSlurCandidates(PDFDocument* document, RecPage* page);
void RunWordPass(PDFDocument* document);
// The key signature of the part's first bar, read again.
void RedetectFirstKeySignature(PDFDocument* document, RecPart* part);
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
// Hairpins: true when the line was taken as one.
bool DetectHairpin(PDFDocument* document, RecPage* page, ObliqueLine* line);
// A tuplet bracket made of the line (and a continuing one) with the number
// word: true when they make a tuplet.
bool BuildTupletFromBracket(PDFDocument* document, RecPage* page, ObliqueLine* line, ObliqueLine* found,
                            RecWord* word, int32_t extra);
// The page word made from the object counts as taken; false when no word
// has that id.
bool MarkWordTaken(RecPage* page, int32_t objectIndex);
// A dot above the bar that belongs to an ending's number.
bool IsEndingNumberDot(PDFDocument* document, RecPage* page, RecBar* bar, RecGlyph* dot);

// The bar's accidentals and key signature; dots, flags and parentheses
// given to the notes of a bar (true when taken). Silent: every bar passes.
void ApplyBarAccidentals(PDFDocument* document, RecPage* page, RecBar* bar);
bool AttachDot(RecPage* page, RecBar* bar, RecGlyph* dot, int32_t* dotShiftState, RecSymbol** lastDottedNote);
bool AttachFlag(RecBar* bar, RecGlyph* flag);
bool AttachParenthesis(RecBar* bar, RecGlyph* parenthesis);
