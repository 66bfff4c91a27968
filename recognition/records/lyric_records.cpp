// The lyric references of a note: a list of fixed records each owning a
// word copy, so that freeing or copying a note frees or copies its words.
#include "recognition/records/lyric_records.h"

#include "recognition/records/staff_records.h"
#include "toolbox/core/memory.h"

long CountLyricRefs(Handle refs) {
  return refs ? static_cast<long>(GetHandleSize(refs) / static_cast<Size>(sizeof(LyricRef))) : 0;
}

void DisposeLyricRefs(Handle refs) {
  if (!refs) return;
  const long count = CountLyricRefs(refs);
  for (long i = 0; i < count; ++i) {
    LyricRef* ref = LyricRefAt(refs, i);
    if (ref->word) DisposeWord(ref->word);
    ref->word = nullptr;
  }
  DisposeHandleBudget(refs);
}

void RemoveLyricRef(Handle refs, long index) {
  if (index < 0 || index >= CountLyricRefs(refs)) return;
  LyricRef* ref = LyricRefAt(refs, index);
  if (ref->word) DisposeWord(ref->word);
  ref->word = nullptr;
  RemoveRecordAt(refs, index, sizeof(LyricRef));
}

Handle CloneLyricRefs(Handle refs) {
  if (!refs) return nullptr;
  Handle copy = HandToHandBudget(refs);
  if (!copy) return nullptr;
  const long count = CountLyricRefs(copy);
  bool ok = true;
  for (long i = 0; i < count; ++i) {
    LyricRef* ref = LyricRefAt(copy, i);
    if (!ref->word) continue;
    ref->word = ok ? CopyWord(*ref->word) : nullptr;
    ok = ok && ref->word;
  }
  if (ok) return copy;
  DisposeLyricRefs(copy);
  return nullptr;
}
