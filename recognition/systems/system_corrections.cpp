// The user's stored system corrections: a system split after a staff, or
// joined with the next one. Every run starts from the systems as detected,
// so a removed correction undoes itself.
#include <cstdint>

#include "recognition/partgroups/part_group_lists.h"
#include "recognition/systems/systems.h"

namespace {

bool HasCorrection(PDFDocument* document, int64_t key, int32_t kind) {
  return FindCorrection(document->corrections, key, kind) != nullptr;
}

}  // namespace

void JoinSystemsAfterStaff(Handle systems, int32_t staff) {
  // The largest int32_t has no staff after it, and staff + 1 below would overflow.
  if (staff == INT32_MAX) return;
  const long first = FindSystemEndingAtStaff(systems, staff);
  const long second = FindSystemStartingAtStaff(systems, staff + 1);
  // The two must meet exactly here: with systems 0..1 and 2..3, staff 1 joins them into 0..3,
  // while staff 0 ends no system and changes nothing.
  if (first < 0 || second < 0) return;
  SystemAt(systems, first)->lastStaff = SystemAt(systems, second)->lastStaff;
  Handle merged = MergePartGroupLists(SystemAt(systems, second)->partGroups, SystemAt(systems, first)->partGroups);
  SystemAt(systems, first)->partGroups = merged;
  FreePartGroupList(SystemAt(systems, second)->partGroups);
  RemoveSystemAt(systems, second);
}

void SplitSystemAfterStaff(Handle systems, int32_t staff) {
  const long index = FindSystemIndexOfStaff(systems, staff);
  // After its last staff a system has nothing to give a second half.
  if (index < 0 || SystemAt(systems, index)->lastStaff == staff) return;
  if (!InsertSystemAt(systems, index + 1)) return;
  // Looked up only after the insertion, because resizing the list may move its records.
  RecSystem* first = SystemAt(systems, index);
  RecSystem* second = SystemAt(systems, index + 1);
  *second = *first;
  // Two records must not own one list, or freeing the systems would free it twice; the copy made
  // below goes here.
  second->partGroups = nullptr;
  second->firstStaff = staff + 1;
  first->lastStaff = staff;
  Handle groups = CopyPartGroupList(first->partGroups);
  SystemAt(systems, index + 1)->partGroups = groups;
}

void ApplyPageSystemCorrections(PDFDocument* document, RecPage* page) {
  if (page->systemsAsDetected) {
    FreeSystemList(page->systems);
    page->systems = CopySystemList(page->systemsAsDetected);
  } else {
    page->systemsAsDetected = CopySystemList(page->systems);
  }
  const long staffCount = CountStaves(page->staves);
  for (long i = 0; i < staffCount; ++i) {
    // Page 2, staff 3 gives key 2003; keys stay distinct while a page has fewer than 1000 staves.
    const int64_t key = static_cast<int64_t>(page->pageIndex) * 1000 + i;
    // Staves are taken in rising order, so joins chain: with 0..1, 2..3 and 4..5, joining after 1
    // gives 0..3, which a join after 3 then extends to 0..5.
    if (HasCorrection(document, key, kCorrectionJoinSystems)) JoinSystemsAfterStaff(page->systems, static_cast<int32_t>(i));
    if (HasCorrection(document, key, kCorrectionSplitSystem)) SplitSystemAfterStaff(page->systems, static_cast<int32_t>(i));
  }
  // Joined and split records still carry the bounds they had before.
  ComputeSystemBounds(page, page->systems);
}

void ApplySystemCorrections(PDFDocument* document) {
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) ApplyPageSystemCorrections(document, PageAt(document->pages, p));
}
