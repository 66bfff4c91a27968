// Words from a page's text characters, built beside this folder at the
// same time: until it lands, this groups the characters of text fonts by
// baseline and gap, enough for the texts around the music.
#pragma once

#include "pdfcapture/capture.h"

void BuildPageWordsFromCharacters(PDFDocument* document, RecPage* page);
