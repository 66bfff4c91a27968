// The glyphs left beside the notes of a bar that change them: accidentals
// (a key signature at the start of the bar, a key change before its end
// line, a note's own accidental, one written on an ornament or above the
// staff), augmentation and repeat dots, flags and closing parentheses.
// The per-bar modifier pass runs the accidentals first, so that the bar's
// contentLeft is known when dots and marks are placed.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/symbol_records.h"

// ---- Key signatures ----

// The accidentals standing between the clef and the first note, rest or
// time signature of the bar become its keyAtStart. Only in a staff's first
// bar unless the document allows key changes.
void DetectKeySignature(PDFDocument* document, RecBar* bar);
// The bar's key read again once symbols made from its glyphs may have gone
// (a leading ambitus): every glyph is offered anew.
void RedetectKeySignature(RecBar* bar, PDFDocument* document);
// Takes the bar's modifier at that index into keyAtStart (with its right
// edge, which becomes the bar's contentLeft) or keyAtEnd.
void AddKeyAccidental(RecBar* bar, bool atStart, long modifierIndex);

// ---- Accidentals of notes ----

// The key signature, then every accidental glyph of the bar not yet used,
// from the last to the first. An accidental that no note takes and that
// stands by a trill, turn or mordent glyph is left until that ornament is
// an effect: ApplyOrnamentAccidentals, after the bar's other modifiers,
// places it then.
void ApplyBarAccidentals(PDFDocument* document, RecPage* page, RecBar* bar);
void ApplyOrnamentAccidentals(PDFDocument* document, RecPage* page, RecBar* bar);
// Places one accidental glyph: on a note, an ornament, a key record, a
// word or as an accidental mark. Always true: the glyph is consumed.
bool AttachAccidental(PDFDocument* document, RecPage* page, RecBar* bar, RecGlyph* modifier);
// The note's accidental from a glyph code (a second flat makes a double
// flat; a parenthesised one is a courtesy accidental). Returns the
// alteration in semitones; other codes leave the note as it is.
int16_t SetNoteAccidental(RecSymbol* note, int32_t code);
// The vertical centre of a note's head: glyphs that draw their stem and
// flags keep the head at one end of their box.
float HeadCentreY(const RecSymbol& note, float interline);
// The note of the bar that the accidental stands before, vertically
// nearest; null when none. With minGap not negative only notes nearer than
// minGap count.
RecSymbol* FindNoteForAccidental(RecBar* bar, const RecGlyph& modifier, float minGap, float horizontalFactor);
// An accidental over a trill, turn or mordent of the symbol: true when the
// ornament took it.
bool AttachAccidentalToOrnament(RecBar* bar, RecSymbol* symbol, const RecGlyph& modifier);
// An accidental above or below the staff over a note without one gives the
// note its accidental and an accidental-mark effect; true when a note took
// it.
bool AttachAccidentalMark(RecBar* bar, const RecGlyph& modifier);

// ---- Dots, flags and parentheses ----

// An augmentation dot of a note or rest, or a repeat dot at a bar edge;
// true when taken. The dot shift used last and the note that took the last
// dot are kept across the dots of one bar (0 and null at its start).
bool AttachDot(RecPage* page, RecBar* bar, RecGlyph* dot, int32_t* dotShiftState, RecSymbol** lastDottedNote);
// A dot on a head that two voices share (a double stem) went to both
// voices' notes. Once the beams have set the page's durations, a beamed
// note whose beam group adds up to one plain value only without the dot
// gives it up, and its partner gives it up when the group adds up only
// with it; otherwise both keep it.
void SettleSharedHeadDots(RecPage* page);
// A flag beside a stem divides the durations of the stem's notes; true
// when a note took it.
bool AttachFlag(RecBar* bar, RecGlyph* flag);
// A closing or double parenthesis puts a note, or its accidental, in
// parentheses; true when a note took it.
bool AttachParenthesis(RecBar* bar, RecGlyph* parenthesis);
