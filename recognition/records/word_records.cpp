// The word and free-text lists of a page: records that own their text, so
// every copy, deletion and disposal goes through here.
#include "recognition/records/word_records.h"

#include <cmath>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_encoding.h"

namespace {

// Manages two lists whose records lie side by side in one resizable memory block, with the count
// derived from the block's size. A word owns its UTF-16 chars and a UTF-8 text rebuilt from them,
// so code that changes chars must then refresh the text. A free text owns chars, lines and runs.
// Because a plain record copy shares these handles, the copy functions clear them first and then
// duplicate them, and deletion frees them before closing the gap. A word left unclaimed can be
// turned into a free text, which takes its own copy of the characters while the word stays in its
// list.
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

long CountRecords(Handle list, size_t size) {
  return list ? static_cast<long>(GetHandleSize(list) / static_cast<Size>(size)) : 0;
}

// Clears both fields after freeing, so a second call on the same record does nothing.
void FreeWordStorage(RecWord* word) {
  if (word->chars) DisposeHandleBudget(word->chars);
  if (word->text) DisposePtrBudget(word->text);
  word->chars = nullptr;
  word->text = nullptr;
}

// Removes the record at index and closes the gap.
void RemoveRecordAt(Handle list, long index, size_t size) {
  const long count = CountRecords(list, size);
  if (index < 0 || index >= count) return;
  char* base = *list;
  // The ranges overlap, hence memmove. With 5 records and index 1, the 3 records after it move
  // down one place; pointers to them held by a caller then refer to other records.
  std::memmove(base + index * size, base + (index + 1) * size, (count - index - 1) * size);
  SetHandleSizeBudget(list, static_cast<Size>((count - 1) * size));
}

// Control characters such as tab and return count as blank, but a no-break space (U+00A0) does
// not.
bool IsBlankUnit(char16_t unit) { return unit <= u' '; }

// True when the handle's UTF-16 text is empty once blanks (everything up to
// the space) are removed from both ends.
bool HoldsOnlyBlanks(Handle chars) {
  // A null or empty handle gives 0 units, so the loop is skipped and the result is true.
  const long units = chars ? static_cast<long>(GetHandleSize(chars) / 2) : 0;
  for (long i = 0; i < units; ++i) {
    char16_t unit;
    std::memcpy(&unit, *chars + 2 * i, 2);
    if (!IsBlankUnit(unit)) return false;
  }
  return true;
}

// The capture frees pages without knowing what words and free texts own.
[[maybe_unused]] const bool kFreersInstalled = [] {
  // Runs during static initialization, so the hooks are set without anyone calling a setup
  // function; the bool exists only to carry the lambda's call.
  gFreeWordList = DisposeWordList;
  gFreeFreeTextList = DisposeFreeTextList;
  return true;
}();

}  // namespace

// ---- Word lists ----

long CountWords(Handle words) { return CountRecords(words, sizeof(RecWord)); }

long FindWordById(Handle words, int32_t id) {
  for (long i = 0; i < CountWords(words); ++i)
    if (WordAt(words, i)->id == id) return i;
  return -1;
}

RecWord* AddWord(int32_t id, Handle words, float x, float y, float width, int32_t font, int16_t style, float size,
                 const RGBColor* color, float angle) {
  if (!words) return nullptr;
  RecWord word{};
  word.id = id;
  word.x = word.lastCharX = x;
  word.y = y;
  // Page y grows downward, so the sine is subtracted. At angle 0 the end is (x + width, y); at 90
  // degrees with x 100, y 300 and width 20 it is about (100, 280).
  word.right = x + std::cos(angle * kDegreesToRadians) * width;
  word.endY = y - std::sin(angle * kDegreesToRadians) * width;
  word.font = font;
  word.style = style;
  word.size = size;
  if (color) word.color = *color;
  word.angle = angle;
  word.box = {x, y - size, word.right, y};
  word.chars = NewHandleBudget(0);
  if (!word.chars) return nullptr;
  RefreshWordText(&word);
  // Taken before the append, the old count is the index of the new record.
  const long count = CountWords(words);
  if (PtrAndHandBudget(&word, words, sizeof word) != noErr) {
    // The list did not take the record, so the local word still owns its storage and must free it
    // here.
    FreeWordStorage(&word);
    return nullptr;
  }
  return WordAt(words, count);
}

void RefreshWordText(RecWord* word) {
  // Frees the old text first, so a pointer obtained earlier from WordText is no longer valid after
  // this call.
  if (word->text) DisposePtrBudget(word->text);
  word->text = word->chars ? UnicodeHandleToUtf8(word->chars) : nullptr;
}

const char* WordText(const RecWord& word) { return word.text ? word.text : ""; }

void AppendTextToWord(RecWord* word, const char* macRoman) {
  if (!word->chars && !(word->chars = NewHandleBudget(0))) return;
  AppendMacRomanToUnicodeHandle(word->chars, macRoman);
  RefreshWordText(word);
}

std::u16string_view WordUnits(const RecWord& word) {
  if (!word.chars || !*word.chars) return {};
  return {reinterpret_cast<const char16_t*>(*word.chars), static_cast<size_t>(GetHandleSize(word.chars)) / sizeof(char16_t)};
}

bool AppendUnitsToWord(RecWord* word, const char16_t* units, long count) {
  if (count <= 0) return true;
  if (!word->chars && !(word->chars = NewHandleBudget(0))) return false;
  // The count is in UTF-16 units and the append in bytes: 3 units add 6 bytes.
  if (PtrAndHandBudget(units, word->chars, static_cast<Size>(count * sizeof(char16_t))) != noErr) return false;
  RefreshWordText(word);
  return true;
}

RecWord* CopyWord(const RecWord& word) {
  auto* copy = reinterpret_cast<RecWord*>(NewPtrBudget(sizeof(RecWord)));
  if (!copy) return nullptr;
  *copy = word;
  // The byte copy still points at the original's text; without this, RefreshWordText below would
  // free it.
  copy->text = nullptr;
  copy->chars = word.chars ? HandToHandBudget(word.chars) : nullptr;
  if (word.chars && !copy->chars) {
    DisposePtrBudget(copy);
    return nullptr;
  }
  RefreshWordText(copy);
  return copy;
}

void DisposeWord(RecWord* copy) {
  if (!copy) return;
  FreeWordStorage(copy);
  DisposePtrBudget(copy);
}

Handle CopyWordList(Handle words) {
  if (!words) return nullptr;
  Handle copy = HandToHandBudget(words);
  if (!copy) return nullptr;
  const long count = CountWords(copy);
  // Until a word has its own text it must not free the original's.
  for (long i = 0; i < count; ++i) WordAt(copy, i)->chars = nullptr, WordAt(copy, i)->text = nullptr;
  for (long i = 0; i < count; ++i) {
    RecWord* word = WordAt(copy, i);
    Handle original = WordAt(words, i)->chars;
    // On failure, the words before this one hold their own copies and the rest hold null, so
    // disposing of the partial list leaves the originals intact.
    if (original && !(word->chars = HandToHandBudget(original))) {
      DisposeWordList(copy);
      return nullptr;
    }
    RefreshWordText(word);
  }
  return copy;
}

void DisposeWordList(Handle words) {
  if (!words) return;
  for (long i = 0; i < CountWords(words); ++i) FreeWordStorage(WordAt(words, i));
  DisposeHandleBudget(words);
}

void DeleteWord(Handle words, long index) {
  if (index < 0 || index >= CountWords(words)) return;
  FreeWordStorage(WordAt(words, index));
  RemoveRecordAt(words, index, sizeof(RecWord));
}

bool WordHoldsOnlyBlanks(const RecWord& word) { return HoldsOnlyBlanks(word.chars); }

void DeleteEmptyWords(RecPage* page) {
  // Going backward, a deletion shifts only words already examined, so none is skipped.
  for (long i = CountWords(page->words) - 1; i >= 0; --i) {
    const RecWord* word = WordAt(page->words, i);
    if (word->noteDuration == 0 && HoldsOnlyBlanks(word->chars)) DeleteWord(page->words, i);
  }
}

float PageRelativeSize(const RecPage* page, float size) {
  // A size of 12 with a mean interline of 6 gives 2; on a page without one it gives 1.2.
  return page->meanInterline > 0 ? size / page->meanInterline : size * 0.1f;
}

bool MarkWordAbsorbed(RecPage* page, int32_t id) {
  const long index = FindWordById(page->words, id);
  if (index < 0) return false;
  RecWord* word = WordAt(page->words, index);
  // The word stays in the list, so indexes and pointers to other words remain valid.
  word->category = kWordTaken;
  word->relativeSize = PageRelativeSize(page, word->size);
  return true;
}

// ---- Free texts ----

long CountFreeTexts(Handle texts) { return CountRecords(texts, sizeof(RecFreeText)); }

void AddFreeTextFromWord(RecPage* page, RecWord* word) {
  // Set before the blank test and the allocations, so the word keeps this category even when no
  // free text is added.
  word->category = kWordFreeText;
  word->relativeSize = PageRelativeSize(page, word->size);
  if (HoldsOnlyBlanks(word->chars)) return;
  if (!page->freeTexts && !(page->freeTexts = NewHandleBudget(0))) return;
  RecFreeText text{};
  text.id = word->id;
  text.x = word->x;
  text.y = text.lastY = word->y;
  text.right = word->right;
  text.firstFont = text.runFont = word->font;
  text.firstStyle = text.runStyle = word->style;
  // Whole units, held at the field's edge rather than wrapped.
  const float size = std::fmin(std::fmax(word->size, 0.0f), 32767.0f);
  text.firstSize = text.runSize = static_cast<int16_t>(size);
  text.chars = HandToHandBudget(word->chars);
  if (!text.chars) return;
  text.color = word->color;
  text.angle = word->angle;
  text.valign = 3;
  text.boxLeft = word->x;
  text.boxTop = word->y - word->size;
  text.boxRight = word->right;
  text.boxBottom = word->y;
  // A successful append hands the chars to the list's record; only on failure are they still this
  // function's to free.
  if (PtrAndHandBudget(&text, page->freeTexts, sizeof text) != noErr) DisposeHandleBudget(text.chars);
}

bool CopyFreeText(const RecFreeText& text, RecFreeText* destination) {
  *destination = text;
  // Handles the destination held before are overwritten without being freed, so it must own
  // nothing on entry. Clearing all three also keeps the failure path from freeing the source's
  // handles.
  destination->chars = destination->lines = destination->runs = nullptr;
  const Handle sources[] = {text.chars, text.lines, text.runs};
  Handle* targets[] = {&destination->chars, &destination->lines, &destination->runs};
  for (int i = 0; i < 3; ++i) {
    if (sources[i] && !(*targets[i] = HandToHandBudget(sources[i]))) {
      DisposeFreeTextHandles(destination);
      return false;
    }
  }
  return true;
}

void DeleteFreeText(Handle texts, long index) {
  if (index < 0 || index >= CountFreeTexts(texts)) return;
  // Must come before the removal, which overwrites this record and would lose its handles.
  DisposeFreeTextHandles(FreeTextAt(texts, index));
  RemoveRecordAt(texts, index, sizeof(RecFreeText));
}

bool DeleteFreeTextById(RecPage* page, int32_t id) {
  for (long i = 0; i < CountFreeTexts(page->freeTexts); ++i) {
    if (FreeTextAt(page->freeTexts, i)->id != id) continue;
    DeleteFreeText(page->freeTexts, i);
    return true;
  }
  return false;
}

void DisposeFreeTextList(Handle texts) {
  if (!texts) return;
  for (long i = 0; i < CountFreeTexts(texts); ++i) DisposeFreeTextHandles(FreeTextAt(texts, i));
  DisposeHandleBudget(texts);
}

void DisposeAllFreeTexts(PDFDocument* document) {
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    DisposeFreeTextList(page->freeTexts);
    // Cleared so the page does not keep a freed list; AddFreeTextFromWord makes a new one when it
    // finds null.
    page->freeTexts = nullptr;
  }
}
