// Tablature: staves that carry fret numbers instead of note heads. The page
// pass finds them and makes every number on a line a note with a fret and a
// string; once the parts are built, each tablature part takes its tuning
// from the notation part above it, its notes their pitches from the tuning
// and their rhythm from the matching notation notes.
#pragma once

#include <cstdint>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/records/part_records.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"

// Every staff of the page that is a tablature gets its clef and its notes.
void ReadTablature(PDFDocument* document, RecPage* page);
// 4 to 6 lines, no note head but whole notes, and at least one number word
// on it; musicFont tells whether more of those are in a music font.
bool IsTablatureStaff(PDFDocument* document, RecPage* page, const RecStaff& staff, bool* musicFont);
// A zero drawn as a whole-note head becomes a "0" word.
void ConvertWholeNotesToZeros(PDFDocument* document, RecPage* page, long staffIndex);
// The tablature clef, and a note for every number word on the staff.
void ReadFretNumbers(PDFDocument* document, RecPage* page, long staffIndex);
// A quarter note at (x, y) with the fret and the string of the line nearest
// y; null when it found no bar or memory ran out.
RecSymbol* AddTabNote(RecPage* page, long staffIndex, float x, int32_t fret, float y, const FloatRect& box,
                      int32_t objectIndex);
// Stems drawn from the staff's columns of numbers give their numbers the
// stem (so flags and dots hang on them) and halve them per beam reached.
void ReadTablatureStems(RecPage* page, long staffIndex);
// The bar's numbers as columns, left to right: a number whose box starts
// within the column's reach joins it.
std::vector<std::vector<RecSymbol*>> FretColumns(RecBar* bar);
// Both effects read (each -1 when missing); true when both are there.
bool GetStringAndFret(RecSymbol* note, int32_t* string, int32_t* fret);

// A tuning and a capo stated in words: per string from the lowest, its
// pitch class (0 C .. 11 B) or -1 when not stated; the capo's fret, 0 none.
struct PrintedTuning {
  int8_t strings[kMaxTablatureStrings];
  int16_t capo;
};
// Reads into tuning what the text states for a tablature of stringCount
// strings: one note name per string ("D-A-D-G-B-D", "DADGAD"), strings by
// number ("6 = D", "(5)=G") and a capo ("Capo 4th fret", "Capo II"). The
// rest of tuning is left as it was; false when the text states none.
bool ReadPrintedTuning(const char* text, int stringCount, PrintedTuning* tuning);
// What the document's words state for a tablature of stringCount strings.
PrintedTuning FindPrintedTuning(PDFDocument* document, int stringCount);

// Default tunings, then tuning, pitches and rhythm from the notation part
// before every tablature part.
void BuildTablatureNotes(PDFDocument* document);
// The part's tuning from the notes of the notation part above it; false
// when that part is a tablature too, has another number of bars, or is
// other music (its notes give the strings other open pitches more often
// than they fit).
bool RecoverTuning(PDFDocument* document, RecPart* notationPart, RecPart* tabPart);
void SetTabNotePitches(PDFDocument* document, RecPart* tabPart);
void SetTabNotesFromNotation(PDFDocument* document, RecPart* notationPart, RecPart* tabPart);
// A tablature without notation: its columns of numbers take the onsets of
// the other parts in the same system that stand at their x, times in
// proportion to x between those, and last until the next column or the
// bar's end; with no other part, they follow one another.
void TimeTablatureColumns(PDFDocument* document, RecPart* tabPart);
// A semitone number (middle C 60) as a staff position and an alteration.
StringTuning PositionOfPitch(int32_t pitch);
