/*
 * Keeps a score's table of staff groups, each an inclusive range of staff indexes, in step with
 * staves being inserted, deleted or moved, and derives drawing data from it. The table functions
 * work on a bare handle, so the same shifts serve the score's own table and the variants' tables
 * reached through ForEachVariantPartGroups. DeleteEmptyPartGroups clears groups that have shrunk
 * too far, in the score's own table. Indents and bar line joins are computed from the ranges and,
 * where a system is given, from the staves it shows.
 */
#include "engine/model/part_groups.h"

#include <algorithm>
#include <cstring>

#include "engine/model/document_variants.h"
#include "engine/model/engine_messages.h"
#include "engine/model/staves.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_utilities.h"

namespace {

bool IsBrace(const PartGroupRecord& g) { return g.kind == kPartGroupBrace; }

// The groups that hold staff index s.
bool Holds(const PartGroupRecord& g, int s) { return s >= g.firstStaff && s <= g.lastStaff; }

// The new index of staff x once the staff at from is taken out and put back at to. Moving 1 to 3
// sends 1 to 3, 2 to 1 and 3 to 2, while 4 stays 4.
int ShiftForMove(int x, int from, int to) {
  if (x == from) return to;
  int y = x - (from < x ? 1 : 0);
  return y + (y >= to ? 1 : 0);
}

// A group's range after the staff at `from` moved to `to`: the other
// members keep their order; the moved staff stays a member when it lands
// inside or at either end of them, and one that lands inside joins.
void MoveRange(PartGroupRecord& g, int from, int to) {
  int first = g.firstStaff, last = g.lastStaff;
  const bool member = from >= first && from <= last;
  // A group of one staff simply follows it, and an empty range is just renumbered; trimming the
  // moved staff off below would empty a single group.
  if (first > last || (member && first == last)) {
    g.firstStaff = static_cast<int16_t>(ShiftForMove(first, from, to));
    g.lastStaff = static_cast<int16_t>(ShiftForMove(last, from, to));
    return;
  }
  // The moved staff is first taken off the range's edge, so that the remaining members alone
  // define where the group lies.
  if (first == from) ++first;
  if (last == from) --last;
  first = ShiftForMove(first, from, to);
  last = ShiftForMove(last, from, to);
  // Group 2..4 with staff 2 moved to 4 becomes 2..3 for the other two, and 4 touches their end, so
  // the range is 2..4 again. Moved to 6, the staff leaves and 2..3 remains.
  if (member && to >= first - 1 && to <= last + 1) {
    first = std::min(first, to);
    last = std::max(last, to);
  }
  g.firstStaff = static_cast<int16_t>(first);
  g.lastStaff = static_cast<int16_t>(last);
}

}  // namespace

int PartGroupCount(Handle groups) {
  return groups ? static_cast<int>(GetHandleSize(groups) / static_cast<Size>(sizeof(PartGroupRecord))) : 0;
}

PartGroupRecord* PartGroupsOf(Handle groups) {
  return groups ? reinterpret_cast<PartGroupRecord*>(*groups) : nullptr;
}

int NewPartGroup(Partition score, int32_t kind, int32_t barLineMode, int first, int last, int indent,
                 const char* name, const char* abbreviation) {
  PartGroupRecord g;
  std::memset(&g, 0, sizeof g);
  g.kind = kind;
  g.barLineMode = barLineMode;
  g.firstStaff = static_cast<int16_t>(first);
  g.lastStaff = static_cast<int16_t>(last);
  g.indent = static_cast<int16_t>(indent);
  if (name) StrCopyBounded(g.name, name, kPartGroupNameSize);
  if (abbreviation) StrCopyBounded(g.abbreviation, abbreviation, kPartGroupNameSize);
  // The count before the append is the new record's index.
  int count = PartGroupCount((*score)->partGroups);
  return AppendTableRecord(&(*score)->partGroups, &g, sizeof g) ? count : -1;
}

void DeletePartGroup(Partition score, int i) {
  Handle table = (*score)->partGroups;
  int count = PartGroupCount(table);
  if (count == 0 || i < 0) return;
  if (i < count - 1) {
    PartGroupRecord* groups = PartGroupsOf(table);
    std::memmove(groups + i, groups + i + 1, (count - i - 1) * sizeof(PartGroupRecord));
  }
  // Deleting the last group leaves an empty handle in place, which PartGroupCount answers as 0.
  SetHandleSize(table, static_cast<Size>((count - 1) * sizeof(PartGroupRecord)));
}

void DeleteEmptyPartGroups(Partition score) {
  // Runs backwards because a deletion moves the later records down.
  for (int i = PartGroupCount((*score)->partGroups) - 1; i >= 0; --i) {
    const PartGroupRecord& g = PartGroupsOf((*score)->partGroups)[i];
    // A group left without any staff goes even when kept single.
    if (g.firstStaff > g.lastStaff || (g.firstStaff == g.lastStaff && !g.keepSingle)) DeletePartGroup(score, i);
  }
}

// Makes room for a staff inserted at i. Group 2..4 becomes 3..5 for i = 2, takes the new staff in
// as 2..5 for i = 3, and is unchanged for i = 5.
void ShiftPartGroupTableForInsert(Handle groups, int i) {
  PartGroupRecord* g = PartGroupsOf(groups);
  for (int k = 0; k < PartGroupCount(groups); ++k) {
    if (g[k].firstStaff >= i) ++g[k].firstStaff;
    if (g[k].lastStaff >= i) ++g[k].lastStaff;
  }
}

// Closes the gap left by staff d. Group 2..4 becomes 1..3 for d = 1 and 2..3 for d = 2 or 4. A
// single group 3..3 losing staff 3 becomes 3..2, the empty range that DeleteEmptyPartGroups looks
// for.
void ShiftPartGroupTableForDelete(Handle groups, int d) {
  PartGroupRecord* g = PartGroupsOf(groups);
  for (int k = 0; k < PartGroupCount(groups); ++k) {
    if (g[k].firstStaff > d) g[k].firstStaff = static_cast<int16_t>(std::max(0, g[k].firstStaff - 1));
    if (g[k].lastStaff >= d) --g[k].lastStaff;
  }
}

void MovePartGroupTableStaff(Handle groups, int from, int to) {
  PartGroupRecord* g = PartGroupsOf(groups);
  for (int k = 0; k < PartGroupCount(groups); ++k) MoveRange(g[k], from, to);
}

void ShiftPartGroupsForInsert(Partition score, int i) {
  ShiftPartGroupTableForInsert((*score)->partGroups, i);
  ForEachVariantPartGroups(
      score, [](Handle groups, void* at) { ShiftPartGroupTableForInsert(groups, *static_cast<int*>(at)); }, &i);
}

// Reads the staff's index and score, so it has to run while the staff still carries the index it
// is being deleted from.
void ShiftPartGroupsForDelete(Portee staff) {
  Partition score = (*staff)->score;
  if (!score) return;
  int d = (*staff)->index;
  ShiftPartGroupTableForDelete((*score)->partGroups, d);
  DeleteEmptyPartGroups(score);
  ForEachVariantPartGroups(
      score, [](Handle groups, void* at) { ShiftPartGroupTableForDelete(groups, *static_cast<int*>(at)); }, &d);
}

void MovePartGroupStaff(Partition score, int from, int to) {
  MovePartGroupTableStaff((*score)->partGroups, from, to);
  DeleteEmptyPartGroups(score);
  int move[2] = {from, to};
  ForEachVariantPartGroups(
      score,
      [](Handle groups, void* context) {
        const int* m = static_cast<int*>(context);
        MovePartGroupTableStaff(groups, m[0], m[1]);
      },
      move);
}

// Replaces both ends of the groups by the answer of GetFirstPorteeOfGroup. A range whose ends get
// the same answer becomes a single staff and is then deleted from the score's own table unless
// marked keepSingle.
void SnapPartGroupsToGroups(Partition score) {
  PartGroupRecord* g = PartGroupsOf((*score)->partGroups);
  for (int k = 0; k < PartGroupCount((*score)->partGroups); ++k) {
    g[k].firstStaff = static_cast<int16_t>(GetFirstPorteeOfGroup(score, g[k].firstStaff));
    g[k].lastStaff = static_cast<int16_t>(GetFirstPorteeOfGroup(score, g[k].lastStaff));
  }
  DeleteEmptyPartGroups(score);
  ForEachVariantPartGroups(
      score,
      [](Handle groups, void* context) {
        Partition s = static_cast<Partition>(context);
        PartGroupRecord* copy = PartGroupsOf(groups);
        for (int k = 0; k < PartGroupCount(groups); ++k) {
          copy[k].firstStaff = static_cast<int16_t>(GetFirstPorteeOfGroup(s, copy[k].firstStaff));
          copy[k].lastStaff = static_cast<int16_t>(GetFirstPorteeOfGroup(s, copy[k].lastStaff));
        }
      },
      score);
}

// Builds group records from per-staff start and end flags, pairing each start with the nearest end
// at or after it; a start without an end makes no group. Brackets are made first, so a brace over
// the same staves finds them in the table and is indented further: a bracket at 2 puts the brace
// at 8.
void ConvertOldGroupFlags(Partition score) {
  constexpr uint32_t kStarts = 1;
  constexpr uint32_t kEnds = 2;
  const int count = (*score)->porteeCount;
  // Brackets first, then braces.
  for (int word : {1, 0}) {
    const int32_t kind = word == 1 ? kPartGroupBracket : kPartGroupBrace;
    const int32_t mode = (*score)->oldGroupBarLineModes[word] ? kGroupBarLinesThrough : kGroupBarLinesApart;
    for (int a = 0; a < count; ++a) {
      if (!((*(*score)->portees[a])->oldGroupFlags[word] & kStarts)) continue;
      for (int b = a; b < count; ++b) {
        if (!((*(*score)->portees[b])->oldGroupFlags[word] & kEnds)) continue;
        NewPartGroup(score, kind, mode, a, b, GetPartGroupIndent(score, nullptr, a, b), "", "");
        break;
      }
    }
  }
}

// The indent a group over a..b needs to clear the groups it overlaps: 12 beyond a brace, 6 beyond
// another kind, and at least 2. The largest demand wins.
int32_t GetPartGroupIndent(Partition score, const SystemStaves* system, int a, int b) {
  int32_t e = 2;
  Handle table = (*score)->partGroups;
  for (int k = 0; k < PartGroupCount(table); ++k) {
    const PartGroupRecord& g = PartGroupsOf(table)[k];
    bool overlaps = Holds(g, a) || Holds(g, b) || (g.firstStaff >= a && g.lastStaff <= b);
    if (!overlaps) continue;
    // Within a system, a group with fewer than two shown staves takes no room unless marked
    // keepSingle. The two variables are equal both for one shown staff and, at -1, for none.
    if (system && !g.keepSingle) {
      int firstShown = -1, lastShown = -1;
      for (int i = 0; i < system->count; ++i) {
        const SystemStaffEntry& entry = system->entries[i];
        if (!entry.shown || !Holds(g, entry.staff)) continue;
        if (firstShown < 0) firstShown = entry.staff;
        lastShown = entry.staff;
      }
      if (firstShown == lastShown) continue;  // none or one shown
    }
    e = std::max<int32_t>(e, g.indent + (IsBrace(g) ? 12 : 6));
  }
  return e;
}

namespace {

// True when a brace group of the staff's score passes the test.
template <typename Test>
bool AnyBraceGroup(Portee staff, Test test) {
  Partition score = (*staff)->score;
  if (!score) return false;
  Handle table = (*score)->partGroups;
  for (int k = 0; k < PartGroupCount(table); ++k) {
    const PartGroupRecord& g = PartGroupsOf(table)[k];
    if (IsBrace(g) && test(score, g, (*staff)->index)) return true;
  }
  return false;
}

}  // namespace

bool IsBraceGroupStart(Portee staff) {
  return AnyBraceGroup(staff, [](Partition, const PartGroupRecord& g, int s) { return g.firstStaff == s; });
}

// The group's last staff may have others joined to it, so its end is looked for at the last joined
// one.
bool IsBraceGroupEnd(Portee staff) {
  return AnyBraceGroup(
      staff, [](Partition score, const PartGroupRecord& g, int s) { return GetLastJoinedPortee(score, g.lastStaff) == s; });
}

bool IsInBraceGroup(Portee staff) {
  return AnyBraceGroup(staff, [](Partition, const PartGroupRecord& g, int s) { return Holds(g, s); });
}

// The first group in table order that holds the staff and has a name wins; otherwise the buffer is
// left as an empty string.
bool GetPartGroupName(Portee staff, char buffer[kPartGroupNameSize]) {
  buffer[0] = 0;
  Partition score = (*staff)->score;
  if (!score) return false;
  Handle table = (*score)->partGroups;
  for (int k = 0; k < PartGroupCount(table); ++k) {
    const PartGroupRecord& g = PartGroupsOf(table)[k];
    if (Holds(g, (*staff)->index) && g.name[0]) {
      StrCopyBounded(buffer, g.name, kPartGroupNameSize);
      return true;
    }
  }
  return false;
}

// Sets the join codes of a system's staves from the groups. All entries first get the ungrouped
// codes 1, 2, 2, 1, so a repeated call does not build on earlier results. Groups are applied in
// table order, and a later one overwrites codes of an earlier one.
void ApplyPartGroupBarLines(Partition score, SystemStaves* system) {
  if (!system || system->count <= 0) return;
  for (int i = 0; i < system->count; ++i) {
    int32_t* c = system->entries[i].joins;
    c[0] = 1, c[1] = 2, c[2] = 2, c[3] = 1;
  }
  Handle table = (*score)->partGroups;
  for (int k = 0; k < PartGroupCount(table); ++k) {
    const PartGroupRecord g = PartGroupsOf(table)[k];
    if (g.barLineMode == kGroupBarLinesApart) continue;
    SystemStaffEntry* previous = nullptr;
    for (int i = 0; i < system->count; ++i) {
      SystemStaffEntry& entry = system->entries[i];
      if (!entry.shown || !Holds(g, entry.staff)) continue;
      int32_t* c = entry.joins;
      if (g.barLineMode == kGroupBarLinesBetween) {
        if (entry.staff == g.firstStaff)
          c[0] = 2, c[1] = 3;
        else
          c[0] = 4, c[1] = 1;
        continue;
      }
      // Links a shown member to the shown member before it, passing over hidden staves. Three
      // shown staves of one group end as 1, 3, 3, 1, then 0, 3, 3, 0, then 0, 2, 2, 0.
      if (entry.staff > g.firstStaff && i > 0 && previous) c[0] = 0, c[3] = 0;
      if (previous) {
        previous->joins[1] = 3, previous->joins[2] = 3;
        previous = nullptr;
      }
      // The group's last staff and the system's last entry have nothing below to link to, so they
      // are not remembered.
      if (entry.staff < g.lastStaff && i < system->count - 1) previous = &entry;
    }
  }
}
