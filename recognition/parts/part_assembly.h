// Score building: the staves of successive systems matched into parts,
// every part's bar list assembled over the whole score, and the part-level
// rules that settle keys, empty bars, slashes, courtesy clefs and bar-line
// styles.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/part_records.h"

// The whole step; false when the user stopped the rhythm correction.
bool BuildParts(PDFDocument* document);
void AssembleParts(PDFDocument* document);
void MatchStavesAcrossSystems(PDFDocument* document);

bool StaffHasNotes(const RecStaff* staff);
long GetMaxPartBarCount(PDFDocument* document);
bool IsBarEmptyInAllParts(PDFDocument* document, long index);
// The room a later system keeps between its signatures and a start repeat,
// in every part: no bar, though a word or chord name may stand over it.
bool IsRoomBeforeStartRepeat(PDFDocument* document, long index);
// Removes the bar from every part, handing its marks and symbols to its
// neighbours; an index out of range does nothing.
void RemoveEmptyBar(PDFDocument* document, long index);
void ContinueKeySignatures(PDFDocument* document);
// A measure repeat that holds notes or rests is no measure repeat.
void ClearFilledMeasureRepeats(PDFDocument* document);
// A measure repeat plays the last bar printed in full before it: once the
// rhythm is settled it takes a copy of that bar's notes and rests, without
// the slurs and lyrics printed only once.
void FillMeasureRepeats(PDFDocument* document);
// Slashes after the notes of a bar (a sequence repeat) repeat them, each
// once, when that fills the bar: the copies are timed after the notes.
void FillBeatRepeats(PDFDocument* document);
void DetectAmbitus(PDFDocument* document);
// A staff's bar of stemless slash heads only is marked as slash notation;
// the slashes stay notes.
void DetectSlashBars(PDFDocument* document);
void RemoveTrailingClefs(PDFDocument* document);
void FixBarLineStyles(PDFDocument* document);
void SyncMultiRests(PDFDocument* document);
// Page of the score's first bar: 999999 when no part has bars, 0 without parts.
int32_t GetScoreFirstPage(PDFDocument* document);
