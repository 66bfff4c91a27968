// Part-group lists: ownership of the label texts, and the joining rules of
// signs drawn in halves.
#include "recognition/partgroups/part_group_lists.h"

#include <cmath>

#include "toolbox/core/memory.h"

namespace {

// The capture frees the document's table without knowing the texts its
// groups own: from the moment a group can exist, it frees it through this.
[[maybe_unused]] const bool kFreerInstalled = [] {
  // The initialiser of an otherwise unused constant does the registration, so no caller has to
  // remember it.
  gFreePartGroupList = FreePartGroupList;
  return true;
}();

void FreeLabelText(LabelRecord* label) {
  if (!label->nameText) return;
  DisposeHandleBudget(label->nameText);
  // Clearing the handle makes a second call harmless, which the failure paths below depend on.
  label->nameText = nullptr;
}

bool CopyLabelText(LabelRecord* label) {
  if (!label->nameText) return true;
  // The label arrives as a plain copy still pointing at another record's text. The assignment
  // replaces that pointer even on failure, when it becomes null, so the other record's text is not
  // freed through this label.
  label->nameText = HandToHandBudget(label->nameText);
  return label->nameText != nullptr;
}

bool HasText(const LabelRecord& label) { return label.nameText && GetHandleSize(label.nameText) > 0; }

bool IsBraceHalf(int32_t kind) { return kind == PART_GROUP_BRACE_OPEN || kind == PART_GROUP_BRACE_CLOSE; }
bool IsBracketHalf(int32_t kind) { return kind == PART_GROUP_BRACKET_OPEN || kind == PART_GROUP_BRACKET_CLOSE; }

// The existing group takes the new half's end and becomes the whole sign.
void JoinHalves(RecPartGroup* existing, const RecPartGroup* half, int32_t fullKind, bool newIsOpen) {
  // Only the kind and the end drawn by the new half change; the existing group keeps its
  // identifier, offset and sideways box edges. Once whole, it no longer matches as a partner for
  // further halves.
  existing->kind = fullKind;
  if (newIsOpen) {
    existing->box.top = half->box.top;
    existing->firstStaff = half->firstStaff;
  } else {
    existing->box.bottom = half->box.bottom;
    existing->lastStaff = half->lastStaff;
  }
}

// True when the half joined a partner of the list.
bool JoinHalfSign(Handle groups, const RecPartGroup* group, float spacing) {
  // The caller passes half signs only: whatever is not a brace half is treated here as a bracket
  // half.
  const bool brace = IsBraceHalf(group->kind);
  const int32_t fullKind = brace ? PART_GROUP_BRACE : PART_GROUP_BRACKET;
  const int32_t openKind = brace ? PART_GROUP_BRACE_OPEN : PART_GROUP_BRACKET_OPEN;
  const int32_t closeKind = brace ? PART_GROUP_BRACE_CLOSE : PART_GROUP_BRACKET_CLOSE;
  const bool newIsOpen = group->kind == openKind;
  const long count = CountPartGroups(groups);
  for (long i = 0; i < count; ++i) {
    RecPartGroup* g = PartGroupAt(groups, i);
    // With a spacing of 10, the left edges must be less than 20 apart and the facing ends less
    // than 5 apart. The first partner in list order is taken, not the nearest.
    if (std::fabs(g->box.left - group->box.left) < 2 * spacing) {
      if (newIsOpen && g->kind == closeKind && std::fabs(group->box.bottom - g->box.top) < 0.5f * spacing) {
        JoinHalves(g, group, fullKind, true);
        return true;
      }
      if (!newIsOpen && g->kind == openKind && std::fabs(group->box.top - g->box.bottom) < 0.5f * spacing) {
        JoinHalves(g, group, fullKind, false);
        return true;
      }
    }
    // A bracket's hooks stand far apart sideways when the bracket is
    // thick: they join whatever their distance, the top one above.
    if (!brace) {
      // Smaller y is higher on the page, so an upper hook accepts a lower hook whose top lies
      // below its own; the case after it is the mirror image.
      if (newIsOpen && g->kind == closeKind && g->box.top > group->box.top) {
        JoinHalves(g, group, fullKind, true);
        return true;
      }
      if (!newIsOpen && g->kind == openKind && group->box.top > g->box.top) {
        JoinHalves(g, group, fullKind, false);
        return true;
      }
    }
  }
  return false;
}

// True when a group of the list matching the test covers the same staves.
template <typename Test>
bool HasSameRange(Handle groups, const RecPartGroup* group, Test test) {
  const long count = CountPartGroups(groups);
  for (long i = 0; i < count; ++i) {
    const RecPartGroup* g = PartGroupAt(groups, i);
    if (test(*g) && g->firstStaff == group->firstStaff && g->lastStaff == group->lastStaff) return true;
  }
  return false;
}

}  // namespace

bool CopyPartGroupRecord(RecPartGroup* dst, const RecPartGroup* src) {
  *dst = *src;
  // Both copies are tried before either result is checked. Stopping after a failed name would
  // leave the abbreviation pointing at the source's text, and the cleanup would then free a text
  // that src still owns.
  const bool nameCopied = CopyLabelText(&dst->name);
  const bool abbreviationCopied = CopyLabelText(&dst->abbreviation);
  if (nameCopied && abbreviationCopied) return true;
  FreeLabelText(&dst->name);
  FreeLabelText(&dst->abbreviation);
  return false;
}

Handle MergePartGroupLists(Handle source, Handle target) {
  const long count = CountPartGroups(source);
  if (!source) return target;
  if (!target) {
    // The new list starts empty, so merging an existing but empty source into null yields an empty
    // list, not null.
    target = NewHandleBudget(0);
    if (!target) return nullptr;
  }
  for (long i = 0; i < count; ++i) {
    RecPartGroup copy;
    // When memory runs out the loop ends and the records copied so far are returned, so the result
    // can be shorter than the source.
    if (!CopyPartGroupRecord(&copy, PartGroupAt(source, i))) break;
    if (!AppendRecord(&target, &copy, sizeof copy)) {
      // A record that was not appended has no owner in the list, so its texts must be freed here.
      FreeLabelText(&copy.name);
      FreeLabelText(&copy.abbreviation);
      break;
    }
  }
  return target;
}

Handle CopyPartGroupList(Handle groups) { return groups ? MergePartGroupLists(groups, nullptr) : nullptr; }

void FreePartGroupList(Handle groups) {
  const long count = CountPartGroups(groups);
  for (long i = 0; i < count; ++i) {
    // The texts are reachable only through the records, so they go before the list itself.
    RecPartGroup* g = PartGroupAt(groups, i);
    FreeLabelText(&g->name);
    FreeLabelText(&g->abbreviation);
  }
  if (groups) DisposeHandleBudget(groups);
}

// The group records stay in their lists with null texts, so a later FreePartGroupList on those
// lists remains valid.
void FreePartGroupNames(PDFDocument* document) {
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    Handle systems = PageAt(document->pages, p)->systems;
    const long systemCount = CountSystemRecords(systems);
    for (long s = 0; s < systemCount; ++s) {
      Handle groups = SystemAt(systems, s)->partGroups;
      const long count = CountPartGroups(groups);
      for (long i = 0; i < count; ++i) {
        FreeLabelText(&PartGroupAt(groups, i)->name);
        FreeLabelText(&PartGroupAt(groups, i)->abbreviation);
      }
    }
  }
}

void AddPartGroupUnique(Handle* groups, const RecPartGroup* group) {
  const long count = CountPartGroups(*groups);
  for (long i = 0; i < count; ++i) {
    RecPartGroup* g = PartGroupAt(*groups, i);
    if (g->kind != group->kind || g->firstStaff != group->firstStaff || g->lastStaff != group->lastStaff) continue;
    // If a group on staves 0-1 is listed as "Violins" without an abbreviation, and the same kind
    // and range comes again named "Vl.", then "Vl." becomes its abbreviation. A handle of size
    // zero counts as no text.
    if (!HasText(g->abbreviation) && HasText(group->name)) {
      FreeLabelText(&g->abbreviation);
      // The assignment shares the caller's text for a moment; CopyLabelText then gives the list
      // its own.
      g->abbreviation = group->name;
      if (!CopyLabelText(&g->abbreviation)) g->abbreviation.nameText = nullptr;
    }
    // A match ends the call even when no name was taken over, which keeps one record per kind and
    // staff range.
    return;
  }
  RecPartGroup copy;
  if (!CopyPartGroupRecord(&copy, group)) return;
  if (!AppendRecord(groups, &copy, sizeof copy)) {
    FreeLabelText(&copy.name);
    FreeLabelText(&copy.abbreviation);
  }
}

void AddPartGroup(RecPage* page, Handle* groups, const RecPartGroup* group) {
  const float spacing = page->meanInterline;
  // A half without a partner falls through and is stored as a half, where a later one can find it.
  if ((IsBraceHalf(group->kind) || IsBracketHalf(group->kind)) && JoinHalfSign(*groups, group, spacing)) return;
  if (group->kind == PART_GROUP_LINE &&
      HasSameRange(*groups, group, [](const RecPartGroup& g) { return g.kind == PART_GROUP_LINE; }))
    return;
  // Any kind of group makes the connection superfluous if it has mode 1 and the same staves; a
  // group of mode 2 does not.
  if (group->kind == kPartGroupBarline &&
      HasSameRange(*groups, group, [](const RecPartGroup& g) { return g.barlineMode == 1; }))
    return;
  AddPartGroupUnique(groups, group);
}
