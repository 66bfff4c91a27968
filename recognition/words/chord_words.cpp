// Words of chord names over a staff: chord names run together are cut into
// one word a chord, the pieces of one chord put back together, and the
// words of a chord line made into harmony symbols.
#include <cmath>
#include <cstring>
#include <string>

#include "recognition/chords/chords.h"
#include "recognition/directions/directions.h"
#include "recognition/symbols/symbols.h"
#include "recognition/words/words.h"
#include "toolbox/core/text_charsets.h"

namespace {

// Blanks (everything up to the space) off both ends.
std::string TrimmedBlanks(const char* text) {
  std::string s = text;
  size_t first = 0;
  while (first < s.size() && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  size_t end = s.size();
  while (end > first && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
  return s.substr(first, end - first);
}

std::string WithoutLeadingBlanks(const char* text) {
  while (*text && static_cast<unsigned char>(*text) <= ' ') ++text;
  return text;
}

// Characters, not bytes, of a UTF-8 text.
long CharacterCount(const std::string& text) {
  long count = 0;
  for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;
  return count;
}

// The byte offset after the first `characters` characters.
size_t ByteOffsetOf(const std::string& text, long characters) {
  size_t at = 0;
  for (long n = 0; at < text.size() && n < characters; ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

// Appends to the list a copy of the word that owns its characters (those
// of `text` when given); false when memory ran out.
bool AppendWordCopy(Handle list, const RecWord& word, const std::string* text) {
  RecWord copy = word;
  copy.text = nullptr;
  copy.chars = nullptr;
  if (text) {
    copy.chars = NewHandleBudget(0);
    int32_t units = 0;
    char16_t* converted =
        text->empty() ? nullptr : Utf8ToUtf16(text->c_str(), 0, static_cast<int32_t>(text->size()), &units);
    const bool ok = copy.chars && (units == 0 || PtrAndHandBudget(converted, copy.chars, units * 2) == noErr);
    if (converted) DisposeTempPtr(converted);
    if (!ok) {
      if (copy.chars) DisposeHandleBudget(copy.chars);
      return false;
    }
  } else if (word.chars && !(copy.chars = HandToHandBudget(word.chars))) {
    return false;
  }
  RefreshWordText(&copy);
  if (PtrAndHandBudget(&copy, list, sizeof copy) == noErr) return true;
  DisposeHandleBudget(copy.chars);
  if (copy.text) DisposePtrBudget(copy.text);
  return false;
}

// The word cut into one piece a chord, each as wide as its characters.
bool AppendChordPieces(Handle list, const RecWord& word, const std::string& text, Handle chords) {
  const long characters = CharacterCount(text);
  const float width = (word.right - word.x) / static_cast<float>(characters);
  float x = word.x;
  long used = 0;
  for (long i = 0; i < CountHandleRecords(chords, sizeof(ChordSymbol)); ++i) {
    const std::string name = reinterpret_cast<const ChordSymbol*>(*chords)[i].text;
    const long count = CharacterCount(name);
    RecWord piece = word;
    piece.chordPiece = 1;
    piece.x = x;
    piece.right = x + static_cast<float>(count) * width;
    if (!AppendWordCopy(list, piece, &name)) return false;
    x = piece.right;
    used += count;
  }
  if (used > 0 && used < characters) {
    RecWord rest = word;
    rest.chordPiece = 0;
    rest.x = x;
    rest.right = x + static_cast<float>(characters - used) * width;
    const std::string remaining = text.substr(ByteOffsetOf(text, used));
    if (!AppendWordCopy(list, rest, &remaining)) return false;
  }
  return true;
}

// Adds the word, split or joined, to the new list; false when memory ran
// out.
bool AddSplitWord(RecPage* page, Handle list, const RecWord& word) {
  if (word.category != kWordUntreated || !FindStaffBelowWord(page, word)) return AppendWordCopy(list, word, nullptr);
  const std::string text = TrimmedBlanks(WordText(word));
  Handle chords = text.size() <= kMaxChordText ? ParseChordSymbol(text, nullptr) : nullptr;
  const long count = CountHandleRecords(chords, sizeof(ChordSymbol));
  bool ok;
  // A word that is no chord alone may complete the piece before it: the
  // flat of "E" "b", the suffix of "F" "a7".
  if (count <= 1 && JoinChordPieces(list, const_cast<RecWord*>(&word))) {
    ok = true;
  } else if (count == 0) {
    ok = AppendWordCopy(list, word, nullptr);
  } else {
    ok = AppendChordPieces(list, word, text, chords);
  }
  if (chords) DisposeHandleBudget(chords);
  return ok;
}

}  // namespace

RecStaff* FindStaffBelowWord(RecPage* page, const RecWord& word) {
  RecStaff* nearest = nullptr;
  long best = 9999999;
  for (long i = 0; i < CountStaves(page->staves); ++i) {
    RecStaff* staff = StaffAt(page->staves, i);
    const float gap = std::fabs(staff->top - word.y);
    const long distance = gap < 9999999.0f ? static_cast<long>(gap) : 9999999;
    if (distance < best) {
      best = distance;
      nearest = staff;
    }
  }
  return nearest && !(nearest->top < word.y) ? nearest : nullptr;
}

void SplitChordWords(RecPage* page) {
  Handle list = NewHandleBudget(0);
  if (!list) return;
  for (long i = 0; i < CountWords(page->words); ++i) {
    if (AddSplitWord(page, list, *WordAt(page->words, i))) continue;
    // Out of memory: the page keeps its words as they were.
    DisposeWordList(list);
    return;
  }
  DisposeWordList(page->words);
  page->words = list;
}

bool JoinChordPieces(Handle words, RecWord* word) {
  for (long i = 0; i < CountWords(words); ++i) {
    RecWord* piece = WordAt(words, i);
    if (!piece->chordPiece) continue;
    if (!(std::fabs(piece->y - word->y) < piece->size * 2) || !(std::fabs(piece->right - word->x) < piece->size * 2))
      continue;
    const std::string joined = WithoutLeadingBlanks(WordText(*piece)) + WithoutLeadingBlanks(WordText(*word));
    if (joined.size() >= 255 || !IsChordSymbolText(joined, true, true)) continue;
    const long units = word->chars ? static_cast<long>(GetHandleSize(word->chars) / 2) : 0;
    if (units > 0 && !AppendUnitsToWord(piece, reinterpret_cast<const char16_t*>(*word->chars), units)) return false;
    piece->right = word->right;
    RefreshWordText(piece);
    return true;
  }
  return false;
}

bool RecogniseChordWord(PDFDocument* document, RecPage* page, RecWord* word) {
  const std::string text = TrimmedBlanks(WordText(*word));
  if (text.empty() || IsNumberText(text.c_str())) return false;
  if (document->options.dynamics && CvtDynamicTextToCode(text.c_str()) != 0) return false;
  if (IsTempoQualifier(text.c_str()) || ExpressionTextKind(text.c_str()) != 0) return false;
  // A word of a chord line that starts with no note name ("Tempo" of
  // "a Tempo", "num.") is text, not a chord whose root is unknown.
  ChordSymbol chord;
  std::memset(&chord, 0, sizeof chord);
  if (ParseRoot(text, &chord) == 0) return false;
  return BuildChordSymbols(document, page, text, word);
}

void RecogniseChordLines(PDFDocument* document, RecPage* page, Handle lines) {
  const long lineCount = CountTextLines(lines);
  for (long i = 0; i < CountWords(page->words); ++i) {
    RecWord* word = WordAt(page->words, i);
    if (word->category != kWordUntreated || word->line < 0 || word->line >= lineCount) continue;
    if (!TextLineAt(lines, word->line)->chord || !RecogniseChordWord(document, page, word)) continue;
    word->category = kWordChordSymbol;
    word->relativeSize = PageRelativeSize(page, word->size);
  }
}
