// Tempo and metronome marks, built beside this folder at the same time:
// until they land, no word is taken as a tempo.
#pragma once

#include "pdfcapture/capture.h"
#include "recognition/records/word_records.h"

bool RecogniseMetronomeMark(PDFDocument* document, RecPage* page, RecWord* word, FloatRect* box);
bool RecogniseTempoWord(PDFDocument* document, RecPage* page, RecWord* word, FloatRect* box);
void ConvertMetronomeFreeTexts(PDFDocument* document, RecPage* page);
