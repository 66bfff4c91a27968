// Lists of part groups: copying them with the names they own, merging, and
// adding a sign so that a brace or bracket drawn in two halves becomes one
// group and a sign seen twice is kept once.
#pragma once

#include <cstdint>

#include "recognition/records/system_records.h"

// A copy of src in dst with its own label texts; false (dst without texts)
// when memory ran out.
bool CopyPartGroupRecord(RecPartGroup* dst, const RecPartGroup* src);
// Null for null.
Handle CopyPartGroupList(Handle groups);
// Copies of the source's records appended to target (a new list when
// target is null), which is returned; target unchanged for a null source.
Handle MergePartGroupLists(Handle source, Handle target);
// Frees the label texts of every group, then the list; null does nothing.
void FreePartGroupList(Handle groups);
// Frees and clears the label texts of every group of every system.
void FreePartGroupNames(PDFDocument* document);

// A group of the same kind and staff range already there keeps its place
// and takes the new one's name as its abbreviation when it has none;
// otherwise a copy of the group (with its own texts) is appended. The
// caller keeps the group's texts.
void AddPartGroupUnique(Handle* groups, const RecPartGroup* group);
// Adds a sign found on the page: a half brace or bracket joins its
// partner, a line or bar-line connection already covered is dropped, the
// rest goes through AddPartGroupUnique.
void AddPartGroup(RecPage* page, Handle* groups, const RecPartGroup* group);
