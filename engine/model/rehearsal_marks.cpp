/*
 * Keeps a score's marks as a handle of raw RehearsalMark records, counted by the handle's size.
 * New marks go at the end, so adding one leaves earlier indices right. GetBarLabelRecord searches
 * first and reuses a match, while AddRehearsalMark appends without looking, so numbers can repeat.
 */
#include "engine/model/rehearsal_marks.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/model/engine_messages.h"
#include "toolbox/core/memory.h"

namespace {

constexpr int16_t kRehearsalWordList = 1097;

}  // namespace

int RehearsalMarkCount(Handle marks) {
  return marks ? static_cast<int>(GetHandleSize(marks) / static_cast<Size>(sizeof(RehearsalMark))) : 0;
}

RehearsalMark* RehearsalMarksOf(Handle marks) { return marks ? reinterpret_cast<RehearsalMark*>(*marks) : nullptr; }

int AddRehearsalMark(MusicDocument* document, int number) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return -1;
  RehearsalMark mark;
  // Cleared whole, padding included, because the record is appended as raw bytes.
  std::memset(&mark, 0, sizeof mark);
  mark.number = static_cast<int16_t>(number);
  std::snprintf(mark.text, sizeof mark.text, "%s #%d", GetIndCString(kRehearsalWordList, 1), number + 1);
  mark.flag = !(*score)->rehearsalFlag;
  int index = RehearsalMarkCount((*score)->rehearsalMarks);
  return AppendTableRecord(&(*score)->rehearsalMarks, &mark, sizeof mark) ? index : -1;
}

int GetBarLabelRecord(MusicDocument* document, int bar) {
  Partition score = document ? document->currentScore : nullptr;
  // The record's number is 16 bits wide, so a larger bar could not be stored or matched.
  if (!score || bar < 0 || bar > INT16_MAX) return -1;
  const int count = RehearsalMarkCount((*score)->rehearsalMarks);
  for (int i = 0; i < count; ++i)
    if (RehearsalMarksOf((*score)->rehearsalMarks)[i].number == bar) return i;
  RehearsalMark mark;
  std::memset(&mark, 0, sizeof mark);
  mark.number = static_cast<int16_t>(bar);
  mark.flag = !(*score)->rehearsalFlag;
  return AppendTableRecord(&(*score)->rehearsalMarks, &mark, sizeof mark) ? count : -1;
}
