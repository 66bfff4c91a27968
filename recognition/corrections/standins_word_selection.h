// The word-selection commands of the text queries, built with the word
// interpretation at the same time: the least that the correction commands
// call.
#pragma once

struct PDFDocument;

// For every selected word of every page: RemoveCorrectionsOf its id.
void RemoveSelectedWordCorrections(PDFDocument* document);
// True when a selected word of any page has a stored correction.
bool SelectedWordHasCorrection(PDFDocument* document);
