// Repeats: the repeats implied by lyric verses (a passage printed once with
// several verses under it is sung once per verse, so it gets repeat bar
// lines and a pass count), and the played-measure list of the recognised
// result, the bar indices in the order they are played, that the repeats,
// the players and the page-position exports ask about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdfcapture/capture.h"

// ---- Repeats implied by verses ----

// Compares, bar by bar, the lyric lines with the plays of the result and
// forces repeats around runs of three bars or more that have more verses
// than plays. Only with the -breakadjust option. True when any was added:
// the result is then to be written again.
bool ResolveRepeatsAndEndings(PDFDocument* document);
// Forces, in every part, a forward repeat at bar first (unless an earlier
// one opens the section, or a stored begin bar-line correction names that
// bar) and a backward repeat played `passes` times at bar last (unless a
// stored end bar-line correction names it). False only when the
// corrections forbid every change.
bool AjoutePassagesPourBar(PDFDocument* document, long first, long last, int16_t passes);
// Per bar of the first part: the highest lyric line of that bar in any part
// with lyrics, plus 1 (at least 1). Empty when no bar has more than one line
// or there are no bars.
std::vector<int16_t> CountLyricLinesPerBar(PDFDocument* document);
// A single bar that differs from equal neighbours, and the last bar, take
// the lines of the bar before: a verse missing under one bar does not split
// a passage.
void SmoothLyricLines(std::vector<int16_t>* lines);
// Per bar of the first part: how often the played-measure list plays it.
std::vector<int16_t> CountPlaysPerBar(PDFDocument* document);

// ---- The played-measure list ----

// Makes the document's measureListSource, the reduced MusicXML of the
// result, when it is missing. 1 when it existed (or there is no writer to
// make it), otherwise the writer's result.
int16_t EnsureMeasureListSource(PDFDocument* document);
// The played bars of the result as bar ranges counted from 1 ("1-8,1-4,9-12",
// zero-terminated), a new handle; null when the source cannot be made.
Handle XMLGetMesureListe(PDFDocument* document);
// Makes the document's playedMeasureList (16-bit bar indices in played
// order) from the result, following the played-bars text when the document
// holds one. 1 when a list exists.
int16_t EnsureMeasureList(PDFDocument* document);
// 1 when the list plays the bar (making the list when needed).
int16_t IsBarPlayed(PDFDocument* document, long bar);
// How many times the list plays the bar (making the list when needed); 0
// without a list.
int16_t CountBarPlays(PDFDocument* document, long bar);
// The largest bar index of the list; 0 without one or when all are below 1.
long LastPlayedBar(PDFDocument* document);
// Room ListBarPlays needs: 507 characters, one more position and its comma.
constexpr size_t kBarPlaysTextSize = 520;
// The 1-based positions in the list at which the bar is played, as "3,11",
// into text (kBarPlaysTextSize bytes). Returns 0 when the text reached 507
// characters before a position was to be added (the text then ends there);
// 1 otherwise, also without a list (the text empty).
int16_t ListBarPlays(PDFDocument* document, long bar, char* text);
