// System lists: growing a system by a staff range, copying and freeing
// with the part groups each system owns, finding by staff, and making or
// dropping room for a record.
#include <cstring>

#include "recognition/partgroups/part_group_lists.h"
#include "recognition/systems/systems.h"
#include "toolbox/core/memory.h"

namespace {

// The capture frees pages without knowing what systems own: from the
// moment a system list can exist, the capture frees it through this.
[[maybe_unused]] const bool kFreerInstalled = [] {
  gFreeSystemList = FreeSystemList;
  return true;
}();

bool Holds(const RecSystem& system, int32_t staff) {
  return staff >= system.firstStaff && staff <= system.lastStaff;
}

// Both ends are inclusive, so 0..2 and 2..3 overlap but the neighbours 0..1 and 2..3 do not.
bool Overlap(const RecSystem& a, const RecSystem& b) {
  return a.firstStaff <= b.lastStaff && b.firstStaff <= a.lastStaff;
}

// Systems never overlap: those a grown system now reaches go into it.
void AbsorbOverlapping(Handle systems, long grown) {
  // The wider range may reach a system already passed over, so passes repeat until one absorbs
  // nothing.
  for (bool absorbed = true; absorbed;) {
    absorbed = false;
    // Backwards, so that removing record i leaves the indexes still to visit unchanged.
    for (long i = CountSystemRecords(systems) - 1; i >= 0; --i) {
      if (i == grown || !Overlap(*SystemAt(systems, grown), *SystemAt(systems, i))) continue;
      RecSystem* g = SystemAt(systems, grown);
      RecSystem* other = SystemAt(systems, i);
      if (other->firstStaff < g->firstStaff) g->firstStaff = other->firstStaff;
      if (other->lastStaff > g->lastStaff) g->lastStaff = other->lastStaff;
      Handle merged = MergePartGroupLists(other->partGroups, g->partGroups);
      SystemAt(systems, grown)->partGroups = merged;
      FreePartGroupList(SystemAt(systems, i)->partGroups);
      RemoveSystemAt(systems, i);
      // Removing a record before the grown one moves it down a place: from index 2 to 1 when
      // record 0 goes.
      if (i < grown) --grown;
      absorbed = true;
    }
  }
}

}  // namespace

void AddSystemRange(Handle* systems, int32_t first, int32_t last) {
  const long count = CountSystemRecords(*systems);
  for (long i = 0; i < count; ++i) {
    RecSystem* s = SystemAt(*systems, i);
    // One shared end is enough: with 0..1 and 2..3 in the list, adding 1..2 grows the first to
    // 0..2, which then absorbs the second and becomes 0..3.
    if (!Holds(*s, first) && !Holds(*s, last)) continue;
    if (first < s->firstStaff) s->firstStaff = first;
    if (last > s->lastStaff) s->lastStaff = last;
    AbsorbOverlapping(*systems, i);
    // Absorbing may have removed records, so count and i may no longer fit the list.
    return;
  }
  RecSystem system;
  // Zeroing leaves the part groups null and the bounds at 0 until ComputeSystemBounds fills them.
  std::memset(&system, 0, sizeof system);
  system.firstStaff = first;
  system.lastStaff = last;
  AppendRecord(systems, &system, sizeof system);
}

Handle CopySystemList(Handle systems) {
  if (!systems) return nullptr;
  Handle copy = HandToHandBudget(systems);
  if (!copy) return nullptr;
  const long count = CountSystemRecords(copy);
  for (long i = 0; i < count; ++i) {
    // The copied record still points at the source's part groups; it needs its own, or freeing
    // both lists would free them twice.
    Handle groups = CopyPartGroupList(SystemAt(copy, i)->partGroups);
    SystemAt(copy, i)->partGroups = groups;
  }
  return copy;
}

void FreeSystemList(Handle systems) {
  const long count = CountSystemRecords(systems);
  for (long i = 0; i < count; ++i) FreePartGroupList(SystemAt(systems, i)->partGroups);
  if (systems) DisposeHandleBudget(systems);
}

long FindSystemEndingAtStaff(Handle systems, int32_t staff) {
  const long count = CountSystemRecords(systems);
  for (long i = 0; i < count; ++i)
    if (SystemAt(systems, i)->lastStaff == staff) return i;
  return -1;
}

long FindSystemStartingAtStaff(Handle systems, int32_t staff) {
  const long count = CountSystemRecords(systems);
  for (long i = 0; i < count; ++i)
    if (SystemAt(systems, i)->firstStaff == staff) return i;
  return -1;
}

long FindSystemIndexOfStaff(Handle systems, int32_t staff) {
  const long count = CountSystemRecords(systems);
  for (long i = 0; i < count; ++i)
    if (Holds(*SystemAt(systems, i), staff)) return i;
  return -1;
}

RecSystem* FindSystemOfStaff(RecPage* page, int32_t staff) {
  const long index = FindSystemIndexOfStaff(page->systems, staff);
  return index < 0 ? nullptr : SystemAt(page->systems, index);
}

bool InsertSystemAt(Handle systems, long index) {
  const long count = CountSystemRecords(systems);
  if (!systems || index < 0 || index > count) return false;
  const Size grown = static_cast<Size>((count + 1) * sizeof(RecSystem));
  SetHandleSizeBudget(systems, grown);
  // Success is judged by the size the list really has; on failure no record has been moved.
  if (GetHandleSize(systems) != grown) return false;
  RecSystem* records = SystemAt(systems, 0);
  // Source and target can overlap, hence memmove; with 3 records and index 1, records 1 and 2 move
  // to 2 and 3.
  std::memmove(records + index + 1, records + index, (count - index) * sizeof(RecSystem));
  // At the end nothing was moved, so the new slot holds no old record and is cleared.
  if (index == count) std::memset(records + index, 0, sizeof(RecSystem));
  // The record moved up keeps its part groups, so the slot must not point at them too.
  records[index].partGroups = nullptr;
  return true;
}

void RemoveSystemAt(Handle systems, long index) { RemoveRecordAt(systems, index, sizeof(RecSystem)); }
