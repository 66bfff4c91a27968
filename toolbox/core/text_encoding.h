// Beside the converters: the guess of a text's character set and line
// ends, the numbered character sets of MIDI text, and the XML escaping and
// UTF-16 handle operations of the MusicXML and web writers.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"

// Character set and line ends (0x00 CR or 0x40 CR LF) of a text; the length
// of a byte-order mark found at its start goes to *markLength.
TextEncodingSelector DetectTextEncoding(const void* bytes, int32_t length, int16_t* markLength);

// ---- Numbered character sets: 0 UTF-8, 1 Shift-JIS, 2-53 table rows ----
// Results are NewTempPtr buffers; an unknown set number gives none.
enum : int { kCharsetUtf8 = 0, kCharsetShiftJis = 1 };
const char* CharsetName(int set);  // null for an unknown number
char16_t* CharsetToUtf16(int set, const char* bytes, int32_t count, int32_t* outUnits);
char* CharsetToUtf8(int set, const char* bytes, int32_t count, int32_t* outBytes);
char* Utf16ToCharset(int set, const char16_t* units, int32_t count, int32_t* outBytes);
char* Utf8ToCharset(int set, const char* bytes, int32_t count, int32_t* outBytes);

// ---- XML escaping and UTF-16 handles (strings are NewPtrBudget blocks) ----
// Replaces every occurrence, never rescanning a replacement; the argument is
// released when a replacement was made.
char* ReplaceAllInString(char* s, const char* find, const char* replacement);
// In place, the result cut to size - 1 characters.
char* ReplaceAllInBuffer(char* buffer, const char* find, const char* replacement, int16_t size);
// & < > " escaped, CR made CR LF, other control characters removed.
char* XmlEscape(char* s);

// The forms of XML text. The score files and the page drawings name the
// specials; the SVG writer's text writes character references, as the SVG
// files it is compared with do.
enum class XmlEscapeForm {
  // & < > " as &amp; &lt; &gt; &quot;, CR as CR LF, every other control
  // character but LF dropped (tab too); other bytes as they are.
  kEntities,
  // Tab, LF, CR, the bytes '!' to '\'' and < > as "&#x%02x;"; the control
  // characters XML does not allow, and bytes that are not a character XML
  // allows in UTF-8, as "&#xfffd;".
  kCharacterReferences,
};
// Appends the zero-terminated text, escaped, to `out`.
void AppendXmlEscaped(std::string* out, const char* text, XmlEscapeForm form);
// The length (1 to 4) of the well-formed UTF-8 sequence at `text` of a
// character XML allows (no surrogate, U+FFFE or U+FFFF); 0 otherwise. The
// caller guarantees a terminating zero byte after `text`.
int AllowedXmlUtf8Length(const uint8_t* text);
char* XmlEscapeUnicodeHandle(Handle h);
char* UnicodeHandleToUtf8(Handle h);
void AppendMacRomanToUnicodeHandle(Handle h, const char* macRoman);
void PrependMarkerToUnicodeHandle(Handle h);
