// Part groups: the braces, brackets and lines drawn left of a system, the
// staves whose bar lines run through each other, the grand staves, and the
// document's table of groups over part ranges with their names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pdfcapture/capture.h"
#include "recognition/records/system_records.h"

// No part group.
constexpr int32_t kNoPartGroup = -1;

// Every sign of the page left of a system becomes a group of that system.
void DetectPartGroups(PDFDocument* document, RecPage* page);
// True when a sign of that kind and box made or joined a group.
bool AddPartGroupFromObject(RecPage* page, const FloatRect& box, int32_t kind, int32_t pdfIndex);
// Index of the first system beside which the box stands, -1 when none.
long FindSystemLeftOf(Handle systems, const FloatRect& box);
// The staves the box reaches; false when an end is near no staff.
bool StaffRangeOfBox(RecPage* page, const RecSystem& system, const FloatRect& box, int32_t kind, int32_t* first,
                     int32_t* last);
// Page staff index of the system's first staff whose top (or bottom) is
// near y and that starts just right of x; -1 when none.
long FindStaffNearY(RecPage* page, const RecSystem& system, float x, float y, bool useTop);
int32_t PartGroupKindOfCode(int32_t code);
int32_t PartGroupKindOfGlyph(PDFDocument* document, const PDFObject* charObject);
int32_t PartGroupKindOfFrame(const PDFFrameData& frame, float spacing);
// Every active vertical line offered as a line group; those taken become
// inactive.
void AddLinePartGroups(RecPage* page);
// Bar-line modes, bar-line connections and the order of every system's
// groups.
void FinishPartGroups(RecPage* page);
bool HasVerticalLineAt(RecPage* page, float x, float top, float bottom, float spacing);

bool IsGrandStaffPair(RecPage* page, const RecPartGroup& group);
RecPartGroup* FindGrandStaffGroup(RecPage* page, const RecSystem& system, int32_t staff);

// The document's table rebuilt from the groups of every system from the
// score's first page on, over part ranges.
void BuildDocumentPartGroups(PDFDocument* document);
RecPartGroup* FindPartGroupOfStaff(PDFDocument* document, int32_t partIndex, long start);
// The names (UTF-8) of the groups holding the staff, "/"-separated, each
// name once whatever its case and accents.
std::string GetPartGroupNames(Handle groups, int32_t staff);
void ReverseGroupNameTails(PDFDocument* document);

// The debug listing of the groups of every page and of the document, to
// the file or, when null, to the log.
void ListPartGroups(PDFDocument* document, FILE* file);
// One listing line formatted into 4096 bytes (longer ones are cut) and
// ended with a carriage return.
void ListPrintf(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
