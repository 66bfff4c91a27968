// Part groups of a score: the braces and brackets that join staves on the
// page, with their names; kept in step with the staff list when staves are
// inserted, deleted or moved, and asked by the page layout for indents,
// brace membership and bar-line joins.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Group symbols, as the MusicXML import gives them. Every kind but the brace
// counts as a bracket for the indent.
constexpr int32_t kPartGroupBrace = 0;
constexpr int32_t kPartGroupBracket = 1;
constexpr int32_t kPartGroupLine = 4;
constexpr int32_t kPartGroupNoSymbol = 5;

// Bar-line modes.
constexpr int32_t kGroupBarLinesApart = 0;
constexpr int32_t kGroupBarLinesThrough = 1;
constexpr int32_t kGroupBarLinesBetween = 2;  // Mensurstrich

constexpr int kPartGroupNameSize = 256;  // at most 255 characters and the end

struct PartGroupRecord {
  int32_t kind;
  int32_t barLineMode;
  int16_t firstStaff;
  int16_t lastStaff;
  int16_t indent;  // points left of the system; never negative
  uint16_t values[2];
  char name[kPartGroupNameSize];
  uint16_t nameValues[2];
  FontSpec nameFont;
  uint16_t nameValue3;
  char abbreviation[kPartGroupNameSize];
  uint16_t abbreviationValues[2];
  FontSpec abbreviationFont;
  uint16_t abbreviationValue3;
  uint8_t keepSingle;  // kept even when it covers a single staff
  int32_t pendingNumber;  // the MusicXML group number while the import reads it; not stored
};

// The records of a part-group table (a handle of them, possibly null).
int PartGroupCount(Handle groups);
PartGroupRecord* PartGroupsOf(Handle groups);

// Appends a group; names are cut to 255 characters. The new index, or -1
// when the table cannot grow.
int NewPartGroup(Partition score, int32_t kind, int32_t barLineMode, int first, int last, int indent,
                 const char* name, const char* abbreviation);
// An index at or past the end deletes the last group.
void DeletePartGroup(Partition score, int i);
// Deletes the single-staff groups not kept single, and every group left
// without a staff.
void DeleteEmptyPartGroups(Partition score);

// Staff-index maintenance of the score's table.
void ShiftPartGroupsForInsert(Partition score, int i);
void ShiftPartGroupsForDelete(Portee staff);
void MovePartGroupStaff(Partition score, int from, int to);
void SnapPartGroupsToGroups(Partition score);
// The same shifts on another copy of a table (the copies that document
// variants keep), which is not pruned.
void ShiftPartGroupTableForInsert(Handle groups, int i);
void ShiftPartGroupTableForDelete(Handle groups, int d);
void MovePartGroupTableStaff(Handle groups, int from, int to);

// Part groups from the start and end bits of the staves' old group flags.
void ConvertOldGroupFlags(Partition score);

// One staff entry of a system of the page layout, as the group code reads
// and writes it.
struct SystemStaffEntry {
  uint8_t shown;
  int16_t staff;
  int32_t joins[4];  // bar-line join codes c1 to c4
};
struct SystemStaves {
  int count;
  SystemStaffEntry* entries;
};

int32_t GetPartGroupIndent(Partition score, const SystemStaves* system, int first, int last);
bool IsBraceGroupStart(Portee staff);
bool IsBraceGroupEnd(Portee staff);
bool IsInBraceGroup(Portee staff);
// The name of the first group holding the staff that has one.
bool GetPartGroupName(Portee staff, char buffer[kPartGroupNameSize]);
void ApplyPartGroupBarLines(Partition score, SystemStaves* system);
