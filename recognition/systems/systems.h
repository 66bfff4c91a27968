// The systems of a page: runs of staves bound together by a bracket, a
// brace line or bar lines drawn through them, found from the page's
// vertical lines, and the user's stored corrections that split or join
// them.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/system_records.h"

// Vertical lines and systems of every page not yet processed, then the
// document's mean spacing and type; false when the user stopped.
bool BuildStavesAndSystems(PDFDocument* document);
// The page's systems from its staves and vertical lines (null without
// staves).
Handle GroupStavesIntoSystems(RecPage* page);
// Grows the system holding first or last to cover both, or appends the
// system first..last (creating the list when null).
void AddSystemRange(Handle* systems, int32_t first, int32_t last);
// Bounds and mean spacing of every system from its staves.
void ComputeSystemBounds(RecPage* page, Handle systems);

// Copies each system's part groups too; null for null.
Handle CopySystemList(Handle systems);
// Frees each system's part groups, then the list; null does nothing.
void FreeSystemList(Handle systems);

// Indexes into the list, -1 when none.
long FindSystemEndingAtStaff(Handle systems, int32_t staff);
long FindSystemStartingAtStaff(Handle systems, int32_t staff);
long FindSystemIndexOfStaff(Handle systems, int32_t staff);
RecSystem* FindSystemOfStaff(RecPage* page, int32_t staff);

// Makes room at index: the record there is left as a copy of the old one
// without part groups. False when the list cannot grow.
bool InsertSystemAt(Handle systems, long index);
// Drops the record (not what it owns).
void RemoveSystemAt(Handle systems, long index);
// The system ending at the staff takes in the one starting after it.
void JoinSystemsAfterStaff(Handle systems, int32_t staff);
// The system holding the staff ends there; the rest becomes a new system
// with a copy of its part groups.
void SplitSystemAfterStaff(Handle systems, int32_t staff);

// The page's systems as detected, with the stored split and join
// corrections applied; every call starts again from the detected ones.
void ApplyPageSystemCorrections(PDFDocument* document, RecPage* page);
void ApplySystemCorrections(PDFDocument* document);
