// The played-bar order of a score: its bars with repeats, endings and jumps
// unrolled, or an explicit list of bar ranges, with its text form.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

struct PlayedMesure {
  int32_t playedStart;  // tick in played time
  int32_t pass;         // 1 + earlier entries of the same bar
  int32_t bar;
  int32_t scoreStart;   // the bar's start tick in the score
};

// The sequence's entries and their count (null and 0 without a sequence).
PlayedMesure* PlayedMesures(Partition score);
int PlayedMesureCount(Partition score);
// The sequence when the score is unrolled (marks or an explicit order, and
// at least one entry); null when played time is score time.
const PlayedMesure* UnrolledPlayedMesures(Partition score, int* count);

void UnrollRepeats(Partition score);
void FinishPlayedSequence(Partition score, Handle sequence);
bool RebuildPlayedSequence(Partition score);
void CheckPlayedSequence(Partition score);
int32_t GetPlayedEndTime(Partition score);
// False, with the score's sequence unchanged, for an invalid text.
bool SetPlayedMesuresFromText(const char* text, Partition score, int32_t length);
// A new handle holding the NUL-terminated text; null without memory.
Handle PlayedSequenceToText(Partition score);
void RemoveMesuresFromPlayedList(MusicDocument* document, int first, int n);
void EnsurePlayedSequence(Partition score);
Handle PlayedListToShownNumbers(Partition score, Handle sequence);
Handle SetPlayedSequenceFromList(Partition score, Handle list);
