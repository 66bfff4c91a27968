// Look-ups and list operations on the recognised symbols of bars, staves,
// parts and pages.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/symbol_records.h"

// Copies the symbol into the bar of the staff that holds its x, in front of
// the first symbol whose x is not smaller. A direction attached to middles
// goes between the middles of two bars. Without a bar at x the staff's
// last bar; null when the staff has none or memory ran out.
RecSymbol* InsertSymbolInBar(RecPage* page, long staffIndex, const RecSymbol& symbol);
// Copies the symbol into the bar's list at index `at` (0 to the count),
// moving the later ones up; null when memory ran out.
RecSymbol* InsertSymbolAt(RecBar* bar, long at, const RecSymbol& symbol);
// Removes the record, closing the gap; what it owns goes with it to the
// caller. Out of range does nothing.
void RemoveSymbolFromBar(RecBar* bar, long index);
// The first symbol of any part's bars with that id made kind 0; false when
// none. A kind block that is no note's is freed and cleared first.
bool UnclassifySymbolById(PDFDocument* document, int32_t id);
void UnclassifySymbol(RecSymbol* symbol);
// Writes the staff number into every symbol of every bar of the staff.
void SetStaffNumberOfSymbols(RecPage* page, long staffIndex, int16_t number);
// Through every part's bars, the first symbol with that id; null when none.
// With `item`, a symbol one of whose effects came from that object is found
// too, the effect returned through it (null for a plain match).
RecSymbol* FindSymbolById(PDFDocument* document, int32_t id, EffectRecord** item = nullptr);
// Among the notes of the staves staffIndex - 1 to staffIndex + 1 (their
// symbol lists), the nearest to the point; the first of equals. Null when
// none.
RecSymbol* FindNearestNote(RecPage* page, long staffIndex, float x, float y, long* staffOut);

enum class SymbolHitRule { kNoteDistance, kNoteBox };
// Scans every staff, bar and symbol of the page; the last symbol the rule
// accepts wins. Staff and bar indexes -1 when none.
RecSymbol* FindSymbolOnPage(RecPage* page, bool withRests, float x, float y, float horizontalFactor,
                            float verticalFactor, SymbolHitRule rule, long* staffOut, long* barOut);
// The last note, rest or time signature of the bar, or null.
RecSymbol* LastTimedSymbolOfBar(RecBar* bar);
