// Staff matching across systems: every system's staves are matched to the
// slots (lines of the score) that earlier systems opened, then the slots are
// numbered into parts top to bottom, a grand-staff pair becoming one part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PDFDocument;

// One staff of the current system, or one slot of the score.
struct StaffDescription {
  std::string label;  // group names and staff name joined with "/", UTF-8
  int16_t pageIndex = 0;
  int16_t systemIndex = 0;
  int16_t staffIndex = 0;
  int16_t isTablature = 0;
  int16_t lineCount = 5;
  uint8_t hasLyrics = 0;
  uint8_t hasChords = 0;
  uint8_t hasNotes = 0;
  float interline = 0;
  uint8_t bracedAbove = 0;  // upper staff of a grand-staff pair
  uint8_t bracedBelow = 0;  // lower staff of a grand-staff pair
  // The clef the staff starts with and the last one it prints (for a slot,
  // those of the last staff matched to it); 0 when it shows none.
  int32_t firstClef = 0;
  int32_t lastClef = 0;
  // Slots only: the last staff matched to it held no note.
  uint8_t restedLast = 0;
  // Slots only: order[b] is 0 when slot b was seen above this one, 2 when
  // below, 1 when unknown.
  std::vector<int32_t> order;
  int32_t partIndex = -1;
  int32_t staffInPart = 0;
};

// The matching time of one assembly; past it each search keeps the best
// assignment found so far.
constexpr uint64_t kStaffMatchingLimitMilliseconds = 240000;

// Forgets every slot, the current system and the history, and starts the
// assembly's matching clock.
void ResetStaffMatching();
// Appends a copy to the current system.
void AddStaffDescription(const StaffDescription& description);
// Matches the current system against the slots, updates slots, order and
// history, and empties the current system. False only when the matching
// could not be done (it then leaves the state as it was).
bool MatchCurrentSystem(PDFDocument* document);
// Matches the last current system, then numbers the slots into parts;
// returns the number of parts.
int32_t AssignPartNumbers(PDFDocument* document);
// Part of a matched staff and its number within the part, -1 when the
// staff was not matched.
int32_t LookupStaffPart(int16_t page, int16_t system, int16_t staff, int32_t* staffInPart);
// The slots as matched so far, for listings.
const std::vector<StaffDescription>& StaffMatchingSlots();
// True once a search of this assembly was cut short by the time limit.
bool StaffMatchingTimedOut();

// Before the matching: every staff of every page is unedited and takes the
// part the user forced on it, -1 when none.
void ApplyStaffPartOverrides(PDFDocument* document);

// 0 (nothing in common) .. 100 (equal) how well label a stands for label b.
int32_t NameSimilarity(const char* a, const char* b);
