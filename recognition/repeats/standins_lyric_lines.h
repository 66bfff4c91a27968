// Stand-in for the lyric-line query that the lyric-lines pass provides,
// until that pass is in the tree.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

// The highest lyric line among the notes of that bar of that part; 0 when
// none (or when the part or the bar does not exist).
int16_t MaxLyricLine(PDFDocument* document, long partIndex, long barIndex);
