// Character sets and text conversion. Text lives in three forms: 8-bit
// zero-terminated strings (Mac Roman by tradition, UTF-8 for paths and new
// text), UTF-16 units in machine order for drawing, and the foreign forms met
// in files, on the clipboard and in MIDI files. Every converter that returns
// a buffer returns a NewTempPtr result that the caller releases with
// DisposeTempPtr; the element count comes back through an optional pointer.
// An empty input, or a result that can't be allocated, gives no buffer.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"


// Low 5 bits: the character set; bits 0xE0: the line ends. Counts passed
// with a selector are bytes for kinds 0-5 and 16-bit units from kind 6 up.
using TextEncodingSelector = int32_t;
enum : TextEncodingSelector {
  kTextCp437 = 0,
  kTextWindowsLatin = 1,
  kTextMacRoman = 2,
  kTextEntities = 3,      // 8-bit text with HTML entities and <br>
  kTextUtf8 = 4,
  kTextShiftJis = 5,
  kTextUtf16BigEndian = 6,
  kTextUtf16 = 8,         // 7 to 31: machine order, copied unchanged
  kTextKindMask = 0x1F,
  kLineEndsCR = 0x00,
  kLineEndsLF = 0x20,
  kLineEndsCRLF = 0x40,
  kLineEndsDetect = 0xE0,  // source: detect them; target: keep them
  kLineEndsMask = 0xE0,
};

// How bytes from 0x7F up read inside entity text: 1 Windows Latin, 2 Mac
// Roman, 4 UTF-8, anything else the byte value itself.
extern int32_t EntityTextHighByte;

// The interface language number, kept by the application (-1 until one is
// chosen); 5 means the interface texts are Shift-JIS.
extern int16_t InterfaceLanguage;

// ---- UTF-8 code units ----
// One character from at most `available` bytes; returns the bytes consumed
// (0 when none are available). Malformed or truncated input gives U+FFFD;
// a character outside the 16-bit range also gives U+FFFD (4 bytes consumed).
int32_t Utf8DecodeChar(const uint8_t* bytes, char16_t* unit, int32_t available);
// Writes 1 to 3 bytes; a lone surrogate becomes '?'.
int32_t Utf8EncodeChar(char16_t unit, uint8_t* out);
// Writes 1 to 4 bytes for a code point up to U+10FFFF (a lone surrogate
// becomes '?'); 0 beyond it.
int32_t Utf8EncodeCodePoint(uint32_t point, uint8_t* out);
int32_t NextUtf8Offset(const uint8_t* text, int32_t offset, int32_t end);
// The longest prefix of at most `limit` of the `length` bytes that ends
// between characters (a malformed byte counts as one character).
size_t Utf8PrefixLength(const char* text, size_t length, size_t limit);
int32_t PrevUtf8Offset(const uint8_t* text, int32_t offset, int32_t end);

// ---- Selector conversion ----
Ptr ConvertTextEncoding(const void* source, int32_t count, TextEncodingSelector from,
                        TextEncodingSelector to, int32_t* outCount);
// A UTF-8 zero-terminated string (with its NUL) to the target form; its line
// ends are CR LF when the text holds a CR LF pair, else CR.
Ptr ConvertUtf8Text(const char* text, TextEncodingSelector to, int32_t* outCount);

// ---- Per character set ----
char16_t* MacRomanToUtf16(const char* bytes, int32_t count, int32_t* outCount);
char* Utf16ToMacRoman(const char16_t* units, int32_t count, int32_t* outCount);
uint8_t Utf16ToMacRomanChar(char16_t unit);
char* MacRomanToUtf8(const char* bytes, int32_t count, int32_t* outCount);
char* Utf8ToMacRoman(const char* bytes, int32_t count, int32_t* outCount);

char16_t* AnsiToUtf16(const char* bytes, int32_t count, int32_t* outCount);
char* Utf16ToAnsi(const char16_t* units, int32_t count, int32_t* outCount);
uint8_t Utf16ToAnsiChar(char16_t unit);
char* AnsiToUtf8(const char* bytes, int32_t count, int32_t* outCount);
char* Utf8ToAnsi(const char* bytes, int32_t count, int32_t* outCount);

char16_t* Cp437ToUtf16(const char* bytes, int32_t count, int32_t* outCount);
char* Utf16ToCp437(const char16_t* units, int32_t count, int32_t* outCount);
char* Cp437ToUtf8(const char* bytes, int32_t count);

char16_t* ShiftJisToUtf16(const char* bytes, int32_t count, int32_t* outCount);
char* Utf16ToShiftJis(const char16_t* units, int32_t count, int32_t* outCount);
char* ShiftJisToUtf8(const char* bytes, int32_t count, int32_t* outCount);
char* Utf8ToShiftJis(const char* bytes, int32_t count, int32_t* outCount);

char16_t* HtmlToUtf16(const char* bytes, int32_t count, int32_t* outCount);
char* Utf16ToHtml(const char16_t* units, int32_t count, int32_t* outCount);

// A 4-byte UTF-8 character becomes a surrogate pair here.
char16_t* Utf8ToUtf16(const char* bytes, int32_t start, int32_t count, int32_t* outCount);
// A valid surrogate pair becomes one 4-byte character; a lone surrogate '?'.
char* Utf16ToUtf8(const char16_t* units, int32_t start, int32_t count, int32_t* outCount);
char* Latin1ToUtf8(const char* bytes, int32_t count, int32_t* outCount);
char16_t* BytesToUnicodeWithHighByte(const char* bytes, int32_t count, int32_t* outCount,
                                     uint16_t highPart);

// ---- In place (the buffer must hold the longer result: 3 bytes per
// character towards UTF-8) ----
void MacRomanToUtf8InPlace(char* text);
void Utf8ToMacRomanInPlace(char* text);
void AnsiToUtf8InPlace(char* text);
void Utf8ToAnsiInPlace(char* text);
// From Shift-JIS when the interface language is 5, else from Mac Roman.
void LocalToUtf8InPlace(char* text);

// ---- Case and UTF-16 strings ----
char16_t UpcaseUnicodeChar(char16_t unit);
char16_t DowncaseUnicodeChar(char16_t unit);
void UpcaseUnicodeText(char16_t* units, int32_t count);
void DowncaseUnicodeText(char16_t* units, int32_t count);
// A new upper-cased UTF-8 zero-terminated string (NewTempPtr).
char* Utf8Upcase(const char* text);
int UnicodeCompareNoCase(const char16_t* a, const char16_t* b);  // 0 equal, else 1
int32_t UnicodeStrLen(const char16_t* s);
void UnicodeStrCopy(char16_t* destination, const char16_t* source);
void UnicodeStrCat(char16_t* destination, const char16_t* source);
int UnicodeEqualsMacRoman(const char16_t* s, const char* macRoman);  // 0 equal, else 1
void UnicodeCopyMacRoman(char16_t* destination, const char* macRoman);
void UnicodeAppendMacRoman(char16_t* destination, const char* macRoman);
const char* FindCharInString(const char* s, uint8_t c);

// 0 left-to-right, 1 right-to-left, 2 Hebrew.
int GetCharDirectionClass(char16_t unit);

// ---- Byte order of big-endian file data ----
uint32_t SwapLong(uint32_t value);
void SwapShortArray(void* data, int32_t length);
void SwapLongArray(void* data, int32_t length);
void SwapRect(Rect* r);
