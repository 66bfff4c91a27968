// The jump and repeat mark table of a score: the templates, adding with its
// numbering and pass flags, ordering, finding and deleting marks, and the
// text macros the layout expands.
#include "engine/model/jump_marks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/model/played_order.h"
#include "engine/model/score_model.h"

namespace {

constexpr FontSpec kMarkFont = {20, 2, 12, {0, 0, 0}};

// Builds a table entry at compile time. The record starts zeroed, so the copied text is always
// terminated and the pass flags are clear until AddRenvoi sets them.
constexpr RenvoiRecord Template(int32_t placement, int32_t style, const char* text, int32_t kind,
                                int32_t rule, int16_t count, int16_t number = 0, int32_t alTarget = 0,
                                int16_t offset2 = 0) {
  RenvoiRecord r{};
  r.placement = placement;
  r.barLineStyle = style;
  for (int i = 0; text[i] && i < kRenvoiTextSize - 1; ++i) r.text[i] = text[i];
  r.textStyle = kMarkFont;
  r.textOffset2 = offset2;
  r.kind = kind;
  r.number = number;
  r.alTarget = alTarget;
  r.passRule = rule;
  r.count = count;
  return r;
}

// Gives the priority a template will have once placed. Templates 5 to 8 take their side from
// atStart, so their stored placement of 0 would give the wrong answer for the end of a bar.
int PriorityOfTemplate(int templateIndex, bool atStart) {
  RenvoiRecord t = kRenvoiTemplates[templateIndex];
  if (templateIndex >= 5 && templateIndex <= 8) t.placement = atStart ? 0 : kPlacedAtEnd;
  return GetRenvoiPriority(&t);
}

// Flag i set for the highest i in 1..15, 0 when none of them is.
int HighestPassFlag(const RenvoiRecord& mark) {
  for (int i = 15; i >= 1; --i)
    if (mark.passFlags[i]) return i;
  // Also the result when only flag 0 is set, so adding 1 gives flag 1, the second pass, in either
  // case.
  return 0;
}

// Cuts the text to 127 bytes and terminates it. The string is a separate copy, so it may have been
// built from the mark's own text.
void SetText(RenvoiRecord* mark, const std::string& text) {
  size_t n = std::min(text.size(), static_cast<size_t>(kRenvoiTextSize - 1));
  std::memcpy(mark->text, text.data(), n);
  mark->text[n] = 0;
}

// lastMarkBar mirrors the highest bar in the table and has to be refreshed after marks are added,
// moved or deleted.
void RefreshLastBar(Partition score) {
  (*score)->lastMarkBar = static_cast<int16_t>(GetLastRenvoiBar(score));
}

// A score at least as long as its marks, within 1..7999 bars in use.
void KeepScoreLongEnough(Partition score) {
  // Content ending in bar index 9 needs 10 bars. barsInUse is raised to that when smaller, and is
  // lowered only when it exceeds kMaxMesures.
  int c = std::clamp(GetMesureAtTime(score, GetContentEndTime(score)) + 1, 1, static_cast<int>(kMaxMesures));
  bool changed = false;
  if ((*score)->barsInUse > kMaxMesures) {
    (*score)->barsInUse = kMaxMesures;
    changed = true;
  }
  if (c > (*score)->barsInUse) {
    (*score)->barsInUse = static_cast<int16_t>(c);
    changed = true;
  }
  if (changed) RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
}

}  // namespace

// The position in this table is the template number. AddRenvoi and PriorityOfTemplate test for 5
// to 8 and 21 by number, so the order of the entries must not change.
const RenvoiRecord kRenvoiTemplates[kRenvoiTemplateCount] = {
    Template(0, 0, "", kRenvoiNone, kPassAlways, 0),
    Template(0, 5, "", kRenvoiStartBarLine, kPassAlways, 0),
    Template(3, 7, "", kRenvoiFinalBarLine, kPassAlways, 0),
    Template(1, 6, "", kRenvoiRepeatStart, kPassAlways, 0),
    Template(3, 8, "", kRenvoiRepeatEnd, kPassCounted, 1),
    Template(0, 1, "", kRenvoiNone, kPassAlways, 0),
    Template(0, 3, "", kRenvoiNone, kPassAlways, 0),
    Template(0, 4, "", kRenvoiNone, kPassAlways, 0),
    Template(0, 2, "", kRenvoiNone, kPassAlways, 0),
    Template(1, 0, "$[$#", kRenvoiEndingStart, kPassByFlags, 0),
    Template(3, 0, "$]", kRenvoiEndingEnd, kPassAlways, 0, 0, 0, -2),
    Template(2, 0, "$S", kRenvoiSegno, kPassAlways, 0, -1),
    Template(2, 0, "$C", kRenvoiCoda, kPassAlways, 0, -1),
    Template(3, 0, "Fine", kRenvoiFine, kPassWhenArmed, 0),
    Template(3, 0, "Da $C", kRenvoiToCoda, kPassWhenArmed, 0),
    Template(3, 0, "Da Capo", kRenvoiDaCapo, kPassCounted, 0),
    Template(3, 0, "Dal Segno $S", kRenvoiDalSegno, kPassAlways, 0),
    Template(3, 0, "Da Capo Al Fine", kRenvoiDaCapo, kPassCounted, 0, 0, 2),
    Template(3, 0, "Dal Segno $S Al Fine", kRenvoiDalSegno, kPassAlways, 0, 0, 2),
    Template(3, 0, "Da Capo Al Coda $C", kRenvoiDaCapo, kPassCounted, 0, 0, 1),
    Template(3, 0, "Dal Segno $S Al Coda $C", kRenvoiDalSegno, kPassAlways, 0, 0, 1),
    Template(1, 9, "", kRenvoiNone, kPassAlways, 0),
};

RenvoiRecord* Renvois(Partition score) {
  Handle table = score ? (*score)->jumpMarks : nullptr;
  return table ? reinterpret_cast<RenvoiRecord*>(*table) : nullptr;
}

int RenvoiCount(Partition score) {
  Handle table = score ? (*score)->jumpMarks : nullptr;
  if (!table) return 0;
  // The count is limited to what the handle really holds, so a stored count that is too large
  // cannot lead a loop past the block.
  int held = GetHandleSize(table) / static_cast<int>(sizeof(RenvoiRecord));
  return std::clamp(static_cast<int>((*score)->jumpMarkCount), 0, held);
}

// Appends a zeroed record at the end, out of sort order; the caller fills it in and then sorts.
// Growing the table can move it, so pointers from an earlier Renvois call must be fetched again.
int NewRenvoi(Partition score) {
  int count = RenvoiCount(score);
  if (count >= INT16_MAX) return -1;
  Size size = static_cast<Size>((count + 1) * sizeof(RenvoiRecord));
  if (!(*score)->jumpMarks) {
    Handle table = NewHandleClear(size);
    if (!table) return -1;
    (*score)->jumpMarks = table;
  } else if (!SetHandleSizeChecked((*score)->jumpMarks, size)) {
    return -1;
  }
  std::memset(&Renvois(score)[count], 0, sizeof(RenvoiRecord));
  (*score)->jumpMarkCount = static_cast<int16_t>(count + 1);
  return count;
}

void DeleteRenvoi(Partition score, int index) {
  int count = RenvoiCount(score);
  if (index < 0 || index >= count) return;
  RenvoiRecord* marks = Renvois(score);
  std::memmove(&marks[index], &marks[index + 1], (count - index - 1) * sizeof(RenvoiRecord));
  (*score)->jumpMarkCount = static_cast<int16_t>(count - 1);
  // Deleting the last mark drops the table itself, after which Renvois returns null and
  // RenvoiCount 0.
  if (count == 1)
    DisposeHandleAndClear(&(*score)->jumpMarks);
  else
    SetHandleSize((*score)->jumpMarks, static_cast<Size>((count - 1) * sizeof(RenvoiRecord)));
  RefreshLastBar(score);
}

void DisposeRenvois(Partition score) {
  DisposeHandleAndClear(&(*score)->jumpMarks);
  (*score)->jumpMarkCount = 0;
  (*score)->lastMarkBar = 0;
}

int GetLastRenvoiBar(Partition score) {
  int last = 0;
  const RenvoiRecord* marks = Renvois(score);
  for (int i = 0, n = RenvoiCount(score); i < n; ++i) last = std::max(last, static_cast<int>(marks[i].bar));
  return last;
}

// Orders the marks within one bar from left to right: 0 bar line at the start, 1 ending bracket
// start, 2 signs at the start, 3 directions at the end, 4 bracket end, 5 closing bar line. A mark
// with neither a style nor a kind gets -1 and sorts first.
int GetRenvoiPriority(const RenvoiRecord* mark) {
  if (mark->barLineStyle != 0) return mark->placement == kPlacedAtEnd ? 5 : 0;
  if (mark->kind == kRenvoiEndingStart) return 1;
  if (mark->kind == kRenvoiEndingEnd) return 4;
  if (mark->kind == kRenvoiNone) return -1;
  return mark->placement == kPlacedAtEnd ? 3 : 2;
}

// Adjacent swaps only, so marks of equal bar and priority keep their order.
int SortRenvois(Partition score, int index) {
  RenvoiRecord* marks = Renvois(score);
  if (!marks) return -1;
  int count = RenvoiCount(score);
  // Repeats until a pass makes no swap. The strict comparison in the test is what leaves equal
  // marks alone and lets the loop end.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < count; ++i) {
      RenvoiRecord& a = marks[i];
      RenvoiRecord& b = marks[i + 1];
      if (a.bar > b.bar || (a.bar == b.bar && GetRenvoiPriority(&a) > GetRenvoiPriority(&b))) {
        std::swap(a, b);
        swapped = true;
        // Follows the caller's mark through the swaps, so the returned index still refers to the
        // same record. An index of -1 matches neither side and comes back unchanged.
        if (index == i)
          index = i + 1;
        else if (index == i + 1)
          index = i;
      }
    }
  }
  return index;
}

// Places template t on bar b and returns the mark's index after sorting, or -1 for bad arguments,
// a bar past the limit or no memory. A bar holds one mark per priority, so a second one of the
// same priority extends or replaces the first.
int AddRenvoi(Partition score, int t, int b, bool atStart, bool snap) {
  if (!score || t < 0 || t >= kRenvoiTemplateCount || b < 0) return -1;
  const RenvoiRecord& model = kRenvoiTemplates[t];
  // These bar lines may be asked for on either side of a bar, so they are not snapped to a
  // neighbouring bar.
  bool barLineTemplate = (t >= 5 && t <= 8) || t == 21;
  if (!barLineTemplate) {
    // The start of bar 4 is the end of bar 3, so an end mark dropped there goes to bar 3. In bar 0
    // it stays in bar 0, at its end.
    if (model.placement == kPlacedAtEnd && atStart && snap) {
      if (b > 0) --b;
      atStart = false;
    }
    // The reverse case: a start mark dropped at the end of bar 4 goes to the start of bar 5. The
    // limit is checked after this step because it can push b past the last bar.
    if (model.placement != kPlacedAtEnd && !atStart && snap) {
      ++b;
      atStart = true;
    }
  }
  if (b >= kMaxMesures) return -1;
  int priority = PriorityOfTemplate(t, atStart);
  int index = FindRenvoiByPriority(score, priority, b);
  bool fresh = true;
  if (index < 0) {
    index = NewRenvoi(score);
    if (index < 0) return -1;
    Renvois(score)[index] = model;
  } else {
    RenvoiRecord& existing = Renvois(score)[index];
    if (priority == 1) {
      // A second ending on the same bar widens its bracket: one holding flag 0 for pass 1 gets
      // flag 1 as well and covers passes 1 and 2. Flag 15 is the last, so further additions change
      // nothing.
      existing.passFlags[std::min(HighestPassFlag(existing) + 1, 15)] = 1;
      fresh = false;
    } else if (model.kind == kRenvoiRepeatEnd && existing.kind == kRenvoiRepeatEnd) {
      // Adding a repeat end again raises its count, from 1 to 2 the first time, and gives it a
      // text showing the count unless it already has one.
      ++existing.count;
      if (existing.text[0] == 0) SetText(&existing, "x$P");
      fresh = false;
    } else {
      existing = model;
    }
  }
  // An extended mark keeps its bar, number and flags; a new or replaced one still has the bare
  // template values and is completed here.
  if (fresh) {
    RenvoiRecord* marks = Renvois(score);
    RenvoiRecord& mark = marks[index];
    mark.bar = static_cast<int16_t>(b);
    if (t >= 5 && t <= 8) mark.placement = atStart ? 0 : kPlacedAtEnd;
    if (mark.kind == kRenvoiSegno) {
      // With -1 the mark cannot match a number in the search that follows, so it does not block
      // one for itself.
      mark.number = -1;
      SetRenvoiNumber(&mark, NextRenvoiNumber(score, 0));
    } else if (mark.kind == kRenvoiCoda) {
      mark.number = -1;
      SetRenvoiNumber(&mark, NextRenvoiNumber(score, 1));
    } else if (mark.kind == kRenvoiEndingStart && mark.barLineStyle == 0) {
      // Finds the nearest ending that starts before this bar. It compares bars rather than
      // positions, since the new record may still stand at the end of the table.
      int previous = -1;
      for (int i = 0, n = RenvoiCount(score); i < n; ++i) {
        const RenvoiRecord& m = marks[i];
        if (i != index && m.kind == kRenvoiEndingStart && m.barLineStyle == 0 && m.bar < b &&
            (previous < 0 || m.bar >= marks[previous].bar))
          previous = i;
      }
      // The new ending applies on the pass after the highest one of the ending before it: flag 0
      // there gives flag 1 here. The first ending of a score gets flag 0.
      if (previous >= 0)
        mark.passFlags[std::min(HighestPassFlag(marks[previous]) + 1, 15)] = 1;
      else
        mark.passFlags[0] = 1;
    }
  }
  RefreshLastBar(score);
  // Sorting moves the records, so the index used until now is stale and the sorted one is
  // returned.
  index = SortRenvois(score, index);
  KeepScoreLongEnough(score);
  return index;
}

// Picks the bar under the tick and the nearer side of it: the first half counts as the start, the
// rest as the end. Template 21 works as a switch: an existing bar line at that boundary is removed
// instead, and -1 is returned then too.
int AddRenvoiAtTime(Partition score, int t, int32_t tick, bool snap) {
  int b = std::max(GetMesureAtTime(score, tick), 0);
  bool atStart = tick - GetMesureStartTime(score, b) < GetMesureLength(score, b) / 2;
  if (t != 21) return AddRenvoi(score, t, b, atStart, snap);
  int g = atStart ? b : b + 1;
  int found = FindRenvoiByPriority(score, 0, g);
  // One boundary can carry a line from either side. For g = 5 that is the opening line of bar 5 or
  // the closing line of bar 4.
  if (found < 0 && g > 0) found = FindRenvoiByPriority(score, 5, g - 1);
  if (found < 0) return AddRenvoi(score, 21, g, atStart, snap);
  DeleteRenvoi(score, found);
  RefreshLastBar(score);
  SortRenvois(score, -1);
  UpdateMesureCount(score, false);
  return -1;
}

// A negative bar or number matches any. The lowest index wins, which in a sorted table is the
// earliest bar.
int FindRenvoi(Partition score, int bar, int32_t kind, int number) {
  const RenvoiRecord* marks = Renvois(score);
  for (int i = 0, n = RenvoiCount(score); i < n; ++i) {
    if (marks[i].kind == kind && (bar < 0 || marks[i].bar == bar) && (number < 0 || marks[i].number == number))
      return i;
  }
  return -1;
}

int FindRenvoiByPriority(Partition score, int priority, int bar) {
  const RenvoiRecord* marks = Renvois(score);
  for (int i = 0, n = RenvoiCount(score); i < n; ++i)
    if (marks[i].bar == bar && GetRenvoiPriority(&marks[i]) == priority) return i;
  return -1;
}

// Numbers the boundary a mark stands on: the end of bar 4 and the start of bar 5 both give 5.
static int EffectiveBar(const RenvoiRecord& m) { return m.bar + (m.placement == kPlacedAtEnd ? 1 : 0); }

// Works by boundary, not by stored bar, so it also finds end marks of the bar before. Passing the
// last result plus 1 as from continues the search.
int FindRenvoiAtBarFrom(Partition score, int from, int bar) {
  const RenvoiRecord* marks = Renvois(score);
  for (int i = std::max(from, 0), n = RenvoiCount(score); i < n; ++i)
    if (EffectiveBar(marks[i]) == bar) return i;
  return -1;
}

// Like the search above from index 0, but marks of bar line style 1 are passed over.
int FindRenvoiAtBar(Partition score, int bar) {
  const RenvoiRecord* marks = Renvois(score);
  for (int i = 0, n = RenvoiCount(score); i < n; ++i)
    if (marks[i].barLineStyle != 1 && EffectiveBar(marks[i]) == bar) return i;
  return -1;
}

// Compares the stored bar, so an end mark is found under its own bar and not under the next one.
int FindRenvoiAtBarPlaced(Partition score, int from, int bar, int where) {
  const RenvoiRecord* marks = Renvois(score);
  for (int i = std::max(from, 0), n = RenvoiCount(score); i < n; ++i) {
    if (marks[i].bar != bar) continue;
    bool atEnd = marks[i].placement == kPlacedAtEnd;
    if (where < 0 || (where == 0 && !atEnd) || (where == 1 && atEnd)) return i;
  }
  return -1;
}

int32_t GetMarkHeightAtBar(Partition score, int bar) {
  // Only marks placed at a bar's start (placement 0) carry brackets there;
  // an end-of-bar mark of the bar before never has that placement.
  int32_t height = 0;
  const RenvoiRecord* marks = Renvois(score);
  for (int i = 0, n = RenvoiCount(score); i < n; ++i)
    if (marks[i].bar == bar && marks[i].placement == 0) height = std::max(height, GetVoltaHeight(score, &marks[i]));
  return height;
}

// Changes bars without sorting: a moved end mark can now stand before the start marks of its new
// bar until SortRenvois runs.
void MoveEndMarksToNextBar(Partition score, int bar) {
  if (bar <= 0) return;
  RenvoiRecord* marks = Renvois(score);
  for (int i = 0, n = RenvoiCount(score); i < n; ++i)
    if (marks[i].bar == bar && marks[i].placement == kPlacedAtEnd) marks[i].bar = static_cast<int16_t>(bar + 1);
  RefreshLastBar(score);
}

int NextRenvoiNumber(Partition score, int which) {
  int32_t kind = which == 0 ? kRenvoiSegno : kRenvoiCoda;
  const RenvoiRecord* marks = Renvois(score);
  int count = RenvoiCount(score);
  // Takes the lowest free number, so with 0 and 2 in use the result is 1. The loop ends because
  // count marks can occupy at most count numbers.
  for (int number = 0;; ++number) {
    bool used = false;
    for (int i = 0; i < count && !used; ++i) used = marks[i].kind == kind && marks[i].number == number;
    if (!used) return number;
  }
}

// Reads $ and the character after it as one pair. In "$$N" the pair is "$$" and the N is plain
// text, so this does not count as the macro N.
bool HasRenvoiMacro(const RenvoiRecord* mark, char letter) {
  for (int i = 0; i < kRenvoiTextSize - 1 && mark->text[i]; ++i) {
    if (mark->text[i] != '$') continue;
    if (mark->text[i + 1] == letter) return true;
    if (mark->text[i + 1] == 0) break;
    ++i;
  }
  return false;
}

// Removes each occurrence of the macro and copies the other pairs whole: "$S$N" without N becomes
// "$S". A lone $ at the end is kept.
void RemoveRenvoiMacro(RenvoiRecord* mark, char letter) {
  std::string out;
  for (int i = 0; i < kRenvoiTextSize && mark->text[i]; ++i) {
    if (mark->text[i] == '$' && i + 1 < kRenvoiTextSize && mark->text[i + 1]) {
      if (mark->text[i + 1] != letter) out.append(&mark->text[i], 2);
      ++i;
    } else {
      out += mark->text[i];
    }
  }
  SetText(mark, out);
}

// Puts the number right beside the sign: "Dal Segno $S Al Coda $C" becomes "Dal Segno $S$N Al Coda
// $C".
void AddSegnoNumberMacros(RenvoiRecord* mark) {
  std::string out;
  for (int i = 0; i < kRenvoiTextSize && mark->text[i]; ++i) {
    if (mark->text[i] == '$' && i + 1 < kRenvoiTextSize && mark->text[i + 1]) {
      out.append(&mark->text[i], 2);
      if (mark->text[i + 1] == 'S') out += "$N";
      ++i;
    } else {
      out += mark->text[i];
    }
  }
  SetText(mark, out);
}

// Stores the number and keeps the text in step with it. Number 0 is left unwritten on segno and
// coda marks, so the first sign reads "$S" and one numbered 1 reads "$S$N".
void SetRenvoiNumber(RenvoiRecord* mark, int n) {
  mark->number = static_cast<int16_t>(n);
  if (mark->kind == kRenvoiGoToBar) {
    if (!HasRenvoiMacro(mark, 'N')) SetText(mark, std::string(mark->text) + "$N");
  } else if (mark->kind >= kRenvoiDalSegno && mark->kind <= kRenvoiCoda) {
    // This range of kinds covers dal segno, to coda, segno and coda.
    if (n <= 0)
      RemoveRenvoiMacro(mark, 'N');
    else if (HasRenvoiMacro(mark, 'N'))
      return;
    else if (mark->kind == kRenvoiDalSegno && HasRenvoiMacro(mark, 'S'))
      AddSegnoNumberMacros(mark);
    else
      SetText(mark, std::string(mark->text) + "$N");
  }
}

// Marks under the other pass rules ignore the call and keep their count. The macro test stops
// repeated calls from adding the prefix twice.
void SetRenvoiCount(RenvoiRecord* mark, int n) {
  if (mark->passRule == kPassCounted) {
    mark->count = static_cast<int16_t>(n);
    if (n <= 1 && mark->kind == kRenvoiRepeatEnd)
      RemoveRenvoiMacro(mark, 'P');
    else if (!HasRenvoiMacro(mark, 'P'))
      SetText(mark, "x$P" + std::string(mark->text));
  } else if (mark->passRule == kPassEveryNth) {
    mark->count = static_cast<int16_t>(n);
    if (!HasRenvoiMacro(mark, 'P')) SetText(mark, "$P$T," + std::string(mark->text));
  }
}

// Follows the removal of n bars from first on: with first 4 and n 2, marks in bars 4 and 5 go and
// one in bar 6 moves to bar 4.
void DeleteRenvoisInRange(Partition score, int first, int n) {
  if (n <= 0) return;
  for (int i = 0; i < RenvoiCount(score);) {
    RenvoiRecord& mark = Renvois(score)[i];
    if (mark.bar >= first && mark.bar < first + n) {
      // The next record slides into this index, so i stays where it is, and the table is fetched
      // again since deleting resizes it.
      DeleteRenvoi(score, i);
      continue;
    }
    if (mark.bar >= first + n) mark.bar = static_cast<int16_t>(mark.bar - n);
    ++i;
  }
  // The table is null once the last mark is gone. The calls after this run when the remaining
  // marks have their final bars.
  if (Renvois(score)) SortRenvois(score, -1);
  UnrollRepeats(score);
  CheckPlayedSequence(score);
  RefreshLastBar(score);
}
