// Play rules as heard: before a score plays or is exported, each staff with
// rules is split into hidden staves, one per rule with an instrument and
// one ("%s-StdInstr") for the notes no rule takes, and the source staff
// falls silent. With them, the small clean-up and ordering steps of the
// play-list preparation.
#pragma once

#include <cstdint>

#include "engine/model/attached_items.h"
#include "engine/model/model_records.h"
#include "engine/model/staff_header.h"

constexpr int32_t kOwnerPlayRuleCopy = 4;
constexpr int16_t kStandardInstrumentRule = -2;
// A staff makes staves for its first rules only; the others are ignored.
constexpr int kMaxRuleStaves = 64;

// Rule settings beyond the matching fields, as the rule's record keeps them.
constexpr uint8_t kRuleVelocityMap = 0x02;  // in flags: map velocityMinimum..Maximum to word14..secondMaximum
constexpr uint8_t kNoFixedVelocity = 255;
constexpr int16_t kNoPlayedLength = -1;
constexpr int16_t kNoStartOffset = 32767;
constexpr int32_t kNoEffectChanges = -1;  // in the rule's effect record's owner field

// The voice split and the play-rule split of every staff, then the
// silences they imply; false when a voice copy could not be made.
bool PrepareStaffChannels(Partition score);
bool SplitStaffByPlayRules(Partition score, Portee staff);
// Changes the working copies of a note as the rule says; true when the
// effect copy changed.
bool ApplyPlayRule(const PorteeSoundRecord* rule, ParamEffet* effect, const PorteeObjet* source, PorteeObjet* object);
// Inserts a note made by a rule into its staff at the time; its links are
// renumbered into the target staff. False when the staff refused it.
bool InsertPlayedCopy(const PorteeObjet* object, const ParamEffet* effect, Portee target, int16_t sourceIndex,
                      int32_t time);
// The record with its links into staff `from` moved to staff `to`; links
// into any other staff are cleared.
void RemapLinkedStaff(const ParamEffet* record, int from, int to, ParamEffet* out);
void ResetGridPartStaves(Partition score);
// After a staff moved from index from to index to.
void RenumberLinkedStaves(Partition score, int from, int to);
void SortStaffEffets(Partition score);
// True when a play rule or a chord-symbol line plays on the instrument.
bool IsInstrumentUsedForPlay(Partition score, int index);
