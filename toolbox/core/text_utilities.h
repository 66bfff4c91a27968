// Small operations on zero-terminated strings and text handles shared by
// the whole program: formatted appends, trimming, marker replacement,
// bounded copies, and case- and accent-insensitive matching of Mac Roman
// names (fonts, instruments, styles, files, menus).
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

// Formats into 4096 bytes and appends to the string; returns the string.
char* AppendFormat(char* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into 4096 bytes and writes the text, with its NUL, at the end of
// the handle's zero-terminated text, growing the handle.
void AppendFormatToHandle(Handle h, const char* format, ...) __attribute__((format(printf, 2, 3)));

void TrimSpaces(char* s);   // spaces (0x20) only
void TrimBlanks(char* s);   // characters 0x01-0x20
char* BracketsToParentheses(char* s);

// Every occurrence of `find` in the handle's text replaced; a replacement is
// never searched again. On an allocation failure h stays as it was, with
// the error in MemErr.
Handle ReplaceInHandle(Handle h, const char* find, Handle replacement);
Handle ReplaceInHandleWithString(Handle h, const char* find, const char* replacement);

// At most n - 1 characters and always a NUL; n = 0 writes nothing.
void StrCopyBounded(char* destination, const char* source, int32_t n);
constexpr int32_t kBoundedBufferSize = 512;
// Appends what fits in the 512-byte buffer, ending with a NUL inside it.
void StrCatBounded(char* buffer, const char* s);

// Mac Roman fold: a-z to capitals and the accented vowels, C and N to
// their bare capital.
uint8_t UpcaseNoAccent(uint8_t c);
char* UpcaseNoAccentString(char* s);
// -1 when a or b is null or n is 0; else compares at most n folded
// characters: 0 equal, 1 a greater, -1 a smaller.
int EqualNoAccentN(const char* a, const char* b, int32_t n);
// First place of the name in the text, folded on both sides; null when
// absent or the name is empty.
const char* FindTextNoAccent(const char* text, const char* name);
