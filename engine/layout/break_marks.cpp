// The break marks of a staff: one handle of records in its header, made on
// the first mark; updated in place for a code and bar already marked.
#include "engine/layout/break_marks.h"

#include "engine/model/staff_header.h"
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
