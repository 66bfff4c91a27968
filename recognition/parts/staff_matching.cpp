// The matching of every system's staves to the slots opened by earlier
// systems: first an earlier system's layout is tried again (as far as the
// document's match level allows), else a branch-and-bound search scores
// every assignment by names, staff kind, lyrics, chords and position.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdfcapture/device/pdf_document.h"
#include "platform/clock_table.h"
#include "recognition/document_driver.h"
#include "recognition/parts/staff_matching.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/system_records.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"

namespace {

constexpr int32_t kPerfectPair = 100000;
constexpr int32_t kForbiddenPair = -1;
constexpr int32_t kSeenAbove = 0;
constexpr int32_t kUnknownOrder = 1;
constexpr int32_t kSeenBelow = 2;

struct HistoryEntry {
  int16_t page, system, staff;
  int32_t slot;
};

struct MatchingState {
  std::vector<StaffDescription> slots;
  std::vector<StaffDescription> current;
  std::vector<HistoryEntry> history;
  std::vector<int32_t> scoreCache;  // slot x current staff; 0 not computed
  uint64_t startMilliseconds = 0;
  bool timedOut = false;
};

MatchingState gMatching;

bool TimeLimitPassed() {
  if (gMatching.timedOut) return true;
  if (PlatformClock()->Milliseconds() - gMatching.startMilliseconds <= kStaffMatchingLimitMilliseconds) return false;
  gMatching.timedOut = true;
  LogLine("Staff matching took too long: each system keeps the best assignment found so far");
  return true;
}

int32_t BothWaysSimilarity(const StaffDescription& a, const StaffDescription& b) {
  return std::max(NameSimilarity(a.label.c_str(), b.label.c_str()), NameSimilarity(b.label.c_str(), a.label.c_str()));
}

// A staff of no brace is one half of a grand staff whose other half the
// system leaves out (it rests there); a braced staff keeps its side.
bool LoneHalfOfGrandStaff(const StaffDescription& slot, const StaffDescription& staff) {
  return !staff.bracedAbove && !staff.bracedBelow && (slot.bracedAbove || slot.bracedBelow);
}

bool CompatibleStaves(const StaffDescription& slot, const StaffDescription& staff) {
  const bool bracesAgree = (slot.bracedAbove == staff.bracedAbove && slot.bracedBelow == staff.bracedBelow) ||
                           LoneHalfOfGrandStaff(slot, staff);
  return slot.isTablature == staff.isTablature && slot.lineCount == staff.lineCount &&
         BothWaysSimilarity(staff, slot) != 0 && bracesAgree;
}

// No earlier staff of the system holds the slot or lies in a slot known to
// be below it.
bool OrderAllows(int32_t slot, int32_t depth, const std::vector<int32_t>& assignment) {
  const std::vector<int32_t>& order = gMatching.slots[slot].order;
  for (int32_t e = 0; e < depth; ++e) {
    const int32_t t = assignment[e];
    if (t == slot) return false;
    if (t >= 0 && order[t] == kSeenBelow) return false;
  }
  return true;
}

// A staff goes on under the clef its line last printed: a system that
// leaves out resting staves is matched by the clefs the others keep.
constexpr int32_t kClefChangePenalty = 500;
bool ClefsDiffer(const StaffDescription& slot, const StaffDescription& staff) {
  return slot.lastClef != 0 && staff.firstClef != 0 && slot.lastClef != staff.firstClef;
}

// A line that rested through the last system it printed rests on more
// often than not: a system that leaves resting staves out gives a staff
// that plays to a slot of its clef that played, before one that rested.
constexpr int32_t kRestedSlotPenalty = 50;

// A staff of no brace goes to a line of its own before half a grand staff.
constexpr int32_t kLoneHalfPenalty = 2000;

int32_t& CachedScore(int32_t slot, int32_t depth) {
  return gMatching.scoreCache[size_t(slot) * gMatching.current.size() + size_t(depth)];
}

bool IsPairAllowed(int32_t slot, int32_t depth, const std::vector<int32_t>& assignment) {
  if (!OrderAllows(slot, depth, assignment)) return false;
  int32_t& entry = CachedScore(slot, depth);
  if (entry == 0 && !CompatibleStaves(gMatching.slots[slot], gMatching.current[depth])) entry = kForbiddenPair;
  return entry >= 0;
}

int32_t PairScore(int32_t depth, int32_t slot) {
  if (slot < 0) return 1;
  int32_t& entry = CachedScore(slot, depth);
  if (entry > 0) return entry;
  const StaffDescription& staff = gMatching.current[depth];
  const StaffDescription& description = gMatching.slots[slot];
  int32_t score = kPerfectPair;
  const bool bothHaveNotes = staff.hasNotes && description.hasNotes;
  if (bothHaveNotes && staff.hasLyrics != description.hasLyrics) score -= 4000;
  if (bothHaveNotes && staff.hasChords != description.hasChords) score -= 3000;
  if (ClefsDiffer(description, staff)) score -= kClefChangePenalty;
  if (description.restedLast && staff.hasNotes) score -= kRestedSlotPenalty;
  if (LoneHalfOfGrandStaff(description, staff)) score -= kLoneHalfPenalty;
  score += 10 * (BothWaysSimilarity(staff, description) - 100);
  score -= std::abs(depth - slot);
  entry = std::max(score, 1);
  return entry;
}

// Depth-first search of the best assignment of the current staves from
// `depth` on; returns the best score, the assignment going to `best`.
int64_t BestAssignment(int32_t slotCount, int32_t depth, int32_t count, std::vector<int32_t>& assignment,
                       std::vector<int32_t>& best, int64_t score, int64_t bestScore) {
  // Out of time, the first complete assignment found is good enough.
  if (bestScore > 0 && TimeLimitPassed()) return bestScore;
  if (bestScore >= int64_t(count) * kPerfectPair) return bestScore;
  if (depth == count || score + int64_t(count - depth) * kPerfectPair < bestScore) {
    if (score > bestScore) {
      best = assignment;
      return score;
    }
    return bestScore;
  }
  for (int32_t slot = 0; slot < slotCount; ++slot) {
    if (!IsPairAllowed(slot, depth, assignment)) continue;
    assignment[depth] = slot;
    bestScore = BestAssignment(slotCount, depth + 1, count, assignment, best, score + PairScore(depth, slot),
                               bestScore);
  }
  assignment[depth] = -1;
  return BestAssignment(slotCount, depth + 1, count, assignment, best, score, bestScore);
}

// Penalty of reading the current system as the earlier system whose
// history entries start at `first`.
double LayoutPenalty(size_t first) {
  double penalty = 0;
  for (size_t i = 0; i < gMatching.current.size(); ++i) {
    const StaffDescription& staff = gMatching.current[i];
    const StaffDescription& slot = gMatching.slots[gMatching.history[first + i].slot];
    if (staff.bracedAbove != slot.bracedAbove) penalty += 0.25;
    if (staff.bracedBelow != slot.bracedBelow) penalty += 0.25;
    if (staff.hasLyrics != slot.hasLyrics) penalty += 0.15;
    if (staff.hasChords != slot.hasChords) penalty += 0.12;
    if (BothWaysSimilarity(staff, slot) == 0) penalty += 0.6;
    if (ClefsDiffer(slot, staff)) penalty += 0.6;
  }
  return penalty;
}

// The document's debug text file, named after it; null when it has no name
// or cannot be opened.
FILE* OpenDocumentDebugText(PDFDocument* document) {
  const std::string name = PDFPathOf(document);
  return name.empty() ? nullptr : OpenFileUtf8((name + ".txt").c_str(), "ab");
}

void WriteMismatch(FILE* file, const StaffDescription& staff, const char* what, const std::string& previous,
                   const std::string& now) {
  std::fprintf(file,
               "Page %ld System %ld Staff %ld does not match previous system. Previous value of %s: %s does not "
               "match new value %s\n",
               long(staff.pageIndex), long(staff.systemIndex), long(staff.staffIndex), what, previous.c_str(),
               now.c_str());
}

// Why the current system does not repeat the earlier system whose history
// entries are [first, end).
void ReportLayoutDifferences(PDFDocument* document, size_t first, size_t end) {
  FILE* file = OpenDocumentDebugText(document);
  if (!file) return;
  const std::vector<StaffDescription>& current = gMatching.current;
  if (end - first != current.size()) {
    WriteMismatch(file, current.front(), "Nb Staves", std::to_string(end - first), std::to_string(current.size()));
  } else {
    for (size_t i = 0; i < current.size(); ++i) {
      const StaffDescription& staff = current[i];
      const StaffDescription& slot = gMatching.slots[gMatching.history[first + i].slot];
      const struct {
        const char* what;
        int previous, now;
      } flags[] = {{"Braced above", slot.bracedAbove, staff.bracedAbove},
                   {"Braced below", slot.bracedBelow, staff.bracedBelow},
                   {"Lyrics", slot.hasLyrics, staff.hasLyrics},
                   {"Chords", slot.hasChords, staff.hasChords}};
      for (const auto& flag : flags)
        if (flag.previous != flag.now)
          WriteMismatch(file, staff, flag.what, std::to_string(flag.previous), std::to_string(flag.now));
      if (BothWaysSimilarity(staff, slot) == 0) WriteMismatch(file, staff, "Name", slot.label, staff.label);
    }
  }
  std::fclose(file);
}

bool MatchSystemLikePrevious(PDFDocument* document, std::vector<int32_t>& assignment) {
  static constexpr double kAcceptedPenalty[] = {0, 0.01, 0.59, 100};
  const int16_t level = document ? document->options.matchLevel : 0;
  if (level < 1 || level > 3) return false;
  const size_t n = gMatching.current.size();
  size_t end = gMatching.history.size();
  while (end >= n && gMatching.slots.size() >= n && end > 0) {
    const HistoryEntry& last = gMatching.history[end - 1];
    size_t first = end - 1;
    while (first > 0 && gMatching.history[first - 1].page == last.page &&
           gMatching.history[first - 1].system == last.system)
      --first;
    if (end == gMatching.history.size() && DebugSwitchOn(kDebugMode))
      ReportLayoutDifferences(document, first, end);
    if (end - first == n && LayoutPenalty(first) < kAcceptedPenalty[level]) {
      for (size_t i = 0; i < n; ++i) assignment[i] = gMatching.history[first + i].slot;
      return true;
    }
    end = first;
  }
  return false;
}

// Slot j holds a staff below every slot of the staves above it in this
// system, and so below everything known to be above those.
void RecordOrder(const std::vector<int32_t>& assignment, size_t k) {
  std::vector<StaffDescription>& slots = gMatching.slots;
  const int32_t j = assignment[k];
  for (size_t i = 0; i < assignment.size(); ++i) {
    const int32_t other = assignment[i];
    if (i == k || other < 0) continue;
    const int32_t towardOther = i < k ? kSeenAbove : kSeenBelow;
    const int32_t towardJ = i < k ? kSeenBelow : kSeenAbove;
    slots[j].order[other] = towardOther;
    for (size_t m = 0; m < slots.size(); ++m) {
      if (slots[other].order[m] != towardOther) continue;
      slots[j].order[m] = towardOther;
      slots[m].order[j] = towardJ;
    }
    slots[other].order[j] = towardJ;
  }
}

}  // namespace

void ResetStaffMatching() {
  gMatching = MatchingState();
  gMatching.startMilliseconds = PlatformClock()->Milliseconds();
}

void AddStaffDescription(const StaffDescription& description) {
  gMatching.current.push_back(description);
  gMatching.current.back().order.clear();
  gMatching.current.back().partIndex = -1;
  gMatching.current.back().staffInPart = 0;
}

bool MatchCurrentSystem(PDFDocument* document) {
  const int32_t n = int32_t(gMatching.current.size());
  if (n == 0) return true;
  const int32_t slotCount = int32_t(gMatching.slots.size());
  std::vector<int32_t> assignment(size_t(n), -1);
  gMatching.scoreCache.assign(size_t(slotCount) * size_t(n), 0);
  if (!MatchSystemLikePrevious(document, assignment)) {
    std::vector<int32_t> trial(size_t(n), -1);
    BestAssignment(slotCount, 0, n, trial, assignment, 1, 0);
  }

  for (int32_t k = 0; k < n; ++k) {
    const StaffDescription& staff = gMatching.current[k];
    if (assignment[k] < 0) {
      for (StaffDescription& slot : gMatching.slots) slot.order.push_back(kUnknownOrder);
      gMatching.slots.push_back(staff);
      gMatching.slots.back().order.assign(gMatching.slots.size(), kUnknownOrder);
      assignment[k] = int32_t(gMatching.slots.size()) - 1;
    }
    RecordOrder(assignment, size_t(k));
    if (!staff.label.empty()) gMatching.slots[assignment[k]].label = staff.label;
    if (staff.lastClef != 0) gMatching.slots[assignment[k]].lastClef = staff.lastClef;
    gMatching.slots[assignment[k]].restedLast = !staff.hasNotes;
  }
  for (int32_t k = 0; k < n; ++k) {
    const StaffDescription& staff = gMatching.current[k];
    gMatching.history.push_back({staff.pageIndex, staff.systemIndex, staff.staffIndex, assignment[k]});
  }
  gMatching.current.clear();
  gMatching.scoreCache.clear();
  return true;
}

int32_t AssignPartNumbers(PDFDocument* document) {
  if (!MatchCurrentSystem(document)) return 0;
  std::vector<StaffDescription>& slots = gMatching.slots;
  for (StaffDescription& slot : slots) {
    slot.partIndex = -1;
    slot.staffInPart = 0;
  }
  int32_t part = 0;
  int32_t staffInPart = 0;
  for (;;) {
    size_t next = slots.size();
    for (size_t s = 0; s < slots.size() && next == slots.size(); ++s) {
      if (slots[s].partIndex >= 0) continue;
      bool topmost = true;
      for (size_t t = 0; t < slots.size() && topmost; ++t)
        topmost = t == s || slots[t].partIndex >= 0 || slots[s].order[t] != kSeenAbove;
      if (topmost) next = s;
    }
    if (next == slots.size()) break;
    slots[next].partIndex = part;
    slots[next].staffInPart = staffInPart;
    if (slots[next].bracedAbove && staffInPart == 0) {
      staffInPart = 1;
    } else {
      staffInPart = 0;
      ++part;
    }
  }
  // An upper grand staff with no lower one still is a part.
  if (staffInPart == 1) ++part;
  return part;
}

int32_t LookupStaffPart(int16_t page, int16_t system, int16_t staff, int32_t* staffInPart) {
  if (gMatching.slots.empty()) return -1;
  for (const HistoryEntry& entry : gMatching.history) {
    if (entry.page != page || entry.system != system || entry.staff != staff) continue;
    const StaffDescription& slot = gMatching.slots[entry.slot];
    if (staffInPart) *staffInPart = slot.staffInPart;
    return slot.partIndex;
  }
  return -1;
}

const std::vector<StaffDescription>& StaffMatchingSlots() { return gMatching.slots; }

bool StaffMatchingTimedOut() { return gMatching.timedOut; }

void ApplyStaffPartOverrides(PDFDocument* document) {
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    const long staffCount = CountStaves(page->staves);
    for (long i = 0; i < staffCount; ++i) {
      RecStaff* staff = StaffAt(page->staves, i);
      staff->edited = 0;
      const int64_t key = int64_t(page->pageIndex) * 1000 + staff->staffIndex;
      const CorrectionRecord* forced = FindCorrection(document->corrections, key, kCorrectionStaffPart);
      // A stored part number the staff record cannot hold is no override.
      const bool usable = forced && forced->value >= 0 && forced->value <= INT16_MAX;
      staff->forcedPart = usable ? int16_t(forced->value) : int16_t(-1);
    }
  }
}
