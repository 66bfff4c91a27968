// The JSON list of element positions: where each page, system, staff, bar
// and beat of a recognised document lies on the PDF pages, in millimetres,
// with each bar's written number and the positions at which it is played
// once the repeats are unrolled. A player of the PDF follows the music on
// the page with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PDFDocument;

// One point of a bar's time line: a note or rest, or the bar's ends.
struct BeatPosition {
  int32_t time;  // ticks from the bar's start
  float x;       // on the page
  uint8_t rest;
};

// Writes the file beside fileName with its extension replaced by "json",
// through a temporary file renamed into place. False, with nothing
// written, when the document's scale is not above 0 or a write fails.
bool SaveJSONPositions(PDFDocument* document, const char* fileName);

// The bar's time line over every part holding the bar (sorted, x never
// decreasing with time, notes winning over rests); returns the bar's
// duration in ticks, 0 when no part holds it.
int32_t BuildBeatPositions(PDFDocument* document, int32_t barIndex, std::vector<BeatPosition>* table);
// The x at that time on the table's line: an entry's own, interpolated
// between two entries, the last one's past the end; 0 without entries.
float BeatXAtTime(const std::vector<BeatPosition>& table, int32_t time);
// The 1-based positions at which the bar is played in the played-bar list
// (16-bit bar indexes), separated by "," and cut after a whole number so
// that the text stays within 506 characters.
std::string PlayedPositions(PDFDocument* document, int32_t barIndex);
