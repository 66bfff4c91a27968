// Rhythm: the durations and onsets of every note and rest, the voices and
// chords of every bar, and the correction that makes every bar of every
// part add up. Durations are ticks, 40320 to a quarter note.
#pragma once

#include <cstdint>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/part_records.h"
#include "recognition/records/symbol_records.h"

constexpr int32_t kQuarterTicks = 40320;
constexpr int32_t kHalfTicks = 80640;
constexpr int32_t kWholeTicks = 161280;
constexpr int kVoiceCount = 6;

// A bar's symbols taken out of (or to be put back into) its list: plain
// copies that share what each record owns.
using SymbolCopies = std::vector<RecSymbol>;
SymbolCopies CopyBarSymbols(const RecBar& bar);
void PutBarSymbols(RecBar* bar, const SymbolCopies& symbols);

// ---- Durations and provisional onsets ----

void ComputeDurations(RecSymbol* symbol);
// Onsets of one bar in list order; with recomputeDurations every note and
// rest gets its durations again first.
void ComputeProvisionalTimes(RecBar* bar, bool recomputeDurations);
// Once per correction: durations, onsets, working fields and pitch state of
// every part's symbols.
void PrepareRhythmSymbols(PDFDocument* document);
// A rest of measureRestKind 2 or 3, or 0 with a whole-note duration.
bool IsMeasureRest(const RecSymbol& symbol);
bool IsWholeBarRest(const RecSymbol* symbols, long index, long count);

// The clef of every staff of a part as the bars are read.
struct StaffClefs {
  ClefRecord clef[kMaxPartStaves];
  bool present[kMaxPartStaves];
};
constexpr int kPitchStateSize = 98;  // diatonic indexes 0 .. 97
// Alterations of the bar's notes from the running key and the accidentals
// written before them in the bar; clefs of the bar become their staff's.
void ApplyPitchState(int16_t state[kPitchStateSize], RecBar* bar, StaffClefs* clefs);

// ---- Onset alignment ----

// Moves the notes and rests of bar barIndex (of one part, or of all with
// part -1) onto the x of those they sound with, under the tolerances
// b, c and d (interlines); the number of symbols that took part.
long AlignBarOnsets(PDFDocument* document, long barIndex, long part, float b, float c, float d);
// One proposal to move symbol `index` of the working list to x.
void MoveToOnset(SymbolCopies* work, long index, float x, int* bestPriority, int priority);
void NoteVerticalExtent(const RecSymbol& note, float* top, float* bottom);
bool CompareSymbolsByPosition(const RecSymbol& a, const RecSymbol& b);

// ---- Notes held over a bar line drawn between the staves ----

// Where the bar's staves stand in a system barred between the staves only,
// a staff's line that runs past the metre by what its next bar lacks
// before its first printed note is held over the bar line: its last note
// keeps its onset and is tied into a copy that opens the next bar.
void SplitNotesHeldOverBarLines(PDFDocument* document, long barIndex, int32_t metre);

// ---- Voices and chords ----

void ApplyTimeSignatures(PDFDocument* document, long barIndex, int32_t* running, int32_t* barDuration);
void ComputeBarVoices(PDFDocument* document, long barIndex, int32_t running);
// Voices of one part's bar for one staff (or all with staffFilter -1); the
// best score, 1000000 when there is nothing to voice.
float ComputeStaffVoices(PDFDocument* document, RecPart* part, int staffFilter, long barIndex, int32_t expected);
void CalculeAccordBar(RecBar* bar, int staff);
bool IsVoiceMeasureRest(const RecSymbol* symbols, long index, long count);
// The calls of the last voice search.
long VoiceSearchCallCount();

// ---- The correction ----

// False when the user stopped it.
bool CorrigeSequenceRythmique(PDFDocument* document);
// Scores symbols as the content of the part's bar (0 .. 1000, correct from
// 900) and stores the physical duration they give in the bar.
float ScoreBarRhythm(PDFDocument* document, long part, long barIndex, const SymbolCopies& symbols, int32_t expected);
float SolveBarRhythm(PDFDocument* document, long part, long barIndex);
SymbolCopies RecomputePartBar(PDFDocument* document, long part, long barIndex, int32_t expected);
bool HasTimeOrderConflict(PDFDocument* document, long barIndex);
bool SameRhythm(RecBar* a, const RecBar& b, bool copy);
bool CopyRhythmFromSimilarBar(PDFDocument* document, RecBar* bar, long* sourceIndex);
// A tie or slur from a note of the bar to a later bar of the part hands
// the note's voice to the note it ends on.
void CarryTiedVoices(RecPart* part, long barIndex);

// ---- Bar times ----

void CheckBarDurations(PDFDocument* document, long barIndex);
void AlignTimesAcrossParts(PDFDocument* document, long barIndex);
void TimeNonNoteSymbols(PDFDocument* document, long barIndex);
// Directions and harmony symbols timed between their neighbouring notes;
// grace notes with the note they lead to.
void TimeTextSymbols(RecBar* bar);
void ComputeStartTimes(PDFDocument* document);

// Onsets at x positions, kept sorted by x.
struct TimeMapEntry {
  float x;
  int32_t time;
};
using TimeMap = std::vector<TimeMapEntry>;
long FindTimeMapIndex(const TimeMap& map, float x);
void AddTimeMapEntry(TimeMap* map, int32_t time, float x);
int32_t MapTimeAtX(const TimeMap& map, int32_t time, float x);
