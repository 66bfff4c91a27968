// The directions of a MusicXML score and what the note pass finishes with
// them: dynamics, hairpins, pedals, octave lines and tempo marks into the
// staves' dynamics records, jumps into the score's marks, rehearsal marks
// into bar labels, words into staff texts; the part groups of the part list
// and the pitches moved under the octave lines. Everything here lives for
// one import.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/model_records.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_passes.h"
#include "formats/import/musicxml/xml_tree.h"

struct DynamicRecord;

// 1 for `placement` "above", 0 for "below", -1 otherwise.
int32_t ReadPlacement(const MusicXMLNode* element);
// Ticks of a note type ("quarter" 40320 ...), case ignored; 1260 for any
// other text.
int32_t NoteTypeCode(const char* type);

// ---- Jump labels: the numbers of the names of segno, coda, da capo and
// fine jumps ----
constexpr int kJumpKindSize = 10;
constexpr int kJumpNameSize = 100;
// The number of the pair among the labels of that kind, listing it when new.
int32_t JumpLabelIndex(const char* kind, const char* name);
void FreeJumpLabels();

// The UTF-8 text cut to at most `size` - 1 bytes between characters and
// terminated; a null text writes an empty one.
void CopyUtf8Bounded(char* destination, const char* text, size_t size);

// ---- Directions ----
void ReadDirection(MusicDocument* document, const std::vector<MeasureFrame>& frames, const MeasureEvent& event);
// The tempo of a `sound` at the score's start.
void ReadSoundTempo(MusicDocument* document, const MeasureEvent& event);

// The readers of the direction types (element, staff, tick, object index or
// -1, divisions, placement); dynamics and wedges also come from notations.
void ReadDynamicsMark(const MusicXMLNode* element, Portee staff, int32_t tick, int objet, int32_t divisions,
                      int32_t placement);
void ReadWedge(const MusicXMLNode* element, Portee staff, int32_t tick, int objet, int32_t divisions,
               int32_t placement);
void ReadPedal(const MusicXMLNode* element, Portee staff, int32_t tick, int objet, int32_t divisions,
               int32_t placement);
void ReadRehearsal(const MusicXMLNode* element, Portee staff, int32_t tick, int objet, int32_t divisions,
                   int32_t placement);
void ReadOctaveShift(const MusicXMLNode* element, Portee staff, int32_t tick, int objet, int32_t divisions,
                     int32_t placement);
// A tempo mark from a `metronome` (or the `sound` that gives the tempo),
// with the words written before and after it; either may be null.
void ReadMetronome(Portee staff, int32_t tick, int32_t divisions, int32_t placement, const MusicXMLNode* element,
                   const char* before, const char* after, float tempo);

// Millimetres from the page's left edge and down from its top.
void ReadPageXY(int32_t page, const MusicXMLNode* element, float* x, float* y);

// ---- Part groups ----
// `parts`: the `score-part` elements met before this `part-group`.
void ReadPartGroup(Partition score, int32_t parts, const MusicXMLNode* group);
void CloseGroupNesting(Partition score, int group);

// ---- Octave shifts ----
void ApplyOctaveShifts(MusicDocument* document);
void ShiftStaffOctaves(Partition score, Portee staff, const DynamicRecord& record, int octaves);
