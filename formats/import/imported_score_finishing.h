// What turns the raw staves of a MIDI or tracker import into a playable and
// readable score: percussion split per drum key, the staff that sings the
// karaoke words, a staff fitted to its contents, and a tracker score's bar
// spacing.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Every normal staff whose instrument plays MIDI channel 10 becomes one
// staff per drum key; true.
bool SplitPercussionStaves(MusicDocument* document);
// Every dynamics record and tempo mark of `from` appended to `to`; false
// when `to` could not take one (those left stay).
bool MovePorteeDynamics(Portee from, Portee to);
// One fixed-key staff per key of the staff's notes, which then goes; false
// without memory for a staff.
bool SplitPercussionStaff(Partition score, Portee staff);
// A staff of notes without texts that no playback generator made.
bool IsPlainStaff(Portee staff);
// The plain staff that most likely sings the words; null when none.
Portee ChooseLyricsStaff(Partition score, Portee words);
int32_t ScoreLyricsCandidate(Partition score, Portee candidate, Portee words);
// The staff's top, bottom and height made to enclose its objects (and its
// texts, and its stems), with at least `minimumTop` staff units above.
void FitStaffToContents(Portee staff, int32_t minimumTop, bool includeTexts, bool includeStems);
void FinishTrackerScore(Partition score);
// The sound id of a program and bank (14-bit), or of a drum key of a kit.
int32_t ImportedSoundId(int program, int bank, bool percussion, int key);
