// Lyrics on their notes: each note keeps one lyric reference per lyric
// line (verse), owning a copy of its word. The word pass attaches the
// syllables; the operations here check the result per staff and per part
// (staves whose "lyrics" read as no lyrics give their words back as
// directions, verse lines only the last part has are dropped), mark the
// line breaks before verse starts, copy lyrics to parts that sing the same
// notes, and number the lines before the result is written.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/lyric_records.h"
#include "recognition/records/part_records.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"
#include "recognition/records/word_records.h"

// ---- Attaching ----

// Frees the lyric references of every note of every bar of every staff of
// every page.
void ClearAllLyrics(PDFDocument* document);
// True when every UTF-16 unit of the word's text is a blank or a control
// (also for an empty text).
bool IsBlankText(const RecWord& word);
// The word becomes a lyric of the note on that line: a second word on a
// line the note already has is appended to that syllable. False for a
// blank word or when memory ran out.
bool AddLyricToNote(RecStaff* staff, RecSymbol* note, RecWord* word, int16_t line);

// ---- Checking per staff and per part ----

// Whether the part's notes of that staff number (-1 all) carry real
// lyrics: a syllable longer than 2 bytes and more than one syllable per
// RatioNotesParoles onsets. The syllable count goes to *syllables when
// given.
bool HasRealLyrics(const RecPart* part, int16_t staffNumber, long* syllables);
// Every word of the bar's page with that id is to become a direction.
void MarkLyricWordForDirection(PDFDocument* document, const RecBar* bar, int32_t wordId);
// Every word marked to become a direction becomes one, in the bar under
// it or in the part's bar it was a lyric of.
void MuteLyricEnDirection(PDFDocument* document, RecPart* part);
// Removes the lyric line (-1 all) of the staff number (-1 all) from every
// note of the part that the user did not mark, giving the words back as
// directions.
void DeleteLyricLine(PDFDocument* document, RecPart* part, int16_t staffNumber, int16_t line);
// The highest line number among the notes of that bar of that part; 0.
int16_t MaxLyricLine(PDFDocument* document, long partIndex, long barIndex);
void PruneLyricLines(PDFDocument* document);

// ---- Line breaks, shared lyrics, renumbering ----

// A carriage return in front of the text; false when memory ran out.
bool PrefixLineBreak(RecWord* word);
void MarkLyricLineBreaks(PDFDocument* document);
// The first note of the bar whose XBar lies within 0.2 spacings of x.
RecSymbol* FindNoteAtX(RecBar* bar, float x);
bool IsSharedLyricsPair(PDFDocument* document, const RecPart* a, const RecPart* b);
void CopyLyrics(PDFDocument* document, const RecPart* from, RecPart* to);
// Only with the shared-lyrics switch: a part without lyrics takes those of
// the part above it when their notes line up.
void ShareLyrics(PDFDocument* document);
void ReverseRightToLeftLyrics(PDFDocument* document);
// Lines of notes whose first line is above 1 move down so that it is 0.
void RenumberLyricLines(PDFDocument* document);

// ---- Lyrics as text ----

// Appends to the handle the UTF-8 texts of the syllables of every note of
// the part, each followed by a space; false when memory ran out.
bool CollectPartLyrics(const RecPart* part, Handle text);
