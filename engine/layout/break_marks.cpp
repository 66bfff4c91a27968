// The break marks of a staff: one handle of records in its header, made on
// the first mark; updated in place for a code and bar already marked.
#include "engine/layout/break_marks.h"

#include <cstring>

#include "engine/model/clef_key_changes.h"
#include "engine/model/staff_header.h"
#include "engine/model/verse_display.h"
#include "toolbox/core/memory.h"

namespace {

BreakMark* Marks(Portee staff, int* count) {
  PorteeHeader* header = staff ? GetPorteeHeader(staff) : nullptr;
  if (!header || !header->breakMarks) {
    *count = 0;
    return nullptr;
  }
  *count = static_cast<int>(GetHandleSize(header->breakMarks) / static_cast<Size>(sizeof(BreakMark)));
  return reinterpret_cast<BreakMark*>(*header->breakMarks);
}

// Marks store their code and bar in 16 bits, as the files do.
bool Matches(const BreakMark& mark, int32_t code, int bar) {
  return mark.letter == static_cast<uint16_t>(code) && mark.bar == static_cast<uint16_t>(bar);
}

}  // namespace

int BreakMarkCount(Portee staff) {
  int count = 0;
  Marks(staff, &count);
  return count;
}

int AddBreakMark(Portee staff, int32_t code, int bar, int32_t value) {
  PorteeHeader* header = staff ? GetPorteeHeader(staff) : nullptr;
  if (!header) return -1;
  if (!header->breakMarks) {
    Handle marks = NewHandle(0);
    header = GetPorteeHeader(staff);
    if (!marks || !header) return -1;
    header->breakMarks = marks;
  }
  const BreakMark mark{static_cast<uint16_t>(code), static_cast<uint16_t>(bar), value};
  if (PtrAndHand(&mark, header->breakMarks, sizeof mark) != noErr) return -1;
  return BreakMarkCount(staff) - 1;
}

int FindBreakMark(Portee staff, int32_t code, int bar, int32_t value) {
  int count = 0;
  BreakMark* marks = Marks(staff, &count);
  for (int i = 0; i < count; ++i)
    if (Matches(marks[i], code, bar)) {
      marks[i].value = value;
      return i;
    }
  return -1;
}

bool HasBreakMark(Portee staff, int32_t code, int bar) {
  int count = 0;
  const BreakMark* marks = Marks(staff, &count);
  for (int i = 0; i < count; ++i)
    if (Matches(marks[i], code, bar)) return true;
  return false;
}

int32_t GetBreakMarkValue(Portee staff, int32_t code, int first, int last) {
  int count = 0;
  const BreakMark* marks = Marks(staff, &count);
  for (int i = 0; i < count; ++i)
    if (marks[i].letter == static_cast<uint16_t>(code) && marks[i].bar >= first && marks[i].bar <= last)
      return marks[i].value;
  return 0;
}

void SetBreakMarks(Portee staff, int32_t code, int first, int last, int32_t value) {
  const bool spreads = code != 'P' && code != 'A';
  while (staff) {
    for (int bar = first; bar <= last; ++bar)
      if (FindBreakMark(staff, code, bar, value) < 0) AddBreakMark(staff, code, bar, value);
    if (!spreads || !(*staff)->joinWithNext) return;
    Partition score = (*staff)->score;
    const int next = (*staff)->index + 1;
    staff = score && next < (*score)->porteeCount ? (*score)->portees[next] : nullptr;
  }
}

void DeleteBreakMark(Portee staff, int index) {
  int count = 0;
  BreakMark* marks = Marks(staff, &count);
  if (!marks || index < 0 || index >= count) return;
  std::memmove(marks + index, marks + index + 1, sizeof(BreakMark) * static_cast<size_t>(count - index - 1));
  SetHandleSize(GetPorteeHeader(staff)->breakMarks, static_cast<Size>(sizeof(BreakMark)) * (count - 1));
}

void ShiftBreakMarks(Partition score, int first, int count) {
  if (!score || count <= 0) return;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    // The first system keeps its indent when its first bars go.
    const int32_t indent = first == 0 ? GetBreakMarkValue(staff, 'G', 0, 0) : 0;
    const bool hadIndent = first == 0 && HasBreakMark(staff, 'G', 0);
    for (int i = BreakMarkCount(staff) - 1; i >= 0; --i) {
      int n = 0;
      BreakMark& mark = Marks(staff, &n)[i];
      if (mark.bar >= first && mark.bar < first + count)
        DeleteBreakMark(staff, i);
      else if (mark.bar >= first + count)
        mark.bar = static_cast<uint16_t>(mark.bar - count);
    }
    if (hadIndent) {
      // Only this staff: the joined staves get their own turn.
      if (FindBreakMark(staff, 'G', 0, indent) < 0) AddBreakMark(staff, 'G', 0, indent);
    }
  }
}

void FixupBreakMarksAfterLoad(Partition score) {
  if (!score) return;
  const int n = (*score)->barsInUse;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = BreakMarkCount(staff) - 1; i >= 0; --i) {
      int count = 0;
      const int bar = static_cast<int16_t>(Marks(staff, &count)[i].bar);
      if (bar < 0 || bar >= n) DeleteBreakMark(staff, i);
    }
    auto maskAt = [&](int bar) -> int32_t {
      if (bar >= n) return -1;
      int count = 0;
      const BreakMark* marks = Marks(staff, &count);
      for (int i = 0; i < count; ++i)
        if (marks[i].letter == 'L' && marks[i].bar == bar) return marks[i].value & 0xFFFF;
      return 0;
    };
    int runStart = 0;
    int32_t runMask = maskAt(0);
    for (int j = 1; j <= n; ++j) {
      const int32_t mask = maskAt(j);
      if (mask == runMask) continue;
      if (runMask > 0) {
        const int change = FindPorteeChange(staff, runStart);
        const PorteeChange* record = change >= 0 ? &PorteeChanges(staff)[change] : nullptr;
        const bool mapped = record && (record->verseOfPass[0] != 0 || record->verseOfPass[1] != 0);
        for (int k = 0; k < 16; ++k)
          if (runMask & (1 << k))
            SetLyricVerseShownOverBars(staff, mapped ? record->verseOfPass[k] : k, runStart, j - 1);
      }
      runStart = j;
      runMask = mask;
    }
    for (int i = BreakMarkCount(staff) - 1; i >= 0; --i) {
      int count = 0;
      if (Marks(staff, &count)[i].letter == 'L') DeleteBreakMark(staff, i);
    }
  }
}
