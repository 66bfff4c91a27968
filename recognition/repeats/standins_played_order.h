// Stand-in for the engine's played-bar order (gGetPlayedMesureList and
// gSetPlayedMesureList) until the engine installs it: the recognised bars'
// own repeat bar lines, pass counts and endings, unrolled. Jump marks (Da
// Capo, Dal Segno, coda, Fine) are left to the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"

// At most as many entries as the engine's played-bar sequence holds.
constexpr size_t kMaxPlayedBars = 10015;

// The bar indices of the first part's bars in played order.
std::vector<int16_t> UnrollRecognisedBars(PDFDocument* document);
// Runs of consecutive bars as "first-last" or "bar", counted from 1 and
// separated by ","; "" for no bars.
std::string PlayedRangesText(const std::vector<int16_t>& bars);
// Reads bar ranges counted from 1 ("1-4,1-2,5-8"; "5-" runs to the last
// bar), separated by commas, blanks or control bytes, into bar indices.
// False when a range starts outside 1 .. barCount or cannot be read.
bool ReadPlayedRanges(const char* text, size_t length, long barCount, std::vector<int16_t>* bars);

// The two hooks' answers for the document: the ranges text as a new
// zero-terminated handle; the list of bar indices as a new handle, following
// the ranges when they are given and valid.
Handle StandinPlayedRanges(PDFDocument* document);
Handle StandinPlayedMeasureList(PDFDocument* document, Handle barRanges);
