// Page passes on the shapes of symbols: small notes that become grace or
// cue notes, and the accidentals that a document drawn with paths brings
// as loose strokes, turned into the characters a music font would draw.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"

// Small notes of a bar among normal ones become grace notes; a bar of
// small notes only is a cue passage. Only with the option allowGraces.
void DetectGraceAndCueNotes(PDFDocument* document, RecPage* page);
// A note whose glyph is no taller than a grace note's may be.
bool IsSmallNote(const RecSymbol& note, float interline);

// Double sharps (two crossing strokes), sharps and naturals (two vertical
// strokes joined by short ones) of a page drawn with paths become
// character objects of the page; the objects are sorted again when any
// was added.
void ConvertPathsToModifiers(PDFDocument* document, RecPage* page);
// The rows of small filled half-waves, every other one turned round, that
// draw a trill's extension line or an arpeggio's wave on a page drawn with
// paths are disabled: no flats, flags or rests. The number of paths set
// aside.
long SetAsideWavyLines(RecPage* page);
// The free short strokes between two vertical strokes.
long CountCrossStrokes(RecPage* page, const LineRecord& a, const LineRecord& b);
// The second vertical stroke of a sharp or a natural, or null.
LineRecord* FindPartnerStroke(RecPage* page, const LineRecord& stroke, float length);

// The first note or rest of the list, or null.
RecSymbol* FirstNoteOrRest(Handle symbols);
// Every glyph kept in the page's bars that was made from the object is
// used.
void MarkModifiersOfObject(RecPage* page, int32_t objectIndex);
