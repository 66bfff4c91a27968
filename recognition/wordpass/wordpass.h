// The word pass: run once when the score is built, it decides what the
// words of every page are. Words are grouped into text lines that are
// measured (words, chord-like words, numbers, dynamics, letters, hyphens);
// lines that read as lyrics go to the staff above them and their words
// become syllables of its notes; lines of chord names become harmony
// symbols; the remaining words are interpreted one by one and become
// directions or free texts.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/lyric_records.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/records/text_line_records.h"
#include "recognition/records/word_records.h"

// ---- The pass ----

void RecogniseWords(PDFDocument* document);
// Frees what an earlier run made of the words: credits, free texts,
// lyrics, harmony and word directions, staff and group names, fingerings.
void ResetPageTexts(PDFDocument* document);
// Every word not merged, tuplet, ending or tablature number, or joined
// becomes untreated, without hyphens or extenders.
void ResetWordCategories(PDFDocument* document);
// The user's word corrections, applied to the untreated words.
void ApplyWordCorrections(PDFDocument* document);
// Right-to-left texts put in reading order.
void FinishWords(PDFDocument* document);

// ---- Text lines ----

// Frees the lines and their texts; null does nothing.
void DisposeTextLines(Handle lines);
// The word goes to the first line within PrecisionLigneMot sizes of its
// baseline, or opens a new one; a lone digit joins none (line 9999).
void AddWordToTextLine(PDFDocument* document, Handle lines, int32_t baseline, RecWord* word);
void BuildTextLines(PDFDocument* document, RecPage* page, Handle lines, int32_t category);
// The lines of the page's words of that category, with their lyric and
// chord flags; *someChords becomes 1 when a line holds chord-like words
// without being a chord line. Null when memory ran out.
Handle AnalyseTextLines(PDFDocument* document, RecPage* page, int32_t category, uint8_t* someChords);
// The notes of the staff the lyric test weighs a line against.
float CountStaffNotes(RecPage* page, long staffIndex);
// Each lyric line goes to the staff above it, numbered under it, or stops
// being a lyric line.
void AssignLyricLines(PDFDocument* document, RecPage* page, Handle lines);

// ---- Syllables ----

void CountExtenderLines(RecPage* page, Handle lines);
void AbsorbHyphenWords(RecPage* page, Handle lines);
void StripTrailingHyphens(RecPage* page, Handle lines);
// True when a word of a lyric line found its note.
bool AttachLyrics(RecPage* page, Handle lines);
bool AttachLyricToNote(RecPage* page, RecWord* word, long staffIndex, int16_t line, uint8_t userFlag);
LyricRef* FindLyricOfLine(Handle lyrics, int16_t line);
// The word of the text line whose right edge is left of x and nearest to
// it; null when none.
RecWord* FindWordLeftOf(RecPage* page, int16_t lineIndex, float x);
// A syllable written with a hyphen inside is spread over the next notes.
void SplitHyphenatedLyrics(RecPage* page);

// ---- Queries ----

// Selects the words of the note's page that lie on lyric lines of its
// staff.
void SelectStaffLyrics(PDFDocument* document, const RecSymbol* note);
