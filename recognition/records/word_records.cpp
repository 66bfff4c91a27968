// The word list of a page.
#include "recognition/records/word_records.h"

long CountWords(Handle words) { return CountHandleRecords(words, sizeof(RecWord)); }

void FreeWordList(Handle words) {
  for (long i = 0; i < CountWords(words); ++i)
    if (WordAt(words, i)->text) DisposeHandleBudget(WordAt(words, i)->text);
  if (words) DisposeHandleBudget(words);
}
