// The records that bind a page's staves together: its systems, the part
// groups drawn left of each system, and the user's stored corrections that
// split or join systems.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/staff_records.h"

// A run of staves bound together: an element of a page's `systems` and of
// its `systemsAsDetected`. Systems never overlap and follow the staves'
// top-to-bottom order.
struct RecSystem {
  int32_t firstStaff;  // staffIndex of the first staff
  int32_t lastStaff;   // inclusive
  int32_t firstBar;    // in the part bar lists; written by part assembly
  int32_t endBar;      // after the last bar
  float meanInterline;
  float left, top, right, bottom;
  Handle partGroups;  // RecPartGroup, owned by the system
  uint8_t barlinesThrough;
  // The staves end without a bar line: the last bar goes on at the start
  // of the next system.
  uint8_t openEnd;
};

// Kinds of part groups, as the listing names them.
enum PartGroupKind : int32_t {
  kPartGroupBarline = 0,  // two staves whose first bar line runs through both
  PART_GROUP_BRACE = 1,
  PART_GROUP_BRACKET = 2,
  PART_GROUP_SUB_BRACKET = 3,
  PART_GROUP_LINE = 4,
  PART_GROUP_BRACE_OPEN = 5,
  PART_GROUP_BRACE_CLOSE = 6,
  PART_GROUP_BRACKET_OPEN = 7,
  PART_GROUP_BRACKET_CLOSE = 8,
};

// A brace, bracket or line left of a system: an element of a system's
// `partGroups` (staff ranges) and of the document's `partGroups` (part
// ranges).
struct RecPartGroup {
  int32_t uniqueId;  // pdfIndex of the object it was made from
  int32_t kind;      // PartGroupKind
  int32_t barlineMode;  // 0; 1 bar lines through its staves; 2 through the whole system
  FloatRect box;
  float offsetX;  // box left minus the system's left
  LabelRecord name;          // text owned by the group
  LabelRecord abbreviation;  // text owned by the group
  int32_t firstStaff;  // page staff index, or first part index in the document table
  int32_t lastStaff;   // inclusive
};

// A stored user correction: what `kind` (1 to 20; 0 an entry kept in
// memory only) says about the thing named by `key`, its IndexInPdf: the id
// of a symbol, word, object or bar, or page index x 1000 + staff index.
struct CorrectionRecord {
  int32_t key;
  int32_t kind;
  int32_t value;
  int32_t extra;  // a second value; only the word tempo correction has one
};
using SymbolCorrection = CorrectionRecord;

// Split the system after the staff keyed page index x 1000 + staff index.
constexpr int32_t kCorrectionSplitSystem = 18;
// Join the system ending at that staff with the next one.
constexpr int32_t kCorrectionJoinSystems = 19;
// Put the staff keyed page index x 1000 + staff index into the part of the
// correction's value.
constexpr int32_t kCorrectionStaffPart = 17;

long CountSystemRecords(Handle systems);
long CountPartGroups(Handle groups);
long CountCorrections(Handle corrections);
inline RecSystem* SystemAt(Handle systems, long index) {
  return reinterpret_cast<RecSystem*>(*systems) + index;
}
inline RecPartGroup* PartGroupAt(Handle groups, long index) {
  return reinterpret_cast<RecPartGroup*>(*groups) + index;
}
inline CorrectionRecord* CorrectionAt(Handle corrections, long index) {
  return reinterpret_cast<CorrectionRecord*>(*corrections) + index;
}
// The first correction of that key and kind (0: of any kind), null when
// there is none.
const CorrectionRecord* FindCorrection(Handle corrections, int64_t key, int32_t kind);
