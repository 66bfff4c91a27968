// Small string and text-handle operations shared by the whole program.
#include "toolbox/core/text_utilities.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "toolbox/core/memory.h"

namespace {

// Edits zero-terminated strings and relocatable text handles: formatted appending, trimming,
// replacing, bounded copying, and comparison without case or accents. The comparisons and the
// upcasing share one 256-byte table built at compile time. Handle operations report failure
// through gMemErr, which TextHandleSize resets at the start, so an earlier error does not survive
// them. This size bounds one formatted piece: longer output is cut to 4095 characters and a NUL.
constexpr int kFormatBufferSize = 4096;

// Starts with every byte mapped to itself, then overrides lowercase letters and the listed Mac
// Roman accented codes, so 0x8E (e acute) gives 'E'. Unlisted bytes stay unchanged.
constexpr std::array<uint8_t, 256> MakeAccentFoldTable() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = uint8_t(c - 'a' + 'A');
  struct Fold {
    uint8_t to;
    uint8_t from[10];
    // Says how many slots of `from` are used. The rest are zero, and folding them too would map
    // the NUL to a letter and break the end tests of the string loops.
    int count;
  };
  const Fold folds[] = {
      {'A', {0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0xCB, 0xCC, 0xE5, 0xE7}, 10},
      {'C', {0x82, 0x8D}, 2},
      {'E', {0x83, 0x8E, 0x8F, 0x90, 0x91, 0xE6, 0xE8, 0xE9}, 8},
      {'I', {0x92, 0x93, 0x94, 0x95, 0xEA, 0xEB, 0xEC, 0xED}, 8},
      {'N', {0x84}, 1},
      {'O', {0x85, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0xEE, 0xEF, 0xF1}, 9},
      {'U', {0x86, 0x9C, 0x9D, 0x9E, 0x9F, 0xF2, 0xF3, 0xF4}, 8},
  };
  for (const Fold& f : folds)
    for (int k = 0; k < f.count; ++k) t[f.from[k]] = f.to;
  return t;
}

constexpr std::array<uint8_t, 256> kAccentFoldTable = MakeAccentFoldTable();

// Trims the characters `isBlank` accepts from both ends, in place.
template <typename Predicate>
void Trim(char* s, Predicate isBlank) {
  if (!s) return;
  size_t length = strlen(s);
  // The end is trimmed first and limits the start, so a string of blanks becomes empty. For "  ab
  // " end is 4 and start is 2, and two bytes move to the front.
  size_t end = length;
  while (end > 0 && isBlank(uint8_t(s[end - 1]))) --end;
  size_t start = 0;
  while (start < end && isBlank(uint8_t(s[start]))) ++start;
  // Source and destination overlap, which memmove allows and memcpy does not.
  memmove(s, s + start, end - start);
  s[end - start] = 0;
}

// The size of a handle, 0 for a bad one (its error stays in MemErr).
Size TextHandleSize(Handle h) {
  gMemErr = noErr;
  if (!h) {
    gMemErr = nilHandleErr;
    return 0;
  }
  Size size = GetHandleSize(h);
  return gMemErr != noErr ? 0 : size;
}

// Replaces matches from left to right, building each new content in a temporary handle and copying
// it back, so h itself stays the same handle. If memory runs out, the replacements already made
// remain and gMemErr holds the error.
Handle ReplaceBytesInHandle(Handle h, const char* find, const char* replacement, Size a) {
  Size count = TextHandleSize(h);
  if (!find) return h;
  Size length = Size(strlen(find));
  if (length == 0) return h;
  for (Size i = 0; i < count;) {
    // The length test guards the memcmp from reading past the end. *h is fetched anew each time
    // because the block may move when it is resized.
    if (i + length > count || memcmp(*h + i, find, size_t(length)) != 0) {
      ++i;
      continue;
    }
    Size newCount = count - length + a;
    Handle fresh = NewHandleGuarded(newCount);
    if (!fresh || gMemErr != noErr) {
      if (fresh) DisposeHandleGuarded(fresh);
      if (gMemErr == noErr) gMemErr = memFullErr;
      return h;
    }
    if (i) memcpy(*fresh, *h, size_t(i));
    if (a) memcpy(*fresh + i, replacement, size_t(a));
    if (count > i + length) memcpy(*fresh + i + a, *h + i + length, size_t(count - i - length));
    SetHandleSizeGuarded(h, newCount);
    if (gMemErr != noErr) {
      DisposeHandleGuarded(fresh);
      return h;
    }
    if (newCount) memcpy(*h, *fresh, size_t(newCount));
    DisposeHandleGuarded(fresh);
    count = newCount;
    // Skips the inserted bytes, so a replacement that contains `find` is not matched again.
    // Replacing X by XX in "aXb" matches at 1, makes the count 4 and continues at 3.
    i += a;
  }
  return h;
}

}  // namespace

// s must already be terminated and have room for the formatted text, which may be up to 4095
// characters.
char* AppendFormat(char* s, const char* format, ...) {
  char text[kFormatBufferSize];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  strcat(s, text);
  return s;
}

void AppendFormatToHandle(Handle h, const char* format, ...) {
  char text[kFormatBufferSize];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  Size old = TextHandleSize(h);
  if (gMemErr != noErr) return;
  Size length = Size(strlen(text));
  const char* nul = old > 0 ? static_cast<const char*>(memchr(*h, 0, size_t(old))) : nullptr;
  // Kept as an offset, not a pointer, because resizing may move the block. For "abc" with its NUL,
  // old is 4 and at is 3; adding "de" needs 6 bytes, and the new text overwrites the old NUL.
  Size at = nul ? Size(nul - *h) : old;
  // Normally old + length; a handle without its NUL needs one byte more.
  Size grown = old + length > at + length + 1 ? old + length : at + length + 1;
  SetHandleSizeGuarded(h, grown);
  if (gMemErr != noErr) return;
  memcpy(*h + at, text, size_t(length) + 1);
}

void TrimSpaces(char* s) {
  Trim(s, [](uint8_t c) { return c == ' '; });
}

// Also removes control characters such as tabs and line ends, not just spaces.
void TrimBlanks(char* s) {
  Trim(s, [](uint8_t c) { return c >= 0x01 && c <= 0x20; });
}

char* BracketsToParentheses(char* s) {
  for (char* p = s; p && *p; ++p) {
    if (*p == '[') *p = '(';
    else if (*p == ']') *p = ')';
  }
  return s;
}

// A nil or empty replacement has size 0, so the matches are deleted.
Handle ReplaceInHandle(Handle h, const char* find, Handle replacement) {
  Size a = TextHandleSize(replacement);
  OSErr replacementErr = gMemErr;
  Size count = TextHandleSize(h);
  if (gMemErr != noErr || count == 0) return h;
  gMemErr = replacementErr;
  // The replacement is copied first: its data may move while h grows.
  char* bytes = a > 0 ? NewPtrGuarded(a) : nullptr;
  if (a > 0 && !bytes) return h;
  if (bytes) memcpy(bytes, *replacement, size_t(a));
  ReplaceBytesInHandle(h, find, bytes, a);
  if (bytes) DisposePtr(bytes);
  return h;
}

// A null replacement deletes the matches. The string is used without a copy, so it must not point
// into h, whose data is rewritten between matches.
Handle ReplaceInHandleWithString(Handle h, const char* find, const char* replacement) {
  if (!replacement) replacement = "";
  return ReplaceBytesInHandle(h, find, replacement, Size(strlen(replacement)));
}

// n counts the NUL: with n = 4, "abcdef" is stored as "abc". The source must be terminated even
// when it is longer than n.
void StrCopyBounded(char* destination, const char* source, int32_t n) {
  if (!destination || n <= 0) return;
  size_t length = strlen(source);
  if (length >= size_t(n)) {
    memcpy(destination, source, size_t(n) - 1);
    destination[n - 1] = 0;
  } else {
    memcpy(destination, source, length + 1);
  }
}

void StrCatBounded(char* buffer, const char* s) {
  // If no NUL lies within the bound, l equals the bound and neither branch writes anything.
  size_t l = strnlen(buffer, kBoundedBufferSize);
  size_t m = strlen(s);
  if (l + m < size_t(kBoundedBufferSize)) {
    memcpy(buffer + l, s, m + 1);
  } else if (l < size_t(kBoundedBufferSize)) {
    // Fills up to the last byte, which is kept for the NUL: with three bytes left after the old
    // text, two characters are copied.
    memcpy(buffer + l, s, kBoundedBufferSize - 1 - l);
    buffer[kBoundedBufferSize - 1] = 0;
  }
}

uint8_t UpcaseNoAccent(uint8_t c) { return kAccentFoldTable[c]; }

char* UpcaseNoAccentString(char* s) {
  // The cast is needed because char may be signed, and accented codes would then give negative
  // indexes.
  for (char* p = s; p && *p; ++p) *p = char(kAccentFoldTable[uint8_t(*p)]);
  return s;
}

int EqualNoAccentN(const char* a, const char* b, int32_t n) {
  if (!a || !b || n <= 0) return -1;
  // Runs over n - 1 characters because the one where it stops, whether the n-th, a mismatch or the
  // end of a, is compared after the loop. That also makes a shorter string sort first.
  for (int32_t i = 0; i < n - 1; ++i) {
    if (*a == 0) break;
    if (UpcaseNoAccent(uint8_t(*a)) != UpcaseNoAccent(uint8_t(*b))) break;
    ++a;
    ++b;
  }
  uint8_t fa = UpcaseNoAccent(uint8_t(*a)), fb = UpcaseNoAccent(uint8_t(*b));
  return fa == fb ? 0 : (fa > fb ? 1 : -1);
}

const char* FindTextNoAccent(const char* text, const char* name) {
  // An empty name matches nothing, unlike strstr, which would return the text itself.
  if (!text || !name || !*name) return nullptr;
  uint8_t first = UpcaseNoAccent(uint8_t(*name));
  int32_t length = int32_t(strlen(name));
  // The first-letter test saves most full comparisons. Near the end of the text, EqualNoAccentN
  // stops at the NUL, so it does not read beyond it.
  for (const char* p = text; *p; ++p)
    if (UpcaseNoAccent(uint8_t(*p)) == first && EqualNoAccentN(p, name, length) == 0) return p;
  return nullptr;
}
