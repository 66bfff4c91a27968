// The modifier pass: what every glyph left beside the notes of a bar is
// (an effect of a note, a dot, a flag, a parenthesis, a bar-line glyph, a
// repeat sign, a clef-octave or time-signature digit, or text for the
// page's words), the tenuto marks drawn as short lines, and the effect
// listing and clean-up the word pass and the page view use.
#pragma once

#include <cstdint>
#include <string>

#include "pdfcapture/capture.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"

// The page's word list is made when missing, the page's messages of kind 1
// are dropped, then every staff goes through ApplyStaffModifiers.
void ApplyModifiersPass(PDFDocument* document, RecPage* page);
// For every bar of the staff: its accidentals, then its other modifiers.
void ApplyStaffModifiers(RecPage* page, PDFDocument* document, RecStaff* staff);
// Decides every modifier of the bar not used yet; a modifier above or
// below the staff may go to the bar of the staff above or below.
void ApplyBarModifiers(RecPage* page, PDFDocument* document, RecStaff* staff, RecBar* bar);
// Gives the modifier's effect to a note or rest of the bar (or one the page
// search finds near it); for an arpeggio marks the chord's notes. True when
// an effect was given or a note marked.
bool AttachEffectToNote(RecPage* page, RecStaff* staff, RecBar* bar, const RecGlyph& modifier);
// Hands the glyph to the page's words and marks it used.
void ModifierToText(PDFDocument* document, RecPage* page, RecGlyph* modifier);

// Short horizontal lines above or below a note are its tenuto marks.
void AddEffectsFromLines(PDFDocument* document, RecPage* page);
// Removes every fingering of every note and rest of the document, which
// the word pass makes again from digits.
void RemoveFingeringEffects(PDFDocument* document);

// The listing's name of an effect kind; "Unknown effect" for others.
const char* EffectKindName(int32_t kind);
// Appends "Effects : " and the name of every effect of the list (with the
// number of a fret or string) and a line end.
void DescribeEffects(std::string* text, Handle effects);
